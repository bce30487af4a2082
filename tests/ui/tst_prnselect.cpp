// The Select Printer dialog on its own: the printer in use and its entry, applying a
// choice by OK and by double click, storing it, the offer and the start of the printer
// tool, a print server that does not answer, and the printers of the real print system.
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/StoredSettings.h"
#include "setup/PrinterList.h"
#include "support/ChildProcess.h"
#include "support/PrintServerProxy.h"
#include "support/TestSupport.h"
#include "ui/BusyScope.h"
#include "ui/Dialogs.h"
#include "ui/FormPlacement.h"
#include "ui/prnselect.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>

using namespace tarnwick;

namespace {

// Passed as the first argument, this makes main run as the child process of silentRealPrintServer
// instead of running the tests; runSelf starts this program with it.
constexpr const char* kSelectWithSilentServer = "--select-with-silent-server";

// Only names and defaultName are set; every other field of InstalledPrinters keeps the value it
// has by default.
InstalledPrinters printerList(const QStringList& names, const QString& defaultName)
{
    InstalledPrinters printers;
    printers.names = names;
    printers.defaultName = defaultName;
    return printers;
}

// Three printers; the default printer's name differs in letter case from its entry.
const QStringList kThree = {QStringLiteral("Label Writer"), QStringLiteral("office LASER"), QStringLiteral("PDF")};
// printerInUse expects row 1 ("office LASER") to be selected for this default, so the dialog
// matches the default printer to its entry regardless of letter case.
const QString kDefault = QStringLiteral("Office Laser");

// A print system that answers each query with the next list (the last one again once
// they run out), and the dialog's calls to the main window.
struct Script {
    // realPrinters builds a Script with no lists and then replaces askPrinters, so in that test
    // only apply and waitServed come from here.
    explicit Script(QList<InstalledPrinters> lists = {}) : answers(std::move(lists)) {}

    QList<InstalledPrinters> answers;
    // Counts the calls of askPrinters; the tests expect 1 after the dialog is built and 2 once the
    // printer tool has run.
    int queries = 0;
    std::function<void()> onQuery; // runs at every query before it is answered

    // One call of apply: the index passed (the row chosen, or -1 when the default printer is
    // taken) and the line, which the tests expect as a space followed by the printer name.
    struct Applied {
        int index;
        QString line;
        // Defaulted comparison so QCOMPARE can compare whole lists of calls against expected ones.
        friend bool operator==(const Applied&, const Applied&) = default;
    };
    QList<Applied> applied;

    // The waits for the printer tool.
    int waits = 0;
    // The widget handed to waitServed; noPrinterQuestion checks that it is the dialog itself.
    QWidget* waitedOver = nullptr;
    bool doneAtOnce = false; // the wait found the tool ended before it began
    bool waitEnded = false;  // the wait ended because the tool ended
    int ticksDuringWait = 0; // a timer of the program went on ticking meanwhile
    // Read before this wait creates its own BusyScope, so it is true only when the dialog had
    // already set the wait cursor before handing over the wait.
    bool busyDuringWait = false;

