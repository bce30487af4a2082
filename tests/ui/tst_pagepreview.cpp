// The preview control: zoom limits, fitting, and page-available notices.
#include "report/engine/PageStore.h"
#include "ui/PagePreview.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarnwick;

namespace {
void addPages(PageStore& store, int count)
{
    for (int i = 0; i < count; ++i)
        store.addPage(Page());
}
} // namespace

class TestQRPreview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void zoomOutsideLimitsIsIgnored_data();
    void zoomOutsideLimitsIsIgnored();
    void fittingFollowsResizeUntilZoomIsSet();
    void pageAvailableIsDeliveredLater();
    void noticesOfAnEarlierStoreAreDropped();
    void pageNumberStaysInRange();
};

void TestQRPreview::zoomOutsideLimitsIsIgnored_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("expected");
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

void TestQRPreview::fittingFollowsResizeUntilZoomIsSet()
{
    PageStore store;
    store.begin(QSizeF(297, 210));
    addPages(store, 1);
    PagePreview preview;
    preview.setPageStore(&store);
    preview.resize(800, 600);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));

    auto expected = [&](bool widthOnly) {
        const QSize area = preview.viewport()->size() - QSize(16, 16);
        const double full = preview.pixelsPerMm();
        const double byWidth = area.width() / (297 * full);
        const double fits = widthOnly ? byWidth : std::min(byWidth, area.height() / (210 * full));
        return qRound(fits * 100 * (widthOnly ? 0.90 : 0.95));
    };
    preview.zoomToFit();
    QCOMPARE(preview.zoom(), expected(false));
    preview.resize(500, 700);
    QTRY_COMPARE(preview.zoom(), expected(false));
    preview.zoomToWidth();
    QCOMPARE(preview.zoom(), expected(true));
    preview.resize(900, 400);
    QTRY_COMPARE(preview.zoom(), expected(true));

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
    QSignalSpy spy(&preview, &PagePreview::pageAvailable);
    store.begin(QSizeF(297, 210));
    addPages(store, 2);
    QCOMPARE(spy.count(), 0); // not while the engine is still at work
    store.finish();
    QTRY_COMPARE(spy.count(), 3);
    // Each notice carries the store's state as it stands when it is handled.
    for (const QList<QVariant>& args : spy)
        QCOMPARE(args.at(0).value<PageStore::State>(), PageStore::State::Finished);
}

void TestQRPreview::noticesOfAnEarlierStoreAreDropped()
{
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
    preview.setPageNumber(3);
    QCOMPARE(preview.pageNumber(), 3);
    preview.setPageNumber(9); // ignored
    QCOMPARE(preview.pageNumber(), 3);
    preview.setPageNumber(0); // ignored
    QCOMPARE(preview.pageNumber(), 3);
    preview.setPageNumber(1);
    QCOMPARE(preview.pageNumber(), 1);
}

QTEST_MAIN(TestQRPreview)
#include "tst_pagepreview.moc"
