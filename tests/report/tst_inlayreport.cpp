// The inlay template over real catalogues: inlay rectangle, picture page, colours and
// bands, track lines from the shared state's options.
#include "catalogue/CatalogueQuery.h"
#include "catalogue/Statements.h"
#include "report/InlayBuild.h"
#include "report/InlayExport.h"
#include "report/InlayReport.h"
#include "report/PdfOutput.h"
#include "report/PrintRun.h"
#include "report/engine/PageStore.h"
#include "report/export/ExportWriter.h"
#include "support/ExportReaders.h"
#include "support/PdfReading.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tarnwick;

namespace {
// Collects the observer callbacks, so a test can check the picture problems reported, the page
// count at each page end and how often the render passes between records.
struct Recorder : InlayObserver {
    QStringList problems;
    QList<int> pageEnds;
    int between = 0;
    void pictureProblem(const QString& message) override { problems.append(message); }
    void pageEnded(int pageCount) override { pageEnds.append(pageCount); }
    void betweenRecords() override { ++between; }
};

// Each row has its own artist, A0000 upwards, padded to four digits so that sorting on artist
// keeps the insertion order; no artist repeats, so no line is dotted.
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
    // Members are built in declaration order, so state exists before inlay is given it.
    MainState state;
    InlayReport inlay{state};
    PageStore store;
    Recorder observer;
    QString error;
    bool ok = false;

    // Without sql, the catalogue's all-volumes statement is used; the query must open, or its
    // error text is kept and nothing is rendered.
    bool run(const QString& catalogue, const QString& sql = QString())
    {
        CatalogueQuery query;
        statements::Choice all;
        query.setStatement(sql.isEmpty() ? statements::composedStatement(catalogue, all) : sql);
        if (!query.open()) {
            error = query.errorString();
            return false;
        }
        // 254 dpi is 10 px per mm, because an inch is 25.4 mm, which keeps the pixel numbers in
        // these tests easy to trace.
        inlay.QuickRep1.dotsPerInch = 254;
        // The page count is cleared before each render so that the count the state ends with is
        // this run's alone.
        state.pageCount = 0;
        inlay.prepare();
        ok = inlay.render(query, store, observer, &error);
        return ok;
    }
};

// Copies the items of one kind in page order, so first() is the earliest item of that kind drawn
// on the page.
QList<PageItem> itemsOf(const Page& page, PageItem::Kind kind)
{
    QList<PageItem> list;
    for (const PageItem item : page) {
        if (item.kind() == kind)
            list.append(item);
    }
    return list;
}

// Writes a solid picture of the given pixel size and returns its path, or an empty string if
// saving fails.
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
    void printedPagesEqualPreviewPages_data();
    void printedPagesEqualPreviewPages();
    void linesNeverTouch_data();
    void linesNeverTouch();
    void tallRecordStaysInsideField();
    void everyScriptComesBackFromPdf();
    void controlCharactersAreBlanksInEveryOutput_data();
    void controlCharactersAreBlanksInEveryOutput();
};

void TestInlayReport::inlayRectangle_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<QRect>("expected"); // left, top, right, bottom as the edges

    // Each edge is the rounded margin plus the separately rounded size: at 96 dpi the top is 10 mm
    // → 37.8 → 38 and the height 120 mm → 453.5 → 454, so the bottom is 492, where rounding 130 mm
    // directly would give 491.
    QTest::newRow("screen 96 dpi") << 96.0 << 7 << 10 << QRect(QPoint(26, 38), QPoint(937, 492));
    QTest::newRow("254 dpi") << 254.0 << 7 << 10 << QRect(QPoint(70, 100), QPoint(2480, 1300));
    // Halves go to the even neighbour: 3.5 -> 4, 4.5 -> 4, 124.5 -> 124.
    QTest::newRow("halves to even") << 12.7 << 7 << 9 << QRect(QPoint(4, 4), QPoint(124, 64));
    // At 1200 dpi the left is 20 mm → 944.9 → 945, and the width of 241 mm → 11385.8 → 11386 gives
    // the right edge 12331.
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
    // QRect's right() and bottom() are inclusive, so adding 1 turns them into the outer edges the
    // data rows give.
    QCOMPARE(QRect(QPoint(r.left(), r.top()), QPoint(r.right() + 1, r.bottom() + 1)), expected);
}

