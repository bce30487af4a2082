#include "report/pdf/PdfFonts.h"

#include "report/pdf/CffCharset.h"
#include "report/pdf/CffOutlines.h"
#include "report/pdf/PdfBytes.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <QImage>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace tarnwick::pdf {

namespace {
// The tables a face may need for metrics, shaping and subsetting. QRawFont hands out
// tables by tag only, so they are read once here and served from memory: HarfBuzz may
// then ask for them from any thread.
constexpr const char* kTables[] = {"cmap", "head", "hhea", "hmtx", "maxp", "loca", "glyf", "name", "OS/2",
                                   "post", "GSUB", "GPOS", "GDEF", "kern", "cvt ", "fpgm", "prep", "gasp",
                                   "vhea", "vmtx", "CFF ", "CFF2", "VORG", "BASE", "JSTF", "MATH", "STAT",
                                   "fvar", "gvar", "avar", "HVAR", "COLR", "CPAL", "morx", "kerx", "trak"};

// The bytes of a blob, which is released.
QByteArray takeBlob(hb_blob_t* blob)
{
    unsigned length = 0;
    const char* bytes = hb_blob_get_data(blob, &length);
    QByteArray result(bytes, length);
    hb_blob_destroy(blob);
    return result;
}

hb_blob_t* tableOf(hb_face_t*, hb_tag_t tag, void* user)
{
    const auto* tables = static_cast<const QHash<quint32, QByteArray>*>(user);
    const auto it = tables->constFind(tag);
    if (it == tables->constEnd())
        return nullptr;
    return hb_blob_create(it->constData(), unsigned(it->size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
}

QByteArray subsetTag(const std::map<quint32, QString>& used, int index)
{
    quint32 hash = 2166136261u ^ quint32(index);
    for (const auto& [glyph, text] : used)
        hash = (hash ^ glyph) * 16777619u;
    QByteArray tag(6, 'A');
    for (int i = 0; i < 6; ++i) {
        tag[i] = char('A' + hash % 26);
        hash /= 26;
        hash ^= quint32(i) * 2654435761u;
    }
    return tag;
}

// The code space of fonts with one-byte codes: printable ASCII's byte alone, or two
// bytes of which the first has its high bit set.
constexpr const char* kShortCodeSpace = "2 begincodespacerange\n<00> <7F>\n<8000> <FFFF>\nendcodespacerange\n";

// used: the text of each code as code bytes (one or two).
QByteArray toUnicodeCMap(const std::map<QByteArray, QString>& used, bool shortCodes)
{
    PdfBytes b;
    b.raw("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
          "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
          "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n");
    b.raw(shortCodes ? kShortCodeSpace : "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
    std::vector<std::pair<QByteArray, QString>> entries;
    for (const auto& [code, text] : used) {
        if (!text.isEmpty())
            entries.emplace_back(code, text);
    }
    for (size_t start = 0; start < entries.size(); start += 100) {
        const size_t end = std::min(entries.size(), start + 100);
        b.integer(qint64(end - start)).raw(" beginbfchar\n");
        for (size_t i = start; i < end; ++i) {
            b.hex(entries[i].first);
            QByteArray utf16;
            for (const QChar c : entries[i].second) {
                utf16.append(char(c.unicode() >> 8));
                utf16.append(char(c.unicode() & 0xFF));
            }
            b.ch(' ').hex(utf16).ch('\n');
        }
        b.raw("endbfchar\n");
    }
    b.raw("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
    return b.bytes();
}

// The encoding of a font with one-byte codes: each code is its own CID (readers that
// map text by CID take the codes' space for the CIDs' too).
QByteArray shortCodeCMap(const QByteArray& name, quint32 lastCode)
{
    PdfBytes b;
    b.raw("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
          "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n/CMapName /")
        .raw(name)
        .raw(" def\n/CMapType 1 def\n")
        .raw(kShortCodeSpace);
    // Ranges may differ in their last byte only: one range a first byte.
    const quint32 blocks = lastCode >= 0x8000 ? (lastCode - 0x8000) / 256 + 1 : 0;
    for (quint32 start = 0; start < blocks + 1; start += 100) {
        const quint32 end = std::min(blocks + 1, start + 100);
        b.integer(qint64(end - start)).raw(" begincidrange\n");
        for (quint32 i = start; i < end; ++i) {
            if (i == 0) {
                b.raw("<00> <7f> 0\n");
                continue;
            }
            const quint32 block = 0x80 + i - 1;
            const char first[2] = {char(block), '\0'}, last[2] = {char(block), char(0xFF)};
            b.hex(QByteArray(first, 2)).ch(' ').hex(QByteArray(last, 2)).ch(' ').integer(qint64(block) * 256).ch('\n');
        }
        b.raw("endcidrange\n");
    }
    b.raw("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
    return b.bytes();
}

// The characters each glyph stands for when text is shaped with font, run by run of one
// script (as a text layout itemises it: spaces, digits and marks join the run they stand
// in), so that an Arabic title after a Latin artist is joined as on the page.
void shapedClusters(hb_font_t* font, const QString& text, QHash<quint32, QString>* result)
{
    const QList<uint> ucs4 = text.toUcs4();
    std::vector<qsizetype> utf16At; // utf-16 position of each code point
    utf16At.reserve(size_t(ucs4.size()) + 1);
    qsizetype at = 0;
    for (const uint c : ucs4) {
        utf16At.push_back(at);
        at += QChar::requiresSurrogates(c) ? 2 : 1;
    }
    utf16At.push_back(at);
    qsizetype start = 0;
    while (start < ucs4.size()) {
        QChar::Script runScript = QChar::Script_Common;
        qsizetype end = start;
        for (; end < ucs4.size(); ++end) {
            const QChar::Script script = QChar::script(ucs4.at(end));
            if (script == QChar::Script_Common || script == QChar::Script_Inherited)
                continue;
            if (runScript == QChar::Script_Common)
                runScript = script;
            else if (script != runScript)
                break;
        }
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(ucs4.constData()), int(ucs4.size()),
                            unsigned(start), int(end - start));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        // Clusters in text order, whatever the direction the glyphs came in.
        std::vector<unsigned> starts;
        for (unsigned i = 0; i < count; ++i)
            starts.push_back(info[i].cluster);
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        for (unsigned i = 0; i < count; ++i) {
            const auto next = std::upper_bound(starts.begin(), starts.end(), info[i].cluster);
            const qsizetype from = utf16At[info[i].cluster];
            const qsizetype to = utf16At[next == starts.end() ? size_t(end) : *next];
            if (info[i].codepoint != 0 && !result->contains(info[i].codepoint))
                result->insert(info[i].codepoint, text.mid(from, to - from));
        }
        hb_buffer_destroy(buffer);
        start = end;
    }
}

void streamObject(PdfBytes& out, int object, const QByteArray& dictionaryExtra, const QByteArray& data, int level)
{
    const QByteArray packed = deflate(data, level);
    out.integer(object).raw(" 0 obj\n<< /Filter /FlateDecode /Length ").integer(packed.size());
    out.raw(dictionaryExtra).raw(" >>\nstream\n").raw(packed).raw("\nendstream\nendobj\n");
}
} // namespace

PdfFont::PdfFont(const QRawFont& raw, int pixelSize, int object, int index)
    : m_pixelSize(pixelSize), m_object(object), m_index(index)
{
    for (const char* tag : kTables) {
        QByteArray table = raw.fontTable(tag);
        if (!table.isEmpty())
            m_tables.insert(HB_TAG(tag[0], tag[1], tag[2], tag[3]), table);
    }
    auto has = [&](const char* tag) { return m_tables.contains(HB_TAG(tag[0], tag[1], tag[2], tag[3])); };
    // PDF embeds TrueType and CFF outlines. A variable face is drawn at an instance that
    // the tables alone do not tell, CFF2 has no place in PDF, and a Type 1 or bitmap face
    // has no tables at all: these become outline fonts.
    CffCharset charset;
    if (has("head") && has("glyf") && !has("fvar")) {
        m_kind = Kind::TrueType;
    } else if (has("head") && has("CFF ") && !has("fvar")) {
        // A CFF table that does not read as expected is drawn from outlines instead.
        charset = readCffCharset(m_tables.value(HB_TAG('C', 'F', 'F', ' ')));
        m_kind = charset.valid ? Kind::Cff : Kind::Outlines;
    } else {
        m_kind = Kind::Outlines;
    }

    if (m_kind == Kind::Outlines) {
        // Read here, on the thread whose layout handed raw over: Qt's font engines are not
        // to be shared between threads, so glyphs are drawn later from the face the
        // drawing thread's own layout gives (see code()).
        const double px = raw.pixelSize() > 0 ? raw.pixelSize() : 1;
        m_upem = 1000;
        m_ascent = raw.ascent() / px;
        m_descent = raw.descent() / px;
        m_nominal.assign(0x600, 0);
        QList<QChar> chars;
        for (char16_t c = 0; c < 0x600; ++c)
            chars.append(QChar(c));
        QList<quint32> glyphs(chars.size());
        int count = int(glyphs.size());
        if (raw.glyphIndexesForChars(chars.constData(), int(chars.size()), glyphs.data(), &count)) {
            for (int c = 0; c < count && c < 0x600; ++c)
                m_nominal[size_t(c)] = glyphs[c] <= 0xFFFF ? quint16(glyphs[c]) : 0;
        }
        m_postScriptName = raw.familyName().toLatin1() + '-' + raw.styleName().toLatin1();
    } else {
        m_face = hb_face_create_for_tables(tableOf, &m_tables, nullptr);
        m_upem = int(hb_face_get_upem(m_face));
        m_glyphCount = hb_face_get_glyph_count(m_face);
        m_font = hb_font_create(m_face);
        // Shaped from several threads at once: no changes after this.
        hb_face_make_immutable(m_face);
        hb_font_make_immutable(m_font);
        hb_font_extents_t extents{};
        if (hb_font_get_h_extents(m_font, &extents) && m_upem > 0) {
            m_ascent = double(extents.ascender) / m_upem;
            m_descent = -double(extents.descender) / m_upem;
        }
        m_advances.resize(m_glyphCount);
        m_widths.resize(m_glyphCount);
        for (unsigned g = 0; g < m_glyphCount; ++g) {
            m_advances[g] = hb_font_get_glyph_h_advance(m_font, g);
            // As Qt's FreeType engine has it: FreeType's linear advance (its 16.16 scale
            // and product, rounded as FreeType rounds them) cut to 1/64 pixel.
            if (m_pixelSize > 0 && m_upem > 0) {
                const qint64 scale = ((qint64(m_pixelSize) * 64 << 16) + m_upem / 2) / m_upem;
                const qint64 linear = (qint64(m_advances[g]) * scale + 32) / 64;
                m_widths[g] = double(linear >> 10) / 64 * 1000 / m_pixelSize;
            } else {
                m_widths[g] = m_advances[g] * 1000.0 / m_upem;
            }
        }
        // The whole character map of the Basic Multilingual Plane at once: every line
        // looks its characters up, CJK and other scripts as much as Latin.
        m_nominal.assign(0x10000, 0);
        hb_set_t* characters = hb_set_create();
        hb_face_collect_unicodes(m_face, characters);
        for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(characters, &c) && c < 0x10000;) {
            hb_codepoint_t g = 0;
            if (hb_font_get_nominal_glyph(m_font, c, &g) && g <= 0xFFFF)
                m_nominal[c] = quint16(g);
        }
        hb_set_destroy(characters);
        // A CID-keyed CFF picks glyphs by CID through its charset: codes are CIDs.
        if (m_kind == Kind::Cff && charset.cidKeyed)
            m_cids = charset.cids;
        m_shortCodes = m_kind == Kind::TrueType && m_glyphCount > 0 && m_glyphCount <= 0x8000;
        for (char32_t c = 0x20; m_shortCodes && c < 0x7F; ++c) {
            const quint32 g = m_nominal[c];
            if (g == 0)
                continue;
            if (g >= m_byteOf.size())
                m_byteOf.resize(size_t(g) + 1, '\0');
            if (m_byteOf[g] == '\0')
                m_byteOf[g] = char(c);
        }
        takeQtsAdvances(raw);
        char name[128];
        unsigned size = sizeof name;
        if (hb_ot_name_get_utf8(m_face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, name) > 0)
            m_postScriptName = QByteArray(name);
        if (m_postScriptName.isEmpty())
            m_postScriptName = raw.familyName().toLatin1() + '-' + raw.styleName().toLatin1();
    }
    m_postScriptName.replace(' ', "");
    for (char& c : m_postScriptName) {
        if (c <= ' ' || c > '~' || QByteArray("()<>[]{}/%#").contains(c))
            c = '-';
    }
}

PdfFont::~PdfFont()
{
    hb_font_destroy(m_font);
    hb_face_destroy(m_face);
}

quint32 PdfFont::otherGlyph(char32_t c) const
{
    // An outline font knows its character map below U+0600 only (its engine stays with
    // the thread that made it); the text of its other glyphs goes with the line.
    if (m_kind == Kind::Outlines)
        return 0;
    hb_codepoint_t g = 0;
    return hb_font_get_nominal_glyph(m_font, c, &g) ? g : 0;
}

double PdfFont::width(quint32 glyph) const
{
    if (m_kind != Kind::Outlines)
        return glyph < m_widths.size() ? m_widths[glyph] : 0;
    std::lock_guard lock(m_outlineMutex);
    const auto it = m_outlineCodes.constFind(glyph);
    return it == m_outlineCodes.constEnd() ? 0 : m_outlineGlyphs[size_t(*it - 1)].width;
}

quint16 PdfFont::outlineCode(quint32 glyph, const QRawFont* drawn) const
{
    std::lock_guard lock(m_outlineMutex);
    auto it = m_outlineCodes.constFind(glyph);
    if (it == m_outlineCodes.constEnd()) {
        if (m_outlineGlyphs.size() >= 0xFFFE)
            return 0;
        it = m_outlineCodes.insert(glyph, quint16(m_outlineGlyphs.size() + 1));
        m_outlineGlyphs.push_back(drawn ? drawOutline(*drawn, glyph) : OutlineGlyph{glyph, 0, QPainterPath()});
    }
    return *it;
}

double PdfFont::kerning(int units) const
{
    if (m_pixelSize <= 0)
        return units * 1000.0 / m_upem;
    const double step = m_wholePixels ? 1 : 64; // Qt's positions: whole pixels or 1/64
    return std::round(double(units) * m_pixelSize * step / m_upem) / step * 1000 / m_pixelSize;
}

// Qt places glyphs at whole pixels where its font engine hints fully (it then rounds
// every advance and kerning), at 1/64 pixel with design metrics otherwise; which one the
// engine does depends on the desktop's font settings. The engine's own advances of the
// glyphs the fast path draws tell, and are taken as they are.
void PdfFont::takeQtsAdvances(const QRawFont& raw)
{
    if (m_pixelSize <= 0 || qRound(raw.pixelSize()) != m_pixelSize)
        return;
    QList<quint32> glyphs;
    for (char32_t c = 0; c < kQtAdvancesBelow && c < m_nominal.size(); ++c) {
        const quint16 g = m_nominal[c];
        if (g != 0 && g < m_glyphCount)
            glyphs.append(g);
    }
    std::sort(glyphs.begin(), glyphs.end());
    glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
    if (glyphs.isEmpty())
        return;
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    if (advances.size() != glyphs.size())
        return;
    bool whole = true, designDiffers = false;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const double x = advances.at(i).x();
        whole = whole && x == std::round(x);
        designDiffers = designDiffers || std::abs(x * 1000 / m_pixelSize - m_widths[glyphs.at(i)]) > 1e-6;
    }
    if (!whole || !designDiffers)
        return;
    m_wholePixels = true;
    for (unsigned g = 0; g < m_glyphCount; ++g)
        m_widths[g] = std::round(double(m_advances[g]) * m_pixelSize / m_upem) * 1000 / m_pixelSize;
    for (qsizetype i = 0; i < glyphs.size(); ++i)
        m_widths[glyphs.at(i)] = advances.at(i).x() * 1000 / m_pixelSize;
}

bool PdfFont::pairKerning(char32_t first, char32_t second, int* kerning) const
{
    if (!m_font)
        return false;
    hb_buffer_t* buffer = hb_buffer_create();
    const uint32_t text[2] = {first, second};
    hb_buffer_add_utf32(buffer, text, 2, 0, 2);
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_shape(m_font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
    const quint32 a = glyph(first), b = glyph(second);
    const bool plain = count == 2 && info[0].codepoint == a && info[1].codepoint == b && pos[0].x_offset == 0 &&
                       pos[0].y_offset == 0 && pos[1].x_offset == 0 && pos[1].y_offset == 0 &&
                       pos[1].x_advance == advance(b) && pos[0].y_advance == 0;
    if (plain)
        *kerning = pos[0].x_advance - advance(a);
    hb_buffer_destroy(buffer);
    return plain;
}

QHash<quint32, QString> PdfFont::charactersOf(const QString& text) const
{
    QHash<quint32, QString> result;
    if (m_font)
        shapedClusters(m_font, text, &result);
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        qsizetype length = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            length = 2;
        }
        if (const quint32 g = glyph(c))
            result.insert(g, text.mid(i, length));
        i += length - 1;
    }
    return result;
}

void PdfFont::use(quint32 glyph, const QString& text)
{
    const auto [it, inserted] = m_used.emplace(glyph, text);
    if (!inserted && it->second.isEmpty())
        it->second = text;
}

QByteArray PdfFont::objects(const std::function<int()>& allocate, int level, QByteArray* resources,
                            QString* error) const
{
    QByteArray result = type0Objects(allocate, level, error);
    if (!result.isEmpty()) {
        PdfBytes name;
        name.raw("/F").integer(m_index).ch(' ').ref(m_object).ch(' ');
        resources->append(name.bytes());
    }
    return result;
}

// The subset of the glyphs used, as a font program of the face's own kind. Where the
// subsetter refuses the face, the whole face is embedded instead.
QByteArray PdfFont::fontProgram(std::map<quint32, quint32>* oldToNew, QString* error) const
{
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input) {
        *error = QStringLiteral("out of memory");
        return {};
    }
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    hb_set_add(glyphs, 0);
    for (const auto& entry : m_used)
        hb_set_add(glyphs, entry.first);
    unsigned flags = HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_NOTDEF_OUTLINE;
    // A CFF that is not CID-keyed shows glyphs by their numbers: the subset keeps them.
    if (m_kind == Kind::Cff && m_cids.empty())
        flags |= HB_SUBSET_FLAGS_RETAIN_GIDS;
    hb_subset_input_set_flags(input, flags);
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "kern", "cmap", "name", "morx", "kerx", "BASE", "JSTF", "MATH",
                            "gasp", "vhea", "vmtx", "VORG", "STAT", "COLR", "CPAL", "DSIG", "hdmx", "LTSH", "VDMX"})
        hb_set_add(drop, HB_TAG(tag[0], tag[1], tag[2], tag[3]));
    QByteArray program;
    if (hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(m_face, input)) {
        if (hb_face_t* subset = hb_subset_plan_execute_or_fail(plan)) {
            program = takeBlob(hb_face_reference_blob(subset));
            hb_face_destroy(subset);
            const hb_map_t* mapping = hb_subset_plan_old_to_new_glyph_mapping(plan);
            for (const auto& entry : m_used) {
                const hb_codepoint_t g = hb_map_get(mapping, entry.first);
                if (g != HB_MAP_VALUE_INVALID)
                    oldToNew->emplace(entry.first, g);
            }
        }
        hb_subset_plan_destroy(plan);
    }
    hb_subset_input_destroy(input);
    if (!program.isEmpty())
        return program;

    hb_face_t* whole = hb_face_builder_create();
    for (auto it = m_tables.constBegin(); it != m_tables.constEnd(); ++it) {
        hb_blob_t* table = hb_blob_create(it->constData(), unsigned(it->size()), HB_MEMORY_MODE_READONLY, nullptr,
                                          nullptr);
        hb_face_builder_add_table(whole, it.key(), table);
        hb_blob_destroy(table);
    }
    program = takeBlob(hb_face_reference_blob(whole));
    hb_face_destroy(whole);
    // The whole face keeps its glyph numbers.
    oldToNew->clear();
    for (const auto& entry : m_used)
        oldToNew->emplace(entry.first, entry.first);
    if (program.isEmpty())
        *error = QStringLiteral("the font %1 could not be embedded").arg(QString::fromLatin1(m_postScriptName));
    return program;
}

