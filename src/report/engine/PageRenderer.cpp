/*
 * Paints one page's display list with a QPainter, turning millimetres into device pixels by scale
 * and origin; the PageStore overload just passes on the store's page set. Items paint in list
 * order, so later ones cover earlier ones, and any item whose device box misses a non-empty
 * exposed area is skipped. The painter's state is saved before the page and restored after it.
 */
#include "report/engine/PageRenderer.h"

#include "report/engine/PageStore.h"
#include "report/pictures/Picture.h"

#include <QPaintDevice>
#include <QPainter>

namespace tarnwick {

namespace {
// The font as it must be set on the painter's device so that text is `pointSize`
// points tall on a page drawn at `scale` device pixels per millimetre.
QFont deviceFont(const QFont& font, double scale, const QPaintDevice* device)
{
    QFont f(font);
    const double dpi = device ? device->logicalDpiY() : 96.0;
    // Points become millimetres (25.4 / 72), then device pixels, then points at the device's dpi:
    // 10 pt at 4 px/mm on a 96 dpi device is 3.53 mm, 14.1 px, 10.58 pt. The 0.01 floor keeps the
    // size positive at tiny scales.
    const double pixels = font.pointSizeF() * 25.4 / 72.0 * scale;
    f.setPointSizeF(std::max(0.01, pixels * 72.0 / dpi));
    return f;
}
} // namespace

void PageRenderer::paint(QPainter& painter, const PageStore& store, int pageIndex, double scale, const QPointF& origin,
                         const QRectF& exposed)
{
    paint(painter, store.pages(), pageIndex, scale, origin, exposed);
}

void PageRenderer::paint(QPainter& painter, const PageSet& store, int pageIndex, double scale, const QPointF& origin,
                         const QRectF& exposed)
{
    if (pageIndex < 0 || pageIndex >= store.pageCount())
        return;
    const Page& page = store.page(pageIndex);
    // Scale 4 and origin (10, 20) put a 2 x 3 mm item at (5, 5) mm at (30, 40), 8 x 12 px.
    auto toDevice = [&](const QRectF& mm) {
        return QRectF(origin.x() + mm.x() * scale, origin.y() + mm.y() * scale, mm.width() * scale,
                      mm.height() * scale);
    };

    painter.save();
    // Track lines read left to right ("Artist - Title") and start at the column's left
    // edge, whatever script the artist is written in.
    painter.setLayoutDirection(Qt::LeftToRight);
    // The font is set only when the index changes, so a run of text items in one font sets it
    // once.
    int currentFont = -1;
    for (const PageItem item : page) {
        const PageItem::Kind kind = item.kind();
        // A straight horizontal or vertical line has a box of zero height or width, which
        // intersects nothing; one pixel of margin on each side keeps it from being skipped.
        const QRectF r =
            kind == PageItem::Kind::Line ? toDevice(item.rect()).adjusted(-1, -1, 1, 1) : toDevice(item.rect());
        if (!exposed.isEmpty() && !exposed.intersects(r))
            continue;
        switch (kind) {
        case PageItem::Kind::Fill: painter.fillRect(r, QColor::fromRgb(item.color())); break;
        case PageItem::Kind::Picture:
            if (item.picture())
                item.picture()->draw(painter, r);
            break;
        case PageItem::Kind::Line:
        case PageItem::Kind::Frame: {
            if (item.penStyle() == Qt::NoPen)
                break;
            QPen pen(QColor::fromRgb(item.color()));
            pen.setStyle(item.penStyle());
            pen.setWidthF(std::max(1.0, 0.2 * scale));
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            if (kind == PageItem::Kind::Line) {
                const QLineF line = item.line();
                painter.drawLine(QPointF(origin.x() + line.x1() * scale, origin.y() + line.y1() * scale),
                                 QPointF(origin.x() + line.x2() * scale, origin.y() + line.y2() * scale));
            } else {
                painter.drawRect(r);
            }
            break;
        }
        case PageItem::Kind::Text: {
            if (item.fontIndex() != currentFont) {
                currentFont = item.fontIndex();
                painter.setFont(deviceFont(store.font(currentFont), scale, painter.device()));
            }
            painter.setPen(QColor::fromRgb(item.color()));
            // The clip is undone after each text so it never narrows later items; IntersectClip
            // keeps any clip the caller set.
            painter.save();
            painter.setClipRect(r, Qt::IntersectClip);
            painter.drawText(QPointF(r.x(), origin.y() + item.baseline() * scale), item.text().toString());
            painter.restore();
            break;
        }
        }
    }
    painter.restore();
}

} // namespace tarnwick