// 300 records fill two pages of four columns with 49 lines each: 196 on page 1, the remaining 104
// on page 2.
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
        QCOMPARE(page.item(0).kind(), PageItem::Kind::Fill);
        // Page items are in millimetres: the fill spans the margins at 7,10 and the whole 241 ×
        // 120 mm inlay.
        QCOMPARE(page.item(0).rect(), QRectF(7, 10, 241, 120));
        QCOMPARE(page.item(0).color(), toQColor(0x00ccff).rgb());
        const QList<PageItem> texts = itemsOf(page, PageItem::Kind::Text);
        QCOMPARE(texts.first().rect().left(), 7.0);
        // Texts, frames and the middle line take the font colour, while only the first fill takes
        // the background colour.
        QCOMPARE(texts.first().color(), toQColor(0x000080).rgb());
        QCOMPARE(itemsOf(page, PageItem::Kind::Frame).first().color(), toQColor(0x000080).rgb());
        QCOMPARE(itemsOf(page, PageItem::Kind::Line).first().line().x1(), 7 + 119.5);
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
    // Centring is done in pixels within the 1205-px half: (1205 − 100) / 2 = 552.5 gives 552 px,
    // which is 55.2 mm, and (1200 − 80) / 2 = 560 px is 56 mm.
    QTest::newRow("centred, smaller") << true << QSize(100, 80) << QRectF(7 + 55.2, 10 + 56, 10, 8);
    // A picture at least as large as the half in both directions is stretched like the uncentred
    // one.
    QTest::newRow("centred, large enough") << true << QSize(1300, 1250) << QRectF(7, 10, 119.9, 120);
    // Only the width exceeds the half: it keeps its 130 mm, and (1205 − 1300) / 2 = −47.5 gives
    // −48 px, so it starts 4.8 mm left of the inlay while the height is still centred.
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
    const QList<PageItem> pictures = itemsOf(first, PageItem::Kind::Picture);
    QCOMPARE(pictures.size(), 1);
    const QRectF got = pictures.first().rect();
    // Millimetre values come from pixel division, so they are compared within a tolerance rather
    // than exactly.
    QVERIFY2(std::abs(got.x() - expectedMm.x()) < 1e-9 && std::abs(got.y() - expectedMm.y()) < 1e-9 &&
                 std::abs(got.width() - expectedMm.width()) < 1e-9 &&
                 std::abs(got.height() - expectedMm.height()) < 1e-9,
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
    // The picture page's lines start in column 3, right of the middle line; page 2 in column 1
    // and without a picture.
    QCOMPARE(itemsOf(first, PageItem::Kind::Text).first().rect().topLeft(), QPointF(127, 10));
    // Two columns of 49 on the picture page; the other 22 of the 120 records go to page 2.
    QCOMPARE(itemsOf(first, PageItem::Kind::Text).size(), 98);
    QCOMPARE(itemsOf(r.store.page(1), PageItem::Kind::Text).first().rect().topLeft(), QPointF(7, 10));
    QVERIFY(itemsOf(r.store.page(1), PageItem::Kind::Picture).isEmpty());
}

