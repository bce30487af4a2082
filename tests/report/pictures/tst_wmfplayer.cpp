// The Windows metafile player, through loadPicture: shapes land where their logical
// coordinates say once the window is mapped onto the target, the drawing state (object
// table, SaveDC, fill modes, clipping) behaves as Windows keeps it, embedded bitmaps and
// text are drawn, and every malformed file is refused with the reason.
#include "report/pictures/Picture.h"
#include "report/pictures/PictureFixtures.h"

#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

constexpr int kNullPen = 5;
constexpr int kNullBrush = 1;

bool near(const QColor& a, const QColor& b, int tolerance = 8)
{
    // The default tolerance of 8 covers antialiasing and rounding where shapes are sampled well
    // inside their areas.
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

QImage render(const Picture& picture, const QSize& canvasSize, const QRectF& target)
{
    QImage canvas(canvasSize, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(kWhite);
    QPainter painter(&canvas);
    picture.draw(painter, target);
    return canvas;
}

int darkPixels(const QImage& image, const QRect& area)
{
    // QRect's right() and bottom() are inclusive, so the loops cover every pixel of the area. A
    // pixel counts as dark when its qGray value is below 128.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    }
    return count;
}

// A 100 x 100 unit picture, one unit per pixel at 96 dpi.
QByteArray square(const WmfBuilder& records, int objects)
{
    // At 96 units per inch, the default-resolution pixelSize() of these pictures is 100 x 100.
    return records.placeable(QRect(0, 0, 100, 100), 96, objects);
}

} // namespace

class TestWmfPlayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void drawsShapes();
    void pixelSize_data();
    void pixelSize();
    void windowMapping_data();
    void windowMapping();
    void drawingState_data();
    void drawingState();
    void bitmaps_data();
    void bitmaps();
    void text();
    void refused_data();
    void refused();

private:
    Picture load(const QByteArray& data, QString* error = nullptr);
    QTemporaryDir m_dir;
    // A counter that gives each load its own file name.
    int m_files = 0;
};

void TestWmfPlayer::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

Picture TestWmfPlayer::load(const QByteArray& data, QString* error)
{
    // The name changes on every call (picture1.wmf, picture2.wmf, ...), so no file from an earlier
    // load is overwritten.
    const QString path = m_dir.filePath(QStringLiteral("picture%1.wmf").arg(++m_files));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return {};
    file.close();
    QString message;
    const Picture picture = loadPicture(path, &message);
    // When the caller asks for no message, a refused load prints it as a warning, so a failing
    // QVERIFY(!picture.isNull()) still shows the reason.
    if (error)
        *error = message;
    else if (picture.isNull())
        qWarning("%s", qPrintable(message));
    return picture;
}

