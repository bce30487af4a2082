// `tarnwick --pdf FILE` end to end: the program builds the inlay without a window and
// writes it as PDF; an independent reader (poppler's pdftotext and pdftoppm) checks the
// positions in millimetres.
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "support/PdfReading.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace tarnwick;

namespace {
constexpr double kMmPerPoint = 25.4 / 72.0;

struct Word {
    QString text;
    double xMin, yMin, xMax, yMax; // mm
};

struct PdfPage {
    double widthMm = 0, heightMm = 0;
    QList<Word> words;
};

// The words of every page, as pdftotext -bbox places them, in millimetres.
QList<PdfPage> readWords(const QString& pdf)
{
    QList<PdfPage> pages;
    for (const test::PdfWordPage& page : test::pdfWords(pdf)) {
        PdfPage inMm{page.size.width() * kMmPerPoint, page.size.height() * kMmPerPoint, {}};
        for (const test::PdfWord& word : page.words)
            inMm.words.append({word.text, word.box.left() * kMmPerPoint, word.box.top() * kMmPerPoint,
                               word.box.right() * kMmPerPoint, word.box.bottom() * kMmPerPoint});
        pages.append(inMm);
    }
    return pages;
}

// Page 1 rendered at 10 pixels per millimetre, grey.
QImage renderFirstPage(const QString& pdf, const QString& folder)
{
    const QString prefix = folder + QStringLiteral("/page");
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-gray"),
                                                   QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                   QStringLiteral("1"), QStringLiteral("-png"), pdf, prefix});
    QImage image(prefix + QStringLiteral("-1.png"));
    if (image.isNull())
        image.load(prefix + QStringLiteral("-01.png"));
    return image.convertToFormat(QImage::Format_Grayscale8);
}

// How many pixels of a vertical or horizontal run are dark.
int darkAlong(const QImage& image, QPoint from, QPoint to)
{
    int dark = 0;
    const int steps = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y()));
    for (int i = 0; i <= steps; ++i) {
        const int x = from.x() + (to.x() - from.x()) * i / std::max(1, steps);
        const int y = from.y() + (to.y() - from.y()) * i / std::max(1, steps);
        // A dotted line may fall between two pixel columns: take the darker neighbour.
        int darkest = 255;
        for (int d = -1; d <= 1; ++d) {
            const int px = from.x() == to.x() ? x + d : x;
            const int py = from.x() == to.x() ? y : y + d;
            darkest = std::min(darkest, qGray(image.pixel(px, py)));
        }
        dark += darkest < 128 ? 1 : 0;
    }
    return dark;
}

const Word* firstWord(const PdfPage& page, const QString& text)
{
    for (const Word& w : page.words) {
        if (w.text == text)
            return &w;
    }
    return nullptr;
}
} // namespace

class TestPdfCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void geometry_data();
    void geometry();
    void picturePageStartsInColumnThree();
    void unreadableCatalogueFails();

private:
    bool runProgram(const QString& pdf, QString* output);
    void prepareCatalogue(int records);

    std::unique_ptr<test::TempSettingsHome> m_home;
    std::unique_ptr<test::TempCatalogue> m_catalogue;
};

void TestPdfCommand::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QSKIP("poppler-utils (pdftotext, pdftoppm) are not installed");
}

void TestPdfCommand::prepareCatalogue(int records)
{
    QList<test::TrackRow> rows;
    for (int i = 0; i < records; ++i)
        rows.append({QStringLiteral("V"), QStringLiteral("1"), QStringLiteral("A%1").arg(i, 4, 10, QChar(u'0')),
                     QStringLiteral("t")});
    // The previous folder goes first, so that it puts back the test's own XDG_CONFIG_HOME
    // before the next one takes its place (and puts it back in turn).
    m_home.reset();
    m_home = std::make_unique<test::TempSettingsHome>();
    m_catalogue = std::make_unique<test::TempCatalogue>(rows);
    QVERIFY(m_catalogue->isValid());
    RegKey sibling(RegRoot::LocalMachine, kSiblingKey);
    QVERIFY(sibling.writeString(QStringLiteral("LastDatabasePath"), m_catalogue->folder() + u'/'));
    QVERIFY(sibling.writeString(QStringLiteral("LastDatabase"), QStringLiteral("data.db")));
}

bool TestPdfCommand::runProgram(const QString& pdf, QString* output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->configHome());
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(TARNWICK_EXE), {QStringLiteral("--pdf"), pdf});
    const bool finished = p.waitForFinished(120000);
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void TestPdfCommand::geometry_data()
{
    QTest::addColumn<int>("paperFormat"); // -1: none stored (A4)
    QTest::addColumn<double>("pageWidth");
    QTest::addColumn<double>("pageHeight");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("bottom");
    QTest::addColumn<int>("linesPerColumn");
    // A4 with the default margins: a 240 x 120 mm field, 49 lines of 2.449 mm a column.
    QTest::newRow("A4") << -1 << 297.0 << 210.0 << 50 << 80 << 49;
    // Letter with margins that make a 240.4 x 119.9 mm field: 48 lines a column.
    QTest::newRow("Letter") << 19 << 279.4 << 215.9 << 32 << 86 << 48;
}