void TestInlayReport::colouredBackgroundCollapsesBandsOnPicturePage()
{
    QTemporaryDir dir;
    test::TempCatalogue catalogue(numberedRows(120));
    // Two separate builds in a row must lay out alike.
    for (int build = 0; build < 2; ++build) {
        Render r;
        r.state.backgroundPicturePath = writePicture(dir, QSize(50, 50));
        r.state.backgroundColor = 0xc0c0ff;
        r.state.headerHeightMm = 5;
        r.state.footerHeightMm = 4;
        QVERIFY(r.run(catalogue.path()));
        // With a background colour the picture page drops its header band, so its lines start at
        // the top margin, while page 2 keeps the 5-mm header and starts at 15.
        QCOMPARE(itemsOf(r.store.page(0), PageItem::Kind::Text).first().rect().top(), 10.0);
        QCOMPARE(itemsOf(r.store.page(1), PageItem::Kind::Text).first().rect().top(), 15.0);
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
    // Without a background colour the picture is drawn first, and the header is a white 240 × 5 mm
    // fill drawn over it, below which the lines start.
    QCOMPARE(page.item(0).kind(), PageItem::Kind::Picture);
    QCOMPARE(page.item(1).kind(), PageItem::Kind::Fill);
    QCOMPARE(page.item(1).rect(), QRectF(7, 10, 240, 5));
    QCOMPARE(QColor::fromRgb(page.item(1).color()), QColor(Qt::white));
    QCOMPARE(itemsOf(page, PageItem::Kind::Text).first().rect().top(), 15.0);
}

// A picture path that no longer exists is reported once through the observer and cleared from the
// state, and the page is then laid out as one without a picture.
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
    QCOMPARE(r.store.page(0).item(0).rect(), QRectF(7, 10, 241, 120)); // an ordinary page
    QCOMPARE(itemsOf(r.store.page(0), PageItem::Kind::Text).first().rect().left(), 7.0);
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
    // Selecting the two fields directly keeps the records in catalogue order, so the dotted repeat
    // follows its first line.
    const QString sql = QStringLiteral("SELECT Artist, Title FROM \"") + catalogue.path() + QStringLiteral("\"");
    QVERIFY2(r.run(catalogue.path(), sql), qPrintable(r.error));
    QStringList lines;
    for (PageItem t : itemsOf(r.store.page(0), PageItem::Kind::Text))
        lines.append(t.text().toString());
    QCOMPARE(lines, QStringList({"  001 Abba - Waterloo", "  002  ... Sos", "  003 Queen - Bohemian rhapsody"}));
}

void TestInlayReport::nullFieldsGiveEmptyTexts()
{
    test::TempCatalogue catalogue(
        {{"V", "1", QString(), QStringLiteral("No artist")}, {"V", "1", QStringLiteral("No title"), QString()}});
    Render r;
    const QString sql = QStringLiteral("SELECT Artist, Title FROM \"") + catalogue.path() + QStringLiteral("\"");
    QVERIFY2(r.run(catalogue.path(), sql), qPrintable(r.error));
    QStringList lines;
    for (PageItem t : itemsOf(r.store.page(0), PageItem::Kind::Text))
        lines.append(t.text().toString());
    // A null artist or title gives an empty text on either side of " - ".
    QCOMPARE(lines, QStringList({" - No artist", "No title - "}));
}

// A statement without an Artist field makes the render fail, with the error text naming the field.
void TestInlayReport::statementWithoutArtistFails()
{
    test::TempCatalogue catalogue(numberedRows(3));
    Render r;
    const QString sql = QStringLiteral("SELECT Volume, Title FROM \"") + catalogue.path() + QStringLiteral("\"");
    QVERIFY(!r.run(catalogue.path(), sql));
    QCOMPARE(r.error, QStringLiteral("Field 'Artist' not found"));
}

namespace {
struct Laid {
    QStringList texts;
    QList<QRectF> boxes;
    int pictures = 0;
};

// What one page holds: its lines with their boxes, and its pictures.
Laid laidOut(const Page& page)
{
    Laid laid;
    for (const PageItem item : page) {
        if (item.kind() == PageItem::Kind::Text) {
            laid.texts.append(item.text().toString());
            laid.boxes.append(item.rect());
        } else if (item.kind() == PageItem::Kind::Picture) {
            ++laid.pictures;
        }
    }
    return laid;
}

QString allVolumes(const QString& catalogue)
{
    return statements::composedStatement(catalogue, statements::Choice{});
}
} // namespace

