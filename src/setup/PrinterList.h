#pragma once

#include <QString>
#include <QStringList>

namespace tarnwick {

// The printers installed on this machine, in the platform's order, and the default one.
struct InstalledPrinters {
    QStringList names;
    QString defaultName; // empty when the platform names no default
    // False when the print system did not answer in time, or lists nothing because its
    // server does not run: the list is empty then, which says nothing about the printers
    // installed.
    bool answered = true;
    bool isEmpty() const { return names.isEmpty(); }
};

// Print when the print server did not answer the question for its printers.
inline constexpr const char* kPrintServerSilent =
    "The print server does not answer, so it is not known which printers there are.\n\nNothing was printed. Try "
    "again when the print server runs.";
// Print when the print server answered and has no printer.
inline constexpr const char* kNoDefaultPrinter =
    "You do not have a default printer defined.\n\nPlease install a printer in the printer setup form or select a "
    "printer before printing a report.";

// How long installedPrinters() waits for the print system by default.
inline constexpr int kPrinterQueryTimeoutMs = 3000;

// Asks the print system for its printers on a worker thread and waits at most timeoutMs:
// a print server that accepts connections but never answers would otherwise hold the
// caller for minutes. No answer in time counts as no printer. While a query that ran out
// of time is still waiting for its server, later calls return no printer at once instead
// of waiting for it again.
InstalledPrinters installedPrinters(int timeoutMs = kPrinterQueryTimeoutMs);

} // namespace tarnwick
