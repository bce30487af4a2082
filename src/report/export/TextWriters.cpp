/*
 * Four writers turn track lines into plain text, CSV, HTML and RTF, each through its own
 * ChunkedOutput. begin() starts the output, and for HTML and RTF appends a header. Each line()
 * appends one escaped line and flushes once a chunk is full. finish() appends any closing markup
 * and hands on the rest. Every line() returns at once after a failure.
 */
#include "report/export/TextWriters.h"

#include <charconv>

namespace tarnwick {

namespace {

// Twelve bytes hold any int, whose longest decimal form, with its minus sign, is eleven
// characters; no terminator is written.
void appendNumber(QByteArray& out, int value)
{
    char digits[12];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr - digits);
}

} // namespace

// ---- plain text ----------------------------------------------------------------------

void TextWriter::begin(QIODevice& device)
{
    m_out.begin(device);
}

void TextWriter::line(const QString& text)
{
    if (!m_out.ok())
        return;
    m_out.appendUtf8(text);
    m_out.buffer().append('\n'); // LF only, on every platform
    m_out.flushIfFull();
}

bool TextWriter::finish(QString* error)
{
    return m_out.finish(error);
}

// ---- comma-separated values ----------------------------------------------------------

void CsvWriter::begin(QIODevice& device)
{
    m_out.begin(device);
}

void CsvWriter::line(const QString& text)
{
    if (!m_out.ok())
        return;
    // The line is encoded first, so the quoting test and the doubling work on the bytes that are
    // written; resize(0) keeps the capacity for the next line.
    m_field.resize(0);
    ChunkedOutput::appendUtf8(m_field, text);
    const char* begin = m_field.constData();
    const char* end = begin + m_field.size();
    // For example, an empty line becomes two quote characters, and a line with a leading blank is
    // wrapped in quotes unchanged.
    bool quoted = begin == end || *begin == ' ' || *begin == '\t' || end[-1] == ' ' || end[-1] == '\t';
    for (const char* p = begin; !quoted && p != end; ++p)
        quoted = *p == ',' || *p == '"' || *p == '\r' || *p == '\n';

    QByteArray& out = m_out.buffer();
    if (!quoted) {
        out.append(m_field);
    } else {
        out.append('"');
        const char* run = begin;
        // Each quote is written twice: for a"b the first run ends with the quote, the next run
        // starts at that same quote, giving a""b.
        for (const char* p = begin; p != end; ++p) {
            if (*p == '"') {
                out.append(run, p + 1 - run); // up to and with the quote
                run = p;                      // which starts the next run again
            }
        }
        out.append(run, end - run);
        out.append('"');
    }
    out.append("\r\n", 2);
    m_out.flushIfFull();
}

bool CsvWriter::finish(QString* error)
{
    return m_out.finish(error);
}

// ---- HTML ----------------------------------------------------------------------------

void HtmlWriter::begin(QIODevice& device)
{
    m_out.begin(device);
    // The page's own words are English; the track lines are names in any language, so
    // their block says the language is unknown.
    m_out.buffer().append("<!DOCTYPE html>\n"
                          "<html lang=\"en\">\n"
                          "<head>\n"
                          "<meta charset=\"utf-8\">\n"
                          "<title>Inlay</title>\n"
                          "<style>\n"
                          ".lines { font-family: Arial, \"Liberation Sans\", sans-serif; }\n"
                          ".line { margin: 0; white-space: pre; line-height: 1.25; min-height: 1.25em; }\n"
                          "</style>\n"
                          "</head>\n"
                          "<body>\n"
                          "<div class=\"lines\" lang=\"\">\n");
}

void HtmlWriter::line(const QString& text)
{
    if (!m_out.ok())
        return;
    m_text.resize(0);
    ChunkedOutput::appendUtf8(m_text, text);
    QByteArray& out = m_out.buffer();
    out.append("<p class=\"line\">");
    // UTF-8 never uses bytes below 0x80 inside a multi-byte character, so the bytes to
    // escape can be found byte by byte.
    const char* end = m_text.constData() + m_text.size();
    const char* run = m_text.constData();
    for (const char* p = run; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        const char* reference = nullptr;
        switch (c) {
        case '&': reference = "&amp;"; break;
        case '<': reference = "&lt;"; break;
        case '>': reference = "&gt;"; break;
        case '"': reference = "&quot;"; break;
        case '\'': reference = "&#39;"; break;
        case '\t':
        case '\n': continue;
        default:
            // Bytes from 0x20 up, other than 0x7F, pass unchanged, including every byte of a
            // multi-byte character; the rest fall through to a numeric reference, such as &#1; for
            // 0x01 or &#13; for CR.
            if (c >= 0x20 && c != 0x7f)
                continue;
        }
        out.append(run, p - run);
        if (reference) {
            out.append(reference);
        } else {
            out.append("&#", 2);
            appendNumber(out, c);
            out.append(';');
        }
        run = p + 1;
    }
    out.append(run, end - run);
    out.append("</p>\n");
    m_out.flushIfFull();
}

bool HtmlWriter::finish(QString* error)
{
    // The closing tags are added only while the output is ok; ChunkedOutput::finish runs either
    // way, so a failed document still reports its reason.
    if (m_out.ok())
        m_out.buffer().append("</div>\n</body>\n</html>\n");
    return m_out.finish(error);
}

// ---- RTF -----------------------------------------------------------------------------

void RtfWriter::begin(QIODevice& device)
{
    m_out.begin(device);
    m_out.buffer().append("{\\rtf1\\ansi\\ansicpg1252\\deff0"
                          "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\n"
                          "\\uc1\\pard\\plain\\f0\n");
}

void RtfWriter::line(const QString& text)
{
    if (!m_out.ok())
        return;
    QByteArray& out = m_out.buffer();
    // Each paragraph starts on a line of its own in the file: RTF readers skip the line
    // break, and the control word before it is ended by it, so a leading blank is text.
    const QChar* units = text.constData();
    const qsizetype size = text.size();
    // Any character other than a blank resets afterBlank: two blanks come out as a plain blank
    // then { }, three as a blank and two groups.
    bool afterBlank = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = units[i].unicode();
        if (c == u' ') {
            if (afterBlank)
                out.append("{ }", 3);
            else
                out.append(' ');
            afterBlank = true;
            continue;
        }
        afterBlank = false;
        // The char casts are exact because these units are all below 0x80.
        if (c == u'\\' || c == u'{' || c == u'}') {
            out.append('\\');
            out.append(char(c));
        } else if (c >= 0x20 && c < 0x7f) {
            out.append(char(c));
        } else if (c == u'\t') {
            out.append("\\tab ");
        } else if (c == u'\r' || c == u'\n') {
            // A CR directly followed by LF counts as one break and gives one \line; a lone CR or
            // LF gives one each.
            if (c == u'\r' && i + 1 < size && units[i + 1] == u'\n')
                ++i;
            out.append("\\line ");
        } else {
            out.append("\\u", 2);
            appendNumber(out, c > 0x7fff ? int(c) - 0x10000 : int(c));
            out.append('?');
        }
    }
    out.append("\\par\n");
    m_out.flushIfFull();
}

bool RtfWriter::finish(QString* error)
{
    // Closes the group opened by {\rtf1 in begin(), only while the output is ok.
    if (m_out.ok())
        m_out.buffer().append("}\n");
    return m_out.finish(error);
}

} // namespace tarnwick