void TestInlayReport::printedPagesEqualPreviewPages_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // Page numbers start at 1; the rows cover a middle range, a single first page, the last page
    // and all pages.
    QTest::newRow("2-3") << 2 << 3;
    QTest::newRow("1-1") << 1 << 1;
    QTest::newRow("3-3") << 3 << 3;
    QTest::newRow("1-3") << 1 << 3;
}

// A print run lays out every page again at the printer's resolution: whatever range
// is printed, each page holds the same lines in the same places as the preview page,
// and only page 1 has the picture.
void TestInlayReport::printedPagesEqualPreviewPages()
{
    QFETCH(int, first);
    QFETCH(int, last);
    test::TempCatalogue catalogue(numberedRows(450)); // 98 on the picture page, 196, 156
    QTemporaryDir dir;
    MainState state;
    state.backgroundPicturePath = writePicture(dir, QSize(40, 30));
    InlayReport inlay(state);
    CatalogueQuery query;
    Recorder observer;
    QString error;

    PageStore preview;
    BuildTarget screen;
    // The preview is built at screen resolution, and the print below at 600 dpi with a printer
    // offset, so equal boxes show that the layout in millimetres does not depend on the device.
    screen.dotsPerInch = 96;
    QCOMPARE(buildInlay(inlay, query, allVolumes(catalogue.path()), screen, preview, observer, &error),
             BuildOutcome::Built);
    QCOMPARE(preview.pageCount(), 3);

    PageStore printed;
    BuildTarget printer;
    printer.dotsPerInch = 600;
    printer.printing = true;
    printer.printerOffset = QPoint(50, 40);
    printer.printerInlayRect = printerInlayRect(state.marginLeft, state.marginTop, 600, 600, QPointF(50, 40));
    printer.firstPrinted = first;
    printer.lastPrinted = last;
    // The page count is cleared again so the print build counts its pages from zero.
    state.pageCount = 0;
    QCOMPARE(buildInlay(inlay, query, allVolumes(catalogue.path()), printer, printed, observer, &error),
             BuildOutcome::Built);
    // Every page is laid out even when only a range is printed; printedPageCount counts just the
    // pages from first to last.
    QCOMPARE(printed.pageCount(), preview.pageCount());
    QCOMPARE(state.printedPageCount, last - first + 1);
    for (int p = 0; p < preview.pageCount(); ++p) {
        const Laid shown = laidOut(preview.page(p));
        const Laid sent = laidOut(printed.page(p));
        QCOMPARE(sent.texts, shown.texts);
        QCOMPARE(sent.boxes, shown.boxes);
        QCOMPARE(shown.pictures, p == 0 ? 1 : 0);
        QCOMPARE(sent.pictures, shown.pictures);
    }
    // The picture sits where the preview has it, in millimetres of the paper.
    auto pictureRect = [](const Page& page) {
        for (const PageItem item : page) {
            if (item.kind() == PageItem::Kind::Picture)
                return item.rect();
        }
        return QRectF();
    };
    const QRectF a = pictureRect(preview.page(0));
    const QRectF b = pictureRect(printed.page(0));
    // Only its width differs: it ends 6 device pixels short of the middle, which is
    // 1.6 mm on the screen and 0.25 mm on this printer.
    QVERIFY2(std::abs(a.left() - b.left()) < 0.3 && std::abs(a.top() - b.top()) < 0.3 &&
                 std::abs(a.width() - b.width()) < 1.6 && std::abs(a.height() - b.height()) < 0.3,
             qPrintable(QStringLiteral("the picture moved: %1,%2 %3x%4 against %5,%6 %7x%8")
                            .arg(a.left())
                            .arg(a.top())
                            .arg(a.width())
                            .arg(a.height())
                            .arg(b.left())
                            .arg(b.top())
                            .arg(b.width())
                            .arg(b.height())));
}