void TestWmfPlayer::drawsShapes()
{
    WmfBuilder wmf;
    // Map mode 8 is the anisotropic mode. The 1440-unit window matches the bounding box.
    wmf.setMapMode(8).setWindowOrg(0, 0).setWindowExt(1440, 1440);
    wmf.createPen(kNullPen, 0, Qt::black).select(0);
    wmf.createBrush(kRed).select(1).rectangle(100, 100, 700, 700);
    wmf.createBrush(kBlue).select(2).ellipse(800, 100, 1340, 640);
    wmf.createBrush(kGreen).select(3).polygon({{100, 800}, {700, 800}, {400, 1340}});
    wmf.createBrush(kYellow).select(4).rectangle(1200, 1200, 2000, 2000); // past the bounding box
    // 1440 units at 1440 units per inch is one inch, which is 96 pixels at 96 dpi.
    const Picture picture = load(wmf.placeable(QRect(0, 0, 1440, 1440), 1440, 5));
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.kind(), QStringLiteral("WMF"));
    QCOMPARE(picture.pixelSize(96), QSize(96, 96));

    // Twice the natural size, inside a margin of 20 pixels: once given so, once through
    // a painter that is itself moved and scaled (as a zoomed preview's is).
    const QImage direct = render(picture, QSize(232, 232), QRectF(20, 20, 192, 192));
    QImage transformed(232, 232, QImage::Format_ARGB32_Premultiplied);
    transformed.fill(kWhite);
    {
        QPainter painter(&transformed);
        // Translating by 20 and scaling by 2 puts the 96-pixel target on the same device pixels as
        // the direct 192-pixel one, so both canvases are checked with the same points.
        painter.translate(20, 20);
        painter.scale(2, 2);
        picture.draw(painter, QRectF(0, 0, 96, 96));
    }
    const QList<const QImage*> canvases{&direct, &transformed};
    for (const QImage* canvas : canvases) {
        // 1440 units over 192 pixels is 7.5 units a pixel, plus the 20-pixel margin: the logical
        // point (400, 400) is pixel (73, 73).
        const auto at = [&](double x, double y) { return canvas->pixelColor(int(20 + x / 7.5), int(20 + y / 7.5)); };
        QVERIFY(near(at(400, 400), kRed));
        QVERIFY(near(at(1070, 370), kBlue));
        // (820, 120) lies inside the ellipse's bounding rectangle, which runs from 800 to 1340
        // across and from 100 to 640 down, but outside the ellipse itself.
        QVERIFY(near(at(820, 120), kWhite)); // inside the ellipse's rectangle, outside the ellipse
        QVERIFY(near(at(400, 1000), kGreen));
        // Near y 1300 the triangle narrows towards its apex at x 400, so x 150 is outside it.
        QVERIFY(near(at(150, 1300), kWhite)); // beside the triangle
        // The yellow rectangle starts at 1200, inside the box, so its visible part is drawn.
        QVERIFY(near(at(1300, 1300), kYellow));
        QVERIFY(near(at(1000, 1000), kWhite));
        // Nothing is drawn outside the target, even what lies outside the bounding box.
        QCOMPARE(canvas->pixelColor(222, 222), kWhite);
        // x 216 lies in the right margin, past the target's edge at 212.
        QCOMPARE(canvas->pixelColor(216, 100), kWhite);
    }
}

void TestWmfPlayer::pixelSize_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<QSize>("size");

    const WmfBuilder empty;
    // With a placeable header, the size comes from the box and the units per inch, scaled to the
    // requested dpi.
    QTest::newRow("one inch at 96 dpi") << empty.placeable(QRect(0, 0, 1440, 1440), 1440, 0) << 96.0 << QSize(96, 96);
    QTest::newRow("one inch at 300 dpi") << empty.placeable(QRect(0, 0, 1440, 1440), 1440, 0) << 300.0
                                         << QSize(300, 300);
    // Only the box's extent counts, not its origin: 2880 x 1440 units at 1440 per inch is 2 x 1
    // inch, so 192 x 96 pixels at 96 dpi.
    QTest::newRow("box away from the origin")
        << empty.placeable(QRect(-720, 100, 2880, 1440), 1440, 0) << 96.0 << QSize(192, 96);
    // 576 units is one inch, giving 96 pixels; 288 units gives 48.
    QTest::newRow("576 units per inch") << empty.placeable(QRect(0, 0, 576, 288), 576, 0) << 96.0 << QSize(96, 48);
    WmfBuilder window;
    window.setWindowOrg(-50, 30).setWindowExt(300, 200);
    // Without a placeable header, the size is the window extent in pixels whatever the dpi: 300 x
    // 200 even at 300 dpi. The window origin does not affect it.
    QTest::newRow("standard header: the window") << window.standard(0) << 300.0 << QSize(300, 200);
    WmfBuilder flipped;
    flipped.setWindowExt(300, -200);
    // The magnitude of a negative extent is used, so a y extent of -200 still gives a height of
    // 200.
    QTest::newRow("standard header: y extent negative") << flipped.standard(0) << 96.0 << QSize(300, 200);
}

void TestWmfPlayer::pixelSize()
{
    QFETCH(QByteArray, data);
    QFETCH(double, dpi);
    QFETCH(QSize, size);
    const Picture picture = load(data);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.pixelSize(dpi), size);
}

