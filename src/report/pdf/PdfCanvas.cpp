#include "report/pdf/PdfCanvas.h"

#include "report/pdf/PdfBytes.h"
#include "report/pdf/PdfDocument.h"
#include "report/pdf/PdfFonts.h"
#include "report/pdf/PdfScripts.h"
#include "report/pictures/Picture.h"

#include <QGlyphRun>
#include <QImage>
#include <QTextLayout>

#include <array>
#include <climits>
#include <cmath>

namespace tarnwick::pdf {

namespace {
constexpr double kPtPerMm = 72.0 / 25.4;
// Text is laid out the way Qt lays it out on a 1200 dpi PDF page.
constexpr double kLayoutDpi = 1200;
constexpr double kPtPerLayoutPixel = 72.0 / kLayoutDpi;
constexpr int kComplex = INT_MIN;
constexpr qint16 kPairUnknown = INT16_MIN;
constexpr qint16 kPairComplex = INT16_MIN + 1;
// Below this, a difference in position is rounding (millimetres).
constexpr double kClipTolerance = 0.05;

// Characters the fast path takes when the primary font has them: Latin, Greek and
// Cyrillic letters, digits and punctuation. Controls, combining marks and the soft
// hyphen go through the full layout; so does everything from Hebrew on.
bool isSimple(char16_t u)
{
    if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0xAD)
        return false;
    if (u >= 0x300 && u < 0x370)
        return false;
    if (u >= 0x483 && u <= 0x489)
        return false;
    return u < 0x590;
}

// The script of each character the fast path takes, as Qt itemises text: common and
// inherited characters (spaces, digits, punctuation) belong to the run they stand in.
// Qt shapes each run of one script on its own, so no kerning crosses a change of script.
const std::array<quint8, 0x590>& scripts()
{
    static const std::array<quint8, 0x590> table = [] {
        std::array<quint8, 0x590> t{};
        for (char16_t u = 0; u < 0x590; ++u) {
            const QChar::Script script = QChar::script(char32_t(u));
            t[u] = script == QChar::Script_Common || script == QChar::Script_Inherited ? 0 : quint8(script);
        }
        return t;
    }();
    return table;
}

// Rounded to 1/10000 point (half away from zero), as positions are written.
double toTenThousandths(double points)
{
    const double scaled = points * 10000;
    return double(qint64(scaled + (scaled < 0 ? -0.5 : 0.5))) / 10000;
}
} // namespace

PdfCanvasCache::PdfCanvasCache() = default;
PdfCanvasCache::~PdfCanvasCache() = default;

PdfCanvas::PdfCanvas(PdfDocument& document, const QSizeF& pageMm, PdfCanvasCache& cache)
    : m_document(document), m_cache(cache), m_page(new PdfBytes), m_text(new PdfBytes), m_out(m_page),
      m_height(pageMm.height() * kPtPerMm)
{
    m_page->data.reserve(32 * 1024);
    m_text->data.reserve(16 * 1024);
}

PdfCanvas::~PdfCanvas()
{
    delete m_page;
    delete m_text;
}

// While text is drawn: output to the text block, coordinates from the page's corner
// (the block undoes the translation the fills leave).
struct PdfCanvas::TextScope {
    PdfCanvas& canvas;
    double originX, originY;
    explicit TextScope(PdfCanvas& c) : canvas(c), originX(c.m_originX), originY(c.m_originY)
    {
        canvas.m_out = canvas.m_text;
        canvas.m_originX = canvas.m_originY = 0;
    }
    ~TextScope()
    {
        canvas.m_out = canvas.m_page;
        canvas.m_originX = originX;
        canvas.m_originY = originY;
    }
};

void PdfCanvas::noteText(const QRectF& extent)
{
    if (!m_textBoxes.empty()) {
        QRectF& last = m_textBoxes.back();
        if (std::abs(last.left() - extent.left()) < 1e-6) {
            last = last.united(extent);
            return;
        }
    }
    m_textBoxes.push_back(extent);
}

