// The settings load at start: every stored value applied to the window and the
// shared state, each absent value taking its default.
#include "MainFormU.h"

#include "MainCaption.h"
#include "Pointer.h"
#include "PrinterList.h"
#include "StoredSettings.h"

#include <QAction>
#include <QLabel>

namespace tarnwick {

void TForm1::LoadSettings()
{
    ui::busyPointer();
    m_state.printing = false;
    m_state.printedPageCount = 0;

    const StoredSettings s = loadStoredSettings();

    // Paper: the stored paper format row, or A4 with the report's own paper.
    m_state.paperFormat = s.paperFormat;
    if (!s.paperFormat)
        m_state.reportPaperSize = 9;

    Toolbar2->setChecked(s.toolbar);
    SQL1->setChecked(s.sql);

    m_state.lineNumbering = s.lineNumbering;
    m_state.wheelScrolls = !s.wheelZoom;
    m_state.wheelFactor = s.wheelFactor;

    const InstalledPrinters printers = installedPrinters();
    const PrinterChoice printer = resolvePrinter(s.printer, printers.names, printers.defaultName);
    m_state.printerIndex = printer.index;
    StaticText6->setText(printer.line);

    m_state.beep = s.beep;
    m_state.headerHeightMm = s.topMargin;
    m_state.footerHeightMm = s.bottomMargin;
    m_state.leadingBlanks = s.numberOfSpaces;
    m_state.promptMode = s.promptMode;

    m_state.fontSize = s.fontSize;
    m_state.fontName = s.font;

    m_state.backgroundColor = s.backGroundColor;
    m_state.fontColor = s.fontColor;

    MakePrettyNames1->setChecked(s.prettyNames);
    PrintDuplicates1->setChecked(s.printDuplicates);
    WordWrap1->setChecked(s.wordWrap);
    Gridlines1->setChecked(s.sortOnArtist);
    PrinterPageInfo1->setChecked(s.pagePrint);

    m_state.middleLineVisible = s.printLine;

    if (s.pointer)
        SelectZoomPointer();
    else
        SelectArrowPointer();

    m_state.printDuplicates = PrintDuplicates1->isChecked();
    m_state.sortOnArtist = Gridlines1->isChecked();
    applyViewMarks();

    m_state.marginLeft = s.left;
    m_state.marginTop = s.top;
    m_state.marginRight = s.right;
    m_state.marginBottom = s.bottom;

    m_state.backgroundPicturePath = resolvePicturePath(s.backGroundPictureName, s.backGroundPicture);
    m_state.centrePicture = s.centerBackGroundPicture;

    setActiveDatabaseCaption();
    ui::normalPointer();
}

} // namespace tarnwick