void TestWmfPlayer::windowMapping_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("redQuadrant"); // 0 top left, 1 top right, 2 bottom left, 3 bottom right

    // Each draws a red rectangle over what should be one quarter of a 200 x 100 window.
    WmfBuilder plain;
    // With the origin at 0, the rectangle 0..100 by 0..50 covers the top left quarter of the 200 x
    // 100 window.
    plain.setWindowExt(200, 100).createBrush(kRed).select(0).rectangle(0, 0, 100, 50);
    QTest::newRow("extent only") << plain.standard(1) << 0;

    WmfBuilder moved;
    moved.setWindowOrg(1000, 500).setWindowExt(200, 100).createBrush(kRed).select(0);
    // Relative to the origin (1000, 500), this is 100..200 by 50..100, the bottom right quarter.
    moved.rectangle(1100, 550, 1200, 600);
    QTest::newRow("origin moved") << moved.standard(1) << 3;

    WmfBuilder yUp;
    // The window's top edge is y 100 and y grows upwards, so 0..50 is the lower half: the bottom
    // left quarter.
    yUp.setWindowOrg(0, 100).setWindowExt(200, -100).createBrush(kRed).select(0).rectangle(0, 0, 100, 50);
    QTest::newRow("y extent negative: y grows upwards") << yUp.standard(1) << 2;

    WmfBuilder scaled;
    // Doubling the 100 x 50 extent gives 200 x 100, so x 100..200 and y 0..50 are the top right
    // quarter. Had the scaling been ignored, this rectangle would fall outside the window.
    scaled.setWindowExt(100, 50).record(0x0410, {1, 2, 1, 2}); // ScaleWindowExt: twice as wide and high
    scaled.createBrush(kRed).select(0).rectangle(100, 0, 200, 50);
    QTest::newRow("extent scaled before drawing") << scaled.standard(1) << 1;

    WmfBuilder offset;
    // Like the other point records, the words are stored y first, so {50, 100} moves the origin
    // 100 across and 50 down.
    offset.setWindowExt(200, 100).record(0x020F, {50, 100}); // OffsetWindowOrg by (100, 50)
    // Measured from the moved origin (100, 50), the rectangle covers 0..100 by 0..50, the top left
    // quarter.
    offset.createBrush(kRed).select(0).rectangle(100, 50, 200, 100);
    QTest::newRow("origin offset") << offset.standard(1) << 0;
}

void TestWmfPlayer::windowMapping()
{
    QFETCH(QByteArray, data);
    QFETCH(int, redQuadrant);
    const Picture picture = load(data);
    QVERIFY(!picture.isNull());
    // Every row has a 200 x 100 window. The 400 x 200 target doubles it, and the centres below are
    // the centres of the four quarters.
    QCOMPARE(picture.pixelSize(), QSize(200, 100));
    const QImage canvas = render(picture, QSize(400, 200), QRectF(0, 0, 400, 200));
    const QPoint centres[] = {{100, 50}, {300, 50}, {100, 150}, {300, 150}};
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        const QColor expected = quadrant == redQuadrant ? kRed : kWhite;
        QVERIFY2(
            near(canvas.pixelColor(centres[quadrant]), expected),
            qPrintable(
                QStringLiteral("quadrant %1 is %2").arg(quadrant).arg(canvas.pixelColor(centres[quadrant]).name())));
    }
}

