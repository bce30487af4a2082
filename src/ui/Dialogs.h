#pragma once

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace tarnwick::ui {

// Message boxes and file dialogs go through these functions, so that tests can
// answer them without a modal loop: a queued answer is taken instead of showing
// the box, and every message is recorded while recording is on. A message box is
// centred on its parent's top-level window (one not shown yet counts once it has been
// placed), or on the screen when it has no parent.

struct Message {
    QMessageBox::Icon icon;
    QString title;
    QString text;
    QString details;
};

void showError(QWidget* parent, const QString& text, const QString& details = QString());
// A plain message with one OK button.
void showMessage(QWidget* parent, const QString& text);
QMessageBox::StandardButton askQuestion(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton);

// Returns the chosen existing file, or an empty text when cancelled.
struct OpenFileOptions {
    QString title;
    QString filter; // in the "Description|*.ext;*.ext2|..." form of the program's dialogs
    QString folder;
    bool showHelpButton = false;
};
QString getOpenFileName(QWidget* parent, const OpenFileOptions& options);

// The save dialog: the entry `filterEntry` (from 1) of the filter chosen, `fileName`
// proposed. The name is taken as typed (quotes are part of it); one whose last part has
// no dot gets `extension`. A name that exists then is confirmed by the question
// "<name> already exists. Do you want to replace it?" (No: the dialog again). Returns the
// absolute name, or an empty text when cancelled.
struct SaveFileOptions {
    QString title;
    QString filter; // as for OpenFileOptions
    int filterEntry = 1;
    QString fileName;
    QString folder;
    QString extension; // ".txt"
};
QString getSaveFileName(QWidget* parent, const SaveFileOptions& options);

// A text-entry dialog: the preset text selected, at most maxLength characters;
// std::nullopt when cancelled.
std::optional<QString> getText(QWidget* parent, const QString& title, const QString& label, const QString& preset,
                               int maxLength);

// The colour dialog: opens with `initial`; returns an invalid colour when cancelled.
QColor getColor(QWidget* parent, const QColor& initial);

// Converts a filter of the program's dialogs to Qt's form, each entry shown once and with
// patterns that match as they do there: "MP3 - databases|*db|Bitmaps (*.bmp)|*.bmp|All
// files (*.*)|*.*" gives "MP3 - databases (*db);;Bitmaps (*.bmp);;All files (*)".
QString toQtFilter(const QString& filter);

// Console mode (a run without windows): messages go to standard error instead.
void setConsole(bool on);

namespace testing {
// While on, boxes are not shown: messages are recorded, questions take the next queued
// answer (No when none is queued), file dialogs the next queued name (cancel when none).
void setHeadless(bool on);
void queueAnswer(QMessageBox::StandardButton answer);
void queueFileName(const QString& fileName);
// The colour the next colour dialog returns (an invalid colour: cancelled); without one, cancelled.
void queueColor(const QColor& color);
// The answer of the next text-entry dialog (std::nullopt: cancelled); without one, cancelled.
void queueText(const std::optional<QString>& text);
QList<Message> takeMessages();
// The save dialogs asked for since the last call, as they were to be shown; each takes
// the next queued file name (queueFileName), or is cancelled when none is queued.
QList<SaveFileOptions> takeSaveDialogs();
} // namespace testing

} // namespace tarnwick::ui
