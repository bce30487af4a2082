// The Print command: the Print dialog over the built preview, and the print run it starts.
#include "ui/MainFormU.h"

#include "catalogue/CatalogueQuery.h"
#include "ui/BusyScope.h"
#include "ui/Dialogs.h"
#include "ui/MainCaption.h"
#include "ui/PrintController.h"
#include "ui/unitprint.h"

namespace tarnwick {

void TForm1::PrintClick()
{
    if (ui::BusyScope::isActive())
        return; // one long step at a time
    if (m_state.printerIndex == -2) {
        ui::showError(this, QStringLiteral("You do not have a default printer defined.\n\nPlease install a printer "
                                           "in the printer setup form or select a printer before printing a report."));
        return;
    }
    TPrintForm::Job job;
    job.print = [this](const PrintRange& range, QWidget* dialog, QString* error) {
        PrintController::Parts parts;
        parts.state = &m_state;
        parts.inlay = QuickRep1.get();
        parts.query = Query1.get();
        parts.observer = this;
        parts.statement = m_lastStatement;
        parts.windows = {this, dialog};
        parts.setLocked = [this](bool locked) { EnableControls(!locked); };
        parts.cancel = [this] { cancelLongWork(); };
        parts.isCommand = [this](const QKeyEvent& key) { return isCommandKey(key); };
        PrintController controller(std::move(parts));
        m_pendingRecord = -1;
        const bool printed = controller.print(range, error);
        flushBuildStatus(); // the zoom field keeps the artist of the last line laid out
        // The run's statement showed "Press <Esc>..." in the title strip.
        MainCaptionBar->setAppNameText(QStringLiteral("CD - Tarnwick"));
        return printed;
    };
    job.afterPrint = [this] { QuickRep1AfterPrint(); };
    TPrintForm form(m_state.pageCount, std::move(job), this);
    form.execute();
}

} // namespace tarnwick