void PdfCanvas::flushFill()
{
    if (!m_fillPending)
        return;
    m_fillPending = false;
    const QRectF rect = m_pendingFill;
    const QRgb color = m_pendingColor;
    translateTo(px(rect.left()), py(rect.bottom()));
    const double width = std::round(px(rect.right()) * 1000) / 1000;
    const double height = std::round(py(rect.top()) * 1000) / 1000;
    PdfCanvasCache::Fill& last = m_cache.lastFill;
    if (last.index < 0 || last.width != width || last.height != height || last.color != (color & 0xFFFFFF)) {
        last = {m_document.fillForm(width, height, color), width, height, color & 0xFFFFFF};
    }
    m_page->raw("/B").integer(last.index).raw(" Do\n");
}

void PdfCanvas::flushText()
{
    if (m_textBoxes.empty())
        return;
    {
        TextScope scope(*this);
        endText();
    }
    const bool moved = m_originX != 0 || m_originY != 0;
    m_page->raw(moved ? "q 1 0 0 1 " : "q\n");
    if (moved)
        m_page->num(-m_originX).num(-m_originY).raw("cm\n");
    m_page->data.append(m_text->data);
    m_page->raw("Q\n");
    m_text->data.clear();
    m_textBoxes.clear();
    m_font = nullptr;
    m_fill = 0x01000000;
}

void PdfCanvas::flush()
{
    flushFill();
    flushText();
}

// Page coordinates in points, to three decimals, relative to the current translation.
double PdfCanvas::px(double mm) const
{
    return std::round(mm * kPtPerMm * 1000) / 1000 - m_originX;
}

double PdfCanvas::py(double mm) const
{
    return std::round((m_height - mm * kPtPerMm) * 1000) / 1000 - m_originY;
}

// Where Qt puts a line's origin: to 1/64 of a pixel of its 1200 dpi page, in points to
// four decimals (text blocks are drawn from the page's corner).
double PdfCanvas::textX(double mm) const
{
    const double pixels = std::round(mm / 25.4 * kLayoutDpi * 64) / 64;
    return std::round(pixels * kPtPerLayoutPixel * 10000) / 10000;
}

double PdfCanvas::textY(double mm) const
{
    const double pixels = std::round(mm / 25.4 * kLayoutDpi * 64) / 64;
    return std::round((m_height - pixels * kPtPerLayoutPixel) * 10000) / 10000;
}

// Moves user space so that the page point (x, y) in points (as px/py give them) becomes
// its origin. Only outside text objects.
void PdfCanvas::translateTo(double x, double y)
{
    if (x == 0 && y == 0)
        return;
    m_page->raw("1 0 0 1 ").num(x).num(y).raw("cm\n");
    m_originX = std::round((m_originX + x) * 1000) / 1000;
    m_originY = std::round((m_originY + y) * 1000) / 1000;
}

PdfTextFont PdfCanvas::font(const QFont& font)
{
    PdfTextFont result;
    result.font = font;
    // Qt draws a font on its 1200 dpi page at a whole number of pixels.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
    const double pixels = std::max(1.0, std::round(points / kPtPerLayoutPixel));
    result.size = pixels * kPtPerLayoutPixel;
    result.primary = m_document.fonts().primary(font, int(pixels));
    result.fallbackId = m_document.fallbacks().fontId(font, int(pixels), result.primary);
    result.plain = font.letterSpacing() == 0 && font.wordSpacing() == 0 && font.kerning() &&
                   font.capitalization() == QFont::MixedCase && (font.stretch() == 0 || font.stretch() == 100);
    return result;
}

void PdfCanvas::beginText()
{
    if (m_inText)
        return;
    m_out->raw("BT\n");
    m_inText = true;
    m_textX = m_textY = 0;
}

void PdfCanvas::endText()
{
    if (!m_inText)
        return;
    m_out->raw("ET\n");
    m_inText = false;
}

void PdfCanvas::setFill(QRgb color)
{
    if ((color & 0xFFFFFF) == m_fill)
        return;
    m_fill = color & 0xFFFFFF;
    m_out->num(qRed(color) / 255.0, 4).num(qGreen(color) / 255.0, 4).num(qBlue(color) / 255.0, 4).raw("rg\n");
}

