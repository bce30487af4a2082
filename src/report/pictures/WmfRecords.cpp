// The metafile records with more than a few fields: points, text, fonts, bitmaps.
#include "report/pictures/WmfLoader.h"

namespace tarnwick::wmf {

// Bytes 0x80 to 0x9F go through the table. Every other byte becomes the character with the same
// code, which Windows-1252 shares with Latin-1.
QString fromWindows1252(const char* bytes, qsizetype length)
{
    static const char16_t k80to9F[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    QString text(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i) {
        const quint8 c = quint8(bytes[i]);
        text[i] = (c >= 0x80 && c <= 0x9F) ? QChar(k80to9F[c - 0x80]) : QChar(c);
    }
    return text;
}

// The low four bits pick the dash style, bits 8 to 11 the end cap and bits 12 to 15 the join.
// Unknown values fall back to a solid line, round caps and round joins.
QPen makePen(quint16 style, int width, const QColor& color)
{
    const int kind = style & 0x000F;
    if (kind == 5) // PS_NULL
        return QPen(Qt::NoPen);
    QPen pen(color);
    pen.setWidth(qAbs(width)); // 0: one device pixel, whatever the scale
    if (qAbs(width) <= 1) {    // Windows draws wider pens solid whatever their style
        static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                              Qt::DashDotDotLine};
        // Kinds 6 and above keep QPen's solid default.
        if (kind < 5)
            pen.setStyle(styles[kind]);
    }
    switch (style & 0x0F00) {
    case 0x0100: pen.setCapStyle(Qt::SquareCap); break;
    case 0x0200: pen.setCapStyle(Qt::FlatCap); break;
    default: pen.setCapStyle(Qt::RoundCap); break;
    }
    switch (style & 0xF000) {
    case 0x1000: pen.setJoinStyle(Qt::BevelJoin); break;
    case 0x2000: pen.setJoinStyle(Qt::MiterJoin); break;
    default: pen.setJoinStyle(Qt::RoundJoin); break;
    }
    return pen;
}

QBrush makeBrush(quint16 style, const QColor& color, quint16 hatch)
{
    switch (style) {
    case 1: return QBrush(Qt::NoBrush); // BS_NULL
    case 2: {                           // BS_HATCHED
        static const Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                 Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        // Hatch values 0 to 5 map to Qt patterns; any other value gives a solid brush.
        return QBrush(color, hatch < 6 ? hatches[hatch] : Qt::SolidPattern);
    }
    // Every other style, the pattern styles included, becomes a solid brush of the colour.
    default: return QBrush(color);
    }
}

BlitKind blitKind(quint32 rop)
{
    // For example, rop 0x00CC0020 shifted right by 16 and masked gives 0xCC, a plain copy.
    switch ((rop >> 16) & 0xFF) {
    case 0xCC: return BlitKind::Copy;
    case 0x33: return BlitKind::InvertedCopy;
    case 0x88: return BlitKind::And;
    case 0xEE: return BlitKind::Or;
    case 0x66: return BlitKind::Xor;
    case 0xF0: return BlitKind::Pattern;
    case 0x00: return BlitKind::Black;
    case 0xFF: return BlitKind::White;
    default: return BlitKind::Skip;
    }
}

// Word 0 is the count, followed by x, y pairs (not reversed), so a count of 3 needs 7 words. The
// points go into the shared list, and the op records the index of the first point and the count.
bool Loader::readPoints(const Params& prm, OpType type)
{
    if (!need(prm, 1))
        return false;
    const qint64 count = prm.s(0);
    if (count < 0)
        return failRecord(QStringLiteral("it has a negative point count (%1)").arg(count));
    // The count is at most 32767, so 1 + 2 * count cannot overflow.
    if (1 + 2 * count > prm.words)
        return failRecord(QStringLiteral("its %1 points do not fit in the record").arg(count));
    Op op;
    op.type = type;
    op.a = int(m_mf->points.size());
    op.b = int(count);
    for (qint64 i = 0; i < count; ++i)
        m_mf->points.append(QPointF(prm.s(1 + 2 * i), prm.s(2 + 2 * i)));
    return addDrawing(op);
}

// Word 0 counts the polygons. Next comes one unsigned size per polygon, then the points of all the
// polygons as x, y pairs.
bool Loader::readPolyPolygon(const Params& prm)
{
    if (!need(prm, 1))
        return false;
    const qint64 polygons = prm.u(0);
    if (1 + polygons > prm.words)
        return failRecord(QStringLiteral("its %1 polygon sizes do not fit in the record").arg(polygons));
    qint64 total = 0;
    // The sum is kept in qint64 and is at most 65535 * 65535, so it cannot overflow before the
    // room check.
    for (qint64 i = 0; i < polygons; ++i)
        total += prm.u(1 + i);
    if (1 + polygons + 2 * total > prm.words)
        return failRecord(QStringLiteral("its %1 points do not fit in the record").arg(total));
    Op op;
    op.type = OpType::PolyPolygon;
    op.a = int(m_mf->points.size());
    op.b = int(polygons);
    // op.c is the index of this record's first size in polygonSizes, and op.a is the index of its
    // first point.
    op.c = int(m_mf->polygonSizes.size());
    for (qint64 i = 0; i < polygons; ++i)
        m_mf->polygonSizes.append(prm.u(1 + i));
    const qint64 first = 1 + polygons;
    for (qint64 i = 0; i < total; ++i)
        m_mf->points.append(QPointF(prm.s(first + 2 * i), prm.s(first + 2 * i + 1)));
    return addDrawing(op);
}

// Word 0 is the byte length, followed by the text padded to a whole word, then y and x. For
// example, length 5 takes 3 words, so 6 words are needed and y and x are words 4 and 5.
bool Loader::readTextOut(const Params& prm)
{
    if (!need(prm, 1))
        return false;
    const qint64 length = prm.s(0);
    if (length < 0)
        return failRecord(QStringLiteral("it has a negative text length (%1)").arg(length));
    const qint64 textWords = (length + 1) / 2;
    if (!need(prm, 1 + textWords + 2))
        return false;
    TextRun run;
    run.text = fromWindows1252(prm.p + 2, length);
    run.position = QPointF(prm.s(2 + textWords), prm.s(1 + textWords));
    m_mf->texts.append(run);
    Op op;
    op.type = OpType::Text;
    op.a = int(m_mf->texts.size() - 1);
    return addDrawing(op);
}

// Words 0 to 3 are y, x, length and options. An opaque or clipped run has a rectangle next, in
// left, top, right, bottom order. Then comes the padded text, and optionally one advance word per
// character.
bool Loader::readExtTextOut(const Params& prm)
{
    if (!need(prm, 4))
        return false;
    TextRun run;
    run.position = QPointF(prm.s(1), prm.s(0));
    const qint64 length = prm.s(2);
    run.options = prm.u(3);
    if (length < 0)
        return failRecord(QStringLiteral("it has a negative text length (%1)").arg(length));
    qint64 word = 4;
    if (run.options & (kEtoOpaque | kEtoClipped)) {
        if (!need(prm, word + 4))
            return false;
        run.rect = rectFromEdges(prm.s(word), prm.s(word + 1), prm.s(word + 2), prm.s(word + 3));
        word += 4;
    }
    const qint64 textWords = (length + 1) / 2;
    if (!need(prm, word + textWords))
        return false;
    run.text = fromWindows1252(prm.p + 2 * word, length);
    word += textWords;
    // The advances are read only when all of them fit. A shorter tail is ignored, and the font's
    // own advances are used instead.
    if (length > 0 && prm.words - word >= length) { // the optional advance of each character
        for (qint64 i = 0; i < length; ++i)
            run.advances.append(prm.s(word + i));
    }
    m_mf->texts.append(run);
    Op op;
    op.type = OpType::Text;
    op.a = int(m_mf->texts.size() - 1);
    return addDrawing(op);
}

// From the font record: height at word 0, escapement at word 2, weight at word 4; italic,
// underline and strike-out at bytes 10 to 12; pitch and family at byte 17; the face name from byte
// 18.
bool Loader::readFont(const Params& prm)
{
    if (!need(prm, 9))
        return false;
    FontDef font;
    font.height = prm.s(0);
    font.escapement = prm.s(2);
    font.weight = prm.s(4);
    const char* bytes = prm.p + 10;
    font.italic = bytes[0] != 0;
    font.underline = bytes[1] != 0;
    font.strikeOut = bytes[2] != 0;
    font.pitchAndFamily = quint8(bytes[7]);
    const char* face = prm.p + 18;
    // need(prm, 9) guarantees 18 bytes, so room is never negative. The face is at most 32 bytes,
    // never runs past the record, and ends at the first zero byte.
    const qint64 room = qMin<qint64>(32, prm.words * 2 - 18);
    qint64 length = 0;
    while (length < room && face[length] != 0)
        ++length;
    font.face = fromWindows1252(face, length);
    m_mf->fonts.append(font);
    return createObject(Slot::Font, int(m_mf->fonts.size() - 1));
}

// The DIB runs from dibWord to the end of the record and is decoded by wrapping it as a BMP file.
// Its pixels, at 4 bytes each, are added to a total over all bitmaps of the file, so many small
// bitmaps together are still held to kMaxPixelBytes.
bool Loader::decodeDib(const Params& prm, qint64 dibWord, QImage* image, bool* bottomUp)
{
    QString reason;
    pictures::DibLayout layout;
    const char* dib = prm.p + 2 * dibWord;
    const qint64 size = 2 * (prm.words - dibWord);
    const QByteArray bmp = pictures::dibToBmp(dib, size, &reason);
    if (bmp.isEmpty())
        return failRecord(QStringLiteral("its bitmap cannot be read: ") + reason);
    *image = QImage::fromData(bmp, "BMP");
    if (image->isNull())
        return failRecord(QStringLiteral("its bitmap cannot be read"));
    m_bitmapBytes += qint64(image->width()) * image->height() * 4;
    if (m_bitmapBytes > pictures::kMaxPixelBytes)
        return failRecord(QStringLiteral("its bitmaps together are too large (more than %1 MB of pixels)")
                              .arg(pictures::kMaxPixelBytes / (1024 * 1024)));
    // The header is read again here for the sign of the height: a positive height means the rows
    // are stored bottom-up.
    pictures::readDibLayout(dib, size, &layout, &reason);
    *bottomUp = layout.height > 0;
    return true;
}

bool Loader::readPatternBrush(const Params& prm)
{
    if (!need(prm, 2))
        return false;
    // Such a brush still takes a slot, so later object indexes keep matching the file's table.
    if (prm.u(1) == kDibPalColors && prm.u(0) != 3) // colours from a palette this player does not keep
        return createObject(Slot::Other, -1);
    QImage image;
    bool bottomUp = false;
    if (!decodeDib(prm, 2, &image, &bottomUp))
        return false;
    m_mf->brushes.append(QBrush(image));
    return createObject(Slot::Brush, int(m_mf->brushes.size() - 1));
}

// Words 0 and 1 hold the raster operation and word 2 the colour usage. Words 3 to 6 are the source
// height, width, y and x; words 7 to 10 the target height, width, y and x; the DIB starts at word
// 11.
bool Loader::readStretchDib(const Params& prm)
{
    if (!need(prm, 11))
        return false;
    const BlitKind kind = blitKind(prm.u32(0));
    if (prm.u(2) == kDibPalColors)
        return true; // colours from a palette this player does not keep
    const QRect source(prm.s(6), prm.s(5), prm.s(4), prm.s(3));
    const QRectF target(prm.s(10), prm.s(9), prm.s(8), prm.s(7));
    return addBitmap(prm, 11, source, true, target, kind);
}

// In the stretch form the source height, width, y and x are words 2 to 5, the target is words 6 to
// 9, and the DIB starts at word 10. Otherwise the source y and x are words 2 and 3, the height and
// width (shared by source and target) words 4 and 5, the target y and x words 6 and 7, and the DIB
// starts at word 8.
bool Loader::readBlt(const Params& prm, bool stretch)
{
    // Without a bitmap the record has one reserved word more and fills with the brush.
    const qint64 withoutBitmap = stretch ? 11 : 9;
    // This minimum covers the fields that come before the DIB: 10 words for DIBStretchBlt, 8 for
    // DIBBitBlt.
    if (!need(prm, withoutBitmap - 1))
        return false;
    const BlitKind kind = blitKind(prm.u32(0));
    // A record of exactly the bitmap-less size has no DIB, and its target rectangle is read one
    // word later, past the reserved word.
    if (prm.words == withoutBitmap) {
        const QRectF rect =
            stretch ? QRectF(prm.s(10), prm.s(9), prm.s(8), prm.s(7)) : QRectF(prm.s(8), prm.s(7), prm.s(6), prm.s(5));
        return addFill(rect.normalized(), kind);
    }
    if (stretch) {
        const QRect source(prm.s(5), prm.s(4), prm.s(3), prm.s(2));
        const QRectF target(prm.s(9), prm.s(8), prm.s(7), prm.s(6));
        return addBitmap(prm, 10, source, false, target, kind);
    }
    const QRect source(prm.s(3), prm.s(2), prm.s(5), prm.s(4));
    const QRectF target(prm.s(7), prm.s(6), prm.s(5), prm.s(4));
    return addBitmap(prm, 8, source, false, target, kind);
}

// Only pattern, black and white operations become a fill. A Skip or any combining operation
// returns true and draws nothing.
bool Loader::addFill(const QRectF& rect, BlitKind kind)
{
    Op op;
    op.type = OpType::FillRect;
    op.rect = rect;
    switch (kind) {
    case BlitKind::Pattern: op.a = FillWithBrush; break;
    case BlitKind::Black: op.a = FillBlack; break;
    case BlitKind::White: op.a = FillWhite; break;
    default: return true; // operations that combine with what is already drawn
    }
    return addDrawing(op);
}

bool Loader::addBitmap(const Params& prm, qint64 dibWord, QRect source, bool sourceFromBottom, QRectF target,
                       BlitKind kind)
{
    BitmapDraw draw;
    // Copy and inverted copy both map to RasterOp::Copy; the inversion is applied to the pixels
    // below. Kinds with no bitmap operation go to addFill.
    switch (kind) {
    case BlitKind::Copy:
    case BlitKind::InvertedCopy: draw.op = RasterOp::Copy; break;
    case BlitKind::And: draw.op = RasterOp::And; break;
    case BlitKind::Or: draw.op = RasterOp::Or; break;
    case BlitKind::Xor: draw.op = RasterOp::Xor; break;
    default: return addFill(target.normalized(), kind);
    }
    QImage image;
    bool bottomUp = false;
    if (!decodeDib(prm, dibWord, &image, &bottomUp))
        return false;
    // A negative width or height on either side mirrors the bitmap.
    const bool mirrorX = (source.width() < 0) != (target.width() < 0);
    const bool mirrorY = (source.height() < 0) != (target.height() < 0);
    source = QRect(QPoint(source.left(), source.top()), QSize(qAbs(source.width()), qAbs(source.height())));
    target = target.normalized();
    // For example, with image height 100, source top 10 and height 20, the rows used are 70 to 89
    // counted from the top.
    if (sourceFromBottom && bottomUp) // StretchDIBits counts source rows from the bottom
        source.moveTop(image.height() - source.top() - source.height());
    // Parts of the source outside the image are cut off. Nothing is drawn when no part overlaps
    // the image or the target is empty.
    const QRect visible = source.intersected(image.rect());
    if (visible.isEmpty() || target.isEmpty())
        return true;
    // For example, a 200 x 100 source at 0, 0 over a 100 x 100 image, with a 400 x 200 target,
    // gives sx = 2, so only the left 200 x 200 of the target is kept.
    if (visible != source) { // the part of the target that the visible source fills
        const qreal sx = target.width() / source.width(), sy = target.height() / source.height();
        target =
            QRectF(target.left() + (visible.left() - source.left()) * sx,
                   target.top() + (visible.top() - source.top()) * sy, visible.width() * sx, visible.height() * sy);
    }
    // The image is cut to the visible part before it is mirrored, so the mirroring acts only on
    // what is drawn.
    draw.image = image.copy(visible).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (mirrorX || mirrorY)
        draw.image = draw.image.mirrored(mirrorX, mirrorY);
    if (kind == BlitKind::InvertedCopy)
        draw.image.invertPixels();
    draw.target = target;
    m_mf->bitmaps.append(draw);
    Op op;
    op.type = OpType::Bitmap;
    op.a = int(m_mf->bitmaps.size() - 1);
    return addDrawing(op);
}

} // namespace tarnwick::wmf
