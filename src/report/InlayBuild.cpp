#include "report/InlayBuild.h"

#include "catalogue/CatalogueQuery.h"
#include "report/InlayReport.h"
#include "report/engine/PageStore.h"

namespace tarnwick {

namespace {
// Gives the query its own progress handler back on every way out.
struct ProgressGuard {
    CatalogueQuery& query;
    CatalogueQuery::ProgressHandler previous = query.progressHandler();
    ~ProgressGuard() { query.setProgressHandler(std::move(previous)); }
};
} // namespace

BuildOutcome buildInlay(InlayReport& inlay, CatalogueQuery& query, const QString& statement, const BuildTarget& target,
                        PageStore& store, InlayObserver& observer, QString* error)
{
    MainState& state = inlay.state();
    ReportEngine& report = inlay.QuickRep1;
    report.dotsPerInch = target.dotsPerInch;
    report.printerOffset = target.printerOffset;
    state.printing = target.printing;
    state.printedPageCount = 0;
    state.inlayRect = target.printing ? target.printerInlayRect : inlay.inlayRect(target.dotsPerInch);
    inlay.setPrintRange(target.printing ? target.firstPrinted : 0, target.printing ? target.lastPrinted : 0);
    inlay.prepare();

    const ProgressGuard guard{query};
    query.close();
    query.setStatement(statement);
    query.setProgressHandler([&observer] {
        observer.betweenRecords();
        return observer.cancelRequested();
    });
    auto failed = [&] {
        if (query.wasInterrupted())
            return BuildOutcome::Cancelled;
        if (error)
            *error = query.errorString();
        return BuildOutcome::Failed;
    };

    observer.statementStarted();
    if (!query.open())
        return failed();
    const qint64 records = query.recordCount();
    if (records < 0)
        return failed();
    observer.recordsFound(records);

    QString renderError;
    const bool rendered = inlay.render(query, store, observer, &renderError);
    inlay.setPrintRange(0, 0);
    if (rendered)
        return BuildOutcome::Built;
    if (renderError.isEmpty() || query.wasInterrupted())
        return BuildOutcome::Cancelled;
    if (error)
        *error = renderError;
    return BuildOutcome::Failed;
}

} // namespace tarnwick
