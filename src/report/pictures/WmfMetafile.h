#pragma once

// The checked form of a Windows metafile that WmfPlayer keeps after loading: a list of
// drawing operations whose every reference (pen, brush, font, points, text, bitmap) is
// an index already known to be valid. Internal to the pictures library.

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

namespace tarnwick::wmf {

enum class OpType : quint8 {
    SetWindowOrg,    // p1
    SetWindowExt,    // p1 (x and y extent)
    OffsetWindowOrg, // p1 (delta)
    ScaleWindowExt,  // p1 (x and y factor)
    SetBkMode,       // a: 1 transparent, 2 opaque
    SetBkColor,      // color
    SetTextColor,    // color
    SetPolyFillMode, // a: 1 alternate, 2 winding
    SetTextAlign,    // a: TA_ flags
    SelectPen,       // a: index into pens
    SelectBrush,     // a: index into brushes
    SelectFont,      // a: index into fonts
    SaveDc,
    RestoreDc,     // a: number of saved states to pop (at least 1, never more than saved)
    MoveTo,        // p1
    LineTo,        // p1
    Rectangle,     // rect
    RoundRect,     // rect, p1 (corner ellipse width and height)
    Ellipse,       // rect
    Arc,           // rect, p1 (start radial), p2 (end radial)
    Pie,           // same as Arc
    Chord,         // same as Arc
    Polygon,       // a: first point, b: point count
    Polyline,      // a: first point, b: point count
    PolyPolygon,   // a: first point, b: polygon count, c: first entry in polygonSizes
    Text,          // a: index into texts
    Bitmap,        // a: index into bitmaps
    FillRect,      // rect, a: FillKind
    SetPixel,      // p1, color
    IntersectClip, // rect
    ExcludeClip,   // rect
};

enum FillKind { FillWithBrush = 0, FillBlack = 1, FillWhite = 2 };

struct Op {
    OpType type = OpType::SaveDc;
    qint32 a = 0;
    qint32 b = 0;
    qint32 c = 0;
    QPointF p1;
    QPointF p2;
    QRectF rect;
    QColor color;
};

struct FontDef {
    int height = 0;     // logical units; negative: character height, positive: cell height, 0: default
    int escapement = 0; // tenths of a degree, counter-clockwise
    int weight = 0;     // 0 default, else 1..1000
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int pitchAndFamily = 0;
    QString face;
};

struct TextRun {
    QPointF position;
    QString text;
    QList<qreal> advances; // logical advance after each character; empty: the font's own
    int options = 0;       // ETO_OPAQUE 0x2, ETO_CLIPPED 0x4
    QRectF rect;           // for ETO_OPAQUE and ETO_CLIPPED
};

enum class RasterOp : quint8 { Copy, And, Or, Xor };

struct BitmapDraw {
    QImage image; // already cut to the source rectangle and mirrored as the record asks
    QRectF target;
    RasterOp op = RasterOp::Copy;
};

struct Metafile {
    bool placeable = false;
    QRectF boundingBox; // placeable only, in logical units
    int unitsPerInch = 0;
    QRectF frame;           // the picture's window: its size; its extent may be negative (mirrored)
    QRectF initialWindow;   // the window before the first window record
    QSizeF logicalPerPixel; // logical units per pixel of the picture's size at 96 dpi

    QList<Op> ops;
    QList<QPointF> points;
    QList<int> polygonSizes;
    QList<QPen> pens;
    QList<QBrush> brushes;
    QList<FontDef> fonts;
    QList<TextRun> texts;
    QList<BitmapDraw> bitmaps;
};

} // namespace tarnwick::wmf
