/*
 * Writes PDF tokens into a std::string by hand, with integers and decimals formatted digit by
 * digit and strings escaped or hex-encoded. Also wraps zlib. deflate compresses a whole buffer in
 * one call. Deflater keeps one z_stream for its whole life and resets it for each buffer.
 */
#include "report/pdf/PdfBytes.h"

#include <cmath>
#include <cstring>

#include <zlib.h>

namespace tarnwick::pdf {

PdfBytes& PdfBytes::raw(const char* text)
{
    data.append(text);
    return *this;
}

PdfBytes& PdfBytes::integer(qint64 value)
{
    // 24 characters hold the 20 digits of the largest 64-bit value plus a sign.
    char buffer[24];
    char* end = buffer + sizeof buffer;
    char* p = end;
    const bool negative = value < 0;
    quint64 v = negative ? quint64(-value) : quint64(value);
    // Digits come from the magnitude, last digit first, filling the buffer from its end.
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative)
        *--p = '-';
    data.append(p, size_t(end - p));
    return *this;
}

PdfBytes& PdfBytes::num(double value, int decimals)
{
    static constexpr qint64 kScale[] = {1, 10, 100, 1000, 10000};
    const qint64 scale = kScale[decimals];
    // Example: 12.5 with 3 decimals becomes 12500, written as integer part 12 and fraction 500.
    qint64 fixed = std::llround(value * double(scale));
    // The sign is written here because a value such as -0.25 has integer part 0, which carries no
    // sign; with fixed = -250 the output is "-0.25". A value that rounds to zero gets no minus
    // sign.
    if (fixed < 0) {
        data.push_back('-');
        fixed = -fixed;
    }
    integer(fixed / scale);
    qint64 fraction = fixed % scale;
    // Whole numbers get no decimal point: 3.0 is written as "3 ".
    if (fraction) {
        char digits[5];
        int n = decimals;
        // Trailing zeros are dropped: 500 becomes 5, with n = 1.
        while (fraction % 10 == 0) {
            fraction /= 10;
            --n;
        }
        // Digits are filled from the right, so leading zeros stay: 0.005 gives fraction 5 with n =
        // 3, written as "005".
        for (int i = n - 1; i >= 0; --i) {
            digits[i] = char('0' + fraction % 10);
            fraction /= 10;
        }
        data.push_back('.');
        data.append(digits, size_t(n));
    }
    data.push_back(' ');
    return *this;
}

PdfBytes& PdfBytes::literal(const char* bytes, qsizetype size)
{
    data.push_back('(');
    const char* run = bytes;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes[i];
        // Only these four bytes are escaped, and all others pass through unchanged. Escaping the
        // carriage return keeps a PDF reader's end-of-line handling from changing it.
        if (c == '(' || c == ')' || c == '\\' || c == '\r') {
            // The unescaped run before the special byte is copied in one append.
            data.append(run, size_t(bytes + i - run));
            data.append(c == '\r' ? "\\r" : (c == '(' ? "\\(" : (c == ')' ? "\\)" : "\\\\")), 2);
            run = bytes + i + 1;
        }
    }
    data.append(run, size_t(bytes + size - run));
    data.push_back(')');
    return *this;
}

PdfBytes& PdfBytes::textString(const QString& text)
{
    // Each QChar is one UTF-16 unit, so a character outside the BMP goes out as its two
    // surrogates.
    QByteArray utf16("\xFE\xFF", 2);
    for (const QChar c : text) {
        utf16.append(char(c.unicode() >> 8));
        utf16.append(char(c.unicode() & 0xFF));
    }
    return hex(utf16);
}

PdfBytes& PdfBytes::hex(const QByteArray& bytes)
{
    data.push_back('<');
    const QByteArray hexDigits = bytes.toHex();
    data.append(hexDigits.constData(), size_t(hexDigits.size()));
    data.push_back('>');
    return *this;
}

QByteArray deflate(const QByteArray& input, int level)
{
    z_stream stream{};
    // An empty array is returned when zlib cannot be set up.
    if (deflateInit(&stream, level) != Z_OK)
        return {};
    QByteArray out;
    // deflateBound gives the worst-case output size, so the single Z_FINISH call has room to
    // finish.
    out.resize(qsizetype(deflateBound(&stream, uLong(input.size()))));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    stream.avail_in = uInt(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    ::deflate(&stream, Z_FINISH);
    // The buffer is shrunk to the bytes actually produced.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

Deflater::Deflater(int level) : m_stream(new z_stream{})
{
    // When set-up fails, m_ready stays false and every deflate call returns an empty array.
    m_ready = deflateInit(m_stream, level) == Z_OK;
}

Deflater::~Deflater()
{
    if (m_ready)
        deflateEnd(m_stream);
    delete m_stream;
}

QByteArray Deflater::deflate(const char* data, size_t size)
{
    if (!m_ready)
        return {};
    // The reset keeps the allocated state and level but restarts total_out at 0, so the resize
    // below measures this buffer alone.
    deflateReset(m_stream);
    QByteArray out;
    out.resize(qsizetype(deflateBound(m_stream, uLong(size))));
    m_stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    m_stream->avail_in = uInt(size);
    m_stream->next_out = reinterpret_cast<Bytef*>(out.data());
    m_stream->avail_out = uInt(out.size());
    ::deflate(m_stream, Z_FINISH);
    out.resize(qsizetype(m_stream->total_out));
    return out;
}

} // namespace tarnwick::pdf
