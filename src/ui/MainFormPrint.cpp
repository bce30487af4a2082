// The Print command: the Print dialog over the built preview, and the print run it starts.
#include "ui/MainFormU.h"

#include "catalogue/CatalogueQuery.h"
#include "ui/Dialogs.h"
#include "ui/unitprint.h"

namespace tarnwick {

void TForm1::PrintClick()
{
    m_state.lineCounter = 0;
    m_state.previousArtist.clear();
    if (m_state.printerIndex == -2) {
        ui::showError(this, QStringLiteral("You do not have a default printer defined.\n\nPlease install a printer "
                                           "in the printer setup form or select a printer before printing a report."));
        return;
    }
    TPrintForm::Job job;
    job.state = &m_state;
    job.inlay = QuickRep1.get();
    job.query = Query1.get();
    job.observer = this;
    job.afterPrint = [this] { QuickRep1AfterPrint(); };
    TPrintForm form(m_state.pageCount, std::move(job), this);
    form.execute();
}

} // namespace tarnwick
