/*
 * Lets the user pick the printer for the report. The list comes from the askPrinters hook when one
 * is given, and from installedPrinters() otherwise. StaticText1 names the printer in use, and
 * FormShow selects the matching row whenever the window is shown or activated. OK and a double
 * click write the selected position (or -2 when nothing is selected) to the registry, but only
 * when Save is ticked, and then pass the position and the name to the apply hook. The add-printer
 * button runs an external tool, waits for it in a nested event loop, and then reads the list
 * again; any close requested during that wait is held until the tool has ended.
 */
#include "ui/prnselect.h"

#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/StoredSettings.h"
#include "ui/Artwork.h"
#include "ui/Dialogs.h"
#include "ui/FormPlacement.h"
#include "ui/FormSupport.h"
#include "ui/Pointer.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

namespace tarnwick {

TPrinterSelect::TPrinterSelect(int printerIndex, Hooks hooks, QWidget* parent)
    : QDialog(parent), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("PrinterSelect"));
    setWindowTitle(QStringLiteral("Select Printer"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setFixedSize(290, 266);

    Label1 = ui::named(new QLabel(QStringLiteral("Default: "), this), "Label1");
    Label1->setGeometry(8, 12, 52, 20);
    StaticText1 = ui::named(new QLabel(this), "StaticText1");
    StaticText1->setGeometry(62, 10, 220, 24);
    StaticText1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StaticText1->setAlignment(Qt::AlignCenter);

    GroupBox1 = ui::named(new QGroupBox(QStringLiteral("&Select a printer: "), this), "GroupBox1");
    GroupBox1->setGeometry(6, 42, 278, 158);
    AllPrinters = ui::named(new QListWidget(GroupBox1), "AllPrinters");
    AllPrinters->setGeometry(10, 22, 258, 126);
    AllPrinters->setSelectionMode(QAbstractItemView::SingleSelection);

    Save = ui::named(new QCheckBox(QStringLiteral("&Save Settings On Exit"), this), "Save");
    Save->setGeometry(10, 206, 270, 20);
    Save->setToolTip(QStringLiteral("Save Settings as Default"));
    Save->setChecked(true);

    SpeedButton1 = ui::named(new QToolButton(this), "SpeedButton1");
    SpeedButton1->setGeometry(6, 234, 28, 26);
    SpeedButton1->setIcon(artwork::toolIcon(artwork::Glyph::AddPrinter));
    SpeedButton1->setToolTip(QStringLiteral("Add New Printer Wizard"));
    SpeedButton1->setAutoRaise(true);

    auto* buttons = new QDialogButtonBox(this);
    buttons->setGeometry(100, 234, 184, 26);
    BitBtn1 = ui::named(buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole), "BitBtn1");
    BitBtn2 = ui::named(buttons->addButton(QDialogButtonBox::Cancel), "BitBtn2");
    BitBtn1->setDefault(true);
    // Stays disabled until fillList finds at least one printer, so a dialog with an empty list or
    // a silent server has no working OK.
    BitBtn1->setEnabled(false);

    // OK closes only when applyChoice succeeds; a double click runs BitBtn1Click, which applies
    // the choice and leaves the dialog open.
    connect(BitBtn1, &QPushButton::clicked, this, &TPrinterSelect::okClick);
    connect(BitBtn2, &QPushButton::clicked, this, &TPrinterSelect::reject);
    connect(AllPrinters, &QListWidget::itemDoubleClicked, this, &TPrinterSelect::BitBtn1Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TPrinterSelect::SpeedButton1Click);

    FormStorage1 = std::make_unique<FormPlacement>(this, QStringLiteral("TarnwickPrinterSelect"));
    FormCreate(printerIndex);
}

TPrinterSelect::~TPrinterSelect() = default;

