// The settings load at start: every stored value applied to the window and the
// shared state, each absent value taking its default.
#include "MainFormU.h"

#include "MainCaption.h"
#include "Pointer.h"
#include "PrinterList.h"
#include "SettingsLoad.h"
#include "StoredSettings.h"

#include <QAction>
#include <QLabel>

namespace tarnwick {

void TForm1::LoadSettings()
{
    ui::busyPointer();
    const StoredSettings s = loadStoredSettings();
    StaticText6->setText(applyStoredSettings(m_state, s, installedPrinters()));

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
