// The options dialog's example line, its bars and the number fields' reading.
#include "setup/ExampleLine.h"

#include <QTest>

using namespace tarnwick;

class TestExampleLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lines_data();
    void lines();
    void bars_data();
    void bars();
    void numbers_data();
    void numbers();
};

void TestExampleLine::lines_data()
{
    QTest::addColumn<int>("spaces");
    QTest::addColumn<bool>("lineNumbers");
    QTest::addColumn<bool>("pretty");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << 0 << false << false << "Like a rolling Stone - The Rolling Stones";
    QTest::newRow("pretty") << 0 << false << true << "Like a rolling stone - The rolling stones";
    // The three blanks come first, then the number "011" and a blank before the title.
    QTest::newRow("three blanks, numbered") << 3 << true << false << "   011 Like a rolling Stone - The Rolling Stones";
    // The first capital falls on the "0" of the number: the artist starts in lower case.
    QTest::newRow("three blanks, numbered, pretty")
        << 3 << true << true << "   011 like a rolling stone - The rolling stones";
    QTest::newRow("numbered, pretty") << 0 << true << true << "011 like a rolling stone - The rolling stones";
    // Ten blanks are skipped before the first letter, which stays capital.
    QTest::newRow("ten blanks, pretty") << 10 << false << true << "          Like a rolling stone - The rolling stones";
}

void TestExampleLine::lines()
{
    QFETCH(int, spaces);
    QFETCH(bool, lineNumbers);
    QFETCH(bool, pretty);
    QFETCH(QString, expected);
    QString line = composeExampleLine(spaces, lineNumbers);
    if (pretty)
        line = prettyExampleLine(line, spaces);
    QCOMPARE(line, expected);

    // The pretty form of other texts: no dash capitalises the second character, and
    // letters outside A to Z keep their case.
    QCOMPARE(prettyExampleLine(QStringLiteral("ABBA GOLD"), 0), QStringLiteral("ABba gold"));
    // Only A to Z letters are lowered, so Ä and Ü keep their capitals while the rest of each word
    // goes to lower case.
    QCOMPARE(prettyExampleLine(QStringLiteral("ÄRZTE - ÜBER"), 0), QStringLiteral("Ärzte - Über"));
    // The first letter is raised; a dash without blanks doesn't raise the letter after it.
    QCOMPARE(prettyExampleLine(QStringLiteral("a-b"), 0), QStringLiteral("A-b"));
}

void TestExampleLine::bars_data()
{
    QTest::addColumn<double>("mm");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    QTest::newRow("0") << 0.0 << 0 << 0;
    // Two pixels per mm: 2.5 mm gives 5.
    QTest::newRow("2.5") << 2.5 << 5 << 5;
    // 0.25 mm is 0.5 px, which rounds to the even 0. Likewise 0.75 mm is 1.5 px, which rounds to
    // 2.
    QTest::newRow("0.25: half a pixel goes to even") << 0.25 << 0 << 0;
    QTest::newRow("0.75") << 0.75 << 2 << 2;
    QTest::newRow("6.5: the bottom bar stops at 13") << 6.5 << 13 << 13;
    // The top bar keeps growing (20 px), while the bottom bar is capped at 13.
    QTest::newRow("10") << 10.0 << 20 << 13;
}

void TestExampleLine::bars()
{
    QFETCH(double, mm);
    QFETCH(int, top);
    QFETCH(int, bottom);
    QCOMPARE(topBarHeight(mm), top);
    QCOMPARE(bottomBarHeight(mm), bottom);
}

void TestExampleLine::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QVariant>("whole"); // invalid: not a whole number
    QTest::addColumn<QVariant>("real");  // invalid: not a real number
    QTest::newRow("empty") << ""
                           << "en_US" << QVariant() << QVariant();
    QTest::newRow("lone minus") << "-"
                                << "en_US" << QVariant() << QVariant();
    // Blanks around a whole number are accepted, and so is the minus sign.
    QTest::newRow("negative") << " -44 "
                              << "en_US" << QVariant(-44) << QVariant(-44.0);
    QTest::newRow("point") << "2.5"
                           << "en_US" << QVariant() << QVariant(2.5);
    QTest::newRow("comma where it separates decimals") << "2,5"
                                                       << "de_DE" << QVariant() << QVariant(2.5);
    // Under de_DE "2.5" still reads as 2.5, not 25.
    QTest::newRow("point where it groups thousands") << "2.5"
                                                     << "de_DE" << QVariant() << QVariant(2.5);
    QTest::newRow("letters") << "12a"
                             << "en_US" << QVariant() << QVariant();
    // Too large for int, so it is not a whole number, but it reads as a real.
    QTest::newRow("beyond int") << "99999999999"
                                << "en_US" << QVariant() << QVariant(99999999999.0);
    QTest::newRow("infinity") << "inf"
                              << "en_US" << QVariant() << QVariant();
}

void TestExampleLine::numbers()
{
    QFETCH(QString, text);
    QFETCH(QString, locale);
    QFETCH(QVariant, whole);
    QFETCH(QVariant, real);
    const std::optional<int> w = wholeNumber(text);
    QCOMPARE(w.has_value(), whole.isValid());
    if (w)
        QCOMPARE(*w, whole.toInt());
    const std::optional<double> r = realNumber(text, QLocale(locale));
    QCOMPARE(r.has_value(), real.isValid());
    if (r)
        QCOMPARE(*r, real.toDouble());
    // The locale's decimal sign is used, and a whole value prints without decimals.
    QCOMPARE(generalNumberText(2.5, QLocale(QStringLiteral("de_DE"))), QStringLiteral("2,5"));
    QCOMPARE(generalNumberText(10, QLocale(QStringLiteral("en_US"))), QStringLiteral("10"));
}

QTEST_GUILESS_MAIN(TestExampleLine)
#include "tst_exampleline.moc"