// Three outcomes: a silent server gets a message and no list; an empty list gets the offer to run
// the tool; otherwise the printer in use is shown and the list is filled.
void TPrinterSelect::FormCreate(int printerIndex)
{
    FormStorage1->restoreAtCreation();

    const InstalledPrinters printers = listPrinters();
    if (!printers.answered) {
        // Nobody knows whether printers are installed: no offer to add one.
        StaticText1->setText(QString::fromLatin1(kNoPrinterInstalled));
        reportSilentServer(printers);
        return;
    }
    if (printers.isEmpty()) {
        StaticText1->setText(QString::fromLatin1(kNoPrinterInstalled));
        // Yes runs the tool at once, and that call reads the list again and fills it.
        if (ui::askQuestion(this, QStringLiteral("No Printer"),
                            QStringLiteral("There are no printers installed on your system.\nOpen Install New "
                                           "Printer Wizard?"),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes)
            SpeedButton1Click();
        return;
    }
    // An index the list no longer has (printers were removed meanwhile) shows the
    // default printer, as -2 and -1 do.
    const bool listed = printerIndex >= 0 && printerIndex < printers.names.size();
    StaticText1->setText(listed ? printers.names.at(printerIndex) : m_defaultPrinter);
    fillList(printers);
}

InstalledPrinters TPrinterSelect::listPrinters()
{
    // m_defaultPrinter changes only when the list has entries; when the server reports no default,
    // the first name is used. Example: names {"A", "B"} with an empty default name give "A". An
    // empty list keeps the earlier value.
    InstalledPrinters printers = m_hooks.askPrinters ? m_hooks.askPrinters() : installedPrinters();
    if (!printers.isEmpty())
        m_defaultPrinter = printers.defaultName.isEmpty() ? printers.names.constFirst() : printers.defaultName;
    return printers;
}

void TPrinterSelect::fillList(const InstalledPrinters& printers)
{
    AllPrinters->clear();
    AllPrinters->addItems(printers.names);
    // FormShow runs after the list is filled, so the row of the printer in use is selected before
    // OK is enabled.
    FormShow();
    BitBtn1->setEnabled(AllPrinters->count() > 0);
}

void TPrinterSelect::reportSilentServer(const InstalledPrinters& printers)
{
    if (!printers.answered)
        ui::showError(this, QString::fromLatin1(kPrinterListSilent));
}

int TPrinterSelect::execute()
{
    return ui::ModalHook<TPrinterSelect>::execute(*this);
}

bool TPrinterSelect::event(QEvent* event)
{
    // The base class handles the event first; each activation then selects the row of the printer
    // in use again.
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate)
        FormShow();
    return handled;
}

void TPrinterSelect::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TPrinterSelect::FormShow()
{
    if (AllPrinters->count() == 0)
        return;
    const QString inUse = StaticText1->text();
    for (int row = 0; row < AllPrinters->count(); ++row) {
        // The match ignores case, so "laser" selects "Laser", and the first matching row wins.
        // With no match the selection is cleared, so applyChoice sees -1 and uses the default
        // printer.
        if (AllPrinters->item(row)->text().compare(inUse, Qt::CaseInsensitive) == 0) {
            AllPrinters->setCurrentRow(row);
            return;
        }
    }
    AllPrinters->setCurrentRow(-1);
    AllPrinters->clearSelection();
}

int TPrinterSelect::selectedPosition() const
{
    const QList<QListWidgetItem*> selected = AllPrinters->selectedItems();
    return selected.isEmpty() ? -1 : AllPrinters->row(selected.constFirst());
}

bool TPrinterSelect::applyChoice()
{
    const int position = selectedPosition();
    if (Save->isChecked()) {
        const QString name = QStringLiteral("Printer");
        RegKey key(RegRoot::LocalMachine, kProgramKey);
        // The position is saved before apply runs; if the write fails, the function returns before
        // apply, so nothing is applied.
        if (!key.writeInteger(name, position >= 0 ? position : -2)) {
            ui::showError(this,
                          QStringLiteral("The printer choice could not be saved, so nothing was changed. Untick "
                                         "\"Save Settings On Exit\" to use the printer without saving."),
                          key.lastError());
            return false;
        }
    }
    // With no entry selected the report prints on the default printer, and the printer
    // line names it.
    const QString printer = position >= 0 ? AllPrinters->item(position)->text() : m_defaultPrinter;
    if (m_hooks.apply)
        m_hooks.apply(position, u' ' + printer);
    return true;
}

