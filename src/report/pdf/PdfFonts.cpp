#include "report/pdf/PdfFonts.h"

#include "report/pdf/PdfBytes.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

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

QByteArray toUnicodeCMap(const std::map<quint32, QString>& used)
{
    PdfBytes b;
    b.raw("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
          "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
          "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
          "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
    std::vector<std::pair<quint32, QString>> entries;
    for (const auto& [glyph, text] : used) {
        if (!text.isEmpty() && glyph <= 0xFFFF)
            entries.emplace_back(glyph, text);
    }
    for (size_t start = 0; start < entries.size(); start += 100) {
        const size_t end = std::min(entries.size(), start + 100);
        b.integer(qint64(end - start)).raw(" beginbfchar\n");
        for (size_t i = start; i < end; ++i) {
            const quint32 g = entries[i].first;
            const char code[2] = {char(g >> 8), char(g & 0xFF)};
            b.hex(QByteArray(code, 2));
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
    m_face = hb_face_create_for_tables(tableOf, &m_tables, nullptr);
    m_upem = int(hb_face_get_upem(m_face));
    m_glyphCount = m_tables.contains(HB_TAG('g', 'l', 'y', 'f')) ? hb_face_get_glyph_count(m_face) : 0;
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
        m_widths[g] = m_pixelSize > 0
                          ? std::floor(double(m_advances[g]) * m_pixelSize * 64 / m_upem) / 64 * 1000 / m_pixelSize
                          : m_advances[g] * 1000.0 / m_upem;
    }
    m_latin.assign(0x600, 0xFFFF);
    for (char32_t c = 0; c < 0x600; ++c) {
        hb_codepoint_t g = 0;
        m_latin[c] = hb_font_get_nominal_glyph(m_font, c, &g) ? quint16(g) : 0;
    }
    char name[128];
    unsigned size = sizeof name;
    if (hb_ot_name_get_utf8(m_face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, name) > 0)
        m_postScriptName = QByteArray(name);
    if (m_postScriptName.isEmpty())
        m_postScriptName = raw.familyName().toLatin1() + '-' + raw.styleName().toLatin1();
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
    hb_codepoint_t g = 0;
    return hb_font_get_nominal_glyph(m_font, c, &g) ? g : 0;
}

double PdfFont::kerning(int units) const
{
    if (m_pixelSize <= 0)
        return units * 1000.0 / m_upem;
    return std::round(double(units) * m_pixelSize * 64 / m_upem) / 64 * 1000 / m_pixelSize;
}

bool PdfFont::pairKerning(char32_t first, char32_t second, int* kerning) const
{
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
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.utf16()), int(text.size()), 0, int(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(m_font, buffer, nullptr, 0);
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
        const unsigned end = next == starts.end() ? unsigned(text.size()) : *next;
        if (!result.contains(info[i].codepoint))
            result.insert(info[i].codepoint, text.mid(info[i].cluster, end - info[i].cluster));
    }
    hb_buffer_destroy(buffer);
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

QByteArray PdfFont::objects(const std::function<int()>& allocate, int level) const
{
    const int cidFont = allocate(), descriptor = allocate(), file = allocate(), toUnicode = allocate(),
              cidToGid = allocate();
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    hb_set_add(glyphs, 0);
    for (const auto& entry : m_used)
        hb_set_add(glyphs, entry.first);
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "kern", "cmap", "name", "morx", "kerx", "BASE", "JSTF", "MATH",
                            "gasp", "vhea", "vmtx", "VORG", "STAT", "COLR", "CPAL", "DSIG", "hdmx", "LTSH", "VDMX"})
        hb_set_add(drop, HB_TAG(tag[0], tag[1], tag[2], tag[3]));
    hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(m_face, input);
    QByteArray fontFile;
    QByteArray map;
    quint32 maxCid = 0;
    for (const auto& entry : m_used)
        maxCid = std::max(maxCid, entry.first);
    map.fill('\0', qsizetype(maxCid + 1) * 2);
    if (plan) {
        const hb_map_t* oldToNew = hb_subset_plan_old_to_new_glyph_mapping(plan);
        for (const auto& entry : m_used) {
            const hb_codepoint_t g = hb_map_get(oldToNew, entry.first);
            if (g != HB_MAP_VALUE_INVALID) {
                map[entry.first * 2] = char(g >> 8);
                map[entry.first * 2 + 1] = char(g & 0xFF);
            }
        }
        if (hb_face_t* subset = hb_subset_plan_execute_or_fail(plan)) {
            hb_blob_t* blob = hb_face_reference_blob(subset);
            unsigned length = 0;
            const char* bytes = hb_blob_get_data(blob, &length);
            fontFile = QByteArray(bytes, length);
            hb_blob_destroy(blob);
            hb_face_destroy(subset);
        }
        hb_subset_plan_destroy(plan);
    }
    hb_subset_input_destroy(input);

    const QByteArray baseName = subsetTag(m_used, m_index) + '+' + m_postScriptName;
    const double k = 1000.0 / m_upem;
    PdfBytes out;
    out.integer(m_object).raw(" 0 obj\n<< /Type /Font /Subtype /Type0 /BaseFont /").raw(baseName);
    out.raw(" /Encoding /Identity-H /DescendantFonts [").ref(cidFont).raw("] /ToUnicode ").ref(toUnicode);
    out.raw(" >>\nendobj\n");

    out.integer(cidFont).raw(" 0 obj\n<< /Type /Font /Subtype /CIDFontType2 /BaseFont /").raw(baseName);
    out.raw(" /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ");
    out.ref(descriptor).raw(" /CIDToGIDMap ").ref(cidToGid).raw(" /DW ").num(width(0), 4).raw("/W [");
    quint32 runStart = 0;
    bool inRun = false;
    quint32 previous = 0;
    for (const auto& entry : m_used) {
        const quint32 g = entry.first;
        if (!inRun || g != previous + 1) {
            if (inRun)
                out.raw("] ");
            out.integer(g).raw(" [");
            runStart = g;
            inRun = true;
        }
        out.num(width(g), 4);
        previous = g;
    }
    Q_UNUSED(runStart);
    if (inRun)
        out.raw("]");
    out.raw("] >>\nendobj\n");

    hb_blob_t* head = hb_face_reference_table(m_face, HB_TAG('h', 'e', 'a', 'd'));
    unsigned headLength = 0;
    const auto* h = reinterpret_cast<const quint8*>(hb_blob_get_data(head, &headLength));
    auto s16 = [&](unsigned at) { return at + 1 < headLength ? int(qint16(quint16(h[at] << 8 | h[at + 1]))) : 0; };
    const int xMin = s16(36), yMin = s16(38), xMax = s16(40), yMax = s16(42);
    hb_blob_destroy(head);
    hb_position_t capHeight = 0;
    if (!hb_ot_metrics_get_position(m_font, HB_OT_METRICS_TAG_CAP_HEIGHT, &capHeight))
        capHeight = hb_position_t(m_ascent * m_upem);
    out.integer(descriptor).raw(" 0 obj\n<< /Type /FontDescriptor /FontName /").raw(baseName);
    out.raw(" /Flags 4 /FontBBox [").num(xMin * k, 0).num(yMin * k, 0).num(xMax * k, 0).num(yMax * k, 0);
    out.raw("] /ItalicAngle 0 /Ascent ").num(m_ascent * 1000, 0).raw("/Descent ").num(-m_descent * 1000, 0);
    out.raw("/CapHeight ").num(capHeight * k, 0).raw("/StemV 80 /FontFile2 ").ref(file).raw(" >>\nendobj\n");

    streamObject(out, file, " /Length1 " + QByteArray::number(fontFile.size()), fontFile, level);
    streamObject(out, toUnicode, QByteArray(), toUnicodeCMap(m_used), level);
    streamObject(out, cidToGid, QByteArray(), map, level);
    return out.bytes();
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
    sized.setPixelSize(100);
    const QRawFont raw = QRawFont::fromFont(sized);
    if (!hasFontFile(raw))
        return nullptr;
    const QString key =
        raw.familyName() + QLatin1Char('|') + raw.styleName() + QLatin1Char('|') + QString::number(pixelSize);
    PdfFont* result = m_byKey.value(key);
    if (!result)
        result = add(raw, pixelSize, key);
    m_byQFont.insert(fontKey, result);
    return result;
}

bool PdfFontRegistry::hasFontFile(const QRawFont& raw)
{
    // Where no installed font has a character, Qt draws it with a box engine that has
    // no font file behind it (and no family name: asking for it crashes).
    return raw.isValid() && !raw.fontTable("head").isEmpty();
}

PdfFont* PdfFontRegistry::forRawFont(const QRawFont& raw)
{
    if (!hasFontFile(raw))
        return nullptr;
    const int pixelSize = qRound(raw.pixelSize());
    const QString key =
        raw.familyName() + QLatin1Char('|') + raw.styleName() + QLatin1Char('|') + QString::number(pixelSize);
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

std::vector<const PdfFont*> PdfFontRegistry::fonts() const
{
    std::lock_guard lock(m_mutex);
    std::vector<const PdfFont*> result;
    for (const auto& font : m_fonts)
        result.push_back(font.get());
    return result;
}

} // namespace tarnwick::pdf
