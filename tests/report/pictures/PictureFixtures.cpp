/*
 * Builds small picture byte streams in memory for tests: JPEG through libjpeg, headerless 24-bit
 * DIBs, single-image icons with a transparency mask, two-colour GIFs and Windows metafiles. Every
 * multi-byte field is written little-endian through put16 and put32, and the same BMP info header
 * serves the DIB, the icon and the metafile bitmap records. WmfParams gathers one record's
 * parameter words, WmfBuilder appends records in call order, and standard or placeable wraps the
 * records gathered so far in headers. jpegScanStart walks JPEG segment lengths to find where the
 * entropy-coded data begins.
 */
#include "report/pictures/PictureFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace tarnwick::test {

namespace {

// Keeps only the low 16 bits, so a negative coordinate such as -1 is written as FF FF.
void put16(QByteArray* out, int value)
{
    out->append(char(value & 0xFF));
    out->append(char((value >> 8) & 0xFF));
}

void put32(QByteArray* out, quint32 value)
{
    put16(out, int(value & 0xFFFF));
    put16(out, int(value >> 16));
}

// A 40-byte header for uncompressed pixels with no palette; 2835 pixels per metre is about 72 dpi,
// and imageBytes is the size of the data that follows.
QByteArray infoHeader(int width, int height, int bitCount, quint32 imageBytes)
{
    QByteArray header;
    put32(&header, 40);
    put32(&header, quint32(width));
    put32(&header, quint32(height));
    put16(&header, 1);
    put16(&header, bitCount);
    put32(&header, 0); // BI_RGB
    put32(&header, imageBytes);
    put32(&header, 2835);
    put32(&header, 2835);
    put32(&header, 0);
    put32(&header, 0);
    return header;
}

// Rows of 24-bit pixels, bottom row first, each padded to four bytes.
QByteArray bottomUpPixels(const QImage& image, bool blackWhereTransparent)
{
    QByteArray pixels;
    // Width 5 gives 15 bytes and one pad byte; the outer % 4 makes width 4 (12 bytes) pad with
    // none rather than four.
    const int padding = (4 - (image.width() * 3) % 4) % 4;
    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            QRgb rgb = image.pixel(x, y);
            if (blackWhereTransparent && qAlpha(rgb) == 0)
                rgb = qRgb(0, 0, 0);
            // Bitmap pixels are stored blue, green, red.
            pixels.append(char(qBlue(rgb)));
            pixels.append(char(qGreen(rgb)));
            pixels.append(char(qRed(rgb)));
        }
        pixels.append(QByteArray(padding, '\0'));
    }
    return pixels;
}

} // namespace

QByteArray writeJpeg(const QImage& source, JpegStyle style)
{
    // RGB888 gives exactly three bytes per pixel, which the scanline loop relies on when it steps
    // rgb by 3.
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    // jpeg_mem_dest allocates and grows this buffer itself; it is copied out and freed with
    // std::free at the end.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(image.width());
    cinfo.image_height = JDIMENSION(image.height());
    switch (style) {
    case JpegStyle::Grayscale:
        cinfo.input_components = 1;
        cinfo.in_color_space = JCS_GRAYSCALE;
        break;
    case JpegStyle::AdobeCmyk:
        cinfo.input_components = 4;
        cinfo.in_color_space = JCS_CMYK;
        break;
    default:
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        break;
    }
    // jpeg_set_defaults must follow in_color_space, since it chooses the stored colour space from
    // it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (style == JpegStyle::Progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(image.width()) * size_t(cinfo.input_components));
    for (int y = 0; y < image.height(); ++y) {
        const uchar* rgb = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x, rgb += 3) {
            JSAMPLE* out = row.data() + size_t(x) * size_t(cinfo.input_components);
            if (style == JpegStyle::Grayscale) {
                out[0] = JSAMPLE(qGray(rgb[0], rgb[1], rgb[2]));
            } else if (style == JpegStyle::AdobeCmyk) { // inverted C, M, Y and no black
                out[0] = rgb[0];
                out[1] = rgb[1];
                out[2] = rgb[2];
                out[3] = 255;
            } else {
                out[0] = rgb[0];
                out[1] = rgb[1];
                out[2] = rgb[2];
            }
        }
        // Each pass compresses one scanline.
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The bytes are copied before the buffer is freed, so the returned array owns its data.
    const QByteArray jpeg(reinterpret_cast<const char*>(buffer), qsizetype(size));
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return jpeg;
}

QByteArray dib24(const QImage& image)
{
    const QByteArray pixels = bottomUpPixels(image, false);
    return infoHeader(image.width(), image.height(), 24, quint32(pixels.size())) + pixels;
}

