// tarnwick-scan on a folder of generated MP3 files (default 10,000 in folders of 100,
// each about 42 KB with ID3v2 tags, every tenth without tags so that its name is read).
// The folder is read once to warm the disk cache, then the tool scans it into a new
// catalogue and rescans it (replacing the volume) in turns; the medians of the whole
// process times are printed against the target of 20 s for 10,000 files.
//
// Run by hand: bench_scan [files] [runs]   (defaults: 10000 and 3)
#include "support/Mp3Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double runScan(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(TARNWICK_SCAN), arguments);
    if (!process.waitForStarted() || !process.waitForFinished(10 * 60 * 1000) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "tarnwick-scan failed: %s\n", process.readAllStandardError().constData());
        return -1;
    }
    return clock.nsecsElapsed() / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int files = args.size() > 1 ? args[1].toInt() : 10000;
    const int runs = args.size() > 2 ? args[2].toInt() : 3;
    if (files <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_scan [files] [runs]\n");
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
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

    // Warm the cache: read every byte once.
    QDirIterator it(music, QDir::Files, QDirIterator::Subdirectories);
    QByteArray sink;
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            sink = f.readAll();
    }

    std::vector<double> fresh, rescan;
    for (int r = 0; r < runs; ++r) {
        const QString db = dir.filePath(QStringLiteral("run%1/data.db").arg(r));
        QDir().mkpath(QFileInfo(db).absolutePath());
        const double first = runScan({QStringLiteral("--volume"), QStringLiteral("Bench"), music, db});
        const double second = runScan({QStringLiteral("--volume"), QStringLiteral("Bench"), music, db});
        if (first < 0 || second < 0)
            return 1;
        fresh.push_back(first);
        rescan.push_back(second);
        std::printf("run %d: new catalogue %.2f s, rescan %.2f s\n", r + 1, first, second);
    }
    const double target = 20.0 * files / 10000;
    std::printf("median: new catalogue %.2f s, rescan %.2f s (target %.1f s: %s)\n", median(fresh), median(rescan),
                target, std::max(median(fresh), median(rescan)) < target ? "met" : "MISSED");
    return 0;
}
