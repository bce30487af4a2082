/*
 * Draws the program's pictures with QPainter at run time: the splash picture, the about box's
 * picture column, the program icon in four sizes, the tool icons and the zoom cursor. drawDisc
 * paints the shaded disc with a white hole that the splash, about picture and icon share. toolIcon
 * prefers the desktop theme's icon under the name themeName gives, and otherwise uses an 18-pixel
 * glyph from drawGlyph. The zoom cursor comes from a resource, with the arrow when that resource
 * is missing.
 */
#include "ui/Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>

namespace tarnwick::artwork {

namespace {

// The outline is 1/32 of the diameter wide and the hole a sixth of it: a 64-pixel disc gets a
// 2-pixel rim and a hole of about 10.7 pixels.
void drawDisc(QPainter& p, const QRectF& r)
{
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(r.center(), r.width() / 2);
    g.setColorAt(0.0, QColor(240, 240, 250));
    g.setColorAt(0.6, QColor(170, 190, 230));
    g.setColorAt(1.0, QColor(110, 130, 200));
    p.setBrush(g);
    p.setPen(QPen(QColor(40, 50, 90), r.width() / 32));
    p.drawEllipse(r);
    p.setBrush(Qt::white);
    const double hole = r.width() / 6;
    p.drawEllipse(QRectF(r.center().x() - hole / 2, r.center().y() - hole / 2, hole, hole));
}

QPixmap drawGlyph(Glyph glyph)
{
    QPixmap pm(18, 18);
    // A transparent ground, so only the strokes show on any toolbar colour.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(30, 40, 90);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A filled triangle 6 pixels wide and 12 tall, with x its left edge. Previous spans 5 to 11
    // and next spans 7 to 13, both inside the 18-pixel square.
    auto triangle = [&](bool left, double x) {
        QPolygonF t;
        if (left)
            t << QPointF(x + 6, 3) << QPointF(x, 9) << QPointF(x + 6, 15);
        else
            t << QPointF(x, 3) << QPointF(x + 6, 9) << QPointF(x, 15);
        p.setBrush(ink);
        p.drawPolygon(t);
    };
    // A 10-pixel lens with its handle to the bottom right. "-" adds a bar, "+" adds a bar and a
    // stroke, and an empty sign leaves the lens plain.
    auto magnifier = [&](const QString& sign) {
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(2, 2, 10, 10));
        p.drawLine(QPointF(11, 11), QPointF(16, 16));
        if (sign.contains(u'-') || sign.contains(u'+'))
            p.drawLine(QPointF(4.5, 7), QPointF(9.5, 7));
        if (sign.contains(u'+'))
            p.drawLine(QPointF(7, 4.5), QPointF(7, 9.5));
    };
    switch (glyph) {
    case Glyph::Arrow: {
        QPolygonF a;
        a << QPointF(4, 2) << QPointF(4, 15) << QPointF(7.5, 11.5) << QPointF(10, 16.5) << QPointF(12, 15.5)
          << QPointF(9.5, 10.5) << QPointF(14, 10.5);
        p.setBrush(Qt::white);
        p.drawPolygon(a);
        break;
    }
    case Glyph::Zoom: magnifier(QString()); break;
    case Glyph::ZoomIn: magnifier(QStringLiteral("+")); break;
    case Glyph::ZoomOut: magnifier(QStringLiteral("-")); break;
    case Glyph::PreviousPage: triangle(true, 5); break;
    case Glyph::NextPage: triangle(false, 7); break;
    case Glyph::ZoomToFit:
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(2.5, 2.5, 13, 13));
        p.drawLine(QPointF(5, 5), QPointF(13, 13));
        p.drawLine(QPointF(13, 5), QPointF(5, 13));
        break;
    case Glyph::Preview:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 1.5, 11, 15));
        // The text lines fall at y 5, 8, 11 and 14.
        for (double y = 5; y < 15; y += 3)
            p.drawLine(QPointF(6, y), QPointF(12, y));
        break;
    case Glyph::Print:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5, 2, 8, 5));
        p.setBrush(QColor(200, 200, 210));
        p.drawRect(QRectF(2, 7, 14, 6));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5, 11, 8, 5));
        break;
    case Glyph::Setup:
        p.setBrush(QColor(200, 200, 210));
        p.drawEllipse(QRectF(3, 3, 12, 12));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(7, 7, 4, 4));
        break;
    case Glyph::Close:
        // Close replaces the shared pen with a thicker red one.
        p.setPen(QPen(QColor(170, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(14, 14));
        p.drawLine(QPointF(14, 4), QPointF(4, 14));
        break;
    case Glyph::Builder:
        p.setBrush(QColor(250, 230, 150));
        p.drawRect(QRectF(2.5, 4.5, 13, 10));
        p.drawLine(QPointF(5, 8), QPointF(13, 8));
        p.drawLine(QPointF(5, 11), QPointF(10, 11));
        break;
    case Glyph::Centre:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 3.5, 15, 11));
        p.setBrush(QColor(200, 200, 210));
        p.drawRect(QRectF(5.5, 6.5, 7, 5));
        p.drawLine(QPointF(9, 1), QPointF(9, 3));
        p.drawLine(QPointF(9, 15), QPointF(9, 17));
        break;
    case Glyph::AddPrinter:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 2, 8, 5));
        p.setBrush(QColor(200, 200, 210));
        p.drawRect(QRectF(1.5, 7, 12, 6));
        // The plus sign at the lower right uses its own green pen over the printer body.
        p.setPen(QPen(QColor(30, 130, 30), 2));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
        p.drawLine(QPointF(10.5, 13.5), QPointF(17.5, 13.5));
        break;
    case Glyph::Picture:
        p.setBrush(QColor(200, 225, 250));
        p.drawRect(QRectF(1.5, 3.5, 15, 11));
        p.setBrush(QColor(60, 140, 60));
        p.drawPolygon(QPolygonF{QPointF(2, 14), QPointF(7, 8), QPointF(11, 12), QPointF(13, 10), QPointF(16, 14)});
        break;
    }
    return pm;
}

