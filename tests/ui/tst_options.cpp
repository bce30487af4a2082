// The options dialog: the first opening, the load table and its fallbacks, the example
// line, the bars, the paper and margin rules, OK storing all values in one commit (and
// nothing when a field is wrong), the printer double click, Cancel, the placement with
// the shown tab, and the options applied to the main window.
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "setup/PaperFormats.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"
#include "ui/ColorSwatch.h"
#include "ui/Dialogs.h"
#include "ui/FormSupport.h"
#include "ui/MainFormU.h"
#include "ui/NumberSpin.h"
#include "ui/options.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace tarnwick;

namespace {

// Every read-back in these tests goes through this key, the same place the dialog and the main
// window keep the program's values.
RegKey programKey()
{
    return RegKey(RegRoot::LocalMachine, kProgramKey);
}

// The default name differs in case from the listed "PDF", yet the first opening expects row 1
// selected and the label to show "pdf" as given. The dialog is therefore expected to match the
// default name ignoring case.
InstalledPrinters threePrinters()
{
    InstalledPrinters p;
    p.names = {QStringLiteral("Laser"), QStringLiteral("PDF"), QStringLiteral("Inkjet")};
    p.defaultName = QStringLiteral("pdf");
    return p;
}

// Records what the dialog hands to its host's apply callback. The count lets tests tell one apply
// from none, for example after Cancel or a rejected field.
struct Applied {
    int count = 0;
    OptionsChoice choice;
    OptionsApplied extras;
};

// The printers are captured by value, so each call to askPrinters returns the same list. The apply
// callback writes through the raw pointer, so the Applied record must outlive the form.
TfrmOptions::Host host(Applied* applied, InstalledPrinters printers = threePrinters())
{
    TfrmOptions::Host h;
    h.askPrinters = [printers] { return printers; };
    h.apply = [applied](const OptionsChoice& c, const OptionsApplied& x) {
        ++applied->count;
        applied->choice = c;
        applied->extras = x;
    };
    return h;
}

// The names of the program's values in the order the settings file holds them.
QStringList storedNames(const QByteArray& file)
{
    // Only lines that begin with a quote are taken, and the name is the text between that quote
    // and the next one. For example, a line starting with "Font" yields Font. The list keeps the
    // file's order, which is what okWritesTheValuesInOrder compares.
    QStringList names;
    for (const QByteArray& line : file.split('\n')) {
        if (line.startsWith('"'))
            names.append(QString::fromUtf8(line.mid(1, line.indexOf('"', 1) - 1)));
    }
    return names;
}

// Types into a number field as the user does: what it shows is replaced.
void type(NumberSpin* field, const QString& text)
{
    // Selecting all and deleting before typing makes the new text replace the old instead of being
    // inserted into it. With an empty text the field ends up empty, which is how the "emptied"
    // rows of wrongFieldWritesNothing are made.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

void choose(TfrmOptions& form, const QString& paperName)
{
    // Failing QVERIFY2 leaves only this helper, marks the test failed, and names the missing
    // paper.
    const int entry = form.ComboBox1->findText(paperName);
    QVERIFY2(entry >= 0, qPrintable(paperName));
    form.ComboBox1->setCurrentIndex(entry);
    // setCurrentIndex alone does not emit activated, which Qt sends only on user choice. The
    // signal is emitted by hand so the dialog reacts as if the user had picked the paper.
    Q_EMIT form.ComboBox1->activated(entry);
}

} // namespace

class TestOptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void firstOpeningOnAnEmptyStore();
    void storedValuesAreShown();
    void openingReadsTheSettingsOnce();
    void exampleLine();
    void barsFollowTheMargins();
    void paperAndMargins();
    void okWritesTheValuesInOrder();
    void wrongFieldWritesNothing_data();
    void wrongFieldWritesNothing();
    void storedValuesOutsideTheFieldsSurviveAPlainOk();
    void storedWheelFactorSurvivesAPlainOk();
    void printerDoubleClickAppliesAndStaysOpen();
    void silentPrintServerKeepsThePrinter();
    void cancelPutsThePaperBack();
    void placementKeepsTheShownTab();
    void appliedToTheMainWindow();
    void defaultPageShowsA4();
    void closeBoxPutsThePaperBack();
    void sortChangeRebuildsOnceAfterClosing();

private:
    // Each test gets a new empty settings home, dropped in cleanup. Checks that system.reg does
    // not exist therefore mean that this test wrote nothing.
    std::unique_ptr<test::TempSettingsHome> m_home;
};

void TestOptions::init()
{
    m_home = std::make_unique<test::TempSettingsHome>();
    // Headless mode plus the queued colours, file names and answers let the dialog's choosers and
    // questions run without waiting on a user.
    ui::testing::setHeadless(true);
    // Drains messages left by an earlier test, so each test counts only its own.
    ui::testing::takeMessages();
    registry::takeProblems(); // what an earlier test's files left to report
    // With the C locale the number fields use a decimal point, so texts such as "2.5" and "0.00"
    // compare as written.
    QLocale::setDefault(QLocale::c());
}