void TPrinterSelect::BitBtn1Click()
{
    applyChoice();
}

void TPrinterSelect::okClick()
{
    if (applyChoice())
        accept();
}

void TPrinterSelect::SpeedButton1Click()
{
    // The nested event loop below can deliver a second click; this flag and the disabled button
    // keep a second tool from starting.
    if (m_toolRunning)
        return;
    m_toolRunning = true;
    SpeedButton1->setEnabled(false);
    ui::busyPointer();

    // The tool's state outlives this call: should the wait end before the tool does, the
    // tool runs on and its process object goes when it ends.
    struct Run {
        bool ended = false;
        QString failure;
    };
    // The Run object is shared through a shared_ptr, so the process lambdas can still set it after
    // this call has returned.
    const auto run = std::make_shared<Run>();
    const QString tool = QString::fromLatin1(kPrinterTool);
    const QString program = QStandardPaths::findExecutable(tool);
    // When the tool cannot be found, the run ends here with its failure text and no process is
    // started.
    if (program.isEmpty()) {
        run->ended = true;
        run->failure = QStringLiteral("it is not installed (no such program in the folders of PATH).");
    } else {
        // The process has no parent; it deletes itself with deleteLater once it finishes or fails
        // to start.
        auto* process = new QProcess;
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->setStandardInputFile(QProcess::nullDevice());
        QObject::connect(process, &QProcess::finished, process, [process, run] {
            run->ended = true;
            process->deleteLater();
        });
        QObject::connect(process, &QProcess::errorOccurred, process, [process, run, program](QProcess::ProcessError e) {
            if (e != QProcess::FailedToStart)
                return; // a crash or a failed read ends in finished as well
            run->ended = true;
            run->failure = program + QStringLiteral(": ") + process->errorString();
            process->deleteLater();
        });
        process->start(program, {});
    }

    const std::function<bool()> ended = [run] { return run->ended; };
    // The waitServed hook, when given, waits in its own way; otherwise a local loop checks ended()
    // every 10 ms.
    if (m_hooks.waitServed) {
        m_hooks.waitServed(this, ended);
    } else {
        QEventLoop loop;
        QTimer poll;
        poll.callOnTimeout(&loop, [&] {
            if (ended())
                loop.quit();
        });
        poll.start(10);
        // This check keeps a run that has already ended, such as a missing tool, from entering the
        // loop at all.
        if (!ended())
            loop.exec();
    }

    if (!run->failure.isEmpty()) {
        // The normal pointer is shown while the message is up, and the busy pointer is set again
        // afterwards.
        ui::normalPointer();
        ui::showError(this, QStringLiteral("The printer tool %1 could not be started: %2").arg(tool, run->failure));
        ui::busyPointer();
    }

    // Printers added or removed by the tool show at once.
    const InstalledPrinters printers = listPrinters();
    fillList(printers);
    SpeedButton1->setEnabled(true);
    m_toolRunning = false;
    ui::normalPointer();
    reportSilentServer(printers);
    // A close requested during the tool run is carried out now with its saved result. The value is
    // reset before done is called, and m_toolRunning is already false, so the close goes through
    // this time.
    if (m_closeAfterTool) {
        const int result = *m_closeAfterTool;
        m_closeAfterTool.reset();
        done(result);
    }
}

void TPrinterSelect::done(int result)
{
    // Accept, reject and the close box all come here; while the tool runs, the result is kept and
    // the dialog stays open.
    if (m_toolRunning) {
        m_closeAfterTool = result; // closed once the tool has ended and the list is read again
        return;
    }
    FormCloseQuery();
    QDialog::done(result);
}

bool TPrinterSelect::FormCloseQuery()
{
    FormStorage1->saveAtCloseOrSay();
    return true; // closing is never refused
}

} // namespace tarnwick
