// tarnwick-scan on a folder of generated MP3 files (default 10,000 in folders of 100,
// each about 42 KB with ID3v2 tags, every tenth without tags so that its name is read),
// against the same work written with mutagen (bench/mutagen_scan.py, run with
// /usr/bin/python3 and Debian's python3-mutagen), which writes the same rows.
// Each run goes in turns: cold (the system's page cache dropped before each scan, so the
// files come from the disk), the tool and then the script into new catalogues; then warm
// (the files in the cache), the tool and the script into new catalogues, and each again
// over its own catalogue (the volume replaced). The medians of the whole process times
// are printed, the tool's against the target of 20 s for 10,000 files and as ratios to
// mutagen's. Dropping the cache needs root (echo 3 > /proc/sys/vm/drop_caches); where
// that is refused the cold runs are left out and the bench says so. Before the figures
// count, both catalogues are checked to hold the same rows.
//
// First, apart: two files of 5 GB named .mp3 (sparse, so they take no room), one of zeros
// and one whose frames are all at its start, each scanned alone into a new catalogue; the
// median time and the largest memory of the tool, against a target of 2 s per file.
//
// Run by hand: bench_scan [files] [runs]   (defaults: 10000 and 5)
#include "bench/Median.h"
#include "support/Mp3Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

// A whole process's seconds; -1 after printing why it failed.
double runTimed(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels); // what it says is shown only when it fails
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(30 * 60 * 1000) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed: %s\n", qPrintable(program), qPrintable(arguments.join(u' ')),
                     process.readAll().constData());
        return -1;
    }
    return clock.nsecsElapsed() / 1e9;
}

double toolScan(const QString& music, const QString& db)
{
    return runTimed(QStringLiteral(TARNWICK_SCAN), {QStringLiteral("--volume"), QStringLiteral("Bench"), music, db});
}

double mutagenScan(const QString& music, const QString& db)
{
    return runTimed(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(MUTAGEN_SCRIPT), QStringLiteral("Bench"), music, db});
}

// Empties the system's page cache; false (with the reason in *why) where that is refused.
bool dropCaches(QString* why)
{
    ::sync();
    QFile control(QStringLiteral("/proc/sys/vm/drop_caches"));
    if (!control.open(QIODevice::WriteOnly) || control.write("3\n") != 2 || !control.flush()) {
        *why = control.errorString();
        return false;
    }
    return true;
}

// Every row of the catalogue's table, its fields joined, sorted by file name; the
// duration apart (TagLib and mutagen may round a length a second apart).
QStringList catalogueRows(const QString& db, QStringList* durations)
{
    QStringList rows;
    sqlite3* handle = nullptr;
    sqlite3_stmt* st = nullptr;
    const char* sql = "SELECT Volume, Disk, Artist, Title, FileName, Filesize, Bitrate, Frequency, Layer, ID3Artist, "
                      "ID3Title, ID3Album, ID3Year, ID3Comment, Duration FROM data ORDER BY FileName";
    if (sqlite3_open_v2(QFile::encodeName(db).constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(handle, sql, -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList fields;
            for (int c = 0; c < 14; ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                fields.append(text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
            }
            rows.append(fields.join(u'|'));
            durations->append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 14))));
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(handle);
    return rows;
}

bool sameRows(const QString& ours, const QString& theirs)
{
    QStringList ourDurations, theirDurations;
    const QStringList a = catalogueRows(ours, &ourDurations);
    const QStringList b = catalogueRows(theirs, &theirDurations);
    if (a.isEmpty() || a.size() != b.size()) {
        std::printf("row counts differ: tarnwick-scan %lld, mutagen %lld\n", qint64(a.size()), qint64(b.size()));
        return false;
    }
    qsizetype durationsApart = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            std::printf("rows differ:\n  tarnwick-scan: %s\n  mutagen:       %s\n", qPrintable(a[i]), qPrintable(b[i]));
            return false;
        }
        durationsApart += ourDurations[i] != theirDurations[i];
    }
    std::printf("same rows in both catalogues: %lld tracks (durations a second apart in %lld)\n", qint64(a.size()),
                qint64(durationsApart));
    return true;
}