void PdfCanvas::setStroke(QRgb color, Qt::PenStyle style, double widthPt)
{
    if (!m_strokeSet || (color & 0xFFFFFF) != (m_stroke & 0xFFFFFF)) {
        m_out->num(qRed(color) / 255.0, 4).num(qGreen(color) / 255.0, 4).num(qBlue(color) / 255.0, 4).raw("RG\n");
        m_stroke = color;
    }
    if (!m_strokeSet || style != m_penStyle || widthPt != m_penWidth) {
        // Qt's pens: square caps, bevel joins, dashes in multiples of the pen width.
        m_out->num(widthPt, 4).raw("w 2 J 2 j [");
        auto dashes = [&](std::initializer_list<int> pattern) {
            for (const int d : pattern)
                m_out->num(d * widthPt, 4);
        };
        switch (style) {
        case Qt::DashLine: dashes({4, 2}); break;
        case Qt::DotLine: dashes({1, 2}); break;
        case Qt::DashDotLine: dashes({4, 2, 1, 2}); break;
        case Qt::DashDotDotLine: dashes({4, 2, 1, 2, 1, 2}); break;
        default: break;
        }
        m_out->raw("] 0 d\n");
        m_penStyle = style;
        m_penWidth = widthPt;
    }
    m_strokeSet = true;
}

void PdfCanvas::setFont(const PdfFont* font, double size)
{
    if (font == m_font && size == m_fontSize)
        return;
    m_out->raw("/F").integer(font->index()).ch(' ').num(size).raw("Tf\n");
    m_font = font;
    m_fontSize = size;
}

void PdfCanvas::report(PdfFont* font, quint32 glyph, QStringView text)
{
    auto& seen = m_cache.reported;
    if (size_t(font->index()) >= seen.size())
        seen.resize(size_t(font->index()) + 1);
    auto& glyphs = seen[size_t(font->index())];
    if (glyph >= glyphs.size())
        glyphs.resize(std::max<size_t>(glyph + 1, 1024));
    if (glyphs[glyph] && !text.isEmpty())
        return;
    if (!text.isEmpty())
        glyphs[glyph] = true;
    m_document.fonts().use(font, glyph, text.toString());
}

void PdfCanvas::clipTo(const QRectF& clip)
{
    m_out->num(px(clip.left())).num(py(clip.bottom())).num(px(clip.right()) - px(clip.left()));
    m_out->num(py(clip.top()) - py(clip.bottom())).raw("re W n\n");
}

void PdfCanvas::fillRect(const QRectF& rect, QRgb color)
{
    for (const QRectF& box : m_textBoxes) {
        if (box.intersects(rect)) {
            flush();
            break;
        }
    }
    // A fill in the paper colour that continues the pending one down the same column.
    // Each fill is a small form of its own (size and colour): a column of bands in
    // another colour repeats the same two operators.
    constexpr double kSame = 1e-9;
    if (m_fillPending && (color & 0xFFFFFF) == 0xFFFFFF && (m_pendingColor & 0xFFFFFF) == 0xFFFFFF &&
        std::abs(rect.left() - m_pendingFill.left()) < kSame &&
        std::abs(rect.width() - m_pendingFill.width()) < kSame &&
        std::abs(rect.top() - m_pendingFill.bottom()) < kSame) {
        m_pendingFill.setBottom(rect.bottom());
        return;
    }
    flushFill();
    m_fillPending = true;
    m_pendingFill = rect;
    m_pendingColor = color;
}

// Lines are drawn in Qt's own units, pixels of its 1200 dpi page from the top left
// corner, to four decimals: renderers snap thin strokes to their pixels, and the same
// numbers give the same pixels.
void PdfCanvas::beginStroke(QRgb color, Qt::PenStyle style, double width)
{
    flush();
    m_out->raw("q ").num(kPtPerLayoutPixel, 4).raw("0 0 ").num(-kPtPerLayoutPixel, 4);
    m_out->num(-m_originX, 4).num(m_height - m_originY, 4).raw("cm\n");
    m_strokeSet = false;
    setStroke(color, style, width / 25.4 * kLayoutDpi);
}

void PdfCanvas::strokeLine(const QLineF& line, QRgb color, Qt::PenStyle style, double width)
{
    if (style == Qt::NoPen)
        return;
    beginStroke(color, style, width);
    const double k = kLayoutDpi / 25.4;
    m_out->num(line.x1() * k, 4).num(line.y1() * k, 4).raw("m ").num(line.x2() * k, 4).num(line.y2() * k, 4);
    m_out->raw("l S Q\n");
    m_strokeSet = false;
}

