#include "ui/PlainTextBox.h"

#include <QKeyEvent>
#include <QMimeData>

namespace tarnwick::ui {

PlainTextBox::PlainTextBox(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
}

bool PlainTextBox::canInsertFromMimeData(const QMimeData* source) const
{
    return source && source->hasText();
}

void PlainTextBox::insertFromMimeData(const QMimeData* source)
{
    // Never handed on to the text control: it reads other formats first (Markdown as a
    // table or a picture), and the Qt 6.4 one fails on data that offers no format at
    // all, which is what an empty clipboard gives on X11.
    if (isReadOnly() || !canInsertFromMimeData(source))
        return;
    textCursor().insertText(source->text());
    ensureCursorVisible();
}

void PlainTextBox::keyPressEvent(QKeyEvent* event)
{
    // Plain Tab and Shift+Tab already move the focus (tabChangesFocus); with Ctrl they
    // would reach the text as a tab character.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && event->modifiers().testFlag(Qt::ControlModifier)) {
        const bool back = event->key() == Qt::Key_Backtab || event->modifiers().testFlag(Qt::ShiftModifier);
        focusNextPrevChild(!back);
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace tarnwick::ui
