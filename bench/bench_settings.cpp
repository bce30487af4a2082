// Times the reading of large settings files and statement files, the medians of several
// runs with the peak memory:
// - sql.ini with 5,000, 10,000 and 20,000 statements: the file read, and the Load window
//   filled from it (as the SQL builder's Load opens it);
// - system.reg holding the program's 31 values below a body of comment lines, and below a
//   body of lines that cannot be parsed: all values loaded as at a start, with the lines
//   the load reports.
// Run by hand: bench_settings [runs] [megabytes of filler]
// Uses the platform Qt picks (set QT_QPA_PLATFORM=offscreen without a display).
#include "bench/BenchSupport.h"
#include "bench/Median.h"
#include "catalogue/SavedStatements.h"
#include "core/settings/Registry.h"
#include "core/settings/StoredSettings.h"
#include "ui/ULoadSQL.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

using tarnwick::bench::median;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

double medianMs(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return median(times);
}

QByteArray statementsFile(int count)
{
    QByteArray out = "[Queries]\n";
    for (int i = 0; i < count; ++i)
        out += "Query number " + QByteArray::number(i) + "=SELECT Volume,Disk,Artist,Title FROM \"data.db\" WHERE "
                                                          "Volume=\"Volume " +
               QByteArray::number(i % 500) + "\" ORDER BY Artist\n";
    return out;
}

// The program's values below `megabytes` of filler lines made by `line`.
QByteArray settingsFile(qint64 megabytes, const std::function<QByteArray(qint64)>& line)
{
    QByteArray out = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick]\n";
    for (qint64 i = 0; out.size() < megabytes * 1024 * 1024; ++i)
        out += line(i);
    out += "\"Left\"=dword:00000007\n\"Font\"=\"Liberation Sans\"\n\"PaperFormat\"=dword:00000001\n";
    return out;
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    const int runs = tarnwick::bench::runsArgument(argc, argv, 1);
    const qint64 megabytes = argc > 2 ? std::max(1LL, atoll(argv[2])) : 93;

    const QString ini = home.filePath(QStringLiteral("sql.ini"));
    for (const int count : {5000, 10000, 20000}) {
        if (!writeFile(ini, statementsFile(count)))
            return 1;
        qsizetype read = 0;
        const double fileMs = medianMs(runs, [&] { read = tarnwick::SavedStatementsFile(ini).read().size(); });
        qsizetype listed = 0;
        const double windowMs = medianMs(runs, [&] {
            tarnwick::TfrmOpenSQL window(ini, {});
            window.LoadStatements();
            listed = window.names().size();
        });
        std::printf("sql.ini, %d statements: read %.1f ms (%lld statements), Load window filled %.1f ms (%lld "
                    "rows); median of %d\n",
                    count, fileMs, static_cast<long long>(read), windowMs, static_cast<long long>(listed), runs);
    }

    const QString systemReg = tarnwick::registry::settingsFolder() + QStringLiteral("/system.reg");
    const struct {
        const char* what;
        std::function<QByteArray(qint64)> line;
    } fillers[] = {
        {"comment lines", [](qint64 i) -> QByteArray { return "; a comment line of some length, number " + QByteArray::number(i) + '\n'; }},
        {"lines that cannot be parsed", [](qint64 i) -> QByteArray { return "junk line " + QByteArray::number(i) + '\n'; }},
    };
    for (const auto& filler : fillers) {
        const QByteArray bytes = settingsFile(megabytes, filler.line);
        if (!QDir().mkpath(tarnwick::registry::settingsFolder()) || !writeFile(systemReg, bytes))
            return 1;
        tarnwick::registry::takeProblems();
        int left = 0;
        qsizetype reported = 0;
        const double ms = medianMs(runs, [&] {
            left = tarnwick::loadStoredSettings().left;
            reported += tarnwick::registry::takeProblems().size();
        });
        std::printf("system.reg of %.1f MB %s: all values loaded in %.1f ms (Left %d), %lld problems reported "
                    "in %d runs, peak memory so far %ld MB\n",
                    bytes.size() / 1048576.0, filler.what, ms, left, static_cast<long long>(reported), runs,
                    tarnwick::bench::peakMb());
    }
    return 0;
}
