#pragma once

#include <QLatin1StringView>
#include <QWidget>

#include <functional>

namespace tarnwick::ui {

// Gives a control its fixed name as its object name, so that tests find it.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1StringView(name));
    return widget;
}

// The test hook of a modal form: while set, showing the form hands it to the hook
// instead of running its own event loop, and the hook's answer is the form's result.
template <typename Form> struct ModalHook {
    using Hook = std::function<int(Form&)>;
    static Hook& hook()
    {
        static Hook stored;
        return stored;
    }
    static int execute(Form& form) { return hook() ? hook()(form) : form.exec(); }
};

} // namespace tarnwick::ui