    // The lambdas capture this, so the Script must outlive any dialog built with these hooks; each
    // test declares the Script before the dialog for that reason.
    TPrinterSelect::Hooks hooks()
    {
        TPrinterSelect::Hooks h;
        h.askPrinters = [this] {
            if (onQuery)
                onQuery();
            // Picks the answer for this query: with two lists, query 0 gets the first, query 1 the
            // second, and query 2 and later the second again, since min(2, 1) is 1.
            const InstalledPrinters answer = answers.at(std::min<qsizetype>(queries, answers.size() - 1));
            ++queries;
            return answer;
        };
        h.apply = [this](int index, const QString& line) { applied.append({index, line}); };
        // As the main window waits: in a busy scope over the dialog.
        h.waitServed = [this](QWidget* dialog, const std::function<bool()>& done) {
            ++waits;
            waitedOver = dialog;
            // done is asked once before any waiting, to record whether the tool had already ended;
            // toolThatCannotStart expects this for a tool that is not installed.
            doneAtOnce = done();
            const QCursor* pointer = QGuiApplication::overrideCursor();
            busyDuringWait = pointer && pointer->shape() == Qt::WaitCursor;
            int ticks = 0;
            // Ticks every 10 ms while the wait runs; a count above zero shows the event loop kept
            // running during the wait instead of blocking.
            QTimer ticker;
            QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
            ticker.start(10);
            ui::BusyScope scope({dialog}, {});
            // waitUntil gives true when done became true within the limit of 20000; that result is
            // what the tests read as waitEnded.
            waitEnded = scope.waitUntil(done, 20000, ui::BusyScope::Wait::ThroughCancel);
            ticksDuringWait = ticks;
        };
        return h;
    }
};

// A folder holding a program named like the printer tool, put in front of PATH (or made
// the whole PATH) for as long as it lives.
class ToolOnPath {
public:
    enum class Path { InFront, Only };
    // The old PATH is captured in the initializer, before qputenv changes it, so the destructor
    // can put back exactly what was there.
    ToolOnPath(const QByteArray& script, Path path) : m_oldPath(qgetenv("PATH"))
    {
        // An empty script writes no file, leaving the folder empty: the "not installed" case of
        // toolThatCannotStart.
        if (!script.isEmpty()) {
            QFile tool(m_dir.filePath(QString::fromLatin1(kPrinterTool)));
            if (tool.open(QIODevice::WriteOnly))
                m_written = tool.write(script) == script.size();
            tool.close();
            // Owner execute permission is needed for the file to be run as a program found on
            // PATH.
            tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QByteArray folder = QFile::encodeName(m_dir.path());
        // Only makes the folder the whole PATH, so no other copy of the tool can be found; InFront
        // keeps the rest of PATH so the commands inside slowTool still resolve.
        qputenv("PATH", path == Path::Only ? folder : folder + ':' + m_oldPath);
    }
    ~ToolOnPath() { qputenv("PATH", m_oldPath); }
    ToolOnPath(const ToolOnPath&) = delete;
    ToolOnPath& operator=(const ToolOnPath&) = delete;

    bool written() const { return m_written; }

    // A tool that takes a while and leaves a mark as it ends.
    static QByteArray slowTool(const QString& mark)
    {
        // The half-second sleep gives the wait time to tick, and the mark is written only at the
        // very end, so onQuery can tell whether the list was read again before or after the tool
        // ended.
        return "#!/bin/sh\nsleep 0.5\necho ended > '" + QFile::encodeName(mark) + "'\n";
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
    bool m_written = false;
};

// Texts of all entries in row order, for comparing against the printer lists given.
QStringList entries(const QListWidget* list)
{
    QStringList names;
    for (int row = 0; row < list->count(); ++row)
        names.append(list->item(row)->text());
    return names;
}

// Row of the selected entry, or -1 when none is selected; with single selection there is at most
// one.
int selectedRow(const QListWidget* list)
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.constFirst());
}

// The stored Printer value, or an empty optional when none is stored.
std::optional<qint32> storedPrinter()
{
    return RegKey(RegRoot::LocalMachine, kProgramKey).readInteger(QStringLiteral("Printer"));
}

// Question asked by the dialog when the print system reports no printers.
const QString kNoPrinterQuestion =
    QStringLiteral("There are no printers installed on your system.\nOpen Install New Printer Wizard?");

} // namespace

// QTest calls init before and cleanup after each of these slots, and runs each data row as its own
// test.
class TestPrinterSelect : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void startState();
    void printerInUse_data();
    void printerInUse();
    void activationSelectsPrinterInUse();
    void doubleClickAppliesAndStays();
    void okAppliesAndStores_data();
    void okAppliesAndStores();
    void closingAppliesNothing_data();
    void closingAppliesNothing();
    void failedStoreAppliesNothing();
    void noPrinterQuestion_data();
    void noPrinterQuestion();
    void addPrinterReadsListAgain();
    void closeDuringToolHappensAfterIt();
    void toolThatCannotStart_data();
    void toolThatCannotStart();
    void silentPrintServer();
    void silentRealPrintServer();
    void realPrinters();
    void placement();

private:
    // A fresh settings home per test, so values stored by one test never reach the next.
    std::unique_ptr<test::TempSettingsHome> m_home;
};

void TestPrinterSelect::init()
{
    m_home = std::make_unique<test::TempSettingsHome>();
    // In headless mode the tests read the dialog's messages with takeMessages and supply answers
    // to its questions with queueAnswer.
    ui::testing::setHeadless(true);
}

