/*
 * Turns one line of text into positioned glyphs the way Qt lays the line out on a 1200 dpi page,
 * so that the PDF places text exactly where Qt would. shapeLine converts the UTF-16 text to code
 * points, refuses lines with special characters or bidi beyond a simple subset, resolves levels
 * and scripts, and picks a face for each character: the primary font where its character map has
 * the character, else a fallback that PdfFallbacks learns from a real Qt layout. It splits the
 * line into items of one level and script, and those into runs of one face. Each run gets its
 * glyphs from pair kerning, from glyphs no default lookup touches, or from HarfBuzz shaping cached
 * in ScriptCache. The items are then ordered left to right and the pen, heights and ink extents
 * are summed. PdfFallbacks keeps its shared maps under its mutex; character properties come from
 * pages built once and published atomically.
 */
#include "report/pdf/PdfScripts.h"

#include "report/pdf/PdfFonts.h"

#include <hb-ot.h>
#include <hb.h>

#include <QGlyphRun>
#include <QRawFont>
#include <QImage>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <cmath>

namespace tarnwick::pdf {

namespace {
// The resolution of the page device qtPageDevice gives Qt; every pixel size and 1/64 pixel value
// in this file is at this resolution.
constexpr double kLayoutDpi = 1200;

// Features HarfBuzz leaves off in horizontal text unless asked: their lookups do not
// count against a glyph.
bool offByDefault(hb_tag_t tag)
{
    // Searched linearly by std::find below; inertGlyphs asks about each feature tag of a font's
    // GSUB and GPOS only while it builds that font's table, which happens once.
    static const hb_tag_t off[] = {
        HB_TAG('a', 'a', 'l', 't'), HB_TAG('a', 'f', 'r', 'c'), HB_TAG('c', '2', 'p', 'c'), HB_TAG('c', '2', 's', 'c'),
        HB_TAG('c', 'a', 's', 'e'), HB_TAG('c', 'p', 's', 'p'), HB_TAG('c', 's', 'w', 'h'), HB_TAG('d', 'l', 'i', 'g'),
        HB_TAG('e', 'x', 'p', 't'), HB_TAG('f', 'a', 'l', 't'), HB_TAG('f', 'w', 'i', 'd'), HB_TAG('h', 'a', 'l', 't'),
        HB_TAG('h', 'i', 's', 't'), HB_TAG('h', 'k', 'n', 'a'), HB_TAG('h', 'l', 'i', 'g'), HB_TAG('h', 'n', 'g', 'l'),
        HB_TAG('h', 'o', 'j', 'o'), HB_TAG('h', 'w', 'i', 'd'), HB_TAG('i', 't', 'a', 'l'), HB_TAG('j', 'a', 'l', 't'),
        HB_TAG('j', 'p', '0', '4'), HB_TAG('j', 'p', '7', '8'), HB_TAG('j', 'p', '8', '3'), HB_TAG('j', 'p', '9', '0'),
        HB_TAG('l', 'n', 'u', 'm'), HB_TAG('m', 'g', 'r', 'k'), HB_TAG('n', 'a', 'l', 't'), HB_TAG('n', 'l', 'c', 'k'),
        HB_TAG('o', 'n', 'u', 'm'), HB_TAG('o', 'r', 'd', 'n'), HB_TAG('o', 'r', 'n', 'm'), HB_TAG('p', 'a', 'l', 't'),
        HB_TAG('p', 'c', 'a', 'p'), HB_TAG('p', 'k', 'n', 'a'), HB_TAG('p', 'n', 'u', 'm'), HB_TAG('p', 'w', 'i', 'd'),
        HB_TAG('q', 'w', 'i', 'd'), HB_TAG('r', 'u', 'b', 'y'), HB_TAG('s', 'a', 'l', 't'), HB_TAG('s', 'i', 'n', 'f'),
        HB_TAG('s', 'm', 'c', 'p'), HB_TAG('s', 'm', 'p', 'l'), HB_TAG('s', 'u', 'b', 's'), HB_TAG('s', 'u', 'p', 's'),
        HB_TAG('s', 'w', 's', 'h'), HB_TAG('t', 'i', 't', 'l'), HB_TAG('t', 'n', 'u', 'm'), HB_TAG('t', 'r', 'a', 'd'),
        HB_TAG('t', 'w', 'i', 'd'), HB_TAG('u', 'n', 'i', 'c'), HB_TAG('v', 'a', 'l', 't'), HB_TAG('v', 'e', 'r', 't'),
        HB_TAG('v', 'h', 'a', 'l'), HB_TAG('v', 'k', 'n', 'a'), HB_TAG('v', 'k', 'r', 'n'), HB_TAG('v', 'p', 'a', 'l'),
        HB_TAG('v', 'r', 't', '2'), HB_TAG('v', 'r', 't', 'r'), HB_TAG('z', 'e', 'r', 'o'),
    };
    // The top 16 bits hold the tag's first two letters, so every 'ssNN' and 'cvNN' tag matches
    // here without a list of its own: 'ss03' >> 16 equals ('s' << 8) | 's'.
    if ((tag >> 16) == ((hb_tag_t('s') << 8) | 's') || (tag >> 16) == ((hb_tag_t('c') << 8) | 'v'))
        return true; // stylistic sets, character variants
    return std::find(std::begin(off), std::end(off), tag) != std::end(off);
}

// Nonspacing, spacing combining and enclosing marks all count as marks here.
bool isMarkCategory(QChar::Category category)
{
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

// Characters shaping hides or treats apart: controls, format characters (joiners,
// direction marks, the soft hyphen), variation selectors and fillers.
bool isSpecialCharacter(char32_t c)
{
    // C0 controls, DEL and the C1 controls.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return true;
    // Below U+0300 nothing but these ranges and the soft hyphen is special, so Latin text is
    // settled without a category lookup.
    if (c < 0x300)
        return c == 0xAD;
    const QChar::Category category = QChar::category(c);
    // Unassigned code points and lone surrogates are treated as special too, so shapeLine refuses
    // any line holding them.
    if (category == QChar::Other_Format || category == QChar::Other_Surrogate ||
        category == QChar::Other_NotAssigned || category == QChar::Other_PrivateUse)
        return true;
    // The remaining fixed code points and ranges, among them the variation selector blocks
    // U+FE00..U+FE0F and U+E0000..U+E0FFF and the line and paragraph separators U+2028 and U+2029.
    return c == 0x34F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) ||
           c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFFA0 || (c >= 0xE0000 && c <= 0xE0FFF) ||
           c == 0x2028 || c == 0x2029;
}

// What every line asks of each of its characters, for the Basic Multilingual Plane in
// pages of 256 made on first use: the lookups in Qt's tables cost more than the rest of
// a line's layout.
struct CharacterProperties {
    // Stored as a byte and cast back to QChar::Script by scriptOf.
    quint8 script;    // QChar::Script
    quint8 direction; // QChar::Direction
    // One-bit fields keep each entry small, so a page of 256 entries stays compact.
    bool mark : 1;
    bool special : 1;
    bool mirrored : 1;
};

using CharacterPage = std::array<CharacterProperties, 256>;

// One slot for each 256 code points of the Basic Multilingual Plane, null until makePage fills it;
// a page once published is never freed or replaced.
std::array<std::atomic<const CharacterPage*>, 256> characterPages{};

// The page of c, made where it is missing.
[[gnu::noinline]] const CharacterPage* makePage(char32_t c)
{
    // The slot is c >> 8: for U+05D0 it is slot 5, whose page covers U+0500..U+05FF.
    std::atomic<const CharacterPage*>& slot = characterPages[c >> 8];
    auto made = std::make_unique<CharacterPage>();
    for (char32_t i = 0; i < 256; ++i) {
        // Every entry of the page is computed from its own code point, the page's base with i as
        // the low byte.
        const char32_t u = (c & ~char32_t(0xFF)) | i;
        CharacterProperties& p = (*made)[i];
        p.script = quint8(QChar::script(u));
        p.direction = quint8(QChar::direction(u));
        p.mark = isMarkCategory(QChar::category(u));
        p.special = isSpecialCharacter(u);
        p.mirrored = QChar::mirroredChar(u) != u;
    }
    // Another thread may have made the page meanwhile: the first one stays, for good.
    const CharacterPage* expected = nullptr;
    // Installs this page only where the slot is still null, and the array then owns it; where
    // another thread won the race, expected receives its page and this copy is freed as made goes
    // out of scope.
    if (slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
        return made.release();
    return expected;
}

inline const CharacterProperties& propertiesOf(char32_t c)
{
    // Acquire pairs with the acq_rel exchange in makePage, so a thread that sees the pointer also
    // sees the page's contents.
    const CharacterPage* page = characterPages[c >> 8].load(std::memory_order_acquire);
    if (!page) [[unlikely]]
        page = makePage(c);
    return (*page)[c & 0xFF];
}

QChar::Script scriptOf(char32_t c)
{
    // Code points above U+FFFF have no pages and go to Qt on every call; the four functions after
    // this one split the same way.
    return c < 0x10000 ? QChar::Script(propertiesOf(c).script) : QChar::script(c);
}

QChar::Direction directionOf(char32_t c)
{
    return c < 0x10000 ? QChar::Direction(propertiesOf(c).direction) : QChar::direction(c);
}

bool isMark(char32_t c)
{
    return c < 0x10000 ? propertiesOf(c).mark : isMarkCategory(QChar::category(c));
}

bool isSpecial(char32_t c)
{
    return c < 0x10000 ? propertiesOf(c).special : isSpecialCharacter(c);
}

bool isMirrored(char32_t c)
{
    return c < 0x10000 ? propertiesOf(c).mirrored : QChar::mirroredChar(c) != c;
}

// Arabic numbers count here as well, so a line with nothing right to left but Arabic digits still
// goes through the full analysis.
bool isStrongRtl(QChar::Direction d)
{
    return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirAN;
}

// The bidirectional levels of a line laid out as a left-to-right paragraph (level 0),
// for lines without explicit embeddings, isolates or bracket pairs: rules W1-W7, N1-N2,
// I1-I2 and L1. False for a line that has any of those.
bool resolveLevels(const std::vector<char32_t>& text, std::vector<quint8>& levels,
                   std::vector<QChar::Direction>& t)
{
    const size_t n = text.size();
    levels.assign(n, 0);
    bool hasRtl = false;
    for (const char32_t c : text) {
        // Code points below U+0590 are skipped by this first scan, so a pure Latin line costs no
        // direction lookups at all.
        if (c < 0x590)
            continue;
        const QChar::Direction d = directionOf(c);
        if (isStrongRtl(d))
            hasRtl = true;
        else if (d >= QChar::DirLRE && d <= QChar::DirPDI && d != QChar::DirNSM && d != QChar::DirBN)
            return false;
    }
    if (!hasRtl)
        return true; // Qt runs no bidi analysis: everything stands at level 0
    // t holds the working classes; it is resized only on this path, so a line with no
    // right-to-left text leaves the caller's vector untouched.
    t.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const QChar::Direction d = directionOf(text[i]);
        // This second pass covers every character, including those below U+0590 that the first
        // scan skipped: segment and paragraph separators and boundary neutrals need rules this
        // function does not implement, so the line is refused.
        switch (d) {
        case QChar::DirLRE: case QChar::DirRLE: case QChar::DirLRO: case QChar::DirRLO: case QChar::DirPDF:
        case QChar::DirLRI: case QChar::DirRLI: case QChar::DirFSI: case QChar::DirPDI: case QChar::DirBN:
        case QChar::DirB: case QChar::DirS:
            return false;
        default:
            break;
        }
        // Example: a '(' has class ON and a mirror image, so any line with both a Hebrew letter
        // and a bracket goes back to the caller.
        if (d == QChar::DirON && isMirrored(text[i]))
            return false; // brackets pair up (rule N0) and mirror
        t[i] = d;
    }
    // W1: marks take the class of what they follow.
    QChar::Direction previous = QChar::DirL;
    for (size_t i = 0; i < n; ++i) {
        if (t[i] == QChar::DirNSM)
            t[i] = previous;
        previous = t[i];
    }
    // W2, W3: European numbers after Arabic letters are Arabic numbers; AL is R.
    QChar::Direction strong = QChar::DirL;
    for (size_t i = 0; i < n; ++i) {
        if (t[i] == QChar::DirEN && strong == QChar::DirAL)
            t[i] = QChar::DirAN;
        if (t[i] == QChar::DirL || t[i] == QChar::DirR || t[i] == QChar::DirAL)
            strong = t[i];
    }
    // W3 runs only after W2 has read the AL classes.
    for (auto& d : t) {
        if (d == QChar::DirAL)
            d = QChar::DirR;
    }
    // W4: one separator between two numbers of a kind.
    for (size_t i = 1; i + 1 < n; ++i) {
        if (t[i] == QChar::DirES && t[i - 1] == QChar::DirEN && t[i + 1] == QChar::DirEN)
            t[i] = QChar::DirEN;
        else if (t[i] == QChar::DirCS && t[i - 1] == t[i + 1] &&
                 (t[i - 1] == QChar::DirEN || t[i - 1] == QChar::DirAN))
            t[i] = t[i - 1];
    }
    // W5: terminators next to European numbers.
    for (size_t i = 0; i < n;) {
        if (t[i] != QChar::DirET) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < n && t[end] == QChar::DirET)
            ++end;
        const bool number = (i > 0 && t[i - 1] == QChar::DirEN) || (end < n && t[end] == QChar::DirEN);
        for (size_t k = i; k < end; ++k)
            t[k] = number ? QChar::DirEN : QChar::DirET;
        i = end;
    }
    // W6: the other separators and terminators are neutral.
    for (auto& d : t) {
        if (d == QChar::DirES || d == QChar::DirET || d == QChar::DirCS)
            d = QChar::DirON;
    }
    // W7: European numbers after left-to-right text are left to right.
    strong = QChar::DirL;
    for (auto& d : t) {
        if (d == QChar::DirEN && strong == QChar::DirL)
            d = QChar::DirL;
        if (d == QChar::DirL || d == QChar::DirR)
            strong = d;
    }
    // N1, N2: neutrals between text of one direction take it, others the paragraph's.
    auto side = [&](QChar::Direction d) {
        return d == QChar::DirEN || d == QChar::DirAN ? QChar::DirR : d;
    };
    // Each maximal run of white space and neutrals is resolved as a whole, and the line's ends
    // count as L. In "א - ב" the " - " between two R becomes R; in "א - A" the sides differ, so
    // the run takes L, the paragraph's direction.
    for (size_t i = 0; i < n;) {
        if (t[i] != QChar::DirWS && t[i] != QChar::DirON) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < n && (t[end] == QChar::DirWS || t[end] == QChar::DirON))
            ++end;
        const QChar::Direction before = i == 0 ? QChar::DirL : side(t[i - 1]);
        const QChar::Direction after = end == n ? QChar::DirL : side(t[end]);
        const QChar::Direction d = before == after ? before : QChar::DirL;
        for (size_t k = i; k < end; ++k)
            t[k] = d;
        i = end;
    }
    // I1: levels on a left-to-right paragraph.
    for (size_t i = 0; i < n; ++i)
        levels[i] = t[i] == QChar::DirR ? 1 : (t[i] == QChar::DirEN || t[i] == QChar::DirAN) ? 2 : 0;
    // L1: white space at the end of the line goes back to the paragraph's level.
    for (size_t i = n; i > 0 && directionOf(text[i - 1]) == QChar::DirWS; --i)
        levels[i - 1] = 0;
    return true;
}

