#pragma once

// The loader of Windows metafiles, shared by WmfLoader.cpp (headers, the record loop,
// the object table) and WmfRecords.cpp (the records with more than a few fields).
// Internal to the pictures library.
//
// A metafile is an optional 22-byte placeable header (key 0x9AC6CDD7, bounding box,
// units per inch), an 18-byte standard header (with the size of the object table),
// then records: a 32-bit size in 16-bit words, a 16-bit function number and the
// parameters, most of them in reverse order (y before x, bottom before top).

#include "report/pictures/PictureChecks.h"
#include "report/pictures/WmfMetafile.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <set>
#include <vector>

namespace tarnwick::wmf {

constexpr quint32 kPlaceableKey = 0x9AC6CDD7;
constexpr qint64 kPlaceableBytes = 22;
constexpr qint64 kHeaderBytes = 18;
constexpr int kMaxSaveDepth = 256;

// Record functions.
enum : quint16 {
    kEof = 0x0000,
    kSetBkColor = 0x0201,
    kSetBkMode = 0x0102,
    kSetMapMode = 0x0103,
    kSetPolyFillMode = 0x0106,
    kSetTextColor = 0x0209,
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kOffsetWindowOrg = 0x020F,
    kScaleWindowExt = 0x0410,
    kLineTo = 0x0213,
    kMoveTo = 0x0214,
    kExcludeClipRect = 0x0415,
    kIntersectClipRect = 0x0416,
    kArc = 0x0817,
    kEllipse = 0x0418,
    kPie = 0x081A,
    kRectangle = 0x041B,
    kRoundRect = 0x061C,
    kPatBlt = 0x061D,
    kSaveDc = 0x001E,
    kSetPixel = 0x041F,
    kTextOut = 0x0521,
    kPolygon = 0x0324,
    kPolyline = 0x0325,
    kRestoreDc = 0x0127,
    kFillRegion = 0x0228,
    kFrameRegion = 0x0429,
    kInvertRegion = 0x012A,
    kPaintRegion = 0x012B,
    kSelectClipRegion = 0x012C,
    kSelectObject = 0x012D,
    kSetTextAlign = 0x012E,
    kChord = 0x0830,
    kExtTextOut = 0x0A32,
    kSelectPalette = 0x0234,
    kPolyPolygon = 0x0538,
    kDibBitBlt = 0x0940,
    kDibStretchBlt = 0x0B41,
    kDibCreatePatternBrush = 0x0142,
    kStretchDib = 0x0F43,
    kDeleteObject = 0x01F0,
    kCreatePalette = 0x00F7,
    kCreatePatternBrush = 0x01F9,
    kCreatePenIndirect = 0x02FA,
    kCreateFontIndirect = 0x02FB,
    kCreateBrushIndirect = 0x02FC,
    kCreateRegion = 0x06FF,
};

constexpr int kEtoOpaque = 0x0002;   // ExtTextOut fills its rectangle
constexpr int kEtoClipped = 0x0004;  // ExtTextOut clips to its rectangle
constexpr quint16 kDibPalColors = 1; // a bitmap's colours are palette indexes

// The raster operations of bitmap records, from the ternary operation index in bits 16..23.
enum class BlitKind { Skip, Copy, InvertedCopy, And, Or, Xor, Pattern, Black, White };
BlitKind blitKind(quint32 rop);

// Windows-1252, the code page of text in metafiles written on western systems.
QString fromWindows1252(const char* bytes, qsizetype length);
QPen makePen(quint16 style, int width, const QColor& color);
QBrush makeBrush(quint16 style, const QColor& color, quint16 hatch);

inline QRectF rectFromEdges(qreal left, qreal top, qreal right, qreal bottom)
{
    return QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
}

// The parameters of one record, known to lie inside the file; words is their count.
struct Params {
    const char* p;
    qint64 words;
    qint16 s(qint64 i) const { return pictures::readS16(p + 2 * i); }
    quint16 u(qint64 i) const { return pictures::readU16(p + 2 * i); }
    quint32 u32(qint64 i) const { return pictures::readU32(p + 2 * i); }
    QColor color(qint64 i) const { return QColor(quint8(p[2 * i]), quint8(p[2 * i + 1]), quint8(p[2 * i + 2])); }
    // Rectangle given as bottom, right, top, left from word i on.
    QRectF reversedRect(qint64 i) const { return rectFromEdges(s(i + 3), s(i + 2), s(i + 1), s(i)); }
};

// Reads a whole metafile into a Metafile, checking every record on the way.
class Loader {
public:
    Loader(const QByteArray& data, Metafile* metafile) : m_data(data), m_mf(metafile) {}
    bool run();
    QString error() const { return m_error; }

private:
    struct Slot {
        enum Kind { Empty, Pen, Brush, Font, Other } kind = Empty;
        int def = -1;
    };
    struct Window {
        QPointF org;
        QPointF ext;
        bool extSet = false;
    };

    bool fail(const QString& reason);
    bool failRecord(const QString& reason);
    bool need(const Params& prm, qint64 words);
    bool readHeader(qint64* pos);
    bool readRecord(quint16 function, const Params& prm);
    bool addDrawing(const Op& op);
    bool createObject(Slot::Kind kind, int def);
    bool checkIndex(quint16 index);
    bool selectObject(quint16 index);
    bool readPoints(const Params& prm, OpType type);
    bool readPolyPolygon(const Params& prm);
    bool readTextOut(const Params& prm);
    bool readExtTextOut(const Params& prm);
    bool readFont(const Params& prm);
    bool readPatternBrush(const Params& prm);
    bool readStretchDib(const Params& prm);
    bool readBlt(const Params& prm, bool stretch);
    bool addBitmap(const Params& prm, qint64 dibWord, QRect source, bool sourceFromBottom, QRectF target,
                   BlitKind kind);
    bool addFill(const QRectF& rect, BlitKind kind);
    bool decodeDib(const Params& prm, qint64 dibWord, QImage* image, bool* bottomUp);

    const QByteArray& m_data;
    Metafile* m_mf;
    QString m_error;
    int m_declaredObjects = 0;
    std::vector<Slot> m_slots;     // grows up to the header's size as objects are created
    std::set<quint16> m_freeSlots; // freed slots below m_slots.size()
    Window m_window;
    QList<Window> m_saved;
    bool m_frameSet = false;
    qint64 m_recordNo = 0;
    qint64 m_recordPos = 0;
    quint16 m_function = 0;
    qint64 m_bitmapBytes = 0; // decoded so far, as 32-bit pixels
};

} // namespace tarnwick::wmf
