#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <memory>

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

// How long a question for the printers is waited for before the printers count as not
// known (installedPrinters(), the window's start and its commands).
inline constexpr int kPrinterQueryTimeoutMs = 3000;

// One question for the installed printers, put to the print system on a thread of its
// own as it is made: a print server that accepts connections but never answers would
// otherwise hold the asker for minutes. Whoever asked may wait for the answer with a
// limit, watch answer() (a window: QFutureWatcher), or give up; the thread ends on its
// own. While a question that was given up is still waiting for its server, a new one is
// not put to it again: it is answered at once as by a silent server.
class PrinterQuestion {
public:
    PrinterQuestion();
    ~PrinterQuestion();
    PrinterQuestion(const PrinterQuestion&) = delete;
    PrinterQuestion& operator=(const PrinterQuestion&) = delete;

    bool isAnswered() const;
    // The answer once it is there; finished together with isAnswered().
    QFuture<InstalledPrinters> answer() const;
    // Waits at most timeoutMs for the answer; without one the question is given up and
    // the printers count as not known (answered false).
    InstalledPrinters waitFor(int timeoutMs);
    // The answer once isAnswered(); until then the printers as not known.
    InstalledPrinters result() const;
    // The asker stops waiting: questions made while this one is still unanswered are
    // not put to the server.
    void giveUp();

    struct State; // shared with the asking thread (PrinterList.cpp)

private:
    std::shared_ptr<State> m_state;
};

// A question for the printers, waited for at most timeoutMs (PrinterQuestion::waitFor).
InstalledPrinters installedPrinters(int timeoutMs = kPrinterQueryTimeoutMs);

} // namespace tarnwick