void TestWmfPlayer::drawingState_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<QPoint>>("points"); // on the 100 x 100 picture
    QTest::addColumn<QList<QColor>>("colours");

    // The full-picture rectangle that each row fills with whatever brush is selected at the end.
    const auto fill = [](WmfBuilder& wmf) -> WmfBuilder& { return wmf.rectangle(0, 0, 100, 100); };
    {
        WmfBuilder wmf; // red in 0, blue in 1; 0 freed; green goes into 0
        // Deleting slot 0 frees it, so the green brush goes into slot 0, the lowest free slot.
        // Selecting 0 must then give green, not the deleted red.
        wmf.createBrush(kRed).createBrush(kBlue).deleteObject(0).createBrush(kGreen).select(0);
        QTest::newRow("a freed slot is reused")
            << square(fill(wmf), 2) << QList<QPoint>{{50, 50}} << QList<QColor>{kGreen};
    }
    {
        WmfBuilder wmf;
        // The palette takes slot 0, so the red brush lands in slot 1.
        wmf.createPalette().createBrush(kRed).select(1);
        QTest::newRow("a palette takes a slot")
            << square(fill(wmf), 2) << QList<QPoint>{{50, 50}} << QList<QColor>{kRed};
    }
    {
        WmfBuilder wmf;
        // Slot 1 lies within the table of 2 but holds nothing. Selecting it must neither be
        // refused nor change the red brush.
        wmf.createBrush(kRed).select(0).select(1);
        QTest::newRow("selecting an empty slot keeps the brush")
            << square(fill(wmf), 2) << QList<QPoint>{{50, 50}} << QList<QColor>{kRed};
    }
    {
        WmfBuilder wmf;
        wmf.createBrush(kRed).createBrush(kBlue).select(0).saveDc().select(1).restoreDc(-1);
        QTest::newRow("RestoreDC(-1) brings the brush back")
            << square(fill(wmf), 2) << QList<QPoint>{{50, 50}} << QList<QColor>{kRed};
    }
    {
        WmfBuilder wmf;
        // A positive count means an absolute saved state: 1 is the first save, made while red was
        // selected, even though a second save follows.
        wmf.createBrush(kRed).createBrush(kBlue).select(0).saveDc().select(1).saveDc().restoreDc(1);
        QTest::newRow("RestoreDC(1) goes back to the first save")
            << square(fill(wmf), 2) << QList<QPoint>{{50, 50}} << QList<QColor>{kRed};
    }
    {
        WmfBuilder wmf;
        // Only one state has been saved, so going back two is ignored and the blue brush stays
        // selected.
        wmf.createBrush(kRed).createBrush(kBlue).select(0).saveDc().select(1).restoreDc(-2);
        QTest::newRow("RestoreDC beyond the saved states is ignored")
            << square(fill(wmf), 2) << QList<QPoint>{{50, 50}} << QList<QColor>{kBlue};
    }
    {
        WmfBuilder wmf;
        wmf.createBrush(kYellow).select(0).rectangle(0, 0, 100, 100);
        // The second rectangle has a null brush, so its interior shows the yellow beneath. Its
        // 10-wide blue pen colours the edge at x 20 but not x 10.
        wmf.createBrush(kRed, kNullBrush).select(1).createPen(0, 10, kBlue).select(2).rectangle(20, 20, 80, 80);
        QTest::newRow("null brush, wide pen")
            << square(wmf, 3) << QList<QPoint>{{50, 50}, {20, 50}, {10, 50}} << QList<QColor>{kYellow, kBlue, kYellow};
    }
    // The five points form a pentagram whose central pentagon is enclosed twice. Alternate fill
    // (mode 1) leaves it empty and winding fill (mode 2) fills it. (50, 20) lies in a tip, which
    // both modes fill.
    const QList<QPoint> star{{50, 5}, {78, 90}, {5, 35}, {95, 35}, {22, 90}};
    for (int mode : {1, 2}) {
        WmfBuilder wmf;
        wmf.createPen(kNullPen, 0, Qt::black).select(0).createBrush(kRed).select(1).setPolyFillMode(mode);
        wmf.polygon(star);
        QTest::newRow(mode == 1 ? "alternate fill leaves the star's centre" : "winding fill fills the star's centre")
            << square(wmf, 2) << QList<QPoint>{{50, 50}, {50, 20}} << QList<QColor>{mode == 1 ? kWhite : kRed, kRed};
    }
    {
        WmfBuilder wmf;
        wmf.createPen(kNullPen, 0, Qt::black).select(0).createBrush(kRed).select(1);
        // Both rings run the same way round. The hole shows only because no SetPolyFillMode record
        // is given, so the fill mode is alternate.
        wmf.polyPolygon({{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{30, 30}, {70, 30}, {70, 70}, {30, 70}}});
        QTest::newRow("polypolygon with a hole")
            << square(wmf, 2) << QList<QPoint>{{50, 50}, {15, 50}} << QList<QColor>{kWhite, kRed};
    }
    {
        WmfBuilder wmf;
        // The words are bottom, right, top, left, so the clip is 0..50 across the full height:
        // only the left half of the red fill shows.
        wmf.createBrush(kRed).select(0).record(0x0416, {100, 50, 0, 0}); // IntersectClipRect
        QTest::newRow("IntersectClipRect")
            << square(fill(wmf), 1) << QList<QPoint>{{25, 50}, {75, 50}} << QList<QColor>{kRed, kWhite};
    }
    {
        WmfBuilder wmf;
        // The excluded rectangle is 25..75 in both directions, so the centre stays white and the
        // corner region turns red.
        wmf.createBrush(kRed).select(0).record(0x0415, {75, 75, 25, 25}); // ExcludeClipRect
        QTest::newRow("ExcludeClipRect") << square(fill(wmf), 1) << QList<QPoint>{{50, 50}, {10, 10}}
                                         << QList<QColor>{kWhite, kRed};
    }
    {
        WmfBuilder wmf;
        // The clip to 0..10 is made after SaveDC, so RestoreDC removes it and the whole square is
        // filled.
        wmf.createBrush(kRed).select(0).saveDc().record(0x0416, {10, 10, 0, 0}).restoreDc(-1);
        QTest::newRow("RestoreDC lifts the clipping")
            << square(fill(wmf), 1) << QList<QPoint>{{50, 50}} << QList<QColor>{kRed};
    }
    {
        WmfBuilder wmf;
        // Points are stored y first, so this draws from (10, 50) to (90, 50): (50, 50) is on the
        // line, (50, 20) is above it and (5, 50) is before its start.
        wmf.createPen(0, 6, kBlue).select(0).record(0x0214, {50, 10}).record(0x0213, {50, 90}); // MoveTo, LineTo
        QTest::newRow("MoveTo and LineTo")
            << square(wmf, 1) << QList<QPoint>{{50, 50}, {50, 20}, {5, 50}} << QList<QColor>{kBlue, kWhite, kWhite};
    }
    {
        WmfBuilder wmf; // from three o'clock counter-clockwise to twelve: the top right quarter
        wmf.createPen(kNullPen, 0, Qt::black).select(0).createBrush(kRed).select(1);
        // The words are stored in reverse: end (50, 0), start (100, 50), then bottom, right, top,
        // left of the 0..100 box.
        wmf.record(0x081A, {0, 50, 50, 100, 100, 100, 0, 0});
        QTest::newRow("pie") << square(wmf, 2) << QList<QPoint>{{70, 30}, {30, 30}, {30, 70}, {70, 70}}
                             << QList<QColor>{kRed, kWhite, kWhite, kWhite};
    }
    {
        WmfBuilder wmf;
        wmf.createPen(kNullPen, 0, Qt::black).select(0).createBrush(kRed).select(1);
        // The words are corner height 60, corner width 60, then bottom, right, top, left. Corners
        // of radius 30 leave (3, 3) outside the shape, while (50, 2) on the straight top edge is
        // filled.
        wmf.record(0x061C, {60, 60, 100, 100, 0, 0}); // RoundRect with corners 60 wide
        QTest::newRow("round rectangle") << square(wmf, 2) << QList<QPoint>{{50, 50}, {3, 3}, {50, 2}}
                                         << QList<QColor>{kRed, kWhite, kRed};
    }
}

