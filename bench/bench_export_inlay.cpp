// Times Save Report As on a generated catalogue of 100,000 tracks: for each of the five
// formats the whole command, from the file name chosen to the confirmation (the last
// build's statement run again, every track line laid out and written), and the file's
// size; the medians of at least five runs, the formats in turns. Run by hand:
// bench_export_inlay [runs]. Uses the platform Qt picks (offscreen
// without a display); the save dialog is answered by the program's test seam.
#include "bench/BenchSupport.h"
#include "bench/BenchWindow.h"
#include "bench/Median.h"
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "ui/Dialogs.h"
#include "ui/MainFormU.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace tarnwick;

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    const int runs = bench::runsArgument(argc, argv, 1);

    const QString db = bench::makeRegisteredCatalogue(home.path(), 100000, 500);
    if (db.isEmpty())
        return 1;
    RegKey(RegRoot::LocalMachine, kProgramKey).writeBool(QStringLiteral("Beep"), false);

    TForm1 w;
    if (!bench::openShown(w))
        return 1;
    w.edtSQL->setText(w.ComposeStatement());
    w.PreviewClick();
    while (!bench::idle(w))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("inlay: %d pages\n", w.pages().pageCount());

    ui::testing::setHeadless(true);
    const struct {
        const char* name;
        QAction* command;
        const char* file;
    } formats[] = {{"text", w.Textfile1, "inlay.txt"},
                   {"CSV", w.CSVFile1, "inlay.csv"},
                   {"HTML", w.HTMLFile1, "inlay.htm"},
                   {"spreadsheet", w.ExcelFile1, "inlay.xls"},
                   {"word processor", w.WordFile1, "inlay.doc"}};
    std::vector<double> times[std::size(formats)];
    for (int i = 0; i < runs; ++i) {
        for (std::size_t f = 0; f < std::size(formats); ++f) {
            // A new file each time: replacing one would ask first.
            const QString path = home.filePath(QLatin1String(formats[f].file));
            QFile::remove(path);
            ui::testing::queueFileName(path);
            QElapsedTimer clock;
            clock.start();
            formats[f].command->trigger();
            times[f].push_back(clock.nsecsElapsed() / 1e6);
            const QList<ui::Message> said = ui::testing::takeMessages();
            if (said.size() != 1 || !said.first().text.startsWith(QLatin1String("Report saved as "))) {
                std::printf("%s: the export did not confirm (%s)\n", formats[f].name,
                            said.isEmpty() ? "nothing said" : qPrintable(said.first().text));
                return 1;
            }
        }
    }
    std::printf("medians of %d runs, the formats in turns:\n", runs);
    for (std::size_t f = 0; f < std::size(formats); ++f)
        std::printf("%-15s %8.1f ms (target 2000 ms), %.1f MB\n", formats[f].name, bench::median(times[f]),
                    QFileInfo(home.filePath(QLatin1String(formats[f].file))).size() / 1048576.0);
    std::printf("peak memory %ld MB\n", bench::peakMb());
    return 0;
}
