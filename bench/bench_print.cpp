// Times the print run of the 100,000-track inlay (about 500 pages) to the CUPS queue
// "PDF" until the print server has taken the job, as the Print dialog's OK makes it:
// the printer opened, the report laid out again in its pixels, the pages written as one
// PDF document and handed over through libcups (target: 1 s). In the same run, and in
// turns with it, the whole job goes the way Qt's print engine takes it: a QPrinter of the
// queue opened, the report laid out in its pixels by the same build, the pages painted
// on it (Qt hands its own PDF over at the end). Whole against whole: the ratio of the two
// medians is printed (at least five runs each), with the peak memory. Between runs the
// bench waits until the queue is empty, so the conversions of the last job do not take
// the processor from the next one. Run by hand, with the scheduler of
// tools/start-print-server.sh: bench_print [runs].  Uses the platform Qt picks
// (offscreen without a display).
#include "bench/BenchSupport.h"
#include "bench/BenchWindow.h"
#include "bench/Median.h"
#include "catalogue/CatalogueQuery.h"
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "report/InlayBuild.h"
#include "report/InlayReport.h"
#include "report/PrintRun.h"
#include "report/engine/PageRenderer.h"
#include "report/engine/PageStore.h"
#include "ui/MainFormU.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tarnwick;

namespace {
// Keeps window messages running between records, as the main window does.
class EventPump : public InlayObserver {
public:
    void betweenRecords() override
    {
        if (m_clock.isValid() && m_clock.elapsed() < 15)
            return;
        QCoreApplication::processEvents();
        m_clock.start();
    }

private:
    QElapsedTimer m_clock;
};

// Waits (untimed) until the scheduler has no job left, at most ten minutes.
void waitForEmptyQueues()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 600000) {
        QProcess lpstat;
        lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-o")});
        lpstat.waitForFinished();
        if (lpstat.readAllStandardOutput().trimmed().isEmpty())
            return;
        QThread::msleep(250);
    }
}

// The whole print run as Qt's print engine makes it: a QPrinter of the queue in full page
// mode, the inlay laid out in its pixels, every page painted on it; ending the painter
// hands the job over.
bool printThroughQt(const QString& queue, TForm1& w, InlayObserver& pump, QString* error)
{
    const MainState& state = w.state();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(queue);
    printer.setDocName(QStringLiteral("bench_print Qt"));
    const QSizeF portrait(std::min(state.pageWidth, state.pageLength), std::max(state.pageWidth, state.pageLength));
    printer.setPageSize(QPageSize(portrait, QPageSize::Millimeter));
    printer.setPageOrientation(state.pageWidth >= state.pageLength ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setFullPage(true);
    BuildTarget target;
    target.dotsPerInch = printer.resolution();
    target.printing = true;
    target.printerInlayRect =
        printerInlayRect(state.marginLeft, state.marginTop, printer.resolution(), printer.resolution(), QPointF());
    target.firstPrinted = 1;
    target.lastPrinted = w.pages().pageCount();
    PageStore laidOut;
    if (buildInlay(w.inlay(), w.query(), w.lastBuildStatement(), target, laidOut, pump, error) != BuildOutcome::Built)
        return false;
    const PageSet& pages = laidOut.pages();
    QPainter painter;
    if (!painter.begin(&printer)) {
        *error = QStringLiteral("the queue cannot be painted on");
        return false;
    }
    const double scale = printer.logicalDpiX() / 25.4;
    for (int page = 0; page < pages.pageCount(); ++page) {
        if (page > 0)
            printer.newPage();
        PageRenderer::paint(painter, pages, page, scale);
    }
    return painter.end() && printer.printerState() != QPrinter::Error;
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    const int runs = bench::runsArgument(argc, argv, 1);

    if (bench::makeRegisteredCatalogue(home.path(), 100000, 500).isEmpty())
        return 1;
    RegKey(RegRoot::LocalMachine, kProgramKey).writeBool(QStringLiteral("Beep"), false);

    TForm1 w;
    if (!bench::openShown(w))
        return 1;
    w.edtSQL->setText(w.ComposeStatement());
    w.PreviewClick();
    while (!bench::idle(w))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const int pages = w.pages().pageCount();
    std::printf("preview built: %d pages; peak memory so far %ld MB\n", pages, bench::peakMb());

    const QString queue = QStringLiteral("PDF");
    const int queueIndex = int(QPrinterInfo::availablePrinterNames().indexOf(queue));
    if (queueIndex < 0) {
        std::fprintf(stderr, "the CUPS queue PDF is missing: run tools/start-print-server.sh\n");
        return 1;
    }
    EventPump pump;
    QString error;
    MainState& state = w.state();
    std::vector<double> ours, opening, layout, handing, qts;
    for (int i = 0; i < runs; ++i) {
        waitForEmptyQueues();
        QElapsedTimer clock;
        clock.start();
        // The print run as the print dialog's OK makes it.
        PrinterSession session;
        if (!session.open(queueIndex, state.pageWidth, state.pageLength, QStringLiteral("bench_print"), &error)) {
            std::fprintf(stderr, "opening the queue failed: %s\n", qPrintable(error));
            return 1;
        }
        const double opened = clock.nsecsElapsed() / 1e6;
        const PrinterGeometry g = session.geometry();
        BuildTarget target;
        target.dotsPerInch = g.xDpi;
        target.printerOffset = g.offset.toPoint();
        target.printing = true;
        target.printerInlayRect = printerInlayRect(state.marginLeft, state.marginTop, g.xDpi, g.yDpi, g.offset);
        target.firstPrinted = 1;
        target.lastPrinted = pages;
        PageStore run;
        if (buildInlay(w.inlay(), w.query(), w.lastBuildStatement(), target, run, pump, &error) !=
            BuildOutcome::Built) {
            std::fprintf(stderr, "print layout failed: %s\n", qPrintable(error));
            return 1;
        }
        const double laidOut = clock.nsecsElapsed() / 1e6;
        const std::atomic<bool> stop = false;
        if (!session.print(run.pages(), {1, pages, 1}, stop, &error)) {
            std::fprintf(stderr, "print failed: %s\n", qPrintable(error));
            return 1;
        }
        const double handed = clock.nsecsElapsed() / 1e6;
        ours.push_back(handed);
        opening.push_back(opened);
        layout.push_back(laidOut - opened);
        handing.push_back(handed - laidOut);

        waitForEmptyQueues();
        clock.restart();
        if (!printThroughQt(queue, w, pump, &error)) {
            std::fprintf(stderr, "printing through Qt's engine failed: %s\n", qPrintable(error));
            return 1;
        }
        qts.push_back(clock.nsecsElapsed() / 1e6);
        std::printf("run %d: our print run %.0f ms (open %.0f, layout %.0f, PDF and hand-over %.0f); Qt's engine "
                    "%.0f ms\n",
                    i + 1, ours.back(), opening.back(), layout.back(), handing.back(), qts.back());
        std::fflush(stdout);
    }
    waitForEmptyQueues();
    using bench::median;
    std::printf("print run of %d pages to the queue %s until handed over: median %.0f ms of %d (target 1000 ms); "
                "open %.0f ms, layout %.0f ms, PDF and hand-over %.0f ms\n",
                pages, qPrintable(queue), median(ours), runs, median(opening), median(layout), median(handing));
    std::printf("Qt's print engine, the whole job (printer opened, laid out, painted, handed over): median %.0f ms; "
                "ratio ours / Qt's, whole against whole, %.2f\n",
                median(qts), median(ours) / median(qts));
    std::printf("peak memory %ld MB (target 300 MB)\n", bench::peakMb());
    return 0;
}
