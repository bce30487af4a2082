#include "ui/FormPlacement.h"

#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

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
} // namespace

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
    if (left && top && width && height && *width > 0 && *height > 0) {
        const QRect saved(*left, *top, *width, *height);
        bool onScreen = false;
        for (QScreen* s : QGuiApplication::screens())
            onScreen = onScreen || s->availableGeometry().intersects(saved);
        if (onScreen)
            m_window->setGeometry(saved);
        else
            m_window->resize(saved.size());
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
