// The report engine's pagination: bands into columns and pages, as a table of cases
// over real catalogue results.
#include "catalogue/CatalogueQuery.h"
#include "catalogue/Statements.h"
#include "report/engine/PageStore.h"
#include "report/engine/ReportEngine.h"
#include "report/pictures/Picture.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace tarnwick;

namespace {
// Each row's artist is "Artist " plus its index padded with zeros to six digits, e.g. i = 7 gives
// "Artist 000007". This lets a printed line be matched back to its record by text, as
// pagesKeptOrLetGo does.
QList<test::TrackRow> rows(int count, const QString& title = QStringLiteral("Song"))
{
    QList<test::TrackRow> list;
    for (int i = 0; i < count; ++i)
        list.append(
            {QStringLiteral("V"), QStringLiteral("1"), QStringLiteral("Artist %1").arg(i, 6, 10, QChar(u'0')), title});
    return list;
}

// Keeps only the Text items, in page order. Counts and indices then refer to printed lines and
// skip fills, pictures, lines and frames.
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
    // Subtracts the field's 7 mm left edge and divides by the column width, rounding off small
    // offsets; e.g. x = 127 gives 120 / 60 = 2, the third column.
    return qRound((item.rect().x() - 7) / 60.0);
}

// One build: the engine, the store it writes pages into, and a query over a temporary catalogue
// made from the given rows. It also holds the build's error text and result.
struct Run {
    ReportEngine report;
    PageStore store;
    CatalogueQuery query;
    std::unique_ptr<test::TempCatalogue> catalogue;
    QString error;
    bool ok = false;

    explicit Run(const QList<test::TrackRow>& data) : catalogue(std::make_unique<test::TempCatalogue>(data))
    {
        // The pagination cases count on detail bands of 2.449 mm, that is, this font's text height
        // of 2.249 mm plus the 0.2 mm added below.
        report.text.font = QFont(QStringLiteral("Arial"));
        report.text.font.setPointSizeF(5);
        report.detail.height = report.text.height + 0.2;
        // The lambda holds this, so at each print it reads the current record of this Run's query;
        // the first row gives "Artist 000000 - Song".
        report.onTextPrint = [this]() -> QString {
            return query.fieldAsText(QStringLiteral("Artist")) + QStringLiteral(" - ") +
                   query.fieldAsText(QStringLiteral("Title"));
        };
    }
    // The query must open before the engine runs. On failure its error text is kept and the engine
    // is never called; otherwise the engine fills the store and may set error.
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
    void bandFillsOnlyWhereTheyChangeThePage_data();
    void bandFillsOnlyWhereTheyChangeThePage();
    void pageItemsReadBack();
    void draftPageGivesWayToTheBuildsOwn_data();
    void draftPageGivesWayToTheBuildsOwn();
    void pagesKeptOrLetGo_data();
    void pagesKeptOrLetGo();
};

// The field is 240 × 120 mm, with four 60 mm columns of 49 bands each, so 196 lines make one full
// page.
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
    // 196 lines fill page 1, and the 197th starts page 2.
    QTest::newRow("onto page 2") << 197 << 0.0 << 0.0 << 0 << QList<int>{196, 1} << 0;
    // A 5 mm header leaves 115 mm. 46 bands end at 112.654 mm, but a 47th would end 0.103 mm past
    // the edge. That gives 4 × 46 = 184 lines on page 1 and the other 16 on page 2.
    QTest::newRow("header 5 mm") << 200 << 5.0 << 0.0 << 0 << QList<int>{184, 16} << 0;
    // 10 mm of header and 10.25 mm of footer leave 99.75 mm. 40 bands take 97.96 mm, while 41
    // would take 100.409 mm, so each page holds 160 lines.
    QTest::newRow("header and footer") << 200 << 10.0 << 10.25 << 0 << QList<int>{160, 40} << 0;
    // Skipping two columns leaves 2 × 49 = 98 lines on page 1. Page 2 takes 196, page 3 the last
    // 300 − 294 = 6, and page 1's first line sits in column 2.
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
    // Counts page starts so that only the first page's event skips columns. The skip happens
    // before any band is placed on that page.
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
            // The 1e-9 only absorbs floating-point error in the top edge.
            QVERIFY(t.rect().top() >= 10 + header - 1e-9);
            // The 0.011 mm slack admits a last band that runs just past the field, as the 49th
            // does by 0.001 mm.
            QVERIFY(t.rect().top() + 2.449 <= 130 - footer + 0.011);
        }
    }
}