void TestPrinterSelect::cleanup()
{
    // Drains messages left over from a failed test so they do not count in the next one.
    ui::testing::takeMessages();
    ui::testing::setHeadless(false);
    m_home.reset();
}

void TestPrinterSelect::startState()
{
    Script script({printerList(kThree, kDefault)});
    // -1 asks for the default printer, as the printerInUse rows show.
    TPrinterSelect form(-1, script.hooks());
    QCOMPARE(form.objectName(), QStringLiteral("PrinterSelect"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Select Printer"));
    const Qt::WindowFlags flags = form.windowFlags();
    // The masked window type must be exactly Qt::Tool, not just include its bits.
    QVERIFY((flags & Qt::WindowType_Mask) == Qt::Tool);
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    for (const char* name :
         {"Label1", "StaticText1", "GroupBox1", "AllPrinters", "SpeedButton1", "Save", "BitBtn1", "BitBtn2"})
        QVERIFY2(form.findChild<QWidget*>(QString::fromLatin1(name)), name);
    QCOMPARE(form.Label1->text(), QStringLiteral("Default: "));
    QCOMPARE(form.StaticText1->frameShadow(), QFrame::Sunken);
    QVERIFY(form.StaticText1->alignment() & Qt::AlignHCenter);
    QCOMPARE(form.GroupBox1->title(), QStringLiteral("&Select a printer: "));
    QCOMPARE(form.AllPrinters->parentWidget(), form.GroupBox1);
    QCOMPARE(form.AllPrinters->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(form.SpeedButton1->toolTip(), QStringLiteral("Add New Printer Wizard"));
    QVERIFY(!form.SpeedButton1->icon().isNull());
    QCOMPARE(form.Save->text(), QStringLiteral("&Save Settings On Exit"));
    QCOMPARE(form.Save->toolTip(), QStringLiteral("Save Settings as Default"));
    QVERIFY(form.Save->isChecked());
    QVERIFY(form.BitBtn1->isDefault());
    QVERIFY(!form.BitBtn2->text().isEmpty());
    // SpeedButton1 sits at the bottom left.
    QVERIFY(form.SpeedButton1->geometry().top() > form.GroupBox1->geometry().bottom());
    QVERIFY(form.SpeedButton1->geometry().right() < form.BitBtn1->mapTo(&form, QPoint()).x());
    // The dialog queries the print system once while being built, before it is shown, and says
    // nothing in the process.
    QCOMPARE(script.queries, 1);
    QVERIFY(ui::testing::takeMessages().isEmpty());
}

void TestPrinterSelect::printerInUse_data()
{
    QTest::addColumn<int>("printerIndex");
    QTest::addColumn<QString>("defaultName");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("selected");
    // Rows: -2 and any index past the list fall back to the default (row 1); a default missing
    // from the list is still shown but selects nothing; with no default named, the first entry is
    // taken.
    QTest::newRow("none chosen") << -2 << kDefault << kDefault << 1;
    QTest::newRow("default printer") << -1 << kDefault << kDefault << 1;
    QTest::newRow("first entry") << 0 << kDefault << QStringLiteral("Label Writer") << 0;
    QTest::newRow("last entry") << 2 << kDefault << QStringLiteral("PDF") << 2;
    QTest::newRow("just past the list") << 3 << kDefault << kDefault << 1;
    QTest::newRow("far past the list") << 40 << kDefault << kDefault << 1;
    QTest::newRow("default not in the list") << -1 << QStringLiteral("Gone") << QStringLiteral("Gone") << -1;
    QTest::newRow("no default named") << -1 << QString() << QStringLiteral("Label Writer") << 0;
}

void TestPrinterSelect::printerInUse()
{
    QFETCH(int, printerIndex);
    QFETCH(QString, defaultName);
    QFETCH(QString, shown);
    QFETCH(int, selected);
    Script script({printerList(kThree, defaultName)});
    TPrinterSelect form(printerIndex, script.hooks());
    // The name shown is fixed at construction, but the selection is checked only after the dialog
    // has become active, since activation is what selects the printer in use.
    QCOMPARE(form.StaticText1->text(), shown);
    QCOMPARE(entries(form.AllPrinters), kThree);
    QVERIFY(form.BitBtn1->isEnabled());
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(selectedRow(form.AllPrinters), selected);
    QCOMPARE(script.queries, 1);
    QVERIFY(script.applied.isEmpty());
    QVERIFY(ui::testing::takeMessages().isEmpty());
}

// Coming back to the dialog selects the printer in use again.
void TestPrinterSelect::activationSelectsPrinterInUse()
{
    Script script({printerList(kThree, kDefault)});
    TPrinterSelect form(2, script.hooks());
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Picking another entry changes only the selection; the printer in use stays 2.
    form.AllPrinters->setCurrentRow(0);
    QCOMPARE(selectedRow(form.AllPrinters), 0);

    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(selectedRow(form.AllPrinters), 0); // leaving the dialog changes nothing
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Activation selects entry 2 again, undoing the pick of row 0.
    QCOMPARE(selectedRow(form.AllPrinters), 2);
}

void TestPrinterSelect::doubleClickAppliesAndStays()
{
    Script script({printerList(kThree, kDefault)});
    TPrinterSelect form(-1, script.hooks());
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QWidget* viewport = form.AllPrinters->viewport();
    // Centre of the third entry, so both clicks land on "PDF".
    const QPoint at = form.AllPrinters->visualItemRect(form.AllPrinters->item(2)).center();
    // The single click selects first; the double click then applies and, with Save ticked by
    // default, stores 2 while the dialog stays open.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);

    QCOMPARE(script.applied, (QList<Script::Applied>{{2, QStringLiteral(" PDF")}}));
    QCOMPARE(storedPrinter(), std::optional<qint32>(2));
    QVERIFY(form.isVisible());

    // Cancel afterwards applies nothing more and takes nothing back.
    form.BitBtn2->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(script.applied.size(), 1);
    QCOMPARE(storedPrinter(), std::optional<qint32>(2));
    QVERIFY(ui::testing::takeMessages().isEmpty());
}

void TestPrinterSelect::okAppliesAndStores_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<int>("row"); // -1: no entry selected
    QTest::addColumn<int>("appliedIndex");
    QTest::addColumn<QString>("appliedLine");
    QTest::addColumn<int>("stored"); // what Printer holds afterwards; 5 was stored before
    QTest::newRow("kept, first entry") << true << 0 << 0 << QStringLiteral(" Label Writer") << 0;
    QTest::newRow("kept, middle entry") << true << 1 << 1 << QStringLiteral(" office LASER") << 1;
    QTest::newRow("kept, last entry") << true << 2 << 2 << QStringLiteral(" PDF") << 2;
    // With no entry selected, OK takes the default printer: index -1 applied with its name, and -2
    // stored in place of the 5.
    QTest::newRow("kept, none selected") << true << -1 << -1 << QStringLiteral(" ") + kDefault << -2;
    QTest::newRow("not kept") << false << 2 << 2 << QStringLiteral(" PDF") << 5;
    QTest::newRow("not kept, none selected") << false << -1 << -1 << QStringLiteral(" ") + kDefault << 5;
}

void TestPrinterSelect::okAppliesAndStores()
{
    QFETCH(bool, save);
    QFETCH(int, row);
    QFETCH(int, appliedIndex);
    QFETCH(QString, appliedLine);
    QFETCH(int, stored);
    // A value of 5 is stored first, so the rows that do not keep the choice can show it untouched.
    QVERIFY(RegKey(RegRoot::LocalMachine, kProgramKey).writeInteger(QStringLiteral("Printer"), 5));
    const QString settingsFile = registry::filePath(RegRoot::LocalMachine);
    // Digest of the settings file before the dialog runs, to show later that it was not even
    // rewritten.
    const QByteArray before = test::fileDigest(settingsFile);

    Script script({printerList(kThree, kDefault)});
    TPrinterSelect form(-1, script.hooks());
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    if (row >= 0)
        form.AllPrinters->setCurrentRow(row);
    else
        form.AllPrinters->clearSelection();
    if (!save)
        QTest::mouseClick(form.Save, Qt::LeftButton, {}, QPoint(5, form.Save->height() / 2));
    QCOMPARE(form.Save->isChecked(), save);
    form.BitBtn1->click();

    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(script.applied, (QList<Script::Applied>{{appliedIndex, appliedLine}}));
    QCOMPARE(storedPrinter(), std::optional<qint32>(stored));
    if (!save)
        QCOMPARE(test::fileDigest(settingsFile), before); // not even rewritten
    QVERIFY(ui::testing::takeMessages().isEmpty());
}

void TestPrinterSelect::closingAppliesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << QStringLiteral("cancel");
    QTest::newRow("Esc") << QStringLiteral("esc");
    QTest::newRow("close box") << QStringLiteral("close");
}

void TestPrinterSelect::closingAppliesNothing()
{
    QFETCH(QString, how);
    // Printer in use 1 is stored and row 2 picked, so any apply or store on closing would show up
    // in the checks.
    QVERIFY(RegKey(RegRoot::LocalMachine, kProgramKey).writeInteger(QStringLiteral("Printer"), 1));
    const QByteArray before = test::fileDigest(registry::filePath(RegRoot::LocalMachine));
    Script script({printerList(kThree, kDefault)});
    TPrinterSelect form(1, script.hooks());
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.AllPrinters->setCurrentRow(2);
    if (how == QLatin1String("cancel"))
        form.BitBtn2->click();
    else if (how == QLatin1String("esc"))
        QTest::keyClick(form.AllPrinters, Qt::Key_Escape);
    else
        QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QVERIFY(script.applied.isEmpty());
    QCOMPARE(test::fileDigest(registry::filePath(RegRoot::LocalMachine)), before);
}

// A settings file the store must not overwrite makes the write fail: the reason is shown,
// nothing is applied and the dialog stays for another try or Cancel.
void TestPrinterSelect::failedStoreAppliesNothing()
{
    // A system.reg that is not a settings file makes the store fail, since the store must not
    // overwrite it.
    m_home->writeFile(QStringLiteral("system.reg"), "not a settings file\n");
    Script script({printerList(kThree, kDefault)});
    TPrinterSelect form(-1, script.hooks());
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.AllPrinters->setCurrentRow(0);
    form.BitBtn1->click();

    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().icon, QMessageBox::Critical);
    QCOMPARE(messages.first().text,
             QStringLiteral("The printer choice could not be saved, so nothing was changed. Untick \"Save Settings "
                            "On Exit\" to use the printer without saving."));
    QVERIFY(!messages.first().details.isEmpty());
    QVERIFY(script.applied.isEmpty());
    QVERIFY(form.isVisible());
    // The failed store left the file exactly as it was.
    QCOMPARE(m_home->readFile(QStringLiteral("system.reg")), QByteArray("not a settings file\n"));

    // Without keeping the choice the same OK goes through.
    form.Save->setChecked(false);
    form.BitBtn1->click();
    QCOMPARE(script.applied, (QList<Script::Applied>{{0, QStringLiteral(" Label Writer")}}));
    QCOMPARE(form.result(), int(QDialog::Accepted));
}