void TestWmfPlayer::drawingState()
{
    QFETCH(QByteArray, data);
    QFETCH(QList<QPoint>, points);
    QFETCH(QList<QColor>, colours);
    const Picture picture = load(data);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.pixelSize(), QSize(100, 100));
    const QImage canvas = render(picture, QSize(100, 100), QRectF(0, 0, 100, 100));
    // Each point is paired with the colour at the same index in colours.
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QColor actual = canvas.pixelColor(points.at(i));
        QVERIFY2(near(actual, colours.at(i)), qPrintable(QStringLiteral("(%1, %2) is %3, expected %4")
                                                             .arg(points.at(i).x())
                                                             .arg(points.at(i).y())
                                                             .arg(actual.name(), colours.at(i).name())));
    }
}

void TestWmfPlayer::bitmaps_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<QColor>>("quarters"); // top left, top right, bottom left, bottom right

    QImage quarters(2, 2, QImage::Format_RGB32);
    quarters.setPixelColor(0, 0, kRed);
    quarters.setPixelColor(1, 0, kBlue);
    quarters.setPixelColor(0, 1, kGreen);
    quarters.setPixelColor(1, 1, kYellow);
    // dib24 writes the rows bottom-up, so the green and yellow row is stored first.
    const QByteArray dib = dib24(quarters);
    const QRect whole(0, 0, 2, 2), frame(0, 0, 100, 100);
    QTest::newRow("StretchDIBits") << square(WmfBuilder().stretchDib(frame, whole, dib), 0)
                                   << QList<QColor>{kRed, kBlue, kGreen, kYellow};
    QTest::newRow("DIBStretchBlt") << square(WmfBuilder().dibStretchBlt(frame, whole, dib), 0)
                                   << QList<QColor>{kRed, kBlue, kGreen, kYellow};
    // One source pixel stretched over the picture: StretchDIBits counts the source rows
    // of a bottom-up bitmap from its bottom, DIBStretchBlt from its top.
    QTest::newRow("StretchDIBits, first row and column")
        << square(WmfBuilder().stretchDib(frame, QRect(0, 0, 1, 1), dib), 0)
        << QList<QColor>{kGreen, kGreen, kGreen, kGreen};
    // The same rectangle in DIBStretchBlt counts from the top, so it is red.
    QTest::newRow("DIBStretchBlt, first row and column")
        << square(WmfBuilder().dibStretchBlt(frame, QRect(0, 0, 1, 1), dib), 0)
        << QList<QColor>{kRed, kRed, kRed, kRed};
    // Source pixel (1, 1) from the top is yellow. Stretched into the bottom right quarter only, it
    // leaves the other three quarters white.
    QTest::newRow("DIBStretchBlt, bottom right pixel into the bottom right quarter")
        << square(WmfBuilder().dibStretchBlt(QRect(50, 50, 50, 50), QRect(1, 1, 1, 1), dib), 0)
        << QList<QColor>{kWhite, kWhite, kWhite, kYellow};
}

