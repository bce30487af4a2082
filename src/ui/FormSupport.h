#pragma once

#include <QLabel>
#include <QLatin1StringView>
#include <QLineEdit>
#include <QWidget>

#include <functional>

namespace tarnwick::ui {

// Gives a control its fixed name as its object name, so that tests find it.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1StringView(name));
    return widget;
}

// A label at a fixed place.
inline QLabel* label(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    QLabel* l = named(new QLabel(text, parent), name);
    l->setGeometry(geometry);
    return l;
}

// A sunken, centred field that shows a value and takes no input.
inline QLineEdit* sunkenField(QWidget* parent, const char* name, const QRect& geometry, const QString& text)
{
    QLineEdit* field = named(new QLineEdit(text, parent), name);
    field->setGeometry(geometry);
    field->setAlignment(Qt::AlignCenter);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    return field;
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