// With no printer installed the dialog offers the printer tool before it shows. Yes runs
// the tool and reads the list again once it has ended; the printer in use stays "No
// Printer Installed", so no entry is selected.
void TestPrinterSelect::noPrinterQuestion_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void TestPrinterSelect::noPrinterQuestion()
{
    QFETCH(bool, yes);
    QTemporaryDir marks;
    const QString mark = marks.filePath(QStringLiteral("ended"));
    ToolOnPath tool(ToolOnPath::slowTool(mark), ToolOnPath::Path::InFront);
    QVERIFY(tool.written());

    const QStringList later = {QStringLiteral("Office Laser"), QStringLiteral("PDF")};
    // The first query finds no printers and triggers the question; the second, after the tool,
    // finds two with PDF as default.
    Script script({printerList({}, {}), printerList(later, QStringLiteral("PDF"))});
    bool toolEndedFirst = false;
    // Set at every query, so its final value tells whether the mark existed at the last query.
    script.onQuery = [&] { toolEndedFirst = QFile::exists(mark); };
    // Answer queued for the question the constructor asks.
    ui::testing::queueAnswer(yes ? QMessageBox::Yes : QMessageBox::No);
    // -2 means no printer chosen yet.
    TPrinterSelect form(-2, script.hooks());

    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().icon, QMessageBox::Question);
    QCOMPARE(messages.first().title, QStringLiteral("No Printer"));
    QCOMPARE(messages.first().text, kNoPrinterQuestion);
    QCOMPARE(form.StaticText1->text(), QStringLiteral("No Printer Installed"));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    if (!yes) {
        QCOMPARE(script.queries, 1);
        QCOMPARE(script.waits, 0);
        QVERIFY(!QFile::exists(mark));
        QCOMPARE(form.AllPrinters->count(), 0);
        QVERIFY(!form.BitBtn1->isEnabled());
        return;
    }
    QCOMPARE(script.waits, 1);
    QCOMPARE(script.waitedOver, &form);
    // The tool sleeps, so it has not ended when the wait begins.
    QVERIFY(!script.doneAtOnce);
    QVERIFY(script.waitEnded);
    QVERIFY2(script.ticksDuringWait > 0, "the program's timers stood still while the tool ran");
    QVERIFY(script.busyDuringWait);
    // The busy scope is gone once the wait is over, leaving no override cursor.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(script.queries, 2);
    QVERIFY2(toolEndedFirst, "the list was read again before the tool had ended");
    QCOMPARE(entries(form.AllPrinters), later);
    QVERIFY(form.BitBtn1->isEnabled());
    QCOMPARE(form.StaticText1->text(), QStringLiteral("No Printer Installed"));
    QCOMPARE(selectedRow(form.AllPrinters), -1);
    QVERIFY(ui::testing::takeMessages().isEmpty());

    // OK now takes the default printer.
    form.BitBtn1->click();
    // No entry is selected, so OK takes the new default: -1 applied with " PDF", and -2 stored
    // because Save is ticked.
    QCOMPARE(script.applied, (QList<Script::Applied>{{-1, QStringLiteral(" PDF")}}));
    QCOMPARE(storedPrinter(), std::optional<qint32>(-2));
}

