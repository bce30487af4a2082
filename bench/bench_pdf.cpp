// `tarnwick --pdf` against ReportLab on generated catalogues of 100,000 and 1,000,000
// tracks, in three writings: Latin letters, Japanese, and mixed (one track in ten each in
// Japanese, Hebrew, Arabic and Cyrillic). For each size the catalogues are made by
// tarnwick-makecatalogue and registered in temporary settings folders of their own;
// then the program and bench/reportlab_inlay.py write the inlays in turns (interleaved,
// so all see the same machine), and the medians of the whole processes' times are
// compared:
// - Latin: the program against ReportLab (target: at most a quarter of its time), against
//   the floor of any writer of these pages, SQLite stepping the two fields the lines are
//   made of in the build's order (target: at most twice as long; the floor leaves out
//   compressing the pages, so it is the stricter one), and the file sizes (target: no
//   larger than ReportLab's);
// - Japanese: at most a third of ReportLab's time and no larger a file, ReportLab embedding
//   Droid Sans Fallback as its users do for such a catalogue (it draws every character
//   in the one face it is given);
// - mixed: the program against its own Latin run (target: at most 1.3 times as long).
// Every process sees the same fonts: a fontconfig file of the bench's own with Liberation,
// DejaVu and Droid Sans Fallback, so that the program falls back to the face ReportLab
// embeds. Before the figures count, pdfinfo and pdftotext check that the program's and
// ReportLab's files hold the same pages and the same lines.
//
// Run by hand: bench_pdf [runs] [tracks...]   (defaults: 5 runs, 100000 and 1000000)
#include "bench/BenchSupport.h"
#include "bench/Median.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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

// A fontconfig file that sees only the fonts the figures are about.
QString writeFontConfig(const QString& folder)
{
    QDir dir(folder);
    dir.mkpath(QStringLiteral("fonts"));
    for (const char* file : {"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"}) {
        const QString path = QString::fromLatin1(file);
        if (!QFileInfo::exists(path)) {
            std::fprintf(stderr, "%s is missing\n", file);
            return {};
        }
        QFile::link(path, dir.filePath(QStringLiteral("fonts/") + QFileInfo(path).fileName()));
    }
    QFile conf(dir.filePath(QStringLiteral("fonts.conf")));
    if (!conf.open(QIODevice::WriteOnly))
        return {};
    conf.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                              "<dir>%1</dir>\n<cachedir>%2</cachedir>\n"
                              "<include ignore_missing=\"yes\">/etc/fonts/conf.d/30-metric-aliases.conf</include>\n"
                              "<include ignore_missing=\"yes\">/etc/fonts/conf.d/45-latin.conf</include>\n"
                              "<include ignore_missing=\"yes\">/etc/fonts/conf.d/49-sansserif.conf</include>\n"
                              "<include ignore_missing=\"yes\">/etc/fonts/conf.d/60-latin.conf</include>\n"
                              "</fontconfig>\n")
                   .arg(dir.filePath(QStringLiteral("fonts")), dir.filePath(QStringLiteral("cache")))
                   .toUtf8());
    return conf.fileName();
}

