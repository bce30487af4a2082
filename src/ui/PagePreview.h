#pragma once

#include "report/engine/PageStore.h"

#include <QAbstractScrollArea>
#include <QPointer>

namespace tarnwick {

// The preview control: shows one page of a page store at a zoom, painting only what is
// visible. Zoom is in percent of the page's real size on the screen; values outside 2 to
// 2000 are ignored. Zoom to fit and zoom to width take 95 and 90 percent of the zoom at
// which the page, or its width, fits, and keep fitting on resize until a zoom is set.
class PagePreview : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Fit { None, Page, Width };

    explicit PagePreview(QWidget* parent = nullptr);

    void setPageStore(PageStore* store);
    PageStore* pageStore() const { return m_store; }

    int pageNumber() const { return m_pageNumber; } // 1-based
    // Shows that page, scrolled to the top left; numbers outside the pages available,
    // and the page already shown, are ignored.
    void setPageNumber(int number);
    // Moves the page image by pixels (positive: more of its lower or right part shows).
    void scrollBy(int dx, int dy);
    int pageCount() const { return m_store ? m_store->pageCount() : 0; }

    int zoom() const { return m_zoom; }
    void setZoom(int percent);
    void zoomToFit();
    void zoomToWidth();
    Fit fit() const { return m_fit; }
    // Fits the page again as the last zoom-to-fit or zoom-to-width asked.
    void refit();
    // Takes a remembered zoom back, then refits when fitting was on.
    void restoreZoom(int percent);

    // Screen pixels per millimetre at zoom 100.
    double pixelsPerMm() const;

Q_SIGNALS:
    // For each page the engine has finished, and once when the rendering ends. Delivered
    // from the event loop; the receiver reads the store's state as it stands then.
    void pageAvailable(tarnwick::PageStore::State state);
    // A mouse button pressed over the preview or its page.
    void mousePressed(Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void storePageAdded(int pageCount);
    void postPageAvailable();
    void applyZoom(int percent);
    int fittingZoom(bool widthOnly) const;
    QSize pageSizePixels() const;
    void updateScrollBars();

    QPointer<PageStore> m_store;
    QList<QMetaObject::Connection> m_connections;
    quint64 m_generation = 0;
    int m_pageNumber = 1;
    int m_zoom = 100;
    Fit m_fit = Fit::None;
};

} // namespace tarnwick