// The theme icon name toolIcon looks up for each glyph.
const char* themeName(Glyph glyph)
{
    switch (glyph) {
    case Glyph::Arrow: return "edit-select";
    case Glyph::Zoom: return "zoom-original";
    case Glyph::PreviousPage: return "go-previous";
    case Glyph::NextPage: return "go-next";
    case Glyph::ZoomIn: return "zoom-in";
    case Glyph::ZoomOut: return "zoom-out";
    case Glyph::ZoomToFit: return "zoom-fit-best";
    case Glyph::Preview: return "document-print-preview";
    case Glyph::Print: return "document-print";
    case Glyph::Setup: return "document-properties";
    case Glyph::Close: return "application-exit";
    case Glyph::Builder: return "edit-find";
    case Glyph::Centre: return "format-justify-center";
    case Glyph::AddPrinter: return "printer";
    case Glyph::Picture: return "insert-image";
    }
    // Reached only for a value no case names; toolIcon then uses the drawn glyph.
    return "";
}

} // namespace

QPixmap splashPicture()
{
    QPixmap pm(260, 90);
    QPainter p(&pm);
    // A diagonal gradient over the whole picture, so the pixmap needs no fill first.
    QLinearGradient g(0, 0, 260, 90);
    g.setColorAt(0, QColor(20, 30, 110));
    g.setColorAt(1, QColor(0, 0, 0));
    p.fillRect(pm.rect(), g);
    drawDisc(p, QRectF(12, 13, 64, 64));
    p.setPen(QColor(0, 255, 0));
    QFont small(QStringLiteral("Sans Serif"), 8);
    small.setBold(true);
    small.setItalic(true);
    p.setFont(small);
    p.drawText(QRectF(90, 14, 160, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Olvenar"));
    p.setPen(Qt::white);
    QFont big(QStringLiteral("Sans Serif"), 15);
    big.setBold(true);
    p.setFont(big);
    p.drawText(QRectF(90, 30, 165, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("CD - Tarnwick"));
    QFont note(QStringLiteral("Sans Serif"), 7);
    p.setFont(note);
    p.setPen(QColor(200, 210, 240));
    p.drawText(QRectF(90, 60, 165, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Jewel case inlays for MP3 CDs"));
    return pm;
}

QPixmap aboutPicture()
{
    // 66 by 232, the size of the about box's picture label.
    QPixmap pm(66, 232);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 232);
    g.setColorAt(0, QColor(20, 30, 110));
    g.setColorAt(1, QColor(0, 0, 0));
    p.fillRect(pm.rect(), g);
    drawDisc(p, QRectF(7, 8, 52, 52));
    // The name upwards, from the bottom edge towards the disc.
    p.translate(33, 224);
    p.rotate(-90);
    QFont name(QStringLiteral("Sans Serif"));
    name.setPixelSize(22);
    name.setBold(true);
    p.setFont(name);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, -14, 152, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tarnwick"));
    QFont maker(QStringLiteral("Sans Serif"));
    maker.setPixelSize(10);
    maker.setBold(true);
    maker.setItalic(true);
    p.setFont(maker);
    p.setPen(QColor(0, 255, 0));
    // Negative y in the turned frame lies to the left on screen, so this line sits at x 3 to 17,
    // beside the name at x 19 to 47.
    p.drawText(QRectF(0, -30, 152, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Olvenar"));
    return pm;
}

QIcon programIcon()
{
    QIcon icon;
    // Four drawn sizes, so each place an icon is shown can take the nearest one.
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(programIconPixmap(size));
    return icon;
}

QPixmap programIconPixmap(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // A pixel of room for the rim up to 64 pixels; above, room in proportion, so that
    // the rim, which grows with the disc, stays whole.
    const double margin = std::max(1.0, size / 64.0);
    drawDisc(p, QRectF(margin, margin, size - 2 * margin, size - 2 * margin));
    return pm;
}

QCursor zoomCursor()
{
    // The program's own cursor resource "CURZOOM"; without it the zoom pointer mode
    // still works and shows the normal pointer.
    const QPixmap picture(QStringLiteral(":/CURZOOM"));
    if (picture.isNull())
        return QCursor(Qt::ArrowCursor);
    // The cursor's hotspot is at (11, 11) of the picture.
    return QCursor(picture, 11, 11);
}

QIcon toolIcon(Glyph glyph)
{
    QIcon fallback;
    fallback.addPixmap(drawGlyph(glyph));
    // A glyph is drawn even when the theme has the icon, because QIcon::fromTheme needs the
    // fallback ready.
    return QIcon::fromTheme(QString::fromLatin1(themeName(glyph)), fallback);
}

} // namespace tarnwick::artwork
