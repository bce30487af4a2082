/*
 * Shows one page of a PageStore, scaled, inside a scroll area. setPageStore connects to the
 * store's signals. Each added page, and the store's finish, queue a pageAvailable notice stamped
 * with a generation counter, so notices from a replaced store are dropped. Zoom is a percentage of
 * the page's real size on screen. The fit mode (none, page or width) is remembered, so a resize or
 * the arrival of the shown page computes the zoom again. Scroll ranges come from the page size
 * plus margins against the viewport. paintEvent centres the page when it fits, or offsets it by
 * the scroll position, and leaves the content to PageRenderer.
 */
#include "ui/PagePreview.h"

#include "core/Rounding.h"
#include "report/engine/PageRenderer.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace tarnwick {

namespace {
constexpr int kPageMargin = 8; // grey border around the page, pixels
}

PagePreview::PagePreview(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    // The dark background is filled automatically, so the area around the page and the empty view
    // before any page exists are painted without drawing code.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PagePreview::setPageStore(PageStore* store)
{
    // Dropping the old store's connections keeps its later signals away from this view.
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    ++m_generation; // page-available notices of an earlier store are dropped
    m_store = store;
    m_pageNumber = 1;
    if (store) {
        m_connections << connect(store, &PageStore::pageAdded, this, &PagePreview::storePageAdded)
                      << connect(store, &PageStore::finished, this, &PagePreview::postPageAvailable);
    }
    updateScrollBars();
    viewport()->update();
}

void PagePreview::storePageAdded(int pageCount)
{
    // Only the arrival of the page currently shown refits and repaints; for example, the first
    // page arriving while page 1 is selected. Every arrival still posts a notice.
    if (pageCount == m_pageNumber) {
        if (m_fit != Fit::None)
            refit();
        updateScrollBars();
        viewport()->update();
    }
    postPageAvailable();
}

void PagePreview::postPageAvailable()
{
    const quint64 generation = m_generation;
    // The notice is queued, so it runs after the store's signal returns. The captured generation
    // makes it a no-op if setPageStore has run since then.
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == m_generation && m_store)
                Q_EMIT pageAvailable(m_store->state());
        },
        Qt::QueuedConnection);
}

void PagePreview::setPageNumber(int number)
{
    // Page numbers outside 1..pageCount(), or the page already shown, are ignored.
    if (number < 1 || number > pageCount() || number == m_pageNumber)
        return;
    m_pageNumber = number;
    // A newly shown page starts at its top-left corner.
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void PagePreview::scrollBy(int dx, int dy)
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
}

void PagePreview::mousePressEvent(QMouseEvent* event)
{
    // Listeners get the button before the base class handles the press.
    Q_EMIT mousePressed(event->button());
    QAbstractScrollArea::mousePressEvent(event);
}

double PagePreview::pixelsPerMm() const
{
    // Logical DPI divided by 25.4 mm per inch: 96 dpi gives about 3.78 pixels per mm.
    return logicalDpiX() / 25.4;
}

QSize PagePreview::pageSizePixels() const
{
    const QSizeF paper = m_store ? m_store->paperSize() : QSizeF(297, 210);
    const double scale = pixelsPerMm() * m_zoom / 100.0;
    // At 96 dpi and 100 %, a 297 x 210 mm sheet gives 1123 x 794 pixels.
    return QSize(qRound(paper.width() * scale), qRound(paper.height() * scale));
}

int PagePreview::fittingZoom(bool widthOnly) const
{
    // The whole preview area against the page at its real size on the screen; scroll
    // bars coming and going do not change the result, so a second press gives the same.
    const QSizeF paper = m_store ? m_store->paperSize() : QSizeF(297, 210);
    const double full = pixelsPerMm();
    // Example at 96 dpi for a 297 x 210 sheet in a 1000 x 700 widget: byWidth is about 89.1 and
    // byHeight about 88.2. Width fit gives 80 (89.1 x 0.90); page fit gives min(85, 84) = 84.
    const double byWidth = width() / (paper.width() * full) * 100.0;
    const double byHeight = height() / (paper.height() * full) * 100.0;
    if (widthOnly)
        return roundHalfEven(byWidth * 0.90);
    return std::min(roundHalfEven(byWidth * 0.95), roundHalfEven(byHeight * 0.95));
}

