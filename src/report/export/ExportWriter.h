#pragma once

#include <QString>

#include <memory>

class QIODevice;

namespace tarnwick {

// The file formats the inlay can be saved in.
enum class ExportFormat { Text, Csv, Html, Excel, Word };

// One export format: the track lines of the inlay, in the order the report lays them
// out (column after column, page after page), written to a device. Every character of a
// line is kept.
class ExportWriter {
public:
    virtual ~ExportWriter() = default;
    // Starts the document on `device`, which is open for writing.
    virtual void begin(QIODevice& device) = 0;
    // One track line as the inlay shows it.
    virtual void line(const QString& text) = 0;
    // Ends the document. False, with the reason in *error, when the device did not take
    // every byte.
    virtual bool finish(QString* error) = 0;
};

std::unique_ptr<ExportWriter> makeExportWriter(ExportFormat format);

// ".txt", ".csv", ".htm", ".xls", ".doc": added to a file name that has no extension.
QString exportExtension(ExportFormat format);

} // namespace tarnwick
