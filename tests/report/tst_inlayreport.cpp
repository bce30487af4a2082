// The inlay template over real catalogues: inlay rectangle, picture page, colours and
// bands, track lines from the shared state's options.
#include "catalogue/CatalogueQuery.h"
#include "catalogue/Statements.h"
#include "report/InlayReport.h"
#include "report/engine/PageStore.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QTest>

using namespace tarnwick;

namespace {
struct Recorder : InlayObserver {
    QStringList problems;
    QList<int> pageEnds;
    int between = 0;
    void pictureProblem(const QString& message) override { problems.append(message); }
    void pageEnded(int pageCount) override { pageEnds.append(pageCount); }
    void betweenRecords() override { ++between; }
};

QList<test::TrackRow> numberedRows(int count)
{
    QList<test::TrackRow> list;
    for (int i = 0; i < count; ++i)
        list.append({QStringLiteral("V"), QStringLiteral("1"), QStringLiteral("A%1").arg(i, 4, 10, QChar(u'0')),
                     QStringLiteral("t")});
    return list;
}

// Renders the catalogue's all-volumes statement, sorted on artist, at 254 dpi (10 px/mm).
struct Render {
    MainState state;
    InlayReport inlay{state};
    PageStore store;
    Recorder observer;
    QString error;
    bool ok = false;

    bool run(const QString& catalogue, const QString& sql = QString())
    {
        CatalogueQuery query;
        statements::Choice all;
        query.setStatement(sql.isEmpty() ? statements::composedStatement(catalogue, all) : sql);
        if (!query.open()) {
            error = query.errorString();
            return false;
        }
        inlay.QuickRep1.dotsPerInch = 254;
        state.pageCount = 0;
        inlay.prepare();
        ok = inlay.render(query, store, observer, &error);
        return ok;
    }
};

QList<const PageItem*> itemsOf(const Page& page, PageItem::Kind kind)
{
    QList<const PageItem*> list;
    for (const PageItem& item : page.items) {
        if (item.kind == kind)
            list.append(&item);
    }
    return list;
}

QString writePicture(const QTemporaryDir& dir, const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = dir.filePath(QStringLiteral("case.png"));
    return image.save(path) ? path : QString();
}
} // namespace

class TestInlayReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void inlayRectangle_data();
    void inlayRectangle();
    void pagesWithoutPicture();
    void picturePlacement_data();
    void picturePlacement();
    void colouredBackgroundCollapsesBandsOnPicturePage();
    void whiteHeaderCoversPicture();
    void missingPictureIsReportedAndForgotten();
    void trackLinesFollowOptions();
    void nullFieldsGiveEmptyTexts();
    void statementWithoutArtistFails();
};

void TestInlayReport::inlayRectangle_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<QRect>("expected"); // left, top, right, bottom as the edges

    QTest::newRow("screen 96 dpi") << 96.0 << 7 << 10 << QRect(QPoint(26, 38), QPoint(937, 492));
    QTest::newRow("254 dpi") << 254.0 << 7 << 10 << QRect(QPoint(70, 100), QPoint(2480, 1300));
    // Halves go to the even neighbour: 3.5 -> 4, 4.5 -> 4, 124.5 -> 124.
    QTest::newRow("halves to even") << 12.7 << 7 << 9 << QRect(QPoint(4, 4), QPoint(124, 64));
    QTest::newRow("printer 1200 dpi") << 1200.0 << 20 << 15 << QRect(QPoint(945, 709), QPoint(12331, 6378));
}

void TestInlayReport::inlayRectangle()
{
    QFETCH(double, dpi);
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(QRect, expected);
    MainState state;
    state.marginLeft = left;
    state.marginTop = top;
    InlayReport inlay(state);
    const QRect r = inlay.inlayRect(dpi);
    QCOMPARE(QRect(QPoint(r.left(), r.top()), QPoint(r.right() + 1, r.bottom() + 1)), expected);
}