QByteArray PdfFont::type0Objects(const std::function<int()>& allocate, int level, QString* error) const
{
    const bool trueType = m_kind == Kind::TrueType;
    const bool outlines = m_kind == Kind::Outlines;
    std::map<quint32, quint32> oldToNew;
    QByteArray program;
    // The codes that stand for the glyphs used, in code order, with their widths and text.
    std::map<quint32, std::pair<double, QString>> byCode;
    QRectF outlineBounds;
    if (outlines) {
        std::lock_guard lock(m_outlineMutex);
        std::vector<QPainterPath> shapes(m_outlineGlyphs.size() + 1);
        std::vector<double> widths(m_outlineGlyphs.size() + 1, 0.0);
        for (size_t i = 0; i < m_outlineGlyphs.size(); ++i) {
            const OutlineGlyph& g = m_outlineGlyphs[i];
            shapes[i + 1] = g.shape;
            widths[i + 1] = g.width;
            outlineBounds = outlineBounds.united(g.shape.boundingRect());
            const auto used = m_used.find(g.glyph);
            byCode.emplace(quint32(i + 1), std::make_pair(g.width, used == m_used.end() ? QString() : used->second));
        }
        program = cffFromOutlines(shapes, widths, m_postScriptName);
    } else {
        program = fontProgram(&oldToNew, error);
        for (const auto& [glyph, text] : m_used)
            byCode.emplace(code(glyph), std::make_pair(width(glyph), text));
    }
    if (program.isEmpty())
        return {};
    // A CID-keyed CFF goes in bare: readers then take its codes as CIDs through its
    // charset (wrapped in OpenType, poppler would take them for glyph numbers).
    const bool bareCff = outlines || (m_kind == Kind::Cff && !m_cids.empty());
    if (bareCff && !outlines) {
        hb_blob_t* blob = hb_blob_create(program.constData(), unsigned(program.size()), HB_MEMORY_MODE_READONLY,
                                         nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, 0);
        const QByteArray cff = takeBlob(hb_face_reference_table(face, HB_TAG('C', 'F', 'F', ' ')));
        hb_face_destroy(face);
        hb_blob_destroy(blob);
        program = cff;
        if (program.isEmpty()) {
            *error = QStringLiteral("the font %1 could not be embedded").arg(QString::fromLatin1(m_postScriptName));
            return {};
        }
    }
    const int cidFont = allocate(), descriptor = allocate(), file = allocate(), toUnicode = allocate();
    const int cidToGid = trueType ? allocate() : 0;

    // TrueType: codes (and CIDs) come from the face's glyph numbers; the subset numbers its
    // glyphs anew.
    QByteArray map;
    if (trueType) {
        quint32 maxCode = 0;
        for (const auto& [from, to] : oldToNew)
            maxCode = std::max<quint32>(maxCode, code(from));
        map.fill('\0', qsizetype(maxCode + 1) * 2);
        for (const auto& [from, to] : oldToNew) {
            const quint32 cid = code(from);
            map[cid * 2] = char(to >> 8);
            map[cid * 2 + 1] = char(to & 0xFF);
        }
    }

    const int encoding = m_shortCodes ? allocate() : 0;
    std::map<QByteArray, QString> toUnicode_;
    for (const auto& [c, entry] : byCode) {
        QByteArray bytes;
        appendCode(bytes, quint16(c));
        toUnicode_.emplace(bytes, entry.second);
    }
    const QByteArray baseName = subsetTag(m_used, m_index) + '+' + m_postScriptName;
    const QByteArray encodingName = "Tarnwick-" + subsetTag(m_used, m_index) + "-ShortCodes";
    const double k = 1000.0 / m_upem;
    PdfBytes out;
    out.integer(m_object).raw(" 0 obj\n<< /Type /Font /Subtype /Type0 /BaseFont /").raw(baseName);
    if (encoding)
        out.raw(" /Encoding ").ref(encoding);
    else
        out.raw(" /Encoding /Identity-H");
    out.raw(" /DescendantFonts [").ref(cidFont).raw("] /ToUnicode ").ref(toUnicode);
    out.raw(" >>\nendobj\n");

    out.integer(cidFont).raw(trueType ? " 0 obj\n<< /Type /Font /Subtype /CIDFontType2 /BaseFont /"
                                      : " 0 obj\n<< /Type /Font /Subtype /CIDFontType0 /BaseFont /");
    out.raw(baseName).raw(" /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ");
    out.ref(descriptor);
    if (trueType)
        out.raw(" /CIDToGIDMap ").ref(cidToGid);
    out.raw(" /DW ").num(width(0), 4).raw("/W [");
    bool inRun = false;
    quint32 previous = 0;
    for (const auto& [c, entry] : byCode) {
        if (!inRun || c != previous + 1) {
            if (inRun)
                out.raw("] ");
            out.integer(c).raw(" [");
            inRun = true;
        }
        out.num(entry.first, 4);
        previous = c;
    }
    if (inRun)
        out.raw("]");
    out.raw("] >>\nendobj\n");

    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    hb_position_t capHeight = hb_position_t(m_ascent * m_upem);
    if (outlines) {
        xMin = int(std::floor(outlineBounds.left()));
        yMin = int(std::floor(outlineBounds.top()));
        xMax = int(std::ceil(outlineBounds.right()));
        yMax = int(std::ceil(outlineBounds.bottom()));
    } else {
        hb_blob_t* head = hb_face_reference_table(m_face, HB_TAG('h', 'e', 'a', 'd'));
        unsigned headLength = 0;
        const auto* h = reinterpret_cast<const quint8*>(hb_blob_get_data(head, &headLength));
        auto s16 = [&](unsigned at) { return at + 1 < headLength ? int(qint16(quint16(h[at] << 8 | h[at + 1]))) : 0; };
        xMin = s16(36);
        yMin = s16(38);
        xMax = s16(40);
        yMax = s16(42);
        hb_blob_destroy(head);
        hb_ot_metrics_get_position(m_font, HB_OT_METRICS_TAG_CAP_HEIGHT, &capHeight);
    }
    out.integer(descriptor).raw(" 0 obj\n<< /Type /FontDescriptor /FontName /").raw(baseName);
    out.raw(" /Flags 4 /FontBBox [").num(xMin * k, 0).num(yMin * k, 0).num(xMax * k, 0).num(yMax * k, 0);
    out.raw("] /ItalicAngle 0 /Ascent ").num(m_ascent * 1000, 0).raw("/Descent ").num(-m_descent * 1000, 0);
    out.raw("/CapHeight ").num(capHeight * k, 0).raw("/StemV 80 ").raw(trueType ? "/FontFile2 " : "/FontFile3 ");
    out.ref(file).raw(" >>\nendobj\n");

    if (trueType)
        streamObject(out, file, " /Length1 " + QByteArray::number(program.size()), program, level);
    else
        streamObject(out, file, bareCff ? " /Subtype /CIDFontType0C" : " /Subtype /OpenType", program, level);
    streamObject(out, toUnicode, QByteArray(), toUnicodeCMap(toUnicode_, m_shortCodes), level);
    if (encoding) {
        streamObject(out, encoding,
                     " /Type /CMap /CMapName /" + encodingName +
                         " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>",
                     shortCodeCMap(encodingName, byCode.empty() ? 0 : byCode.rbegin()->first), level);
    }
    if (trueType)
        streamObject(out, cidToGid, QByteArray(), map, level);
    return out.bytes();
}

