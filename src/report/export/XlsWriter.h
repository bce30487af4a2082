#pragma once

#include "report/export/ExportWriter.h"

#include <memory>

namespace tarnwick {

// The inlay as a spreadsheet in the binary Excel format (.xls): a BIFF8 workbook stream
// inside a compound file. Every track line is one text cell in column A, one line per row,
// on the sheet "Inlay"; past the format's 65,536 rows the lines go on at the top of
// "Inlay 2", "Inlay 3" and so on. The texts are kept as UTF-16 in the workbook's shared
// string table, so no character is lost to a code page. A line longer than a cell holds
// (32,767 UTF-16 units) goes on in columns B, C, ... of its row.
//
// The format puts the string table before the sheets, so the table and the cells are
// kept until finish() writes the whole file; a text is looked up for reuse only among
// the texts of its own sheet, which keeps that lookup small for any number of lines.
class XlsWriter : public ExportWriter {
public:
    XlsWriter();
    ~XlsWriter() override;
    XlsWriter(const XlsWriter&) = delete;
    XlsWriter& operator=(const XlsWriter&) = delete;

    void begin(QIODevice& device) override;
    void line(const QString& text) override;
    bool finish(QString* error) override;

private:
    struct Workbook;
    QIODevice* m_device = nullptr;
    std::unique_ptr<Workbook> m_book;
};

} // namespace tarnwick
