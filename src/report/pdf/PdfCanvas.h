#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QLineF>
#include <QRectF>
#include <QString>

#include "report/pdf/PdfBytes.h"

#include <memory>
#include <string>
#include <vector>

namespace tarnwick {
class Picture;
}

namespace tarnwick::pdf {

class PdfDocument;
class PdfFont;
class Deflater;
struct ScriptCache;
struct ShapedLine;

// A font as text is drawn with: the QFont (size in points) and its primary font file.
struct PdfTextFont {
    QFont font;
    PdfFont* primary = nullptr;
    double size = 0; // points
    // No letter or word spacing, kerning on, no capitalisation: lines may take the fast
    // path. Otherwise every line goes through QTextLayout, which applies them.
    bool plain = true;
    int fallbackId = -1; // the font's key for the faces Qt falls back to
};

// What an encoding thread keeps from page to page: kerning of character pairs and the
// glyphs it has already reported as used.
struct PdfCanvasCache {
    PdfCanvasCache();
    ~PdfCanvasCache();
    // Kerning of pairs of characters below kDirectPairs, by font (font units; a marker
    // until the pair is shaped, another when shaping does more than kern).
    static constexpr char16_t kDirectPairs = 0x180;
    std::vector<std::vector<qint16>> directPairs;
    QHash<quint64, int> pairs; // (font, first, second) -> kerning, or kComplex
    std::unique_ptr<Deflater> deflater;
    struct Fill {
        int index = -1;
        double width = 0, height = 0; // points
        QRgb color = 0;
    };
    Fill lastFill; // the form of the last fill
    std::vector<std::vector<bool>> reported;
    std::vector<std::vector<quint8>> charsReported; // by font: characters below U+0600 seen
    std::vector<quint16> glyphs; // codes of the line's glyphs
    std::vector<int> kerning;
    std::string codes;
    // Lines in other scripts: faces, shaped runs, the line being laid out.
    std::unique_ptr<ScriptCache> scripts;
    std::unique_ptr<ShapedLine> line;
};

// Draws one page into a content stream, in millimetres from the page's top left corner.
// Text is drawn as one glyph string per line with its fonts' own glyph numbers; lines
// whose characters the primary font covers with plain kerning take a fast path; lines in
// other scripts, with marks or with characters from fallback fonts are laid out here as
// Qt lays them out (PdfScripts), with the faces Qt's font fallback picks; the few lines
// that need Qt's own layout (PdfScripts says which) go through QTextLayout.
class PdfCanvas {
public:
    PdfCanvas(PdfDocument& document, const QSizeF& pageMm, PdfCanvasCache& cache);
    ~PdfCanvas();

    PdfTextFont font(const QFont& font);
    void fillRect(const QRectF& rect, QRgb color);
    // Lines and frames with Qt's pens: width in millimetres, square caps, bevel joins.
    void strokeLine(const QLineF& line, QRgb color, Qt::PenStyle style, double width);
    void strokeRect(const QRectF& rect, QRgb color, Qt::PenStyle style, double width);
    // Text with its baseline's left end at (x, baseline), clipped to clip where its glyphs
    // could leave it.
    void text(double x, double baseline, const QRectF& clip, const PdfTextFont& font, QRgb color, QStringView text);
    // The whole picture stretched into rect.
    void image(const QRectF& rect, const Picture& picture);

    // The page's content stream, not yet compressed.
    std::string takeContent();

private:
    bool plainText(const PdfTextFont& font, QStringView text, double* width);
    // Kerning of a character pair in font units, kComplex where shaping does more.
    int pairKerning(PdfFont* font, char32_t first, char32_t second);
    static int pairsOf(void* canvas, PdfFont* font, char32_t first, char32_t second);
    void emitPlain(const PdfTextFont& font, double x, double y);
    bool scriptText(double x, double y, const QRectF& clip, const PdfTextFont& font, QRgb color, QStringView text);
    void complexText(double x, double y, const QRectF& clip, const PdfTextFont& font, QRgb color, const QString& text);
    // A glyph where it stands on the page (points), and its font's code for it.
    struct Placed {
        PdfFont* font;
        double size;
        quint16 code;
        double width; // thousandths of the size
        double x, y;
    };
    // Draws a laid-out line: width, ascent and descent in millimetres; untold where some
    // glyph cannot tell its characters (the line then carries its text along).
    void drawPlaced(double x, double baseline, const QRectF& clip, QRgb color, const QString& text,
                    std::vector<Placed>& placed, double width, double ascent, double descent, bool untold);
    void endText();
    void beginText();
    void setFill(QRgb color);
    void setStroke(QRgb color, Qt::PenStyle style, double width);
    void beginStroke(QRgb color, Qt::PenStyle style, double widthMm);
    void setFont(const PdfFont* font, double size);
    void report(PdfFont* font, quint32 glyph, QStringView text);
    void clipTo(const QRectF& clip);
    double px(double mm) const;
    double py(double mm) const;
    double textX(double mm) const;
    double textY(double mm) const;
    void translateTo(double x, double y);
    void noteText(const QRectF& extent);
    void flushFill();
    void flushText();
    void flush();
    struct TextScope;

    PdfDocument& m_document;
    PdfCanvasCache& m_cache;
    // Fills go to the page as they come; text goes to a block of its own that follows the
    // fills drawn so far. The block is written out (in one text object per column instead
    // of one per line) before anything that could cover its text or be covered by it:
    // a fill over one of its lines, a line, a frame, a picture, the end of the page.
    // Consecutive fills in the paper colour that continue one another down a column
    // become one rectangle, so a column of bands costs one fill and one text object.
    PdfBytes* m_page;
    PdfBytes* m_text;
    PdfBytes m_run; // the strings and moves of a TJ being written
    std::vector<Placed> m_placed;
    PdfBytes* m_out;                 // m_page or m_text
    std::vector<QRectF> m_textBoxes; // what the pending text covers, by column (mm)
    bool m_fillPending = false;
    QRectF m_pendingFill;
    QRgb m_pendingColor = 0;
    double m_height; // points
    // The translation of user space written so far (points): bands of a column are drawn
    // at the same user space coordinates, one small move apart, so their operators repeat
    // byte for byte and deflate to almost nothing.
    double m_originX = 0, m_originY = 0;
    bool m_inText = false;
    double m_textX = 0, m_textY = 0; // the text line matrix, as written
    const PdfFont* m_font = nullptr;
    double m_fontSize = 0;
    QRgb m_fill = 0x01000000; // not set yet in the current text block
    QRgb m_stroke = 0xFF000000;
    bool m_strokeSet = false;
    Qt::PenStyle m_penStyle = Qt::NoPen;
    double m_penWidth = -1;
};

} // namespace tarnwick::pdf
