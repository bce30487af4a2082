/*
 * Builds a CID-keyed CFF font program from Qt painter paths. Each path becomes a Type 2
 * charstring, and the charstrings are stored in one INDEX, tied together by a Top DICT, a
 * one-entry FDArray and a Private DICT under an identity charset. The Top DICT holds absolute
 * offsets of the tables after it, but those offsets depend on the Top DICT's own length.
 * cffFromOutlines breaks that loop by writing offsets as fixed five-byte operands: it measures the
 * DICT with zeros, lays out the tables, then writes the DICT again at the same size.
 */
#include "report/pdf/CffOutlines.h"

#include <cmath>

namespace tarnwick::pdf {

namespace {

void card16(QByteArray& out, int value)
{
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
}

// A DICT operand that always takes five bytes, so that offsets can be written before
// the layout behind them is known.
void dictInt32(QByteArray& out, qint32 value)
{
    // Operator byte 29, then the value as four big-endian bytes: 300 becomes 1D 00 00 01 2C.
    out.append(char(29));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

void dictInt(QByteArray& out, int value)
{
    // The one-byte form: 0 is written as 139.
    if (value >= -107 && value <= 107) {
        out.append(char(value + 139));
    } else {
        dictInt32(out, value);
    }
}

// A Type 2 charstring number: small integers in one to three bytes, others as 16.16.
void charInt(QByteArray& out, int value)
{
    if (value >= -107 && value <= 107) {
        out.append(char(value + 139));
    } else if (value >= 108 && value <= 1131) {
        const int v = value - 108;
        out.append(char((v >> 8) + 247));
        out.append(char(v & 0xFF));
    } else if (value >= -1131 && value <= -108) {
        // Example: -300 is written as bytes 251 and 192.
        const int v = -value - 108;
        out.append(char((v >> 8) + 251));
        out.append(char(v & 0xFF));
    } else {
        // Byte 255 is followed by a 16.16 fixed value whose integer part sits in the high 16 bits.
        out.append(char(255));
        const qint32 fixed = qint32(value) * 65536;
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((fixed >> shift) & 0xFF));
    }
}

QByteArray index(const std::vector<QByteArray>& items)
{
    QByteArray out;
    card16(out, int(items.size()));
    if (items.empty())
        return out;
    // Every INDEX written here uses four-byte offsets, whatever its size.
    out.append(char(4)); // offset size
    // Offsets start at 1. For example, items of 3 and 5 bytes give the offsets 1, 4 and 9.
    quint32 offset = 1;
    auto put = [&](quint32 value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((value >> shift) & 0xFF));
    };
    put(offset);
    for (const QByteArray& item : items) {
        offset += quint32(item.size());
        put(offset);
    }
    for (const QByteArray& item : items)
        out.append(item);
    return out;
}

// The outline as rmoveto, rlineto and rrcurveto between whole units, the advance width
// (against a nominal width of 0) before the first of them.
QByteArray charString(const QPainterPath& path, double width)
{
    QByteArray out;
    charInt(out, int(std::lround(width)));
    int x = 0, y = 0;
    // Each point is rounded to whole units, and the step is taken from the previous rounded point,
    // so rounding never accumulates along a contour.
    auto to = [&](double px, double py, int* dx, int* dy) {
        const int ax = int(std::lround(px)), ay = int(std::lround(py));
        *dx = ax - x;
        *dy = ay - y;
        x = ax;
        y = ay;
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        int dx = 0, dy = 0;
        // Qt stores a cubic as a CurveTo holding the first control point, followed by two data
        // elements; all three points go into one rrcurveto.
        if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
            int d[6];
            to(e.x, e.y, &d[0], &d[1]);
            to(c2.x, c2.y, &d[2], &d[3]);
            to(end.x, end.y, &d[4], &d[5]);
            for (const int v : d)
                charInt(out, v);
            out.append(char(8)); // rrcurveto
            i += 2;
        } else if (e.type == QPainterPath::MoveToElement) {
            to(e.x, e.y, &dx, &dy);
            charInt(out, dx);
            charInt(out, dy);
            out.append(char(21)); // rmoveto
        } else {
            to(e.x, e.y, &dx, &dy);
            // Line segments that round to no movement are dropped.
            if (dx == 0 && dy == 0)
                continue;
            charInt(out, dx);
            charInt(out, dy);
            out.append(char(5)); // rlineto
        }
    }
    out.append(char(14)); // endchar
    return out;
}

} // namespace

