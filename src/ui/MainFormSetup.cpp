// The setup commands: page setup, options and printer selection. Each opens its dialog
// anew; after OK the page information line is written again and the rebuild rule runs.
#include "ui/MainFormU.h"

#include "setup/SettingsLoad.h"
#include "ui/BusyScope.h"
#include "ui/pagesetup.h"

#include <QLabel>

namespace tarnwick {

void TForm1::PageSetup1Click()
{
    if (ui::BusyScope::isActive())
        return;
    TForm3 form(m_state, this);
    if (form.execute() != QDialog::Accepted)
        return;
    QuickRep1->applyPage();
    StaticText4->setText(refreshPageInformation(m_state));
    ApplyRebuildRule();
}

} // namespace tarnwick
