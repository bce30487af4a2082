// The main window on a real catalogue file and a real settings folder.
#include "catalogue/CatalogueQuery.h"
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "scan/CatalogueWriter.h"
#include "setup/PaperFormats.h"
#include "setup/PrinterList.h"
#include "support/ChildProcess.h"
#include "support/MainWindowFixture.h"
#include "support/PrintServerProxy.h"
#include "support/TestSupport.h"
#include "ui/ColorSwatch.h"
#include "ui/Dialogs.h"
#include "ui/MainFormU.h"
#include "ui/PagePreview.h"
#include "ui/StatusLamp.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cstdlib>

using namespace tarnwick;

namespace {

// Builds a catalogue record with volume, disk, artist and title set and a fixed file size of 1000.
// No other field is set here.
catalogue::Record track(const QString& volume, const QString& disk, const QString& artist, const QString& title)
{
    catalogue::Record r;
    r[catalogue::Volume] = volume;
    r[catalogue::Disk] = disk;
    r[catalogue::Artist] = artist;
    r[catalogue::Title] = title;
    r[catalogue::Filesize] = QStringLiteral("1000");
    return r;
}

// Volumes A (disks 2, 1, 2, 3), B, C and one whose name holds double quotes.
QList<catalogue::Record> sampleTracks()
{
    // Volume A lists its disks as 2, 1, 2, 3, out of order and with a repeat, so the tests can
    // check that its disk list comes back as 1, 2, 3.
    return {
        track("A", "2", "Zed", "One"),
        track("A", "1", "Abel", "Two"),
        track("A", "2", "Mira", "Three"),
        track("A", "3", "Oslo", "Four"),
        track("B", "1", "Abel", "Five"),
        track("C", "1", "Quinn", "Six"),
        track("Live \"Unplugged\"", "1", "Rhea", "Seven"),
        track("Live \"Unplugged\"", "2", "Rhea", "Eight"),
    };
}

// Writes the records to a new catalogue file, passing the true flag to scan::writeRecords as
// given. A failure marks the current test failed and shows the writer's error text.
void writeCatalogue(const QString& path, const QList<catalogue::Record>& records)
{
    QString error;
    QVERIFY2(scan::writeRecords(path, records, true, &error), qPrintable(error));
}

// Stores the catalogue's folder, with a trailing slash, and its file name as two separate values
// under the sibling key. startsOnTheSiblingsCatalogue shows that the window opens the file named
// there.
void pointSiblingAt(const QString& path)
{
    RegKey sibling(RegRoot::LocalMachine, kSiblingKey);
    const QFileInfo info(path);
    QVERIFY(sibling.writeString(QStringLiteral("LastDatabasePath"), info.absolutePath() + u'/'));
    QVERIFY(sibling.writeString(QStringLiteral("LastDatabase"), info.fileName()));
}

void store(const QString& name, const QVariant& value)
{
    RegKey key(RegRoot::LocalMachine, kProgramKey);
    bool ok = false;
    switch (value.typeId()) {
    case QMetaType::Bool: ok = key.writeBool(name, value.toBool()); break;
    case QMetaType::Int: ok = key.writeInteger(name, value.toInt()); break;
    case QMetaType::Double: ok = key.writeFloat(name, value.toDouble()); break;
    default: ok = key.writeString(name, value.toString()); break;
    }
    QVERIFY2(ok, qPrintable(name));
}

// Selects an entry the way a user would. The exact, case-sensitive match is made current, and
// textActivated is emitted by hand because setCurrentIndex alone does not emit it. A missing entry
// fails the test and shows the text.
void choose(QComboBox* box, const QString& text)
{
    const int at = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    QVERIFY2(at >= 0, qPrintable(text));
    box->setCurrentIndex(at);
    Q_EMIT box->textActivated(text);
}

// Collects every item text of a combo box, in order, so whole lists can be compared.
QStringList entries(const QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void startsOnTheSiblingsCatalogue();
    void volumeListIsWholeBeforeItIsUsed_data();
    void volumeListIsWholeBeforeItIsUsed();
    void firstStartUsesDefaults();
    void storedSettingsAreApplied();
    void volumeAndDiskChoiceComposeStatements();
    void typedVolumeHasNoDisks();
    void volumeWithQuotesListsItsDisks();
    void inputLockDisablesAndReleases();
    void openSwitchesCatalogue();
    void openRefusedKeepsCatalogue();
    void unreadableCatalogueAtStartIsReported();
    void unparseableSettingsFileFallsBackToDefaults();
    void settingsInAnsiAndBrokenLinesAreReportedOnce();
    void popupMenuShowsViewMarks();
    void splashGoesOnFirstTickAfterShow();
    void closeSavesPlacementOnlyWhenOn();
    void failedPlacementWriteIsReportedAndCloses();
    void menuItems_data();
    void menuItems();
    void toolBarButtons_data();
    void toolBarButtons();
    void statusFields_data();
    void statusFields();
    void minimumSize();
    void showsBeforeSilentPrintServerAnswers();
    void printerLineFillsWhenTheServerAnswers_data();
    void printerLineFillsWhenTheServerAnswers();

private:
    std::unique_ptr<TForm1> startWindow();

    // Each test gets its own settings home, so values stored by one test never reach the next.
    std::unique_ptr<test::TempSettingsHome> m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_catalogue;
    // Digest of the catalogue taken before any window runs; cleanup compares the file against it.
    QByteArray m_digest;
};

// Runs before every test. It creates a fresh settings home and temp folder, writes the sample
// catalogue, points the sibling key at it, records its digest and turns on headless mode. The
// tests then read messages with takeMessages and feed file names with queueFileName.
void TestMainWindow::init()
{
    m_home = std::make_unique<test::TempSettingsHome>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_catalogue = m_dir->filePath(QStringLiteral("data.db"));
    writeCatalogue(m_catalogue, sampleTracks());
    pointSiblingAt(m_catalogue);
    m_digest = test::fileDigest(m_catalogue);
    ui::testing::setHeadless(true);
}

void TestMainWindow::cleanup()
{
    // Headless mode is switched off before the digest check, so it is off even when that check
    // fails and leaves cleanup early.
    ui::testing::setHeadless(false);
    // Whatever the window ran, the catalogue is only ever read.
    QCOMPARE(test::fileDigest(m_catalogue), m_digest);
    // The temp folder and settings home are released here; the next init creates new ones.
    m_dir.reset();
    m_home.reset();
}

// Returns a window only after it has opened its start catalogue and both the volume list and the
// printer list are complete. Otherwise it returns null, which every caller turns into a failure
// through QVERIFY(w).
std::unique_ptr<TForm1> TestMainWindow::startWindow()
{
    auto window = std::make_unique<TForm1>();
    if (!window->OpenCatalogueAtStart() || !test::waitForVolumeList(*window) || !test::waitForPrinters(*window))
        return nullptr;
    return window;
}

void TestMainWindow::startsOnTheSiblingsCatalogue()
{
    auto w = startWindow();
    QVERIFY(w);
    QCOMPARE(w->state().activeDatabase, m_catalogue);
    // With default settings the start statement selects all columns, names the table by its full
    // file path in double quotes and sorts by artist.
    QCOMPARE(w->edtSQL->text(),
             QStringLiteral("SELECT * FROM \"") + m_catalogue + QStringLiteral("\" ORDER BY Artist"));
    QCOMPARE(entries(w->ComboBox1), QStringList({"All Volumes", "A", "B", "C", "Live \"Unplugged\""}));
    QCOMPARE(w->ComboBox1->currentText(), QStringLiteral("All Volumes"));
    // The count is of volume names without the All Volumes entry: A, B, C and the quoted one make
    // 4.
    QCOMPARE(w->StaticText1->text(), QStringLiteral(" Number of CD's: 4 "));
    QCOMPARE(w->windowTitle(), QStringLiteral("Olvenar CD - Tarnwick  [Active Database: ") + m_catalogue + u']');
    // While All Volumes is chosen, the disk list holds only its first entry and is disabled.
    QCOMPARE(entries(w->ComboBox3), QStringList({"All Disks"}));
    QVERIFY(!w->ComboBox3->isEnabled());
    QCOMPARE(w->Lamp->frame(), 1);
    QCOMPARE(w->StaticText5->text(), QStringLiteral("Ready"));
    // A normal start must raise no message at all.
    QVERIFY(ui::testing::takeMessages().isEmpty());
}

// Nothing is stored in the fresh settings home, so every value checked here is the program's
// default.
void TestMainWindow::firstStartUsesDefaults()
{
    auto w = startWindow();
    QVERIFY(w);
    const MainState& s = w->state();
    QVERIFY(w->ToolBar1->isVisibleTo(w.get()));
    // With the SQL item checked GroupBox1 is 81 high, and storedSettingsAreApplied expects 46 when
    // SQL is stored off. GroupBox3 is 40 with page info off and 66 in popupMenuShowsViewMarks,
    // where it is on.
    QCOMPARE(w->GroupBox1->height(), 81);
    QCOMPARE(w->GroupBox3->height(), 40);
    QVERIFY(w->Toolbar2->isChecked() && w->SQL1->isChecked() && !w->PrinterPageInfo1->isChecked());
    QVERIFY(w->Gridlines1->isChecked() && w->PrintDuplicates1->isChecked());
    QVERIFY(!w->MakePrettyNames1->isChecked() && !w->WordWrap1->isChecked());
    QVERIFY(w->CheckBox1->isChecked() && w->CheckBox2->isChecked());
    QCOMPARE(s.fontName, QStringLiteral("Arial"));
    QCOMPARE(s.fontSize, 5);
    QCOMPARE(s.fontColor, RgbColor(0));
    // Colours are kept as plain integers: 0 is black and 16777215 (0xFFFFFF) is white. Panel2
    // shows the background colour and Panel3 the font colour.
    QCOMPARE(s.backgroundColor, RgbColor(16777215));
    QCOMPARE(w->Panel2->color(), QColor(Qt::white));
    QCOMPARE(w->Panel3->color(), QColor(Qt::black));
    QCOMPARE(QList<int>({s.marginLeft, s.marginTop, s.marginRight, s.marginBottom}), QList<int>({7, 10, 50, 80}));
    QVERIFY(!s.lineNumbering);
    QCOMPARE(s.leadingBlanks, 0);
    QVERIFY(s.middleLineVisible);
    QVERIFY(w->btnArrow->isChecked() && !w->btnZoom->isChecked());
    QVERIFY(!s.wheelScrolls);
    QCOMPARE(s.wheelFactor, 5);
    QCOMPARE(s.promptMode, 2);
    QVERIFY(s.beep);
    QCOMPARE(s.reportPaperSize, 9);
    QCOMPARE(w->StaticText4->text(), QStringLiteral("Paperformat: A4 (210x297 mm) "));
    QVERIFY(s.backgroundPicturePath.isEmpty());
    QCOMPARE(s.rememberedZoom, 100);

    // The expected printer depends on the machine. With no printer installed the index is -2 and
    // the line reads "No Printer Installed"; otherwise the index is -1 and the line shows the
    // default printer's name.
    const InstalledPrinters printers = installedPrinters();
    if (printers.isEmpty()) {
        QCOMPARE(s.printerIndex, -2);
        QCOMPARE(w->StaticText6->text(), QStringLiteral("No Printer Installed"));
    } else {
        QCOMPARE(s.printerIndex, -1);
        QCOMPARE(w->StaticText6->text(), printers.defaultName);
    }
}

// Every value is stored before the window exists, so the window reads all of them during its
// start.
void TestMainWindow::storedSettingsAreApplied()
{
    store(QStringLiteral("PagePrint"), false);
    store(QStringLiteral("SQL"), false);
    store(QStringLiteral("Toolbar"), false);
    store(QStringLiteral("Pointer"), true);
    store(QStringLiteral("WheelZoom"), false);
    store(QStringLiteral("WheelFactor"), 25);
    store(QStringLiteral("SortOnArtist"), false);
    store(QStringLiteral("PrintDuplicates"), false);
    store(QStringLiteral("PrettyNames"), true);
    // The margins are stored as doubles and come back as headerHeightMm and footerHeightMm.
    store(QStringLiteral("TopMargin"), 2.5);
    store(QStringLiteral("BottomMargin"), 0.0);
    store(QStringLiteral("FontColor"), 255);
    store(QStringLiteral("BackGroundColor"), 0xff0000);
    store(QStringLiteral("Left"), 12);
    store(QStringLiteral("Font"), QStringLiteral("Liberation Serif"));
    store(QStringLiteral("PrintLine"), false);
    store(QStringLiteral("BackGroundPictureName"), QStringLiteral("/pictures/case.jpg"));
    // A picture name is stored but BackGroundPicture is false, so the state's picture path is
    // expected to stay empty.
    store(QStringLiteral("BackGroundPicture"), false);
    store(QStringLiteral("PromptMode"), 1);
    // PaperFormat 19 is expected to come out as report paper size 1, which the test's own note
    // calls Letter.
    store(QStringLiteral("PaperFormat"), 19);

    auto w = startWindow();
    QVERIFY(w);
    const MainState& s = w->state();
    QCOMPARE(w->GroupBox3->height(), 40);
    // Only GroupBox1 shrinks, because SQL is stored off; GroupBox3 keeps 40 since page info is
    // still off.
    QCOMPARE(w->GroupBox1->height(), 46);
    QVERIFY(!w->ToolBar1->isVisibleTo(w.get()));
    QVERIFY(!w->Toolbar2->isChecked() && !w->SQL1->isChecked() && !w->PrinterPageInfo1->isChecked());
    // Pointer true checks the zoom button instead of the arrow, and WheelZoom false turns
    // wheelScrolls on.
    QVERIFY(w->btnZoom->isChecked() && !w->btnArrow->isChecked());
    QVERIFY(s.wheelScrolls);
    QCOMPARE(s.wheelFactor, 25);
    // SortOnArtist drives the menu item named Gridlines1 and CheckBox1 together. PrintDuplicates
    // drives its own menu item and CheckBox2.
    QVERIFY(!s.sortOnArtist && !w->Gridlines1->isChecked() && !w->CheckBox1->isChecked());
    QVERIFY(!s.printDuplicates && !w->PrintDuplicates1->isChecked() && !w->CheckBox2->isChecked());
    QVERIFY(w->MakePrettyNames1->isChecked());
    QCOMPARE(s.headerHeightMm, 2.5);
    QCOMPARE(s.footerHeightMm, 0.0);
    // The low byte of a colour integer is red: FontColor 255 gives red and BackGroundColor
    // 0xff0000 gives blue.
    QCOMPARE(w->Panel3->color(), QColor(Qt::red));
    QCOMPARE(w->Panel2->color(), QColor(Qt::blue));
    QCOMPARE(s.marginLeft, 12);
    // Only Left was stored, as 12, so marginTop keeps its default of 10.
    QCOMPARE(s.marginTop, 10);
    QCOMPARE(s.fontName, QStringLiteral("Liberation Serif"));
    QVERIFY(!s.middleLineVisible);
    QVERIFY(s.backgroundPicturePath.isEmpty());
    QCOMPARE(s.promptMode, 1);
    QCOMPARE(s.reportPaperSize, 1); // Letter
    // The state holds Letter as width 279.4 and length 215.9, while the status text shows
    // 215.9x279.4.
    QCOMPARE(QSizeF(s.pageWidth, s.pageLength), QSizeF(279.4, 215.9));
    // The decimal separator follows the current locale, so the expected text is chosen by how
    // QLocale formats 215.9.
    QCOMPARE(w->StaticText4->text(), QLocale().toString(215.9).contains(u',')
                                         ? QStringLiteral("Paperformat: Letter (215,9x279,4 mm) ")
                                         : QStringLiteral("Paperformat: Letter (215.9x279.4 mm) "));

    // With sorting off the all-volumes statement has no ORDER BY.
    choose(w->ComboBox1, QStringLiteral("B"));
    choose(w->ComboBox1, QStringLiteral("All Volumes"));
    // With sorting off the statement names the four columns and nothing else. With sorting on, the
    // same column list ends in ORDER BY Artist, unlike the SELECT * statement shown at start.
    QCOMPARE(w->edtSQL->text(), QStringLiteral("SELECT Volume,Disk,Artist,Title FROM \"") + m_catalogue + u'"');
}

// Every choice rewrites the SQL line from one column list. Choosing a volume adds a Volume
// condition, choosing a disk adds a Disk condition joined with AND, and ORDER BY Artist follows
// because sorting is on by default.
void TestMainWindow::volumeAndDiskChoiceComposeStatements()
{
    auto w = startWindow();
    QVERIFY(w);
    const QString from = QStringLiteral("SELECT Volume,Disk,Artist,Title FROM \"") + m_catalogue + u'"';

    choose(w->ComboBox1, QStringLiteral("A"));
    // Volume A's disks 2, 1, 2, 3 come back sorted, without the repeat, after the All Disks entry.
    QCOMPARE(entries(w->ComboBox3), QStringList({"All Disks", "1", "2", "3"}));
    QCOMPARE(w->ComboBox3->currentText(), QStringLiteral("All Disks"));
    QVERIFY(w->ComboBox3->isEnabled());
    QCOMPARE(w->edtSQL->text(), from + QStringLiteral(" WHERE Volume=\"A\" ORDER BY Artist"));

    choose(w->ComboBox3, QStringLiteral("2"));
    QCOMPARE(w->edtSQL->text(), from + QStringLiteral(" WHERE Volume=\"A\" AND Disk=\"2\" ORDER BY Artist"));

    // A new volume resets the disk list, so the statement has no Disk condition.
    choose(w->ComboBox1, QStringLiteral("B"));
    QCOMPARE(entries(w->ComboBox3), QStringList({"All Disks", "1"}));
    QCOMPARE(w->edtSQL->text(), from + QStringLiteral(" WHERE Volume=\"B\" ORDER BY Artist"));

    choose(w->ComboBox1, QStringLiteral("All Volumes"));
    // Back on All Volumes the disk list is disabled again and the statement loses its WHERE part.
    QVERIFY(!w->ComboBox3->isEnabled());
    QCOMPARE(w->edtSQL->text(), from + QStringLiteral(" ORDER BY Artist"));
    QCOMPARE(w->Lamp->frame(), 1);
    QVERIFY(ui::testing::takeMessages().isEmpty());
}

// "Ro" names no volume in the catalogue, so the disk list keeps only All Disks, yet the statement
// still filters on the typed name.
void TestMainWindow::typedVolumeHasNoDisks()
{
    auto w = startWindow();
    QVERIFY(w);
    // The window must be shown and exposed before the line edit can take focus and receive key
    // clicks.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->ComboBox1->lineEdit()->setFocus();
    w->ComboBox1->lineEdit()->selectAll();
    QTest::keyClicks(w->ComboBox1->lineEdit(), QStringLiteral("Ro"));
    // Both keys reach the list although every change locks the window for a moment.
    QCOMPARE(w->ComboBox1->currentText(), QStringLiteral("Ro"));
    QCOMPARE(entries(w->ComboBox3), QStringList({"All Disks"}));
    QVERIFY(w->edtSQL->text().endsWith(QStringLiteral(" WHERE Volume=\"Ro\" ORDER BY Artist")));
}

// Inside the statement each double quote in the volume name is doubled. Live "Unplugged" becomes
// "Live ""Unplugged""", and the disk query still finds disks 1 and 2.
void TestMainWindow::volumeWithQuotesListsItsDisks()
{
    auto w = startWindow();
    QVERIFY(w);
    choose(w->ComboBox1, QStringLiteral("Live \"Unplugged\""));
    QCOMPARE(entries(w->ComboBox3), QStringList({"All Disks", "1", "2"}));
    QVERIFY(w->edtSQL->text().endsWith(QStringLiteral(" WHERE Volume=\"Live \"\"Unplugged\"\"\" ORDER BY Artist")));
    QVERIFY(ui::testing::takeMessages().isEmpty());
}

void TestMainWindow::inputLockDisablesAndReleases()
{
    auto w = startWindow();
    QVERIFY(w);
    // A lock disables both combo boxes, the preview, both group boxes, the tool bar and the menu
    // action of each of the four top menus.
    w->EnableControls(false);
    for (QWidget* c : {static_cast<QWidget*>(w->ComboBox1), static_cast<QWidget*>(w->ComboBox3),
                       static_cast<QWidget*>(w->QRPreview1), static_cast<QWidget*>(w->GroupBox3),
                       static_cast<QWidget*>(w->GroupBox1), static_cast<QWidget*>(w->ToolBar1)})
        QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
    for (QMenu* m : {w->File1, w->Settings1, w->View1, w->Help1})
        QVERIFY2(!m->menuAction()->isEnabled(), qPrintable(m->objectName()));

    w->EnableControls(true);
    QVERIFY(w->ComboBox1->isEnabled() && w->ToolBar1->isEnabled() && w->File1->menuAction()->isEnabled());
    // A release re-enables the controls, but the disk list stays disabled while All Volumes is
    // current.
    QVERIFY(!w->ComboBox3->isEnabled()); // "All Volumes" chosen

    choose(w->ComboBox1, QStringLiteral("A"));
    w->EnableControls(false);
    w->EnableControls(true);
    // With volume A current, a lock followed by a release enables the disk list.
    QVERIFY(w->ComboBox3->isEnabled());
}

void TestMainWindow::openSwitchesCatalogue()
{
    auto w = startWindow();
    QVERIFY(w);
    const QString other = m_dir->filePath(QStringLiteral("jazz.db"));
    writeCatalogue(other, {track("J1", "1", "Ann", "T"), track("J2", "1", "Bo", "U")});
    const QString sqlBefore = w->edtSQL->text();

    // The queued name answers the next file dialog, so triggering Open1 opens jazz.db without any
    // user input.
    ui::testing::queueFileName(other);
    w->Open1->trigger();
    QCOMPARE(w->state().activeDatabase, other);
    QCOMPARE(entries(w->ComboBox1), QStringList({"All Volumes", "J1", "J2"}));
    QCOMPARE(w->StaticText1->text(), QStringLiteral(" Number of CD's: 2 "));
    QVERIFY(w->windowTitle().endsWith(QStringLiteral(" [Active Database: ") + other + u']'));
    QCOMPARE(w->edtSQL->text(), sqlBefore); // names the previous table until the next choice
    // The query's database folder becomes the new file's folder, which here is the same temp
    // folder.
    QCOMPARE(w->query().databaseFolder(), m_dir->path());

    choose(w->ComboBox1, QStringLiteral("J2"));
    QCOMPARE(entries(w->ComboBox3), QStringList({"All Disks", "1"}));
    QVERIFY(w->edtSQL->text().contains(other));

    // Cancelling the dialog changes nothing.
    w->Open1->trigger();
    // No file name is queued this time, so the dialog returns with nothing chosen.
    QCOMPARE(w->state().activeDatabase, other);
}

// A file of plain text is refused with exactly one message containing "not a database". The active
// catalogue, the title, the five volume entries and volume A's disk list all stay as they were.
void TestMainWindow::openRefusedKeepsCatalogue()
{
    auto w = startWindow();
    QVERIFY(w);
    const QString bogus = m_dir->filePath(QStringLiteral("notes.db"));
    {
        QFile f(bogus);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("these are not the tracks you are looking for\n");
    }
    const QString titleBefore = w->windowTitle();
    ui::testing::queueFileName(bogus);
    w->Open1->trigger();
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().text.contains(QStringLiteral("not a database")), qPrintable(messages.first().text));
    QCOMPARE(w->state().activeDatabase, m_catalogue);
    QCOMPARE(w->windowTitle(), titleBefore);
    QCOMPARE(w->ComboBox1->count(), 5);
    choose(w->ComboBox1, QStringLiteral("A"));
    // The old catalogue still answers: volume A lists All Disks and its three disks.
    QCOMPARE(w->ComboBox3->count(), 4);
}