// The scan of one large file named .mp3 (5 GB, sparse): zeros, or frames at its start and
// zeros after them. False after printing why it could not be made or scanned.
bool benchLargeFiles(const QTemporaryDir& dir, int runs)
{
    constexpr qint64 kSize = 5LL << 30;
    std::map<std::string, std::vector<double>> times;
    for (const char* content : {"zeros", "frames"}) {
        const QString folder = dir.filePath(QStringLiteral("Large-%1").arg(QLatin1String(content)));
        const QString path = folder + QStringLiteral("/large.mp3");
        const bool made = std::string(content) == "zeros"
                              ? QDir().mkpath(folder) && QFile(path).open(QIODevice::WriteOnly)
                              : tarnwick::test::writeMp3(path, 100, 128, 44100, false);
        if (!made || !QFile(path).resize(kSize)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return false;
        }
        for (int r = 0; r < runs; ++r) {
            const QString db = folder + QStringLiteral("/run%1.db").arg(r);
            // The file of zeros holds no track, so the tool fails on it; its time counts.
            QProcess process;
            process.setProcessChannelMode(QProcess::MergedChannels);
            QElapsedTimer clock;
            clock.start();
            process.start(QStringLiteral(TARNWICK_SCAN),
                          {QStringLiteral("--volume"), QStringLiteral("Bench"), folder, db});
            if (!process.waitForFinished(30 * 60 * 1000))
                return false;
            times[content].push_back(clock.nsecsElapsed() / 1e9);
        }
    }
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("one file of 5 GB named .mp3, medians of %d runs (target 2 s): zeros %.2f s, frames then zeros "
                "%.2f s; largest memory of a scan %.0f MB\n",
                runs, bench::median(times["zeros"]), bench::median(times["frames"]), usage.ru_maxrss / 1024.0);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int files = args.size() > 1 ? args[1].toInt() : 10000;
    const int runs = bench::runsArgument(argc, argv, 2);
    if (files <= 0) {
        std::fprintf(stderr, "usage: bench_scan [files] [runs]\n");
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    if (!benchLargeFiles(dir, runs))
        return 1;
    const QString music = dir.filePath(QStringLiteral("Collection"));
    QElapsedTimer clock;
    clock.start();
    qint64 bytes = 0;
    for (int i = 0; i < files; ++i) {
        const QString artist = QStringLiteral("Artist %1").arg(i % 997);
        const QString title = QStringLiteral("Title %1").arg(i);
        const QString path =
            QStringLiteral("%1/CD %2/%3 - %4.mp3").arg(music).arg(i / 100, 3, 10, QLatin1Char('0')).arg(artist, title);
        tarnwick::test::Mp3Tags tags;
        if (i % 10 != 0)
            tags = {artist, title, QStringLiteral("Album %1").arg(i / 100), QStringLiteral("bench"), 2000u + i % 25};
        if (!tarnwick::test::writeMp3(path, 100, 128, 44100, false, tags)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        bytes += QFileInfo(path).size();
    }
    std::printf("%d files, %.0f MB written in %.1f s\n", files, bytes / 1e6, clock.nsecsElapsed() / 1e9);

    QString why;
    const bool cold = dropCaches(&why);
    if (!cold)
        std::printf("cold runs skipped: the page cache cannot be dropped (%s); run as root for them\n",
                    qPrintable(why));

    std::map<std::string, std::vector<double>> times;
    const auto add = [&times](const char* what, double seconds) {
        times[what].push_back(seconds);
        std::printf("  %s %.2f s", what, seconds);
        std::fflush(stdout);
        return seconds >= 0;
    };
    QString ours, theirs;
    for (int r = 0; r < runs; ++r) {
        const QString folder = dir.filePath(QStringLiteral("run%1").arg(r));
        QDir().mkpath(folder);
        const auto db = [&](const char* name) {
            return QStringLiteral("%1/%2/data.db").arg(folder, QString::fromLatin1(name));
        };
        for (const char* name : {"cold-tool", "cold-mutagen", "tool", "mutagen"})
            QDir().mkpath(QFileInfo(db(name)).absolutePath());
        std::printf("run %d:", r + 1);
        bool ok = true;
        if (cold) {
            ok = ok && dropCaches(&why) && add("cold tool", toolScan(music, db("cold-tool")));
            ok = ok && dropCaches(&why) && add("cold mutagen", mutagenScan(music, db("cold-mutagen")));
        }
        ok = ok && add("tool", toolScan(music, db("tool")));
        ok = ok && add("mutagen", mutagenScan(music, db("mutagen")));
        ok = ok && add("tool rescan", toolScan(music, db("tool")));
        ok = ok && add("mutagen rescan", mutagenScan(music, db("mutagen")));
        std::printf("\n");
        if (!ok)
            return 1;
        ours = db("tool");
        theirs = db("mutagen");
    }
    const bool same = sameRows(ours, theirs);

    const double target = 20.0 * files / 10000;
    const auto line = [&](const char* label, const char* tool, const char* peer) {
        const double a = bench::median(times[tool]);
        const double b = bench::median(times[peer]);
        std::printf("  %-28s tarnwick-scan %6.2f s (target %.1f s: %s), mutagen %6.2f s, ratio %.2f\n", label, a,
                    target, a < target ? "met" : "MISSED", b, a / b);
    };
    std::printf("medians of %d runs, %d files:\n", runs, files);
    if (cold)
        line("cold cache, new catalogue", "cold tool", "cold mutagen");
    line("warm cache, new catalogue", "tool", "mutagen");
    line("warm cache, volume replaced", "tool rescan", "mutagen rescan");
    if (!same)
        std::printf("the catalogues differ: the figures above compare unlike work\n");
    return same ? 0 : 1;
}
