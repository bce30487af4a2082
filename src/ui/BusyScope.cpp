/*
 * Carries out the busy scope declared in the header. The constructor claims the single global
 * slot, calls the lock hook and then installs a filter that sees every event of the application;
 * the destructor undoes these in reverse order and then gives back what the filter held. The
 * filter uses locks() to decide for each event: the receiver's top-level window must be one of the
 * windows gathered at construction. Keys go to keep() and are posted back later. Esc and closes go
 * through requestCancel(), which calls the cancel hook only once. pump(), pumpNow() and
 * waitUntil() run the event loop from inside the work and record the longest gap between rounds.
 */
#include "ui/BusyScope.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>

#include <chrono>
#include <thread>

namespace tarnwick::ui {

namespace {
// The open scope. A constructor that finds it set leaves m_entered false and does nothing else,
// and only the entered scope's destructor clears it.
BusyScope* g_current = nullptr;

// KeyPress is not listed here because the filter handles it before this is asked.
bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut: return true;
    default: return false;
    }
}
} // namespace

// Sees every event of the program before its receiver while the scope is open.
class BusyScope::Filter : public QObject {
public:
    explicit Filter(BusyScope& scope) : m_scope(scope) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_scope.locks(watched))
            return false;
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape)
                m_scope.requestCancel();
            else if (!m_scope.m_hooks.isCommand || !m_scope.m_hooks.isCommand(*key))
                m_scope.keep(*key);
            return true;
        }
        // This applies only to top-level windows: the close of a child widget passes through. The
        // window's close is refused now and queued again by the destructor once the work has
        // stopped.
        if (type == QEvent::Close) {
            auto* window = static_cast<QWidget*>(watched);
            if (!window->isWindow())
                return false;
            event->ignore();
            if (!m_scope.m_closeAfterwards.contains(window))
                m_scope.m_closeAfterwards.append(window);
            m_scope.requestCancel();
            return true;
        }
        if (type == QEvent::ShortcutOverride)
            event->accept(); // no shortcut acts; the key press itself comes here next
        return isInput(type);
    }

private:
    BusyScope& m_scope;
};

BusyScope::BusyScope(QList<QWidget*> windows, Hooks hooks) : m_hooks(std::move(hooks))
{
    if (g_current)
        return;
    g_current = this;
    m_entered = true;
    // Each widget stands for its top-level window, so passing a child locks the whole window; null
    // entries are skipped.
    for (QWidget* w : windows) {
        if (w)
            m_windows.append(w->window());
    }
    // Lock first: no handler may run between here and the lock.
    if (m_hooks.setLocked)
        m_hooks.setLocked(true);
    m_filter = std::make_unique<Filter>(*this);
    qApp->installEventFilter(m_filter.get());
    m_sinceMessages.start();
}

BusyScope::~BusyScope()
{
    if (!m_entered)
        return;
    qApp->removeEventFilter(m_filter.get());
    m_filter.reset();
    g_current = nullptr;
    if (m_hooks.setLocked)
        m_hooks.setLocked(false);
    // The kept keys go to the control that has the focus now (the lock gives it back),
    // after the handler that ends the scope has returned.
    if (!m_keys.isEmpty()) {
        // Not the menu bar (letters would open its menus): then the window's own focus
        // control, or the window itself.
        const auto usable = [](QWidget* w) { return w && !qobject_cast<QMenuBar*>(w); };
        QWidget* target = QApplication::focusWidget();
        if (!usable(target) && !m_windows.isEmpty() && m_windows.constFirst()) {
            QWidget* window = m_windows.constFirst();
            target = usable(window->focusWidget()) ? window->focusWidget() : window;
        }
        for (const KeptKey& k : std::as_const(m_keys)) {
            if (!target)
                break;
            // Each kept press is posted together with a matching release, in the order the keys
            // were typed.
            QCoreApplication::postEvent(
                target, new QKeyEvent(QEvent::KeyPress, k.key, k.modifiers, k.text, k.autoRepeat, k.count));
            QCoreApplication::postEvent(
                target, new QKeyEvent(QEvent::KeyRelease, k.key, k.modifiers, k.text, k.autoRepeat, k.count));
        }
    }
    for (const QPointer<QWidget>& window : std::as_const(m_closeAfterwards)) {
        if (window)
            QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
    }
}

bool BusyScope::isActive()
{
    return g_current != nullptr;
}

BusyScope* BusyScope::current()
{
    return g_current;
}

bool BusyScope::locks(const QObject* object) const
{
    if (!object->isWidgetType())
        return false;
    const QWidget* window = static_cast<const QWidget*>(object)->window();
    for (const QPointer<QWidget>& w : m_windows) {
        if (w == window)
            return true;
    }
    return false;
}

void BusyScope::keep(const QKeyEvent& key)
{
    m_keys.append({key.key(), key.modifiers(), key.text(), key.isAutoRepeat(), quint16(key.count())});
}

void BusyScope::requestCancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    if (m_hooks.cancel)
        m_hooks.cancel();
}

void BusyScope::pump()
{
    // For example, with kIntervalMs at 15 and calls 4 ms apart, messages go through only on the
    // fourth call, at 16 ms.
    if (m_sinceMessages.elapsed() >= kIntervalMs)
        pumpNow();
}

void BusyScope::pumpNow()
{
    // The gap is measured before the round, so it covers the work since the last round, not the
    // round itself.
    m_longestGap = std::max(m_longestGap, m_sinceMessages.elapsed());
    QCoreApplication::processEvents();
    m_sinceMessages.start();
}

bool BusyScope::waitUntil(const std::function<bool()>& done, int timeoutMs, Wait wait)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // Cancel is checked before the timeout. With ThroughCancel, only done() or the timeout
        // ends the wait. With a timeoutMs of 0, the call returns false after one check of done()
        // unless it already holds.
        if ((m_cancelled && wait == Wait::StopOnCancel) || (timeoutMs >= 0 && clock.elapsed() >= timeoutMs))
            return false;
        pumpNow();
        // The 5 ms sleep keeps the loop from spinning while done() stays false.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace tarnwick::ui
