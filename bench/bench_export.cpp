// Times the export writers on the 100,000 track lines of a generated catalogue (plain
// and accented names, line numbers, leading blanks): each of the text, CSV, HTML and RTF
// formats written to a file in a temporary folder, begin to finish and closed. An export
// may take 2 s with the report run that feeds it; the writers should be a small part.
// Medians of at least five runs, the formats in turns. Run by hand: bench_export [runs]
#include "bench/Median.h"
#include "report/export/ExportWriter.h"
#include "report/tracklines/TrackLine.h"
#include "scan/CatalogueWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

using namespace tarnwick;

namespace {

constexpr qint64 kTracks = 100000;
constexpr int kVolumes = 500;

// One export to path: false after printing the error.
bool exportOnce(ExportFormat format, const QStringList& lines, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    const std::unique_ptr<ExportWriter> writer = makeExportWriter(format);
    writer->begin(file);
    for (const QString& line : lines)
        writer->line(line);
    QString error;
    if (!writer->finish(&error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(error));
        return false;
    }
    file.close();
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = bench::runsArgument(argc, argv, 1);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    TrackLineOptions options;
    options.printDuplicates = false;
    options.lineNumbering = true;
    options.leadingBlanks = 2;
    TrackLineFormatter formatter(options);
    QStringList lines;
    lines.reserve(kTracks);
    for (qint64 i = 0; i < kTracks; ++i) {
        const catalogue::Record record = scan::generatedRecord(i, kTracks, kVolumes);
        lines.append(formatter.next(record[catalogue::Artist], record[catalogue::Title]).text);
    }
    std::printf("%lld track lines made in %.0f ms (records generated and formatted)\n",
                static_cast<long long>(lines.size()), double(timer.elapsed()));

    struct Format {
        ExportFormat format;
        const char* name;
    };
    const Format formats[] = {{ExportFormat::Text, "text"},
                              {ExportFormat::Csv, "CSV"},
                              {ExportFormat::Html, "HTML"},
                              {ExportFormat::Word, "RTF"}};
    const auto pathOf = [&](const Format& format) {
        return dir.filePath(QStringLiteral("inlay") + exportExtension(format.format));
    };
    std::vector<double> times[std::size(formats)];
    for (int run = 0; run < runs; ++run) {
        for (std::size_t f = 0; f < std::size(formats); ++f) {
            timer.start();
            if (!exportOnce(formats[f].format, lines, pathOf(formats[f])))
                return 1;
            times[f].push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::printf("medians of %d runs, the formats in turns, writer to a closed file:\n", runs);
    for (std::size_t f = 0; f < std::size(formats); ++f)
        std::printf("  %-5s %8.1f ms  %6.2f MB\n", formats[f].name, bench::median(times[f]),
                    double(QFile(pathOf(formats[f])).size()) / (1024 * 1024));
    return 0;
}
