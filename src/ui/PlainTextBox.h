#pragma once

#include <QPlainTextEdit>

namespace tarnwick::ui {

// A box of plain text, such as a statement: a paste or a drop takes the plain text it
// offers and nothing else (no tables, pictures or lists made from other formats, and no
// change when it offers no text at all), and Tab and Ctrl+Tab move the focus on rather
// than typing a tab into the text (Shift with either moves it back).
class PlainTextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PlainTextBox(QWidget* parent = nullptr);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace tarnwick::ui
