#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include <optional>

namespace tarnwick {

// A colour as the settings keep it: 32-bit RGB with red in the low byte.
using RgbColor = quint32;
inline QColor toQColor(RgbColor c)
{
    return QColor(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff));
}
inline RgbColor fromQColor(const QColor& c)
{
    return RgbColor(c.red()) | (RgbColor(c.green()) << 8) | (RgbColor(c.blue()) << 16);
}

// The main window's shared state. The main window owns it; the report, the
// selection and the setup code receive it by reference and change what they own.
struct MainState {
    // Catalogue
    QString activeDatabase;

    // Printer: -2 no printer installed, -1 the default printer, 0.. a list entry
    int printerIndex = -2;

    // Page: the report engine's paper size, the page's landscape dimensions in mm, and
    // the paper size of the printer settings
    int reportPaperSize = 9; // A4
    double pageLength = 210; // vertical
    double pageWidth = 297;  // horizontal
    int printerPaperSize = 9;
    int marginLeft = 7;
    int marginTop = 10;
    int marginRight = 50;
    int marginBottom = 80;

    // Report template
    QString fontName = QStringLiteral("Arial");
    int fontSize = 5;
    double headerHeightMm = 0.0; // PageHeaderBand1, from TopMargin
    double footerHeightMm = 0.0; // PageFooterBand1, from BottomMargin
    bool middleLineVisible = true;

    // Colours and picture
    RgbColor backgroundColor = 16777215;
    RgbColor fontColor = 0;
    QString backgroundPicturePath;
    bool centrePicture = false;

    // Options
    bool sortOnArtist = true;
    bool printDuplicates = true;
    bool prettyNames = false; // the mark of "Make Pretty Names"
    bool wordWrap = false;    // the mark of "WordWrap"
    bool lineNumbering = false;
    int leadingBlanks = 0;
    bool beep = true;
    int promptMode = 2;
    bool wheelScrolls = false;
    int wheelFactor = 5;

    // Preview and build
    int rememberedZoom = 100;
    int pageCount = 0;
    bool cancelRequest = false;
    bool printing = false;
    int printedPageCount = 0;
    QRect inlayRect; // device pixels
};

} // namespace tarnwick
