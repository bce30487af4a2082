#pragma once

#include "setup/PrinterList.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

namespace tarnwick {

class FormPlacement;

// The desktop's tool for adding printers, started by the Add New Printer button.
inline constexpr const char* kPrinterTool = "system-config-printer";

// Shown when the print system does not answer the question for its printers.
inline constexpr const char* kPrinterListSilent =
    "The print server does not answer, so the installed printers cannot be listed.\n\nTry again when the print "
    "server runs.";

// The Select Printer dialog: the installed printers with the one in use selected, a box
// for keeping the choice as the stored Printer value, and a button that starts the
// desktop's printer tool. OK applies the selected printer and closes; a double click on
// an entry applies it and leaves the dialog open; Cancel, Esc and the close box apply
// nothing more.
class TPrinterSelect : public QDialog {
    Q_OBJECT
public:
    struct Hooks {
        // Lists the installed printers; the main window runs the query off its thread and
        // keeps its windows served meanwhile.
        std::function<InstalledPrinters()> askPrinters;
        // Applies a choice to the main window and the report: the printer index (a
        // position in the list, or -1 for the default printer when none is selected) and
        // the printer line (" " + the printer's name).
        std::function<void(int printerIndex, const QString& printerLine)> apply;
        // Waits until done() is true while keeping the program's windows served (the main
        // window opens its busy scope over itself and `dialog`); no time limit.
        std::function<void(QWidget* dialog, const std::function<bool()>& done)> waitServed;
    };

    // printerIndex: the main window's printer index (-2 none installed, -1 the default
    // printer, 0.. a position in the list). Asks for the printers at once and, when there
    // are none, offers the printer tool before the dialog is shown.
    TPrinterSelect(int printerIndex, Hooks hooks, QWidget* parent = nullptr);
    ~TPrinterSelect() override;

    // Shows the dialog modally and returns its result. While the test hook
    // ui::ModalHook<TPrinterSelect> is set, the hook gets the dialog instead and its
    // answer is returned.
    int execute();

    // Selects the entry that names the printer in use (StaticText1), ignoring letter
    // case; none when the list has no such entry. Runs on showing and whenever the
    // dialog becomes the active window.
    void FormShow();
    // Applies the selected printer: run by a double click on an entry, after which the
    // dialog stays open, and by OK, which then closes it. When the choice is to be kept
    // and storing it fails, the reason is shown and nothing is applied.
    void BitBtn1Click();
    // Starts the printer tool, waits for it to end and lists the printers afresh.
    void SpeedButton1Click();

    void done(int result) override;

public:
    QLabel* Label1 = nullptr;
    QLabel* StaticText1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QListWidget* AllPrinters = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QCheckBox* Save = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate(int printerIndex);
    bool FormCloseQuery();
    void okClick();
    bool applyChoice();
    void reportSilentServer(const InstalledPrinters& printers);
    InstalledPrinters listPrinters();
    void fillList(const InstalledPrinters& printers);
    int selectedPosition() const;

    Hooks m_hooks;
    QString m_defaultPrinter; // the system's default printer as last listed
    bool m_toolRunning = false;
    std::optional<int> m_closeAfterTool; // a close asked for while the tool ran
    std::unique_ptr<FormPlacement> FormStorage1;
};

} // namespace tarnwick