void TestInlayReport::pagesWithoutPicture()
{
    test::TempCatalogue catalogue(numberedRows(300));
    Render r;
    r.state.backgroundColor = 0x00ccff; // red in the low byte
    r.state.fontColor = 0x000080;
    QVERIFY2(r.run(catalogue.path()), qPrintable(r.error));
    QCOMPARE(r.store.pageCount(), 2);
    QCOMPARE(r.state.pageCount, 2);
    QCOMPARE(r.observer.pageEnds, QList<int>({1, 2}));
    QCOMPARE(r.observer.between, 300);
    for (int p = 0; p < 2; ++p) {
        const Page& page = r.store.page(p);
        // Each page starts with the inlay rectangle filled with the background colour.
        QCOMPARE(page.items.first().kind, PageItem::Kind::Fill);
        QCOMPARE(page.items.first().rect, QRectF(7, 10, 241, 120));
        QCOMPARE(page.items.first().color, toQColor(0x00ccff).rgb());
        const QList<const PageItem*> texts = itemsOf(page, PageItem::Kind::Text);
        QCOMPARE(texts.first()->rect.left(), 7.0);
        QCOMPARE(texts.first()->color, toQColor(0x000080).rgb());
        QCOMPARE(itemsOf(page, PageItem::Kind::Frame).first()->color, toQColor(0x000080).rgb());
        QCOMPARE(itemsOf(page, PageItem::Kind::Line).first()->line.x1(), 7 + 119.5);
    }
    QCOMPARE(itemsOf(r.store.page(0), PageItem::Kind::Text).size(), 196);
}

void TestInlayReport::picturePlacement_data()
{
    QTest::addColumn<bool>("centre");
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QRectF>("expectedMm");

    // At 10 px/mm the inlay rectangle is 70..2480 x 100..1300; its left half is 1205 px
    // wide, and the stretched picture ends 6 px before that.
    QTest::newRow("stretched") << false << QSize(100, 80) << QRectF(7, 10, 119.9, 120);
    QTest::newRow("centred, smaller") << true << QSize(100, 80) << QRectF(7 + 55.2, 10 + 56, 10, 8);
    QTest::newRow("centred, large enough") << true << QSize(1300, 1250) << QRectF(7, 10, 119.9, 120);
    QTest::newRow("centred, only wider") << true << QSize(1300, 80) << QRectF(7 - 4.8, 10 + 56, 130, 8);
}

