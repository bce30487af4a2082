// tarnwick-scan: reads folders of MP3 files into a catalogue file.
#include "scan/CatalogueScanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <csignal>
#include <cstdio>

#include <signal.h>
#include <unistd.h>

namespace {

const char kUsage[] = "Usage: tarnwick-scan [--volume V] [--disk D] [--register] FOLDER... CATALOGUE.db\n"
                      "       tarnwick-scan --help | --version\n"
                      "\n"
                      "Reads every *.mp3 file under each FOLDER into CATALOGUE.db, replacing the\n"
                      "records of the same volume and disk. CATALOGUE.db is created when missing;\n"
                      "an existing one is written in the table tarnwick reads from it.\n"
                      "\n"
                      "  --volume V   the volume the tracks are filed under (default: the label of the\n"
                      "               medium when FOLDER is where one is mounted, else the folder's name)\n"
                      "  --disk D     the disk the tracks are filed under (default: 1)\n"
                      "  --register   make CATALOGUE.db the catalogue the program opens next\n"
                      "  -h, --help   show this text\n"
                      "  --version    show the version\n";

// Exits with 2 for command-line mistakes. Scan and registration failures go through failure() and
// return 1.
int usageError(const QString& message)
{
    std::fprintf(stderr, "tarnwick-scan: %s\n\n%s", qPrintable(message), kUsage);
    return 2;
}

int failure(const QString& message)
{
    std::fprintf(stderr, "tarnwick-scan: %s\n", qPrintable(message));
    return 1;
}

// The signal that asked the scan to stop (Ctrl+C, or SIGTERM); 0 while none has.
volatile std::sig_atomic_t stopSignal = 0;

// The handler only stores the signal number in a sig_atomic_t. The scan notices it through
// callbacks.stopRequested, which polls stopSignal.
void askToStop(int signal)
{
    stopSignal = signal;
}

// The first Ctrl+C (or SIGTERM) stops the scan at once, leaving the catalogue as it was;
// a second one ends the program as usual.
void stopOnSignals()
{
    struct sigaction action = {};
    action.sa_handler = askToStop;
    // SA_RESETHAND restores the default action once the handler has run. This is what makes a
    // second Ctrl+C end the program.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// "1 track", "2 tracks".
QString tracksText(qint64 n)
{
    return QString::number(n) + (n == 1 ? QStringLiteral(" track") : QStringLiteral(" tracks"));
}

// "3 files skipped", "1 file and 1 folder skipped", "2 folders skipped".
QString skippedText(qint64 files, qint64 folders)
{
    // Picks the singular word only for exactly 1, so 0 reads "0 files".
    const auto counted = [](qint64 n, const char* one, const char* many) -> QString {
        return QString::number(n) + u' ' + QLatin1String(n == 1 ? one : many);
    };
    QString text = counted(files, "file", "files");
    // Without skipped folders the file count is always shown, even as "0 files skipped". With
    // folders but no files, the file part is dropped, giving "2 folders skipped".
    if (folders > 0)
        text = (files > 0 ? text + QStringLiteral(" and ") : QString()) + counted(folders, "folder", "folders");
    return text + QStringLiteral(" skipped");
}

} // namespace

int main(int argc, char* argv[])
{
    namespace scan = tarnwick::scan;
    QCoreApplication app(argc, argv);
    QString volume;
    QString disk = QStringLiteral("1");
    bool doRegister = false;
    QStringList paths;
    QStringList given; // the options seen so far: each may be given once
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == QLatin1String("--version")) {
            std::puts("tarnwick-scan " TARNWICK_VERSION);
            return 0;
        }
        // Only these three options are tracked. --help and --version return immediately, so a
        // repeat of them never matters.
        if (a == QLatin1String("--register") || a == QLatin1String("--volume") || a == QLatin1String("--disk")) {
            if (given.contains(a))
                return usageError(a + QStringLiteral(" is given more than once"));
            given.append(a);
        }
        if (a == QLatin1String("--register")) {
            doRegister = true;
        } else if (a == QLatin1String("--volume") || a == QLatin1String("--disk")) {
            // The value must be non-blank once trimmed, but it is not checked for dashes:
            // "--volume --disk" makes the volume "--disk".
            if (i + 1 >= args.size() || args[i + 1].trimmed().isEmpty())
                return usageError(a + QStringLiteral(" needs a name"));
            (a == QLatin1String("--volume") ? volume : disk) = args[++i].trimmed();
        } else if (a.startsWith(QLatin1String("--"))) {
            return usageError(QStringLiteral("unknown option ") + a);
        } else {
            paths.append(a);
        }
    }
    // The last path is always taken as the catalogue, so at least one folder must come before it.
    if (paths.size() < 2)
        return usageError(QStringLiteral("give at least one FOLDER and the CATALOGUE.db"));

    const QString catalogue = paths.takeLast();
    QList<scan::ScanSource> sources;
    for (const QString& folder : paths) {
        // Every folder is made absolute and cleaned, so defaultVolume and the stored source see
        // the same form however the path was typed.
        const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        // A single --volume names every folder. Without it, each folder gets its own name from
        // defaultVolume, and an empty name stops the program before any scanning.
        const QString name = volume.isEmpty() ? scan::defaultVolume(clean) : volume;
        if (name.isEmpty())
            return usageError(QStringLiteral("'%1' has no name to use as the volume; give --volume").arg(folder));
        sources.append({clean, name, disk});
    }

    // On a terminal the progress line is rewritten in place; in a log every hundredth
    // file and the last one get a line of their own.
    const bool terminal = isatty(fileno(stderr));
    // True while the cursor sits at the end of an unfinished in-place progress line. Skip messages
    // and the failure path use it to start on a fresh line.
    bool progressShown = false;
    scan::ScanCallbacks callbacks;
    callbacks.progress = [&](qint64 done, qint64 toGo) {
        if (terminal) {
            std::fprintf(stderr, "\rScanned %lld, %lld to go ", static_cast<long long>(done),
                         static_cast<long long>(toGo));
            // The last update (toGo 0) ends its line with a newline, so nothing is left
            // half-written.
            progressShown = toGo > 0;
            if (toGo == 0)
                std::fputc('\n', stderr);
        } else if (done % 100 == 0 || toGo == 0) {
            std::fprintf(stderr, "Scanned %lld, %lld to go\n", static_cast<long long>(done),
                         static_cast<long long>(toGo));
        }
        std::fflush(stderr);
    };
    callbacks.skipped = [&](const QString& message) {
        // A leading newline breaks out of a progress line that is still open, so the skip message
        // does not overwrite it.
        std::fprintf(stderr, "%sSkipped %s\n", progressShown ? "\n" : "", qPrintable(message));
        progressShown = false;
    };

    callbacks.stopRequested = [] { return stopSignal != 0; };
    // Handlers are installed only just before scanning. A Ctrl+C during argument parsing therefore
    // still ends the program at once.
    stopOnSignals();

    scan::ScanResult result;
    QString error;
    if (!scan::scanIntoCatalogue(sources, catalogue, callbacks, &result, &error)) {
        if (progressShown)
            std::fputc('\n', stderr);
        failure(error + QStringLiteral("; the catalogue was not changed"));
        // A stop by signal exits with 128 plus the signal number, for example SIGINT (2) gives
        // 130. Any other scan failure exits with 1.
        return stopSignal != 0 ? 128 + int(stopSignal) : 1;
    }
    // The catalogue is registered only after a successful scan.
    if (doRegister && !scan::registerCatalogue(catalogue, &error))
        return failure(QStringLiteral("the catalogue was written but not registered: ") + error);
    const QString path = QFileInfo(catalogue).absoluteFilePath();
    std::printf("%s written to %s (%lld replaced, %s)\n", qPrintable(tracksText(result.recordsWritten)),
                qPrintable(path), static_cast<long long>(result.recordsReplaced),
                qPrintable(skippedText(result.skipped.size() - result.foldersSkipped, result.foldersSkipped)));
    // This extra line appears only when the catalogue was registered, confirming which file opens
    // next.
    if (doRegister)
        std::printf("Registered: tarnwick opens %s when it next starts\n", qPrintable(path));
    return 0;
}
