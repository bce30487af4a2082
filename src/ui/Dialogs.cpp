#include "ui/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QQueue>

#include <cstdio>

namespace tarnwick::ui {

namespace {
struct HeadlessState {
    bool on = false;
    bool console = false;
    QQueue<QMessageBox::StandardButton> answers;
    QQueue<QString> fileNames;
    QQueue<QColor> colors;
    QList<Message> messages;
};
HeadlessState& headless()
{
    static HeadlessState s;
    return s;
}
QString programTitle()
{
    return QCoreApplication::applicationName();
}
} // namespace

void showError(QWidget* parent, const QString& text, const QString& details)
{
    if (headless().console) {
        std::fprintf(stderr, "%s\n", qPrintable(details.isEmpty() ? text : text + QStringLiteral(": ") + details));
        return;
    }
    if (headless().on) {
        headless().messages.append({QMessageBox::Critical, programTitle(), text, details});
        return;
    }
    QMessageBox box(QMessageBox::Critical, programTitle(), text, QMessageBox::Ok, parent);
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.exec();
}

void showMessage(QWidget* parent, const QString& text)
{
    if (headless().console) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return;
    }
    if (headless().on) {
        headless().messages.append({QMessageBox::NoIcon, programTitle(), text, QString()});
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, programTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}

QMessageBox::StandardButton askQuestion(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    if (headless().on) {
        headless().messages.append({QMessageBox::Question, title, text, QString()});
        return headless().answers.isEmpty() ? QMessageBox::No : headless().answers.dequeue();
    }
    QMessageBox box(QMessageBox::Question, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

QString toQtFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(u';', u' ');
        out.append(parts.at(i) + QStringLiteral(" (") + patterns + u')');
    }
    return out.join(QStringLiteral(";;"));
}

QString getOpenFileName(QWidget* parent, const OpenFileOptions& options)
{
    if (headless().on)
        return headless().fileNames.isEmpty() ? QString() : headless().fileNames.dequeue();
    QFileDialog dialog(parent, options.title, options.folder, toQtFilter(options.filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void setConsole(bool on)
{
    headless().console = on;
}

QColor getColor(QWidget* parent, const QColor& initial)
{
    if (headless().on)
        return headless().colors.isEmpty() ? QColor() : headless().colors.dequeue();
    return QColorDialog::getColor(initial, parent);
}

namespace testing {
void setHeadless(bool on)
{
    headless() = HeadlessState{};
    headless().on = on;
}
void queueAnswer(QMessageBox::StandardButton answer)
{
    headless().answers.enqueue(answer);
}
void queueFileName(const QString& fileName)
{
    headless().fileNames.enqueue(fileName);
}
void queueColor(const QColor& color)
{
    headless().colors.enqueue(color);
}
QList<Message> takeMessages()
{
    return std::exchange(headless().messages, {});
}
} // namespace testing

} // namespace tarnwick::ui