// The Add New Printer button with printers installed: the list shows what the tool left,
// with the printer in use selected in its new place.
void TestPrinterSelect::addPrinterReadsListAgain()
{
    QTemporaryDir marks;
    const QString mark = marks.filePath(QStringLiteral("ended"));
    ToolOnPath tool(ToolOnPath::slowTool(mark), ToolOnPath::Path::InFront);
    QVERIFY(tool.written());
    const QStringList later = {QStringLiteral("Label Writer"), QStringLiteral("New One"), QStringLiteral("pdf")};
    // The first list has PDF at index 0; the second has "pdf" at row 2 and no default, and row 2
    // is expected selected, so the dialog follows the printer's name, matched regardless of case,
    // rather than its old index.
    Script script({printerList({QStringLiteral("PDF")}, QStringLiteral("PDF")), printerList(later, {})});
    bool toolEndedFirst = false;
    script.onQuery = [&] { toolEndedFirst = QFile::exists(mark); };
    TPrinterSelect form(0, script.hooks());
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(selectedRow(form.AllPrinters), 0);

    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    QCOMPARE(script.waits, 1);
    QVERIFY(script.waitEnded);
    QVERIFY(script.ticksDuringWait > 0);
    QVERIFY(script.busyDuringWait);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(script.queries, 2);
    QVERIFY(toolEndedFirst);
    QCOMPARE(entries(form.AllPrinters), later);
    // The name shown stays that of the printer in use, as first read.
    QCOMPARE(form.StaticText1->text(), QStringLiteral("PDF"));
    QCOMPARE(selectedRow(form.AllPrinters), 2);
    QVERIFY(form.BitBtn1->isEnabled());
    QVERIFY(form.SpeedButton1->isEnabled());
    QVERIFY(form.isVisible());
    QVERIFY(ui::testing::takeMessages().isEmpty());
}

