// The preview control: zoom limits, fitting, and page-available notices.
#include "report/engine/PageStore.h"
#include "ui/PagePreview.h"
#include "ui/PreviewNavigation.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarnwick;

namespace {
// Appends count default-constructed pages in turn. A count of zero or less adds none. Every caller
// uses it after the store's begin.
void addPages(PageStore& store, int count)
{
    for (int i = 0; i < count; ++i)
        store.addPage(Page());
}
} // namespace

// Each private slot is a Qt Test function. A slot ending in _data fills a table, and the function
// of the same name fetches that table and runs once per row.
class TestQRPreview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void zoomOutsideLimitsIsIgnored_data();
    void zoomOutsideLimitsIsIgnored();
    void fittingFollowsResizeUntilZoomIsSet_data();
    void fittingFollowsResizeUntilZoomIsSet();
    void pageAvailableIsDeliveredLater();
    void noticesOfAnEarlierStoreAreDropped();
    void pageNumberStaysInRange();
    void navigationCommands_data();
    void navigationCommands();
};

void TestQRPreview::zoomOutsideLimitsIsIgnored_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("expected");
    // A fresh preview starts at 100, so a row expecting 100 is one whose zoom is refused. The rows
    // accept 2 and 2000 and refuse 1, 2001 and -50.
    QTest::newRow("1") << 1 << 100;
    QTest::newRow("2") << 2 << 2;
    QTest::newRow("2000") << 2000 << 2000;
    QTest::newRow("2001") << 2001 << 100;
    QTest::newRow("negative") << -50 << 100;
}

void TestQRPreview::zoomOutsideLimitsIsIgnored()
{
    QFETCH(int, zoom);
    QFETCH(int, expected);
    PagePreview preview;
    preview.setZoom(zoom);
    QCOMPARE(preview.zoom(), expected);
}

void TestQRPreview::fittingFollowsResizeUntilZoomIsSet_data()
{
    // The fit and width columns are the zooms expected after zoomToFit and zoomToWidth in a view
    // of the area's size. The page is 297 x 210 mm, and 297 / 25.4 x 96 gives the 1122.5 pixels
    // named below.
    QTest::addColumn<QSize>("area");
    QTest::addColumn<int>("fit");
    QTest::addColumn<int>("width");
    // The A4 landscape page is 1122.5 x 793.7 pixels at 96 dpi.
    QTest::newRow("807 x 332") << QSize(807, 332) << 40 << 65;
    QTest::newRow("500 x 700") << QSize(500, 700) << 42 << 40;
    QTest::newRow("900 x 400") << QSize(900, 400) << 48 << 72;
}

void TestQRPreview::fittingFollowsResizeUntilZoomIsSet()
{
    QFETCH(QSize, area);
    QFETCH(int, fit);
    QFETCH(int, width);
    PageStore store;
    store.begin(QSizeF(297, 210));
    addPages(store, 1);
    PagePreview preview;
    preview.setPageStore(&store);
    preview.resize(300, 300);
    preview.show();
    // The preview is shown and exposed first, so later resizes reach a visible widget and the fit
    // mode can follow them.
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    // The expected zooms hold only at 96 dpi, so a display with another logical dpi fails here
    // rather than at a puzzling zoom mismatch.
    QCOMPARE(preview.logicalDpiX(), 96);

    // zoomToFit is pressed before the resize, so the expected value comes from fit mode following
    // the new size. QTRY_COMPARE waits because that update can come after a turn of the event
    // loop.
    preview.zoomToFit();
    preview.resize(area);
    QTRY_COMPARE(preview.zoom(), fit);
    // Pressed again, with scroll bars shown or not, the zoom stays.
    preview.zoomToFit();
    QCOMPARE(preview.zoom(), fit);
    // zoomToWidth switches to the other fit mode at once. The short wait lets any scroll bar
    // change settle before the second press, which must not move the zoom.
    preview.zoomToWidth();
    QCOMPARE(preview.zoom(), width);
    QTest::qWait(10);
    preview.zoomToWidth();
    QCOMPARE(preview.zoom(), width);

    // An explicit zoom ends fitting: neither the later resize nor a 20 ms wait moves it from 150,
    // and fit() reports Fit::None.
    preview.setZoom(150);
    preview.resize(600, 600);
    QTest::qWait(20);
    QCOMPARE(preview.zoom(), 150);
    QCOMPARE(preview.fit(), PagePreview::Fit::None);
}

void TestQRPreview::pageAvailableIsDeliveredLater()
{
    PageStore store;
    PagePreview preview;
    preview.setPageStore(&store);
    // The spy is attached after setPageStore and before begin, so it sees every notice the store's
    // work causes.
    QSignalSpy spy(&preview, &PagePreview::pageAvailable);
    store.begin(QSizeF(297, 210));
    addPages(store, 2);
    QCOMPARE(spy.count(), 0); // not while the engine is still at work
    store.finish();
    // Two added pages and the finish must lead to exactly three notices. QTRY_COMPARE is used
    // because they arrive through the event loop.
    QTRY_COMPARE(spy.count(), 3);
    // Each notice carries the store's state as it stands when it is handled.
    for (const QList<QVariant>& args : spy)
        QCOMPARE(args.at(0).value<PageStore::State>(), PageStore::State::Finished);
}

