#pragma once

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QPainterPath>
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

// One font face as it goes into the document, in one of three forms:
// - TrueType outlines (glyf): a Type0 font over a CIDFontType2, the codes are the face's
//   own glyph numbers (or one byte for printable ASCII, see m_shortCodes), mapped to the
//   subset's through a CIDToGIDMap;
// - CFF outlines (OpenType "CFF "): a Type0 font over a CIDFontType0 with the subset as
//   an OpenType font program; the codes are the face's CIDs (its glyph numbers where the
//   CFF is not CID-keyed, and the subset then keeps them);
// - anything else Qt can draw (Type 1, CFF2 and variable faces, bitmap faces): a CID-keyed
//   CFF made of the outlines Qt draws at the size it lays the text out at (a bitmap's
//   pixels as squares), its codes given out as the glyphs are first drawn.
// Lookups (glyphs, advances, shaping) are safe from any thread; marking glyphs as used
// goes through the registry's lock.
class PdfFont {
public:
    enum class Kind { TrueType, Cff, Outlines };

    // pixelSize: the whole number of pixels Qt draws the font at on its 1200 dpi page;
    // widths and kerning are rounded the way Qt rounds them at that size. raw is the face
    // as Qt draws it.
    PdfFont(const QRawFont& raw, int pixelSize, int object, int index);
    ~PdfFont();
    PdfFont(const PdfFont&) = delete;
    PdfFont& operator=(const PdfFont&) = delete;

    Kind kind() const { return m_kind; }
    int object() const { return m_object; }
    int index() const { return m_index; } // the resource name is F<index>
    int unitsPerEm() const { return m_upem; }
    // The pixel size Qt draws the face at (0: unknown).
    int pixelSize() const { return m_pixelSize; }
    // The face for shaping, in font units (TrueType and CFF; null for outline fonts).
    hb_font_t* hbFont() const { return m_font; }
    double ascent() const { return m_ascent; }   // em fractions, positive
    double descent() const { return m_descent; } // em fractions, positive
    bool isValid() const { return m_kind == Kind::Outlines || m_glyphCount > 0; }

    // The glyph the font's character map gives (0: none).
    quint32 glyph(char32_t c) const { return c < m_nominal.size() ? m_nominal[c] : otherGlyph(c); }
    // The code that shows glyph in the font's strings (see appendCode for its bytes; one
    // byte for printable ASCII where m_shortCodes, else two). For an outline font the
    // first call for a glyph draws its outline from drawn (this face as the calling
    // thread's own text layout gave it; without it the glyph stays empty) and gives it
    // the next code.
    quint16 code(quint32 glyph, const QRawFont* drawn = nullptr) const
    {
        if (m_kind == Kind::Outlines)
            return outlineCode(glyph, drawn);
        if (m_shortCodes)
            return glyph < m_byteOf.size() && m_byteOf[glyph] ? quint16(m_byteOf[glyph]) : quint16(0x8000 | glyph);
        return m_cids.empty() ? quint16(glyph) : glyph < m_cids.size() ? m_cids[glyph] : quint16(0);
    }
    // Appends the bytes that show code (as code() gives it) in a string: codes below
    // 0x80 of a font with one-byte codes take one byte, all others two.
    template <typename Bytes>
    void appendCode(Bytes& out, quint16 code) const
    {
        if (m_shortCodes && code < 0x80) {
            out.push_back(char(code));
            return;
        }
        out.push_back(char(code >> 8));
        out.push_back(char(code & 0xFF));
    }
    // Advance in font units.
    int advance(quint32 glyph) const { return glyph < m_advances.size() ? m_advances[glyph] : 0; }
    // The advance as Qt places the next glyph (in 1/64 pixel, cut off), in thousandths of
    // the font size: the glyph's width in the document.
    double width(quint32 glyph) const;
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