// The script of each character as Qt itemises text: common and inherited characters
// (and marks) belong to the run before them, or at the start of the line to the first
// run. Each script is an item of its own (no kerning across Han and Latin).
void resolveScripts(const std::vector<char32_t>& text, std::vector<quint8>& scripts)
{
    const size_t n = text.size();
    scripts.assign(n, quint8(QChar::Script_Common));
    size_t start = 0;
    QChar::Script script = QChar::Script_Common;
    for (size_t i = 0; i < n; ++i) {
        const QChar::Script next = scriptOf(text[i]);
        // Qt's enum places Unknown and Inherited before Common, so this one test treats all three
        // as belonging to the current run.
        if (next == script || next <= QChar::Script_Common)
            continue;
        // The line's first real script: start is still 0, so the common characters before it are
        // later filled with this script, and "(abc" puts the parenthesis in Latin.
        if (script <= QChar::Script_Common) {
            script = next;
            continue;
        }
        // A mark of a different script stays in the current run instead of starting a new one.
        if (isMark(text[i]))
            continue;
        // Closes the run [start, i) with its script.
        std::fill(scripts.begin() + qsizetype(start), scripts.begin() + qsizetype(i), quint8(script));
        start = i;
        script = next;
    }
    // Closes the last run; a line made only of common characters keeps Common throughout.
    std::fill(scripts.begin() + qsizetype(start), scripts.end(), quint8(script));
}