// Two records put the first line at the field's top-left corner, one column wide, and the next
// line one band (2.449 mm) lower.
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
    // A 200-character title; with wordWrap on, the test requires it to come out as more than one
    // line.
    const QString longTitle = QString(QStringLiteral("word ")).repeated(40);
    Run run(rows(2, longTitle));
    run.report.text.wordWrap = true;
    QVERIFY(run.build());
    const QList<PageItem> lines = texts(run.store.page(0));
    QVERIFY2(lines.size() > 2, "a long line falls into several lines");
    // The second record starts below all lines of the first.
    int firstRecordLines = -1;
    // The first line of record 1 has the same index as the number of lines record 0 took.
    for (int i = 0; i < lines.size() && firstRecordLines < 0; ++i) {
        if (lines[i].text().startsWith(QStringLiteral("Artist 000001")))
            firstRecordLines = i;
    }
    QVERIFY(firstRecordLines >= 0);
    const PageItem secondRecord = lines[firstRecordLines];
    QVERIFY(firstRecordLines >= 2);
    const double lineHeight = lines[1].rect().top() - lines[0].rect().top();
    QVERIFY(lineHeight > 1.5 && lineHeight < 2.5);
    // The band grows to the larger of the text height 2.249 and the lines' total, plus the 0.2 mm
    // gap. For example, 3 lines of 2.0 mm put record 1 at 10 + 6.0 + 0.2 = 16.2 mm.
    QCOMPARE(secondRecord.rect().top(), 10 + std::max(2.249, firstRecordLines * lineHeight) + 0.2);
    QString joined;
    for (int i = 0; i < firstRecordLines; ++i)
        joined += lines[i].text().toString();
    // The wrapped pieces keep their blanks, so joining them gives back the whole composed text,
    // trailing blank included.
    QCOMPARE(joined, QStringLiteral("Artist 000000 - ") + longTitle);
}

void TestQuickReport::unwrappedLineStaysOneLine()
{
    // wordWrap is left off, so 500 characters stay one text item per record and bands keep the
    // 2.449 mm pitch.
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
    // At page end the engine adds the middle line and then the dotted field frame as the page's
    // last two items.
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
    // 254 dots per inch over 25.4 mm per inch gives 10 pixels per mm, so event rectangles in
    // pixels map to mm by dividing by 10.
    run.report.dotsPerInch = 254; // 10 pixels per mm
    run.report.pageHeader.height = 5;
    run.report.pageHeader.color = Qt::yellow;
    // 70, 100, 2410, 1200 pixels become the 7, 10, 241, 120 mm fill read back as item 0.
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
    // Cancelling at the 300th line has passed page 1's 196 lines. Yet the build returns false with
    // no error text, keeps no pages, and leaves the store Ready rather than Finished.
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
    // Once the build has ended, cancel changes nothing.
    run.report.cancel(); // not building: nothing happens
    QVERIFY(!run.report.isBuilding());
}