QByteArray iconWithMask(const QImage& image)
{
    // Transparent pixels are black in the colour rows so that, under the set mask bit, they show
    // the background.
    const QByteArray colours = bottomUpPixels(image, true);
    QByteArray mask;
    // Mask rows hold one bit per pixel padded to 32 bits: width 16 needs 2 bytes but takes 4,
    // width 40 takes 8.
    const int maskStride = ((image.width() + 31) / 32) * 4;
    for (int y = image.height() - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < image.width(); ++x) {
            // Bits run from the most significant end, so x = 9 sets 0x40 in byte 1.
            if (qAlpha(image.pixel(x, y)) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        }
        mask.append(row);
    }
    // The height is doubled because an icon bitmap counts its colour rows and mask rows together.
    const QByteArray bitmap =
        infoHeader(image.width(), 2 * image.height(), 24, quint32(colours.size() + mask.size())) + colours + mask;
    QByteArray icon;
    put16(&icon, 0);
    put16(&icon, 1); // an icon
    put16(&icon, 1); // one image
    // Width and height take one byte each, so only their low byte is kept.
    icon.append(char(image.width()));
    icon.append(char(image.height()));
    icon.append('\0'); // no palette
    icon.append('\0');
    put16(&icon, 1);
    put16(&icon, 24);
    put32(&icon, quint32(bitmap.size()));
    // The image starts after the 6-byte directory header and its single 16-byte entry.
    put32(&icon, 22);
    return icon + bitmap;
}

// In every row, pixels with x below splitX use colour index 0 (left) and the rest use index 1
// (right).
QByteArray twoColourGif(int width, int height, int splitX, QColor left, QColor right)
{
    QByteArray gif("GIF89a");
    put16(&gif, width);
    put16(&gif, height);
    gif.append(char(0x80)); // a global colour table of two entries
    // Background colour index 0 and no aspect ratio.
    gif.append('\0');
    gif.append('\0');
    for (const QColor& c : {left, right}) {
        gif.append(char(c.red()));
        gif.append(char(c.green()));
        gif.append(char(c.blue()));
    }
    // Image descriptor: origin 0,0, full size, then flags 0 for no local table and no interlace.
    gif.append(',');
    put16(&gif, 0);
    put16(&gif, 0);
    put16(&gif, width);
    put16(&gif, height);
    gif.append('\0');
    gif.append(char(2)); // LZW minimum code size: codes of 3 bits, 4 is clear, 5 is end
    // A clear code before every pixel keeps the codes at 3 bits: simple, if not small.
    QByteArray codes;
    quint32 bits = 0;
    int count = 0;
    // Codes are packed from the least significant bit. Codes 4 and 0 leave 0x04 in 6 bits; the
    // next 4 adds 0x100, which emits byte 0x04 and leaves one bit pending.
    const auto putCode = [&](int code) {
        bits |= quint32(code) << count;
        count += 3;
        while (count >= 8) {
            codes.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            putCode(4);
            putCode(x < splitX ? 0 : 1);
        }
    }
    // The end code follows, and any leftover bits are flushed in a final byte.
    putCode(5);
    if (count > 0)
        codes.append(char(bits & 0xFF));
    // Data goes out in sub-blocks of at most 255 bytes, each preceded by its length: 600 bytes
    // become 255, 255 and 90.
    for (qsizetype i = 0; i < codes.size(); i += 255) {
        const qsizetype length = qMin<qsizetype>(255, codes.size() - i);
        gif.append(char(length));
        gif.append(codes.mid(i, length));
    }
    // A zero-length block ends the image data, and ';' ends the file.
    gif.append('\0');
    gif.append(';');
    return gif;
}

// Returns the offset just past the SOS header, or -1. Scanning starts at 2 to skip SOI, and each
// length counts its own two bytes but not the marker, hence 2 + length: an APP0 at 2 with length
// 16 moves pos to 20.
int jpegScanStart(const QByteArray& jpeg)
{
    int pos = 2;
    while (pos + 4 <= jpeg.size()) {
        if (quint8(jpeg[pos]) != 0xFF)
            return -1;
        const int marker = quint8(jpeg[pos + 1]);
        const int length = (quint8(jpeg[pos + 2]) << 8) | quint8(jpeg[pos + 3]);
        if (marker == 0xDA)
            return pos + 2 + length;
        pos += 2 + length;
    }
    return -1;
}

WmfParams::WmfParams(std::initializer_list<int> words)
{
    for (int w : words)
        word(w);
}

WmfParams& WmfParams::word(int value)
{
    put16(&m_data, value);
    return *this;
}

WmfParams& WmfParams::colour(QColor c)
{
    m_data.append(char(c.red()));
    m_data.append(char(c.green()));
    m_data.append(char(c.blue()));
    m_data.append('\0');
    return *this;
}

// Odd-sized data gets one zero byte so that later words stay aligned.
WmfParams& WmfParams::bytes(const QByteArray& data)
{
    m_data.append(data);
    if (data.size() % 2)
        m_data.append('\0');
    return *this;
}