struct Kind {
    const char* name;     // as tarnwick-makecatalogue --scripts takes it
    const char* fontFile; // ReportLab's face; null: no ReportLab run
    QProcessEnvironment environment;
    QString db, ours, theirs;
    double target = 0.33; // of ReportLab's time
    std::vector<double> ourTimes, theirTimes, floorTimes;
};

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
    const QString fontConfig = writeFontConfig(home.filePath(QStringLiteral("fonts")));
    if (fontConfig.isEmpty())
        return 1;
    const QString program = QStringLiteral(TARNWICK_PROGRAM);
    const QString python = QStringLiteral("/usr/bin/python3");
    const QString script = QStringLiteral(REPORTLAB_SCRIPT);

    bool allSame = true;
    for (const qint64 tracks : sizes) {
        const QString volumes = QString::number(std::max<qint64>(1, tracks / 200));
        std::printf("%lld tracks:\n", tracks);
        std::fflush(stdout);
        std::vector<Kind> kinds = {
            {"latin", "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", {}, {}, {}, {}, 0.25, {}, {}, {}},
            {"japanese", "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", {}, {}, {}, {}, 0.33, {}, {}, {}},
            {"mixed", nullptr, {}, {}, {}, {}, 0.0, {}, {}, {}},
        };
        for (Kind& kind : kinds) {
            const QString folder = home.filePath(QString::fromLatin1(kind.name));
            QDir().mkpath(folder);
            kind.environment = QProcessEnvironment::systemEnvironment();
            kind.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder);
            kind.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            kind.environment.insert(QStringLiteral("FONTCONFIG_FILE"), fontConfig);
            kind.db = folder + QStringLiteral("/data.db");
            kind.ours = folder + QStringLiteral("/tarnwick.pdf");
            kind.theirs = folder + QStringLiteral("/reportlab.pdf");
            if (!run(QStringLiteral(MAKECATALOGUE_PROGRAM),
                     {QStringLiteral("--generate"), QString::number(tracks), QStringLiteral("--volumes"), volumes,
                      QStringLiteral("--scripts"), QString::fromLatin1(kind.name), QStringLiteral("--force"),
                      QStringLiteral("--register"), kind.db},
                     kind.environment)
                     .ok)
                return 1;
        }
        for (int i = 0; i < runs; ++i) {
            std::printf("  run %d:", i + 1);
            for (Kind& kind : kinds) {
                const Outcome a = run(program, {QStringLiteral("--pdf"), kind.ours}, kind.environment);
                if (!a.ok)
                    return 1;
                kind.ourTimes.push_back(a.seconds);
                std::printf(" %s tarnwick %.2f s", kind.name, a.seconds);
                if (&kind == &kinds.front()) {
                    const double floorMs = tarnwick::bench::stepMs(kind.db, "SELECT Artist, Title FROM data ORDER BY Artist");
                    if (floorMs < 0)
                        return 1;
                    kind.floorTimes.push_back(floorMs / 1000);
                    std::printf(", floor %.2f s", floorMs / 1000);
                }
                if (kind.fontFile) {
                    const Outcome b = run(python,
                                          {script, QStringLiteral("--font"), QString::fromLatin1(kind.fontFile),
                                           kind.db, kind.theirs},
                                          kind.environment);
                    if (!b.ok)
                        return 1;
                    kind.theirTimes.push_back(b.seconds);
                    std::printf(", ReportLab %.2f s;", b.seconds);
                }
                std::fflush(stdout);
            }
            std::printf("\n");
        }
        for (const Kind& kind : kinds) {
            const double ourMedian = tarnwick::bench::median(kind.ourTimes);
            std::printf("  %s:\n", kind.name);
            if (kind.fontFile) {
                allSame = sameContent(kind.ours, kind.theirs, kind.environment) && allSame;
                const double theirMedian = tarnwick::bench::median(kind.theirTimes);
                const qint64 ourSize = QFileInfo(kind.ours).size();
                const qint64 theirSize = QFileInfo(kind.theirs).size();
                std::printf("    median of %d: tarnwick %.2f s, ReportLab %.2f s, ratio %.3f (target <= %.2f)\n", runs,
                            ourMedian, theirMedian, ourMedian / theirMedian, kind.target);
                if (!kind.floorTimes.empty()) {
                    const double floor = tarnwick::bench::median(kind.floorTimes);
                    std::printf("    floor (SQLite stepping Artist, Title in the build's order): %.2f s, ratio %.3f "
                                "(target <= 2.0)\n",
                                floor, ourMedian / floor);
                }
                std::printf("    file size: tarnwick %lld KB, ReportLab %lld KB, ratio %.3f (target <= 1.0)\n",
                            ourSize / 1024, theirSize / 1024, double(ourSize) / double(theirSize));
            } else {
                const int pages = pageCount(kind.ours, kind.environment);
                const int latinPages = pageCount(kinds.front().ours, kinds.front().environment);
                if (pages <= 0 || pages != latinPages) {
                    std::printf("    pages differ from the Latin file's: %d, %d\n", pages, latinPages);
                    allSame = false;
                }
                const double latin = tarnwick::bench::median(kinds.front().ourTimes);
                std::printf("    median of %d: tarnwick %.2f s, Latin %.2f s, ratio %.3f (target <= 1.3)\n", runs,
                            ourMedian, latin, ourMedian / latin);
                std::printf("    file size: %lld KB\n", QFileInfo(kind.ours).size() / 1024);
            }
            std::fflush(stdout);
        }
    }
    if (!allSame)
        std::printf("the files differ in content: the figures above compare unlike work\n");
    return allSame ? 0 : 1;
}