void TestOptions::cleanup()
{
    // The hook's lambdas capture locals of the test that set them. Clearing the hook keeps a later
    // test from running one whose captures are gone.
    ui::ModalHook<TfrmOptions>::hook() = nullptr;
    ui::testing::setHeadless(false);
    m_home.reset();
}

void TestOptions::firstOpeningOnAnEmptyStore()
{
    MainState state;
    Applied applied;
    // Nothing is stored yet, so every value below is the dialog's own default or one taken from
    // the main window's state.
    TfrmOptions form(state, host(&applied));
    QCOMPARE(form.windowTitle(), QStringLiteral("Options"));
    QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet3);
    QCOMPARE(form.PageControl1->tabText(0), QStringLiteral("&General"));
    QCOMPARE(form.PageControl1->tabText(1), QStringLiteral("&Page && Printer"));
    QCOMPARE(form.RxSpinEdit1->fieldText(), QStringLiteral("0"));
    QCOMPARE(form.RxSpinEdit2->fieldText(), QStringLiteral("5"));
    QCOMPARE(form.FontComboBox1->currentText(), QStringLiteral("Arial"));
    // The checked prompt button id matches the stored PromptMode. okWritesTheValuesInOrder reads
    // back 2 after a plain OK.
    QCOMPARE(form.m_promptButtons->checkedId(), 2);
    QVERIFY(form.Zoom->isChecked() && !form.Scroll->isChecked());
    QVERIFY(form.ZoomFact->isEnabled() && form.PercentZoom->isEnabled());
    QVERIFY(!form.ScrollFact->isEnabled() && !form.PercentScroll->isEnabled());
    QCOMPARE(form.ZoomFact->fieldText(), QStringLiteral("5"));
    QCOMPARE(form.ScrollFact->fieldText(), QStringLiteral("5"));
    QVERIFY(form.PrintLine->isChecked() && form.Beep->isChecked() && form.SaveAllSettings->isChecked());
    QCOMPARE(form.RxSpinEdit4->fieldText(), QStringLiteral("0.00"));
    QCOMPARE(form.RxSpinEdit3->fieldText(), QStringLiteral("0.00"));
    QCOMPARE(form.Edit1->text(), QStringLiteral("Like a rolling Stone - The Rolling Stones"));
    QCOMPARE(form.Edit1->font().family(), QStringLiteral("Arial"));
    // The example font runs four points above the size field: size 5 shows 9 here, size 10 shows
    // 14, and size 12 shows 16 in the other tests.
    QCOMPARE(form.Edit1->font().pointSize(), 9);
    // The picture's form states until its box changes first.
    QVERIFY(!form.CheckBox5->isChecked());
    QVERIFY(!form.SpeedButton2->isEnabled());
    QVERIFY(form.CheckBox6->isEnabled());
    // The main window's values where the store has none.
    QCOMPARE(form.CheckBox4->isChecked(), state.sortOnArtist);
    QCOMPARE(form.CheckBox2->isChecked(), state.printDuplicates);
    QCOMPARE(form.Panel2->color(), QColor(Qt::white));
    // The page as it is, not centred: A4 with 7, 10, 50, 80.
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("A4"));
    QCOMPARE(form.left->fieldText(), QStringLiteral("7"));
    QCOMPARE(form.Top->fieldText(), QStringLiteral("10"));
    // Right and Bottom are labels derived from the paper and the other margins, so their text is
    // read rather than a field's.
    QCOMPARE(form.Right->text(), QStringLiteral("50"));
    QCOMPARE(form.Bottom->text(), QStringLiteral("80"));
    QCOMPARE(form.Label17->text(), QStringLiteral("All units are in mm"));
    // The printers: with no printer chosen the default one is shown and selected.
    QCOMPARE(form.AllPrinters->count(), 3);
    // The label and its tooltip show the default name in its own case.
    QCOMPARE(form.StaticText1->text(), QStringLiteral("pdf"));
    QCOMPARE(form.StaticText1->toolTip(), QStringLiteral("pdf"));
    // Row 1 is "PDF", the entry matching the default name "pdf".
    QCOMPARE(form.AllPrinters->currentRow(), 1);
}