PdfFont::OutlineGlyph PdfFont::drawOutline(const QRawFont& raw, quint32 glyph)
{
    OutlineGlyph result;
    result.glyph = glyph;
    const double px = raw.pixelSize() > 0 ? raw.pixelSize() : 1;
    const double k = 1000.0 / px;
    // The design advance: lines place their glyphs where Qt lays them out, the width
    // tells readers the glyph's extent.
    const QList<QPointF> advances =
        raw.advancesForGlyphIndexes(QList<quint32>{glyph}, QRawFont::UseDesignMetrics);
    result.width = advances.isEmpty() ? 0 : advances.first().x() * k;
    // Qt's shapes are in pixels with y down.
    const QTransform toEm(k, 0, 0, -k, 0, 0);
    const QPainterPath path = raw.pathForGlyph(glyph);
    if (!path.isEmpty()) {
        result.shape = toEm.map(path);
        return result;
    }
    // A bitmap face: each run of set pixels becomes a rectangle.
    const QImage alpha = raw.alphaMapForGlyph(glyph, QRawFont::PixelAntialiasing);
    const QRectF bounds = raw.boundingRect(glyph);
    if (alpha.isNull() || bounds.isEmpty())
        return result;
    const QImage gray = alpha.convertToFormat(QImage::Format_Grayscale8);
    const double sx = bounds.width() / gray.width(), sy = bounds.height() / gray.height();
    QPainterPath pixels;
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* line = gray.constScanLine(y);
        for (int x = 0; x < gray.width();) {
            if (line[x] < 128) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < gray.width() && line[x] >= 128)
                ++x;
            pixels.addRect(QRectF(bounds.left() + start * sx, bounds.top() + y * sy, (x - start) * sx, sy));
        }
    }
    result.shape = toEm.map(pixels);
    return result;
}