qint32 to64(double thousandths, int pixelSize)
{
    // Thousandths of the font size to 1/64 pixel: a width of 500 at pixelSize 20 gives 500 * 20 *
    // 64 / 1000 = 640, which is 10 pixels.
    return qRound(thousandths * pixelSize * 64 / 1000);
}

// The advance of a glyph as Qt places the next one, in 1/64 pixel.
qint32 advance64(const PdfFont* face, quint32 glyph)
{
    // A face whose pixel size is unknown (0) gives 0.
    return to64(face->width(glyph), face->pixelSize());
}

qint32 units64(int units, const PdfFont* font)
{
    // Font units to 1/64 pixel: 100 units at pixelSize 20 with 1000 units per em give 128.
    return qRound(double(units) * font->pixelSize() * 64 / font->unitsPerEm());
}

using Item = ScriptCache::Item;

// Shapes code points [start, end) of the line in face with HarfBuzz, as Qt shapes one
// run of one font engine: no context beyond the run, the item's script and direction,
// kerning on. Glyphs come left to right; clusters count from start.
void shapeRun(ScriptCache& cache, PdfFont* face, const std::vector<char32_t>& text, qint32 start, qint32 end,
              bool rtl, hb_script_t script, std::vector<ScriptCache::Glyph>& out)
{
    // The key: face, direction, script and the code points, as bytes; looked up without
    // a copy, copied only when a new run is kept.
    std::string& bytes = cache.runKey;
    // The key starts with three 32-bit words for face, direction and script, then the run's code
    // points as raw bytes, so two runs share an entry only when all four agree.
    const quint32 head[3] = {quint32(face->index()), quint32(rtl), quint32(script)};
    bytes.assign(reinterpret_cast<const char*>(head), sizeof head);
    bytes.append(reinterpret_cast<const char*>(text.data() + start), size_t(end - start) * sizeof(char32_t));
    // Wraps the reused string without copying it; the key is valid only while bytes stays
    // unchanged, so it is used for this lookup alone.
    const QByteArray key = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    const auto known = cache.runs.constFind(key);
    // Stored clusters and text ranges count from the run's start, so a hit can be reused for the
    // same text at any position in any line.
    if (known != cache.runs.constEnd()) {
        out.insert(out.end(), known->begin(), known->end());
        return;
    }
    // A single HarfBuzz buffer is made on first use and reused for every later run; the
    // ScriptCache destructor frees it.
    if (!cache.buffer)
        cache.buffer = hb_buffer_create();
    hb_buffer_t* buffer = cache.buffer;
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()) + start, int(end - start), 0,
                        int(end - start));
    hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, script);
    // Direction and script are already set here, so guessing fills in only what is still unset,
    // such as the language.
    hb_buffer_guess_segment_properties(buffer);
    // Turns kerning on across the whole buffer: start 0, end the largest unsigned value.
    const hb_feature_t kern{HB_TAG('k', 'e', 'r', 'n'), 1, 0, unsigned(-1)};
    // hbFont works in font units, so every advance and offset read below is in font units.
    hb_shape(face->hbFont(), buffer, &kern, 1);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
    std::vector<ScriptCache::Glyph> glyphs;
    glyphs.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        const quint32 g = info[i].codepoint;
        qint32 advance = 0;
        // Qt's advance is its engine's for the glyph, with what the font's positioning
        // adds rounded as its positions are; marks shaping sets to nothing stay so.
        if (pos[i].x_advance == face->advance(g))
            advance = advance64(face, g);
        else if (pos[i].x_advance != 0)
            advance = advance64(face, g) + to64(face->kerning(pos[i].x_advance - face->advance(g)), face->pixelSize());
        // from and to stay 0 here and are filled in by the loop below.
        glyphs.push_back({g, advance, units64(pos[i].x_offset, face), units64(pos[i].y_offset, face),
                          qint32(info[i].cluster), 0, 0});
    }
    // The characters each glyph stands for: its own where it is a character's glyph,
    // else its cluster's, told by the cluster's first glyph (in code points of the run).
    const qint32 length = end - start;
    // The distinct cluster values sorted ascending; each cluster reaches from its value to the
    // next one, or to the run's length for the last.
    std::vector<qint32> starts;
    for (const ScriptCache::Glyph& glyph : glyphs)
        starts.push_back(glyph.cluster);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    std::vector<bool> told(starts.size(), false);
    auto glyphOf = [&](qint32 i) { return face->glyph(text[size_t(start + i)]); };
    for (ScriptCache::Glyph& glyph : glyphs) {
        // The position of this glyph's cluster among the distinct cluster values.
        const size_t index = size_t(std::lower_bound(starts.begin(), starts.end(), glyph.cluster) - starts.begin());
        const qint32 clusterEnd = index + 1 < starts.size() ? starts[index + 1] : length;
        qint32 from = glyph.cluster, to = clusterEnd;
        // In a cluster of several characters, a glyph that is one of those characters' own glyph
        // stands for that character alone, for example a base letter next to its mark.
        if (to - from > 1) {
            for (qint32 i = from; i < clusterEnd; ++i) {
                if (glyphOf(i) == glyph.glyph) {
                    from = i;
                    to = i + 1;
                    break;
                }
            }
        }
        // The .notdef glyph stands for no text.
        if (glyph.glyph == 0) {
            to = from;
        } else if (to - from > 1 || glyphOf(from) != glyph.glyph) {
            if (told[index])
                to = from;
            told[index] = true;
        }
        glyph.from = from;
        glyph.to = to;
    }
    // Once more than 50000 runs are kept the whole cache is emptied; nothing is evicted one by
    // one.
    if (cache.runs.size() > 50000)
        cache.runs.clear();
    // A deep copy of the key, because bytes is overwritten by the next run.
    cache.runs.insert(QByteArray(bytes.data(), qsizetype(bytes.size())), glyphs);
    out.insert(out.end(), glyphs.begin(), glyphs.end());
}

