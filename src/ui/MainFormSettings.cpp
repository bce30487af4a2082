// The settings load at start: every stored value applied to the window and the
// shared state, each absent value taking its default.
#include "ui/MainFormU.h"

#include "core/settings/StoredSettings.h"
#include "setup/PrinterList.h"
#include "setup/SettingsLoad.h"
#include "ui/MainCaption.h"
#include "ui/Pointer.h"

#include <QAction>
#include <QLabel>

namespace tarnwick {

void TForm1::LoadSettings()
{
    ui::busyPointer();
    const StoredSettings s = loadStoredSettings();
    // The printer rule needs the printers: when the print server has not answered yet,
    // its answer applies the rule (startPrintersAnswered), and until then no printer is
    // known.
    m_settingsLoaded = true;
    m_storedPrinter = s.printer;
    m_storedPaperFormat = s.paperFormat.has_value();
    const QString printerLine = applyStoredSettings(m_state, s, m_printersKnown ? m_startAnswer : InstalledPrinters{});
    if (m_printersKnown)
        StaticText6->setText(printerLine);

    Toolbar2->setChecked(s.toolbar);
    SQL1->setChecked(s.sql);
    MakePrettyNames1->setChecked(m_state.prettyNames);
    PrintDuplicates1->setChecked(m_state.printDuplicates);
    WordWrap1->setChecked(m_state.wordWrap);
    Gridlines1->setChecked(m_state.sortOnArtist);
    PrinterPageInfo1->setChecked(s.pagePrint);
    if (s.pointer)
        SelectZoomPointer();
    else
        SelectArrowPointer();
    applyViewMarks();
    setActiveDatabaseCaption();
    ui::normalPointer();
}

} // namespace tarnwick