// A face by its names, its size and its header: one family and style can come from a
// Type 1 file and an OpenType file at once, with other glyph numbers.
QString PdfFontRegistry::keyOf(const QRawFont& raw, int pixelSize)
{
    // The instances of a variable face share their tables: weight and style tell them apart.
    return raw.familyName() + QLatin1Char('|') + raw.styleName() + QLatin1Char('|') + QString::number(pixelSize) +
           QLatin1Char('|') + QString::number(qHash(raw.fontTable("head"))) + QLatin1Char('|') +
           QString::number(raw.weight()) + QLatin1Char('|') + QString::number(int(raw.style()));
}

PdfFont* PdfFontRegistry::add(const QRawFont& raw, int pixelSize, const QString& key)
{
    auto font = std::make_unique<PdfFont>(raw, pixelSize, m_allocate(), int(m_fonts.size()));
    PdfFont* result = font.get();
    m_fonts.push_back(std::move(font));
    m_byKey.insert(key, result);
    return result;
}

PdfFont* PdfFontRegistry::primary(const QFont& font, int pixelSize)
{
    const QString fontKey = font.key() + QLatin1Char('/') + QString::number(pixelSize);
    std::lock_guard lock(m_mutex);
    if (PdfFont* known = m_byQFont.value(fontKey))
        return known;
    QFont sized(font);
    sized.setPixelSize(std::max(1, pixelSize));
    const QRawFont raw = QRawFont::fromFont(sized);
    if (!hasFontFile(raw))
        return nullptr;
    const QString key = keyOf(raw, pixelSize);
    PdfFont* result = m_byKey.value(key);
    if (!result)
        result = add(raw, pixelSize, key);
    m_byQFont.insert(fontKey, result);
    return result;
}

