#pragma once

#include "report/PrintRun.h"

#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace tarnwick {

class CatalogueQuery;
class InlayObserver;
class InlayReport;
struct MainState;

namespace ui {
class BusyScope;
}

// One print run of the inlay, as the print dialog's OK starts it: the printer made
// ready, the whole report laid out again for the printer's pixels (every page, so each
// printed page holds exactly the lines and picture of the same preview page), and the
// pages of the range sent in their copies.
//
// Nothing that can wait on the print server runs on the window's thread: the printer is
// asked and the job handed over on a thread of their own while the window stays live.
// A server that does not answer within serverTimeoutMs gets a message, and so does a
// printer that refuses the job; a failed or cancelled run changes neither the page count
// nor the page shown.
class PrintController {
public:
    struct Parts {
        MainState* state = nullptr;
        InlayReport* inlay = nullptr;
        CatalogueQuery* query = nullptr;
        InlayObserver* observer = nullptr;
        // The statement of the last build.
        QString statement;
        // The windows locked while the run lasts, and the window's input lock.
        QList<QWidget*> windows;
        std::function<void(bool)> setLocked;
        // Esc while the run lasts.
        std::function<void()> cancel;
        // Keys that run the window's commands (dropped while the run lasts).
        std::function<bool(const QKeyEvent&)> isCommand;
        // The printer has no paper of the page's size and takes no custom size: told
        // what it prints on instead (paperNotice()), before anything is printed; false
        // prints nothing. Unset: printed all the same.
        std::function<bool(const QString& notice)> otherPaper;
    };

    static constexpr int kServerTimeoutMs = 5000;
    // The job's name in the print queue: the report's title.
    static constexpr const char* kJobName = "MP3-CD Tarnwick";

    explicit PrintController(Parts parts) : m_parts(std::move(parts)) {}

    // True when the pages went to the print server. False with a message in *error on
    // a failure, with an empty *error when the run was cancelled or another long step
    // was running. *notice (where given): what the user should know of a job that went
    // out (lines with characters no installed font has), or empty.
    bool print(const PrintRange& range, QString* error, QString* notice = nullptr);

    // What the user is told when the printer prints on another paper than the page's.
    static QString paperNotice(const QString& printer, int reportPaperSize, const QSizeF& pageMm,
                               const QueuePaper& printsOn);

    void setServerTimeout(int ms) { m_timeoutMs = ms; }
    // The longest the window went without handling its messages in the last run, ms.
    qint64 longestGapMs() const { return m_longestGap; }

private:
    bool run(ui::BusyScope& scope, const PrintRange& range, QString* error, QString* notice);

    Parts m_parts;
    int m_timeoutMs = kServerTimeoutMs;
    qint64 m_longestGap = 0;
};

} // namespace tarnwick
