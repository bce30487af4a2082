#pragma once

#include "core/settings/SettingsCatalogue.h"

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
// The members that hold stored settings start at the defaults of the settings table.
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
    int marginLeft = defaultInteger("Left");
    int marginTop = defaultInteger("Top");
    int marginRight = defaultInteger("Right");
    int marginBottom = defaultInteger("Bottom");

    // Report template
    QString fontName = defaultText("Font").toString();
    int fontSize = defaultInteger("FontSize");
    double headerHeightMm = defaultReal("TopMargin");    // PageHeaderBand1
    double footerHeightMm = defaultReal("BottomMargin"); // PageFooterBand1
    bool middleLineVisible = defaultBoolean("PrintLine");

    // Colours and picture
    RgbColor backgroundColor = RgbColor(defaultInteger("BackGroundColor"));
    RgbColor fontColor = RgbColor(defaultInteger("FontColor"));
    QString backgroundPicturePath;
    bool centrePicture = defaultBoolean("CenterBackGroundPicture");

    // Options
    bool sortOnArtist = defaultBoolean("SortOnArtist");
    bool printDuplicates = defaultBoolean("PrintDuplicates");
    bool prettyNames = defaultBoolean("PrettyNames"); // the mark of "Make Pretty Names"
    bool wordWrap = defaultBoolean("WordWrap");       // the mark of "WordWrap"
    bool lineNumbering = defaultBoolean("LineNumbering");
    int leadingBlanks = defaultInteger("NumberOfSpaces");
    bool beep = defaultBoolean("Beep");
    int promptMode = defaultInteger("PromptMode");
    bool wheelScrolls = !defaultBoolean("WheelZoom");
    int wheelFactor = defaultInteger("WheelFactor");

    // Preview and build
    int rememberedZoom = 100;
    int pageCount = 0;
    bool cancelRequest = false;
    bool printing = false;
    int printedPageCount = 0;
    QRect inlayRect; // device pixels
};

} // namespace tarnwick