// The volume list's records arrive after the window is shown. Whoever opens the list
// before they have been taken in finds it whole: the window takes them in first. A build
// started meanwhile runs on "All Volumes" and the list is taken in after it, leaving the
// build's record count shown.
void TestMainWindow::volumeListIsWholeBeforeItIsUsed_data()
{
    QTest::addColumn<QString>("use");
    QTest::newRow("popup") << "popup";
    QTest::newRow("F4") << "F4";
    QTest::newRow("Alt+Down") << "Alt+Down";
    // This row is named "build" but passes "preview", the value the final check uses to skip the
    // CD count.
    QTest::newRow("build") << "preview";
}

void TestMainWindow::volumeListIsWholeBeforeItIsUsed()
{
    QFETCH(QString, use);
    // The window is built directly rather than through startWindow, so nothing has waited for the
    // volume list yet.
    auto w = std::make_unique<TForm1>();
    QVERIFY(w->OpenCatalogueAtStart());
    w->show();
    // No window message has run since: the list shows its first entry only.
    QVERIFY(!w->volumeListComplete());
    QCOMPARE(entries(w->ComboBox1), QStringList{"All Volumes"});

    const QStringList whole{"All Volumes", "A", "B", "C", "Live \"Unplugged\""};
    if (use == QLatin1String("popup")) {
        // showPopup must take the records in before the view opens. The view's model already holds
        // all five rows, and closing it leaves All Volumes current.
        w->ComboBox1->showPopup();
        QCOMPARE(w->ComboBox1->view()->model()->rowCount(), whole.size());
        w->ComboBox1->hidePopup();
        QCOMPARE(w->ComboBox1->currentIndex(), 0);
    } else if (use.startsWith(u'F') || use.startsWith(u'A')) {
        // The keys that open the list (the window's own shortcuts, the arrows among
        // them, never reach it).
        w->ComboBox1->setFocus();
        if (use == QLatin1String("F4"))
            QTest::keyClick(w->ComboBox1, Qt::Key_F4);
        else
            QTest::keyClick(w->ComboBox1, Qt::Key_Down, Qt::AltModifier);
        // Taken in as the key arrived, before any window message ran.
        QCOMPARE(entries(w->ComboBox1), whole);
        // The popup itself appears later than the list is filled, so its visibility is polled.
        QTRY_VERIFY(w->ComboBox1->view()->isVisible());
        w->ComboBox1->hidePopup();
    } else {
        // The build needs only "All Volumes"; the list is taken in after it.
        w->PreviewClick();
        // The first wait is for the build to end and the second for the list, which is taken in
        // only after the build.
        QTRY_VERIFY(test::isIdle(*w));
        QTRY_VERIFY(w->volumeListComplete());
        // After a build the count label shows the records found rather than the number of CDs.
        // That is why the CD-count check below skips this row.
        QVERIFY(w->StaticText1->text().startsWith(QStringLiteral("Records Found: ")));
    }
    QVERIFY(w->volumeListComplete());
    QCOMPARE(entries(w->ComboBox1), whole);
    // The other rows took the list in without a build, so the label shows the CD count.
    if (use != QLatin1String("preview"))
        QCOMPARE(w->StaticText1->text(), QStringLiteral(" Number of CD's: 4 "));
    QVERIFY(ui::testing::takeMessages().isEmpty());
}

