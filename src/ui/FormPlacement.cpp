#include "ui/FormPlacement.h"

#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "ui/Dialogs.h"
#include "ui/Pointer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tarnwick {

namespace {
const QString kState = QStringLiteral("WindowState");
const QString kLeft = QStringLiteral("Left");
const QString kTop = QStringLiteral("Top");
const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");
const QString kActiveControl = QStringLiteral("ActiveControl");

std::optional<bool> saveAllSettings()
{
    return RegKey(RegRoot::LocalMachine, kProgramKey).readBool(QStringLiteral("SaveAllSettings"));
}

// The part of [start, start + length) inside [areaStart, areaStart + areaLength), in 64 bits
// so that no stored number can overflow.
qint64 overlap(qint64 start, qint64 length, qint64 areaStart, qint64 areaLength)
{
    return qMax<qint64>(0, qMin(start + length, areaStart + areaLength) - qMax(start, areaStart));
}

// The start of a span of the given length moved into the area (to its start when it
// does not fit).
int fitStart(qint64 start, int length, int areaStart, int areaLength)
{
    const qint64 last = qMax<qint64>(areaStart, qint64(areaStart) + areaLength - length);
    return int(std::clamp<qint64>(start, areaStart, last));
}
} // namespace

QRect FormPlacement::fitToScreens(qint64 left, qint64 top, qint64 width, qint64 height, QSize minimum, QSize maximum,
                                  const QList<QRect>& screens, const QRect& fallback)
{
    // The screen that shows most of the stored rectangle, else the fallback one.
    QRect area = fallback;
    qint64 best = 0;
    for (const QRect& screen : screens) {
        const qint64 shown =
            overlap(left, width, screen.x(), screen.width()) * overlap(top, height, screen.y(), screen.height());
        if (shown > best) {
            best = shown;
            area = screen;
        }
    }
    // At most the screen, at least the window's minimum (which wins on a smaller screen).
    auto span = [](qint64 stored, int available, int least, int most) {
        return int(std::clamp<qint64>(qMin<qint64>(stored, available), least, qMax(least, most)));
    };
    const int w = span(width, area.width(), minimum.width(), maximum.width());
    const int h = span(height, area.height(), minimum.height(), maximum.height());
    return QRect(fitStart(left, w, area.x(), area.width()), fitStart(top, h, area.y(), area.height()), w, h);
}

FormPlacement::FormPlacement(QWidget* window, const QString& section, QList<Property> properties)
    : m_window(window), m_section(section), m_properties(std::move(properties))
{
}

QString FormPlacement::keyPath(const QString& section)
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return QStringLiteral("Software\\") + program + u'\\' + section;
}

QString FormPlacement::keyPath() const
{
    return keyPath(m_section);
}

void FormPlacement::restoreAtCreation()
{
    const registry::ReadScope oneRead; // each settings file read once for all the values below
    const std::optional<bool> save = saveAllSettings();
    if (save.has_value() && !*save) {
        // Centre on the desktop at the design size.
        if (QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen()) {
            QRect r(QPoint(), m_window->size());
            r.moveCenter(screen->availableGeometry().center());
            m_window->move(r.topLeft());
        }
        m_restored = false;
        return;
    }

    m_restored = true;
    const RegKey key(RegRoot::CurrentUser, keyPath());
    const auto left = key.readInteger(kLeft);
    const auto top = key.readInteger(kTop);
    const auto width = key.readInteger(kWidth);
    const auto height = key.readInteger(kHeight);
    // The stored placement is fitted to the screens as they are now: a size or position
    // from another screen, or one that was never a real placement, cannot put the window
    // off screen or make it larger than the screen.
    if (left && top && width && height && *width > 0 && *height > 0) {
        QList<QRect> areas;
        for (QScreen* s : QGuiApplication::screens())
            areas << s->availableGeometry();
        QScreen* own = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
        const QRect fallback = own ? own->availableGeometry() : QRect(0, 0, 640, 480);
        m_window->setGeometry(fitToScreens(*left, *top, *width, *height, m_window->minimumSize(),
                                           m_window->maximumSize(), areas, fallback));
    }
    if (key.readInteger(kState).value_or(0) == 2)
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
    for (const Property& property : m_properties) {
        if (const auto text = key.readString(property.name))
            property.write(*text);
    }
    // The control that had the focus gets it back once the window is on screen: the
    // call waits in the event loop, which runs only after the window has been shown.
    const QString active = key.readString(kActiveControl).value_or(QString());
    if (!active.isEmpty()) {
        QMetaObject::invokeMethod(
            m_window,
            [window = QPointer<QWidget>(m_window), active] {
                if (!window)
                    return;
                if (auto* w = window->findChild<QWidget*>(active); w && w->isEnabled() && w->isVisible())
                    w->setFocus();
            },
            Qt::QueuedConnection);
    }
}

void FormPlacement::saveAtCloseOrSay()
{
    ui::busyPointer();
    QString failed;
    const bool saved = saveAtClose(&failed);
    ui::normalPointer();
    if (!saved)
        ui::showError(m_window, writeFailureMessage(failed), m_lastError);
}

bool FormPlacement::saveAtClose(QString* failedValue)
{
    const std::optional<bool> save = saveAllSettings();
    if (!m_restored || !save.value_or(false))
        return true;

    RegKey key(RegRoot::CurrentUser, keyPath());
    const QRect g = m_window->normalGeometry().isValid() ? m_window->normalGeometry() : m_window->geometry();
    const int state = m_window->isMaximized() ? 2 : (m_window->isMinimized() ? 1 : 0);
    QWidget* focus = m_window->focusWidget();
    const QString active = focus ? focus->objectName() : QString();

    const QList<std::pair<QString, std::function<bool()>>> writes = {
        {kState, [&] { return key.writeInteger(kState, state); }},
        {kLeft, [&] { return key.writeInteger(kLeft, g.x()); }},
        {kTop, [&] { return key.writeInteger(kTop, g.y()); }},
        {kWidth, [&] { return key.writeInteger(kWidth, g.width()); }},
        {kHeight, [&] { return key.writeInteger(kHeight, g.height()); }},
        {kActiveControl, [&] { return key.writeString(kActiveControl, active); }},
    };
    for (const auto& [name, write] : writes) {
        if (!write()) {
            m_lastError = key.lastError();
            if (failedValue)
                *failedValue = name;
            return false;
        }
    }
    for (const Property& property : m_properties) {
        if (!key.writeString(property.name, property.read())) {
            m_lastError = key.lastError();
            if (failedValue)
                *failedValue = property.name;
            return false;
        }
    }
    return true;
}

} // namespace tarnwick