void TestOptions::storedValuesAreShown()
{
    RegKey key = programKey();
    QVERIFY(key.writeBool(QStringLiteral("BackGroundPicture"), true));
    QVERIFY(key.writeString(QStringLiteral("BackGroundPictureName"), QStringLiteral("/pictures/cover.jpg")));
    QVERIFY(key.writeBool(QStringLiteral("WheelZoom"), false));
    QVERIFY(key.writeInteger(QStringLiteral("PromptMode"), 1));
    QVERIFY(key.writeInteger(QStringLiteral("NumberOfSpaces"), 3));
    QVERIFY(key.writeInteger(QStringLiteral("FontSize"), 10));
    // A font that is not installed is still shown under its stored name rather than replaced.
    QVERIFY(key.writeString(QStringLiteral("Font"), QStringLiteral("No Such Font")));
    QVERIFY(key.writeFloat(QStringLiteral("TopMargin"), 2.5));
    QVERIFY(key.writeBool(QStringLiteral("PrettyNames"), true));
    QVERIFY(key.writeBool(QStringLiteral("LineNumbering"), true));
    MainState state;
    // With a printer index set, the dialog selects that row instead of the default printer; row 2
    // is "Inkjet".
    state.printerIndex = 2;
    Applied applied;
    TfrmOptions form(state, host(&applied));
    // A stored picture ticks CheckBox5 and so enables SpeedButton2, which stays disabled on the
    // first opening.
    QVERIFY(form.CheckBox5->isChecked());
    QVERIFY(form.SpeedButton2->isEnabled());
    QCOMPARE(form.Label19->text(), QStringLiteral("/pictures/cover.jpg"));
    QVERIFY(form.Scroll->isChecked() && form.ScrollFact->isEnabled() && !form.ZoomFact->isEnabled());
    QCOMPARE(form.m_promptButtons->checkedId(), 1);
    QCOMPARE(form.RxSpinEdit1->fieldText(), QStringLiteral("3"));
    QCOMPARE(form.FontComboBox1->currentText(), QStringLiteral("No Such Font"));
    QCOMPARE(form.RxSpinEdit4->fieldText(), QStringLiteral("2.5"));
    // The stored size of 10 gives a 14-point example.
    QCOMPARE(form.Edit1->font().pointSize(), 14);
    // The first text is the pretty sample alone: blanks and number come with a change.
    QCOMPARE(form.Edit1->text(), QStringLiteral("Like a rolling stone - The rolling stones"));
    QCOMPARE(form.StaticText1->text(), QStringLiteral("Inkjet"));
    QCOMPARE(form.AllPrinters->currentRow(), 2);
}

// Opening the dialog reads the settings file once for the values it shows and once for
// its placement, not once for every value (a large file took seconds for each).
void TestOptions::openingReadsTheSettingsOnce()
{
    // The values are written before the counter starts, so only the dialog's own opens of
    // system.reg are counted.
    RegKey key = programKey();
    QVERIFY(key.writeInteger(QStringLiteral("FontSize"), 10));
    QVERIFY(key.writeBool(QStringLiteral("SaveAllSettings"), true));
    test::FileOpenCounter opens(m_home->settingsFolder() + QStringLiteral("/system.reg"));
    QVERIFY(opens.isValid());
    MainState state;
    Applied applied;
    TfrmOptions form(state, host(&applied));
    QCOMPARE(form.RxSpinEdit2->fieldText(), QStringLiteral("10"));
    // Two opens: one for the shown values and one for the placement.
    QCOMPARE(opens.take(), 2);
}

void TestOptions::exampleLine()
{
    MainState state;
    Applied applied;
    TfrmOptions form(state, host(&applied));
    // Setting the spaces to 3 and then ticking CheckBox7 gives three blanks and the number "011"
    // ahead of the sample.
    form.RxSpinEdit1->setFieldText(QStringLiteral("3"));
    form.CheckBox7->click();
    QCOMPARE(form.Edit1->text(), QStringLiteral("   011 Like a rolling Stone - The Rolling Stones"));
    // CheckBox1 lowers the letters of the sample as stored PrettyNames does, and a second click
    // brings the capitals back.
    form.CheckBox1->click();
    QCOMPARE(form.Edit1->text(), QStringLiteral("   011 like a rolling stone - The rolling stones"));
    form.CheckBox1->click();
    QCOMPARE(form.Edit1->text(), QStringLiteral("   011 Like a rolling Stone - The Rolling Stones"));

    // With the spaces at 0, the next two clicks switch the number off and pretty names on, so
    // neither blanks nor a number show.
    form.RxSpinEdit1->setFieldText(QStringLiteral("0"));
    form.CheckBox7->click();
    form.CheckBox1->click();
    QCOMPARE(form.Edit1->text(), QStringLiteral("Like a rolling stone - The rolling stones"));
    form.CheckBox1->click();
    QCOMPARE(form.Edit1->text(), QStringLiteral("Like a rolling Stone - The Rolling Stones"));
    form.CheckBox7->click();
    // Turning the number on with 0 spaces gives "011" with no blanks in front.
    QCOMPARE(form.Edit1->text(), QStringLiteral("011 Like a rolling Stone - The Rolling Stones"));
    // An emptied field changes nothing.
    form.RxSpinEdit1->setFieldText(QString());
    QCOMPARE(form.Edit1->text(), QStringLiteral("011 Like a rolling Stone - The Rolling Stones"));

    // Font, size and colours of the example.
    form.RxSpinEdit2->setFieldText(QStringLiteral("12"));
    QCOMPARE(form.Edit1->font().pointSize(), 16);
    form.FontComboBox1->setEditText(QStringLiteral("DejaVu Serif"));
    QCOMPARE(form.Edit1->font().family(), QStringLiteral("DejaVu Serif"));
    ui::testing::queueColor(QColor(0, 0, 128));
    // Panel3Click takes the queued colour as the chooser's answer and uses it for the example's
    // text colour.
    form.Panel3Click();
    QCOMPARE(form.Panel3->color(), QColor(0, 0, 128));
    QCOMPARE(form.Edit1->palette().color(QPalette::Text), QColor(0, 0, 128));
    ui::testing::queueColor(QColor(255, 255, 200));
    // Clicking Label4 opens the same background chooser as Panel2Click and sets the example's base
    // colour.
    QTest::mouseClick(form.Label4, Qt::LeftButton);
    QCOMPARE(form.Panel2->color(), QColor(255, 255, 200));
    QCOMPARE(form.Edit1->palette().color(QPalette::Base), QColor(255, 255, 200));
    // An invalid QColor is the chooser's cancelled answer.
    ui::testing::queueColor(QColor()); // cancelled: nothing changes
    form.Panel2Click();
    QCOMPARE(form.Panel2->color(), QColor(255, 255, 200));
}