void TestMainWindow::unreadableCatalogueAtStartIsReported()
{
    const QString missing = m_dir->filePath(QStringLiteral("gone/data.db"));
    // The sibling key now names a file inside a folder that does not exist.
    pointSiblingAt(missing);
    TForm1 w;
    QVERIFY(!w.OpenCatalogueAtStart());
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().text.contains(missing), qPrintable(messages.first().text));
    // The failed start creates neither the folder nor the file.
    QVERIFY(!QFile::exists(missing));
}

void TestMainWindow::unparseableSettingsFileFallsBackToDefaults()
{
    // Without a readable settings file the catalogue key is unknown too: the program
    // opens data.db in the current folder, with every setting at its default.
    const QByteArray garbage("\x01\x02 not a settings file \xff\xfe");
    // The settings home's system.reg is replaced with bytes that do not form a settings file.
    m_home->writeFile(QStringLiteral("system.reg"), garbage);
    const QString previousFolder = QDir::currentPath();
    // The current folder becomes the temp folder, so the fallback data.db is the sample catalogue
    // written by init.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    {
        auto w = startWindow();
        // The previous current folder is restored before any check, because a failing check would
        // return and leave it changed.
        QDir::setCurrent(previousFolder);
        QVERIFY(w);
        QCOMPARE(w->state().activeDatabase, QStringLiteral("data.db"));
        QCOMPARE(w->ComboBox1->count(), 5);
        // The user is told which file could not be read.
        const QList<ui::Message> messages = ui::testing::takeMessages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().text.contains(m_home->settingsFolder() + QStringLiteral("/system.reg")),
                 qPrintable(messages.first().text));
        QCOMPARE(w->state().fontSize, 5);
        QVERIFY(w->Toolbar2->isChecked());
        // The window is closed inside the block, so whatever close writes has happened before the
        // file is compared.
        w->close();
    }
    // The unreadable file is left byte for byte as it was.
    QCOMPARE(m_home->readFile(QStringLiteral("system.reg")), garbage);
}

