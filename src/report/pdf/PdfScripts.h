#pragma once

#include <QByteArray>
#include <QFont>
#include <QTextLayout>
#include <QHash>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct hb_buffer_t;

namespace tarnwick::pdf {

class PdfFont;
class PdfFontRegistry;

// One glyph of a line as Qt draws it: x from the line's left end and y up from its
// baseline, in 1/64 pixel of the 1200 dpi page; the characters it stands for as a range
// of the line's text (length 0: it cannot tell).
struct LineGlyph {
    PdfFont* font;
    quint32 glyph;
    qint32 x, y;
    qint32 textFrom, textLength;
};

struct ShapedLine {
    std::vector<LineGlyph> glyphs; // left to right as they stand
    qint64 width = 0;              // 1/64 pixel
    double ascent = 0, descent = 0; // pixels: the tallest of the line's fonts
    double inkAscent = 0, inkDescent = 0; // pixels: how far its glyphs' outlines reach
};

// The faces Qt draws characters in where a font lacks them, as its font fallback finds
// them: for each font (a QFont at a pixel size), the script Qt lays the character out
// in, and the character. Qt is asked once per line that brings characters not seen yet
// (the line laid out with QTextLayout), and the answers serve every thread of the
// document. Also keeps, by face, the glyphs that no default OpenType feature touches.
class PdfFallbacks {
public:
    explicit PdfFallbacks(PdfFontRegistry& fonts) : m_fonts(fonts) {}

    // A small number for the font (QFont and pixel size, primary its face) that keys
    // its fallbacks.
    int fontId(const QFont& font, int pixelSize, const PdfFont* primary);
    // Ascent and descent of a face in pixels as Qt's font engine gives them (a line is
    // as tall as the tallest of its faces); known once fontId or learn met the face.
    bool metrics(const PdfFont* face, double* ascent, double* descent) const;

    // Key of a character in a script for fontId; the face is nullptr where Qt draws no
    // face this writer can shape (an empty box, an outline font).
    static quint64 key(int fontId, int script, char32_t c)
    {
        return quint64(fontId) << 40 | quint64(script & 0xFF) << 32 | c;
    }
    bool find(quint64 key, PdfFont** face) const;
    // A character of a line whose face is not known yet: its place in the line (UTF-16).
    struct Missing {
        qint32 from, length;
        quint64 key;
    };
    // Lays text out with Qt once and keeps the face of each missing character.
    void learn(const QFont& font, const QString& text, const std::vector<Missing>& missing);

    // Whether glyph is covered by no lookup of the default features of the face's GSUB
    // and GPOS tables (and the face has no other tables that reshape text): shaping
    // leaves a run of such glyphs with their nominal advances.
    const std::vector<bool>& inertGlyphs(const PdfFont* font);

private:
    PdfFontRegistry& m_fonts;
    mutable std::mutex m_mutex;
    QHash<QString, int> m_fontIds;
    QHash<quint64, PdfFont*> m_faces;
    QHash<int, std::pair<double, double>> m_metrics; // by font index
    std::vector<std::unique_ptr<std::vector<bool>>> m_inert; // by font index
};

// What an encoding thread keeps from line to line.
struct ScriptCache {
    ScriptCache();
    ~ScriptCache();
    ScriptCache(const ScriptCache&) = delete;
    ScriptCache& operator=(const ScriptCache&) = delete;

    QHash<quint64, PdfFont*> faces;
    // The last faces found, by a hash of their keys: most lookups end here.
    struct FaceMemo {
        quint64 key = ~quint64(0);
        PdfFont* face = nullptr;
    };
    std::array<FaceMemo, 4096> faceMemo;
    std::vector<const std::vector<bool>*> inert; // by font index
    std::vector<std::pair<double, double>> metrics; // by font index: ascent, descent (negative: not known)
    // By font index and glyph: top and bottom of the ink (font units, up); kInkUnknown
    // where not looked up yet.
    static constexpr qint16 kInkUnknown = INT16_MIN;
    std::vector<std::vector<std::pair<qint16, qint16>>> ink;
    struct Glyph {
        quint32 glyph;
        qint32 advance, dx, dy; // 1/64 pixel
        qint32 cluster;         // code point of the run it starts at
        // Shaped runs: the code points of the run the glyph stands for, [from, to).
        qint32 from = 0, to = 0;
    };
    // Runs shaped with HarfBuzz, by face, direction, script and text.
    QHash<QByteArray, std::vector<Glyph>> runs;
    std::string runKey; // scratch
    hb_buffer_t* buffer = nullptr;
    // Scratch of the line being shaped.
    std::vector<char32_t> codepoints;
    std::vector<qint32> utf16At;
    std::vector<quint8> levels;
    std::vector<QChar::Direction> directions;
    std::vector<quint8> scripts;
    std::vector<PdfFont*> lineFaces;
    std::vector<PdfFallbacks::Missing> missing;
    std::vector<Glyph> glyphs;
    struct Placed {
        PdfFont* face;
        quint32 glyph;
        qint32 advance, dx, dy, textFrom, textLength;
    };
    std::vector<Placed> placed, runPlaced;
    std::vector<std::pair<size_t, size_t>> itemPlaced, runRanges;
    struct Item {
        qint32 start, end;
        quint8 level;
        quint8 script;
    };
    std::vector<Item> items;
    std::vector<int> order;
};

// Kerning of a character pair in a face as a cache keeps it: font units, or
// kKernComplex where shaping the pair does more than kern.
using PairKerning = int (*)(void* context, PdfFont* font, char32_t first, char32_t second);

// Lays text out as Qt lays out one line, left to right as a paragraph: levels by the
// bidirectional algorithm, items of one script and one level as Qt itemises them, the
// characters of an item in the faces Qt's font fallback gives, each run of one face
// shaped on its own (with HarfBuzz, or from its glyphs' advances and pair kerning where
// that is all shaping does). False where the line needs Qt's own layout: explicit
// direction controls, brackets in right-to-left text, format characters, controls,
// characters that no face has or that only an outline font has.
bool shapeLine(PdfFallbacks& fallbacks, int fontId, PdfFont* primary, const QFont& font, QStringView text,
               ScriptCache& cache, PairKerning pairs, void* context, ShapedLine* line);

constexpr int kKernComplex = -0x7FFFFFFF;

// Lays layout (made with qtPageDevice()) out as Qt lays out a track line on its 1200 dpi
// PDF page: one line, left to right, never wrapped. Returns the line (invalid for none).
QTextLine layOutQtLine(QTextLayout& layout);
// The paint device text is laid out on: Qt's 1200 dpi page (one for each thread).
QPaintDevice* qtPageDevice();

} // namespace tarnwick::pdf
