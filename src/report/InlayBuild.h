#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

namespace tarnwick {

class CatalogueQuery;
class InlayObserver;
class InlayReport;
class PageStore;

// The device a build lays its pages out for.
struct BuildTarget {
    // The device's resolution; the page-start event draws the picture and the background
    // in its pixels.
    double dotsPerInch = 96;
    // A printer's printable-area corner on the paper, device pixels (zero on the screen).
    QPoint printerOffset;
    // A print run: the inlay rectangle in printer pixels and the pages that go to the
    // printer. Otherwise the inlay rectangle is worked out from the resolution.
    bool printing = false;
    QRect printerInlayRect;
    int firstPrinted = 0;
    int lastPrinted = 0;
    // The preview: while the whole statement runs, page 1 is laid out ahead from its
    // first records and shown in the store until the build's own page 1 replaces it.
    bool draftFirstPage = false;
};

enum class BuildOutcome { Built, Failed, Cancelled };

// The one build sequence of the inlay, for the preview, the PDF file, printing and
// export: the template prepared from the shared state, the statement run (the observer
// keeps the window live inside it and may stop it), its records counted, and every
// record laid out into store. On Failed, *error holds the engine's message; Cancelled
// means the observer asked to stop (while the statement ran or while pages were made).
// The query keeps its statement; its own progress handler is given back afterwards.
// The statement runs on a worker (CatalogueQuery), narrowed to the fields the inlay
// prints, and is counted on a second one beside it; the calling thread only lays out
// and keeps its window live through the observer.
BuildOutcome buildInlay(InlayReport& inlay, CatalogueQuery& query, const QString& statement, const BuildTarget& target,
                        PageStore& store, InlayObserver& observer, QString* error);

} // namespace tarnwick
