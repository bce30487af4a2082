#pragma once

#include "report/InlayBuild.h"

#include <QString>

class QIODevice;

namespace tarnwick {

class ExportWriter;

// Saves the inlay as a file: the build sequence runs the statement again, and every
// track line it lays out goes through the writer to the device, in the order of the
// inlay's columns and pages. The observer sees the run as it sees a build, except the
// page ends and the picture (the file holds text only); the shared state's page count
// and printing flag are as they were before. On Failed, *error holds the engine's or
// the device's reason.
BuildOutcome exportInlay(InlayReport& inlay, CatalogueQuery& query, const QString& statement, ExportWriter& writer,
                         QIODevice& device, InlayObserver& observer, QString* error);

// The inlay laid out again for a file of pages (PDF): the build sequence runs the
// statement into pages for target, and the observer and the shared state see the run as
// they see an export.
BuildOutcome layOutInlayAgain(InlayReport& inlay, CatalogueQuery& query, const QString& statement,
                              const BuildTarget& target, PageStore& pages, InlayObserver& observer, QString* error);

} // namespace tarnwick