// A settings file from a system whose code page is not UTF-8, with one line that
// cannot be read: the other values, the accented one included, are read; the broken
// line is reported once at start, naming the file and the line, and the start goes on.
void TestMainWindow::settingsInAnsiAndBrokenLinesAreReportedOnce()
{
    // The program's section holds a picture path with a byte that is not valid UTF-8, an empty
    // PrettyNames value, FontSize 9 and a NumberOfSpaces dword of 7fffffff. The second section
    // points the sibling key at the temp catalogue. CRLF line ends are used throughout.
    const QByteArray file = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick]\r\n"
                            "\"BackGroundPictureName\"=\"/home/ren\xe9/pic.jpg\"\r\n"
                            "\"PrettyNames\"=\r\n"
                            "\"FontSize\"=dword:00000009\r\n"
                            "\"NumberOfSpaces\"=dword:7fffffff\r\n\r\n"
                            "[HKEY_LOCAL_MACHINE\\Software\\Varnhold\\Dravlin]\r\n"
                            "\"LastDatabasePath\"=\"" +
                            QFile::encodeName(m_dir->path()) + "/\"\r\n\"LastDatabase\"=\"data.db\"\r\n";
    m_home->writeFile(QStringLiteral("system.reg"), file);
    TForm1 w;
    // An ordinary shown widget is handed to the window as its splash, to see whether the start
    // hides it before reporting.
    QPointer<QWidget> splash = new QWidget;
    splash->show();
    w.SetSplash(splash);
    QVERIFY(w.OpenCatalogueAtStart());
    QVERIFY(!splash->isVisible()); // the message does not sit under the splash window
    delete splash;
    // The byte that is not valid UTF-8 must come back as the accented character in the expected
    // path.
    QCOMPARE(w.state().backgroundPicturePath, QStringLiteral("/home/ren\u00e9/pic.jpg"));
    QCOMPARE(w.state().fontSize, 9);
    QCOMPARE(w.state().activeDatabase, m_catalogue);
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    // PrettyNames sits on the file's fifth line (REGEDIT4, blank line, section header, picture
    // path, PrettyNames), which is where the expected 5 comes from. The same single message also
    // carries the note that NumberOfSpaces takes its default.
    QVERIFY2(messages.first().text.contains(m_home->settingsFolder() + QStringLiteral("/system.reg")) &&
                 messages.first().text.contains(QLatin1String("PrettyNames")) &&
                 messages.first().text.contains(QLatin1String("5")) &&
                 messages.first().text.contains(QLatin1String("\"NumberOfSpaces\" takes its default")),
             qPrintable(messages.first().text));
    // The refused NumberOfSpaces value leaves leadingBlanks at its default of 0.
    QCOMPARE(w.state().leadingBlanks, 0);
    // Reported once: a second window of the same run says nothing more.
    TForm1 again;
    QVERIFY(again.OpenCatalogueAtStart());
    QVERIFY(ui::testing::takeMessages().isEmpty());
    // Neither start rewrites the settings file.
    QCOMPARE(m_home->readFile(QStringLiteral("system.reg")), file);
}