// A detail band's fill is recorded only where it changes what the page shows: not on
// the white paper in white, not on a fill of its own colour that holds it wholly; always
// over another colour, over a picture, and where it lies only partly on its colour.
void TestQuickReport::bandFillsOnlyWhereTheyChangeThePage_data()
{
    QTest::addColumn<QColor>("band");
    QTest::addColumn<QColor>("ground"); // what the page-start event fills the field with; invalid: nothing
    QTest::addColumn<QRect>("groundPixels");
    QTest::addColumn<bool>("picture");      // a picture over the left half of the field after the fill
    QTest::addColumn<int>("bandFills");     // of 10 bands in column 1 from y = 10 mm
    // The field from 7, 10 mm, 240 × 120 mm, in pixels at 10 per mm.
    const QRect field(70, 100, 2400, 1200); // 254 dpi: 10 pixels per mm
    QTest::newRow("white on paper") << QColor(Qt::white) << QColor() << QRect() << false << 0;
    QTest::newRow("yellow on paper") << QColor(Qt::yellow) << QColor() << QRect() << false << 10;
    QTest::newRow("yellow on yellow") << QColor(Qt::yellow) << QColor(Qt::yellow) << field << false << 0;
    QTest::newRow("white on red") << QColor(Qt::white) << QColor(Qt::red) << field << false << 10;
    QTest::newRow("white on white") << QColor(Qt::white) << QColor(Qt::white) << field << false << 0;
    // Column 1 spans x 7 to 67 mm, inside the picture's 7 to 127 mm, so every band lies over the
    // picture and is recorded.
    QTest::newRow("yellow on yellow under a picture")
        << QColor(Qt::yellow) << QColor(Qt::yellow) << field << true << 10;
    QTest::newRow("white on paper under a picture") << QColor(Qt::white) << QColor() << QRect() << true << 10;
    // Bands 1 to 4 end by 19.8 mm; band 5 runs on to 22.2 mm, past the yellow.
    QTest::newRow("yellow partly on yellow")
        << QColor(Qt::yellow) << QColor(Qt::yellow) << QRect(70, 100, 2400, 100) << false << 6;
    // Past the 10 mm of white ground the bands lie on white paper, so none of the 10 changes the
    // page.
    QTest::newRow("white partly on white")
        << QColor(Qt::white) << QColor(Qt::white) << QRect(70, 100, 2400, 100) << false << 0;
}

void TestQuickReport::bandFillsOnlyWhereTheyChangeThePage()
{
    QFETCH(QColor, band);
    QFETCH(QColor, ground);
    QFETCH(QRect, groundPixels);
    QFETCH(bool, picture);
    QFETCH(int, bandFills);
    Run run(rows(10));
    run.report.dotsPerInch = 254;
    run.report.detail.color = band;
    run.report.onStartPage = [&](PageCanvas& canvas) {
        if (ground.isValid())
            canvas.fillRect(groundPixels, ground);
        if (picture)
            canvas.drawPicture(QRect(70, 100, 1200, 1200), std::make_shared<Picture>());
    };
    QVERIFY(run.build());
    const Page& page = run.store.page(0);
    int fills = 0;
    for (const PageItem item : page) {
        // A height under 3 mm picks the 2.449 mm band fills and leaves out the 120 mm ground fill
        // from the event.
        if (item.kind() == PageItem::Kind::Fill && item.rect().height() < 3) {
            ++fills;
            QCOMPARE(item.color(), band.rgb());
            QCOMPARE(item.rect().width(), 60.0);
        }
    }
    QCOMPARE(fills, bandFills);
    QCOMPARE(texts(page).size(), 10);
}