// Scripts HarfBuzz shapes with its default shaper: nothing but the font's lookups.
bool isDefaultShaped(quint8 script)
{
    // Only these scripts may take the inert-glyph shortcut in shapeLine; every other script is
    // always shaped.
    switch (script) {
    case QChar::Script_Common: case QChar::Script_Latin: case QChar::Script_Greek: case QChar::Script_Cyrillic:
    case QChar::Script_Han: case QChar::Script_Hiragana: case QChar::Script_Katakana: case QChar::Script_Bopomofo:
        return true;
    default:
        return false;
    }
}
} // namespace

ScriptCache::ScriptCache() = default;

// Frees the buffer that shapeRun creates on first use.
ScriptCache::~ScriptCache()
{
    if (buffer)
        hb_buffer_destroy(buffer);
}

// Gives each pair of QFont key and pixel size a number, in order of first request from 0, and
// records the primary face's ascent and descent as Qt's raw font reports them at that size.
int PdfFallbacks::fontId(const QFont& font, int pixelSize, const PdfFont* primary)
{
    const QString key = font.key() + QLatin1Char('/') + QString::number(pixelSize);
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_fontIds.constFind(key);
        if (it != m_fontIds.constEnd())
            return *it;
    }
    // Built with the lock released; two threads may both get this far for the same key, and the
    // recheck below then keeps the first thread's id.
    QFont sized(font);
    // A zero or negative size becomes 1 pixel.
    sized.setPixelSize(std::max(1, pixelSize));
    const QRawFont raw = QRawFont::fromFont(sized);
    std::lock_guard lock(m_mutex);
    if (primary && raw.isValid())
        m_metrics.insert(primary->index(), {raw.ascent(), raw.descent()});
    const auto it = m_fontIds.constFind(key);
    if (it != m_fontIds.constEnd())
        return *it;
    const int id = int(m_fontIds.size());
    m_fontIds.insert(key, id);
    return id;
}

