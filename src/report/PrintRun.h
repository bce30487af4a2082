#pragma once

#include <QPointF>
#include <QRect>
#include <QString>

class QPrinter;

namespace tarnwick {

class CatalogueQuery;
class InlayObserver;
class InlayReport;
struct MainState;

// The inlay's 241 x 120 mm in printer pixels, counted from the printable area: the
// margins in pixels less the printable area's offset on the paper, each product and
// difference to the nearest pixel, halves to even. right() and bottom() are inclusive,
// so the rectangle ends before left + 241 mm and top + 120 mm.
QRect printerInlayRect(double leftMm, double topMm, double xDpi, double yDpi, const QPointF& offset);

// What a printer reports about itself for the layout of a print run.
struct PrinterGeometry {
    int xDpi = 0;
    int yDpi = 0;
    QPointF offset; // the printable area's corner on the paper, device pixels
};

// Sets the printer up for the report's paper (the state's page, landscape, full page
// mode so that the page's millimetres are paper millimetres) and reads its geometry.
PrinterGeometry preparePrinter(QPrinter& printer, const MainState& state);

struct PrintRange {
    int first = 1; // pages from 1
    int last = 1;
    int copies = 1;
};

// One print run: renders the report once more at the printer's resolution (page-start
// events for every page; the picture on the first page of the range) and sends pages
// first..last to the printer, copies times, collated. The shared state's printing flag must be on and
// its inlayRect in printer pixels. The query is opened anew on its statement.
// Returns false with *error when the result cannot be read or the printer refuses.
bool runPrint(QPrinter& printer, const PrinterGeometry& geometry, InlayReport& inlay, CatalogueQuery& query,
              InlayObserver& observer, const PrintRange& range, QString* error);

// The whole print on a printer already chosen: paper and geometry, the inlay in its
// pixels, the printing flag of the state on for the run, then runPrint.
bool printInlay(QPrinter& printer, MainState& state, InlayReport& inlay, CatalogueQuery& query, InlayObserver& observer,
                const PrintRange& range, QString* error);

} // namespace tarnwick