void TestInlayReport::linesNeverTouch_data()
{
    // Each font size is tried both with and without word wrap.
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("wrap");
    for (int size : {4, 5, 7, 10, 12, 14}) {
        QTest::addRow("%d pt", size) << size << false;
        QTest::addRow("%d pt, word wrap", size) << size << true;
    }
}

// At every offered font size the glyphs of one line stay inside its own box (the
// descenders too), the boxes of a column follow each other without overlap, and the
// design font keeps its 2.449 mm band.
void TestInlayReport::linesNeverTouch()
{
    QFETCH(int, size);
    QFETCH(bool, wrap);
    QList<test::TrackRow> rows;
    // Every third title is far too long for one column, so word wrap has to break it; the other
    // names mix ascenders and descenders to test the box bounds.
    for (int i = 0; i < 120; ++i)
        rows.append(
            {QStringLiteral("V"), QStringLiteral("1"), QStringLiteral("Gypsy jay %1").arg(i, 3, 10, QChar(u'0')),
             i % 3 == 0 ? QStringLiteral("A long title, quite a lot longer than one column can hold on its own line")
                        : QStringLiteral("Jpqgy")});
    test::TempCatalogue catalogue(rows);
    Render r;
    r.state.fontSize = size;
    r.state.wordWrap = wrap;
    QVERIFY2(r.run(catalogue.path()), qPrintable(r.error));

    // Font metrics are taken for a 1 × 1 image set to 1200 dpi, and k, about 47.24 px per mm,
    // turns those pixel metrics into millimetres.
    QFont font(r.state.fontName);
    font.setPointSizeF(size);
    QImage reference(1, 1, QImage::Format_ARGB32);
    reference.setDotsPerMeterX(qRound(1200 / 0.0254));
    reference.setDotsPerMeterY(qRound(1200 / 0.0254));
    const QFontMetricsF metrics(font, &reference);
    const double k = 1200 / 25.4;
    for (int p = 0; p < r.store.pageCount(); ++p) {
        QList<PageItem> texts = itemsOf(r.store.page(p), PageItem::Kind::Text);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            PageItem t = texts[i];
            // The box has to reach above the baseline by at least the ascent and below it by at
            // least the descent, with a small tolerance for rounding.
            QVERIFY2(t.rect().top() <= t.baseline() - metrics.ascent() / k + 1e-6, qPrintable(t.text().toString()));
            QVERIFY2(t.rect().bottom() >= t.baseline() + metrics.descent() / k - 1e-6, qPrintable(t.text().toString()));
            // Only neighbouring boxes with the same left edge belong to one column, and they may
            // meet but must not overlap.
            if (i > 0 && qFuzzyCompare(texts[i - 1].rect().left(), t.rect().left()))
                QVERIFY2(texts[i - 1].rect().bottom() <= t.rect().top() + 1e-9, qPrintable(t.text().toString()));
        }
        if (size == 5 && !wrap && texts.size() > 1)
            QCOMPARE(texts[1].rect().top() - texts[0].rect().top(), 2.449);
    }
}

