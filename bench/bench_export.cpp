// Times the export writers on the 100,000 track lines of a generated catalogue (plain
// and accented names, line numbers, leading blanks): each of the text, CSV, HTML and RTF
// formats written to a file in a temporary folder, begin to finish and closed. An export
// may take 2 s with the report run that feeds it; the writers should be a small part.
// Run by hand: bench_export [runs]
#include "catalogue/CatalogueWriter.h"
#include "report/export/ExportWriter.h"
#include "report/tracklines/TrackLine.h"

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
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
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
        const catalogue::Record record = catalogue::generatedRecord(i, kTracks, kVolumes);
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
    std::printf("best of %d runs, writer to a closed file:\n", runs);
    for (const Format& format : formats) {
        const QString path = dir.filePath(QStringLiteral("inlay") + exportExtension(format.format));
        double best = std::numeric_limits<double>::max();
        for (int run = 0; run < runs; ++run) {
            timer.start();
            if (!exportOnce(format.format, lines, path))
                return 1;
            best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("  %-5s %8.1f ms  %6.2f MB\n", format.name, best, double(QFile(path).size()) / (1024 * 1024));
    }
    return 0;
}
