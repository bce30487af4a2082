#include "report/InlayBuild.h"

#include "catalogue/CatalogueQuery.h"
#include "report/InlayReport.h"
#include "report/engine/PageStore.h"

namespace tarnwick {

namespace {
// Gives the query its own progress handler back on every way out, and its whole result.
struct ProgressGuard {
    CatalogueQuery& query;
    CatalogueQuery::ProgressHandler previous = query.progressHandler();
    ~ProgressGuard()
    {
        query.setProgressHandler(std::move(previous));
        query.setFieldsRead({});
    }
};

// Passes on only what keeps the window live: the draft page reports nothing else.
class DraftObserver : public InlayObserver {
public:
    explicit DraftObserver(InlayObserver& shown) : m_shown(shown) {}
    void betweenRecords() override { m_shown.betweenRecords(); }
    bool cancelRequested() const override { return m_shown.cancelRequested(); }

private:
    InlayObserver& m_shown;
};

// Lays page 1 out from the statement's first records (as many as one page can hold, and
// one more) on a copy of the state, and shows it in store when it is surely complete.
void showDraftFirstPage(InlayReport& inlay, const CatalogueQuery& query, const QString& statement,
                        const BuildTarget& target, PageStore& store, InlayObserver& observer)
{
    MainState state = inlay.state();
    InlayReport draft(state);
    draft.QuickRep1.dotsPerInch = target.dotsPerInch;
    draft.QuickRep1.printerOffset = target.printerOffset;
    draft.prepare();
    const int limit = draft.recordsOnFirstPage() + 1;

    CatalogueQuery first;
    first.setDatabaseFolder(query.databaseFolder());
    first.setStatement(statement);
    first.setFieldsRead(InlayReport::fieldsRead());
    first.setRecordLimit(limit);
    DraftObserver quiet(observer);
    first.setProgressHandler([&quiet] {
        quiet.betweenRecords();
        return quiet.cancelRequested();
    });
    if (!first.open())
        return;
    PageStore pages;
    QString error;
    if (!draft.render(first, pages, quiet, &error) || pages.pageCount() < 1)
        return;
    // Page 1 is complete when a second page began, or when the first records were all.
    if (pages.pageCount() > 1 || first.recordNumber() < limit)
        store.showDraftFirstPage(pages.pages());
}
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
    query.setFieldsRead(InlayReport::fieldsRead());
    // The draft runs alone first: SQLite finds a page's first records by one pass over
    // the table, far sooner than it sorts them all, but not with the sort beside it on
    // the same processors.
    if (target.draftFirstPage && !target.printing)
        showDraftFirstPage(inlay, query, statement, target, store, observer);
    if (!query.start())
        return failed();
    query.startCounting();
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
