// The report engine's pagination: bands into columns and pages, as a table of cases
// over real catalogue results.
#include "catalogue/CatalogueQuery.h"
#include "catalogue/Statements.h"
#include "report/engine/PageStore.h"
#include "report/engine/ReportEngine.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace tarnwick;

namespace {
QList<test::TrackRow> rows(int count, const QString& title = QStringLiteral("Song"))
{
    QList<test::TrackRow> list;
    for (int i = 0; i < count; ++i)
        list.append(
            {QStringLiteral("V"), QStringLiteral("1"), QStringLiteral("Artist %1").arg(i, 6, 10, QChar(u'0')), title});
    return list;
}

QList<PageItem> texts(const Page& page)
{
    QList<PageItem> list;
    for (const PageItem item : page) {
        if (item.kind() == PageItem::Kind::Text)
            list.append(item);
    }
    return list;
}

// Which of the four 60 mm columns an item starts in (0-based), on the default page.
int columnOf(PageItem item)
{
    return qRound((item.rect().x() - 7) / 60.0);
}

struct Run {
    ReportEngine report;
    PageStore store;
    CatalogueQuery query;
    std::unique_ptr<test::TempCatalogue> catalogue;
    QString error;
    bool ok = false;

    explicit Run(const QList<test::TrackRow>& data) : catalogue(std::make_unique<test::TempCatalogue>(data))
    {
        report.text.font = QFont(QStringLiteral("Arial"));
        report.text.font.setPointSizeF(5);
        report.detail.height = report.text.height + 0.2;
        report.onTextPrint = [this]() -> QString {
            return query.fieldAsText(QStringLiteral("Artist")) + QStringLiteral(" - ") +
                   query.fieldAsText(QStringLiteral("Title"));
        };
    }
    bool build()
    {
        query.setStatement(statements::composedStatement(catalogue->path(), {}));
        if (!query.open()) {
            error = query.errorString();
            return false;
        }
        ok = report.build(query, store, &error);
        return ok;
    }
};
} // namespace

class TestQuickReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pagination_data();
    void pagination();
    void firstLineAtFieldCorner();
    void wrappedLineGrowsItsBand();
    void unwrappedLineStaysOneLine();
    void pageEndDrawsMiddleLineAndFrame();
    void startPageEventDrawsFirst();
    void cancelEndsBuild();
};

void TestQuickReport::pagination_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<double>("header");
    QTest::addColumn<double>("footer");
    QTest::addColumn<int>("skipColumnsOnFirstPage");
    QTest::addColumn<QList<int>>("linesPerPage");
    QTest::addColumn<int>("firstColumnOfPage1");

    // 120 mm of field hold 49 bands of 2.449 mm (the 49th ends 0.001 mm past the edge).
    QTest::newRow("empty result") << 0 << 0.0 << 0.0 << 0 << QList<int>{} << 0;
    QTest::newRow("one record") << 1 << 0.0 << 0.0 << 0 << QList<int>{1} << 0;
    QTest::newRow("one full column") << 49 << 0.0 << 0.0 << 0 << QList<int>{49} << 0;
    QTest::newRow("into column 2") << 50 << 0.0 << 0.0 << 0 << QList<int>{50} << 0;
    QTest::newRow("one full page") << 196 << 0.0 << 0.0 << 0 << QList<int>{196} << 0;
    QTest::newRow("onto page 2") << 197 << 0.0 << 0.0 << 0 << QList<int>{196, 1} << 0;
    QTest::newRow("header 5 mm") << 200 << 5.0 << 0.0 << 0 << QList<int>{184, 16} << 0;
    QTest::newRow("header and footer") << 200 << 10.0 << 10.25 << 0 << QList<int>{160, 40} << 0;
    QTest::newRow("picture page") << 300 << 0.0 << 0.0 << 2 << QList<int>{98, 196, 6} << 2;
}

void TestQuickReport::pagination()
{
    QFETCH(int, records);
    QFETCH(double, header);
    QFETCH(double, footer);
    QFETCH(int, skipColumnsOnFirstPage);
    QFETCH(QList<int>, linesPerPage);
    QFETCH(int, firstColumnOfPage1);

    Run run(rows(records));
    run.report.pageHeader.height = header;
    run.report.pageFooter.height = footer;
    int pagesStarted = 0;
    run.report.onStartPage = [&](PageCanvas&) {
        if (++pagesStarted == 1)
            for (int i = 0; i < skipColumnsOnFirstPage; ++i)
                run.report.nextColumn();
    };
    QVERIFY2(run.build(), qPrintable(run.error));
    QCOMPARE(run.store.state(), PageStore::State::Finished);
    QList<int> counted;
    for (int p = 0; p < run.store.pageCount(); ++p)
        counted.append(int(texts(run.store.page(p)).size()));
    QCOMPARE(counted, linesPerPage);
    if (!linesPerPage.isEmpty()) {
        const QList<PageItem> first = texts(run.store.page(0));
        QCOMPARE(columnOf(first.first()), firstColumnOfPage1);
        // Every column starts below the header band and ends above the footer band.
        for (PageItem t : first) {
            QVERIFY(t.rect().top() >= 10 + header - 1e-9);
            QVERIFY(t.rect().top() + 2.449 <= 130 - footer + 0.011);
        }
    }
}

