// Times the print run of the 100,000-track inlay (about 500 pages) to a PDF file through
// the printing path of the Print dialog (a QPrinter writing PDF at 1200 dpi), and its
// peak memory. Run by hand: bench_print [runs]. Uses the platform Qt picks (offscreen
// without a display).
#include "bench/BenchSupport.h"
#include "catalogue/CatalogueQuery.h"
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "report/InlayBuild.h"
#include "report/InlayReport.h"
#include "report/PrintRun.h"
#include "report/engine/PageStore.h"
#include "ui/MainFormU.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <cstdio>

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

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    if (bench::makeRegisteredCatalogue(home.path(), 100000, 500).isEmpty())
        return 1;
    RegKey(RegRoot::LocalMachine, kProgramKey).writeBool(QStringLiteral("Beep"), false);

    TForm1 w;
    if (!w.OpenCatalogueAtStart())
        return 1;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return 1;
    w.edtSQL->setText(w.ComposeStatement());
    w.PreviewClick();
    while (w.StaticText5->text() != QLatin1String("Ready") || !w.GroupBox1->isEnabled())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const int pages = w.pages().pageCount();
    std::printf("preview built: %d pages; peak memory so far %ld MB\n", pages, bench::peakMb());

    const QString pdf = home.filePath(QStringLiteral("inlay.pdf"));
    EventPump pump;
    double best = 1e18;
    QString error;
    MainState& state = w.state();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        // The print run as the print dialog's OK makes it: the report laid out again in
        // the printer's pixels, then the pages painted and handed over.
        PrinterSession session;
        session.openPdfFile(pdf, state.pageWidth, state.pageLength, 1200, QStringLiteral("bench"), &error);
        const PrinterGeometry g = session.geometry();
        BuildTarget target;
        target.dotsPerInch = g.xDpi;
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
        const std::atomic<bool> stop = false;
        if (!session.print(run.pages(), {1, pages, 1}, stop, &error)) {
            std::fprintf(stderr, "print failed: %s\n", qPrintable(error));
            return 1;
        }
        best = std::min(best, clock.nsecsElapsed() / 1e6);
    }
    std::printf("print run of %d pages to PDF at 1200 dpi: %.1f ms best of %d (target 10000 ms), file %lld KB\n", pages,
                best, runs, QFileInfo(pdf).size() / 1024);
    std::printf("peak memory %ld MB (target 300 MB)\n", bench::peakMb());
    return 0;
}
