/*
 * Runs one print job in three steps inside a BusyScope. First the printer is opened in an
 * OffThread with the page size. Then the report is rebuilt into a local PageStore in printer
 * pixels. Finally the pages are handed to the session in a second OffThread, together with a
 * shared stop flag. The PrinterSession is held by shared_ptr in both closures, so it stays alive
 * while a worker still uses it. Each failure returns false; the error text is filled only for
 * failures the user did not cause by cancelling.
 */
#include "ui/PrintController.h"

#include "catalogue/CatalogueQuery.h"
#include "core/MainState.h"
#include "core/OffThread.h"
#include "report/InlayBuild.h"
#include "report/InlayReport.h"
#include "report/engine/PageStore.h"
#include "setup/PaperFormats.h"
#include "ui/BusyScope.h"

#include <QElapsedTimer>
#include <QLocale>

namespace tarnwick {

namespace {
// The result a worker hands back: whether its step succeeded, the error text if not, and a notice
// for the user after a success.
struct Answer {
    bool ok = false;
    QString error;
    QString notice;
};

QString noAnswer(int timeoutMs)
{
    // Milliseconds are shown as seconds: 5000 gives "5" and 2500 gives "2.5".
    return QStringLiteral("The print server does not answer (no reply within %1 seconds). Nothing was printed.")
        .arg(timeoutMs / 1000.0);
}
} // namespace

QString PrintController::paperNotice(const QString& printer, int reportPaperSize, const QSizeF& pageMm,
                                     const QueuePaper& printsOn)
{
    const QLocale locale;
    // Sizes are written shorter side first, so portrait and landscape read alike: 297 by 210
    // becomes "210 x 297 mm".
    const auto size = [&](const QSizeF& mm) {
        const double shorter = std::min(mm.width(), mm.height());
        const double longer = std::max(mm.width(), mm.height());
        return QStringLiteral("%1 x %2 mm").arg(pageNumberText(shorter, locale), pageNumberText(longer, locale));
    };
    return QStringLiteral("The printer %1 has no %2 paper (%3) and takes no paper of another size: it prints on %4 "
                          "(%5), so the inlay does not sit where the page setup places it.")
        .arg(printer, infoName(reportPaperSize), size(pageMm), printsOn.label, size(printsOn.sizeMm));
}

bool PrintController::print(const PrintRange& range, QString* error, QString* notice)
{
    // If the scope cannot be entered because another long step is running, nothing happens, and
    // false comes back with *error untouched.
    ui::BusyScope scope(m_parts.windows, {m_parts.setLocked, m_parts.cancel, m_parts.isCommand});
    if (!scope.entered())
        return false;
    const bool printed = run(scope, range, error, notice);
    // The gap is recorded after run returns, so failed and cancelled runs set it too.
    m_longestGap = scope.longestGapMs();
    return printed;
}

bool PrintController::run(ui::BusyScope& scope, const PrintRange& range, QString* error, QString* notice)
{
    MainState& state = *m_parts.state;
    auto session = std::make_shared<PrinterSession>();

    // 1. The printer, asked on a thread of its own.
    const int index = state.printerIndex;
    const double width = state.pageWidth;
    const double length = state.pageLength;
    OffThread<Answer> opening([session, index, width, length] {
        Answer a;
        a.ok = session->open(index, width, length, QString::fromLatin1(kJobName), &a.error);
        return a;
    });
    // A wait that ends because of a cancel returns false without a message; only the timeout gets
    // one.
    if (!scope.waitUntil([&] { return opening.done(); }, m_timeoutMs)) {
        if (!scope.cancelRequested() && error)
            *error = noAnswer(m_timeoutMs);
        return false;
    }
    const Answer opened = opening.result();
    if (!opened.ok) {
        if (error)
            *error = opened.error;
        return false;
    }
    // When the printer's paper is not exact, otherPaper decides. If it is unset, printing goes on.
    if (!session->paper().exact && m_parts.otherPaper &&
        !m_parts.otherPaper(paperNotice(session->printerName(), state.reportPaperSize, QSizeF(width, length),
                                        session->paper().printsOn)))
        return false;

    // 2. The whole report laid out again in the printer's pixels.
    const PrinterGeometry geometry = session->geometry();
    BuildTarget target;
    // The horizontal resolution sets the layout's dots per inch; both resolutions and the printer
    // offset place the inlay rectangle.
    target.dotsPerInch = geometry.xDpi;
    target.printerOffset = geometry.offset.toPoint();
    target.printing = true;
    target.printerInlayRect =
        printerInlayRect(state.marginLeft, state.marginTop, geometry.xDpi, geometry.yDpi, geometry.offset);
    target.firstPrinted = range.first;
    target.lastPrinted = range.last;
    const int pageCount = state.pageCount;
    PageStore pages;
    QString buildError;
    const BuildOutcome outcome =
        buildInlay(*m_parts.inlay, *m_parts.query, m_parts.statement, target, pages, *m_parts.observer, &buildError);
    // buildInlay may count pages for the printed range. Restoring the count keeps the preview's
    // page count from the last build, as the class promises for failed runs.
    state.pageCount = pageCount; // the pages of the last build, whatever the run counted
    if (outcome != BuildOutcome::Built) {
        // Only Failed carries a message; any other outcome that is not Built returns false with
        // *error left empty.
        if (outcome == BuildOutcome::Failed && error)
            *error = buildError;
        return false;
    }

    // 3. The pages to the printer, on the same thread of their own. Painting is our
    // own work and may take a while; handing the job to the server must not.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // The closure holds its own page set taken from the local store, and the stop flag by
    // shared_ptr, so the worker does not read the local store directly.
    OffThread<Answer> printing([session, set = pages.pages(), range, stop] {
        Answer a;
        a.ok = session->print(set, range, *stop, &a.error, &a.notice);
        return a;
    });
    QElapsedTimer submitting;
    // The wait has no limit of its own (-1) and goes on through a cancel, which only sets the stop
    // flag for session->print. The timeout clock starts at the first poll that finds the session
    // in its Submitting phase, so painting time is never counted. With 5000 ms, 30 s of painting
    // followed by 5 s of submitting ends the wait.
    const bool finished = scope.waitUntil(
        [&] {
            if (printing.done())
                return true;
            if (scope.cancelRequested())
                stop->store(true);
            if (session->phase() == PrinterSession::Phase::Submitting) {
                if (!submitting.isValid())
                    submitting.start();
                return submitting.elapsed() >= m_timeoutMs;
            }
            return false;
        },
        -1, ui::BusyScope::Wait::ThroughCancel);
    if (!finished || !printing.done()) {
        if (error)
            *error = QStringLiteral("The print server did not take the print job within %1 seconds; it may not be "
                                    "printed.")
                         .arg(m_timeoutMs / 1000.0);
        return false;
    }
    const Answer printed = printing.result();
    if (!printed.ok) {
        // After a cancel the failure is the expected result of the stop flag, so no message is
        // given.
        if (error && !stop->load())
            *error = printed.error;
        return false;
    }
    if (notice)
        *notice = printed.notice;
    return true;
}

} // namespace tarnwick
