// Times the inlay build on a generated catalogue of 100,000 tracks (about 1,000 artists):
//  (a) the floor: plain SQLite stepping the build statement and reading four fields;
//  (b) the whole Preview command until the last page is available and the window is
//      idle again, events pumped as in use, without and with word wrap;
//  (c) the time until page 1 is painted; (d) peak memory;
//  and Esc during a build, a page turn and a zoom.
// Run by hand: bench_build [runs]. Uses the platform Qt picks (offscreen without a display).
#include "bench/BenchSupport.h"
#include "bench/BenchWindow.h"
#include "bench/Median.h"
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "ui/Dialogs.h"
#include "ui/MainFormU.h"
#include "ui/PagePreview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <cstdio>

using namespace tarnwick;

namespace {

double escapeMs(TForm1& w)
{
    QElapsedTimer clock;
    double escAfter = -1;
    auto connection = QObject::connect(&w.pages(), &PageStore::pageAdded, &w, [&](int pages) {
        if (pages == 100 && escAfter < 0) {
            clock.start();
            escAfter = 0;
            QWidget* focus = QApplication::focusWidget();
            QCoreApplication::postEvent(focus ? focus : &w,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        }
    });
    w.PreviewClick();
    bench::waitIdle(w);
    QObject::disconnect(connection);
    return escAfter < 0 ? -1 : clock.nsecsElapsed() / 1e6;
}

double repaintMs(TForm1& w, const std::function<void()>& change)
{
    QElapsedTimer clock;
    clock.start();
    change();
    w.QRPreview1->viewport()->repaint();
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    const int runs = bench::runsArgument(argc, argv, 1);

    const QString db = bench::makeRegisteredCatalogue(home.path(), 100000, 500);
    if (db.isEmpty())
        return 1;
    RegKey program(RegRoot::LocalMachine, kProgramKey);
    program.writeBool(QStringLiteral("Beep"), false);

    TForm1 w;
    if (!bench::openShown(w))
        return 1;
    w.edtSQL->setText(w.ComposeStatement()); // SELECT Volume,Disk,Artist,Title ... ORDER BY Artist
    std::printf("statement: %s\n", qPrintable(w.edtSQL->text()));

    // The floor and the builds in turns, so that each sees the machine the others see.
    std::vector<double> floors, builds[2], paints[2];
    int pageCounts[2] = {0, 0};
    for (int i = 0; i < runs; ++i) {
        floors.push_back(bench::stepMs(db, "SELECT Volume,Disk,Artist,Title FROM data ORDER BY Artist"));
        for (const bool wrap : {false, true}) {
            w.state().wordWrap = wrap;
            double paint = -1;
            builds[wrap].push_back(bench::buildMs(w, &paint));
            paints[wrap].push_back(paint);
            pageCounts[wrap] = w.pages().pageCount();
        }
    }
    const double floor = bench::median(floors);
    std::printf("medians of %d runs:\n(a) plain SQLite, build statement, 4 fields as text: %.1f ms\n", runs, floor);
    for (const bool wrap : {false, true}) {
        const double whole = bench::median(builds[wrap]);
        std::printf("(b) whole build, word wrap %s: %.1f ms for %d pages, ratio to (a) %.2f (target %.1f)\n",
                    wrap ? "on " : "off", whole, pageCounts[wrap], whole / floor, wrap ? 6.0 : 3.0);
        std::printf("(c) page 1 painted after %.1f ms (target 150 ms)\n", bench::median(paints[wrap]));
    }
    std::printf("(d) peak memory %ld MB (target 200 MB)\n", bench::peakMb());

    w.state().wordWrap = false;
    const double esc = escapeMs(w);
    std::printf("Esc after 100 pages: idle again after %.1f ms (target 100 ms), preview %s\n", esc,
                w.QRPreview1->isVisible() ? "still shown" : "hidden");

    // Esc while the engine works inside a statement that never ends (counting it).
    const QString statement = w.edtSQL->text();
    w.edtSQL->setText(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                                     "SELECT x AS Artist, x AS Title FROM c"));
    QElapsedTimer escClock;
    QTimer::singleShot(50, &w, [&] {
        escClock.start();
        QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    ui::testing::setHeadless(true); // the "cancelled" message is recorded, not shown
    w.PreviewClick();
    const double stopped = escClock.nsecsElapsed() / 1e6;
    ui::testing::setHeadless(false);
    std::printf("Esc inside an endless statement: stopped after %.1f ms (target 100 ms)\n", stopped);
    w.edtSQL->setText(statement);

    w.PreviewClick();
    bench::waitIdle(w);
    double turn = 0, zoom = 0;
    for (int i = 0; i < 20; ++i) {
        turn = std::max(turn, repaintMs(w, [&] { w.QRPreview1->setPageNumber(2 + i * 20); }));
        zoom = std::max(zoom, repaintMs(w, [&] { w.QRPreview1->setZoom(50 + i * 10); }));
    }
    std::printf("page turn repaint worst %.2f ms, zoom repaint worst %.2f ms (target 16 ms)\n", turn, zoom);
    return 0;
}