void TestQRPreview::noticesOfAnEarlierStoreAreDropped()
{
    // Pages are added to the first store while it is set, and then the preview switches stores
    // before the event loop runs. The wait gives any queued notice its chance, and none may reach
    // the spy.
    PageStore first;
    PageStore second;
    PagePreview preview;
    preview.setPageStore(&first);
    QSignalSpy spy(&preview, &PagePreview::pageAvailable);
    first.begin(QSizeF(297, 210));
    addPages(first, 2);
    preview.setPageStore(&second);
    QTest::qWait(20);
    QCOMPARE(spy.count(), 0);
}

void TestQRPreview::pageNumberStaysInRange()
{
    PageStore store;
    store.begin(QSizeF(297, 210));
    addPages(store, 3);
    PagePreview preview;
    preview.setPageStore(&store);
    // Page numbers count from 1 up to the page count. With 3 pages, 3 and 1 are taken, while 9 and
    // 0 leave the current number as it was.
    preview.setPageNumber(3);
    QCOMPARE(preview.pageNumber(), 3);
    preview.setPageNumber(9); // ignored
    QCOMPARE(preview.pageNumber(), 3);
    preview.setPageNumber(0); // ignored
    QCOMPARE(preview.pageNumber(), 3);
    preview.setPageNumber(1);
    QCOMPARE(preview.pageNumber(), 1);
}

void TestQRPreview::navigationCommands_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("acts");
    QTest::addColumn<int>("zoomAfter");
    QTest::addColumn<int>("pageAfter");
    QTest::addColumn<QString>("field"); // the zoom or page field afterwards

    // Each row sets a zoom and a page, runs one command and states whether it returns fields. A
    // command can act yet leave the value unchanged, as zoom in at 2000 and next on the last page
    // do. Zoom out at 10, wheel down at 5 with a step of 5, and last page with a page count of 0
    // return nothing.
    QTest::newRow("zoom in at 2000") << 2000 << 1 << 3 << "in" << true << 2000 << 1 << "Zoompercentage: 2000%";
    QTest::newRow("zoom out at 10") << 10 << 1 << 3 << "out" << false << 10 << 1 << "";
    QTest::newRow("zoom out at 11") << 11 << 1 << 3 << "out" << true << 11 << 1 << "Zoompercentage: 11%";
    QTest::newRow("step 100") << 75 << 1 << 3 << "step100" << true << 100 << 1 << "Zoompercentage: 100%";
    // A zoomAfter of -1 skips the zoom check, because fitting to width gives a zoom that depends
    // on the size. The field is then checked as this prefix followed by the actual zoom.
    QTest::newRow("width has no percent") << 100 << 1 << 3 << "width" << true << -1 << 1 << "Zoompercentage: ";
    QTest::newRow("next on the last page") << 100 << 3 << 3 << "next" << true << 100 << 3 << "Page 3 of 3";
    QTest::newRow("previous on page 1") << 100 << 1 << 3 << "previous" << true << 100 << 1 << "Page 1 of 3";
    QTest::newRow("last page") << 100 << 1 << 3 << "last" << true << 100 << 3 << "Page 3 of 3";
    QTest::newRow("last page without pages") << 100 << 1 << 0 << "last" << false << 100 << 1 << "";
    QTest::newRow("wheel down at the step") << 5 << 1 << 3 << "wheeldown" << false << 5 << 1 << "";
    QTest::newRow("wheel up") << 100 << 1 << 3 << "wheelup" << true << 105 << 1 << "Zoompercentage: 105%";
}

void TestQRPreview::navigationCommands()
{
    QFETCH(int, zoom);
    QFETCH(int, page);
    QFETCH(int, pageCount);
    QFETCH(QString, command);
    QFETCH(bool, acts);
    QFETCH(int, zoomAfter);
    QFETCH(int, pageAfter);
    QFETCH(QString, field);
    PageStore store;
    store.begin(QSizeF(297, 210));
    addPages(store, 3);
    PagePreview preview;
    preview.setPageStore(&store);
    preview.resize(800, 500);
    preview.setZoom(zoom);
    preview.setPageNumber(page);
    // The page count passed here is independent of the store's three pages; this is how the
    // zero-page row is produced.
    PreviewNavigation navigation(preview, pageCount);
    // Each command yields an optional Fields. An empty optional means the command did nothing, and
    // it is compared against the acts column.
    const QMap<QString, std::function<std::optional<PreviewNavigation::Fields>()>> commands{
        {"in", [&] { return navigation.zoomIn(); }},
        {"out", [&] { return navigation.zoomOut(); }},
        {"step100", [&] { return navigation.zoomStep(100); }},
        {"width", [&] { return navigation.zoomToWidth(); }},
        {"next", [&] { return navigation.nextPage(); }},
        {"previous", [&] { return navigation.previousPage(); }},
        {"last", [&] { return navigation.lastPage(); }},
        {"wheeldown", [&] { return navigation.wheelZoom(false, 5); }},
        {"wheelup", [&] { return navigation.wheelZoom(true, 5); }},
    };
    // value() of a missing key gives an empty std::function whose call throws, so every row's
    // command must be a key of this map.
    const auto fields = commands.value(command)();
    QCOMPARE(fields.has_value(), acts);
    if (zoomAfter >= 0)
        QCOMPARE(preview.zoom(), zoomAfter);
    QCOMPARE(preview.pageNumber(), pageAfter);
    if (!acts)
        return;
    // The shown text is the zoom field when present, otherwise the page field, otherwise empty.
    const QString shown = fields->zoom.value_or(fields->page.value_or(QString()));
    if (command == QLatin1String("width"))
        QCOMPARE(shown, field + QString::number(preview.zoom()));
    else
        QCOMPARE(shown, field);
}

QTEST_MAIN(TestQRPreview)
#include "tst_pagepreview.moc"