void TestOptions::barsFollowTheMargins()
{
    MainState state;
    Applied applied;
    TfrmOptions form(state, host(&applied));
    // A top band of 2.5 gives a bar 5 pixels high that ends just above the example line.
    form.RxSpinEdit4->setFieldText(QStringLiteral("2.5"));
    QCOMPARE(form.Edit2->height(), 5);
    QCOMPARE(form.Edit2->geometry().bottom() + 1, form.Edit1->y());
    // A bottom band of 10 gives a 13-pixel bar and a band of 3 gives 6 pixels. The bar's top edge
    // stays put while its height changes.
    form.RxSpinEdit3->setFieldText(QStringLiteral("10"));
    QCOMPARE(form.Edit3->height(), 13);
    const int below = form.Edit3->y();
    form.RxSpinEdit3->setFieldText(QStringLiteral("3"));
    QCOMPARE(form.Edit3->height(), 6);
    QCOMPARE(form.Edit3->y(), below);
    // The arrows step by 0.1 and by 1, shown with two decimals.
    form.RxSpinEdit4->stepBy(1);
    QCOMPARE(form.RxSpinEdit4->fieldText(), QStringLiteral("2.60"));
    form.RxSpinEdit3->stepBy(1);
    QCOMPARE(form.RxSpinEdit3->fieldText(), QStringLiteral("4.00"));
}

void TestOptions::paperAndMargins()
{
    MainState state;
    Applied applied;
    TfrmOptions form(state, host(&applied));
    // Picking a paper writes the new size into the main state at once, before OK. Cancel and the
    // close box later have to put it back.
    choose(form, QStringLiteral("CSheet"));
    QCOMPARE(state.reportPaperSize, int(paper::CSheet)); // on the page at once
    QCOMPARE(form.left->fieldText(), QStringLiteral("7"));
    QCOMPARE(form.Top->fieldText(), QStringLiteral("10"));
    // On CSheet the derived right and bottom margins come out negative. OK stays enabled because
    // the dialog makes no fit check.
    QCOMPARE(form.Right->text(), QStringLiteral("-148"));
    QCOMPARE(form.Bottom->text(), QStringLiteral("-30"));
    QVERIFY(form.BitBtn1->isEnabled()); // no fit check here
    form.left->setFieldText(QStringLiteral("20"));
    // Raising the left margin from 7 to 20 lowers the right one by the same 13, from -148 to -161.
    QCOMPARE(form.Right->text(), QStringLiteral("-161"));
    choose(form, QStringLiteral("A3"));
    // SpeedButton1 centres the page on A3, making left and right equal at 90 and top 88.
    form.SpeedButton1->click();
    QCOMPARE(form.left->fieldText(), QStringLiteral("90"));
    QCOMPARE(form.Right->text(), QStringLiteral("90"));
    QCOMPARE(form.Top->fieldText(), QStringLiteral("88"));
    // Picking CSheet again before OK gives the values first shown for CSheet with a left margin of
    // 7. Neither the typed left margin nor the centring carries over.
    choose(form, QStringLiteral("CSheet"));
    form.BitBtn1->click();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(applied.count, 1);
    QCOMPARE(applied.choice.right, -148);
    QCOMPARE(applied.choice.bottom, -30);
    // The choice holds the paper's row in the list by name, while the extras hold the paper size
    // constant; the two use different numberings.
    QCOMPARE(applied.choice.paperFormat, rowOfListName(QStringLiteral("CSheet")));
    QCOMPARE(applied.extras.paperSize, int(paper::CSheet));
}

