// Menu shortcuts act for the whole main window, before the focused control: in the SQL
// box Ctrl+C, Ctrl+V, Ctrl+X and Ctrl+Z run their commands and never edit. A shortcut
// whose command, or whose submenu, is disabled is swallowed.
#include "ui/MainFormU.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

namespace tarnwick {

namespace {
// Every item of a menu and its submenus, with the submenus it sits in.
void collect(QMenu* menu, QList<QMenu*> path, QList<std::pair<QAction*, QList<QMenu*>>>* out)
{
    path.append(menu);
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu())
            collect(sub, path, out);
        else if (!action->shortcut().isEmpty())
            out->append({action, path});
    }
}
} // namespace

void TForm1::takeOverShortcuts()
{
    // The window dispatches menu shortcuts itself (handleShortcut), so the toolkit's own
    // shortcut handling must not act on them as well.
    QList<std::pair<QAction*, QList<QMenu*>>> items;
    for (QMenu* menu : {File1, Settings1, View1, Help1})
        collect(menu, {}, &items);
    for (const auto& item : std::as_const(items))
        item.first->setShortcutContext(Qt::WidgetShortcut);
}

namespace {
bool isModifierOnly(const QKeyEvent& key)
{
    return key.key() == Qt::Key_unknown || key.key() == Qt::Key_Control || key.key() == Qt::Key_Shift ||
           key.key() == Qt::Key_Alt || key.key() == Qt::Key_Meta;
}

QKeySequence sequenceOf(const QKeyEvent& key)
{
    return QKeySequence(QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
}
} // namespace

bool TForm1::isCommandKey(const QKeyEvent& key) const
{
    if (isModifierOnly(key))
        return false;
    const QKeySequence pressed = sequenceOf(key);
    QList<std::pair<QAction*, QList<QMenu*>>> items;
    for (QMenu* menu : {File1, Settings1, View1, Help1})
        collect(menu, {}, &items);
    return std::any_of(items.cbegin(), items.cend(),
                       [&](const auto& item) { return item.first->shortcut() == pressed; });
}

bool TForm1::handleShortcut(QKeyEvent* key)
{
    if (isModifierOnly(*key))
        return false;
    const QKeySequence pressed = sequenceOf(*key);
    QList<std::pair<QAction*, QList<QMenu*>>> items;
    for (QMenu* menu : {File1, Settings1, View1, Help1})
        collect(menu, {}, &items);
    for (const auto& [action, menus] : std::as_const(items)) {
        if (action->shortcut() != pressed)
            continue;
        bool usable = action->isEnabled();
        for (QMenu* menu : menus)
            usable = usable && menu->menuAction()->isEnabled();
        if (usable)
            action->trigger();
        return true; // run, or swallowed: the focused control does not get it either way
    }
    return false;
}

} // namespace tarnwick