void PdfCanvas::strokeRect(const QRectF& rect, QRgb color, Qt::PenStyle style, double width)
{
    if (style == Qt::NoPen)
        return;
    beginStroke(color, style, width);
    // From the top left corner to the right and round, as Qt draws it: dashes start there.
    const double k = kLayoutDpi / 25.4;
    const double l = rect.left() * k, r = rect.right() * k, t = rect.top() * k, b = rect.bottom() * k;
    m_out->num(l, 4).num(t, 4).raw("m ").num(r, 4).num(t, 4).raw("l ").num(r, 4).num(b, 4).raw("l ");
    m_out->num(l, 4).num(b, 4).raw("l h S Q\n");
    m_strokeSet = false;
}

bool PdfCanvas::plainText(const PdfTextFont& font, QStringView text, double* width)
{
    PdfFont* f = font.primary;
    if (f->kind() == PdfFont::Kind::Outlines)
        return false;
    std::vector<quint16>& glyphs = m_cache.glyphs;
    std::vector<int>& kerning = m_cache.kerning;
    glyphs.clear();
    kerning.clear();
    double thousandths = 0;
    if (m_cache.charsReported.size() <= size_t(f->index()))
        m_cache.charsReported.resize(size_t(f->index()) + 1);
    std::vector<quint8>& seen = m_cache.charsReported[size_t(f->index())];
    if (seen.empty())
        seen.assign(0x600, 0);
    char16_t previous = 0;
    const std::array<quint8, 0x590>& scriptOf = scripts();
    quint8 runScript = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isSimple(u))
            return false;
        const quint32 g = f->glyph(u);
        if (g == 0 || g > 0xFFFF)
            return false;
        const quint8 script = scriptOf[u];
        const bool newRun = script != 0 && runScript != 0 && script != runScript;
        if (script != 0)
            runScript = script;
        if (newRun && !glyphs.empty()) {
            kerning.push_back(0);
        } else if (!glyphs.empty()) {
            const int kern = pairKerning(f, previous, u);
            if (kern == kComplex)
                return false;
            kerning.push_back(kern);
            if (kern != 0)
                thousandths += f->kerning(kern);
        }
        glyphs.push_back(f->code(g));
        thousandths += f->width(g);
        if (!seen[u]) { // isSimple: u is below U+0590
            seen[u] = 1;
            report(f, g, QString(c));
        }
        previous = u;
    }
    kerning.push_back(0);
    *width = thousandths / 1000 * font.size / kPtPerMm;
    return true;
}

int PdfCanvas::pairKerning(PdfFont* f, char32_t previous, char32_t u)
{
    const size_t index = size_t(f->index());
    if (previous < PdfCanvasCache::kDirectPairs && u < PdfCanvasCache::kDirectPairs) {
        if (m_cache.directPairs.size() <= index)
            m_cache.directPairs.resize(index + 1);
        std::vector<qint16>& direct = m_cache.directPairs[index];
        if (direct.empty())
            direct.assign(size_t(PdfCanvasCache::kDirectPairs) * PdfCanvasCache::kDirectPairs, kPairUnknown);
        qint16& known = direct[size_t(previous) * PdfCanvasCache::kDirectPairs + u];
        if (known == kPairUnknown) {
            int k = 0;
            known = f->pairKerning(previous, u, &k) && k > kPairComplex && k <= INT16_MAX ? qint16(k) : kPairComplex;
        }
        return known == kPairComplex ? kComplex : known;
    }
    const quint64 key = quint64(index) << 42 | quint64(previous) << 21 | u;
    auto it = m_cache.pairs.constFind(key);
    if (it == m_cache.pairs.constEnd()) {
        int k = 0;
        it = m_cache.pairs.insert(key, f->pairKerning(previous, u, &k) ? k : kComplex);
    }
    return *it;
}