// Cancel while the tool runs is not lost: the dialog closes once the tool has ended and
// the list has been read again.
void TestPrinterSelect::closeDuringToolHappensAfterIt()
{
    QTemporaryDir marks;
    const QString mark = marks.filePath(QStringLiteral("ended"));
    ToolOnPath tool(ToolOnPath::slowTool(mark), ToolOnPath::Path::InFront);
    QVERIFY(tool.written());
    Script script({printerList({QStringLiteral("PDF")}, QStringLiteral("PDF"))});
    TPrinterSelect form(0, script.hooks());
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    bool openWhenAsked = false;
    // Fires 100 ms into the half-second tool run, so the reject arrives during the wait;
    // openWhenAsked checks the dialog was still open then.
    QTimer::singleShot(100, &form, [&] {
        openWhenAsked = form.isVisible();
        form.reject();
    });
    // The click returns only after the wait and the second query, so the checks below see their
    // outcome.
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    QVERIFY(script.waitEnded);
    QVERIFY(openWhenAsked);
    // The list was read again before the deferred close took effect.
    QCOMPARE(script.queries, 2);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QVERIFY(script.applied.isEmpty());
}

// A tool that is not there, or cannot be run, ends the wait at once with the reason; the
// list is read again all the same.
void TestPrinterSelect::toolThatCannotStart_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not installed") << QByteArray()
                                   << QStringLiteral("it is not installed (no such program in the folders of PATH).");
    // A script naming an interpreter that does not exist, so running it fails.
    QTest::newRow("cannot run") << QByteArray("#!/nonexistent/interpreter\n")
                                << QStringLiteral("system-config-printer: exec");
}

