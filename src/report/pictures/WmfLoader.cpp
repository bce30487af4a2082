// Loading of Windows metafiles: the headers, the record loop with its bounds checks,
// the object table and the records with a few fixed fields. See WmfLoader.h.
#include "report/pictures/WmfLoader.h"

namespace tarnwick::wmf {

using pictures::readS16;
using pictures::readU16;
using pictures::readU32;

// Stores the reason as the loader's error and returns false, so every check can end with `return
// fail(...)`; Loader::error() hands this last reason to the caller.
bool Loader::fail(const QString& reason)
{
    m_error = reason;
    return false;
}

// Prefixes the reason with the current record's number, its function as four hex digits and its
// byte offset, all of which run() sets before the record is read, so the message names the record
// being checked.
bool Loader::failRecord(const QString& reason)
{
    return fail(QStringLiteral("record %1 (function 0x%2 at byte %3): %4")
                    .arg(m_recordNo)
                    .arg(m_function, 4, 16, QLatin1Char('0'))
                    .arg(m_recordPos)
                    .arg(reason));
}

// prm.words counts only the parameter words that follow the 3-word size and function. For example,
// LineTo needs 2, so a LineTo record of 4 words in all (1 parameter) is refused here.
bool Loader::need(const Params& prm, qint64 words)
{
    if (prm.words >= words)
        return true;
    return failRecord(
        QStringLiteral("the record is too short (%1 parameter words where %2 are needed)").arg(prm.words).arg(words));
}

// On success *pos is the offset of the first record: 22 + 18 = 40 for a placeable file, 18
// otherwise.
bool Loader::readHeader(qint64* pos)
{
    const char* d = m_data.constData();
    if (m_data.size() >= 4 && readU32(d) == kPlaceableKey) {
        // Both headers are checked at once so that every field read below, from the placeable
        // header and from the standard header after it, lies inside the data.
        if (m_data.size() < kPlaceableBytes + kHeaderBytes)
            return fail(QStringLiteral("the file is too short for its metafile headers (%1 bytes)").arg(m_data.size()));
        // The placeable header holds a 16-bit handle at byte 4, then left, top, right and bottom
        // as signed words, then the units per inch at byte 14.
        const int left = readS16(d + 6), top = readS16(d + 8), right = readS16(d + 10), bottom = readS16(d + 12);
        m_mf->unitsPerInch = readU16(d + 14);
        if (right <= left || bottom <= top)
            return fail(QStringLiteral("its bounding box is empty ((%1, %2) to (%3, %4))")
                            .arg(left)
                            .arg(top)
                            .arg(right)
                            .arg(bottom));
        if (m_mf->unitsPerInch == 0)
            return fail(QStringLiteral("its header gives 0 units per inch"));
        m_mf->placeable = true;
        m_mf->boundingBox = QRectF(left, top, right - left, bottom - top);
        m_mf->frame = m_mf->boundingBox;
        // For example, 1440 units per inch gives 15 logical units per pixel at 96 dpi.
        m_mf->logicalPerPixel = QSizeF(m_mf->unitsPerInch / 96.0, m_mf->unitsPerInch / 96.0);
        // The bounding box fixes the frame, so neither addDrawing nor the end of run() derives it
        // from the window.
        m_frameSet = true;
        *pos = kPlaceableBytes;
    } else {
        m_mf->logicalPerPixel = QSizeF(1, 1);
        *pos = 0;
    }
    // For a file without the placeable header this is the only size check. For a placeable one it
    // repeats the check made above.
    if (m_data.size() < *pos + kHeaderBytes)
        return fail(QStringLiteral("the file is too short for a metafile header (%1 bytes)").arg(m_data.size()));
    const char* h = d + *pos;
    const quint16 type = readU16(h), headerWords = readU16(h + 2);
    if ((type != 1 && type != 2) || headerWords != 9)
        return fail(QStringLiteral("its header is not that of a Windows metafile"));
    // The object table size, at byte 10 of the standard header, bounds every object index
    // (checkIndex) and the growth of the slot table (createObject).
    m_declaredObjects = readU16(h + 10);
    *pos += kHeaderBytes;
    return true;
}

bool Loader::run()
{
    // The size limit is applied before any header is read, so an oversized file is refused without
    // being parsed.
    if (m_data.size() > pictures::kMaxMetafileBytes)
        return fail(QStringLiteral("the metafile is too large (%1 MB; at most %2 MB)")
                        .arg(m_data.size() / (1024 * 1024))
                        .arg(pictures::kMaxMetafileBytes / (1024 * 1024)));
    qint64 pos = 0;
    if (!readHeader(&pos))
        return false;
    const char* d = m_data.constData();
    for (;;) {
        m_recordPos = pos;
        // A record needs at least its 4-byte size and its 2-byte function. Landing exactly on the
        // end means the records ran out with no end record; anything else is a partial record.
        if (pos + 6 > m_data.size()) {
            if (pos == m_data.size())
                return fail(
                    QStringLiteral("the file ends without its end record (cut off after %1 records)").arg(m_recordNo));
            return fail(QStringLiteral("record %1 at byte %2 is cut off").arg(m_recordNo).arg(pos));
        }
        // The size counts the 16-bit words of the whole record, its header included, so 3 is the
        // smallest possible size. words * 2 cannot overflow qint64 because words is at most 2^32 -
        // 1.
        const qint64 words = readU32(d + pos);
        m_function = readU16(d + pos + 4);
        if (words < 3)
            return failRecord(QStringLiteral("its size of %1 words is impossible").arg(words));
        if (words * 2 > m_data.size() - pos)
            return failRecord(QStringLiteral("its size of %1 words runs past the end of the file").arg(words));
        // The end record leaves the loop before the record limit and before readRecord, so it is
        // never counted in m_recordNo.
        if (m_function == kEof)
            break;
        if (m_recordNo >= pictures::kMaxMetafileRecords)
            return fail(QStringLiteral("it has more than %1 records").arg(pictures::kMaxMetafileRecords));
        // Params starts after the 6-byte record header and holds words - 3 parameter words, all
        // inside the file by the check above.
        if (!readRecord(m_function, Params{d + pos + 6, words - 3}))
            return false;
        pos += words * 2;
        ++m_recordNo;
    }
    // When neither a placeable header nor a drawing record fixed the frame, the window as it
    // stands at the end of the file gives it.
    if (!m_frameSet) {
        if (!m_window.extSet)
            return fail(QStringLiteral("it sets no window extent, so its size is unknown"));
        m_mf->frame = QRectF(m_window.org, QSizeF(m_window.ext.x(), m_window.ext.y()));
    }
    // A placeable file starts with its bounding box as the window; any other with the
    // origin at 0, 0 (and no drawing before its own extent).
    m_mf->initialWindow = m_mf->placeable ? m_mf->boundingBox : QRectF(QPointF(0, 0), m_mf->frame.size());
    return true;
}

// The first drawing record fixes the frame from the window as it is at that moment; later window
// records no longer change the frame. Records that draw nothing are appended by their callers
// directly.
bool Loader::addDrawing(const Op& op)
{
    if (!m_frameSet) {
        if (!m_window.extSet)
            return failRecord(QStringLiteral("it draws before setting a window extent, so its size is unknown"));
        m_mf->frame = QRectF(m_window.org, QSizeF(m_window.ext.x(), m_window.ext.y()));
        m_frameSet = true;
    }
    m_mf->ops.append(op);
    return true;
}

// std::set keeps the free slots ordered, so begin() is the lowest one. The table grows only when
// no slot is free, and never past the header's object count, so every slot created here has an
// index below m_declaredObjects.
bool Loader::createObject(Slot::Kind kind, int def)
{
    // Windows puts a new object into the lowest free slot of the table.
    if (!m_freeSlots.empty()) {
        m_slots[*m_freeSlots.begin()] = Slot{kind, def};
        m_freeSlots.erase(m_freeSlots.begin());
        return true;
    }
    if (qsizetype(m_slots.size()) >= m_declaredObjects)
        return failRecord(QStringLiteral("it creates more objects at once than the header's table of %1 holds")
                              .arg(m_declaredObjects));
    m_slots.push_back(Slot{kind, def});
    return true;
}

// Only the header's table size is checked. An index below it may still name an empty or
// never-created slot, which selectObject and DeleteObject treat as nothing to do.
bool Loader::checkIndex(quint16 index)
{
    if (index < m_declaredObjects)
        return true;
    return failRecord(
        QStringLiteral("object %1 is outside the header's table of %2 objects").arg(index).arg(m_declaredObjects));
}

// The op carries the pen, brush or font index into the Metafile's lists rather than the slot
// number, so the player never needs the object table.
bool Loader::selectObject(quint16 index)
{
    if (!checkIndex(index))
        return false;
    if (index >= m_slots.size())
        return true; // an empty slot: Windows ignores the selection too
    const Slot& slot = m_slots[index];
    Op op;
    switch (slot.kind) {
    case Slot::Pen: op.type = OpType::SelectPen; break;
    case Slot::Brush: op.type = OpType::SelectBrush; break;
    case Slot::Font: op.type = OpType::SelectFont; break;
    default: return true; // palettes, regions, unsupported brushes
    }
    op.a = slot.def;
    m_mf->ops.append(op);
    return true;
}

// Returns false only after fail or failRecord has set the reason. A record that is not drawn
// returns true and is skipped.
bool Loader::readRecord(quint16 function, const Params& prm)
{
    Op op;
    switch (function) {
    case kSetBkColor:
    case kSetTextColor:
        if (!need(prm, 2))
            return false;
        op.type = function == kSetBkColor ? OpType::SetBkColor : OpType::SetTextColor;
        // color(0) takes the red, green and blue bytes from words 0 and 1.
        op.color = prm.color(0);
        m_mf->ops.append(op);
        return true;
    case kSetBkMode:
    case kSetPolyFillMode:
    case kSetTextAlign:
        if (!need(prm, 1))
            return false;
        op.type = function == kSetBkMode         ? OpType::SetBkMode
                  : function == kSetPolyFillMode ? OpType::SetPolyFillMode
                                                 : OpType::SetTextAlign;
        op.a = prm.u(0);
        m_mf->ops.append(op);
        return true;
    case kSetMapMode:
        // The window is always mapped onto the target, stretched, whatever the mode.
        return need(prm, 1);
    case kSetWindowOrg:
    case kOffsetWindowOrg:
        if (!need(prm, 2))
            return false;
        op.type = function == kSetWindowOrg ? OpType::SetWindowOrg : OpType::OffsetWindowOrg;
        // The parameters come y first, so word 1 is x.
        op.p1 = QPointF(prm.s(1), prm.s(0));
        // The loader tracks the window itself, to derive the frame and to refuse drawing before an
        // extent is set.
        m_window.org = function == kSetWindowOrg ? op.p1 : m_window.org + op.p1;
        m_mf->ops.append(op);
        return true;
    case kSetWindowExt:
        if (!need(prm, 2))
            return false;
        // A zero extent would give a frame of zero size. Negative values are kept, since a
        // negative extent mirrors the picture.
        if (prm.s(0) == 0 || prm.s(1) == 0)
            return failRecord(QStringLiteral("it sets a window extent of zero (%1 x %2)").arg(prm.s(1)).arg(prm.s(0)));
        op.type = OpType::SetWindowExt;
        op.p1 = QPointF(prm.s(1), prm.s(0));
        m_window.ext = op.p1;
        m_window.extSet = true;
        m_mf->ops.append(op);
        return true;
    case kScaleWindowExt:
        if (!need(prm, 4))
            return false;
        if (prm.s(0) == 0 || prm.s(1) == 0 || prm.s(2) == 0 || prm.s(3) == 0)
            return failRecord(QStringLiteral("it scales the window extent by zero"));
        op.type = OpType::ScaleWindowExt;
        // The x factor is word 3 over word 2 and the y factor is word 1 over word 0. For example,
        // words 1, 2, 2, 3 give factors 1.5 and 2.
        op.p1 = QPointF(qreal(prm.s(3)) / prm.s(2), qreal(prm.s(1)) / prm.s(0));
        m_window.ext = QPointF(m_window.ext.x() * op.p1.x(), m_window.ext.y() * op.p1.y());
        m_mf->ops.append(op);
        return true;
    case kSaveDc:
        // Each SaveDc pushes the tracked window, so a later RestoreDc can bring back the window
        // that the frame logic relies on.
        if (m_saved.size() >= kMaxSaveDepth)
            return failRecord(QStringLiteral("it nests SaveDC more than %1 deep").arg(kMaxSaveDepth));
        m_saved.append(m_window);
        op.type = OpType::SaveDc;
        m_mf->ops.append(op);
        return true;
    case kRestoreDc: {
        if (!need(prm, 1))
            return false;
        // A negative n pops |n| states from the top; a positive n restores absolute level n,
        // counted from 1. With 3 states saved, n = -1 pops 1 and n = 2 pops 2, leaving one; n = 5
        // gives levels = -1 and is ignored.
        const int n = prm.s(0);
        const qsizetype depth = m_saved.size();
        const qsizetype levels = n < 0 ? -qsizetype(n) : depth - (n - 1);
        if (n == 0 || levels < 1 || levels > depth)
            return true; // Windows refuses to restore a state never saved; so do we
        // The oldest of the popped states becomes the current window.
        m_window = m_saved.at(depth - levels);
        m_saved.resize(depth - levels);
        op.type = OpType::RestoreDc;
        op.a = int(levels);
        m_mf->ops.append(op);
        return true;
    }
    case kMoveTo:
    case kLineTo:
        if (!need(prm, 2))
            return false;
        op.type = function == kMoveTo ? OpType::MoveTo : OpType::LineTo;
        op.p1 = QPointF(prm.s(1), prm.s(0));
        // MoveTo only moves the pen, so it does not fix the frame; LineTo draws, so it goes
        // through addDrawing.
        if (function == kLineTo)
            return addDrawing(op);
        m_mf->ops.append(op);
        return true;
    case kSetPixel:
        if (!need(prm, 4))
            return false;
        op.type = OpType::SetPixel;
        op.color = prm.color(0);
        op.p1 = QPointF(prm.s(3), prm.s(2));
        return addDrawing(op);
    case kRectangle:
    case kEllipse:
        if (!need(prm, 4))
            return false;
        op.type = function == kRectangle ? OpType::Rectangle : OpType::Ellipse;
        // The words are bottom, right, top and left; the result is normalized to a positive size.
        op.rect = prm.reversedRect(0);
        return addDrawing(op);
    case kRoundRect:
        if (!need(prm, 6))
            return false;
        op.type = OpType::RoundRect;
        // Word 0 is the corner height and word 1 the width; their signs are dropped.
        op.p1 = QPointF(qAbs(prm.s(1)), qAbs(prm.s(0)));
        op.rect = prm.reversedRect(2);
        return addDrawing(op);
    case kArc:
    case kPie:
    case kChord:
        if (!need(prm, 8))
            return false;
        op.type = function == kArc ? OpType::Arc : function == kPie ? OpType::Pie : OpType::Chord;
        // The words are yEnd, xEnd, yStart and xStart, followed by the bounding rectangle,
        // reversed, from word 4.
        op.p2 = QPointF(prm.s(1), prm.s(0));
        op.p1 = QPointF(prm.s(3), prm.s(2));
        op.rect = prm.reversedRect(4);
        return addDrawing(op);
    case kIntersectClipRect:
    case kExcludeClipRect:
        if (!need(prm, 4))
            return false;
        op.type = function == kIntersectClipRect ? OpType::IntersectClip : OpType::ExcludeClip;
        op.rect = prm.reversedRect(0);
        m_mf->ops.append(op);
        return true;
    case kPolygon: return readPoints(prm, OpType::Polygon);
    case kPolyline: return readPoints(prm, OpType::Polyline);
    case kPolyPolygon: return readPolyPolygon(prm);
    case kTextOut: return readTextOut(prm);
    case kExtTextOut: return readExtTextOut(prm);
    case kPatBlt:
        if (!need(prm, 6))
            return false;
        // Words 0 and 1 hold the raster operation, followed by height, width, y and x. Only
        // pattern, black and white operations become a fill (see addFill).
        return addFill(QRectF(prm.s(5), prm.s(4), prm.s(3), prm.s(2)).normalized(), blitKind(prm.u32(0)));
    case kStretchDib: return readStretchDib(prm);
    case kDibStretchBlt: return readBlt(prm, true);
    case kDibBitBlt: return readBlt(prm, false);

    case kCreatePenIndirect:
        if (!need(prm, 5))
            return false;
        // Word 0 is the style, words 1 and 2 the width as a point (only word 1 is used), and words
        // 3 and 4 the colour.
        m_mf->pens.append(makePen(prm.u(0), prm.s(1), prm.color(3)));
        return createObject(Slot::Pen, int(m_mf->pens.size() - 1));
    case kCreateBrushIndirect:
        if (!need(prm, 4))
            return false;
        // Word 0 is the style, words 1 and 2 the colour, and word 3 the hatch.
        m_mf->brushes.append(makeBrush(prm.u(0), prm.color(1), prm.u(3)));
        return createObject(Slot::Brush, int(m_mf->brushes.size() - 1));
    case kCreateFontIndirect: return readFont(prm);
    case kDibCreatePatternBrush: return readPatternBrush(prm);
    case kCreatePalette:
    case kCreatePatternBrush:
    case kCreateRegion: return createObject(Slot::Other, -1); // they take a slot even though they draw nothing here
    case kSelectObject: return need(prm, 1) && selectObject(prm.u(0));
    case kDeleteObject:
        if (!need(prm, 1) || !checkIndex(prm.u(0)))
            return false;
        // Only a live slot is freed, so m_freeSlots holds only slots below m_slots.size().
        // Deleting an empty or never-created slot does nothing.
        if (prm.u(0) < m_slots.size() && m_slots[prm.u(0)].kind != Slot::Empty) {
            m_slots[prm.u(0)] = Slot{};
            m_freeSlots.insert(prm.u(0));
        }
        return true;
    case kSelectPalette:
    case kSelectClipRegion:
    case kInvertRegion:
    // These records name an object but draw nothing here; the index is still checked against the
    // table.
    case kPaintRegion: return need(prm, 1) && checkIndex(prm.u(0));
    case kFillRegion:
    case kFrameRegion: return need(prm, 2) && checkIndex(prm.u(0)) && checkIndex(prm.u(1));
    default: return true; // a record this player does not draw
    }
}

} // namespace tarnwick::wmf
