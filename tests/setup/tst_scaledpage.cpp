// The page setup's drawing at half scale, pixel by pixel against its drawing steps.
#include "setup/ScaledPage.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace tarnwick;

namespace {
const QColor kFace(0xd4, 0xd0, 0xc8);
const QColor kBackground(0xff, 0xff, 0xc0);
const QColor kFont(0x80, 0x00, 0x00);

QImage draw(const ScaledPage& page)
{
    QImage image(ScaledPage::kBoxWidth, ScaledPage::kBoxHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    page.paint(painter);
    painter.end();
    return image;
}
} // namespace

class TestScaledPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void drawing_data();
    void drawing();
};

void TestScaledPage::drawing_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("length");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<bool>("middleLine");
    // What the steps give, worked out by hand: the paper's pixels, the inlay's corner and
    // the middle line's column.
    QTest::addColumn<int>("paperWidth");
    QTest::addColumn<int>("paperHeight");
    QTest::addColumn<int>("x0");
    QTest::addColumn<int>("y0");
    QTest::addColumn<int>("xm");
    QTest::addColumn<bool>("fits");
    // A4 centred: 28/45 mm; 22.5 goes to 22 and 148.5 to 148.
    QTest::newRow("A4 centred") << 297.0 << 210.0 << 28 << 45 << true << 148 << 105 << 14 << 22 << 74 << true;
    // A3 centred: 90/88 mm; the middle line at 210.5 mm, nearest 210, so column 105.
    QTest::newRow("A3 centred") << 420.0 << 297.0 << 90 << 88 << true << 210 << 148 << 45 << 44 << 105 << true;
    QTest::newRow("A4 without the middle line")
        << 297.0 << 210.0 << 7 << 10 << false << 148 << 105 << 4 << 5 << 64 << true;
    // A5 landscape (210 x 148 mm): the inlay hangs over the paper, which does not fit.
    QTest::newRow("A5") << 210.0 << 148.0 << 7 << 10 << true << 105 << 74 << 4 << 5 << 64 << false;
}

void TestScaledPage::drawing()
{
    QFETCH(double, width);
    QFETCH(double, length);
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(bool, middleLine);
    QFETCH(int, paperWidth);
    QFETCH(int, paperHeight);
    QFETCH(int, x0);
    QFETCH(int, y0);
    QFETCH(int, xm);
    QFETCH(bool, fits);

    ScaledPage page;
    page.width = width;
    page.length = length;
    page.left = left;
    page.top = top;
    page.face = kFace;
    page.background = kBackground;
    page.font = kFont;
    page.middleLine = middleLine;
    page.digits = QFont(QStringLiteral("DejaVu Sans"));
    QCOMPARE(page.fits(), fits);
    const QImage image = draw(page);

    // The column numbers: each within a box from its place, blue on the inlay's colour.
    const QList<QPoint> digitPlaces{{xm - 45, y0 + 20}, {xm - 20, y0 + 20}, {xm + 15, y0 + 20}, {xm + 40, y0 + 20}};
    const auto inDigitBox = [&](int x, int y) {
        for (const QPoint& p : digitPlaces) {
            if (x >= p.x() && x < p.x() + 16 && y >= p.y() && y < p.y() + 24)
                return true;
        }
        return false;
    };
    for (const QPoint& p : digitPlaces) {
        int blue = 0;
        for (int y = p.y(); y < p.y() + 24; ++y)
            for (int x = p.x(); x < p.x() + 16; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c == QColor(Qt::blue))
                    ++blue;
                // Only blue, the inlay's colour and their blends at the glyphs' edges.
                QVERIFY2(c.red() <= kBackground.red() && c.green() <= kBackground.green() &&
                             std::abs((c.red() - c.green())) <= 0x3f + 2,
                         qPrintable(QStringLiteral("(%1,%2) %3").arg(x).arg(y).arg(c.name())));
            }
        QVERIFY2(blue > 10, qPrintable(QStringLiteral("digit at %1,%2").arg(p.x()).arg(p.y())));
    }

    int mismatches = 0;
    for (int y = 0; y < ScaledPage::kBoxHeight; ++y) {
        for (int x = 0; x < ScaledPage::kBoxWidth; ++x) {
            if (inDigitBox(x, y))
                continue;
            QColor expected = kFace;               // step 2
            if (x < paperWidth && y < paperHeight) // step 3
                expected = Qt::white;
            if (x >= x0 && x < x0 + 120 && y >= y0 && y < y0 + 60) { // step 4
                expected = kBackground;
                if (x == x0 || x == x0 + 119 || y == y0 || y == y0 + 59)
                    expected = kFont;
                if (middleLine && x == xm && (y - y0) % 2 == 0) // step 5
                    expected = kFont;
            }
            if (image.pixelColor(x, y) != expected && mismatches++ < 5)
                qWarning("(%d,%d) is %s, not %s", x, y, qPrintable(image.pixelColor(x, y).name()),
                         qPrintable(expected.name()));
        }
    }
    QCOMPARE(mismatches, 0);
}

QTEST_MAIN(TestScaledPage)
#include "tst_scaledpage.moc"
