// Times the program's start-up on a generated catalogue of 100,000 tracks (or as many as
// given) in 500 volumes: from the start of main to the main window shown (the splash
// timer aside), and on to its volume list filled. Run by hand: bench_startup [runs] [tracks]
// Uses the platform Qt picks (set QT_QPA_PLATFORM=offscreen without a display).
#include "app/Splash.h"
#include "bench/BenchSupport.h"
#include "bench/Median.h"
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "ui/MainFormU.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QElapsedTimer appTimer;
    appTimer.start();
    QApplication app(argc, argv);
    const double appInit = appTimer.nsecsElapsed() / 1e6;
    // The first run is the cold start; the warm median takes at least five more.
    const int runs = std::max(tarnwick::bench::kMinRuns + 1, tarnwick::bench::runsArgument(argc, argv, 1, 6));
    const qint64 tracks = argc > 2 ? std::max(1LL, atoll(argv[2])) : 100000;

    if (tarnwick::bench::makeRegisteredCatalogue(home.path(), tracks, 500).isEmpty())
        return 1;
    std::vector<double> warm;
    double first = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto* splash = new tarnwick::TfrmSplash;
        splash->show();
        QCoreApplication::processEvents();
        tarnwick::TForm1 window;
        window.SetSplash(splash);
        if (!window.OpenCatalogueAtStart())
            return 1;
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return 1;
        const double ms = timer.nsecsElapsed() / 1e6;
        if (run == 0)
            first = ms;
        else
            warm.push_back(ms);
        const int entriesWhenShown = window.ComboBox1->count();
        while (window.ComboBox1->count() < 2)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::printf("run %d: main window shown after %.1f ms with %d volume list entries; all %d entries after "
                    "%.1f ms\n",
                    run + 1, ms, entriesWhenShown, window.ComboBox1->count(), timer.nsecsElapsed() / 1e6);
        delete window.splash();
    }
    // A real start is the first, cold run plus the application object.
    std::printf("start-up to main window shown, %lld tracks: cold %.1f ms + %.1f ms for the application object, "
                "warm median of %d %.1f ms; ratio of the cold start to the target 500 ms %.2f\n",
                tracks, first, appInit, runs - 1, tarnwick::bench::median(warm), (first + appInit) / 500.0);
    return 0;
}
