#pragma once

// Independent readers of the export formats for the tests: Debian's Python (its csv
// module, html.parser, plain UTF-8 decoding, xlrd) and LibreOffice (RTF and the
// spreadsheet), each run as a child process that writes only inside the folder given.

#include "report/export/ExportWriter.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace tarnwick::test {

struct Reading {
    QStringList lines;
    QJsonObject details; // what the HTML reader says about the page
    QString failure;     // why the file could not be read back
};

// Text, CSV and HTML through Python; the spreadsheet through xlrd (every sheet, column A).
Reading readWithPython(ExportFormat format, const QString& path);
// The RTF document converted to UTF-8 text, one paragraph a line, with a profile and a
// home of LibreOffice's own inside workDir.
Reading readWithLibreOffice(const QString& path, const QString& workDir);
// Each format with its reader: Word through LibreOffice, the others through Python.
Reading readBack(ExportFormat format, const QString& path, const QString& workDir);

} // namespace tarnwick::test