void TestMainWindow::popupMenuShowsViewMarks()
{
    store(QStringLiteral("SQL"), false);
    store(QStringLiteral("PagePrint"), true);
    auto w = startWindow();
    QVERIFY(w);
    // aboutToShow is emitted by hand, which makes the popup menu set its marks from the current
    // view: toolbar checked, SQL unchecked, page info checked.
    Q_EMIT w->PopupMenu2->aboutToShow();
    QVERIFY(w->Toolbar3->isChecked());
    QVERIFY(!w->SQL2->isChecked());
    QVERIFY(w->PageandPrinterInfo1->isChecked());
    // With page info on, GroupBox3 grows to 66 and shows both the printer and the page labels,
    // while the SQL line stays hidden.
    QCOMPARE(w->GroupBox3->height(), 66);
    QVERIFY(w->StaticText6->isVisibleTo(w.get()) && w->StaticText4->isVisibleTo(w.get()));
    QVERIFY(!w->edtSQL->isVisibleTo(w.get()));
}

void TestMainWindow::splashGoesOnFirstTickAfterShow()
{
    auto w = startWindow();
    QVERIFY(w);
    QPointer<QWidget> splash = new QWidget;
    w->SetSplash(splash);
    // SetSplash starts the splash timer at 1000 ms.
    QCOMPARE(w->SplashTimer->interval(), 1000);
    QVERIFY(w->SplashTimer->isActive());

    // The slot is called directly rather than by the timer. While the window is hidden, a tick
    // shortens the interval to 500 ms and keeps the splash.
    w->SplashTimerTimer(); // the window is not visible yet
    QCOMPARE(w->SplashTimer->interval(), 500);
    QVERIFY(splash);
    QVERIFY(w->SplashTimer->isActive());

    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Once the window is shown, a later tick deletes the splash, which nulls the QPointer, and
    // stops the timer.
    QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), 2000);
    QVERIFY(!w->SplashTimer->isActive());
    QVERIFY(!w->splash());
}