void PdfCanvas::emitPlain(const PdfTextFont& font, double x, double y)
{
    m_out->num(x - m_textX, 4).num(y - m_textY, 4).raw("Td ");
    m_textX = x;
    m_textY = y;
    const std::vector<quint16>& glyphs = m_cache.glyphs;
    const std::vector<int>& kerning = m_cache.kerning;
    bool kerned = false;
    for (size_t i = 0; i + 1 < glyphs.size() && !kerned; ++i)
        kerned = kerning[i] != 0;
    // Tj takes one string, however long the line: the codes gather in one buffer.
    std::string& buffer = m_cache.codes;
    buffer.clear();
    auto flush = [&] {
        m_out->literal(buffer.data(), qsizetype(buffer.size()));
        buffer.clear();
    };
    if (kerned)
        m_out->ch('[');
    for (size_t i = 0; i < glyphs.size(); ++i) {
        font.primary->appendCode(buffer, glyphs[i]);
        if (kerned && kerning[i] != 0 && i + 1 < glyphs.size()) {
            flush();
            m_out->ch(' ').num(-font.primary->kerning(kerning[i]));
        }
    }
    flush();
    m_out->raw(kerned ? "]TJ\n" : "Tj\n");
}

void PdfCanvas::text(double x, double baseline, const QRectF& clip, const PdfTextFont& font, QRgb color,
                     QStringView text)
{
    if (text.isEmpty() || !font.primary || !font.primary->isValid())
        return;
    TextScope scope(*this);
    double width = 0;
    if (!font.plain || !plainText(font, text, &width)) {
        if (!font.plain || !scriptText(x, baseline, clip, font, color, text))
            complexText(x, baseline, clip, font, color, text.toString());
        return;
    }
    const double ascent = font.primary->ascent() * font.size / kPtPerMm;
    const double descent = font.primary->descent() * font.size / kPtPerMm;
    const bool clipped = x + width > clip.right() + kClipTolerance || x < clip.left() - kClipTolerance ||
                         baseline - ascent < clip.top() - kClipTolerance ||
                         baseline + descent > clip.bottom() + kClipTolerance;
    noteText(clipped ? clip : QRectF(x, baseline - ascent, width, ascent + descent));
    const QRgb fill = m_fill;
    const PdfFont* lastFont = m_font;
    const double lastSize = m_fontSize;
    if (clipped) {
        endText();
        m_out->raw("q ");
        clipTo(clip);
    }
    beginText();
    setFont(font.primary, font.size);
    setFill(color);
    emitPlain(font, textX(x), textY(baseline));
    if (clipped) {
        endText();
        m_out->raw("Q\n");
        m_fill = fill;
        m_font = lastFont;
        m_fontSize = lastSize;
    }
}

bool PdfCanvas::scriptText(double x, double baseline, const QRectF& clip, const PdfTextFont& font, QRgb color,
                           QStringView text)
{
    if (!m_cache.scripts) {
        m_cache.scripts = std::make_unique<ScriptCache>();
        m_cache.line = std::make_unique<ShapedLine>();
    }
    ShapedLine& line = *m_cache.line;
    if (!shapeLine(m_document.fallbacks(), font.fallbackId, font.primary, font.font, text, *m_cache.scripts, pairsOf,
                   this, &line))
        return false;
    const double originX = textX(x), originY = textY(baseline);
    std::vector<Placed>& placed = m_placed;
    placed.clear();
    bool untold = false;
    bool boxes = false; // characters that no installed font has: the face's missing-glyph box
    for (const LineGlyph& g : line.glyphs) {
        if (g.glyph > 0xFFFF)
            continue;
        if (g.textLength == 0 || g.glyph == 0)
            untold = true;
        boxes = boxes || g.glyph == 0;
        PdfFont* f = g.font;
        quint32 glyph = g.glyph;
        // A space draws nothing in any font: it goes in the font of the glyph before
        // it, where that font has one, and saves two changes of font.
        if (g.textLength == 1 && text[g.textFrom] == u' ' && !placed.empty() && placed.back().font != f &&
            placed.back().font->kind() != PdfFont::Kind::Outlines) {
            if (const quint32 space = placed.back().font->glyph(U' ')) {
                f = placed.back().font;
                glyph = space;
            }
        }
        // The box stands for no character in particular: the line carries its text.
        report(f, glyph, glyph == 0 ? QString() : text.mid(g.textFrom, g.textLength));
        const double gx = toTenThousandths(originX + g.x / 64.0 * kPtPerLayoutPixel);
        const double gy = toTenThousandths(originY + g.y / 64.0 * kPtPerLayoutPixel);
        const quint16 code = f->code(glyph); // before width: an outline font's first use draws it
        placed.push_back({f, f->pixelSize() * kPtPerLayoutPixel, code, f->width(glyph), gx, gy});
    }
    // What the line's glyphs cover, not its fonts' line heights, decides whether it
    // needs clipping to its box: a face taller than the box with glyphs inside it
    // draws the same either way (and its lines then share one text object).
    if (boxes)
        m_document.fonts().noteMissingCharacters(text.toString());
    const double mmPerPixel = 25.4 / kLayoutDpi;
    drawPlaced(x, baseline, clip, color, untold ? text.toString() : QString(), placed, line.width / 64.0 * mmPerPixel,
               line.inkAscent * mmPerPixel, line.inkDescent * mmPerPixel, untold);
    return true;
}

