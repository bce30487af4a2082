#pragma once

#include <QByteArray>
#include <QString>

// Checks the picture loader makes before it hands bytes to a decoder: limits on size,
// and completeness of the formats whose Qt readers accept a cut-off file silently (a
// truncated BMP or GIF comes back from Qt as a picture with a black or garbled part).
namespace tarnwick::pictures {

// Larger pictures are refused before any pixel memory is allocated.
constexpr int kMaxSide = 20000;
constexpr qint64 kMaxPixelBytes = qint64(256) * 1024 * 1024; // as 32-bit pixels
// Larger files are not read at all.
constexpr qint64 kMaxFileBytes = qint64(256) * 1024 * 1024;
// Metafiles are vector drawings; a real one is rarely above a few megabytes. These keep
// a hostile one from taking gigabytes as operations or decoded bitmaps.
constexpr qint64 kMaxMetafileBytes = qint64(32) * 1024 * 1024;
constexpr qint64 kMaxMetafileRecords = 1000000;

// True when a width x height picture fits the limits above; otherwise false with the
// reason in *error.
bool checkDimensions(qint64 width, qint64 height, QString* error);

inline quint16 readU16(const char* p)
{
    return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
}
inline quint32 readU32(const char* p)
{
    return quint32(readU16(p)) | (quint32(readU16(p + 2)) << 16);
}
inline qint16 readS16(const char* p)
{
    return qint16(readU16(p));
}
inline qint32 readS32(const char* p)
{
    return qint32(readU32(p));
}

// A device-independent bitmap (a BITMAPINFOHEADER or BITMAPCOREHEADER, its colour table
// and its pixels), the form a BMP file holds after its 14-byte file header and the form
// bitmaps take inside Windows metafiles.
struct DibLayout {
    qint64 headerSize = 0;
    qint64 width = 0;
    qint64 height = 0; // negative for a top-down bitmap
    int bitCount = 0;
    quint32 compression = 0;
    qint64 colourTableBytes = 0; // colour table plus bit field masks that follow the header
    qint64 pixelBytes = 0;       // bytes the pixels need; 0 when compressed without a stated size
};

// Reads the header of a DIB of `size` bytes at dib. Returns false with the reason in
// *error when the header is cut off, malformed or beyond the limits.
bool readDibLayout(const char* dib, qint64 size, DibLayout* layout, QString* error);

// Refuses (false, reason in *error) a BMP file shorter than its header declares.
bool checkBmpComplete(const QByteArray& data, QString* error);

// Refuses a GIF file that ends before its first image is complete.
bool checkGifComplete(const QByteArray& data, QString* error);

// A DIB as a BMP file (the file header put in front) for QImage to read, or an empty
// array with the reason in *error when the DIB is malformed or cut off.
QByteArray dibToBmp(const char* dib, qint64 size, QString* error);

} // namespace tarnwick::pictures