bool PdfFontRegistry::hasFontFile(const QRawFont& raw)
{
    // Where no installed font has a character, Qt draws it with a box engine that has
    // no font file behind it, no size and no family name (asking for it crashes). A
    // Type 1 face has no tables either, but a size.
    return raw.isValid() && (!raw.fontTable("head").isEmpty() || raw.pixelSize() > 0);
}

PdfFont* PdfFontRegistry::forRawFont(const QRawFont& raw)
{
    if (!hasFontFile(raw))
        return nullptr;
    const int pixelSize = qRound(raw.pixelSize());
    const QString key = keyOf(raw, pixelSize);
    std::lock_guard lock(m_mutex);
    if (PdfFont* known = m_byKey.value(key))
        return known;
    return add(raw, pixelSize, key);
}

void PdfFontRegistry::use(PdfFont* font, quint32 glyph, const QString& text)
{
    std::lock_guard lock(m_mutex);
    font->use(glyph, text);
}

void PdfFontRegistry::noteMissingCharacters(const QString& line)
{
    std::lock_guard lock(m_mutex);
    if (m_missingLines++ == 0)
        m_firstMissing = line;
}

int PdfFontRegistry::linesWithMissingCharacters() const
{
    std::lock_guard lock(m_mutex);
    return m_missingLines;
}

QString PdfFontRegistry::firstLineWithMissingCharacters() const
{
    std::lock_guard lock(m_mutex);
    return m_firstMissing;
}

std::vector<const PdfFont*> PdfFontRegistry::fonts() const
{
    std::lock_guard lock(m_mutex);
    std::vector<const PdfFont*> result;
    for (const auto& font : m_fonts)
        result.push_back(font.get());
    return result;
}

} // namespace tarnwick::pdf