int PdfCanvas::pairsOf(void* canvas, PdfFont* font, char32_t first, char32_t second)
{
    const int kern = static_cast<PdfCanvas*>(canvas)->pairKerning(font, first, second);
    return kern == kComplex ? kKernComplex : kern;
}

void PdfCanvas::complexText(double x, double baseline, const QRectF& clip, const PdfTextFont& font, QRgb color,
                            const QString& text)
{
    QTextLayout layout(text, font.font, qtPageDevice());
    layout.setCacheEnabled(false);
    const QTextLine line = layOutQtLine(layout);
    if (!line.isValid())
        return;
    const double mmPerPixel = 25.4 / kLayoutDpi;
    const double originX = textX(x), originY = textY(baseline);
    const double lineBaseline = line.ascent();

    std::vector<Placed>& placed = m_placed;
    placed.clear();
    // Whether some glyph cannot tell its characters (a box, a font's missing-glyph
    // shape): the line then carries its text along, so that readers still get it.
    bool untold = false;
    bool boxes = false; // characters that no installed font has
    // drawn: the face as this thread's layout gave it, for an outline font's new glyphs.
    auto glyphOf = [](PdfFont* f, double size, quint32 glyph, double x, double y, const QRawFont* drawn) {
        const quint16 code = f->code(glyph, drawn); // before width: an outline font's first use draws it
        return Placed{f, size, code, f->width(glyph), x, y};
    };
    const QList<QGlyphRun> runs = layout.glyphRuns();
    for (const QGlyphRun& run : runs) {
        const QRawFont raw = run.rawFont();
        PdfFont* f = m_document.fonts().forRawFont(raw);
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        if (!f || !f->isValid()) {
            // No installed font has these characters: Qt draws an empty box for each,
            // here the missing-glyph box of the line's own font.
            if (font.primary && font.primary->isValid()) {
                for (const QPointF& at : positions) {
                    const double gx = std::round((originX + at.x() * kPtPerLayoutPixel) * 10000) / 10000;
                    const double gy =
                        std::round((originY - (at.y() - lineBaseline) * kPtPerLayoutPixel) * 10000) / 10000;
                    placed.push_back(glyphOf(font.primary, font.size, 0, gx, gy, nullptr));
                }
            }
            untold = true;
            boxes = true;
            continue;
        }
        const double size = raw.pixelSize() * kPtPerLayoutPixel;
        const QHash<quint32, QString> characters = f->charactersOf(text);
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            const quint32 g = glyphs.at(i);
            if (g > 0xFFFF)
                continue;
            const QString told = g == 0 ? QString() : characters.value(g);
            if (told.isEmpty())
                untold = true;
            // Glyph 0 is the face's missing-glyph box: the character has no font.
            if (g == 0)
                boxes = true;
            // Every glyph drawn goes into the font's subset, whether or not its text is known.
            report(f, g, told);
            const double gx = std::round((originX + positions.at(i).x() * kPtPerLayoutPixel) * 10000) / 10000;
            const double gy =
                std::round((originY - (positions.at(i).y() - lineBaseline) * kPtPerLayoutPixel) * 10000) / 10000;
            placed.push_back(glyphOf(f, size, g, gx, gy, &raw));
        }
    }
    if (boxes)
        m_document.fonts().noteMissingCharacters(text);
    drawPlaced(x, baseline, clip, color, text, placed, line.naturalTextWidth() * mmPerPixel,
               line.ascent() * mmPerPixel, line.descent() * mmPerPixel, untold);
}