// Every kind of item reads back what was put in through the page's accessors; texts come
// back whole from the page's one buffer; a copy is a page of its own once changed.
void TestQuickReport::pageItemsReadBack()
{
    Page page;
    const auto picture = std::make_shared<Picture>();
    page.addFill(QRectF(1, 2, 3, 4), 0xFF112233);
    page.addPicture(QRectF(5, 6, 7, 8), picture);
    QStringList written;
    for (int i = 0; i < 300; ++i) {
        // Non-ASCII letters and 0 to 16 trailing x's give texts of differing lengths, all stored
        // in one buffer.
        written.append(QStringLiteral("Artist %1 - \u00c9t\u00e9 %2").arg(i).arg(QString(i % 17, u'x')));
        // Each text's rect moves down 1 mm, its baseline follows, and its font index cycles 0, 1,
        // 2.
        page.addText(QRectF(7, 10 + i, 60, 2.249), 11.5 + i, i % 3, 0xFF000080, written.last());
    }
    page.addLine(QLineF(126.5, 130, 126.5, 10), Qt::DotLine, 0xFF000000);
    page.addFrame(QRectF(7, 10, 240, 120), Qt::DashLine, 0xFF0000FF);
    page.squeeze();

    // 1 fill + 1 picture + 300 texts + 1 line + 1 frame = 304.
    QCOMPARE(page.itemCount(), 304);
    const PageItem fill = page.item(0);
    QCOMPARE(fill.kind(), PageItem::Kind::Fill);
    QCOMPARE(fill.rect(), QRectF(1, 2, 3, 4));
    QCOMPARE(fill.color(), QRgb(0xFF112233));
    // A non-text item reads -1 as its font index, an empty text and no picture.
    QCOMPARE(fill.fontIndex(), -1);
    QVERIFY(fill.text().isEmpty());
    QVERIFY(!fill.picture());
    QCOMPARE(page.item(1).kind(), PageItem::Kind::Picture);
    QCOMPARE(page.item(1).rect(), QRectF(5, 6, 7, 8));
    QCOMPARE(page.item(1).picture().get(), picture.get());
    int i = 0;
    for (const PageItem item : page) {
        if (item.kind() != PageItem::Kind::Text)
            continue;
        QCOMPARE(item.text().toString(), written.at(i));
        QCOMPARE(item.rect(), QRectF(7, 10 + i, 60, 2.249));
        QCOMPARE(item.baseline(), 11.5 + i);
        QCOMPARE(item.fontIndex(), i % 3);
        QCOMPARE(item.color(), QRgb(0xFF000080));
        ++i;
    }
    QCOMPARE(i, 300);
    const PageItem line = page.item(302);
    QCOMPARE(line.kind(), PageItem::Kind::Line);
    QCOMPARE(line.line(), QLineF(126.5, 130, 126.5, 10));
    // The line runs from y 130 up to 10, but its rect reads back with top 10 and height 120, that
    // is, normalised.
    QCOMPARE(line.rect(), QRectF(126.5, 10, 0, 120));
    QCOMPARE(line.penStyle(), Qt::DotLine);
    const PageItem frame = page.item(303);
    QCOMPARE(frame.kind(), PageItem::Kind::Frame);
    QCOMPARE(frame.rect(), QRectF(7, 10, 240, 120));
    QCOMPARE(frame.penStyle(), Qt::DashLine);
    QCOMPARE(frame.color(), QRgb(0xFF0000FF));

    // A view outlives moves of its page (a growing list of pages) while the page is unchanged.
    QList<Page> pages{page};
    const PageItem kept = pages.first().item(150);
    const PageItem keptPicture = pages.first().item(1);
    // Appending 100 pages may move the stored page. Views taken before must still read the same
    // text and picture.
    for (int p = 0; p < 100; ++p)
        pages.append(Page());
    QCOMPARE(kept.text().toString(), written.at(148)); // after the fill and the picture
    QCOMPARE(keptPicture.picture().get(), picture.get());

    // A copy draws the same until changed. Adding to it leaves the original at 304 items.
    Page copy = page;
    QVERIFY(copy.drawsSameAs(page));
    copy.addText(QRectF(7, 400, 60, 2), 401, 0, 0xFF000000, u"one more");
    QVERIFY(!copy.drawsSameAs(page));
    QCOMPARE(page.itemCount(), 304);
    // other and same differ only in text 150. drawsSameAs reporting a difference shows that it
    // compares text contents, not just positions.
    Page other;
    for (const PageItem item : page) {
        if (item.kind() == PageItem::Kind::Text)
            other.addText(item.rect(), item.baseline(), item.fontIndex(), item.color(),
                          item.text() == written.at(150) ? u"changed" : item.text());
    }
    Page same;
    for (const PageItem item : page) {
        if (item.kind() == PageItem::Kind::Text)
            same.addText(item.rect(), item.baseline(), item.fontIndex(), item.color(), item.text());
    }
    QVERIFY(!other.drawsSameAs(same));
}

// A draft page 1 stays shown while the build runs and gives way to the build's own page
// 1, which is compared with it; a build without pages takes the draft away.
void TestQuickReport::draftPageGivesWayToTheBuildsOwn_data()
{
    QTest::addColumn<int>("draftRecords");
    QTest::addColumn<QString>("draftTitle");
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("differs");
    QTest::addColumn<int>("pages");
    // A 197-record draft has the same first page as the 400-record build. Only page 1 is compared,
    // and the build makes 196 + 196 + 8 = 3 pages.
    QTest::newRow("the same page") << 197 << "Song" << 400 << false << 3;
    QTest::newRow("another title") << 197 << "Tune" << 400 << true << 3;
    // 150 lines on the draft's page 1 against the build's 196.
    QTest::newRow("fewer records on the draft") << 150 << "Song" << 400 << true << 3;
    QTest::newRow("empty result") << 197 << "Song" << 0 << true << 0;
}