// False where Qt's metrics were never recorded for the face; shapeLine then falls back on the
// face's own em fractions.
bool PdfFallbacks::metrics(const PdfFont* face, double* ascent, double* descent) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_metrics.constFind(face->index());
    if (it == m_metrics.constEnd())
        return false;
    *ascent = it->first;
    *descent = it->second;
    return true;
}

// Returns true with a null face for a key that was learned but cannot be used, which shapeLine
// treats as a reason to give up on the line.
bool PdfFallbacks::find(quint64 key, PdfFont** face) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_faces.constFind(key);
    if (it == m_faces.constEnd())
        return false;
    *face = *it;
    return true;
}

void PdfFallbacks::learn(const QFont& font, const QString& text, const std::vector<Missing>& missing)
{
    // Lays out the whole line with Qt, outside the lock, to see which face Qt actually falls back
    // to for each missing character.
    QTextLayout layout(text, font, qtPageDevice());
    const QTextLine line = layOutQtLine(layout);
    std::vector<std::pair<quint64, PdfFont*>> found;
    std::vector<std::pair<int, std::pair<double, double>>> metrics;
    for (const Missing& m : missing) {
        PdfFont* face = nullptr;
        if (line.isValid()) {
            // Takes the first glyph run with glyphs in the character's UTF-16 range and stops
            // there, even when forRawFont gives no face for it.
            for (const QGlyphRun& run : layout.glyphRuns(m.from, m.length)) {
                if (run.glyphIndexes().isEmpty())
                    continue;
                const QRawFont raw = run.rawFont();
                face = m_fonts.forRawFont(raw);
                if (face)
                    metrics.push_back({face->index(), {raw.ascent(), raw.descent()}});
                break;
            }
        }
        // Faces this file cannot shape (outline fonts, faces without glyphs or without a HarfBuzz
        // font) are stored as null, so the next line with the same character fails at once instead
        // of running a Qt layout again.
        if (face && (!face->isValid() || face->kind() == PdfFont::Kind::Outlines || !face->hbFont()))
            face = nullptr;
        found.emplace_back(m.key, face);
    }
    std::lock_guard lock(m_mutex);
    // Every missing key is stored, null or not.
    for (const auto& [key, face] : found)
        m_faces.insert(key, face);
    for (const auto& [index, values] : metrics)
        m_metrics.insert(index, values);
}

