// Times the program's start-up on a generated catalogue of 100,000 tracks in 500
// volumes: from the start of main to the main window shown with its volume list
// filled (the splash timer aside). Run by hand: bench_startup [runs]
// Uses the platform Qt picks (set QT_QPA_PLATFORM=offscreen without a display).
#include "app/Splash.h"
#include "bench/BenchSupport.h"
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
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    if (tarnwick::bench::makeRegisteredCatalogue(home.path(), 100000, 500).isEmpty())
        return 1;
    double best = 1e9;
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
        best = std::min(best, ms);
        if (run == 0)
            first = ms;
        std::printf("run %d: main window shown with %d volume list entries after %.1f ms\n", run + 1,
                    window.ComboBox1->count(), ms);
        delete window.splash();
    }
    // A real start is the first, cold run plus the application object.
    std::printf("start-up to main window shown: cold %.1f ms + %.1f ms for the application object, "
                "warm best %.1f ms (target < 500 ms)\n",
                first, appInit, best);
    return 0;
}
