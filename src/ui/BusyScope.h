#pragma once

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tarnwick::ui {

// Long work on the window's thread (a build, a print run, a catalogue fill) runs inside
// one busy scope. The scope locks the windows first, then lets window messages through
// at a bounded interval while the work runs, and unlocks on every exit path. While it
// is open:
// - keys typed into a locked window are kept and given back to the control that has
//   the focus once the lock ends, so fast typing loses nothing;
// - Esc, and closing a locked window, ask the work to stop; the close itself happens
//   once the work has stopped;
// - mouse buttons and the wheel over a locked window do nothing, and keys that run a
//   command of the window are dropped (editing keys such as Ctrl+A are kept);
// - windows that are not locked (a message box shown by the work) work as usual.
// Only one scope is open at a time: a second one is not entered, and its work must not
// start (see entered()).
class BusyScope {
public:
    struct Hooks {
        // The input lock of the windows: true locks, false releases.
        std::function<void(bool locked)> setLocked;
        // Esc or a close while the work runs: ask the work to stop.
        std::function<void()> cancel;
        // Whether a key runs one of the window's commands (its menu shortcuts): such a
        // key pressed while the work runs is dropped, every other key is kept.
        std::function<bool(const QKeyEvent&)> isCommand;
    };

    BusyScope(QList<QWidget*> windows, Hooks hooks);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    // False when another scope was open already: nothing was locked and the caller's
    // work must not run.
    bool entered() const { return m_entered; }
    static bool isActive();
    // The scope that is open, or nullptr.
    static BusyScope* current();

    // Lets pending window messages through when the interval has passed since the last
    // time (cheap to call after every record).
    void pump();
    // Lets pending window messages through now.
    void pumpNow();
    // Waits until done() is true, letting window messages through, for at most
    // timeoutMs (negative: no limit) and, with StopOnCancel, until the work is
    // cancelled. True when done.
    enum class Wait { StopOnCancel, ThroughCancel };
    bool waitUntil(const std::function<bool()>& done, int timeoutMs, Wait wait = Wait::StopOnCancel);

    // Esc was pressed or a locked window was asked to close.
    bool cancelRequested() const { return m_cancelled; }
    void requestCancel();

    // The longest stretch between two rounds of window messages so far, ms.
    qint64 longestGapMs() const { return m_longestGap; }

    // Every this many milliseconds at most, window messages are let through.
    static constexpr int kIntervalMs = 15;

private:
    class Filter;
    friend class Filter;
    bool locks(const QObject* object) const;
    void keep(const QKeyEvent& key);

    bool m_entered = false;
    bool m_cancelled = false;
    QList<QPointer<QWidget>> m_windows;
    QList<QPointer<QWidget>> m_closeAfterwards;
    Hooks m_hooks;
    std::unique_ptr<Filter> m_filter;
    QElapsedTimer m_sinceMessages;
    qint64 m_longestGap = 0;
    struct KeptKey {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat = false;
        quint16 count = 1;
    };
    QList<KeptKey> m_keys;
};

} // namespace tarnwick::ui