void TestOptions::okWritesTheValuesInOrder()
{
    MainState state;
    Applied applied;
    TfrmOptions form(state, host(&applied));
    // A plain OK with the first-opening values writes every value the dialog stores.
    form.BitBtn1->click();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    const QByteArray file = m_home->readFile(QStringLiteral("system.reg"));
    QStringList expected;
    // The file must list exactly the names of optionsWriteOrder, in that order, with nothing else.
    // The store was empty, so one commit wrote them all.
    for (QLatin1StringView name : optionsWriteOrder())
        expected.append(QString(name));
    QCOMPARE(storedNames(file), expected);
    // The first-opening values, as the main window reads them back.
    RegKey key = programKey();
    // Printer 1 is the "PDF" row chosen as the default.
    QCOMPARE(key.readInteger(QStringLiteral("Printer")), std::optional<qint32>(1));
    QCOMPARE(key.readInteger(QStringLiteral("PaperFormat")), std::optional<qint32>(1)); // A4
    QCOMPARE(key.readString(QStringLiteral("Font")), std::optional<QString>(QStringLiteral("Arial")));
    QCOMPARE(key.readFloat(QStringLiteral("TopMargin")), std::optional<double>(0));
    QCOMPARE(key.readInteger(QStringLiteral("WheelFactor")), std::optional<qint32>(5));
    QCOMPARE(key.readBool(QStringLiteral("WheelZoom")), std::optional<bool>(true));
    QCOMPARE(key.readInteger(QStringLiteral("PromptMode")), std::optional<qint32>(2));
    // The picture name is written even when it is empty.
    QCOMPARE(key.readString(QStringLiteral("BackGroundPictureName")), std::optional<QString>(QString()));
    QCOMPARE(applied.count, 1);
    QCOMPARE(applied.extras.printer, QStringLiteral("PDF"));
}

// Each row types a bad text into the field with the given object name. It gives the one message
// expected and the tab the dialog must switch to so that field can be seen. The ranges shown are 0
// to 10 for the bands and the spaces, and 7 to 1000 for the left margin.
void TestOptions::wrongFieldWritesNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("tab");
    QTest::newRow("band height emptied") << "RxSpinEdit4"
                                         << ""
                                         << "Topmargin (Layout): '' is not a valid number. Nothing was changed."
                                         << "TabSheet3";
    QTest::newRow("band height too large") << "RxSpinEdit3"
                                           << "12"
                                           << "Bottommargin (Layout): 12 is not between 0 and 10. Nothing was "
                                              "changed."
                                           << "TabSheet3";
    QTest::newRow("size with letters") << "RxSpinEdit2"
                                       << "1O"
                                       << "Size: '1O' is not a valid whole number. Nothing was changed."
                                       << "TabSheet3";
    QTest::newRow("left margin a lone minus") << "left"
                                              << "-"
                                              << "Leftmargin: '-' is not a valid whole number. Nothing was changed."
                                              << "TabSheet2";
    QTest::newRow("left margin typed too large") << "left"
                                                 << "5000"
                                                 << "Leftmargin: 5000 is not between 7 and 1000. Nothing was changed."
                                                 << "TabSheet2";
    QTest::newRow("spaces typed too many") << "RxSpinEdit1"
                                           << "11"
                                           << "Number of spaces: 11 is not between 0 and 10. Nothing was changed."
                                           << "TabSheet3";
    QTest::newRow("zoom percentage emptied") << "ZoomFact"
                                             << ""
                                             << "Percentage: '' is not a valid whole number. Nothing was changed."
                                             << "TabSheet1";
}

void TestOptions::wrongFieldWritesNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, tab);
    MainState state;
    Applied applied;
    TfrmOptions form(state, host(&applied));
    // The field is found by object name, so the data column must match the form's object names
    // exactly.
    type(form.findChild<NumberSpin*>(field), text);
    form.BitBtn1->click();
    // A result of 0 is neither Accepted nor Rejected: OK refused to close the dialog.
    QCOMPARE(form.result(), 0); // still open
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text, message);
    QCOMPARE(form.PageControl1->currentWidget()->objectName(), tab);
    // No settings file at all means no value was written, not even those before the bad field.
    QVERIFY(!QFile::exists(m_home->settingsFolder() + QStringLiteral("/system.reg")));
    QCOMPARE(applied.count, 0);
}

// Stored numbers outside the fields' ranges (but inside what the settings take) are shown
// as they are and a plain OK keeps them; a prompt mode the dialog does not offer shows as
// "never", which is how the program takes it.
void TestOptions::storedValuesOutsideTheFieldsSurviveAPlainOk()
{
    RegKey key = programKey();
    QVERIFY(key.writeInteger(QStringLiteral("FontSize"), 50));
    QVERIFY(key.writeInteger(QStringLiteral("NumberOfSpaces"), 99));
    QVERIFY(key.writeInteger(QStringLiteral("WheelFactor"), 99));
    QVERIFY(key.writeInteger(QStringLiteral("PromptMode"), 7));
    MainState state;
    // The top margin comes from the main state, not the store, and lies outside what the Top field
    // accepts.
    state.marginTop = -1000; // a page with a margin no field would take
    Applied applied;
    TfrmOptions form(state, host(&applied));
    QCOMPARE(form.RxSpinEdit2->fieldText(), QStringLiteral("50"));
    QCOMPARE(form.Top->fieldText(), QStringLiteral("-1000"));
    // Prompt mode 7 shows as button 0, and a plain OK stores 0 for it.
    QCOMPARE(form.m_promptButtons->checkedId(), 0);
    // The out-of-range values are accepted unchanged, without a message, and written back as they
    // were.
    form.BitBtn1->click();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(ui::testing::takeMessages().isEmpty());
    QCOMPARE(key.readInteger(QStringLiteral("FontSize")), std::optional<qint32>(50));
    QCOMPARE(key.readInteger(QStringLiteral("NumberOfSpaces")), std::optional<qint32>(99));
    QCOMPARE(key.readInteger(QStringLiteral("WheelFactor")), std::optional<qint32>(99));
    QCOMPARE(key.readInteger(QStringLiteral("PromptMode")), std::optional<qint32>(0));
    QCOMPARE(key.readInteger(QStringLiteral("Top")), std::optional<qint32>(-1000));
}

