// The Preview command on a generated catalogue of a million tracks (or as many as given):
//  (a) the floor: plain SQLite stepping the window's statement narrowed to the fields the
//      build reads (SELECT Artist, Title ... ORDER BY Artist) and reading them as text, on
//      one connection; the whole statement (SELECT *, every field) beside it;
//  (b) the whole build until the window is idle again, as a ratio to (a);
//  (c) the time until page 1 is painted; (d) the peak memory of the builds;
//  (a) to (c) are medians of at least five runs, floor and build in turns;
//  (e) Esc pressed at several moments: while SQLite sorts, while the draft page is shown
//      and the records are counted, and while pages are laid out; the time from the key
//      to the window idle again; (f) the window closed while SQLite sorts.
// Run by hand: bench_million [tracks] [runs]. Uses the platform Qt picks (offscreen without a display).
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
#include <QFile>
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

// Peak resident memory since the last reset, MB (the kernel's high-water mark).
long peakSinceResetMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
    }
    return -1;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Presses Esc `afterMs` into a build (or when `atPage` pages are laid out); the time from
// the key to the window idle again, and what the build was doing then.
double escapeMs(TForm1& w, int afterMs, int atPage, QString* stage)
{
    QElapsedTimer clock;
    bool sent = false;
    auto press = [&] {
        if (sent)
            return;
        sent = true;
        const PageStore& pages = w.pages();
        if (pages.pageCount() == 0)
            *stage = QStringLiteral("finding page 1's records");
        else if (pages.showsDraft())
            *stage = QStringLiteral("page 1 drafted; statement sorting, records counted beside it");
        else
            *stage = QStringLiteral("laying out page %1").arg(pages.pageCount() + 1);
        clock.start();
        QWidget* focus = QApplication::focusWidget();
        QCoreApplication::postEvent(focus ? focus : &w,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    };
    QMetaObject::Connection connection;
    if (atPage > 0) {
        connection = QObject::connect(&w.pages(), &PageStore::pageAdded, &w, [&](int pages) {
            if (pages >= atPage && !w.pages().showsDraft())
                press();
        });
    } else {
        QTimer::singleShot(afterMs, &w, press);
    }
    ui::testing::setHeadless(true); // the "cancelled" message is recorded, not shown
    w.PreviewClick();
    bench::waitIdle(w);
    const double ms = sent ? clock.nsecsElapsed() / 1e6 : -1;
    ui::testing::setHeadless(false);
    ui::testing::takeMessages();
    QObject::disconnect(connection);
    return ms;
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    const qint64 tracks = argc > 1 ? std::max(1000LL, atoll(argv[1])) : 1000000;

    QElapsedTimer making;
    making.start();
    const QString db = bench::makeRegisteredCatalogue(home.path(), tracks, 500);
    if (db.isEmpty())
        return 1;
    std::printf("catalogue of %lld tracks made in %.1f s\n", tracks, making.elapsed() / 1000.0);
    RegKey program(RegRoot::LocalMachine, kProgramKey);
    program.writeBool(QStringLiteral("Beep"), false);

    const int runs = bench::runsArgument(argc, argv, 2);

    TForm1 w;
    if (!bench::openShown(w))
        return 1;
    std::printf("statement: %s\n", qPrintable(w.edtSQL->text()));

    QCoreApplication::processEvents();
    resetPeak();
    const long before = peakSinceResetMb();
    std::vector<double> floors, wholeFloors, builds, paints;
    for (int run = 0; run < runs; ++run) {
        floors.push_back(bench::stepMs(db, "SELECT Artist, Title FROM data ORDER BY Artist"));
        wholeFloors.push_back(bench::stepMs(db, "SELECT * FROM data ORDER BY Artist"));
        double paint = -1;
        builds.push_back(bench::buildMs(w, &paint));
        paints.push_back(paint);
        std::printf("run %d: floor %.1f ms (SELECT * %.1f ms), build %.1f ms, page 1 painted after %.1f ms\n", run + 1,
                    floors.back(), wholeFloors.back(), builds.back(), paints.back());
        std::fflush(stdout);
    }
    const long peak = peakSinceResetMb();
    const double floor = bench::median(floors);
    const double wholeFloor = bench::median(wholeFloors);
    const double whole = bench::median(builds);
    const double paint = bench::median(paints);
    std::printf("medians of %d runs, floor and build in turns:\n", runs);
    std::printf("(a) plain SQLite stepping SELECT Artist, Title ... ORDER BY Artist, the fields the build reads, as "
                "text: %.1f ms (SELECT *, every field: %.1f ms)\n",
                floor, wholeFloor);
    std::printf("(b) whole build: %.1f ms for %d pages, ratio to (a) %.2f (target 3.0); to stepping SELECT * %.2f\n",
                whole, w.pages().pageCount(), whole / floor, whole / wholeFloor);
    std::printf("(c) page 1 painted after %.1f ms, ratio to the target 300 ms %.2f; draft page 1 %s the final one\n",
                paint, paint / 300.0, w.pages().draftDiffered() ? "DIFFERED from" : "equal to");
    std::printf("(d) peak memory %ld MB (%ld MB before the builds), ratio to the target 250 MB %.2f\n", peak, before,
                peak / 250.0);

    struct Moment {
        int afterMs;
        int atPage;
    };
    double worst = 0;
    for (const Moment m : {Moment{5, 0}, Moment{60, 0}, Moment{200, 0}, Moment{450, 0}, Moment{700, 0}, Moment{0, 50},
                           Moment{0, 2000}, Moment{0, 4500}}) {
        QString stage;
        const double ms = escapeMs(w, m.afterMs, m.atPage, &stage);
        worst = std::max(worst, ms);
        if (m.atPage > 0)
            std::printf("(e) Esc at page %d (%s): idle after %.1f ms\n", m.atPage, qPrintable(stage), ms);
        else
            std::printf("(e) Esc %d ms into the build (%s): idle after %.1f ms\n", m.afterMs, qPrintable(stage), ms);
    }
    std::printf("(e) worst Esc %.1f ms, ratio to the target 100 ms %.2f\n", worst, worst / 100.0);

    // (f) The window closed while SQLite sorts: the build stops and the window goes.
    QElapsedTimer closing;
    QTimer::singleShot(300, &w, [&] {
        closing.start();
        w.close();
    });
    ui::testing::setHeadless(true);
    w.PreviewClick();
    while (w.isVisible())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("(f) window closed 300 ms into a build: gone after %.1f ms, ratio to the target 100 ms %.2f\n",
                closing.nsecsElapsed() / 1e6, closing.nsecsElapsed() / 1e8);
    return 0;
}
