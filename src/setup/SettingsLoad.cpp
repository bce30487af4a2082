/*
 * Copies stored settings into the main window's state and keeps the page size in step with the
 * paper. applyStoredSettings resets the print progress, applies the stored paper code, chooses the
 * printer among the installed ones and returns that choice's line. setPagePaper and
 * refreshPageInformation send the state's page through a PaperPage, so the rules of setLandscape
 * apply.
 */
#include "setup/SettingsLoad.h"

#include "setup/PaperFormats.h"
#include "setup/PrinterList.h"

#include <QLocale>

namespace tarnwick {

QString applyStoredSettings(MainState& state, const StoredSettings& s, const InstalledPrinters& printers)
{
    // Any print run in progress is cleared before the new settings take effect.
    state.printing = false;
    state.printedPageCount = 0;

    if (s.paperFormat) {
        PaperPage page{state.reportPaperSize, state.pageLength, state.pageWidth, MM};
        // Uses the printer index held before this call, because the new index is set only further
        // down.
        applyPaperFormatCode(page, *s.paperFormat, state.printerIndex, &state.printerPaperSize);
        state.reportPaperSize = page.paperSize;
        state.pageLength = page.length;
        state.pageWidth = page.width;
    } else {
        // Without a stored format, only the size becomes A4; the page's length and width stay as
        // they were.
        state.reportPaperSize = paper::A4;
    }

    state.lineNumbering = s.lineNumbering;
    // Stored as zoom and held as scroll: WheelZoom true means the wheel does not scroll.
    state.wheelScrolls = !s.wheelZoom;
    state.wheelFactor = s.wheelFactor;

    const PrinterChoice printer = resolvePrinter(s.printer, printers.names, printers.defaultName);
    state.printerIndex = printer.index;

    state.beep = s.beep;
    state.headerHeightMm = s.topMargin;
    state.footerHeightMm = s.bottomMargin;
    state.leadingBlanks = s.numberOfSpaces;
    state.promptMode = s.promptMode;
    state.fontSize = s.fontSize;
    state.fontName = s.font;
    state.backgroundColor = s.backGroundColor;
    state.fontColor = s.fontColor;
    state.prettyNames = s.prettyNames;
    state.printDuplicates = s.printDuplicates;
    state.wordWrap = s.wordWrap;
    state.sortOnArtist = s.sortOnArtist;
    state.middleLineVisible = s.printLine;
    state.marginLeft = s.left;
    state.marginTop = s.top;
    state.marginRight = s.right;
    state.marginBottom = s.bottom;
    state.backgroundPicturePath = resolvePicturePath(s.backGroundPictureName, s.backGroundPicture);
    state.centrePicture = s.centerBackGroundPicture;
    // The caller gets the printer choice's line; everything else goes into the state.
    return printer.line;
}

void setPagePaper(MainState& state, int reportPaperSize)
{
    PaperPage page{reportPaperSize, state.pageLength, state.pageWidth, MM};
    // Default and Custom keep the state's current length and width.
    setLandscape(page);
    state.reportPaperSize = page.paperSize;
    state.pageLength = page.length;
    state.pageWidth = page.width;
}

QString refreshPageInformation(MainState& state)
{
    PaperPage page{state.reportPaperSize, state.pageLength, state.pageWidth, MM};
    // The line shows the sides from before the landscape turn, while the state takes the turned
    // sides; reportPaperSize is left unchanged.
    const QString line = pageInformationLine(page, QLocale());
    state.pageLength = page.length;
    state.pageWidth = page.width;
    return line;
}

} // namespace tarnwick