// A record taller than a whole column (a huge title with word wrap, a large font) is
// cut at the column's foot: nothing lies outside the field.
void TestInlayReport::tallRecordStaysInsideField()
{
    // Six hundred words at 14 pt with word wrap make a record taller than one column.
    test::TempCatalogue catalogue({{"V", "1", "Long", QStringLiteral("word ").repeated(600)}, {"V", "1", "Next", "t"}});
    Render r;
    r.state.fontSize = 14;
    r.state.wordWrap = true;
    QVERIFY2(r.run(catalogue.path()), qPrintable(r.error));
    const QRectF field(7, 10, 240, 120);
    int texts = 0;
    for (int p = 0; p < r.store.pageCount(); ++p) {
        for (const PageItem item : r.store.page(p)) {
            if (item.kind() != PageItem::Kind::Text && item.kind() != PageItem::Kind::Fill)
                continue;
            // Wide fills are skipped, but any narrower fill must lie inside the field just like
            // the texts.
            if (item.kind() == PageItem::Kind::Fill && item.rect().width() > 200)
                continue; // the inlay's own background
            texts += item.kind() == PageItem::Kind::Text;
            QVERIFY2(field.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(item.rect()),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                    .arg(item.text().toString().left(20))
                                    .arg(item.rect().x())
                                    .arg(item.rect().y())
                                    .arg(item.rect().width())
                                    .arg(item.rect().height())));
        }
    }
    // More than ten texts makes sure the check ran over real lines rather than an empty page.
    QVERIFY(texts > 10);
}

// Every script prints: the PDF's text gives back CJK, Cyrillic, Greek, Hebrew and
// accented Latin names, and a Hebrew or Arabic artist keeps "Artist - Title" in reading
// order, the line starting at the column's left edge like the others.
void TestInlayReport::everyScriptComesBackFromPdf()
{
    // The PDF text is read back with pdftotext, so the test is skipped where that tool is not
    // installed.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("poppler-utils (pdftotext) are not installed");
    const QList<test::TrackRow> rows = {
        {"V", "1", QStringLiteral("坂本龍一"), QStringLiteral("戦場のメリークリスマス")},
        {"V", "1", QStringLiteral("Дарья Котова"), QStringLiteral("Зима")},
        {"V", "1", QStringLiteral("Σταύρος Ξαρχάκος"), QStringLiteral("Ρεμπέτικο")},
        {"V", "1", QStringLiteral("Émilie Château"), QStringLiteral("Façade œuvre")},
        {"V", "1", QStringLiteral("עופרה חזה"), QStringLiteral("Galbi")},
        {"V", "1", QStringLiteral("فيروز"), QStringLiteral("Nassam")},
    };
    test::TempCatalogue catalogue(rows);
    Render r;
    const QString sql = QStringLiteral("SELECT Artist, Title FROM \"") + catalogue.path() + QStringLiteral("\"");
    QVERIFY2(r.run(catalogue.path(), sql), qPrintable(r.error));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("scripts.pdf"));
    QString error;
    QVERIFY2(writePdf(r.store, pdf, QStringLiteral("scripts"), &error), qPrintable(error));

    // Raw mode gives the text in content-stream order.
    const QString printed = test::pdfText(pdf, {.raw = true, .timeoutMs = 20000});
    QVERIFY(!printed.isEmpty());
    // Only the first four rows are checked as whole strings; the right-to-left rows are checked by
    // word position below.
    for (const test::TrackRow& row : rows.mid(0, 4)) {
        QVERIFY2(printed.contains(row.artist), qPrintable(row.artist + QStringLiteral(" in ") + printed));
        QVERIFY2(printed.contains(row.title), qPrintable(row.title + QStringLiteral(" in ") + printed));
    }

    // Word boxes: the right-to-left artist stands left of its Latin title, and the
    // line begins where the others begin.
    struct Word {
        QString text;
        double x;
        double y;
    };
    QList<Word> words;
    QStringList texts;
    for (const test::PdfWordPage& page : test::pdfWords(pdf, 20000)) {
        for (const test::PdfWord& word : page.words) {
            words.append({word.text, word.box.left(), word.box.top()});
            texts.append(word.text);
        }
    }
    // A word that is not found comes back with x = −1, so the checks that x > 0 catch missing
    // words.
    auto find = [&](const QString& text) {
        for (const Word& w : words) {
            if (w.text == text)
                return w;
        }
        return Word{QString(), -1, -1};
    };
    QVERIFY2(find(QStringLiteral("Galbi")).x > 0 && find(QStringLiteral("Nassam")).x > 0 &&
                 find(QStringLiteral("Дарья")).x > 0,
             qPrintable(texts.join(u' ')));
    // The Cyrillic artist begins its line, so its left edge marks where the column starts.
    const double columnLeft = find(QStringLiteral("Дарья")).x;
    for (const QString& latin : {QStringLiteral("Galbi"), QStringLiteral("Nassam")}) {
        const Word title = find(latin);
        double leftmost = 1e9;
        for (const Word& w : std::as_const(words)) {
            // Words within one point of the title's y are taken to lie on the same line.
            if (std::abs(w.y - title.y) < 1.0)
                leftmost = std::min(leftmost, w.x);
        }
        // The artist comes first, and the line starts at the column's edge.
        QVERIFY2(leftmost < title.x - 5, qPrintable(latin));
        QVERIFY2(std::abs(leftmost - columnLeft) < 1.0,
                 qPrintable(QStringLiteral("%1: %2 against %3").arg(latin).arg(leftmost).arg(columnLeft)));
    }
}

