// The setup commands: page setup, options and printer selection. Each opens its dialog
// anew; after OK the page information line is written again and the rebuild rule runs.
#include "ui/MainFormU.h"

#include "core/OffThread.h"
#include "setup/PrinterList.h"
#include "setup/SettingsLoad.h"
#include "ui/BusyScope.h"
#include "ui/Pointer.h"
#include "ui/pagesetup.h"
#include "ui/prnselect.h"

#include <QLabel>

namespace tarnwick {

InstalledPrinters TForm1::askPrintersServed(const QList<QWidget*>& alsoLocked)
{
    // The print server may take its time or never answer: the question runs on a thread
    // of its own while this window keeps painting.
    OffThread<InstalledPrinters> asking([] { return installedPrinters(); });
    {
        const auto scope = beginBusy(alsoLocked);
        if (scope->entered())
            scope->waitUntil([&] { return asking.done(); }, kPrinterQueryTimeoutMs + 1000,
                             ui::BusyScope::Wait::ThroughCancel);
    }
    if (!asking.done()) {
        InstalledPrinters none;
        none.answered = false;
        return none;
    }
    InstalledPrinters printers = asking.result();
    if (printers.answered)
        m_printServerSilent = false;
    return printers;
}

void TForm1::SetupClick()
{
    if (ui::BusyScope::isActive())
        return;
    TPrinterSelect::Hooks hooks;
    hooks.askPrinters = [this] {
        QList<QWidget*> dialogs;
        if (auto* dialog = findChild<TPrinterSelect*>())
            dialogs.append(dialog);
        return askPrintersServed(dialogs);
    };
    hooks.apply = [this](int printerIndex, const QString& printerLine) {
        m_state.printerIndex = printerIndex;
        StaticText6->setText(printerLine);
    };
    hooks.waitServed = [this](QWidget* dialog, const std::function<bool()>& done) {
        const auto scope = beginBusy({dialog});
        if (scope->entered())
            scope->waitUntil(done, -1, ui::BusyScope::Wait::ThroughCancel);
    };
    TPrinterSelect form(m_state.printerIndex, std::move(hooks), this);
    form.execute();
}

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