void TestPrinterSelect::toolThatCannotStart()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, reason);
    // PATH is only the temporary folder, so no installed copy of the tool can be found.
    ToolOnPath tool(script, ToolOnPath::Path::Only);
    // The first list makes PDF the printer in use; in the second, kThree, PDF sits at row 2, which
    // is why row 2 is expected selected afterwards.
    Script printers({printerList({QStringLiteral("PDF")}, QStringLiteral("PDF")), printerList(kThree, kDefault)});
    TPrinterSelect form(-1, printers.hooks());
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Calls the button's slot directly instead of clicking it.
    form.SpeedButton1Click();

    QCOMPARE(printers.waits, 1);
    QVERIFY(printers.waitEnded);
    // Only the missing tool is known to end before the wait begins.
    if (script.isEmpty())
        QVERIFY(printers.doneAtOnce);
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().icon, QMessageBox::Critical);
    const QString prefix = QStringLiteral("The printer tool system-config-printer could not be started: ");
    QVERIFY2(messages.first().text.startsWith(prefix) && messages.first().text.contains(reason),
             qPrintable(messages.first().text));
    QCOMPARE(printers.queries, 2);
    QCOMPARE(entries(form.AllPrinters), kThree);
    QCOMPARE(selectedRow(form.AllPrinters), 2); // the printer in use in its new place
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(form.isVisible());
}

// A print server that does not answer says nothing about the printers installed: no
// offer of the printer tool, one message instead.
void TestPrinterSelect::silentPrintServer()
{
    // A print system that did not answer; the other fields keep their defaults.
    InstalledPrinters silent;
    silent.answered = false;
    Script script({silent});
    TPrinterSelect form(1, script.hooks());
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().icon, QMessageBox::Critical);
    // Only this one message appears: there is no question, so no answer needs queueing.
    QCOMPARE(messages.first().text, QString::fromLatin1(kPrinterListSilent));
    QCOMPARE(form.StaticText1->text(), QStringLiteral("No Printer Installed"));
    QCOMPARE(form.AllPrinters->count(), 0);
    QVERIFY(!form.BitBtn1->isEnabled());
    // No wait, so the printer tool was never offered or started.
    QCOMPARE(script.waits, 0);
}

// The same with the real query against a print server that takes the connection and
// never answers; the dialog runs in a child process pointed at that server.
void TestPrinterSelect::silentRealPrintServer()
{
    // A nonzero port shows the server is listening.
    test::SilentPrintServer server;
    QVERIFY(server.port() != 0);
    // Runs this program again in child mode, pointed at the server through its environment, with a
    // limit of 20000.
    const test::ChildResult child = test::runSelf(QString::fromLatin1(kSelectWithSilentServer),
                                                  test::printServerEnvironment(server.address()), 20000);
    QVERIFY2(child.finished && child.exitCode == 0, child.transcript().constData());
    QVERIFY2(child.said("text=No Printer Installed"), child.transcript().constData());
    QVERIFY2(child.said("entries=0"), child.transcript().constData());
    QVERIFY2(child.said("ok=disabled"), child.transcript().constData());
    QVERIFY2(child.said("messages=1"), child.transcript().constData());
    // Newlines become spaces, the same way main reports each message as one line.
    QVERIFY2(child.said("message=" + QByteArray(kPrinterListSilent).replace('\n', ' ')),
             child.transcript().constData());
    // The child's query did reach the server, so the silence came from it.
    QVERIFY(server.connections() > 0);
}

