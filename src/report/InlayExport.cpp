#include "report/InlayExport.h"

#include "report/InlayReport.h"
#include "report/engine/PageStore.h"
#include "report/export/ExportWriter.h"

namespace tarnwick {

namespace {
// Passes a run on to whoever shows it and hands every track line to the writer, if any.
class ExportObserver : public InlayObserver {
public:
    ExportObserver(InlayObserver& shown, ExportWriter* writer) : m_shown(shown), m_writer(writer) {}

    void statementStarted() override { m_shown.statementStarted(); }
    void recordsFound(qint64 count) override { m_shown.recordsFound(count); }
    void trackLineText(const QString& text) override
    {
        if (m_writer)
            m_writer->line(text);
    }
    void trackLineMade(const QString& artist, qint64 recordNumber) override
    {
        m_shown.trackLineMade(artist, recordNumber);
    }
    void betweenRecords() override { m_shown.betweenRecords(); }
    bool cancelRequested() const override { return m_shown.cancelRequested(); }
    // The page field keeps the preview's count, and a missing picture does not matter to
    // a text file (a file of pages goes without it, as the preview did).
    void pageEnded(int) override {}
    void pictureProblem(const QString&) override {}

private:
    InlayObserver& m_shown;
    ExportWriter* m_writer;
};

// The build sequence as export runs it: the shared state's page count and printing
// flag are as they were before.
BuildOutcome buildForFile(InlayReport& inlay, CatalogueQuery& query, const QString& statement,
                          const BuildTarget& target, PageStore& pages, InlayObserver& observer, QString* error)
{
    MainState& state = inlay.state();
    const int pageCount = state.pageCount;
    const bool printing = state.printing;
    const int printedPageCount = state.printedPageCount;
    const BuildOutcome outcome = buildInlay(inlay, query, statement, target, pages, observer, error);
    state.pageCount = pageCount;
    state.printing = printing;
    state.printedPageCount = printedPageCount;
    return outcome;
}
} // namespace

BuildOutcome exportInlay(InlayReport& inlay, CatalogueQuery& query, const QString& statement, ExportWriter& writer,
                         QIODevice& device, InlayObserver& observer, QString* error)
{
    ExportObserver exporting(observer, &writer);
    PageStore pages; // laid out as for the screen, each page let go as it is made
    pages.setKeepsPages(false);
    writer.begin(device);
    BuildOutcome outcome = buildForFile(inlay, query, statement, BuildTarget{}, pages, exporting, error);
    if (outcome == BuildOutcome::Built && !writer.finish(error))
        outcome = BuildOutcome::Failed;
    return outcome;
}

BuildOutcome layOutInlayAgain(InlayReport& inlay, CatalogueQuery& query, const QString& statement,
                              const BuildTarget& target, PageStore& pages, InlayObserver& observer, QString* error)
{
    ExportObserver exporting(observer, nullptr);
    return buildForFile(inlay, query, statement, target, pages, exporting, error);
}

} // namespace tarnwick