void PagePreview::applyZoom(int percent)
{
    // Percentages outside 2..2000 are ignored and leave the zoom unchanged.
    if (percent < 2 || percent > 2000)
        return;
    // An unchanged percentage keeps the scroll position; a change resets it to the top-left.
    if (percent != m_zoom) {
        m_zoom = percent;
        updateScrollBars();
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
        viewport()->update();
    }
}

void PagePreview::setZoom(int percent)
{
    // The range check comes before the fit mode is cleared, so an invalid percentage also keeps
    // any fit mode.
    if (percent < 2 || percent > 2000)
        return;
    // An explicit zoom ends the fit mode, so later resizes keep this percentage.
    m_fit = Fit::None;
    applyZoom(percent);
}

void PagePreview::zoomToFit()
{
    m_fit = Fit::Page;
    applyZoom(fittingZoom(false));
}

void PagePreview::zoomToWidth()
{
    m_fit = Fit::Width;
    applyZoom(fittingZoom(true));
}

void PagePreview::refit()
{
    if (m_fit != Fit::None)
        applyZoom(fittingZoom(m_fit == Fit::Width));
}

void PagePreview::restoreZoom(int percent)
{
    // In a fit mode, the restored percentage is overridden at once by the fitting zoom.
    applyZoom(percent);
    refit();
}

void PagePreview::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Refit comes first so the scroll ranges use the new zoom. The extra updateScrollBars covers a
    // resize where the zoom did not change.
    refit();
    updateScrollBars();
}

void PagePreview::scrollContentsBy(int, int)
{
    // The offsets are not used: paintEvent reads the scroll bar values itself, so a full repaint
    // suffices.
    viewport()->update();
}

void PagePreview::updateScrollBars()
{
    const QSize page = pageSizePixels() + QSize(2 * kPageMargin, 2 * kPageMargin);
    const QSize view = viewport()->size();
    // The range is the excess of the page plus both margins over the viewport. A page 1123 px wide
    // plus 16 px in a 1000 px view scrolls 0..139.
    horizontalScrollBar()->setRange(0, std::max(0, page.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, std::max(0, page.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
}

void PagePreview::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    // A page not yet in the store leaves only the dark background.
    if (!m_store || m_pageNumber > m_store->pageCount())
        return;
    const QSize page = pageSizePixels();
    const QSize view = viewport()->size();
    // With the page at 1123 px in a 1000 px view and the scroll bar at 139, x = 8 - 139 = -131.
    // The right edge then falls at 992, leaving the 8 px margin.
    const int x = page.width() + 2 * kPageMargin < view.width() ? (view.width() - page.width()) / 2
                                                                : kPageMargin - horizontalScrollBar()->value();
    const int y = page.height() + 2 * kPageMargin < view.height() ? (view.height() - page.height()) / 2
                                                                  : kPageMargin - verticalScrollBar()->value();
    const QRect pageRect(QPoint(x, y), page);
    painter.fillRect(pageRect.translated(3, 3), QColor(0, 0, 0, 90));
    painter.fillRect(pageRect, Qt::white);
    // Clipping to both the exposed area and the page keeps the renderer off the shadow and the
    // background.
    painter.setClipRect(event->rect().intersected(pageRect));
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The renderer takes a 0-based page index, pixels per mm including the zoom, the page origin
    // and the exposed rectangle.
    PageRenderer::paint(painter, *m_store, m_pageNumber - 1, pixelsPerMm() * m_zoom / 100.0, pageRect.topLeft(),
                        QRectF(event->rect()));
}

} // namespace tarnwick