QByteArray cffFromOutlines(const std::vector<QPainterPath>& outlines, const std::vector<double>& widths,
                           const QByteArray& fontName)
{
    // At least one glyph is written, so glyph 0 exists even for empty input.
    const int count = std::max<int>(1, int(outlines.size()));
    std::vector<QByteArray> charStrings;
    QRectF bounds;
    for (int i = 0; i < count; ++i) {
        // A missing outline becomes an empty path, and a missing width becomes 0.
        const QPainterPath path = i < int(outlines.size()) ? outlines[size_t(i)] : QPainterPath();
        charStrings.push_back(charString(path, size_t(i) < widths.size() ? widths[size_t(i)] : 0));
        bounds = bounds.united(path.boundingRect());
    }

    // Registry and Ordering are the first strings after the 391 standard ones.
    const QByteArray strings = index({QByteArray("Adobe"), QByteArray("Identity")});
    const QByteArray names = index({fontName.isEmpty() ? QByteArray("Outlines") : fontName});
    const QByteArray globalSubrs = index({});

    QByteArray charset;
    charset.append(char(2)); // format 2: ranges with a 16-bit count
    if (count > 1) {
        // One range starting at CID 1 with count - 2 more gives glyphs 1..count-1 their own number
        // as CID. For example, with count 5 the range is first 1, left 3, covering CIDs 1..4. A
        // single glyph needs no range.
        card16(charset, 1);
        card16(charset, count - 2);
    }
    QByteArray fdSelect;
    // One range starting at glyph 0 selects font DICT 0, and the trailing card16 is the sentinel
    // equal to the glyph count.
    fdSelect.append(char(3)); // format 3: one range, all glyphs in font DICT 0
    card16(fdSelect, 1);
    card16(fdSelect, 0);
    fdSelect.append(char(0));
    card16(fdSelect, count);
    const QByteArray glyphs = index(charStrings);
    QByteArray privateDict;
    // Both defaultWidthX and nominalWidthX are 0, so each charstring's width operand is the
    // advance itself.
    dictInt(privateDict, 0);
    privateDict.append(char(20)); // defaultWidthX
    dictInt(privateDict, 0);
    privateDict.append(char(21)); // nominalWidthX: each glyph's width is written out

    // Top DICT with offsets of fixed size: its length does not depend on their values.
    auto topDict = [&](qint32 charsetAt, qint32 charStringsAt, qint32 fdArrayAt, qint32 fdSelectAt) {
        QByteArray d;
        // The ROS operands are Registry SID 391, Ordering SID 392 and Supplement 0.
        dictInt(d, 391);
        dictInt(d, 392);
        dictInt(d, 0);
        d.append(char(12)).append(char(30)); // ROS
        // The outline bounds are widened to whole units, so the box encloses every glyph.
        dictInt(d, int(std::floor(bounds.left())));
        dictInt(d, int(std::floor(bounds.top())));
        dictInt(d, int(std::ceil(bounds.right())));
        dictInt(d, int(std::ceil(bounds.bottom())));
        d.append(char(5)); // FontBBox
        dictInt32(d, count);
        d.append(char(12)).append(char(34)); // CIDCount
        dictInt32(d, charsetAt);
        d.append(char(15)); // charset
        dictInt32(d, charStringsAt);
        d.append(char(17)); // CharStrings
        dictInt32(d, fdArrayAt);
        d.append(char(12)).append(char(36)); // FDArray
        dictInt32(d, fdSelectAt);
        d.append(char(12)).append(char(37)); // FDSelect
        return d;
    };
    auto fontDict = [&](qint32 privateAt) {
        QByteArray d;
        dictInt32(d, qint32(privateDict.size()));
        dictInt32(d, privateAt);
        d.append(char(18)); // Private
        return d;
    };
    const QByteArray header("\x01\x00\x04\x04", 4);
    // Measured with zero offsets, which has the same length as the final DICT because every offset
    // operand is five bytes.
    const qint32 topSize = qint32(index({topDict(0, 0, 0, 0)}).size());
    // The tables are summed in the same order they are appended below; changing one order without
    // the other puts every offset out.
    const qint32 charsetAt = qint32(header.size() + names.size()) + topSize + qint32(strings.size() + globalSubrs.size());
    const qint32 fdSelectAt = charsetAt + qint32(charset.size());
    const qint32 charStringsAt = fdSelectAt + qint32(fdSelect.size());
    const qint32 fdArrayAt = charStringsAt + qint32(glyphs.size());
    // The font DICT is also a fixed size, so the Private DICT's position is known before its
    // offset is written.
    const qint32 fdArraySize = qint32(index({fontDict(0)}).size());
    const qint32 privateAt = fdArrayAt + fdArraySize;

    QByteArray out = header;
    out.append(names);
    out.append(index({topDict(charsetAt, charStringsAt, fdArrayAt, fdSelectAt)}));
    out.append(strings);
    out.append(globalSubrs);
    out.append(charset);
    out.append(fdSelect);
    out.append(glyphs);
    out.append(index({fontDict(privateAt)}));
    out.append(privateDict);
    return out;
}

} // namespace tarnwick::pdf