// For each font, one flag per glyph: true where no default-on GSUB or GPOS lookup mentions the
// glyph, so shaping cannot change it and its plain advance holds. Built once per font under the
// lock; the vector is held through a pointer, so the returned reference stays valid when m_inert
// grows.
const std::vector<bool>& PdfFallbacks::inertGlyphs(const PdfFont* font)
{
    std::lock_guard lock(m_mutex);
    const size_t index = size_t(font->index());
    if (m_inert.size() <= index)
        m_inert.resize(index + 1);
    if (m_inert[index])
        return *m_inert[index];
    auto inert = std::make_unique<std::vector<bool>>();
    hb_font_t* hbFont = font->hbFont();
    if (hbFont) {
        hb_face_t* face = hb_font_get_face(hbFont);
        bool reshapes = false;
        // If the face has any of these tables, shaping can move or replace glyphs outside GSUB and
        // GPOS, so the vector stays empty and no glyph counts as inert.
        for (const hb_tag_t tag : {HB_TAG('k', 'e', 'r', 'n'), HB_TAG('k', 'e', 'r', 'x'), HB_TAG('m', 'o', 'r', 'x'),
                                   HB_TAG('m', 'o', 'r', 't'), HB_TAG('t', 'r', 'a', 'k')}) {
            hb_blob_t* blob = hb_face_reference_table(face, tag);
            reshapes = reshapes || hb_blob_get_length(blob) > 0;
            hb_blob_destroy(blob);
        }
        if (!reshapes) {
            // Every glyph starts out inert, and each glyph some lookup mentions is then cleared.
            inert->assign(hb_face_get_glyph_count(face), true);
            hb_set_t* lookups = hb_set_create();
            hb_set_t* glyphs = hb_set_create();
            for (const hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
                // The first call only counts the tags; the second fills the vector.
                unsigned total = hb_ot_layout_table_get_feature_tags(face, table, 0, nullptr, nullptr);
                std::vector<hb_tag_t> tags(total);
                hb_ot_layout_table_get_feature_tags(face, table, 0, &total, tags.data());
                std::vector<hb_tag_t> used;
                for (const hb_tag_t tag : tags) {
                    if (!offByDefault(tag))
                        used.push_back(tag);
                }
                // HB_TAG_NONE ends the feature list; the null script and language lists make the
                // collection cover all of them.
                used.push_back(HB_TAG_NONE);
                hb_set_clear(lookups);
                hb_ot_layout_collect_lookups(face, table, nullptr, nullptr, used.data(), lookups);
                hb_codepoint_t lookup = HB_SET_VALUE_INVALID;
                while (hb_set_next(lookups, &lookup))
                    hb_ot_layout_lookup_collect_glyphs(face, table, lookup, glyphs, glyphs, glyphs, nullptr);
            }
            hb_codepoint_t g = HB_SET_VALUE_INVALID;
            while (hb_set_next(glyphs, &g)) {
                // Glyph numbers beyond the face's glyph count are ignored.
                if (g < inert->size())
                    (*inert)[g] = false;
            }
            hb_set_destroy(glyphs);
            hb_set_destroy(lookups);
        }
    }
    m_inert[index] = std::move(inert);
    return *m_inert[index];
}

} // namespace tarnwick::pdf

namespace tarnwick::pdf {

namespace {
// The characters the pair-kerning shortcut takes: below Hebrew, no controls, marks or
// soft hyphen.
bool isPairSimple(char32_t c)
{
    // Code points from U+0590 up, controls and the soft hyphen are excluded; the next line
    // excludes the combining ranges U+0300..U+036F and U+0483..U+0489.
    if (c >= 0x590 || c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xAD)
        return false;
    return !(c >= 0x300 && c < 0x370) && !(c >= 0x483 && c <= 0x489);
}

// Rule L2 on the items of a line: their order from left to right.
void visualOrder(const std::vector<Item>& items, std::vector<int>& order)
{
    order.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        order[i] = int(i);
    // Example with item levels [0, 1, 1, 2]: at level 2 only the last item is reversed; at level 1
    // items 1 to 3 are reversed, giving the order [0, 3, 2, 1].
    int high = 0, low = 255;
    for (const Item& item : items) {
        high = std::max<int>(high, item.level);
        low = std::min<int>(low, item.level);
    }
    // Reversal stops at the lowest odd level, so items at level 0 never move.
    if (low % 2 == 0)
        ++low;
    for (int level = high; level >= low; --level) {
        for (size_t i = 0; i < items.size();) {
            // The test reads levels through order, which stays correct because each earlier
            // reversal kept its run in one block of levels.
            if (items[size_t(order[i])].level < level) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < items.size() && items[size_t(order[end])].level >= level)
                ++end;
            std::reverse(order.begin() + qsizetype(i), order.begin() + qsizetype(end));
            i = end;
        }
    }
}
} // namespace