void TestQuickReport::draftPageGivesWayToTheBuildsOwn()
{
    QFETCH(int, draftRecords);
    QFETCH(QString, draftTitle);
    QFETCH(int, records);
    QFETCH(bool, differs);
    QFETCH(int, pages);
    Run draft(rows(draftRecords, draftTitle));
    QVERIFY(draft.build());

    Run run(rows(records));
    QList<int> added;
    connect(&run.store, &PageStore::pageAdded, &run.store, [&](int count) { added.append(count); });
    // Showing the draft announces one page and sets the store Busy before the build starts.
    run.store.showDraftFirstPage(draft.store.pages());
    QCOMPARE(added, QList<int>{1});
    QCOMPARE(run.store.state(), PageStore::State::Busy);
    QVERIFY(run.store.showsDraft());
    QVERIFY(run.store.page(0).drawsSameAs(draft.store.page(0)));

    bool draftWhileBuilding = false;
    // Runs before each detail band. It notes whether, at that point, the store still held only the
    // draft.
    run.report.onDetailBeforePrint = [&] {
        draftWhileBuilding = draftWhileBuilding || (run.store.pageCount() == 1 && run.store.showsDraft());
    };
    QVERIFY(run.build());
    // With no records no detail band runs, so the flag stays false.
    QCOMPARE(draftWhileBuilding, records > 0);
    QVERIFY(!run.store.showsDraft());
    QCOMPARE(run.store.draftDiffered(), differs);
    QCOMPARE(run.store.pageCount(), pages);
    if (pages > 0) {
        QCOMPARE(texts(run.store.page(0)).first().text().toString(), QStringLiteral("Artist 000000 - Song"));
        // The first announcement is the draft's page and the last one carries the final page
        // count.
        QCOMPARE(added.first(), 1);
        QCOMPARE(added.last(), pages);
    }
}

// A store that lets its pages go (a build straight to a file) still announces every page
// whole to whoever follows it, and keeps the count, the fonts and the paper; a store that
// keeps its pages (the preview) holds them as they were announced.
void TestQuickReport::pagesKeptOrLetGo_data()
{
    QTest::addColumn<bool>("keeps");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("pages");
    // Each case runs once with a store that keeps pages and once with one that lets them go.
    for (const bool keeps : {true, false}) {
        const char* how = keeps ? "kept" : "let go";
        QTest::addRow("%s, empty result", how) << keeps << 0 << 0;
        QTest::addRow("%s, one record", how) << keeps << 1 << 1;
        QTest::addRow("%s, onto page 2", how) << keeps << 197 << 2;
        // 700 − 3 × 196 = 112 lines spill onto a fourth page.
        QTest::addRow("%s, four pages", how) << keeps << 700 << 4;
    }
}

void TestQuickReport::pagesKeptOrLetGo()
{
    QFETCH(bool, keeps);
    QFETCH(int, records);
    QFETCH(int, pages);
    Run run(rows(records));
    run.store.setKeepsPages(keeps);
    QList<Page> announced; // what a follower copies when a page is announced
    // Copies the newest page (count − 1) at the moment it is announced, before the store can let
    // it go.
    connect(&run.store, &PageStore::pageAdded, &run.store,
            [&](int count) { announced.append(run.store.page(count - 1)); });
    QVERIFY2(run.build(), qPrintable(run.error));
    QCOMPARE(run.store.state(), PageStore::State::Finished);
    QCOMPARE(run.store.pageCount(), pages);
    QCOMPARE(announced.size(), pages);
    // One font, since every line uses the engine's one text font.
    QCOMPARE(run.store.pages().fonts.size(), 1);
    QCOMPARE(run.store.paperSize(), QSizeF(297, 210));

    QStringList lines;
    for (int p = 0; p < pages; ++p) {
        QVERIFY(!announced.at(p).isEmpty());
        for (const PageItem item : texts(announced.at(p)))
            lines.append(item.text().toString());
        if (keeps)
            QVERIFY(run.store.page(p).drawsSameAs(announced.at(p)));
        else
            QVERIFY2(run.store.page(p).isEmpty(), qPrintable(QStringLiteral("page %1 kept").arg(p + 1)));
    }
    // The announced pages together hold every record once, in record order.
    QCOMPARE(lines.size(), records);
    for (int i = 0; i < records; ++i)
        QCOMPARE(lines.at(i), QStringLiteral("Artist %1 - Song").arg(i, 6, 10, QChar(u'0')));
}

QTEST_MAIN(TestQuickReport)
#include "tst_reportengine.moc"
