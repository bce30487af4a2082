#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QWidget;

namespace tarnwick {

// Keeps a window's placement (state, position, size, focused control and a list of
// control properties) in its own section of the per-user settings, under
// Software\<program file name>\<section>. A restored position and size are fitted to
// the screens as they are now (fitToScreens), whatever numbers the section holds.
//
// The protocol follows SaveAllSettings: at creation the placement is restored when the
// value is absent or true, and the window is centred when it is false; at close it is
// saved only when the value is present and true and the placement was restored in this
// run, so switching SaveAllSettings on takes effect from the next opening.
class FormPlacement {
public:
    struct Property {
        QString name; // e.g. "ComboBox1.Text"
        std::function<QString()> read;
        std::function<void(const QString&)> write;
    };

    FormPlacement(QWidget* window, const QString& section, QList<Property> properties = {});

    // Before the window is shown. The control that had the focus gets it back once the
    // window is on screen.
    void restoreAtCreation();
    // When the window is asked to close. Returns false with the value's name in
    // *failedValue when a write to the store failed; the values before it stay written.
    bool saveAtClose(QString* failedValue = nullptr);
    // The close of a window: the hourglass while the placement is saved, and a message
    // over the window when a write failed. Closing goes on either way.
    void saveAtCloseOrSay();

    bool wasRestored() const { return m_restored; }
    // Why the last save failed: the store's reason with the file's path.
    QString lastError() const { return m_lastError; }
    QString keyPath() const;
    static QString keyPath(const QString& section);

    // A stored placement fitted to the screens' available areas: the size at most the
    // area of the screen that shows most of it (the fallback area when none does), at
    // least the minimum and at most the maximum, and the position moved so that the
    // window lies on that screen. Any stored numbers give a rectangle that fits.
    static QRect fitToScreens(qint64 left, qint64 top, qint64 width, qint64 height, QSize minimum, QSize maximum,
                              const QList<QRect>& screens, const QRect& fallback);

private:
    QWidget* m_window;
    QString m_section;
    QList<Property> m_properties;
    bool m_restored = false;
    QString m_lastError;
};

} // namespace tarnwick