bool shapeLine(PdfFallbacks& fallbacks, int fontId, PdfFont* primary, const QFont& font, QStringView text,
               ScriptCache& cache, PairKerning pairs, void* context, ShapedLine* line)
{
    // A false return leaves no glyphs and a zero width; the other fields of line are left as they
    // were.
    line->glyphs.clear();
    line->width = 0;
    // Outline fonts have no HarfBuzz font to shape with.
    if (!primary || primary->kind() == PdfFont::Kind::Outlines || !primary->hbFont())
        return false;
    std::vector<char32_t>& cps = cache.codepoints;
    std::vector<qint32>& at = cache.utf16At;
    cps.clear();
    at.clear();
    // at[k] is the UTF-16 offset of code point k. A surrogate pair becomes one code point; a lone
    // surrogate keeps its own value, which isSpecial rejects.
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        at.push_back(qint32(i));
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            ++i;
        }
        if (isSpecial(c))
            return false;
        cps.push_back(c);
    }
    // A closing offset, so that at[k + 1] - at[k] gives the UTF-16 length of the last code point
    // too.
    at.push_back(qint32(text.size()));
    const qint32 n = qint32(cps.size());
    if (n == 0 || !resolveLevels(cps, cache.levels, cache.directions))
        return false;
    resolveScripts(cps, cache.scripts);

    // The face of each character: the font's own where it has the character, else the
    // one Qt falls back to for it in its script.
    std::vector<PdfFont*>& faces = cache.lineFaces;
    faces.assign(size_t(n), nullptr);
    cache.missing.clear();
    // Three levels, cheapest first: a direct-mapped memo slot, this cache's hash, then the shared
    // map under its lock. True with a null face means known to be unusable.
    auto known = [&](qint32 i, PdfFont** face) {
        const quint64 key = PdfFallbacks::key(fontId, cache.scripts[size_t(i)], cps[size_t(i)]);
        ScriptCache::FaceMemo& memo = cache.faceMemo[(key ^ (key >> 29)) % cache.faceMemo.size()];
        if (memo.key == key) {
            *face = memo.face;
            return true;
        }
        const auto it = cache.faces.constFind(key);
        if (it != cache.faces.constEnd()) {
            *face = *it;
            memo = {key, *face};
            return true;
        }
        if (!fallbacks.find(key, face))
            return false;
        cache.faces.insert(key, *face);
        return true;
    };
    for (qint32 i = 0; i < n; ++i) {
        // The primary face is taken wherever its character map has the character, whatever the
        // character's script.
        if (primary->glyph(cps[size_t(i)]) != 0) {
            faces[size_t(i)] = primary;
            continue;
        }
        PdfFont* face = nullptr;
        if (known(i, &face)) {
            if (!face)
                return false;
            faces[size_t(i)] = face;
            continue;
        }
        // Each missing character is recorded with its UTF-16 offset, its length (1 or 2) and its
        // key.
        cache.missing.push_back({at[size_t(i)], at[size_t(i) + 1] - at[size_t(i)],
                                 PdfFallbacks::key(fontId, cache.scripts[size_t(i)], cps[size_t(i)])});
    }
    if (!cache.missing.empty()) {
        // One Qt layout answers every missing character of the line at once; afterwards each
        // character must resolve to a face, or the line fails.
        fallbacks.learn(font, text.toString(), cache.missing);
        for (qint32 i = 0; i < n; ++i) {
            if (faces[size_t(i)])
                continue;
            PdfFont* face = nullptr;
            if (!known(i, &face) || !face)
                return false;
            faces[size_t(i)] = face;
        }
    }

    // Items of one level and one script, as Qt itemises the line.
    std::vector<Item>& items = cache.items;
    items.clear();
    for (qint32 i = 0; i < n; ++i) {
        if (!items.empty()) {
            Item& last = items.back();
            if (cache.levels[size_t(i)] == last.level &&
                (cache.scripts[size_t(i)] == last.script || cps[size_t(i)] == U'.')) {
                last.end = i + 1;
                continue;
            }
        }
        items.push_back({i, i + 1, cache.levels[size_t(i)], cache.scripts[size_t(i)]});
    }

    // The line is as tall as the tallest of its faces, as Qt's engines measure them.
    auto measure = [&](const PdfFont* face) {
        const size_t index = size_t(face->index());
        if (cache.metrics.size() <= index)
            cache.metrics.resize(index + 1, {-1.0, -1.0});
        std::pair<double, double>& m = cache.metrics[index];
        if (m.first < 0 && !fallbacks.metrics(face, &m.first, &m.second))
            m = {face->ascent() * face->pixelSize(), face->descent() * face->pixelSize()};
        return m;
    };
    double ascent = measure(primary).first;
    double descent = measure(primary).second;
    // Each item's glyphs, left to right within the item.
    using Out = ScriptCache::Placed;
    std::vector<Out>& out = cache.placed;
    out.clear();
    std::vector<std::pair<size_t, size_t>>& itemOut = cache.itemPlaced;
    itemOut.assign(items.size(), {0, 0});
    std::vector<ScriptCache::Glyph>& glyphs = cache.glyphs;
    std::vector<std::pair<size_t, size_t>>& runs = cache.runRanges; // in runOut
    std::vector<Out>& runOut = cache.runPlaced;
    for (size_t k = 0; k < items.size(); ++k) {
        const Item& item = items[k];
        // Odd levels run right to left.
        const bool rtl = item.level & 1;
        hb_script_t script = HB_SCRIPT_COMMON;
        // The HarfBuzz script comes from the first character whose own script is the item's, so
        // leading common characters do not decide it; Common items are shaped as HB_SCRIPT_COMMON.
        if (item.script != QChar::Script_Common) {
            for (qint32 i = item.start; i < item.end; ++i) {
                if (scriptOf(cps[size_t(i)]) == item.script) {
                    script = hb_unicode_script(hb_unicode_funcs_get_default(), cps[size_t(i)]);
                    break;
                }
            }
        }
        runOut.clear();
        runs.clear();
        // Splits the item into maximal runs of one face.
        for (qint32 start = item.start; start < item.end;) {
            PdfFont* face = faces[size_t(start)];
            qint32 end = start + 1;
            while (end < item.end && faces[size_t(end)] == face)
                ++end;
            ascent = std::max(ascent, measure(face).first);
            descent = std::max(descent, measure(face).second);
            glyphs.clear();
            bool done = false;
            if (!rtl) {
                // Pair kerning where shaping does no more than kern.
                done = true;
                for (qint32 i = start; i < end && done; ++i)
                    done = isPairSimple(cps[size_t(i)]);
                for (qint32 i = start; i < end && done; ++i) {
                    const quint32 g = face->glyph(cps[size_t(i)]);
                    if (i > start) {
                        const int kern = pairs(context, face, cps[size_t(i) - 1], cps[size_t(i)]);
                        if (kern == kKernComplex) {
                            done = false;
                            break;
                        }
                        if (kern != 0)
                            glyphs.back().advance += to64(face->kerning(kern), face->pixelSize());
                    }
                    // In this path cluster holds the character's index in the line, not its index
                    // in the run as shapeRun stores it.
                    glyphs.push_back({g, advance64(face, g), 0, 0, i});
                }
                if (!done)
                    glyphs.clear();
            }
            if (!done && !rtl && isDefaultShaped(item.script)) {
                // Glyphs no default feature touches keep their advances.
                const size_t index = size_t(face->index());
                if (cache.inert.size() <= index)
                    cache.inert.resize(index + 1, nullptr);
                // Keeps the reference inertGlyphs returns; it stays valid because the table is
                // kept for each font once built.
                if (!cache.inert[index])
                    cache.inert[index] = &fallbacks.inertGlyphs(face);
                const std::vector<bool>& inert = *cache.inert[index];
                done = true;
                for (qint32 i = start; i < end; ++i) {
                    const char32_t c = cps[size_t(i)];
                    const quint32 g = face->glyph(c);
                    // A glyph that is missing, outside the table, touched by a lookup, or a mark's
                    // glyph sends the whole run to full shaping.
                    if (g == 0 || g >= inert.size() || !inert[g] || isMark(c)) {
                        done = false;
                        break;
                    }
                    glyphs.push_back({g, advance64(face, g), 0, 0, i});
                }
                if (!done)
                    glyphs.clear();
            }
            if (!done)
                shapeRun(cache, face, cps, start, end, rtl, script, glyphs);
            const size_t first = runOut.size();
            if (done) {
                // Without shaping each glyph is its character's own.
                for (const ScriptCache::Glyph& glyph : glyphs) {
                    // The .notdef glyph gets an empty text range, as it does in shapeRun.
                    const qint32 from = glyph.cluster, to = glyph.glyph == 0 ? from : from + 1;
                    runOut.push_back({face, glyph.glyph, glyph.advance, glyph.dx, glyph.dy, at[size_t(from)],
                                      at[size_t(to)] - at[size_t(from)]});
                }
                runs.emplace_back(first, runOut.size());
                start = end;
                continue;
            }
            // Shaped runs know which characters each glyph stands for.
            for (const ScriptCache::Glyph& glyph : glyphs) {
                // shapeRun's ranges count from the run's start, so start makes them offsets in the
                // line.
                const qint32 from = start + glyph.from, to = start + glyph.to;
                runOut.push_back({face, glyph.glyph, glyph.advance, glyph.dx, glyph.dy, at[size_t(from)],
                                  at[size_t(to)] - at[size_t(from)]});
            }
            runs.emplace_back(first, runOut.size());
            start = end;
        }
        // A right-to-left item's runs stand from right to left.
        const size_t itemFirst = out.size();
        // HarfBuzz already gives each run's glyphs left to right; reversing the order of the runs
        // makes the whole item read left to right.
        if (rtl) {
            for (auto run = runs.rbegin(); run != runs.rend(); ++run)
                out.insert(out.end(), runOut.begin() + qsizetype(run->first), runOut.begin() + qsizetype(run->second));
        } else {
            out.insert(out.end(), runOut.begin(), runOut.end());
        }
        itemOut[k] = {itemFirst, out.size()};
    }

    std::vector<int>& order = cache.order;
    // Items are laid down in visual order; pen sums the advances in 1/64 pixel, and each glyph's x
    // is the pen plus its own offset.
    visualOrder(items, order);
    qint64 pen = 0;
    double inkTop = 0, inkBottom = 0;
    for (const int k : order) {
        for (size_t g = itemOut[size_t(k)].first; g < itemOut[size_t(k)].second; ++g) {
            const Out& o = out[g];
            line->glyphs.push_back({o.face, o.glyph, qint32(pen + o.dx), o.dy, o.textFrom, o.textLength});
            pen += o.advance;
            const size_t index = size_t(o.face->index());
            if (cache.ink.size() <= index)
                cache.ink.resize(index + 1);
            std::vector<std::pair<qint16, qint16>>& inks = cache.ink[index];
            if (inks.size() <= o.glyph)
                inks.resize(size_t(o.glyph) + 1, {ScriptCache::kInkUnknown, ScriptCache::kInkUnknown});
            std::pair<qint16, qint16>& ink = inks[o.glyph];
            if (ink.first == ScriptCache::kInkUnknown) {
                hb_glyph_extents_t extents{};
                // Extents are in font units; where the face gives none the glyph counts as having
                // no ink.
                if (!hb_font_get_glyph_extents(o.face->hbFont(), o.glyph, &extents))
                    extents.y_bearing = extents.height = 0;
                // Clamped to fit a qint16. With y pointing up, y_bearing is the top of the ink and
                // y_bearing + height its bottom.
                ink = {qint16(std::clamp(extents.y_bearing, -32000, 32000)),
                       qint16(std::clamp(extents.y_bearing + extents.height, -32000, 32000))};
            }
            // Converts font units to pixels: pixelSize 50 with 1000 units per em turns an ink top
            // of 700 units into 35 pixels.
            const double k64 = double(o.face->pixelSize()) / o.face->unitsPerEm();
            // Glyphs without ink, such as a space, leave both ink values unchanged.
            if (ink.first != ink.second) {
                inkTop = std::max(inkTop, ink.first * k64 + o.dy / 64.0);
                inkBottom = std::max(inkBottom, -(ink.second * k64 + o.dy / 64.0));
            }
        }
    }
    line->inkAscent = inkTop;
    line->inkDescent = inkBottom;
    // The width is in 1/64 pixel, while the ascent, descent and ink values are in pixels.
    line->width = pen;
    line->ascent = ascent;
    line->descent = descent;
    return true;
}

QPaintDevice* qtPageDevice()
{
    // One 1x1 image per thread, so layouts on different threads never share a paint device; 1200 /
    // 0.0254 rounds to 47244 dots per metre.
    thread_local QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setDotsPerMeterX(qRound(kLayoutDpi / 0.0254));
        image.setDotsPerMeterY(qRound(kLayoutDpi / 0.0254));
        return image;
    }();
    return &device;
}

QTextLine layOutQtLine(QTextLayout& layout)
{
    QTextOption option;
    // A left-to-right paragraph with no wrapping, matching the level-0 paragraph that
    // resolveLevels assumes.
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e7);
    layout.endLayout();
    return line;
}

} // namespace tarnwick::pdf
