#include "report/PrintRun.h"

#include "catalogue/CatalogueQuery.h"
#include "core/MainState.h"
#include "core/Rounding.h"
#include "report/InlayReport.h"
#include "report/engine/PageRenderer.h"
#include "report/engine/PageStore.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

namespace tarnwick {

namespace {
constexpr double kMmPerInch = 25.4;
constexpr double kInlayWidthMm = 241;
constexpr double kInlayHeightMm = 120;
} // namespace

QRect printerInlayRect(double leftMm, double topMm, double xDpi, double yDpi, const QPointF& offset)
{
    const int left = roundHalfEven(leftMm * xDpi / kMmPerInch - offset.x());
    const int top = roundHalfEven(topMm * yDpi / kMmPerInch - offset.y());
    const int right = left + roundHalfEven(kInlayWidthMm * xDpi / kMmPerInch);
    const int bottom = top + roundHalfEven(kInlayHeightMm * yDpi / kMmPerInch);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

PrinterGeometry preparePrinter(QPrinter& printer, const MainState& state)
{
    // The page stands landscape: its width is the paper's long side.
    const QSizeF portrait(std::min(state.pageWidth, state.pageLength), std::max(state.pageWidth, state.pageLength));
    printer.setPageSize(QPageSize(portrait, QPageSize::Millimeter));
    printer.setPageOrientation(state.pageWidth >= state.pageLength ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setFullPage(true);
    PrinterGeometry geometry;
    geometry.xDpi = printer.logicalDpiX();
    geometry.yDpi = printer.logicalDpiY();
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF printable = printer.pageLayout().paintRectPixels(printer.resolution());
    geometry.offset = printable.topLeft() - paper.topLeft();
    return geometry;
}

bool runPrint(QPrinter& printer, const PrinterGeometry& geometry, InlayReport& inlay, CatalogueQuery& query,
              InlayObserver& observer, const PrintRange& range, QString* error)
{
    query.close();
    if (!query.open()) {
        if (error)
            *error = query.errorString();
        return false;
    }

    PageStore store;
    inlay.prepare();
    ReportEngine& report = inlay.QuickRep1;
    const double previousDpi = report.dotsPerInch;
    const QPoint previousOffset = report.printerOffset;
    report.dotsPerInch = geometry.xDpi;
    report.printerOffset = geometry.offset.toPoint();
    inlay.setPrintRange(range.first, range.last);
    QString renderError;
    const bool rendered = inlay.render(query, store, observer, &renderError);
    inlay.setPrintRange(0, 0);
    report.dotsPerInch = previousDpi;
    report.printerOffset = previousOffset;
    if (!rendered) {
        if (error)
            *error = renderError;
        return renderError.isEmpty(); // cancelled: nothing to print, nothing wrong
    }

    const int first = std::max(1, range.first);
    const int last = std::min(store.pageCount(), range.last);
    if (first > last)
        return true;
    printer.setCopyCount(1); // copies are repeated pages here, whatever the driver can do
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error)
            *error = QStringLiteral("The printer %1 cannot be used.").arg(printer.printerName());
        return false;
    }
    // Full page mode: device pixel (0, 0) is the paper's corner.
    const double scale = geometry.xDpi / kMmPerInch;
    bool firstSheet = true;
    for (int copy = 0; copy < std::max(1, range.copies); ++copy) {
        for (int page = first; page <= last; ++page) {
            if (!firstSheet && !printer.newPage()) {
                painter.end();
                if (error)
                    *error = QStringLiteral("The printer %1 refused a new page.").arg(printer.printerName());
                return false;
            }
            firstSheet = false;
            PageRenderer::paint(painter, store, page - 1, scale);
            observer.betweenRecords();
        }
    }
    return painter.end();
}

bool printInlay(QPrinter& printer, MainState& state, InlayReport& inlay, CatalogueQuery& query, InlayObserver& observer,
                const PrintRange& range, QString* error)
{
    const PrinterGeometry geometry = preparePrinter(printer, state);
    state.inlayRect =
        printerInlayRect(state.marginLeft, state.marginTop, geometry.xDpi, geometry.yDpi, geometry.offset);
    state.printedPageCount = 0;
    state.printing = true;
    const bool ok = runPrint(printer, geometry, inlay, query, observer, range, error);
    state.printing = false;
    return ok;
}

} // namespace tarnwick
