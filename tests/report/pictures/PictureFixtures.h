#pragma once

// Small picture files made in the tests themselves: JPEGs written through libjpeg, ICO,
// GIF and DIB bytes put together by hand, and Windows metafiles record by record.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

namespace tarnwick::test {

// The colours the picture fixtures are painted in.
inline const QColor kRed(255, 0, 0);
inline const QColor kBlue(0, 0, 255);
inline const QColor kGreen(0, 255, 0);
inline const QColor kYellow(255, 255, 0);
inline const QColor kWhite(255, 255, 255);

enum class JpegStyle { Baseline, Grayscale, Progressive, AdobeCmyk };

// image encoded by libjpeg at quality 95; Grayscale keeps only the luminance, AdobeCmyk
// stores the inverted CMYK values Adobe applications write.
QByteArray writeJpeg(const QImage& image, JpegStyle style);

// A 24-bit bottom-up DIB (BITMAPINFOHEADER and pixels) of image.
QByteArray dib24(const QImage& image);

// An icon file with one 24-bit image and its AND mask: the pixels of image whose alpha
// is 0 are masked out (transparent).
QByteArray iconWithMask(const QImage& image);

// A two-colour GIF, colours[0] left of splitX and colours[1] from splitX on.
QByteArray twoColourGif(int width, int height, int splitX, QColor left, QColor right);

// Offset of the first entropy-coded byte of a JPEG (after the first SOS header); -1 if none.
int jpegScanStart(const QByteArray& jpeg);

// The parameters of one metafile record, 16-bit words in the order they are stored.
class WmfParams {
public:
    WmfParams() = default;
    WmfParams(std::initializer_list<int> words);
    WmfParams& word(int value);
    WmfParams& colour(QColor colour);         // COLORREF: red, green, blue, 0
    WmfParams& bytes(const QByteArray& data); // padded to a whole word
    QByteArray data() const { return m_data; }

private:
    QByteArray m_data;
};

// Builds a metafile record by record. The record helpers take their arguments in the
// natural order (x before y, left top right bottom) and store them the way the file does.
class WmfBuilder {
public:
    WmfBuilder& record(quint16 function, const WmfParams& params);
    // A record with a size field of sizeWords whatever its parameters hold.
    WmfBuilder& rawRecord(quint32 sizeWords, quint16 function, const WmfParams& params);

    WmfBuilder& setWindowOrg(int x, int y) { return record(0x020B, {y, x}); }
    WmfBuilder& setWindowExt(int x, int y) { return record(0x020C, {y, x}); }
    WmfBuilder& setMapMode(int mode) { return record(0x0103, {mode}); }
    WmfBuilder& setBkMode(int mode) { return record(0x0102, {mode}); }
    WmfBuilder& setPolyFillMode(int mode) { return record(0x0106, {mode}); }
    WmfBuilder& setTextColor(QColor c) { return record(0x0209, WmfParams().colour(c)); }
    WmfBuilder& setBkColor(QColor c) { return record(0x0201, WmfParams().colour(c)); }
    WmfBuilder& createPen(int style, int width, QColor c)
    {
        return record(0x02FA, WmfParams{style, width, 0}.colour(c));
    }
    WmfBuilder& createBrush(QColor c, int style = 0, int hatch = 0)
    {
        return record(0x02FC, WmfParams{style}.colour(c).word(hatch));
    }
    WmfBuilder& createPalette() { return record(0x00F7, {0x0300, 1, 0, 0}); }
    WmfBuilder& createFont(int height, const QByteArray& face);
    WmfBuilder& select(int index) { return record(0x012D, {index}); }
    WmfBuilder& deleteObject(int index) { return record(0x01F0, {index}); }
    WmfBuilder& saveDc() { return record(0x001E, {}); }
    WmfBuilder& restoreDc(int n) { return record(0x0127, {n}); }
    WmfBuilder& rectangle(int l, int t, int r, int b) { return record(0x041B, {b, r, t, l}); }
    WmfBuilder& ellipse(int l, int t, int r, int b) { return record(0x0418, {b, r, t, l}); }
    WmfBuilder& polygon(const QList<QPoint>& points);
    WmfBuilder& polyPolygon(const QList<QList<QPoint>>& polygons);
    WmfBuilder& textOut(int x, int y, const QByteArray& text);
    // rect is written when options hold ETO_OPAQUE (2) or ETO_CLIPPED (4); advances when given.
    WmfBuilder& extTextOut(int x, int y, int options, const QRect& rect, const QByteArray& text,
                           const QList<int>& advances = {});
    // StretchDIBits of the source rectangle of a DIB into target (SRCCOPY). Its source
    // rows count from the bottom of a bottom-up DIB.
    WmfBuilder& stretchDib(const QRect& target, const QRect& source, const QByteArray& dib);
    // DIBSTRETCHBLT of the source rectangle of a DIB into target (SRCCOPY); rows count
    // from the top.
    WmfBuilder& dibStretchBlt(const QRect& target, const QRect& source, const QByteArray& dib);

    // The file: placeable header (when unitsPerInch > 0), standard header, records and,
    // unless withEnd is false, the end record.
    QByteArray placeable(const QRect& box, int unitsPerInch, int objects, bool withEnd = true) const;
    QByteArray standard(int objects, bool withEnd = true) const;

private:
    QByteArray m_records;
};

} // namespace tarnwick::test