// With SaveAllSettings absent, closing writes nothing to user.reg. Once it is stored as true,
// closing saves both combo box texts and the window width under a per-user section whose path
// contains tst_mainwindow.
void TestMainWindow::closeSavesPlacementOnlyWhenOn()
{
    {
        auto w = startWindow();
        QVERIFY(w);
        choose(w->ComboBox1, QStringLiteral("A"));
        w->close();
        QVERIFY(m_home->readFile(QStringLiteral("user.reg")).isEmpty()); // SaveAllSettings absent
    }
    store(QStringLiteral("SaveAllSettings"), true);
    {
        auto w = startWindow();
        QVERIFY(w);
        choose(w->ComboBox1, QStringLiteral("A"));
        choose(w->ComboBox3, QStringLiteral("3"));
        w->close();
    }
    const QString section = QStringLiteral("Software\\tst_mainwindow\\TarnwickMain");
    const RegKey key(RegRoot::CurrentUser, section);
    QCOMPARE(key.readString(QStringLiteral("ComboBox1.Text")), std::optional<QString>(QStringLiteral("A")));
    QCOMPARE(key.readString(QStringLiteral("ComboBox3.Text")), std::optional<QString>(QStringLiteral("3")));
    QVERIFY(key.readInteger(QStringLiteral("Width")).has_value());
}

void TestMainWindow::failedPlacementWriteIsReportedAndCloses()
{
    // SaveAllSettings is on, so closing tries to write the placement.
    store(QStringLiteral("SaveAllSettings"), true);
    // A folder where the per-user settings file should be: no write can replace it.
    QVERIFY(QDir().mkpath(m_home->settingsFolder() + QStringLiteral("/user.reg")));
    auto w = startWindow();
    QVERIFY(w);
    // At start the placement could not be read either, and the user was told.
    const QList<ui::Message> atStart = ui::testing::takeMessages();
    QCOMPARE(atStart.size(), 1);
    QVERIFY2(atStart.first().text.contains(QStringLiteral("user.reg")), qPrintable(atStart.first().text));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // close still returns true and hides the window although the write failed. Its one message
    // names WindowState, and the details name user.reg.
    QVERIFY(w->close());
    QVERIFY(!w->isVisible());
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text, QStringLiteral("Failed to set data for 'WindowState'"));
    QVERIFY2(messages.first().details.contains(QStringLiteral("user.reg")), qPrintable(messages.first().details));
}

