// The Print command: the Print dialog over the built preview, and the print run it starts.
#include "ui/MainFormU.h"

#include "catalogue/CatalogueQuery.h"
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/StoredSettings.h"
#include "setup/PrinterList.h"
#include "ui/BusyScope.h"
#include "ui/Dialogs.h"
#include "ui/MainCaption.h"
#include "ui/Pointer.h"
#include "ui/PrintController.h"
#include "ui/unitprint.h"

#include <QLabel>

namespace tarnwick {

void TForm1::PrintClick()
{
    if (ui::BusyScope::isActive())
        return; // one long step at a time
    if (!waitForStartPrinters())
        return;
    if (m_state.printerIndex == -2 && m_printServerSilent && !askPrintServerAgain()) {
        // Not "no printer": nobody knows, because the server does not answer.
        ui::showError(this, QString::fromLatin1(kPrintServerSilent));
        return;
    }
    if (m_state.printerIndex == -2) {
        ui::showError(this, QString::fromLatin1(kNoDefaultPrinter));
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
        parts.otherPaper = [dialog](const QString& notice) {
            return ui::askQuestion(dialog, QStringLiteral("Print"), notice + QStringLiteral("\n\nPrint all the same?"),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
        };
        PrintController controller(std::move(parts));
        m_pendingRecord = -1;
        QString notice;
        const bool printed = controller.print(range, error, &notice);
        flushBuildStatus(); // the zoom field keeps the artist of the last line laid out
        // The run's statement showed "Press <Esc>..." in the title strip.
        MainCaptionBar->setAppNameText(QStringLiteral("CD - Tarnwick"));
        if (printed && !notice.isEmpty())
            ui::showMessage(dialog, QStringLiteral("Printed. Note: ") + notice);
        return printed;
    };
    job.afterPrint = [this] { QuickRep1AfterPrint(); };
    TPrintForm form(m_state.pageCount, std::move(job), this);
    form.execute();
}

bool TForm1::askPrintServerAgain()
{
    const InstalledPrinters printers = askPrintersServed();
    if (!printers.answered)
        return false;
    const PrinterChoice choice =
        resolvePrinter(readIntegerSetting(RegKey(RegRoot::LocalMachine, kProgramKey), QLatin1StringView("Printer")),
                       printers.names, printers.defaultName);
    m_state.printerIndex = choice.index;
    StaticText6->setText(choice.line);
    return true;
}

} // namespace tarnwick