void TestPrinterSelect::realPrinters()
{
    // The Script has no lists; its askPrinters is replaced below by the real query.
    Script script; // only for the calls to the main window
    TPrinterSelect::Hooks hooks = script.hooks();
    hooks.askPrinters = [] { return installedPrinters(); };
    TPrinterSelect form(-1, hooks);
    const QStringList listed = entries(form.AllPrinters);
    // Needs a print queue named PDF; the failure text from printQueueMissing explains its absence.
    QVERIFY2(listed.contains(QStringLiteral("PDF")), qPrintable(test::printQueueMissing()));
    // The printer in use must be one of the real entries, compared regardless of case.
    QVERIFY(listed.contains(form.StaticText1->text(), Qt::CaseInsensitive));
    QVERIFY(form.BitBtn1->isEnabled());
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const int pdf = int(listed.indexOf(QStringLiteral("PDF")));
    form.AllPrinters->setCurrentRow(pdf);
    form.BitBtn1->click();
    QCOMPARE(script.applied, (QList<Script::Applied>{{pdf, QStringLiteral(" PDF")}}));
    QCOMPARE(storedPrinter(), std::optional<qint32>(pdf));
}

// The dialog keeps its place in its own section, under the rule of SaveAllSettings.
void TestPrinterSelect::placement()
{
    // SaveAllSettings is stored under the local machine root, while the dialog's place is kept
    // under the current user in the key from FormPlacement::keyPath.
    QVERIFY(RegKey(RegRoot::LocalMachine, kProgramKey).writeBool(QStringLiteral("SaveAllSettings"), true));
    const RegKey key(RegRoot::CurrentUser, FormPlacement::keyPath(QStringLiteral("TarnwickPrinterSelect")));
    Script script({printerList(kThree, kDefault)});
    QRect placed;
    {
        TPrinterSelect form(-1, script.hooks());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // A move of 17 by 9 makes the stored place differ from where the dialog first appeared.
        form.move(form.pos() + QPoint(17, 9));
        placed = form.geometry();
        // The place is stored even on Cancel; the block ends here so the dialog is destroyed
        // before the key is read.
        form.BitBtn2->click();
    }
    QCOMPARE(key.readInteger(QStringLiteral("Left")), std::optional<qint32>(placed.x()));
    QCOMPARE(key.readInteger(QStringLiteral("Top")), std::optional<qint32>(placed.y()));
    // A new dialog starts at the place the first one left.
    TPrinterSelect again(-1, script.hooks());
    QCOMPARE(again.geometry().topLeft(), placed.topLeft());
}

int main(int argc, char* argv[])
{
    // Child mode, started by silentRealPrintServer; it runs instead of the tests.
    if (argc > 1 && qstrcmp(argv[1], kSelectWithSilentServer) == 0) {
        // The child of silentRealPrintServer: opens the dialog over the real query and reports.
        QApplication app(argc, argv);
        ui::testing::setHeadless(true);
        {
            TPrinterSelect::Hooks hooks;
            // The real query, given 500 as its limit, so it runs out against the silent server.
            hooks.askPrinters = [] { return installedPrinters(500); };
            TPrinterSelect form(-1, hooks);
            // Messages are collected right after construction, before the dialog is destroyed.
            const QList<ui::Message> messages = ui::testing::takeMessages();
            test::childSays(qPrintable(QStringLiteral("text=") + form.StaticText1->text()));
            test::childSays(qPrintable(QStringLiteral("entries=%1").arg(form.AllPrinters->count())));
            test::childSays(form.BitBtn1->isEnabled() ? "ok=enabled" : "ok=disabled");
            test::childSays(qPrintable(QStringLiteral("messages=%1").arg(messages.size())));
            for (const ui::Message& message : messages)
                test::childSays(qPrintable(QStringLiteral("message=") + QString(message.text).replace(u'\n', u' ')));
        }
        // The query that ran out of time still waits inside the print system: leave at once.
        std::_Exit(0);
    }
    // Normal mode: runs every test slot through QTest.
    QApplication app(argc, argv);
    TestPrinterSelect test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_prnselect.moc"