WmfBuilder& WmfBuilder::record(quint16 function, const WmfParams& params)
{
    // The size is in 16-bit words: 3 for the size and function fields plus the parameters, so a
    // three-point polygon with 7 parameter words gives 10.
    return rawRecord(quint32(3 + params.data().size() / 2), function, params);
}

// Takes the size as given, without checking it against the parameters.
WmfBuilder& WmfBuilder::rawRecord(quint32 sizeWords, quint16 function, const WmfParams& params)
{
    put32(&m_records, sizeWords);
    put16(&m_records, function);
    m_records.append(params.data());
    return *this;
}

WmfBuilder& WmfBuilder::createFont(int height, const QByteArray& face)
{
    // Height first, weight 400 and the other font fields zero, then the face name with a
    // terminating zero, padded to even length.
    return record(0x02FB, WmfParams{height, 0, 0, 0, 400, 0, 0, 0, 0}.bytes(face + '\0'));
}

WmfBuilder& WmfBuilder::polygon(const QList<QPoint>& points)
{
    WmfParams params{int(points.size())};
    for (const QPoint& p : points)
        params.word(p.x()).word(p.y());
    return record(0x0324, params);
}

WmfBuilder& WmfBuilder::polyPolygon(const QList<QList<QPoint>>& polygons)
{
    WmfParams params{int(polygons.size())};
    for (const QList<QPoint>& polygon : polygons)
        params.word(int(polygon.size()));
    for (const QList<QPoint>& polygon : polygons) {
        for (const QPoint& p : polygon)
            params.word(p.x()).word(p.y());
    }
    return record(0x0538, params);
}

WmfBuilder& WmfBuilder::textOut(int x, int y, const QByteArray& text)
{
    // The character count and string come first, then y before x.
    return record(0x0521, WmfParams{int(text.size())}.bytes(text).word(y).word(x));
}

WmfBuilder& WmfBuilder::extTextOut(int x, int y, int options, const QRect& rect, const QByteArray& text,
                                   const QList<int>& advances)
{
    // y comes before x, and the rectangle is written only when bit 0x2 or 0x4 of options is set,
    // with right and bottom made exclusive.
    WmfParams params{y, x, int(text.size()), options};
    if (options & 0x6)
        params.word(rect.left()).word(rect.top()).word(rect.right() + 1).word(rect.bottom() + 1);
    params.bytes(text);
    for (int advance : advances)
        params.word(advance);
    return record(0x0A32, params);
}

WmfBuilder& WmfBuilder::stretchDib(const QRect& target, const QRect& source, const QByteArray& dib)
{
    // The raster operation 0x00CC0020 is split into two words, low word first; this record has a
    // usage word of 0 before the source, while dibStretchBlt has none.
    WmfParams params{0x0020, 0x00CC, 0, source.height(), source.width(), source.top(), source.left()};
    params.word(target.height()).word(target.width()).word(target.top()).word(target.left());
    return record(0x0F43, params.bytes(dib));
}

WmfBuilder& WmfBuilder::dibStretchBlt(const QRect& target, const QRect& source, const QByteArray& dib)
{
    WmfParams params{0x0020, 0x00CC, source.height(), source.width(), source.top(), source.left()};
    params.word(target.height()).word(target.width()).word(target.top()).word(target.left());
    return record(0x0B41, params.bytes(dib));
}

QByteArray WmfBuilder::placeable(const QRect& box, int unitsPerInch, int objects, bool withEnd) const
{
    QByteArray header;
    // A 20-byte header of key, handle, box, units per inch and reserved field comes first; the
    // checksum is the XOR of those ten words.
    put32(&header, 0x9AC6CDD7);
    put16(&header, 0);
    put16(&header, box.left());
    put16(&header, box.top());
    put16(&header, box.right() + 1);
    put16(&header, box.bottom() + 1);
    put16(&header, unitsPerInch);
    put32(&header, 0);
    quint16 checksum = 0;
    for (int i = 0; i < 10; ++i)
        checksum ^= quint16(quint8(header[2 * i]) | (quint8(header[2 * i + 1]) << 8));
    put16(&header, checksum);
    return header + standard(objects, withEnd);
}

QByteArray WmfBuilder::standard(int objects, bool withEnd) const
{
    QByteArray records = m_records;
    // The end record is three words long with function 0.
    if (withEnd) {
        put32(&records, 3);
        put16(&records, 0);
    }
    QByteArray header;
    put16(&header, 1);      // in memory
    put16(&header, 9);      // header words
    put16(&header, 0x0300); // version
    // The file size in words includes the 9 header words.
    put32(&header, quint32(9 + records.size() / 2));
    put16(&header, objects);
    put32(&header, quint32(records.size() / 2)); // at most this big
    put16(&header, 0);
    return header + records;
}

} // namespace tarnwick::test
