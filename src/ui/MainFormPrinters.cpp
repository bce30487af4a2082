// The printer line and the printer index at start, from the print server's answer, which
// the window does not wait for.
#include "ui/MainFormU.h"

#include "core/settings/StoredSettings.h"
#include "setup/PrinterList.h"
#include "ui/BusyScope.h"
#include "ui/Pointer.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QTimer>

namespace tarnwick {

void TForm1::askPrintersAtStart()
{
    m_startPrinters = std::make_unique<PrinterQuestion>();
    m_startPrintersWatch = new QFutureWatcher<InstalledPrinters>(this);
    connect(m_startPrintersWatch, &QFutureWatcherBase::finished, this,
            [this] { startPrintersAnswered(m_startPrinters->result()); });
    m_startPrintersWatch->setFuture(m_startPrinters->answer());
    // A server that takes the connection and never answers: after a while the printers
    // count as not known, as for every other question (Print asks again).
    QTimer::singleShot(kPrinterQueryTimeoutMs, this, [this] {
        if (m_printersKnown)
            return;
        m_startPrinters->giveUp();
        startPrintersAnswered(m_startPrinters->result());
    });
}

void TForm1::startPrintersAnswered(const InstalledPrinters& printers)
{
    if (m_printersKnown)
        return; // the first word counts: an answer after the time ran out is not taken
    m_printersKnown = true;
    m_startAnswer = printers;
    m_printServerSilent = !printers.answered;
    // Before the settings load this is the printer check of the window's creation (no
    // stored value); after it, the printer rule of the stored value.
    const PrinterChoice choice =
        resolvePrinter(m_settingsLoaded ? m_storedPrinter : std::nullopt, printers.names, printers.defaultName);
    m_state.printerIndex = choice.index;
    StaticText6->setText(choice.line);
    // The stored paper format, applied while no printer was known, reaches the printer's
    // paper size now, as it does when the printers are known at the load.
    if (m_settingsLoaded && m_storedPaperFormat && choice.index != -2)
        m_state.printerPaperSize = m_state.reportPaperSize;
}

bool TForm1::waitForStartPrinters(const QList<QWidget*>& alsoLocked)
{
    if (m_printersKnown)
        return true;
    const auto scope = beginBusy(alsoLocked);
    if (!scope->entered())
        return false;
    ui::busyPointer();
    // Bounded: the start's timer gives the printers up after kPrinterQueryTimeoutMs.
    scope->waitUntil([this] { return m_printersKnown; }, -1);
    ui::normalPointer();
    return m_printersKnown;
}

} // namespace tarnwick