void TestOptions::storedWheelFactorSurvivesAPlainOk()
{
    RegKey key = programKey();
    // WheelZoom false selects Scroll, so the stored factor of 20 fills ScrollFact while ZoomFact
    // keeps its default of 5.
    QVERIFY(key.writeBool(QStringLiteral("WheelZoom"), false));
    QVERIFY(key.writeInteger(QStringLiteral("WheelFactor"), 20));
    MainState state;
    Applied applied;
    {
        // The inner scope destroys this form before the stored values are read back.
        TfrmOptions form(state, host(&applied));
        QCOMPARE(form.ScrollFact->fieldText(), QStringLiteral("20"));
        QCOMPARE(form.ZoomFact->fieldText(), QStringLiteral("5"));
        form.BitBtn1->click();
    }
    QCOMPARE(key.readInteger(QStringLiteral("WheelFactor")), std::optional<qint32>(20));
    QCOMPARE(key.readBool(QStringLiteral("WheelZoom")), std::optional<bool>(false));
    // Switching to zoom stores the zoom field's factor.
    TfrmOptions form(state, host(&applied));
    // Only the enabled field's factor is stored as WheelFactor, so switching to zoom stores
    // ZoomFact's 5.
    form.Zoom->click();
    QVERIFY(form.ZoomFact->isEnabled() && !form.ScrollFact->isEnabled());
    form.BitBtn1->click();
    QCOMPARE(key.readInteger(QStringLiteral("WheelFactor")), std::optional<qint32>(5));
}

void TestOptions::printerDoubleClickAppliesAndStaysOpen()
{
    MainState state;
    Applied applied;
    TfrmOptions form(state, host(&applied));
    choose(form, QStringLiteral("Letter"));
    // The row is made current before the double click is emitted, as a real double click would do.
    QListWidgetItem* inkjet = form.AllPrinters->item(2);
    form.AllPrinters->setCurrentItem(inkjet);
    Q_EMIT form.AllPrinters->itemDoubleClicked(inkjet);
    // The double click applies the chosen printer and stores it at once while the dialog stays
    // open.
    QCOMPARE(form.result(), 0); // open
    QCOMPARE(applied.count, 1);
    QCOMPARE(applied.extras.printer, QStringLiteral("Inkjet"));
    QCOMPARE(programKey().readInteger(QStringLiteral("Printer")), std::optional<qint32>(2));
    // A later Cancel keeps what the double click stored and applied, the paper too.
    form.BitBtn2->click();
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(applied.count, 1);
    // The Letter paper picked before the double click survives Cancel, unlike in
    // cancelPutsThePaperBack.
    QCOMPARE(state.reportPaperSize, int(paper::Letter));
    QCOMPARE(programKey().readInteger(QStringLiteral("Printer")), std::optional<qint32>(2));
}

void TestOptions::silentPrintServerKeepsThePrinter()
{
    QVERIFY(programKey().writeInteger(QStringLiteral("Printer"), 4));
    MainState state;
    state.printerIndex = 4;
    InstalledPrinters silent;
    // With answered false the host reports that the printers could not be listed, so the list
    // stays empty.
    silent.answered = false;
    Applied applied;
    TfrmOptions form(state, host(&applied, silent));
    QCOMPARE(form.AllPrinters->count(), 0);
    form.BitBtn1->click();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    // OK keeps the stored printer index rather than overwriting it, and tells the apply callback
    // that the printers are not known.
    QCOMPARE(programKey().readInteger(QStringLiteral("Printer")), std::optional<qint32>(4));
    QVERIFY(!applied.extras.printersKnown);
}

void TestOptions::cancelPutsThePaperBack()
{
    MainState state;
    Applied applied;
    TfrmOptions form(state, host(&applied));
    // The dialog is shown and exposed so the Escape key press reaches it.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    choose(form, QStringLiteral("Legal"));
    QCOMPARE(state.reportPaperSize, int(paper::Legal));
    QTest::keyClick(&form, Qt::Key_Escape);
    QCOMPARE(form.result(), int(QDialog::Rejected));
    // Rejecting puts back both the paper size and the page width that the earlier choice had
    // changed. Nothing is applied or written.
    QCOMPARE(state.reportPaperSize, int(paper::A4));
    QCOMPARE(state.pageWidth, 297.0);
    QCOMPARE(applied.count, 0);
    QVERIFY(!QFile::exists(m_home->settingsFolder() + QStringLiteral("/system.reg")));
}