namespace {
// The four ways the inlay leaves the program; Export is used together with an ExportFormat.
enum class Output { Preview, Print, PdfFile, Export };

// Track names holding control characters of every kind, numbered, with two leading
// blanks: each control character reads as one blank, and every track stays one line.
struct ControlCase {
    QString artist;
    QString title;
    QString line;
};

// Each control character in artist or title turns into one blank: "Return\r" gives "Return ",
// which with " - " reads "Return  - Carriage  Return".
QList<ControlCase> controlCases()
{
    return {
        {QStringLiteral("Tab\tArtist"), QStringLiteral("Two\t\tTabs"), QStringLiteral("  001 Tab Artist - Two  Tabs")},
        {QStringLiteral("Bell"), QStringLiteral("Ring\aRing"), QStringLiteral("  002 Bell - Ring Ring")},
        {QStringLiteral("Escape"), QStringLiteral("Esc\x1b[1mBold"), QStringLiteral("  003 Escape - Esc [1mBold")},
        {QStringLiteral("Newline"), QStringLiteral("First\nSecond"), QStringLiteral("  004 Newline - First Second")},
        {QStringLiteral("Return\r"), QStringLiteral("Carriage\r\nReturn"),
         QStringLiteral("  005 Return  - Carriage  Return")},
        {QStringLiteral("Delete"), QStringLiteral("Rub\x7fOut"), QStringLiteral("  006 Delete - Rub Out")},
        {QStringLiteral("C1"), QStringLiteral("Next\u0085Line\u009b2J"), QStringLiteral("  007 C1 - Next Line 2J")},
        {QStringLiteral("Separators"), QStringLiteral("Line\u2028Paragraph\u2029End"),
         QStringLiteral("  008 Separators - Line Paragraph End")},
        {QStringLiteral("Plain"), QStringLiteral("Nothing odd"), QStringLiteral("  009 Plain - Nothing odd")},
    };
}
} // namespace

Q_DECLARE_METATYPE(Output)
Q_DECLARE_METATYPE(tarnwick::ExportFormat)

void TestInlayReport::controlCharactersAreBlanksInEveryOutput_data()
{
    QTest::addColumn<Output>("output");
    QTest::addColumn<ExportFormat>("format");
    QTest::newRow("preview") << Output::Preview << ExportFormat::Text;
    QTest::newRow("print") << Output::Print << ExportFormat::Text;
    QTest::newRow("PDF file") << Output::PdfFile << ExportFormat::Text;
    QTest::newRow("text") << Output::Export << ExportFormat::Text;
    QTest::newRow("CSV") << Output::Export << ExportFormat::Csv;
    QTest::newRow("HTML") << Output::Export << ExportFormat::Html;
    QTest::newRow("spreadsheet") << Output::Export << ExportFormat::Excel;
    QTest::newRow("word processor") << Output::Export << ExportFormat::Word;
}