void PdfCanvas::drawPlaced(double x, double baseline, const QRectF& clip, QRgb color, const QString& text,
                           std::vector<Placed>& placed, double width, double ascent, double descent, bool untold)
{
    const bool clipped = x + width > clip.right() + kClipTolerance || baseline - ascent < clip.top() - kClipTolerance ||
                         baseline + descent > clip.bottom() + kClipTolerance;
    noteText(clipped ? clip : QRectF(x, baseline - ascent, std::max(width, 0.0), ascent + descent));
    // A line without clip or marked text continues the text object of the lines before.
    const bool apart = clipped || untold;
    if (apart)
        endText();
    const QRgb fill = m_fill;
    const PdfFont* lastFont = m_font;
    const double lastSize = m_fontSize;
    if (clipped) {
        m_out->raw("q ");
        clipTo(clip);
    }
    // Every glyph of every run, left to right as they stand on the page: readers take
    // the text in drawing order, and the line reads left to right.
    if (untold)
        m_out->raw("/Span<</ActualText").textString(text).raw(">>BDC\n");
    beginText();
    setFill(color);
    const auto leftToRight = [](const Placed& a, const Placed& b) { return a.x < b.x; };
    if (!std::is_sorted(placed.begin(), placed.end(), leftToRight))
        std::stable_sort(placed.begin(), placed.end(), leftToRight);
    // A run of glyphs in one font on one baseline: one string (Tj) where each glyph
    // stands where the one before it ends, else strings and moves (TJ).
    bool open = false;
    double expected = 0;
    std::string& pending = m_cache.codes;
    pending.clear();
    PdfBytes& run = m_run;
    run.data.clear();
    bool moved = false;
    // Where the pen stands after the last run, on the line matrix's baseline: a run in
    // another font that starts there needs no move of its own.
    bool penKnown = false;
    double pen = 0;
    auto close = [&] {
        penKnown = open;
        pen = expected;
        if (open) {
            if (moved) {
                m_out->ch('[');
                m_out->data.append(run.data);
                m_out->literal(pending.data(), qsizetype(pending.size())).raw("]TJ\n");
            } else {
                m_out->literal(pending.data(), qsizetype(pending.size())).raw("Tj\n");
            }
        }
        pending.clear();
        run.data.clear();
        moved = false;
        open = false;
    };
    for (const Placed& p : placed) {
        if (open && (p.font != m_font || p.size != m_fontSize || std::abs(p.y - m_textY) > 0.001))
            close();
        // expected: where a reader's pen stands after the glyphs written so far (their
        // widths add up); each glyph that stands elsewhere is moved there, so that small
        // differences do not add up along the line.
        if (!open) {
            setFont(p.font, p.size);
            if (penKnown && std::abs(p.x - pen) <= 0.001 && std::abs(p.y - m_textY) <= 0.001) {
                expected = pen;
            } else {
                m_out->num(p.x - m_textX, 4).num(p.y - m_textY, 4).raw("Td ");
                m_textX = p.x;
                m_textY = p.y;
                expected = p.x;
            }
            open = true;
        } else if (std::abs(p.x - expected) > 0.001) {
            run.literal(pending.data(), qsizetype(pending.size())).ch(' ');
            pending.clear();
            const double move = std::round((expected - p.x) * 1000 / p.size * 1000) / 1000;
            run.num(move);
            expected -= move * p.size / 1000;
            moved = true;
        }
        p.font->appendCode(pending, p.code);
        expected += p.width * p.size / 1000;
    }
    close();
    if (apart)
        endText();
    if (untold)
        m_out->raw("EMC\n");
    if (clipped) {
        m_out->raw("Q\n");
        m_fill = fill;
        m_font = lastFont;
        m_fontSize = lastSize;
    }
}

void PdfCanvas::image(const QRectF& rect, const Picture& picture)
{
    if (picture.isNull() || rect.isEmpty())
        return;
    flush();
    const int index = m_document.image(picture, rect.size());
    const double left = px(rect.left()), bottom = py(rect.bottom());
    m_out->raw("q ").num(px(rect.right()) - left).raw("0 0 ").num(py(rect.top()) - bottom).num(left).num(bottom);
    m_out->raw("cm /I").integer(index).raw(" Do Q\n");
}

std::string PdfCanvas::takeContent()
{
    flush();
    return std::move(m_page->data);
}

} // namespace tarnwick::pdf
