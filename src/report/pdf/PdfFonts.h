#pragma once

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QRawFont>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct hb_face_t;
struct hb_font_t;

namespace tarnwick::pdf {

// One font file as it goes into the document: a Type0 font with Identity-H codes that
// are the file's own glyph numbers, embedded at the end as a subset of the glyphs used.
// Lookups (glyphs, advances, shaping) are safe from any thread; marking glyphs as used
// goes through the registry's lock.
class PdfFont {
public:
    // pixelSize: the whole number of pixels Qt draws the font at on its 1200 dpi page;
    // widths and kerning are rounded the way Qt rounds them at that size.
    PdfFont(const QRawFont& raw, int pixelSize, int object, int index);
    ~PdfFont();
    PdfFont(const PdfFont&) = delete;
    PdfFont& operator=(const PdfFont&) = delete;

    int object() const { return m_object; }
    int index() const { return m_index; } // the resource name is F<index>
    int unitsPerEm() const { return m_upem; }
    double ascent() const { return m_ascent; }   // em fractions, positive
    double descent() const { return m_descent; } // em fractions, positive
    bool isValid() const { return m_glyphCount > 0; }

    // The glyph the font's character map gives (0: none).
    quint32 glyph(char32_t c) const { return c < 0x600 ? m_latin[c] : otherGlyph(c); }
    // Advance in font units.
    int advance(quint32 glyph) const { return glyph < m_advances.size() ? m_advances[glyph] : 0; }
    // The advance as Qt places the next glyph (in 1/64 pixel, cut off), in thousandths of
    // the font size: the glyph's width in the document.
    double width(quint32 glyph) const { return glyph < m_widths.size() ? m_widths[glyph] : 0; }
    // Kerning in font units as Qt applies it (rounded to 1/64 pixel), in thousandths.
    double kerning(int units) const;
    // Shapes the two characters alone: the kerning of the first glyph's advance in font
    // units, or false when shaping does more than kern (ligatures, marks, other glyphs).
    bool pairKerning(char32_t first, char32_t second, int* kerning) const;

    // The text each glyph of this font stands for when text is shaped with it: the
    // characters its character map gives, and for glyphs shaping makes (joining forms,
    // ligatures) the characters of their cluster.
    QHash<quint32, QString> charactersOf(const QString& text) const;

    // Marks glyphs as used with the text they stand for (first mapping wins).
    void use(quint32 glyph, const QString& text);

    // The font's objects: Type0 at object(), the rest at numbers taken from allocate.
    // Returns the bytes of all of them ("n 0 obj ... endobj").
    QByteArray objects(const std::function<int()>& allocate, int deflateLevel) const;

private:
    quint32 otherGlyph(char32_t c) const;

    int m_pixelSize = 0;
    QHash<quint32, QByteArray> m_tables;
    hb_face_t* m_face = nullptr;
    hb_font_t* m_font = nullptr;
    int m_object;
    int m_index;
    int m_upem = 1000;
    unsigned m_glyphCount = 0;
    double m_ascent = 0.8;
    double m_descent = 0.2;
    std::vector<int> m_advances;
    std::vector<double> m_widths;
    std::vector<quint16> m_latin; // glyphs of U+0000..U+05FF, 0xFFFF: not looked up
    QByteArray m_postScriptName;
    std::map<quint32, QString> m_used; // glyph -> text
};

// The fonts of one document: found by QFont (its primary font, as Qt picks it) or by the
// QRawFont a text layout hands back for a fallback run.
class PdfFontRegistry {
public:
    explicit PdfFontRegistry(std::function<int()> allocate) : m_allocate(std::move(allocate)) {}

    // pixelSize: as PdfFont takes it.
    PdfFont* primary(const QFont& font, int pixelSize);
    // Whether raw is a font with a font file (Qt's stand-in for missing characters is not).
    static bool hasFontFile(const QRawFont& raw);
    PdfFont* forRawFont(const QRawFont& raw);
    void use(PdfFont* font, quint32 glyph, const QString& text);
    std::vector<const PdfFont*> fonts() const;

private:
    PdfFont* add(const QRawFont& raw, int pixelSize, const QString& key);

    mutable std::mutex m_mutex;
    std::function<int()> m_allocate;
    std::vector<std::unique_ptr<PdfFont>> m_fonts;
    QHash<QString, PdfFont*> m_byKey;
    QHash<QString, PdfFont*> m_byQFont;
};

} // namespace tarnwick::pdf