void TestOptions::placementKeepsTheShownTab()
{
    MainState state;
    Applied applied;
    {
        // The first form is destroyed at the end of this scope, so the second form reads what the
        // first one stored.
        TfrmOptions form(state, host(&applied));
        form.PageControl1->setCurrentWidget(form.TabSheet1);
        form.BitBtn1->click(); // stores SaveAllSettings true, then the placement is saved
    }
    TfrmOptions again(state, host(&applied));
    QCOMPARE(again.PageControl1->currentWidget(), again.TabSheet1);
}

void TestOptions::appliedToTheMainWindow()
{
    test::TempCatalogue catalogue({{"V", "1", "Artist", "Title"}});
    // PromptMode 0 is stored before the main window starts. The hook then keeps it at 0, which
    // s.promptMode confirms.
    QVERIFY(programKey().writeInteger(QStringLiteral("PromptMode"), 0));
    auto w = test::startMainWindow(catalogue);
    QVERIFY(w);
    int opened = 0;
    // While set, the hook takes the place of the modal run. It drives the form and returns its
    // result as the modal run would.
    ui::ModalHook<TfrmOptions>::hook() = [&](TfrmOptions& form) {
        ++opened;
        choose(form, QStringLiteral("Letter"));
        form.Scroll->click();
        form.ScrollFact->setFieldText(QStringLiteral("20"));
        form.Toolbar->setChecked(false);
        form.PagePrint->setChecked(true);
        form.Pointer->setChecked(true);
        form.PrintLine->setChecked(false);
        form.RxSpinEdit4->setFieldText(QStringLiteral("2.5"));
        form.RxSpinEdit1->setFieldText(QStringLiteral("4"));
        form.RxSpinEdit2->setFieldText(QStringLiteral("8"));
        form.CheckBox1->click();
        form.CheckBox7->click();
        ui::testing::queueColor(QColor(0, 0, 200));
        form.Panel3Click();
        form.BitBtn1->click();
        return form.result();
    };
    // Triggering the Options action opens the dialog once and applies the choices to the live main
    // window.
    w->Options1->trigger();
    QCOMPARE(opened, 1);
    const MainState& s = w->state();
    QCOMPARE(w->StaticText4->text(), QStringLiteral("Paperformat: Letter (215.9x279.4 mm) "));
    QCOMPARE(s.reportPaperSize, int(paper::Letter));
    QCOMPARE(s.marginRight, 31);
    // The main state's right margin and the report page's right edge agree after the apply.
    QCOMPARE(w->inlay().QuickRep1.page.right, 31.0);
    QVERIFY(s.wheelScrolls);
    QCOMPARE(s.wheelFactor, 20);
    QVERIFY(!w->Toolbar2->isChecked());
    QVERIFY(w->ToolBar1->isHidden());
    QVERIFY(w->PrinterPageInfo1->isChecked());
    QVERIFY(w->StaticText4->isVisible());
    QVERIFY(w->btnZoom->isChecked());
    QVERIFY(!s.middleLineVisible);
    QCOMPARE(s.headerHeightMm, 2.5);
    QCOMPARE(s.leadingBlanks, 4);
    QCOMPARE(s.fontSize, 8);
    QVERIFY(s.prettyNames && w->MakePrettyNames1->isChecked());
    QVERIFY(s.lineNumbering);
    QCOMPARE(s.fontColor, fromQColor(QColor(0, 0, 200)));
    QCOMPARE(w->Panel3->color(), QColor(0, 0, 200));
    QCOMPARE(s.promptMode, 0);
    QCOMPARE(s.printerPaperSize, int(paper::Letter));
    // The middle line's left and top follow the page's left and top margins.
    QCOMPARE(w->inlay().QuickRep1.middleLine.left, double(s.marginLeft + 119));
    QCOMPARE(w->inlay().QuickRep1.middleLine.top, double(s.marginTop));
    // The printer chosen in the list is the one in use.
    const InstalledPrinters printers = installedPrinters();
    QVERIFY(s.printerIndex >= 0 && s.printerIndex < printers.names.size());
    QCOMPARE(w->StaticText6->text(), u' ' + printers.names.at(s.printerIndex));

    // The rest of the values, the other way round.
    const QString picture = catalogue.folder() + QStringLiteral("/cover.png");
    // The second opening flips the values the first one left alone.
    ui::ModalHook<TfrmOptions>::hook() = [&](TfrmOptions& form) {
        ui::testing::queueColor(QColor(250, 240, 200));
        form.Panel2Click();
        form.CheckBox2->click();
        form.CheckBox3->click();
        form.Beep->click();
        form.SQL->click();
        form.RxSpinEdit3->setFieldText(QStringLiteral("1.5"));
        form.CheckBox5->click();
        // SpeedButton2's file chooser takes this queued name. It is enabled only because CheckBox5
        // was clicked just before.
        ui::testing::queueFileName(picture);
        form.SpeedButton2->click();
        form.CheckBox6->setChecked(true);
        // Leaving no printer row selected yields the "No Printer Installed" label and printer
        // index -2.
        form.AllPrinters->setCurrentRow(-1);
        form.AllPrinters->clearSelection();
        form.BitBtn1->click();
        return form.result();
    };
    // s refers to the live state, so the old values are copied before the dialog changes them.
    const bool duplicates = s.printDuplicates, wrap = s.wordWrap, beep = s.beep, sql = w->SQL1->isChecked();
    w->Options1->trigger();
    QCOMPARE(s.backgroundColor, fromQColor(QColor(250, 240, 200)));
    QCOMPARE(w->Panel2->color(), QColor(250, 240, 200));
    QCOMPARE(s.printDuplicates, !duplicates);
    QCOMPARE(w->PrintDuplicates1->isChecked(), !duplicates);
    QCOMPARE(w->CheckBox2->isChecked(), !duplicates);
    QCOMPARE(s.wordWrap, !wrap);
    QCOMPARE(w->WordWrap1->isChecked(), !wrap);
    QCOMPARE(s.beep, !beep);
    QCOMPARE(w->SQL1->isChecked(), !sql);
    QCOMPARE(s.footerHeightMm, 1.5);
    QCOMPARE(s.backgroundPicturePath, picture);
    QVERIFY(s.centrePicture);
    QCOMPARE(w->StaticText6->text(), QStringLiteral("No Printer Installed"));
    QCOMPARE(s.printerIndex, -2);

    // A picture switched off is not used, but its name stays stored.
    ui::ModalHook<TfrmOptions>::hook() = [&](TfrmOptions& form) {
        // Unticking the picture clears the path in use, while the stored name stays for a later
        // opening.
        form.CheckBox5->click();
        form.BitBtn1->click();
        return form.result();
    };
    w->Options1->trigger();
    QVERIFY(s.backgroundPicturePath.isEmpty());
    QCOMPARE(programKey().readString(QStringLiteral("BackGroundPictureName")), std::optional<QString>(picture));
}

