#pragma once

// Reading PDF files back with poppler's tools (pdfinfo, pdftotext), and finding the files
// that the print-to-PDF queues write.
//
// A tool that does not finish in time is killed. A PDF that pdftotext or pdfinfo fails on
// reads as nothing: -1 pages, an empty text, no words, and for pdfLines one line that
// says so (which no list of track lines equals).

#include "support/ChildProcess.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace tarnwick::test {

constexpr int kToolTimeoutMs = 60000;

// Runs a tool in this process's environment. When it does not finish within timeoutMs it
// is killed, and its output and errors are left empty.
ChildResult runTool(const QString& program, const QStringList& arguments, int timeoutMs = kToolTimeoutMs);

// The standard output of a tool, as UTF-8, whatever its exit code; empty when it did not
// finish in time. exitCode, when given, gets its exit code, or -1 when it did not start,
// crashed or did not finish in time.
QString toolOutput(const QString& program, const QStringList& arguments, int timeoutMs = kToolTimeoutMs,
                   int* exitCode = nullptr);

// The page count pdfinfo gives ("Pages: N"); -1 when pdfinfo fails on the file.
int pdfPageCount(const QString& path, int timeoutMs = kToolTimeoutMs);

// What pdftotext is asked for.
struct PdfTextOptions {
    int page = 0;     // one page (from 1), or 0 for all of them
    bool raw = false; // -raw: in the order the text was drawn; otherwise in reading order
    int timeoutMs = kToolTimeoutMs;
};

// The text as pdftotext writes it (UTF-8; pages end with a form feed); empty when
// pdftotext fails on the file.
QString pdfText(const QString& path, const PdfTextOptions& options = {});

enum class LineBlanks {
    Kept,    // each line as pdftotext wrote it
    Trimmed, // without blanks at either end; lines of blanks alone go too
};

// The lines of pdfText without the form feeds and without empty lines; the one line
// "<pdftotext cannot read PATH>" when pdftotext fails on the file.
QStringList pdfLines(const QString& path, const PdfTextOptions& options = {}, LineBlanks blanks = LineBlanks::Trimmed);

// The lines of every page as MuPDF's text device reads them (mutool draw -F txt), without
// empty lines and form feeds. Unlike pdftotext, it gives a line's blanks as they were
// drawn: a run of blanks stays a run, and blanks at the line's start stay. The one line
// "<mutool cannot read PATH>" when mutool fails on the file.
QStringList pdfDrawnLines(const QString& path, int timeoutMs = kToolTimeoutMs);

// A word as pdftotext -bbox places it: its box in points from the page's top left corner.
struct PdfWord {
    QString text;
    QRectF box;
};

struct PdfWordPage {
    QSizeF size; // points
    QList<PdfWord> words;
};

// The words of every page, in the order pdftotext gives them; none when it fails.
QList<PdfWordPage> pdfWords(const QString& path, int timeoutMs = kToolTimeoutMs);

// The PDF files in a folder where a print-to-PDF queue puts the files of its jobs, as full
// paths, sorted by name.
QStringList spoolFiles(const QString& folder);

// Waits for a file in folder that is not among before (a spoolFiles list taken before the
// job was sent), is complete and holds marker in its text, and returns its path; empty
// when none came within timeoutMs. Other jobs may write to the same folder meanwhile. A
// file counts once its size is the same as when last looked at, pdfinfo reads its pages,
// and its text in reading order (blanks and line ends made single blanks) holds marker.
QString waitForPrinted(const QString& folder, const QStringList& before, const QString& marker, int timeoutMs = 60000);

} // namespace tarnwick::test