void TestQuickReport::firstLineAtFieldCorner()
{
    Run run(rows(2));
    QVERIFY(run.build());
    const QList<PageItem> lines = texts(run.store.page(0));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].rect().topLeft(), QPointF(7, 10));
    QCOMPARE(lines[0].rect().width(), 60.0);
    QCOMPARE(lines[1].rect().top(), 10 + 2.449);
    QCOMPARE(lines[0].text().toString(), QStringLiteral("Artist 000000 - Song"));
}

void TestQuickReport::wrappedLineGrowsItsBand()
{
    const QString longTitle = QString(QStringLiteral("word ")).repeated(40);
    Run run(rows(2, longTitle));
    run.report.text.wordWrap = true;
    QVERIFY(run.build());
    const QList<PageItem> lines = texts(run.store.page(0));
    QVERIFY2(lines.size() > 2, "a long line falls into several lines");
    // The second record starts below all lines of the first.
    int firstRecordLines = -1;
    for (int i = 0; i < lines.size() && firstRecordLines < 0; ++i) {
        if (lines[i].text().startsWith(QStringLiteral("Artist 000001")))
            firstRecordLines = i;
    }
    QVERIFY(firstRecordLines >= 0);
    const PageItem secondRecord = lines[firstRecordLines];
    QVERIFY(firstRecordLines >= 2);
    const double lineHeight = lines[1].rect().top() - lines[0].rect().top();
    QVERIFY(lineHeight > 1.5 && lineHeight < 2.5);
    QCOMPARE(secondRecord.rect().top(), 10 + std::max(2.249, firstRecordLines * lineHeight) + 0.2);
    QString joined;
    for (int i = 0; i < firstRecordLines; ++i)
        joined += lines[i].text().toString();
    QCOMPARE(joined, QStringLiteral("Artist 000000 - ") + longTitle);
}

void TestQuickReport::unwrappedLineStaysOneLine()
{
    Run run(rows(2, QString(500, u'x')));
    QVERIFY(run.build());
    const QList<PageItem> lines = texts(run.store.page(0));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[1].rect().top(), 10 + 2.449);
    QCOMPARE(lines[0].rect().width(), 60.0); // the painter clips it at the column edge
}

void TestQuickReport::pageEndDrawsMiddleLineAndFrame()
{
    Run run(rows(1));
    run.report.middleLine.left = 126;
    run.report.middleLine.top = 10;
    QVERIFY(run.build());
    const Page& page = run.store.page(0);
    QCOMPARE(page.item(page.itemCount() - 2).kind(), PageItem::Kind::Line);
    QCOMPARE(page.item(page.itemCount() - 2).line(), QLineF(126.5, 10, 126.5, 130.12));
    QCOMPARE(page.item(page.itemCount() - 1).kind(), PageItem::Kind::Frame);
    QCOMPARE(page.item(page.itemCount() - 1).rect(), QRectF(7, 10, 240, 120));
    QCOMPARE(page.item(page.itemCount() - 1).penStyle(), Qt::DotLine);
}

void TestQuickReport::startPageEventDrawsFirst()
{
    Run run(rows(1));
    run.report.dotsPerInch = 254; // 10 pixels per mm
    run.report.pageHeader.height = 5;
    run.report.pageHeader.color = Qt::yellow;
    run.report.onStartPage = [](PageCanvas& canvas) { canvas.fillRect(QRect(70, 100, 2410, 1200), Qt::red); };
    QVERIFY(run.build());
    const Page& page = run.store.page(0);
    QCOMPARE(page.item(0).kind(), PageItem::Kind::Fill);
    QCOMPARE(page.item(0).rect(), QRectF(7, 10, 241, 120));
    QCOMPARE(QColor::fromRgb(page.item(0).color()), QColor(Qt::red));
    // The header band is filled over what the event drew.
    QCOMPARE(page.item(1).rect(), QRectF(7, 10, 240, 5));
    QCOMPARE(QColor::fromRgb(page.item(1).color()), QColor(Qt::yellow));
}

void TestQuickReport::cancelEndsBuild()
{
    Run run(rows(500));
    int lines = 0;
    run.report.onTextPrint = [&] {
        if (++lines == 300)
            run.report.cancel();
        return QStringLiteral("x");
    };
    QVERIFY(!run.build());
    QVERIFY(run.error.isEmpty());
    QVERIFY(run.report.isCancelled());
    QVERIFY(!run.report.isBuilding());
    QCOMPARE(lines, 300);
    QCOMPARE(run.store.pageCount(), 0);
    QCOMPARE(run.store.state(), PageStore::State::Ready);
    run.report.cancel(); // not building: nothing happens
    QVERIFY(!run.report.isBuilding());
}

QTEST_MAIN(TestQuickReport)
#include "tst_reportengine.moc"
