#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

struct z_stream_s;

namespace tarnwick::pdf {

// Appends PDF tokens to a byte buffer without going through QString: numbers in the
// shortest fixed form with up to three decimals, names, strings.
class PdfBytes {
public:
    std::string data;

    QByteArray bytes() const { return QByteArray(data.data(), qsizetype(data.size())); }
    PdfBytes& raw(const char* text);
    PdfBytes& raw(const QByteArray& bytes)
    {
        data.append(bytes.constData(), size_t(bytes.size()));
        return *this;
    }
    PdfBytes& ch(char c)
    {
        data.push_back(c);
        return *this;
    }
    PdfBytes& integer(qint64 value);
    // value with at most `decimals` (1..4) decimals, trailing zeros dropped, then a space.
    PdfBytes& num(double value, int decimals = 3);
    PdfBytes& ref(int object) // "n 0 R"
    {
        integer(object);
        return raw(" 0 R");
    }
    // A literal string of raw bytes, with ( ) \ and carriage return escaped.
    PdfBytes& literal(const char* bytes, qsizetype size);
    // A text string as UTF-16BE in hex, with its byte order mark.
    PdfBytes& textString(const QString& text);
    PdfBytes& hex(const QByteArray& bytes);
};

// zlib deflate of data at level (1..9).
QByteArray deflate(const QByteArray& data, int level);

// A deflater kept from page to page by one thread: zlib's tables are set up once.
class Deflater {
public:
    explicit Deflater(int level);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    QByteArray deflate(const char* data, size_t size);

private:
    z_stream_s* m_stream;
    bool m_ready = false;
};

} // namespace tarnwick::pdf
