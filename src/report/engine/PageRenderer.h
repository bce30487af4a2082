#pragma once

#include <QRectF>

class QPainter;

namespace tarnwick {

class PageStore;
struct PageSet;

// Paints one page of a page store with a painter on any device (the preview, a printer,
// a PDF file): the same code path for all of them, so text stays sharp at every zoom.
class PageRenderer {
public:
    // scale: device pixels per millimetre; origin: where the page's top left corner
    // lands in device pixels; exposed: the device area to paint (items outside it are
    // skipped), empty for all.
    static void paint(QPainter& painter, const PageSet& pages, int pageIndex, double scale, const QPointF& origin = {},
                      const QRectF& exposed = {});
    static void paint(QPainter& painter, const PageStore& store, int pageIndex, double scale,
                      const QPointF& origin = {}, const QRectF& exposed = {});
};

} // namespace tarnwick