// Each row names an action by object name and gives its text with & mnemonics, its shortcut (empty
// when it has none) and whether it is enabled on a newly built window.
void TestMainWindow::menuItems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<bool>("enabled");

    auto row = [](const char* name, const char* caption, QKeySequence shortcut, bool enabled) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(caption) << shortcut << enabled;
    };
    // C is a plain int, so OR-ing it with ALT and a key gives a key code for QKeySequence.
    const int C = Qt::CTRL;
    row("Open1", "&Open...", QKeySequence(C | Qt::Key_O), true);
    row("Textfile1", "&Textfile...", QKeySequence(C | Qt::ALT | Qt::Key_T), true);  // its submenu waits for a build
    row("CSVFile1", "&CSV-File...", QKeySequence(C | Qt::Key_C), true);             // its submenu waits for a build
    row("HTMLFile1", "&HTML-File...", QKeySequence(C | Qt::Key_H), true);           // its submenu waits for a build
    row("ExcelFile1", "&Excel-File...", QKeySequence(C | Qt::Key_E), true);         // its submenu waits for a build
    row("WordFile1", "&Word-File...", QKeySequence(C | Qt::ALT | Qt::Key_W), true); // its submenu waits for a build
    row("PDFFile1", "&PDF-File...", QKeySequence(C | Qt::ALT | Qt::Key_P), true);   // its submenu waits for a build
    row("Importpicture1", "&Import picture...", QKeySequence(C | Qt::Key_I), true);
    row("Preview1", "P&review", QKeySequence(C | Qt::Key_V), true);
    row("PageSetup1", "P&age Setup...", {}, true);
    row("PrinterSettings1", "Printer Settings...", {}, true);
    // Print holds Ctrl+P, while the PDF export uses Ctrl+Alt+P.
    row("Print1", "&Print...", QKeySequence(C | Qt::Key_P), false);
    row("Exit1", "E&xit", QKeySequence(C | Qt::Key_X), true);
    // The sort-by-artist item has the object name Gridlines1, and the other tests reach it by that
    // name.
    row("Gridlines1", "&Sort Artist", {}, true);
    row("PrintDuplicates1", "Print &Duplicates", {}, true);
    row("MakePrettyNames1", "&Make Pretty Names", {}, true);
    row("WordWrap1", "&WordWrap", {}, true);
    row("BackGroundColor1", "&BackGroundColor", QKeySequence(C | Qt::Key_B), true);
    row("FontColor1", "&FontColor", QKeySequence(C | Qt::Key_F), true);
    row("Options1", "Op&tions", QKeySequence(C | Qt::Key_T), true);
    row("Toolbar2", "&Toolbar", {}, true);
    row("SQL1", "&SQL", {}, true);
    // "&&" in an action text shows one literal ampersand.
    row("PrinterPageInfo1", "P&rinter && PageInfo", {}, true);
    row("ZoomtoWidth1", "Zoom to &Width", QKeySequence(C | Qt::Key_W), false);
    row("Zoomtofit1", "&Zoom to fit", QKeySequence(C | Qt::Key_Z), false);
    // Zoom in is bound to the Down key and zoom out to Up, with no modifier.
    row("Zoom101", "Zoom  + 10%", QKeySequence(Qt::Key_Down), false);
    row("Zoom102", "Zoom  -  10%", QKeySequence(Qt::Key_Up), false);
    row("FirstPage1", "&First Page", QKeySequence(C | Qt::Key_PageUp), false);
    row("PreviousPage1", "&Previous Page", QKeySequence(Qt::Key_PageUp), false);
    row("NextPage1", "&Next Page", QKeySequence(Qt::Key_PageDown), false);
    row("LastPage1", "&Last Page", QKeySequence(C | Qt::Key_PageDown), false);
    row("N101", "10%", {}, true);
    row("N2501", "250%", {}, true);
    row("Contents1", "&Contents", QKeySequence(Qt::Key_F1), true);
    row("Index1", "I&ndex", QKeySequence(C | Qt::Key_F1), true);
    row("About1", "&About...", {}, true);
    row("N1002", "100%", {}, true);
    row("ZoomToWidth2", "Zoom To &Width", {}, true);
    row("ZoomToFit2", "Zoom To &Fit", {}, true);
    row("Toolbar3", "&Toolbar", {}, true);
    row("SQL2", "&SQL", {}, true);
    row("PageandPrinterInfo1", "&Page and PrinterInfo", {}, true);
}

void TestMainWindow::menuItems()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QKeySequence, shortcut);
    QFETCH(bool, enabled);
    // Each row builds its own window without opening a catalogue, so only the state set at
    // construction is checked.
    TForm1 w;
    auto* action = w.findChild<QAction*>(name);
    QVERIFY2(action, qPrintable(name));
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->shortcut(), shortcut);
    QCOMPARE(action->isEnabled(), enabled);
}

void TestMainWindow::toolBarButtons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("enabled");
    auto row = [](const char* name, const char* hint, bool enabled) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(hint) << enabled;
    };
    row("btnArrow", "Select normal mousepointer in preview - enables popup-menu", true);
    row("btnZoom", "Select zoom-mousepointer", true);
    row("PrevPage", "Go to previous page - Right click = First page", false);
    row("NextPage", "Go to next page - Right click = Last page", false);
    row("ZoomIn", "Zoom 10% in", false);
    row("ZoomOut", "Zoom 10% out", false);
    row("ZoomToFit", "Zoom To Fit", false);
    row("Preview", "Generate preview", true);
    row("Print", "Print", false);
    row("Setup", "Printer setup", true);
    row("ToolButton3", "Close", true);
    row("SpeedButton1", "Open SQL-Builder to help you with your query", true);
}

void TestMainWindow::toolBarButtons()
{
    QFETCH(QString, name);
    QFETCH(QString, hint);
    QFETCH(bool, enabled);
    TForm1 w;
    // Every button must have the given tooltip and enabled state and a non-null icon.
    auto* button = w.findChild<QToolButton*>(name);
    QVERIFY2(button, qPrintable(name));
    QCOMPARE(button->toolTip(), hint);
    QCOMPARE(button->isEnabled(), enabled);
    QVERIFY(!button->icon().isNull());
}

void TestMainWindow::statusFields_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("text");
    auto row = [](const char* name, const char* hint, const char* text) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(hint) << QString::fromLatin1(text);
    };
    // StaticText1 and StaticText4 are empty on a new window; the others start with fixed texts.
    row("StaticText1", "Shows number of records in preview", "");
    row("StaticText3", "Shows zoompercentage or artist being processed during generating of preview", "No Preview");
    row("StaticText2", "Shows page number, left click is nextpage, right click is previous page", "No Preview");
    row("StaticText5", "Shows status of program during generation of preview", "Ready");
    row("StaticText4", "Shows current page-selection", "");
    row("Label1", "", "&Print volume ");
    row("Label2", "", "&disk");
    row("Label3", "", "&SQL:");
    row("Label4", "", "Background:");
    row("Label5", "", "Font:");
}

void TestMainWindow::statusFields()
{
    QFETCH(QString, name);
    QFETCH(QString, hint);
    QFETCH(QString, text);
    TForm1 w;
    auto* label = w.findChild<QLabel*>(name);
    QVERIFY2(label, qPrintable(name));
    QCOMPARE(label->toolTip(), hint);
    QCOMPARE(label->text(), text);
}

void TestMainWindow::minimumSize()
{
    TForm1 w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A request for 300x200 is held at a minimum size of 630x414. At that size the SQL line is 513
    // wide and the lamp stays 16x16.
    w.resize(300, 200);
    QCOMPARE(w.size(), QSize(630, 414));
    QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("edtSQL"))->width(), 513);
    QCOMPARE(w.findChild<QWidget*>(QStringLiteral("Lamp"))->size(), QSize(16, 16));
}

