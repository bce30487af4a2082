/*
 * Maps each ExportFormat to the writer that builds its document and to the extension its files
 * get. Both switches name all five formats, so the trailing null writer and empty extension come
 * only for a value outside the enumeration.
 */
#include "report/export/ExportWriter.h"

#include "report/export/TextWriters.h"
#include "report/export/XlsWriter.h"

namespace tarnwick {

std::unique_ptr<ExportWriter> makeExportWriter(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Text: return std::make_unique<TextWriter>();
    case ExportFormat::Csv: return std::make_unique<CsvWriter>();
    case ExportFormat::Html: return std::make_unique<HtmlWriter>();
    case ExportFormat::Excel: return std::make_unique<XlsWriter>();
    case ExportFormat::Word: return std::make_unique<RtfWriter>();
    }
    return nullptr;
}

QString exportExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Text: return QStringLiteral(".txt");
    case ExportFormat::Csv: return QStringLiteral(".csv");
    case ExportFormat::Html: return QStringLiteral(".htm");
    case ExportFormat::Excel: return QStringLiteral(".xls");
    case ExportFormat::Word: return QStringLiteral(".doc");
    }
    return QString();
}

} // namespace tarnwick