void TestInlayReport::picturePlacement()
{
    QFETCH(bool, centre);
    QFETCH(QSize, pictureSize);
    QFETCH(QRectF, expectedMm);
    QTemporaryDir dir;
    test::TempCatalogue catalogue(numberedRows(120));
    Render r;
    r.state.backgroundPicturePath = writePicture(dir, pictureSize);
    r.state.centrePicture = centre;
    QVERIFY2(r.run(catalogue.path()), qPrintable(r.error));
    QVERIFY(r.observer.problems.isEmpty());
    const Page& first = r.store.page(0);
    const QList<const PageItem*> pictures = itemsOf(first, PageItem::Kind::Picture);
    QCOMPARE(pictures.size(), 1);
    const QRectF got = pictures.first()->rect;
    QVERIFY2(std::abs(got.x() - expectedMm.x()) < 1e-9 && std::abs(got.y() - expectedMm.y()) < 1e-9 &&
                 std::abs(got.width() - expectedMm.width()) < 1e-9 &&
                 std::abs(got.height() - expectedMm.height()) < 1e-9,
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
    // The picture page's lines start in column 3, right of the middle line; page 2 in column 1
    // and without a picture.
    QCOMPARE(itemsOf(first, PageItem::Kind::Text).first()->rect.topLeft(), QPointF(127, 10));
    QCOMPARE(itemsOf(first, PageItem::Kind::Text).size(), 98);
    QCOMPARE(itemsOf(r.store.page(1), PageItem::Kind::Text).first()->rect.topLeft(), QPointF(7, 10));
    QVERIFY(itemsOf(r.store.page(1), PageItem::Kind::Picture).isEmpty());
}

void TestInlayReport::colouredBackgroundCollapsesBandsOnPicturePage()
{
    QTemporaryDir dir;
    test::TempCatalogue catalogue(numberedRows(120));
    for (int build = 0; build < 2; ++build) {
        Render r;
        r.state.backgroundPicturePath = writePicture(dir, QSize(50, 50));
        r.state.backgroundColor = 0xc0c0ff;
        r.state.headerHeightMm = 5;
        r.state.footerHeightMm = 4;
        QVERIFY(r.run(catalogue.path()));
        QCOMPARE(itemsOf(r.store.page(0), PageItem::Kind::Text).first()->rect.top(), 10.0);
        QCOMPARE(itemsOf(r.store.page(1), PageItem::Kind::Text).first()->rect.top(), 15.0);
        // Column 3 and 4 of the picture page use the whole 120 mm: 49 lines each.
        QCOMPARE(itemsOf(r.store.page(0), PageItem::Kind::Text).size(), 98);
    }
}

void TestInlayReport::whiteHeaderCoversPicture()
{
    QTemporaryDir dir;
    test::TempCatalogue catalogue(numberedRows(10));
    Render r;
    r.state.backgroundPicturePath = writePicture(dir, QSize(50, 50));
    r.state.headerHeightMm = 5;
    QVERIFY(r.run(catalogue.path()));
    const Page& page = r.store.page(0);
    QCOMPARE(page.items[0].kind, PageItem::Kind::Picture);
    QCOMPARE(page.items[1].kind, PageItem::Kind::Fill);
    QCOMPARE(page.items[1].rect, QRectF(7, 10, 240, 5));
    QCOMPARE(QColor::fromRgb(page.items[1].color), QColor(Qt::white));
    QCOMPARE(itemsOf(page, PageItem::Kind::Text).first()->rect.top(), 15.0);
}

void TestInlayReport::missingPictureIsReportedAndForgotten()
{
    test::TempCatalogue catalogue(numberedRows(10));
    Render r;
    const QString missing = catalogue.folder() + QStringLiteral("/gone.jpg");
    r.state.backgroundPicturePath = missing;
    QVERIFY(r.run(catalogue.path()));
    QCOMPARE(r.observer.problems,
             QStringList(missing + QStringLiteral(" was selected as jewel case picture, but does no longer exist.")));
    QVERIFY(r.state.backgroundPicturePath.isEmpty());
    QCOMPARE(r.store.page(0).items.first().rect, QRectF(7, 10, 241, 120)); // an ordinary page
    QCOMPARE(itemsOf(r.store.page(0), PageItem::Kind::Text).first()->rect.left(), 7.0);
}

void TestInlayReport::trackLinesFollowOptions()
{
    test::TempCatalogue catalogue(
        {{"V", "1", "ABBA", "waterloo"}, {"V", "1", "abba", "SOS"}, {"V", "1", "Queen", "bohemian RHAPSODY"}});
    Render r;
    r.state.prettyNames = true;
    r.state.printDuplicates = false;
    r.state.lineNumbering = true;
    r.state.leadingBlanks = 2;
    r.state.lineCounter = 77; // a new rendering starts afresh
    r.state.previousArtist = QStringLiteral("QUEEN");
    const QString sql = QStringLiteral("SELECT Artist, Title FROM \"") + catalogue.path() + QStringLiteral("\"");
    QVERIFY2(r.run(catalogue.path(), sql), qPrintable(r.error));
    QStringList lines;
    for (const PageItem* t : itemsOf(r.store.page(0), PageItem::Kind::Text))
        lines.append(t->text);
    QCOMPARE(lines, QStringList({"  001 Abba - Waterloo", "  002  ... Sos", "  003 Queen - Bohemian rhapsody"}));
    QCOMPARE(r.state.lineCounter, 3);
    QCOMPARE(r.state.previousArtist, QStringLiteral("Queen"));
}

void TestInlayReport::nullFieldsGiveEmptyTexts()
{
    test::TempCatalogue catalogue(
        {{"V", "1", QString(), QStringLiteral("No artist")}, {"V", "1", QStringLiteral("No title"), QString()}});
    Render r;
    const QString sql = QStringLiteral("SELECT Artist, Title FROM \"") + catalogue.path() + QStringLiteral("\"");
    QVERIFY2(r.run(catalogue.path(), sql), qPrintable(r.error));
    QStringList lines;
    for (const PageItem* t : itemsOf(r.store.page(0), PageItem::Kind::Text))
        lines.append(t->text);
    QCOMPARE(lines, QStringList({" - No artist", "No title - "}));
}

void TestInlayReport::statementWithoutArtistFails()
{
    test::TempCatalogue catalogue(numberedRows(3));
    Render r;
    const QString sql = QStringLiteral("SELECT Volume, Title FROM \"") + catalogue.path() + QStringLiteral("\"");
    QVERIFY(!r.run(catalogue.path(), sql));
    QCOMPARE(r.error, QStringLiteral("Field 'Artist' not found"));
}

QTEST_MAIN(TestInlayReport)
#include "tst_inlayreport.moc"
