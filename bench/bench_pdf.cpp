// `tarnwick --pdf` against ReportLab on generated catalogues of 100,000 and 1,000,000
// tracks. For each size the catalogue is made by tarnwick-makecatalogue and registered
// in a temporary settings folder; then the program and bench/reportlab_inlay.py write
// the inlay in turns (interleaved, so both see the same machine), and the medians of the
// whole processes' times are compared (target: the program takes at most a third of
// ReportLab's time) with the file sizes (target: no larger than ReportLab's). Before
// the figures count, pdfinfo and pdftotext check that both files hold the same pages
// and the same lines.
//
// Run by hand: bench_pdf [runs] [tracks...]   (defaults: 5 runs, 100000 and 1000000)
#include "bench/Median.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Outcome {
    bool ok = false;
    double seconds = 0;
    QByteArray output;
};

Outcome run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
            int timeoutMs = 30 * 60 * 1000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    Outcome outcome;
    if (!process.waitForStarted() || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        std::fprintf(stderr, "%s did not finish\n", qPrintable(program));
        return outcome;
    }
    outcome.seconds = clock.nsecsElapsed() / 1e9;
    outcome.output = process.readAllStandardOutput();
    outcome.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!outcome.ok)
        std::fprintf(stderr, "%s %s failed with %d\n", qPrintable(program), qPrintable(arguments.join(u' ')),
                     process.exitCode());
    return outcome;
}

int pageCount(const QString& pdf, const QProcessEnvironment& environment)
{
    const Outcome info = run(QStringLiteral("pdfinfo"), {pdf}, environment);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(info.output));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The text lines of the whole file in the order they were written, blanks evened out.
QStringList textLines(const QString& pdf, const QProcessEnvironment& environment)
{
    const Outcome text =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")}, environment);
    QStringList lines;
    for (const QString& line : QString::fromUtf8(text.output).split(u'\n')) {
        const QString simple = line.simplified().remove(u'\f');
        if (!simple.isEmpty())
            lines.append(simple);
    }
    return lines;
}

// Whether both files hold the same pages and lines; says where they differ first.
bool sameContent(const QString& ours, const QString& theirs, const QProcessEnvironment& environment)
{
    const int ourPages = pageCount(ours, environment);
    const int theirPages = pageCount(theirs, environment);
    if (ourPages <= 0 || ourPages != theirPages) {
        std::printf("  pages differ: tarnwick %d, ReportLab %d\n", ourPages, theirPages);
        return false;
    }
    const QStringList a = textLines(ours, environment);
    const QStringList b = textLines(theirs, environment);
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a.at(i) != b.at(i)) {
            std::printf("  line %lld differs:\n    tarnwick:  %s\n    ReportLab: %s\n", qint64(i + 1),
                        qPrintable(a.at(i)), qPrintable(b.at(i)));
            return false;
        }
    }
    if (a.size() != b.size()) {
        std::printf("  line counts differ: tarnwick %lld, ReportLab %lld\n", qint64(a.size()), qint64(b.size()));
        return false;
    }
    std::printf("  same content: %d pages, %lld text lines\n", ourPages, qint64(a.size()));
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = tarnwick::bench::runsArgument(argc, argv, 1);
    QList<qint64> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.append(QByteArray(argv[i]).toLongLong());
    if (sizes.isEmpty())
        sizes = {100000, 1000000};

    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString program = QStringLiteral(TARNWICK_PROGRAM);
    const QString python = QStringLiteral("/usr/bin/python3");
    const QString script = QStringLiteral(REPORTLAB_SCRIPT);

    bool allSame = true;
    for (const qint64 tracks : sizes) {
        const QString db = home.filePath(QStringLiteral("data.db"));
        const QString volumes = QString::number(std::max<qint64>(1, tracks / 200));
        std::printf("%lld tracks:\n", tracks);
        std::fflush(stdout);
        if (!run(QStringLiteral(MAKECATALOGUE_PROGRAM),
                 {QStringLiteral("--generate"), QString::number(tracks), QStringLiteral("--volumes"), volumes,
                  QStringLiteral("--force"), QStringLiteral("--register"), db},
                 environment)
                 .ok)
            return 1;
        const QString ours = home.filePath(QStringLiteral("tarnwick.pdf"));
        const QString theirs = home.filePath(QStringLiteral("reportlab.pdf"));
        std::vector<double> ourTimes;
        std::vector<double> theirTimes;
        for (int i = 0; i < runs; ++i) {
            const Outcome a = run(program, {QStringLiteral("--pdf"), ours}, environment);
            const Outcome b = run(python, {script, db, theirs}, environment);
            if (!a.ok || !b.ok)
                return 1;
            ourTimes.push_back(a.seconds);
            theirTimes.push_back(b.seconds);
            std::printf("  run %d: tarnwick %.2f s, ReportLab %.2f s\n", i + 1, a.seconds, b.seconds);
            std::fflush(stdout);
        }
        allSame = sameContent(ours, theirs, environment) && allSame;
        const double ourMedian = tarnwick::bench::median(ourTimes);
        const double theirMedian = tarnwick::bench::median(theirTimes);
        const qint64 ourSize = QFileInfo(ours).size();
        const qint64 theirSize = QFileInfo(theirs).size();
        std::printf("  median of %d: tarnwick %.2f s, ReportLab %.2f s, ratio %.3f (target <= 0.33)\n", runs, ourMedian,
                    theirMedian, ourMedian / theirMedian);
        std::printf("  file size: tarnwick %lld KB, ReportLab %lld KB, ratio %.3f (target <= 1.0)\n", ourSize / 1024,
                    theirSize / 1024, double(ourSize) / double(theirSize));
        std::fflush(stdout);
    }
    if (!allSame)
        std::printf("the two files differ in content: the figures above compare unlike work\n");
    return allSame ? 0 : 1;
}