void TestWmfPlayer::bitmaps()
{
    QFETCH(QByteArray, data);
    QFETCH(QList<QColor>, quarters);
    const Picture picture = load(data);
    QVERIFY(!picture.isNull());
    const QImage canvas = render(picture, QSize(100, 100), QRectF(0, 0, 100, 100));
    const QPoint centres[] = {{25, 25}, {75, 25}, {25, 75}, {75, 75}};
    for (int i = 0; i < 4; ++i) {
        // A tolerance of 12 allows for smoothing near the edges of the stretched pixels.
        QVERIFY2(near(canvas.pixelColor(centres[i]), quarters.at(i), 12),
                 qPrintable(QStringLiteral("quarter %1 is %2").arg(i).arg(canvas.pixelColor(centres[i]).name())));
    }
}

void TestWmfPlayer::text()
{
    // The test needs some font to draw its text, so it is skipped when none is installed.
    if (QFontDatabase::families().isEmpty())
        QSKIP("no fonts are installed");
    // Two inches by one at 1440 units per inch, drawn at 96 dpi: 15 units a pixel.
    WmfBuilder wmf;
    // Background mode 1 is transparent, so TextOut paints no background box. A negative height
    // gives the character height: 240 units, or 16 pixels.
    wmf.setBkMode(1).setTextColor(Qt::black).createFont(-240, "DejaVu Sans").select(0);
    wmf.textOut(150, 150, "HHH");                                                // top left corner at (150, 150)
    // The first advance puts the second H 1200 units after the first, at x 1350, which is pixel
    // 90.
    wmf.extTextOut(150, 900, 0, QRect(), "HH", {1200, 240});                     // the second H 1200 units on
    // The opaque rectangle 2400..2700 by 900..1200 maps to pixels 160..180 by 60..80. It is filled
    // with the yellow background colour even though the text is empty, and (170, 70) lies inside
    // it.
    wmf.setBkColor(kYellow).extTextOut(0, 0, 2, QRect(2400, 900, 300, 300), ""); // ETO_OPAQUE only
    const Picture picture = load(wmf.placeable(QRect(0, 0, 2880, 1440), 1440, 1));
    QVERIFY(!picture.isNull());
    const QImage canvas = render(picture, QSize(192, 96), QRectF(0, 0, 192, 96));
    const auto area = [](int left, int top, int right, int bottom) {
        // Units become pixels by dividing by 15, and the far edges are made exclusive: area(150,
        // 150, 900, 450) covers pixels (10, 10) to (59, 29).
        return QRect(QPoint(left / 15, top / 15), QPoint(right / 15 - 1, bottom / 15 - 1));
    };
    QVERIFY(darkPixels(canvas, area(150, 150, 900, 450)) > 20);   // the three letters
    // Units 0..120 are pixel rows 0..7, above the text's top at row 10.
    QCOMPARE(darkPixels(canvas, area(0, 0, 2880, 120)), 0);       // nothing above their top
    QCOMPARE(darkPixels(canvas, area(1200, 150, 2880, 450)), 0);  // nor far to the right
    QVERIFY(darkPixels(canvas, area(150, 900, 450, 1200)) > 5);   // the first H of the spread pair
    // Units 600..1300 are pixels 40..85, between the first H (from pixel 10) and the second (from
    // pixel 90).
    QCOMPARE(darkPixels(canvas, area(600, 900, 1300, 1200)), 0);  // the gap the advances leave
    QVERIFY(darkPixels(canvas, area(1350, 900, 1650, 1200)) > 5); // the second H
    QVERIFY(near(canvas.pixelColor(170, 70), kYellow));
}

