#include "ui/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QQueue>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QShowEvent>
#include <utility>

#include <algorithm>

#include <cstdio>

namespace tarnwick::ui {

namespace {
struct HeadlessState {
    bool on = false;
    bool console = false;
    QQueue<QMessageBox::StandardButton> answers;
    QQueue<QString> fileNames;
    QList<SaveFileOptions> saveDialogs;
    QQueue<QColor> colors;
    QQueue<std::optional<QString>> texts;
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

// Where a box belongs: the middle of its parent's top-level window, also of one that is
// not shown yet but has been given its place (the main window at start, restored from
// its placement); else the middle of that window's screen, or of the primary screen.
QPoint boxCentre(const QWidget* parent)
{
    const QWidget* window = parent ? parent->window() : nullptr;
    if (window && (window->isVisible() || window->testAttribute(Qt::WA_Moved)))
        return window->geometry().center();
    QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().center() : QPoint();
}

// A message box that places itself on boxCentre() once its size is known (the box
// settles its size as it is shown), kept on the screen where it fits.
class CentredMessageBox : public QMessageBox {
public:
    CentredMessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons, QWidget* parent)
        : QMessageBox(icon, title, text, buttons, parent), m_centre(boxCentre(parent))
    {
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        if (event->spontaneous())
            return;
        QRect r(QPoint(), size());
        r.moveCenter(m_centre);
        if (const QScreen* screen = QGuiApplication::screenAt(m_centre)) {
            const QRect area = screen->availableGeometry();
            if (r.width() <= area.width() && r.height() <= area.height()) {
                r.moveLeft(std::clamp(r.left(), area.left(), area.right() - r.width() + 1));
                r.moveTop(std::clamp(r.top(), area.top(), area.bottom() - r.height() + 1));
            }
        }
        setGeometry(r); // the box itself, not its frame (move() would place the frame)
    }

private:
    QPoint m_centre;
};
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
    CentredMessageBox box(QMessageBox::Critical, programTitle(), text, QMessageBox::Ok, parent);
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
    CentredMessageBox box(QMessageBox::NoIcon, programTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}

QMessageBox::StandardButton askQuestion(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    if (headless().on) {
        headless().messages.append({QMessageBox::Question, title, text, QString()});
        return headless().answers.isEmpty() ? QMessageBox::No : headless().answers.dequeue();
    }
    CentredMessageBox box(QMessageBox::Question, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

namespace {
// The patterns of one entry in Qt's form: "*.*" (every file in the program's dialogs,
// also one without a dot) becomes "*"; blanks around a pattern and empty ones go.
QStringList qtPatterns(const QStringList& patterns)
{
    QStringList out;
    for (const QString& pattern : patterns) {
        const QString p = pattern.trimmed();
        if (!p.isEmpty())
            out.append(p == QLatin1String("*.*") ? QStringLiteral("*") : p);
    }
    return out;
}
} // namespace

QString toQtFilter(const QString& filter)
{
    // A description may end in its own patterns, "Bitmaps (*.bmp)" or "HTML-Files (*.htm,
    // *.html)": Qt reads the last parenthesis as the patterns, so that one is written in
    // Qt's form instead of a second one being added.
    static const QRegularExpression trailingPatterns(QStringLiteral("^(.*\\S)\\s*\\(([^()]*)\\)\\s*$"));
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts.at(i).trimmed();
        const QStringList patterns = qtPatterns(parts.at(i + 1).split(u';'));
        const QRegularExpressionMatch m = trailingPatterns.match(description);
        if (m.hasMatch()) {
            const QStringList shown = qtPatterns(m.captured(2).split(separators));
            if (QSet<QString>(shown.begin(), shown.end()) == QSet<QString>(patterns.begin(), patterns.end()))
                description = m.captured(1);
        }
        out.append(description + QStringLiteral(" (") + patterns.join(u' ') + u')');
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

namespace {
// A name "has an extension" when its last part holds a dot, as "inlay.csv" or ".inlay".
QString withExtension(const QString& fileName, const QString& extension)
{
    return QFileInfo(fileName).fileName().contains(u'.') ? fileName : fileName + extension;
}

bool replaceConfirmed(QWidget* parent, const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        return true;
    return askQuestion(
               parent, programTitle(),
               QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(fileName)),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}
} // namespace

QString getSaveFileName(QWidget* parent, const SaveFileOptions& options)
{
    if (headless().on) {
        headless().saveDialogs.append(options);
        if (headless().fileNames.isEmpty())
            return QString();
        const QString chosen =
            QFileInfo(withExtension(headless().fileNames.dequeue(), options.extension)).absoluteFilePath();
        return replaceConfirmed(parent, chosen) ? chosen : QString();
    }
    const QString qtFilter = toQtFilter(options.filter);
    QFileDialog dialog(parent, options.title, options.folder, qtFilter);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The question comes once the extension is on the name; and Qt's own dialog, whose
    // name field is read as typed (it would take quotes as separators of several names).
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setSizeGripEnabled(true);
    const QStringList entries = qtFilter.split(QStringLiteral(";;"));
    if (options.filterEntry >= 1 && options.filterEntry <= entries.size())
        dialog.selectNameFilter(entries.at(options.filterEntry - 1));
    QString proposal = options.fileName;
    for (;;) {
        if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(proposal);
        else
            dialog.selectFile(proposal);
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        QString typed;
        if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            typed = edit->text().trimmed();
        QString chosen;
        if (!typed.isEmpty())
            chosen = dialog.directory().absoluteFilePath(typed);
        else if (!dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
        if (chosen.isEmpty())
            return QString();
        chosen = QFileInfo(withExtension(chosen, options.extension)).absoluteFilePath();
        if (replaceConfirmed(&dialog, chosen))
            return chosen;
        proposal = QFileInfo(chosen).fileName();
        dialog.setDirectory(QFileInfo(chosen).absolutePath());
    }
}

void setConsole(bool on)
{
    headless().console = on;
}

std::optional<QString> getText(QWidget* parent, const QString& title, const QString& label, const QString& preset,
                               int maxLength)
{
    if (headless().on)
        return headless().texts.isEmpty() ? std::nullopt : headless().texts.dequeue();
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(preset); // selected: typing replaces it
    if (auto* edit = dialog.findChild<QLineEdit*>())
        edit->setMaxLength(maxLength);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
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
QList<SaveFileOptions> takeSaveDialogs()
{
    return std::exchange(headless().saveDialogs, {});
}

void queueFileName(const QString& fileName)
{
    headless().fileNames.enqueue(fileName);
}
void queueColor(const QColor& color)
{
    headless().colors.enqueue(color);
}
void queueText(const std::optional<QString>& text)
{
    headless().texts.enqueue(text);
}
QList<Message> takeMessages()
{
    return std::exchange(headless().messages, {});
}
} // namespace testing

} // namespace tarnwick::ui
