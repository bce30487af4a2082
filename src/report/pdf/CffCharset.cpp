/*
 * Reads just enough of a bare CFF font program to tell whether it is CID-keyed, how many glyphs it
 * holds and, for a CID-keyed font, the CID of each glyph. Reader makes every byte access
 * bounds-checked; a bad read clears its ok flag instead of stopping, so the code reads on and
 * tests ok at each decision point. readIndex walks the Name and Top DICT INDEXes, and the first
 * Top DICT's operators give the charset and CharStrings offsets. The CharStrings INDEX count is
 * the glyph total, and the charset is then expanded into one CID per glyph.
 */
#include "report/pdf/CffCharset.h"

namespace tarnwick::pdf {

namespace {
// Bounds-checked big-endian reads over the font program.
struct Reader {
    const QByteArray& data;
    bool ok = true;

    quint32 byte(qint64 at)
    {
        // A read past either end yields 0 and leaves ok false for good, so no result is trusted
        // until ok has been checked.
        if (at < 0 || at >= data.size()) {
            ok = false;
            return 0;
        }
        return quint8(data.at(at));
    }
    // Big-endian: the bytes 0x01 0x2C give 300.
    quint32 card16(qint64 at) { return byte(at) << 8 | byte(at + 1); }
    quint32 offset(qint64 at, int size)
    {
        quint32 value = 0;
        for (int i = 0; i < size; ++i)
            value = value << 8 | byte(at + i);
        return value;
    }
};

// An INDEX at `at`: its element count, where its data starts and the offsets of the
// elements (relative to the byte before the data). Returns the position after it.
struct Index {
    quint32 count = 0;
    qint64 dataStart = 0;
    std::vector<quint32> offsets;
    qint64 end = 0;
};

Index readIndex(Reader& r, qint64 at)
{
    Index index;
    index.count = r.card16(at);
    // An empty INDEX is only its two-byte count, with no offSize byte and no offsets.
    if (index.count == 0) {
        index.end = at + 2;
        return index;
    }
    const int offSize = int(r.byte(at + 2));
    if (offSize < 1 || offSize > 4) {
        r.ok = false;
        return index;
    }
    const qint64 offsets = at + 3;
    index.offsets.reserve(index.count + 1);
    // count + 1 offsets are read; the extra last one marks where the final element ends.
    for (quint32 i = 0; i <= index.count && r.ok; ++i)
        index.offsets.push_back(r.offset(offsets + qint64(i) * offSize, offSize));
    // Offsets start at 1, so dataStart is one byte before the first element. Example: count 2 and
    // offSize 1 at 0 put the offsets at 3..5, the data at 6, and dataStart at 5.
    index.dataStart = offsets + qint64(index.count + 1) * offSize - 1;
    index.end = index.dataStart + (index.offsets.empty() ? 1 : index.offsets.back());
    return index;
}
} // namespace

CffCharset readCffCharset(const QByteArray& cff)
{
    CffCharset result;
    Reader r{cff};
    // Byte 2 of the header holds the header's own length, so the Name INDEX starts right after it
    // whatever that length is.
    const qint64 headerSize = r.byte(2);
    const Index names = readIndex(r, headerSize);
    const Index topDicts = readIndex(r, names.end);
    // Two offsets are needed to bound the first Top DICT.
    if (!r.ok || topDicts.count < 1 || topDicts.offsets.size() < 2)
        return result;

    // The first font's Top DICT: operands then operators; charset (15), CharStrings (17)
    // and ROS (12 30), which makes the font CID-keyed.
    qint64 at = topDicts.dataStart + topDicts.offsets[0];
    const qint64 end = topDicts.dataStart + topDicts.offsets[1];
    std::vector<qint64> operands;
    // When the DICT has no charset operator, charset stays 0. charStrings stays -1 to mark that no
    // CharStrings operator was seen.
    qint64 charset = 0, charStrings = -1;
    while (at < end && r.ok) {
        const quint32 b0 = r.byte(at);
        // Bytes 0..21 are operators; each one consumes the operands gathered since the previous
        // operator, which is why the list is cleared below.
        if (b0 <= 21) {
            int op = int(b0);
            ++at;
            // 12 is an escape byte: the next byte is folded in, so ROS (12 30) becomes 1230.
            if (b0 == 12)
                op = 1200 + int(r.byte(at++));
            if (op == 15 && !operands.empty())
                charset = operands.back();
            else if (op == 17 && !operands.empty())
                charStrings = operands.back();
            else if (op == 1230)
                result.cidKeyed = true;
            operands.clear();
        } else if (b0 == 28) {
            operands.push_back(qint16(r.card16(at + 1)));
            at += 3;
        } else if (b0 == 29) {
            operands.push_back(qint32(r.offset(at + 1, 4)));
            at += 5;
        } else if (b0 == 30) {
            // A real number: nibbles up to the one that ends it. Not an offset.
            ++at;
            while (r.ok) {
                const quint32 b = r.byte(at++);
                // A nibble of 0xF in either half ends the number.
                if ((b & 0x0F) == 0x0F || (b >> 4) == 0x0F)
                    break;
            }
            // A placeholder keeps the operand count right for the operator that follows.
            operands.push_back(0);
        } else if (b0 >= 32 && b0 <= 246) {
            // One-byte integer: 139 gives 0, 32 gives -107, 246 gives 107.
            operands.push_back(qint64(b0) - 139);
            ++at;
        } else if (b0 >= 247 && b0 <= 250) {
            // Example: 247 0 gives 108, and 250 255 gives 3*256+255+108 = 1131.
            operands.push_back((qint64(b0) - 247) * 256 + r.byte(at + 1) + 108);
            at += 2;
        } else if (b0 >= 251 && b0 <= 254) {
            // Example: 251 0 gives -108.
            operands.push_back(-(qint64(b0) - 251) * 256 - r.byte(at + 1) - 108);
            at += 2;
        } else {
            return result; // a reserved byte
        }
    }
    if (!r.ok || charStrings < 0)
        return result;
    const Index glyphs = readIndex(r, charStrings);
    if (!r.ok || glyphs.count == 0)
        return result;
    result.glyphCount = int(glyphs.count);
    // A font that is not CID-keyed is valid with an empty cids, since its codes are glyph numbers.
    if (!result.cidKeyed) {
        result.valid = true;
        return result;
    }
    // A CID-keyed font always has a charset of its own (0..2 name the predefined ones).
    if (charset <= 2)
        return result;
    // Glyph 0 keeps CID 0; the charset describes glyphs from 1 onward.
    result.cids.assign(size_t(glyphs.count), 0);
    const quint32 format = r.byte(charset);
    qint64 p = charset + 1;
    quint32 glyph = 1;
    if (format == 0) {
        for (; glyph < glyphs.count && r.ok; ++glyph, p += 2)
            result.cids[glyph] = quint16(r.card16(p));
    } else if (format == 1 || format == 2) {
        while (glyph < glyphs.count && r.ok) {
            const quint32 first = r.card16(p);
            const quint32 left = format == 1 ? r.byte(p + 2) : r.card16(p + 2);
            p += format == 1 ? 3 : 4;
            // A range covers left + 1 glyphs. For example, first 10 with left 2 gives glyphs CIDs
            // 10, 11 and 12. The loop stops at the glyph count even in the middle of a range.
            for (quint32 i = 0; i <= left && glyph < glyphs.count; ++i, ++glyph)
                result.cids[glyph] = quint16(first + i);
        }
    } else {
        return result;
    }
    // Valid only if no read along the way went out of bounds.
    result.valid = r.ok;
    return result;
}

} // namespace tarnwick::pdf
