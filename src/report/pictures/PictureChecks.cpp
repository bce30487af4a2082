/*
 * Checks picture data before it is decoded: limits on dimensions, how a BMP or bare DIB is laid
 * out, whether BMP and GIF data reach their declared end, and wrapping a bare DIB in a BMP file
 * header. readDibLayout is the one header parser: checkBmpComplete runs it on the bytes after the
 * 14-byte file header and compares the file's pixel offset plus pixel bytes with the data's size,
 * while dibToBmp runs it on a bare DIB and works out the pixel offset from the header and colour
 * table itself. Both it and outside callers apply checkDimensions.
 */
#include "report/pictures/PictureChecks.h"

namespace tarnwick::pictures {

namespace {

// Values of the compression field of a bitmap info header; only the uncompressed, bit-field and
// RLE kinds get a pixel size below.
constexpr quint32 kBiRgb = 0;
constexpr quint32 kBiRle8 = 1;
constexpr quint32 kBiRle4 = 2;
constexpr quint32 kBiBitFields = 3;
constexpr quint32 kBiJpeg = 4;
constexpr quint32 kBiPng = 5;
constexpr quint32 kBiAlphaBitFields = 6;

QString truncatedMessage(qint64 declared, qint64 present)
{
    return QStringLiteral("the file is cut off: its header declares %1 bytes but only %2 are present")
        .arg(declared)
        .arg(present);
}

// Skips GIF data sub-blocks starting at *pos; false when the data ends first.
bool skipSubBlocks(const QByteArray& data, qint64* pos)
{
    // Each sub-block is a length byte and that many bytes, and a zero length ends the chain: for
    // 03 a b c 00, pos moves by 4 and then by 1 to just past the zero.
    while (*pos < data.size()) {
        const int length = quint8(data[*pos]);
        *pos += 1 + length;
        if (length == 0)
            return true;
    }
    return false;
}

} // namespace

bool checkDimensions(qint64 width, qint64 height, QString* error)
{
    if (width <= 0 || height <= 0) {
        *error = QStringLiteral("the picture has no pixels (%1 x %2)").arg(width).arg(height);
        return false;
    }
    // The product is reached only once both sides are within kMaxSide, so it cannot overflow a
    // qint64; 4 bytes a pixel matches a 32-bit QImage.
    if (width > kMaxSide || height > kMaxSide || width * height * 4 > kMaxPixelBytes) {
        *error = QStringLiteral("the picture is too large (%1 x %2 pixels; at most %3 x %3 and %4 MB of pixels)")
                     .arg(width)
                     .arg(height)
                     .arg(kMaxSide)
                     .arg(kMaxPixelBytes / (1024 * 1024));
        return false;
    }
    return true;
}

bool readDibLayout(const char* dib, qint64 size, DibLayout* layout, QString* error)
{
    if (size < 12) {
        *error = QStringLiteral("the bitmap header is cut off");
        return false;
    }
    DibLayout l;
    l.headerSize = readU32(dib);
    qint64 colours = 0;
    quint32 coloursUsed = 0;
    qint64 stateSize = 0;
    // The 12-byte core header holds 16-bit unsigned sides; the longer headers hold 32-bit signed
    // ones, where a negative height means rows stored top down, so its absolute value is taken
    // below.
    if (l.headerSize == 12) {
        l.width = readU16(dib + 4);
        l.height = readU16(dib + 6);
        l.bitCount = readU16(dib + 10);
    } else if (l.headerSize == 40 || l.headerSize == 52 || l.headerSize == 56 || l.headerSize == 64 ||
               l.headerSize == 108 || l.headerSize == 124) {
        if (size < l.headerSize) {
            *error = QStringLiteral("the bitmap header is cut off");
            return false;
        }
        l.width = readS32(dib + 4);
        l.height = readS32(dib + 8);
        l.bitCount = readU16(dib + 14);
        l.compression = readU32(dib + 16);
        stateSize = readU32(dib + 20);
        coloursUsed = readU32(dib + 32);
    } else {
        *error = QStringLiteral("the bitmap header has an unknown size (%1 bytes)").arg(l.headerSize);
        return false;
    }
    switch (l.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default:
        *error = QStringLiteral("the bitmap has an unsupported depth of %1 bits per pixel").arg(l.bitCount);
        return false;
    }
    if (!checkDimensions(l.width, l.height < 0 ? -l.height : l.height, error))
        return false;
    if (coloursUsed > 65536) {
        *error = QStringLiteral("the bitmap declares %1 colours").arg(coloursUsed);
        return false;
    }
    // With no count given, a depth of 8 bits or less has a full table: 8 bits gives 256 entries,
    // 1024 bytes after a 40-byte header or 768 after a core header, whose entries are 3-byte
    // triples.
    colours = coloursUsed != 0 ? coloursUsed : (l.bitCount <= 8 ? (1 << l.bitCount) : 0);
    l.colourTableBytes = colours * (l.headerSize == 12 ? 3 : 4);
    // Only the 40-byte header keeps its colour masks after itself (three masks, 12 bytes, or four
    // with alpha, 16); the longer headers hold them inside.
    if (l.headerSize == 40 && l.compression == kBiBitFields)
        l.colourTableBytes += 12;
    else if (l.headerSize == 40 && l.compression == kBiAlphaBitFields)
        l.colourTableBytes += 16;

    const qint64 rows = l.height < 0 ? -l.height : l.height;
    switch (l.compression) {
    case kBiRgb:
    case kBiBitFields:
    // Each row is padded to a multiple of 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 = 3
    // words, 12 bytes a row.
    case kBiAlphaBitFields: l.pixelBytes = ((l.width * l.bitCount + 31) / 32) * 4 * rows; break;
    case kBiRle8:
    // RLE data has no fixed size, so the image-size field read at offset 20 is taken as it stands.
    case kBiRle4: l.pixelBytes = stateSize; break;
    case kBiJpeg:
    case kBiPng: *error = QStringLiteral("bitmaps holding JPEG or PNG data are not supported"); return false;
    default: *error = QStringLiteral("the bitmap has an unknown compression (%1)").arg(l.compression); return false;
    }
    *layout = l;
    return true;
}

bool checkBmpComplete(const QByteArray& data, QString* error)
{
    if (data.size() < 14 + 12) {
        *error = QStringLiteral("the file is too short for a BMP header");
        return false;
    }
    DibLayout layout;
    if (!readDibLayout(data.constData() + 14, data.size() - 14, &layout, error))
        return false;
    // The file header's offset of the pixels; it is compared alone as well as with the pixel bytes
    // added.
    const qint64 pixelsAt = readU32(data.constData() + 10);
    const qint64 declared = pixelsAt + layout.pixelBytes;
    if (pixelsAt > data.size() || declared > data.size()) {
        *error = truncatedMessage(declared, data.size());
        return false;
    }
    return true;
}

bool checkGifComplete(const QByteArray& data, QString* error)
{
    const auto cutOff = [error] {
        *error = QStringLiteral("the file is cut off before the end of its first image");
        return false;
    };
    if (data.size() < 13)
        return cutOff();
    qint64 pos = 13;
    const quint8 screenFlags = quint8(data[10]);
    // Bit 7 of the screen flags marks a global colour table of 3 * 2^(n + 1) bytes: flags 0x87
    // give 768 bytes.
    if (screenFlags & 0x80)
        pos += 3 * (qint64(2) << (screenFlags & 7));
    while (pos < data.size()) {
        const quint8 block = quint8(data[pos]);
        if (block == 0x21) { // extension: label, then sub-blocks
            // Skips the introducer and the label byte.
            pos += 2;
            if (!skipSubBlocks(data, &pos))
                return cutOff();
        } else if (block == 0x2C) { // image descriptor, colour table, code size, sub-blocks
            if (pos + 10 > data.size())
                return cutOff();
            const quint8 imageFlags = quint8(data[pos + 9]);
            pos += 10;
            if (imageFlags & 0x80)
                pos += 3 * (qint64(2) << (imageFlags & 7));
            // Skips the LZW minimum code size byte ahead of the image's sub-blocks.
            pos += 1;
            if (!skipSubBlocks(data, &pos) || pos > data.size())
                return cutOff();
            // Only the first image is checked; any later frames are left to the decoder.
            return true;
        } else if (block == 0x3B) {
            *error = QStringLiteral("the file holds no image");
            return false;
        } else {
            *error = QStringLiteral("the file is damaged (unknown block 0x%1 at byte %2)")
                         .arg(block, 2, 16, QLatin1Char('0'))
                         .arg(pos);
            return false;
        }
    }
    return cutOff();
}

QByteArray dibToBmp(const char* dib, qint64 size, QString* error)
{
    DibLayout layout;
    if (!readDibLayout(dib, size, &layout, error))
        return {};
    // Offset of the pixels within the DIB; the BMP file header written below adds its own 14
    // bytes.
    const qint64 pixelsAt = layout.headerSize + layout.colourTableBytes;
    const qint64 declared = pixelsAt + layout.pixelBytes;
    if (declared > size) {
        *error =
            QStringLiteral("the bitmap is cut off: it needs %1 bytes but only %2 are present").arg(declared).arg(size);
        return {};
    }
    QByteArray bmp;
    bmp.reserve(14 + size);
    const auto put32 = [&bmp](quint32 v) {
        for (int i = 0; i < 4; ++i)
            bmp.append(char((v >> (8 * i)) & 0xFF));
    };
    // The file header: signature, whole file size, a zero word for the two reserved fields, then
    // the pixel offset, with the DIB copied after it unchanged.
    bmp.append("BM", 2);
    put32(quint32(14 + size));
    put32(0);
    put32(quint32(14 + pixelsAt));
    bmp.append(dib, size);
    return bmp;
}

} // namespace tarnwick::pictures
