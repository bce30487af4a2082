// `tarnwick --export` in each format and `tarnwick --pdf` on a generated catalogue of
// 1,000,000 tracks (or as many as given), whole process against whole process: the
// seconds and the peak resident memory of each run (the kernel's count for the child,
// as /usr/bin/time -v reports it), beside the SQLite shell writing the same tracks as
// CSV, the way a user of it does (sqlite3 -csv data.db "SELECT ..." > file). The runs go
// in turns, format after format and then the shell, and the medians of each are printed
// with the memory targets: 60 MB for text, CSV, HTML, RTF and PDF, 150 MB for the
// spreadsheet. Before the figures count, the text file and the shell's file are checked
// to hold one line a track.
//
// Run by hand: bench_batch [runs] [tracks]   (defaults: 5 runs, 1000000 tracks)
#include "bench/Median.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

struct Measured {
    bool ok = false;
    double seconds = 0;
    double peakMb = 0;
};

// Runs program with arguments and environment, its standard output to outputFile when
// given; the wall time and the child's peak resident memory.
Measured runMeasured(const QString& program, const QStringList& arguments, const QStringList& environment,
                     const QString& outputFile = QString())
{
    std::vector<std::string> args{program.toStdString()};
    for (const QString& a : arguments)
        args.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (const QString& e : environment)
        env.push_back(e.toStdString());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = outputFile.toStdString();
    if (!outputFile.isEmpty())
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Measured m;
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        return m;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return m;
    m.seconds = clock.nsecsElapsed() / 1e9;
    m.peakMb = usage.ru_maxrss / 1024.0;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!m.ok)
        std::fprintf(stderr, "%s %s failed (status %d)\n", argv[0], qPrintable(arguments.join(u' ')), status);
    return m;
}

qint64 lineCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    qint64 lines = 0;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 20);
        lines += chunk.count('\n');
    }
    return lines;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = bench::runsArgument(argc, argv, 1);
    const qint64 tracks = argc > 2 ? std::max(1000LL, atoll(argv[2])) : 1000000;

    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    system.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    system.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QStringList environment = system.toStringList();

    const QString db = home.filePath(QStringLiteral("data.db"));
    const Measured made = runMeasured(QStringLiteral(MAKECATALOGUE_PROGRAM),
                                      {QStringLiteral("--generate"), QString::number(tracks),
                                       QStringLiteral("--volumes"), QString::number(std::max<qint64>(1, tracks / 200)),
                                       QStringLiteral("--force"), QStringLiteral("--register"), db},
                                      environment);
    if (!made.ok)
        return 1;
    std::printf("catalogue of %lld tracks made in %.1f s\n", tracks, made.seconds);

    struct Job {
        const char* name;
        QStringList arguments; // empty: the SQLite shell
        QString file;
        double targetMb;
    };
    const QString program = QStringLiteral(TARNWICK_PROGRAM);
    const auto exportTo = [&](const char* file) {
        const QString path = home.filePath(QLatin1String(file));
        return Job{file, {QStringLiteral("--export"), path}, path, 60};
    };
    std::vector<Job> jobs{exportTo("inlay.txt"), exportTo("inlay.csv"), exportTo("inlay.html"),
                          exportTo("inlay.xls"), exportTo("inlay.doc"), exportTo("inlay.pdf")};
    jobs[3].targetMb = 150;
    const QString pdf = home.filePath(QStringLiteral("pdf-option.pdf"));
    jobs.push_back(Job{"--pdf", {QStringLiteral("--pdf"), pdf}, pdf, 60});
    const QString shellFile = home.filePath(QStringLiteral("sqlite3.csv"));
    jobs.push_back(Job{"sqlite3 -csv", {}, shellFile, 0});

    std::map<std::string, std::vector<double>> seconds, peaks;
    for (int run = 0; run < runs; ++run) {
        std::printf("run %d:", run + 1);
        for (const Job& job : jobs) {
            const Measured m = job.arguments.isEmpty()
                                   ? runMeasured(QStringLiteral("/usr/bin/sqlite3"),
                                                 {QStringLiteral("-csv"), db,
                                                  QStringLiteral("SELECT Artist, Title FROM data ORDER BY Artist")},
                                                 environment, job.file)
                                   : runMeasured(program, job.arguments, environment);
            if (!m.ok)
                return 1;
            seconds[job.name].push_back(m.seconds);
            peaks[job.name].push_back(m.peakMb);
            std::printf("  %s %.2f s %.0f MB", job.name, m.seconds, m.peakMb);
            std::fflush(stdout);
        }
        std::printf("\n");
    }

    const qint64 ours = lineCount(jobs[0].file);
    const qint64 theirs = lineCount(shellFile);
    if (ours != tracks || theirs != tracks) {
        std::printf("the files do not hold one line a track (text %lld, sqlite3 %lld of %lld): the figures compare "
                    "unlike work\n",
                    ours, theirs, tracks);
        return 1;
    }
    const double shellSeconds = bench::median(seconds["sqlite3 -csv"]);
    const double shellPeak = bench::median(peaks["sqlite3 -csv"]);
    std::printf("medians of %d runs, %lld tracks (one line a track in the text file and in the shell's):\n", runs,
                tracks);
    for (const Job& job : jobs) {
        const double s = bench::median(seconds[job.name]);
        const double mb = bench::median(peaks[job.name]);
        if (job.arguments.isEmpty()) {
            std::printf("  %-12s %7.2f s  peak %6.1f MB  %7.1f MB file\n", job.name, s, mb,
                        QFileInfo(job.file).size() / 1048576.0);
            continue;
        }
        std::printf("  %-12s %7.2f s  peak %6.1f MB (target %.0f MB: %s)  %7.1f MB file;  ratio to sqlite3 -csv: "
                    "time %.2f, memory %.2f\n",
                    job.name, s, mb, job.targetMb, mb <= job.targetMb ? "met" : "MISSED",
                    QFileInfo(job.file).size() / 1048576.0, s / shellSeconds, mb / shellPeak);
    }
    return 0;
}
