/*
 * Runs poppler's pdfinfo and pdftotext and MuPDF's mutool as child processes through runTool, and
 * turns their output into page counts, text, lines and positioned words. Output from a tool that
 * ran out of time is cleared, and each reader maps a nonzero exit code to its own empty or
 * placeholder result. waitForPrinted combines pdfPageCount and pdfText with polling of a spool
 * folder to find a new job's finished PDF.
 */
#include "support/PdfReading.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

namespace tarnwick::test {

namespace {
// pdftotext's output, or nothing when it failed on the file or did not finish in time.
ChildResult runPdftotext(QStringList arguments, const QString& path, const PdfTextOptions& options)
{
    // Caller arguments such as -bbox come first; the path and then "-" go last, so the text goes
    // to standard output. Example: page 3, raw gives "-enc UTF-8 -raw -f 3 -l 3 PATH -".
    arguments << QStringLiteral("-enc") << QStringLiteral("UTF-8");
    if (options.raw)
        arguments << QStringLiteral("-raw");
    if (options.page > 0)
        arguments << QStringLiteral("-f") << QString::number(options.page) << QStringLiteral("-l")
                  << QString::number(options.page);
    arguments << path << QStringLiteral("-");
    return runTool(QStringLiteral("pdftotext"), arguments, options.timeoutMs);
}
} // namespace

ChildResult runTool(const QString& program, const QStringList& arguments, int timeoutMs)
{
    ChildResult result = runWithDeadline(program, arguments, QProcessEnvironment::systemEnvironment(), timeoutMs);
    // Partial output from a killed tool is cleared, so it is never parsed as a result.
    if (!result.finished) {
        result.output.clear();
        result.errors.clear();
    }
    return result;
}

QString toolOutput(const QString& program, const QStringList& arguments, int timeoutMs, int* exitCode)
{
    const ChildResult result = runTool(program, arguments, timeoutMs);
    if (exitCode)
        *exitCode = result.exitCode;
    return QString::fromUtf8(result.output);
}

int pdfPageCount(const QString& path, int timeoutMs)
{
    int code = -1;
    const QString info = toolOutput(QStringLiteral("pdfinfo"), {path}, timeoutMs, &code);
    // MultilineOption lets ^ and $ match at each line, so the "Pages:" line is found anywhere in
    // the report; a zero exit code and a match are both needed.
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pages.match(info);
    return code == 0 && match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString pdfText(const QString& path, const PdfTextOptions& options)
{
    const ChildResult result = runPdftotext({}, path, options);
    return result.exitCode == 0 ? QString::fromUtf8(result.output) : QString();
}

QStringList pdfLines(const QString& path, const PdfTextOptions& options, LineBlanks blanks)
{
    const ChildResult result = runPdftotext({}, path, options);
    if (result.exitCode != 0)
        return {QStringLiteral("<pdftotext cannot read %1>").arg(path)};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(result.output).split(u'\n')) {
        // In Trimmed mode trimmed() already strips form feeds at the ends and remove() drops any
        // inside; Kept removes only form feeds, so a line of blanks alone survives.
        const QString text =
            blanks == LineBlanks::Trimmed ? line.trimmed().remove(QChar(u'\f')) : QString(line).remove(QChar(u'\f'));
        if (!text.isEmpty())
            lines.append(text);
    }
    return lines;
}

QStringList pdfDrawnLines(const QString& path, int timeoutMs)
{
    const ChildResult result = runTool(QStringLiteral("mutool"),
                                       {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                                        QStringLiteral("txt"), QStringLiteral("-o"), QStringLiteral("-"), path},
                                       timeoutMs);
    if (result.exitCode != 0)
        return {QStringLiteral("<mutool cannot read %1>").arg(path)};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(result.output).split(u'\n')) {
        const QString text = QString(line).remove(QChar(u'\f'));
        if (!text.isEmpty())
            lines.append(text);
    }
    return lines;
}

QList<PdfWordPage> pdfWords(const QString& path, int timeoutMs)
{
    // Only the timeout is passed on, so -bbox always covers all pages in reading order.
    const ChildResult result = runPdftotext({QStringLiteral("-bbox")}, path, {.timeoutMs = timeoutMs});
    if (result.exitCode != 0)
        return {};
    QList<PdfWordPage> pages;
    QXmlStreamReader xml(result.output);
    // A missing or non-numeric attribute reads as 0.
    const auto number = [&xml](const char* name) { return xml.attributes().value(QLatin1String(name)).toDouble(); };
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page")) {
            // Words attach to the last page seen; a word before any page element is skipped.
            pages.append({QSizeF(number("width"), number("height")), {}});
        } else if (xml.name() == QLatin1String("word") && !pages.isEmpty()) {
            PdfWord word;
            word.box = QRectF(QPointF(number("xMin"), number("yMin")), QPointF(number("xMax"), number("yMax")));
            word.text = xml.readElementText();
            pages.last().words.append(word);
        }
    }
    // Any XML error discards every page parsed so far.
    return xml.hasError() ? QList<PdfWordPage>() : pages;
}

QStringList spoolFiles(const QString& folder)
{
    const QDir dir(folder);
    QStringList files;
    for (const QString& name : dir.entryList({QStringLiteral("*.pdf")}, QDir::Files))
        files.append(dir.filePath(name));
    return files;
}

QString waitForPrinted(const QString& folder, const QStringList& before, const QString& marker, int timeoutMs)
{
    QHash<QString, qint64> sizes;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        for (const QString& file : spoolFiles(folder)) {
            // before holds full paths, as spoolFiles returns them, so the comparison matches.
            if (before.contains(file))
                continue;
            const qint64 size = QFileInfo(file).size();
            // The first sighting of a file never qualifies: its size must equal the one recorded
            // on an earlier pass (4096 then 4096), so a file takes at least one 300 ms wait before
            // the costlier pdfinfo and pdftotext checks run.
            if (size > 0 && sizes.value(file, -1) == size && pdfPageCount(file) > 0 &&
                pdfText(file).simplified().contains(marker))
                return file;
            // The size is recorded even when the marker was missing, so another job's file is
            // checked again on every pass.
            sizes.insert(file, size);
        }
        QTest::qWait(300);
    }
    return {};
}

} // namespace tarnwick::test