namespace {
// The argument that makes main run startWithSilentServer in a child process instead of the test
// suite.
const char* const kStartWithSilentServer = "--start-with-silent-print-server";
// While the printer line still shows this text, no printer answer has arrived.
const QString kLineBeforeAnswer = QStringLiteral("No Printer"); // the printer line's form value

// The child of showsBeforeSilentPrintServerAnswers: starts the window as the program does,
// on the parent's settings and catalogue, with a print server that never answers, and
// reports what the user sees.
int startWithSilentServer()
{
    // The child does not go through init, so it turns on headless mode itself.
    ui::testing::setHeadless(true);
    QElapsedTimer sinceStart;
    sinceStart.start();
    {
        // The window lives inside the block so it is destroyed before _Exit. Exit codes 3 and 4
        // tell where the start stopped.
        TForm1 w;
        if (!w.OpenCatalogueAtStart())
            return 3;
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            return 4;
        // For the record only (the checks below are what counts).
        test::childSays(qPrintable(QStringLiteral("shown after %1 ms").arg(sinceStart.elapsed())));
        test::childSays(w.StaticText6->text() == kLineBeforeAnswer ? "shown: printers not known yet"
                                                                   : "shown: printers known");
        // The window's own messages run while the server says nothing.
        int ticks = 0;
        // A 10 ms timer counts event-loop runs. Five ticks while the printer line is unchanged
        // show that the window kept handling events while the server was silent.
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);
        // qWaitFor stops as soon as either condition holds, for at most 20 s. live also requires
        // that the ticks came first and that the line is still unchanged.
        const bool live =
            QTest::qWaitFor([&] { return ticks >= 5 || w.StaticText6->text() != kLineBeforeAnswer; }, 20000) &&
            ticks >= 5 && w.StaticText6->text() == kLineBeforeAnswer;
        test::childSays(live ? "live: yes" : "live: no");
        ticker.stop();
        // Print before the printers are known waits for them, then says why it cannot print.
        w.PrintClick();
        // Newlines in each message become spaces, so the parent can match the message as one
        // transcript line.
        for (const ui::Message& m : ui::testing::takeMessages())
            test::childSays(qPrintable(QStringLiteral("message=") + QString(m.text).replace(u'\n', u' ')));
        test::childSays(qPrintable(QStringLiteral("line=") + w.StaticText6->text()));
        test::childSays(qPrintable(QStringLiteral("index=%1").arg(w.state().printerIndex)));
    }
    // The question to the silent server still waits inside the print system: leave at once.
    std::_Exit(0);
}
} // namespace

// With a print server that takes the connection and never answers, the window is on
// screen and live while the printers are not known yet; the printer line then says that
// none is known, and Print waits for that and says why it prints nothing.
void TestMainWindow::showsBeforeSilentPrintServerAnswers()
{
    // The server accepts connections and never answers. The parent runs itself as a child with the
    // server's address in its environment, allowing 60 s.
    test::SilentPrintServer server;
    QVERIFY(server.port() != 0);
    const test::ChildResult child = test::runSelf(QString::fromLatin1(kStartWithSilentServer),
                                                  test::printServerEnvironment(server.address()), 60000);
    QVERIFY2(child.finished && child.exitCode == 0, child.transcript().constData());
    QVERIFY2(child.said("shown: printers not known yet"), child.transcript().constData());
    QVERIFY2(child.said("live: yes"), child.transcript().constData());
    // The expected message is kPrintServerSilent with its newlines turned into spaces, the way the
    // child writes it.
    QVERIFY2(child.said("message=" + QByteArray(kPrintServerSilent).replace('\n', ' ')),
             child.transcript().constData());
    QVERIFY2(child.said("line=No Printer Installed"), child.transcript().constData());
    QVERIFY2(child.said("index=-2"), child.transcript().constData());
    // At least one connection shows that the child really asked the server.
    QVERIFY(server.connections() > 0);
}

// A print server that answers: the printer line fills with its answer, by the printer
// rule of the stored Printer value, and the stored paper reaches the printer's paper size.
void TestMainWindow::printerLineFillsWhenTheServerAnswers_data()
{
    QTest::addColumn<QString>("storedQueue"); // the queue whose index is stored, or empty
    QTest::addColumn<int>("storedIndex");     // stored as it is when storedQueue is empty; -100: none
    QTest::newRow("nothing stored: the default printer") << QString() << -100;
    QTest::newRow("the second queue stored") << QStringLiteral("PDF-Second") << 0;
    QTest::newRow("past the end of the list: the default printer") << QString() << 99;
}

// The test is skipped when the PDF-Second queue is not set up. The other rows store their index as
// given, or nothing for -100, and expect the default printer with index -1; that includes 99,
// which lies past the end of the list.
void TestMainWindow::printerLineFillsWhenTheServerAnswers()
{
    QFETCH(QString, storedQueue);
    QFETCH(int, storedIndex);
    if (const QString why = test::printQueueMissing(QStringLiteral("PDF-Second")); !why.isEmpty())
        QSKIP(qPrintable(why));
    const InstalledPrinters printers = installedPrinters();
    QVERIFY(printers.answered && !printers.isEmpty());
    int expectedIndex = -1;
    QString expectedLine = printers.defaultName;
    if (!storedQueue.isEmpty()) {
        // The stored index is replaced by the queue's position in the list the server reported, so
        // that row's 0 is never stored.
        storedIndex = int(printers.names.indexOf(storedQueue));
        QVERIFY(storedIndex >= 0);
        expectedIndex = storedIndex;
        expectedLine = storedQueue;
    }
    if (storedIndex != -100)
        store(QStringLiteral("Printer"), storedIndex);
    // PaperFormat 4 is expected to reach both the printer's and the report's paper size as
    // paper::B4.
    store(QStringLiteral("PaperFormat"), 4); // B4

    TForm1 w;
    QVERIFY(w.OpenCatalogueAtStart());
    w.show();
    // The printer line fills only after the server answers, so its text is polled.
    QTRY_COMPARE(w.StaticText6->text(), expectedLine);
    QCOMPARE(w.state().printerIndex, expectedIndex);
    QCOMPARE(w.state().printerPaperSize, int(paper::B4));
    QCOMPARE(w.state().reportPaperSize, int(paper::B4));
}

int main(int argc, char* argv[])
{
    // Started with the child argument, the program runs only the silent-server start and exits;
    // otherwise it runs the whole suite.
    if (argc > 1 && qstrcmp(argv[1], kStartWithSilentServer) == 0) {
        QApplication app(argc, argv);
        return startWithSilentServer();
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true); // as QTEST_MAIN sets it
    TestMainWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mainwindow.moc"
