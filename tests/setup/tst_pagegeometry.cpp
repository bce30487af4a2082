// The page setup's margin rules and fit check over the paper table.
#include "setup/PageGeometry.h"
#include "setup/PaperFormats.h"

#include <QTest>

using namespace tarnwick;

class TestPageGeometry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void centring_data();
    void centring();
    void derivedMargins_data();
    void derivedMargins();
    void fitCheckOverThePaperTable();
};

void TestPageGeometry::centring_data()
{
    QTest::addColumn<int>("paper");
    QTest::addColumn<InlayMargins>("expected");
    // On A4 landscape (297 × 210) the 241 × 120 mm inlay leaves 56 and 90 mm, giving 28 and 45 a
    // side. On A3, 297 − 120 = 177 likewise makes 88.5 go to the even 88.
    QTest::newRow("A4") << int(paper::A4) << InlayMargins{28, 45, 28, 45};
    // 420 - 241 = 179 is odd: 89.5 goes to 90 (even), and 90 + 241 + 90 is 421.
    QTest::newRow("A3") << int(paper::A3) << InlayMargins{90, 88, 90, 88};
}

void TestPageGeometry::centring()
{
    QFETCH(int, paper);
    QFETCH(InlayMargins, expected);
    const std::optional<QSizeF> size = landscapeSize(paper);
    QVERIFY(size);
    QCOMPARE(centredMargins(size->width(), size->height()), expected);
}

void TestPageGeometry::derivedMargins_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("bottom");
    // right = 297 − 7 − 241 = 49 and bottom = 210 − 10 − 120 = 80.
    QTest::newRow("A4 chosen") << 7 << 10 << 49 << 80;
    QTest::newRow("left 20, top 30") << 20 << 30 << 36 << 60;
    // 297 − 100 − 241 = -44: the result is not clamped at zero.
    QTest::newRow("left 100: negative right") << 100 << 10 << -44 << 80;
}

void TestPageGeometry::derivedMargins()
{
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, right);
    QFETCH(int, bottom);
    const std::optional<QSizeF> a4 = landscapeSize(paper::A4);
    QVERIFY(a4);
    QCOMPARE(derivedRight(a4->width(), left), right);
    QCOMPARE(derivedBottom(a4->height(), top), bottom);
}

void TestPageGeometry::fitCheckOverThePaperTable()
{
    using namespace paper;
    const QList<int> fit{A3,    A4,     A4Small,     B4,   B5,     Executive, Folio,   Ledger,
                         Legal, Letter, LetterSmall, Note, Quarto, qr10X14,   qr11X17, Tabloid};
    const QList<int> misfit{A5, CSheet, DSheet, ESheet, Env9, Env10, Env11, Env12, Env14, Statement};
    QList<int> passed, failed;
    // Formats without a size are skipped. Each sized one falls into passed or failed by whether it
    // holds the inlay, and sorting makes the comparison independent of table order.
    for (const PaperFormat& format : paperFormats()) {
        if (!format.hasSize)
            continue;
        (paperFitsInlay(format.width, format.length) ? passed : failed).append(format.reportPaperSize);
    }
    auto sorted = [](QList<int> list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    QCOMPARE(sorted(passed), sorted(fit));
    QCOMPARE(sorted(failed), sorted(misfit));
}

QTEST_GUILESS_MAIN(TestPageGeometry)
#include "tst_pagegeometry.moc"