void TestOptions::defaultPageShowsA4()
{
    MainState state;
    // A page with the default size is shown as A4, applied as A4, and stored as paper format 1.
    state.reportPaperSize = paper::Default;
    Applied applied;
    TfrmOptions form(state, host(&applied));
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("A4"));
    form.BitBtn1->click();
    QCOMPARE(applied.extras.paperSize, int(paper::A4));
    QCOMPARE(programKey().readInteger(QStringLiteral("PaperFormat")), std::optional<qint32>(1));
}

void TestOptions::closeBoxPutsThePaperBack()
{
    MainState state;
    Applied applied;
    TfrmOptions form(state, host(&applied));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    choose(form, QStringLiteral("A3"));
    // The close box rejects like Cancel and puts the paper back without applying anything.
    form.close();
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(state.reportPaperSize, int(paper::A4));
    QCOMPARE(applied.count, 0);
}

void TestOptions::sortChangeRebuildsOnceAfterClosing()
{
    test::TempCatalogue catalogue({{"V", "1", "Artist", "Title"}});
    QVERIFY(programKey().writeInteger(QStringLiteral("PromptMode"), 1));
    auto w = test::startMainWindow(catalogue);
    QVERIFY(w);
    // Before the dialog, sorting is on and the query holds an ORDER BY.
    QVERIFY(w->CheckBox1->isChecked());
    QVERIFY(w->edtSQL->text().contains(QStringLiteral("ORDER BY")));
    int asked = -1;
    ui::ModalHook<TfrmOptions>::hook() = [&](TfrmOptions& form) {
        // CheckBox4 is the sort-on-artist box, whose state the first opening takes from
        // state.sortOnArtist.
        form.CheckBox4->click();
        form.BitBtn1->click();
        // Messages are drained inside the hook, so asked counts only those raised while the dialog
        // was open.
        asked = int(ui::testing::takeMessages().size()); // nothing asked while open
        return form.result();
    };
    // The queued No answers the one question raised after the dialog closes.
    ui::testing::queueAnswer(QMessageBox::No);
    w->Options1->trigger();
    QCOMPARE(asked, 0);
    // Turning sorting off unticks CheckBox1 and Gridlines1 and drops the ORDER BY from the query.
    QVERIFY(!w->CheckBox1->isChecked());
    QVERIFY(!w->Gridlines1->isChecked());
    QVERIFY(!w->edtSQL->text().contains(QStringLiteral("ORDER BY")));
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    // The rebuild question comes once, after closing, and not while the dialog is open.
    QCOMPARE(messages.first().text, QStringLiteral("Rebuild the preview?"));
}

// QTEST_MAIN supplies main and the application object that the widgets need.
QTEST_MAIN(TestOptions)
#include "tst_options.moc"