void TestPdfCommand::geometry()
{
    QFETCH(int, paperFormat);
    QFETCH(double, pageWidth);
    QFETCH(double, pageHeight);
    QFETCH(int, right);
    QFETCH(int, bottom);
    QFETCH(int, linesPerColumn);
    prepareCatalogue(200);
    RegKey program(RegRoot::LocalMachine, kProgramKey);
    if (paperFormat >= 0)
        QVERIFY(program.writeInteger(QStringLiteral("PaperFormat"), paperFormat));
    QVERIFY(program.writeInteger(QStringLiteral("Right"), right));
    QVERIFY(program.writeInteger(QStringLiteral("Bottom"), bottom));

    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("inlay.pdf"));
    QString output;
    QVERIFY2(runProgram(pdf, &output), qPrintable(output));

    const QList<PdfPage> pages = readWords(pdf);
    QCOMPARE(pages.size(), 2);
    QVERIFY(std::abs(pages[0].widthMm - pageWidth) < 0.2 && std::abs(pages[0].heightMm - pageHeight) < 0.2);

    // Columns start at the left margin and every quarter of the field after it; the
    // first line's top at the field's top, 10 mm.
    const double fieldWidth = pageWidth - 7 - right;
    const double fieldBottom = pageHeight - bottom;
    for (int column = 0; column < 4; ++column) {
        const double expectedX = 7 + column * fieldWidth / 4;
        const QString artist = QStringLiteral("A%1").arg(column * linesPerColumn, 4, 10, QChar(u'0'));
        const Word* w = firstWord(pages[0], artist);
        QVERIFY2(w, qPrintable(artist));
        QVERIFY2(w->xMin >= expectedX - 0.05 && w->xMin <= expectedX + 0.2,
                 qPrintable(QStringLiteral("%1 at %2 mm, expected %3").arg(artist).arg(w->xMin).arg(expectedX)));
        QVERIFY2(w->yMin >= 10 - 0.05 && w->yMin <= 10 + 0.6, qPrintable(QString::number(w->yMin)));
    }
    // The last line of a column starts linesPerColumn - 1 bands of 2.449 mm lower.
    const Word* last = firstWord(pages[0], QStringLiteral("A%1").arg(linesPerColumn - 1, 4, 10, QChar(u'0')));
    const Word* first = firstWord(pages[0], QStringLiteral("A0000"));
    QVERIFY(last && first);
    QVERIFY(std::abs((last->yMin - first->yMin) - (linesPerColumn - 1) * 2.449) < 0.2);

    // The dotted frame from (7, 10) to the right and bottom margins, and the dotted
    // middle line at 126.5 mm, at 10 pixels per mm.
    const QImage page = renderFirstPage(pdf, out.path());
    QVERIFY(!page.isNull());
    const int rightEdge = qRound((pageWidth - right) * 10);
    const int bottomEdge = qRound(fieldBottom * 10);
    const int len = bottomEdge - 100;
    QVERIFY(darkAlong(page, QPoint(1265, 102), QPoint(1265, bottomEdge - 2)) > len / 5);
    QVERIFY(darkAlong(page, QPoint(70, 102), QPoint(70, bottomEdge - 2)) > len / 5);
    QVERIFY(darkAlong(page, QPoint(rightEdge, 102), QPoint(rightEdge, bottomEdge - 2)) > len / 5);
    QVERIFY(darkAlong(page, QPoint(80, 100), QPoint(1250, 100)) > len / 5);
    QVERIFY(darkAlong(page, QPoint(80, bottomEdge), QPoint(1250, bottomEdge)) > len / 5);
    QCOMPARE(darkAlong(page, QPoint(1255, bottomEdge + 30), QPoint(1255, page.height() - 10)), 0);
    QCOMPARE(darkAlong(page, QPoint(40, 102), QPoint(40, bottomEdge - 2)), 0);
    QCOMPARE(darkAlong(page, QPoint(rightEdge + 30, 102), QPoint(rightEdge + 30, bottomEdge - 2)), 0);
}

void TestPdfCommand::picturePageStartsInColumnThree()
{
    prepareCatalogue(120);
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(QColor(40, 40, 40));
    const QString picturePath = m_catalogue->folder() + QStringLiteral("/case.png");
    QVERIFY(picture.save(picturePath));
    QVERIFY(
        RegKey(RegRoot::LocalMachine, kProgramKey).writeString(QStringLiteral("BackGroundPictureName"), picturePath));

    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("inlay.pdf"));
    QString output;
    QVERIFY2(runProgram(pdf, &output), qPrintable(output));
    const QList<PdfPage> pages = readWords(pdf);
    QCOMPARE(pages.size(), 2);
    const Word* w = firstWord(pages[0], QStringLiteral("A0000"));
    QVERIFY(w);
    QVERIFY2(w->xMin >= 127 - 0.05 && w->xMin <= 127.2, qPrintable(QString::number(w->xMin)));
    QVERIFY(firstWord(pages[1], QStringLiteral("A0098")));

    // The picture is stretched over the left half of the inlay, less 6 screen pixels.
    const QImage page = renderFirstPage(pdf, out.path());
    QVERIFY(qGray(page.pixel(300, 700)) < 100);
    QVERIFY(qGray(page.pixel(1150, 1200)) < 100);
    QVERIFY(qGray(page.pixel(2450, 700)) > 200);
}

void TestPdfCommand::unreadableCatalogueFails()
{
    prepareCatalogue(1);
    QVERIFY(RegKey(RegRoot::LocalMachine, kSiblingKey)
                .writeString(QStringLiteral("LastDatabase"), QStringLiteral("nothere.db")));
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("inlay.pdf"));
    QString output;
    QVERIFY(!runProgram(pdf, &output));
    QVERIFY2(output.contains(QStringLiteral("nothere.db")), qPrintable(output));
    QVERIFY(!QFile::exists(pdf));
}

QTEST_MAIN(TestPdfCommand)
#include "tst_pdfcommand.moc"
