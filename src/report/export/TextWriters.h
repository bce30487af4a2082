#pragma once

// The four text-based export formats. Each builds its document in a ChunkedOutput and
// keeps every character of a line, escaping what its format needs.

#include "report/export/ChunkedOutput.h"
#include "report/export/ExportWriter.h"

namespace tarnwick {

// Plain text: UTF-8 without a byte order mark, each line ended by "\n" (LF only, on
// every platform). A line break inside a track line stays as it is.
class TextWriter final : public ExportWriter {
public:
    void begin(QIODevice& device) override;
    void line(const QString& text) override;
    bool finish(QString* error) override;

private:
    ChunkedOutput m_out;
};

// Comma-separated values after RFC 4180: one record of one field per line, records
// ended by CRLF, UTF-8 without a byte order mark. A field is quoted, with its quotes
// doubled, when it holds a comma, a quote, CR or LF; also when it is empty, so that an
// empty line stays a record for readers that skip blank lines, and when it begins or
// ends with a blank or tab, so that readers that trim fields keep the leading blanks.
class CsvWriter final : public ExportWriter {
public:
    void begin(QIODevice& device) override;
    void line(const QString& text) override;
    bool finish(QString* error) override;

private:
    ChunkedOutput m_out;
    QByteArray m_field; // the line as UTF-8, reused
};

// An HTML5 document in UTF-8: one <p class="line"> per line inside one block. The
// style sheet sets white-space: pre on the lines, so that leading and repeated blanks
// show as they are while the text keeps plain spaces (no &nbsp;). & < > " ' are written
// as references; so are the control characters other than tab and LF (CR would become
// LF on reading), which keeps such a character at the cost of a parse warning.
class HtmlWriter final : public ExportWriter {
public:
    void begin(QIODevice& device) override;
    void line(const QString& text) override;
    bool finish(QString* error) override;

private:
    ChunkedOutput m_out;
    QByteArray m_text; // the line as UTF-8, reused
};

// An RTF document (Windows code page 1252 declared, one font) with one paragraph per
// line. Everything outside printable ASCII goes as \uN? (N the signed 16-bit UTF-16
// code unit, so a character beyond the BMP as its two surrogates, '?' the fallback that
// \uc1 tells readers to skip); \ { } are escaped, a tab is \tab and a line break inside
// a track line \line. A blank that follows a blank is written as a group "{ }" of its
// own: some readers turn a run of plain blanks into other spacing characters.
class RtfWriter final : public ExportWriter {
public:
    void begin(QIODevice& device) override;
    void line(const QString& text) override;
    bool finish(QString* error) override;

private:
    ChunkedOutput m_out;
};

} // namespace tarnwick