void TestWmfPlayer::refused_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reason"); // a part of the message

    const QRect box(0, 0, 100, 100);
    // Each row starts with a brush record and its selection, then adds its own records. The
    // header's object table holds 1 object unless the row asks for more.
    const auto withRecords = [&](const std::function<void(WmfBuilder&)>& add, int objects = 1) {
        WmfBuilder wmf;
        wmf.createBrush(kRed).select(0);
        add(wmf);
        return wmf.placeable(box, 96, objects);
    };
    // Records count from 0, and bytes count from the start of the file. The 22-byte placeable
    // header and 18-byte standard header put the 7-word brush record at 40 and the 4-word select
    // record at 54, so record 2 starts at byte 62.
    QTest::newRow("record size 0") << withRecords([](WmfBuilder& w) { w.rawRecord(0, 0x041B, {}); })
                                   << "record 2 (function 0x041b at byte 62): its size of 0 words is impossible";
    // 2 words is less than the record's own 3-word header of size and function, so the size is
    // impossible.
    QTest::newRow("record size 2") << withRecords([](WmfBuilder& w) { w.rawRecord(2, 0x041B, {}); })
                                   << "its size of 2 words is impossible";
    QTest::newRow("record past the end") << withRecords([](WmfBuilder& w) {
        w.rawRecord(1000, 0x041B, {0, 0, 9, 9});
    }) << "its size of 1000 words runs past the end of the file";
    QTest::newRow("polygon count beyond its record") << withRecords([](WmfBuilder& w) {
        // The count word claims 50 points, but only 6 words, or 3 points, follow it.
        w.record(0x0324, {50, 0, 0, 10, 10, 20, 0});
    }) << "its 50 points do not fit in the record";
    QTest::newRow("negative polygon count") << withRecords([](WmfBuilder& w) {
        w.record(0x0325, {-3, 0, 0});
    }) << "negative point count (-3)";
    QTest::newRow("polypolygon sizes beyond its record") << withRecords([](WmfBuilder& w) {
        // 40 polygon sizes are claimed, but only 2 words follow the count.
        w.record(0x0538, {40, 3, 3});
    }) << "its 40 polygon sizes do not fit";
    QTest::newRow("polypolygon points beyond its record") << withRecords([](WmfBuilder& w) {
        // The two sizes 3 and 300 add up to 303 points, but only 6 point words follow.
        w.record(0x0538, {2, 3, 300, 0, 0, 5, 5, 9, 0});
    }) << "its 303 points do not fit";
    QTest::newRow("selecting an object outside the table")
        << withRecords([](WmfBuilder& w) { w.select(5); }) << "object 5 is outside the header's table of 1 objects";
    QTest::newRow("deleting an object outside the table") << withRecords([](WmfBuilder& w) { w.deleteObject(1); })
                                                          << "object 1 is outside the header's table of 1 objects";
    QTest::newRow("more objects than the table holds")
        << withRecords([](WmfBuilder& w) { w.createBrush(kBlue); })
        << "it creates more objects at once than the header's table of 1 holds";
    QTest::newRow("SaveDC nested too deep") << withRecords([](WmfBuilder& w) {
        // 300 nested saves go past the 256 limit named in the message.
        for (int i = 0; i < 300; ++i)
            w.saveDc();
    }) << "it nests SaveDC more than 256 deep";
    QTest::newRow("zero window extent") << withRecords([](WmfBuilder& w) { w.setWindowExt(0, 100); })
                                        << "it sets a window extent of zero (0 x 100)";
    QTest::newRow("window extent scaled by zero") << withRecords([](WmfBuilder& w) {
        // One of the four factors is zero, which would collapse the extent.
        w.record(0x0410, {1, 0, 1, 1});
    }) << "it scales the window extent by zero";
    QTest::newRow("text longer than its record")
        << withRecords([](WmfBuilder& w) { w.record(0x0521, WmfParams{100}.bytes("abc").word(0).word(0)); })
        << "the record is too short (5 parameter words where 53 are needed)";
    QTest::newRow("ExtTextOut text longer than its record") << withRecords([](WmfBuilder& w) {
        // The count claims 90 bytes, but only "abcd" follows.
        w.record(0x0A32, WmfParams{0, 0, 90, 0}.bytes("abcd"));
    }) << "the record is too short";
    QTest::newRow("pen record too short") << withRecords(
                                                 [](WmfBuilder& w) {
                                                     // A pen record needs 5 words: style, two width words
                                                     // and a 2-word colour. The table of 2 here keeps the
                                                     // table check from failing first.
                                                     w.record(0x02FA, {0, 1});
                                                 },
                                                 2)
                                          << "the record is too short (2 parameter words where 5 are needed)";

    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(kBlue);
    const QByteArray dib = dib24(image);
    QTest::newRow("bitmap cut off") << withRecords([&](WmfBuilder& w) {
        // The last 8 bytes of the pixel data are missing.
        w.stretchDib(QRect(0, 0, 10, 10), QRect(0, 0, 4, 4), dib.left(dib.size() - 8));
    }) << "its bitmap cannot be read: the bitmap is cut off";
    QByteArray badHeader = dib;
    // A DIB begins with its header's own size. Setting that size to 99 matches no known header.
    badHeader[0] = 99;
    QTest::newRow("bitmap header of unknown size")
        << withRecords([&](WmfBuilder& w) { w.stretchDib(QRect(0, 0, 10, 10), QRect(0, 0, 4, 4), badHeader); })
        << "the bitmap header has an unknown size (99 bytes)";

    WmfBuilder plain;
    plain.createBrush(kRed).select(0).rectangle(0, 0, 10, 10);
    // The box has a width of 0, so no size can be derived from it.
    QTest::newRow("empty bounding box") << plain.placeable(QRect(0, 0, 0, 100), 96, 1) << "its bounding box is empty";
    QTest::newRow("zero units per inch") << plain.placeable(box, 0, 1) << "its header gives 0 units per inch";
    QTest::newRow("placeable header cut off")
        << plain.placeable(box, 96, 1).left(30) << "the file is too short for its metafile headers (30 bytes)";
    QTest::newRow("standard header cut off")
        << plain.standard(1).left(12) << "the file is too short for a metafile header (12 bytes)";
    QTest::newRow("no end record") << plain.placeable(box, 96, 1, false)
                                   << "the file ends without its end record (cut off after 3 records)";
    QTest::newRow("cut inside a record header")
        << plain.placeable(box, 96, 1, false) + QByteArray(4, '\3') << "record 3 at byte 76 is cut off";
    QTest::newRow("standard header, drawing without a window")
        << plain.standard(1) << "it draws before setting a window extent";
    QTest::newRow("standard header, no window at all")
        << WmfBuilder().standard(0) << "it sets no window extent, so its size is unknown";
}

void TestWmfPlayer::refused()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);
    QString error;
    const Picture picture = load(data, &error);
    QVERIFY(picture.isNull());
    // The path comes before the prefix, so the message is matched with contains() rather than
    // startsWith().
    QVERIFY2(error.contains(QStringLiteral(".wmf cannot be read as a picture: ")), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

QTEST_MAIN(TestWmfPlayer)
#include "tst_wmfplayer.moc"