    // The font's objects: for TrueType and CFF the Type0 font at object(), the rest at
    // numbers taken from allocate. Returns the bytes of all of them ("n 0 obj ... endobj")
    // and appends their resource entries ("/F1 5 0 R ") to resources; an empty result
    // with the reason in *error where the face could not be embedded.
    QByteArray objects(const std::function<int()>& allocate, int deflateLevel, QByteArray* resources,
                       QString* error) const;

private:
    quint32 otherGlyph(char32_t c) const;
    void takeQtsAdvances(const QRawFont& raw);
    // The subset (or the whole face) as a font program, and where its glyphs went.
    QByteArray fontProgram(std::map<quint32, quint32>* oldToNew, QString* error) const;
    QByteArray type0Objects(const std::function<int()>& allocate, int level, QString* error) const;
    quint16 outlineCode(quint32 glyph, const QRawFont* drawn) const;

    Kind m_kind = Kind::TrueType;
    int m_pixelSize = 0;
    bool m_wholePixels = false; // Qt's engine rounds advances and kerning to whole pixels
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
    // Glyphs of the Basic Multilingual Plane (outline fonts: of U+0000..U+05FF).
    std::vector<quint16> m_nominal;
    // Qt's own advances are taken for the glyphs of characters below this (see
    // takeQtsAdvances), the ones the plain Latin path draws.
    static constexpr char32_t kQtAdvancesBelow = 0x600;
    std::vector<quint16> m_cids;  // CFF with a CID-keyed charset: the CID of each glyph
    // TrueType faces of fewer than 32,768 glyphs: the glyphs of printable ASCII take the
    // character's own byte as their code (and CID), every other glyph 0x8000 + its
    // number, through an encoding of the document's own. Track lists are mostly ASCII,
    // and one byte a glyph makes smaller files. Other faces: Identity-H, two bytes.
    bool m_shortCodes = false;
    std::vector<char> m_byteOf; // glyph -> its one-byte code (0: none)
    QByteArray m_postScriptName;
    std::map<quint32, QString> m_used; // glyph -> text

    // Outline fonts: the glyphs drawn so far; code i + 1 stands for m_outlineGlyphs[i].
    mutable std::mutex m_outlineMutex;
    struct OutlineGlyph {
        quint32 glyph;
        double width;       // thousandths of the font size
        QPainterPath shape; // in thousandths of the em, y up
    };
    static OutlineGlyph drawOutline(const QRawFont& raw, quint32 glyph);
    mutable QHash<quint32, quint16> m_outlineCodes;
    mutable std::vector<OutlineGlyph> m_outlineGlyphs;
};

// The fonts of one document: found by QFont (its primary font, as Qt picks it) or by the
// QRawFont a text layout hands back for a fallback run.
class PdfFontRegistry {
public:
    explicit PdfFontRegistry(std::function<int()> allocate) : m_allocate(std::move(allocate)) {}

    // pixelSize: as PdfFont takes it.
    PdfFont* primary(const QFont& font, int pixelSize);
    // Whether raw is a face Qt draws from a font file. Qt's stand-in for characters that
    // no installed font has (empty boxes) is not: it has no tables and no size.
    static bool hasFontFile(const QRawFont& raw);
    PdfFont* forRawFont(const QRawFont& raw);
    void use(PdfFont* font, quint32 glyph, const QString& text);
    std::vector<const PdfFont*> fonts() const;
    // Lines with characters that no installed font has (drawn as empty boxes, as Qt
    // draws them): how many, and the first of them.
    void noteMissingCharacters(const QString& line);
    int linesWithMissingCharacters() const;
    QString firstLineWithMissingCharacters() const;

private:
    static QString keyOf(const QRawFont& raw, int pixelSize);
    PdfFont* add(const QRawFont& raw, int pixelSize, const QString& key);

    mutable std::mutex m_mutex;
    std::function<int()> m_allocate;
    std::vector<std::unique_ptr<PdfFont>> m_fonts;
    QHash<QString, PdfFont*> m_byKey;
    QHash<QString, PdfFont*> m_byQFont;
    int m_missingLines = 0;
    QString m_firstMissing;
};

} // namespace tarnwick::pdf