void TestInlayReport::controlCharactersAreBlanksInEveryOutput()
{
    QFETCH(Output, output);
    QFETCH(ExportFormat, format);
    QList<test::TrackRow> rows;
    QStringList expected;
    for (const ControlCase& c : controlCases()) {
        rows.append({QStringLiteral("V"), QStringLiteral("1"), c.artist, c.title});
        expected.append(c.line);
    }
    test::TempCatalogue catalogue(rows);
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    const QString sql = QStringLiteral("SELECT Artist, Title FROM \"") + catalogue.path() + QStringLiteral("\"");
    QTemporaryDir dir;
    MainState state;
    state.lineNumbering = true;
    state.leadingBlanks = 2;
    InlayReport inlay(state);
    CatalogueQuery query;
    Recorder observer;
    QString error;

    QStringList lines;
    if (output == Output::Export) {
        // The file name takes the format's extension, which the read-back uses.
        const QString path = dir.filePath(QStringLiteral("inlay") + exportExtension(format));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const std::unique_ptr<ExportWriter> writer = makeExportWriter(format);
        QCOMPARE(exportInlay(inlay, query, sql, *writer, file, observer, &error), BuildOutcome::Built);
        file.close();
        const test::Reading reading = test::readBack(format, path, dir.path());
        QVERIFY2(reading.failure.isEmpty(), qPrintable(reading.failure));
        lines = reading.lines;
    } else {
        // The default target serves both the preview and the PDF file; only a print run sets a
        // printer resolution, offset and page range.
        BuildTarget target;
        if (output == Output::Print) {
            // What a print run lays out and hands to the print server as its document.
            target.dotsPerInch = 600;
            target.printing = true;
            target.printerOffset = QPoint(50, 40);
            target.printerInlayRect = printerInlayRect(state.marginLeft, state.marginTop, 600, 600, QPointF(50, 40));
            // Printing page 1 only is enough, since the nine records fit on one page.
            target.firstPrinted = 1;
            target.lastPrinted = 1;
        }
        PageStore store;
        QCOMPARE(buildInlay(inlay, query, sql, target, store, observer, &error), BuildOutcome::Built);
        if (output == Output::Preview) {
            for (int p = 0; p < store.pageCount(); ++p) {
                for (const PageItem item : store.page(p)) {
                    if (item.kind() == PageItem::Kind::Text)
                        lines.append(item.text().toString());
                }
            }
        } else {
            const QString path = dir.filePath(QStringLiteral("inlay.pdf"));
            if (output == Output::Print) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                // The print case writes the laid-out pages to an open file as a job, while the
                // PDF-file case uses the overload that takes the store and a path.
                QVERIFY2(writePdf(store.pages(), file, PdfJob{QStringLiteral("controls")}, nullptr, &error),
                         qPrintable(error));
            } else {
                QVERIFY2(writePdf(store, path, QStringLiteral("controls"), &error), qPrintable(error));
            }
            // pdftotext makes one blank of every gap and drops those in front: it reads
            // the words of each line; MuPDF reads the blanks as drawn.
            QStringList words;
            // simplified() folds runs of blanks into one and trims both ends, matching how
            // pdftotext gives back each line's words.
            for (const QString& line : std::as_const(expected))
                words.append(line.simplified());
            QCOMPARE(test::pdfLines(path, {.raw = true}), words);
            lines = test::pdfDrawnLines(path);
        }
    }
    // The line count is checked first, so a track broken over several lines shows every line in
    // the failure message.
    QVERIFY2(lines.size() <= expected.size(),
             qPrintable(QStringLiteral("%1 lines for %2 tracks:\n").arg(lines.size()).arg(expected.size()) +
                        lines.join(u'\n')));
    QCOMPARE(lines, expected);
}

// QTEST_MAIN creates an application object before the tests run, which the fonts, font metrics and
// images used here need.
QTEST_MAIN(TestInlayReport)
#include "tst_inlayreport.moc"
