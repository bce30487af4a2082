// The page setup dialog: opening centred, the derived margins, the paper list with its
// fit check, the drawing, OK storing and applying, Cancel and the close box putting the
// paper back, and the command of the main window.
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "setup/PaperFormats.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"
#include "ui/Dialogs.h"
#include "ui/FormSupport.h"
#include "ui/MainFormU.h"
#include "ui/NumberSpin.h"
#include "ui/pagesetup.h"
#include "ui/prnselect.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace tarnwick;

namespace {

// The settings key the dialog writes to, built anew on each call, so tests can read values back or
// write them first.
RegKey programKey()
{
    return RegKey(RegRoot::LocalMachine, kProgramKey);
}

// The page of the inlay template: A4, margins 7, 10, 50, 80.
MainState templatePage()
{
    // Only printerIndex is set. The A4 paper and the margins 7, 10, 50, 80 come from MainState as
    // default-built, which the cancel test confirms.
    MainState state;
    state.printerIndex = -1;
    return state;
}

void choose(TForm3& form, const QString& paperName)
{
    // A missing name fails the test and reports that name. setCurrentIndex alone does not emit
    // activated, which Qt emits only for user choices, so the signal is emitted by hand to run the
    // dialog's reaction to a picked paper.
    const int entry = form.ComboBox1->findText(paperName);
    QVERIFY2(entry >= 0, qPrintable(paperName));
    form.ComboBox1->setCurrentIndex(entry);
    Q_EMIT form.ComboBox1->activated(entry);
}

// The six field texts, compared as strings so that values like 190.5 and negative margins are
// checked exactly as displayed.
struct Fields {
    QString length, width, left, top, right, bottom;
    friend bool operator==(const Fields&, const Fields&) = default;
};

Fields fieldsOf(const TForm3& form)
{
    // left and Top are the typed fields and are read through fieldText; the other four are read
    // with text().
    return {form.length->text(),   form.width->text(), form.left->fieldText(),
            form.Top->fieldText(), form.Right->text(), form.Bottom->text()};
}

// Found by QCOMPARE through argument-dependent lookup.
char* toString(const Fields& f)
{
    // QTest frees the returned string with delete[], which matches how qstrdup allocates it.
    return qstrdup(qPrintable(QStringLiteral("length %1 width %2 left %3 top %4 right %5 bottom %6")
                                  .arg(f.length, f.width, f.left, f.top, f.right, f.bottom)));
}

} // namespace

class TestPageSetup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void opensCentredAndOkStoresInOrder();
    void marginDerivation_data();
    void marginDerivation();
    void typingKeepsWhatIsTyped();
    void fitCheckOverThePaperList();
    void drawingFollowsTheFields();
    void withoutSaveNothingIsStored();
    void cancelEscAndCloseBoxPutThePaperBack_data();
    void cancelEscAndCloseBoxPutThePaperBack();
    void defaultPaperAtOpening();
    void invalidFieldWritesNothing_data();
    void invalidFieldWritesNothing();
    void unwritableSettingsKeepTheDialogOpen();
    void mainWindowCommand();

private:
    // A temporary settings home for each test, so no test sees files another one wrote.
    std::unique_ptr<test::TempSettingsHome> m_home;
};

void TestPageSetup::init()
{
    m_home = std::make_unique<test::TempSettingsHome>();
    // Taking the pending messages discards them, so the message counts in each test start from
    // zero.
    ui::testing::setHeadless(true);
    ui::testing::takeMessages();
    registry::takeProblems();          // what an earlier test's files left to report
    QLocale::setDefault(QLocale::c()); // "215.9" with a point
}

void TestPageSetup::cleanup()
{
    // The hooks are cleared because their lambdas capture the test's locals by reference. Left in
    // place, they would dangle in the next test.
    ui::ModalHook<TForm3>::hook() = nullptr;
    ui::ModalHook<TPrinterSelect>::hook() = nullptr;
    ui::testing::setHeadless(false);
    m_home.reset();
}

void TestPageSetup::opensCentredAndOkStoresInOrder()
{
    MainState state = templatePage();
    TForm3 form(state);
    QCOMPARE(form.windowTitle(), QStringLiteral("Page Setup"));
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("A4"));
    // Opening centres the inlay. The A4 rows here keep left plus right at 56 and top plus bottom
    // at 90, split on opening as 28 + 28 and 45 + 45.
    QCOMPARE(fieldsOf(form), (Fields{"210", "297", "28", "45", "28", "45"}));
    QCOMPARE(form.StaticText1->text(), QStringLiteral("Papersize OK!"));
    QCOMPARE(form.StaticText1->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QCOMPARE(form.Label8->text(), QStringLiteral("All units are in mm"));
    QVERIFY(form.BitBtn1->isEnabled());
    QVERIFY(form.Save->isChecked());

    // OK both applies the fields to the state and writes them to the settings file, as the checks
    // below show.
    form.BitBtn1->click();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(state.marginLeft, 28);
    QCOMPARE(state.marginTop, 45);
    QCOMPARE(state.marginRight, 28);
    QCOMPARE(state.marginBottom, 45);
    QCOMPARE(state.reportPaperSize, int(paper::A4));

    // Stored in the order PaperFormat, Top, Left, Right, Bottom, and nothing else.
    const QByteArray file = m_home->readFile(QStringLiteral("system.reg"));
    // Each entry must be found past the file's start, with offsets rising in the listed order. 2d
    // and 1c are 45 and 28 in hex. Exactly five dword entries means no other integer was written.
    QList<qsizetype> at;
    for (const char* name : {"\"PaperFormat\"=dword:00000001", "\"Top\"=dword:0000002d", "\"Left\"=dword:0000001c",
                             "\"Right\"=dword:0000001c", "\"Bottom\"=dword:0000002d"}) {
        at.append(file.indexOf(name));
        QVERIFY2(at.last() > 0, name);
    }
    QVERIFY(std::is_sorted(at.cbegin(), at.cend()));
    QCOMPARE(file.count("=dword:"), 5);
}

void TestPageSetup::marginDerivation_data()
{
    QTest::addColumn<QString>("paper"); // chosen first, or empty
    QTest::addColumn<QString>("left");  // typed, or empty
    QTest::addColumn<QString>("top");
    QTest::addColumn<bool>("centre"); // the centring button
    QTest::addColumn<Fields>("expected");
    // In every A4 row left plus right stays 56 and top plus bottom stays 90, so left 20 gives
    // right 36 and left 100 gives right -44. Letter keeps the sums at 38 and 96.
    QTest::newRow("A4 chosen") << "A4"
                               << ""
                               << "" << false << Fields{"210", "297", "7", "10", "49", "80"};
    QTest::newRow("left 20, top 30") << ""
                                     << "20"
                                     << "30" << false << Fields{"210", "297", "20", "30", "36", "60"};
    QTest::newRow("left 100") << ""
                              << "100"
                              << "" << false << Fields{"210", "297", "100", "45", "-44", "45"};
    QTest::newRow("A3 centred") << "A3"
                                << ""
                                << "" << true << Fields{"297", "420", "90", "88", "90", "88"};
    // 6.5 mm goes to 6, below the field's 7: what the centring gives is taken.
    QTest::newRow("Executive centred") << "Executive"
                                       << ""
                                       << "" << true << Fields{"190.5", "254", "6", "35", "6", "35"};
    QTest::newRow("Letter") << "Letter"
                            << ""
                            << "" << false << Fields{"215.9", "279.4", "7", "10", "31", "86"};
    // Custom keeps the paper it follows.
    QTest::newRow("Custom after A3") << "A3,Custom"
                                     << ""
                                     << "" << false << Fields{"297", "420", "7", "10", "172", "167"};
}

void TestPageSetup::marginDerivation()
{
    QFETCH(QString, paper);
    QFETCH(QString, left);
    QFETCH(QString, top);
    QFETCH(bool, centre);
    QFETCH(Fields, expected);
    MainState state = templatePage();
    TForm3 form(state);
    // The paper column can name several papers separated by commas, chosen in order. An empty
    // column chooses none because empty parts are skipped.
    for (const QString& name : paper.split(u',', Qt::SkipEmptyParts))
        choose(form, name);
    if (!left.isEmpty())
        form.left->setFieldText(left);
    if (!top.isEmpty())
        form.Top->setFieldText(top);
    // Centring comes last, after any paper choice and typing.
    if (centre)
        form.SpeedButton1->click();
    QCOMPARE(fieldsOf(form), expected);

    // OK applies what the fields show, a negative margin as it is.
    form.BitBtn1->click();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    // Margins are compared as whole numbers. The sizes go through QString::number so that 190.5
    // and 215.9 match the field text.
    QCOMPARE(state.marginLeft, expected.left.toInt());
    QCOMPARE(state.marginTop, expected.top.toInt());
    QCOMPARE(state.marginRight, expected.right.toInt());
    QCOMPARE(state.marginBottom, expected.bottom.toInt());
    QCOMPARE(QString::number(state.pageWidth), expected.width);
    QCOMPARE(QString::number(state.pageLength), expected.length);
    // The stored Right value must equal the right field, negative or not.
    QCOMPARE(programKey().readInteger(QStringLiteral("Right")), std::optional<qint32>(expected.right.toInt()));
}

void TestPageSetup::typingKeepsWhatIsTyped()
{
    MainState state = templatePage();
    TForm3 form(state);
    // The dialog is shown and exposed because key clicks and focus changes need a real window.
    // selectAll makes the typed text replace the old one.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.left->setFocus();
    form.left->selectAll();
    // A lone "-" is no number yet: the right margin keeps its value, no message interrupts.
    QTest::keyClicks(form.left, QStringLiteral("-"));
    QCOMPARE(form.left->fieldText(), QStringLiteral("-"));
    QCOMPARE(form.Right->text(), QStringLiteral("28"));
    // With left at -5, right becomes 61, keeping the sum at 56.
    QTest::keyClicks(form.left, QStringLiteral("5"));
    QCOMPARE(form.Right->text(), QStringLiteral("61"));
    QVERIFY(ui::testing::takeMessages().isEmpty());
    // Leaving the field brings the number into its range: 7 at least.
    form.Top->setFocus();
    // The range is applied when focus leaves, hence QTRY_COMPARE. Clamping left to 7 puts right
    // back to 49.
    QTRY_COMPARE(form.left->fieldText(), QStringLiteral("7"));
    QCOMPARE(form.Right->text(), QStringLiteral("49"));
    // A number beyond any whole number is brought into range too.
    form.left->setFocus();
    form.left->selectAll();
    // Twenty nines overflow any integer type, yet leaving the field clamps them to the upper limit
    // 1000.
    QTest::keyClicks(form.left, QStringLiteral("99999999999999999999"));
    form.Top->setFocus();
    QTRY_COMPARE(form.left->fieldText(), QStringLiteral("1000"));
    // The arrows step from what is shown, within the range.
    form.Top->setFieldText(QStringLiteral("999"));
    // stepBy(5) from 999 stops at 1000, and the bottom margin follows as 90 - 1000 = -910.
    form.Top->stepBy(5);
    QCOMPARE(form.Top->fieldText(), QStringLiteral("1000"));
    QCOMPARE(form.Bottom->text(), QStringLiteral("-910"));
}

void TestPageSetup::fitCheckOverThePaperList()
{
    // Together the two lists must name every entry except Custom; any other entry makes the final
    // comparisons fail.
    const QStringList fit{"A3",    "A4",     "A4Small",     "B4",   "B5",     "Executive", "Folio",   "Ledger",
                          "Legal", "Letter", "LetterSmall", "Note", "Quarto", "qr10X14",   "qr11X17", "Tabloid"};
    const QStringList misfit{"A5",    "CSheet", "DSheet", "ESheet", "ENV9",
                             "ENV10", "ENV11",  "ENV12",  "ENV14",  "Statement"};
    MainState state = templatePage();
    TForm3 form(state);
    QStringList passed, failed;
    for (int i = 0; i < form.ComboBox1->count(); ++i) {
        const QString name = form.ComboBox1->itemText(i);
        // Custom is skipped because it keeps the outcome of the paper before it, which is checked
        // further down.
        if (name == QLatin1String("Custom"))
            continue;
        choose(form, name);
        // Whether OK is enabled is the fit verdict, and the text and its colour must agree with
        // it.
        const bool ok = form.BitBtn1->isEnabled();
        QCOMPARE(form.StaticText1->text(),
                 ok ? QStringLiteral("Papersize OK!") : QStringLiteral("Preview does not fit on paper!"));
        QCOMPARE(form.StaticText1->palette().color(QPalette::WindowText), ok ? QColor(Qt::blue) : QColor(Qt::red));
        (ok ? passed : failed).append(name);
    }
    // Both sides are sorted, so the order of the combo box does not matter.
    passed.sort();
    failed.sort();
    QStringList expectedFit = fit, expectedMisfit = misfit;
    expectedFit.sort();
    expectedMisfit.sort();
    QCOMPARE(passed, expectedFit);
    QCOMPARE(failed, expectedMisfit);

    // Custom keeps the result of the paper before it.
    choose(form, QStringLiteral("A5"));
    // Custom after A5 leaves OK disabled, and Custom after B4 leaves it enabled.
    choose(form, QStringLiteral("Custom"));
    QVERIFY(!form.BitBtn1->isEnabled());
    choose(form, QStringLiteral("B4"));
    choose(form, QStringLiteral("Custom"));
    QVERIFY(form.BitBtn1->isEnabled());

    // A disabled OK does nothing, by click or by Enter.
    choose(form, QStringLiteral("A5"));
    // While OK is disabled, neither the click nor Return closes the dialog or writes PaperFormat.
    form.BitBtn1->click();
    QTest::keyClick(&form, Qt::Key_Return);
    QCOMPARE(form.result(), 0);
    QVERIFY(!programKey().valueExists(QStringLiteral("PaperFormat")));
}

void TestPageSetup::drawingFollowsTheFields()
{
    MainState state = templatePage();
    // Colours are stored with red in the low byte: 0x80FFFF is drawn as red ff, green ff, blue 80,
    // and 0x000080 as red 80.
    state.backgroundColor = 0x80FFFF; // light yellow
    state.fontColor = 0x000080;       // dark red
    TForm3 form(state);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Each call grabs the preview afresh, so it sees field changes made since the last call.
    const auto pixel = [&](int x, int y) { return form.Preview->grab().toImage().pixelColor(x, y); };
    const QColor background(0xff, 0xff, 0x80), font(0x80, 0, 0);
    // A4 centred: paper 148 x 105, inlay from (14, 22), middle line in column 74.
    QCOMPARE(pixel(147, 104), QColor(Qt::white));
    QCOMPARE(pixel(148, 104), form.palette().color(QPalette::Button));
    QCOMPARE(pixel(14, 22), font);
    QCOMPARE(pixel(133, 81), font);
    QCOMPARE(pixel(20, 30), background);
    QCOMPARE(pixel(74, 22), font);
    QCOMPARE(pixel(74, 23), background);

    // The margins move the inlay; without the middle line there is none.
    form.left->setFieldText(QStringLiteral("100"));
    // A left margin of 100 mm moves the inlay border to column 50 and leaves column 49 as white
    // paper.
    QCOMPARE(pixel(50, 30), font);
    QCOMPARE(pixel(49, 30), QColor(Qt::white));
    state.middleLineVisible = false;
    // A second dialog is built from the changed state. Rows 23 to 80 of column 74 lie inside the
    // inlay, where only the middle line would use the font colour.
    TForm3 plain(state);
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    const QImage image = plain.Preview->grab().toImage();
    for (int y = 23; y < 81; ++y)
        QVERIFY(image.pixelColor(74, y) != font);
}

void TestPageSetup::withoutSaveNothingIsStored()
{
    MainState state = templatePage();
    TForm3 form(state);
    // Choosing Letter puts it on the state's report and printer paper. With Save unticked, OK
    // still applies the margins, but no system.reg is created.
    choose(form, QStringLiteral("Letter"));
    form.Save->setChecked(false);
    form.BitBtn1->click();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(state.reportPaperSize, int(paper::Letter));
    QCOMPARE(state.printerPaperSize, int(paper::Letter));
    QCOMPARE(state.marginRight, 31);
    QVERIFY(!QFile::exists(m_home->settingsFolder() + QStringLiteral("/system.reg")));
}

void TestPageSetup::cancelEscAndCloseBoxPutThePaperBack_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("Cancel") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("close box") << 2;
}

void TestPageSetup::cancelEscAndCloseBoxPutThePaperBack()
{
    QFETCH(int, how);
    MainState state = templatePage();
    TForm3 form(state);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    choose(form, QStringLiteral("Letter"));
    // The chosen paper is on the page while the dialog is open.
    QCOMPARE(state.reportPaperSize, int(paper::Letter));
    QCOMPARE(state.pageWidth, 279.4);
    // All three ways reject the dialog and restore the A4 page with its template margins, and none
    // of them writes the settings file.
    switch (how) {
    case 0: form.BitBtn2->click(); break;
    case 1: QTest::keyClick(&form, Qt::Key_Escape); break;
    default: form.close(); break;
    }
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(state.reportPaperSize, int(paper::A4));
    QCOMPARE(state.printerPaperSize, int(paper::A4));
    QCOMPARE(state.pageWidth, 297.0);
    QCOMPARE(state.pageLength, 210.0);
    QCOMPARE(state.marginLeft, 7);
    QCOMPARE(state.marginRight, 50);
    QVERIFY(!QFile::exists(m_home->settingsFolder() + QStringLiteral("/system.reg")));
}

void TestPageSetup::defaultPaperAtOpening()
{
    MainState state = templatePage();
    state.reportPaperSize = paper::Default;
    TForm3 form(state);
    // paper::Default has no entry in the list, so nothing is selected while the fields still show
    // the A4 values.
    QCOMPARE(form.ComboBox1->currentIndex(), -1);
    QCOMPARE(fieldsOf(form), (Fields{"210", "297", "28", "45", "28", "45"}));
    form.BitBtn1->click();
    QCOMPARE(state.reportPaperSize, int(paper::Default));
    // OK keeps Default on the state and stores it as -1 under PaperFormat.
    QCOMPARE(programKey().readInteger(QStringLiteral("PaperFormat")), std::optional<qint32>(-1));
}

void TestPageSetup::invalidFieldWritesNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("left emptied") << "left"
                                  << ""
                                  << "Leftmargin: '' is not a valid whole number. Nothing was changed.";
    QTest::newRow("top a lone minus") << "Top"
                                      << "-"
                                      << "Topmargin: '-' is not a valid whole number. Nothing was changed.";
    // The text of this row is the digit 2 followed by the capital letter O.
    QTest::newRow("left with letters") << "left"
                                       << "2O"
                                       << "Leftmargin: '2O' is not a valid whole number. Nothing was changed.";
}

void TestPageSetup::invalidFieldWritesNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    MainState state = templatePage();
    TForm3 form(state);
    choose(form, QStringLiteral("Letter"));
    NumberSpin* typedInto = form.findChild<NumberSpin*>(field);
    // Select all and Delete empty the field before typing, so the first row tests a field with no
    // text at all.
    typedInto->selectAll();
    QTest::keyClick(typedInto, Qt::Key_Delete);
    QTest::keyClicks(typedInto, text);
    // OK refuses: exactly one message names the field and its text, nothing is written, and the
    // margins keep the template's 7 and 10.
    form.BitBtn1->click();
    QCOMPARE(form.result(), 0); // still open
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text, message);
    QVERIFY(!QFile::exists(m_home->settingsFolder() + QStringLiteral("/system.reg")));
    QCOMPARE(state.marginLeft, 7);
    QCOMPARE(state.marginTop, 10);
}

void TestPageSetup::unwritableSettingsKeepTheDialogOpen()
{
    // A settings file that is not one is never overwritten: the write fails.
    m_home->writeFile(QStringLiteral("system.reg"), "this is not a settings file\n");
    // The failed write makes OK show one message with details, keep the dialog open and apply
    // nothing, so left stays 7.
    MainState state = templatePage();
    TForm3 form(state);
    choose(form, QStringLiteral("Letter"));
    form.BitBtn1->click();
    QCOMPARE(form.result(), 0);
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.first().text.startsWith(QStringLiteral("The page settings could not be saved")));
    QVERIFY(!messages.first().details.isEmpty());
    QCOMPARE(state.marginLeft, 7); // nothing applied
    // Unticking Save goes through.
    form.Save->setChecked(false);
    // With Save unticked, the same OK applies Letter and closes the dialog, giving a right margin
    // of 31.
    form.BitBtn1->click();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(state.marginRight, 31);
}

void TestPageSetup::mainWindowCommand()
{
    test::TempCatalogue catalogue({{"V", "1", "Artist", "Title"}});
    // Both values are written before the main window starts, so it starts with them in place.
    QVERIFY(programKey().writeInteger(QStringLiteral("PromptMode"), 1));
    QVERIFY(programKey().writeBool(QStringLiteral("PagePrint"), true));
    auto w = test::startMainWindow(catalogue);
    QVERIFY(w);
    QCOMPARE(w->StaticText4->text(), QStringLiteral("Paperformat: A4 (210x297 mm) "));
    QVERIFY(w->PageSetup1->isEnabled());

    int opened = 0;
    // The hook runs instead of the modal dialog: it picks Letter, presses OK and returns the
    // result the caller acts on.
    ui::ModalHook<TForm3>::hook() = [&](TForm3& form) {
        ++opened;
        choose(form, QStringLiteral("Letter"));
        form.BitBtn1->click();
        return form.result();
    };
    // The queued No answers the single rebuild question that follows OK.
    ui::testing::queueAnswer(QMessageBox::No);
    w->PageSetup1->trigger();
    QCOMPARE(opened, 1);
    QCOMPARE(w->StaticText4->text(), QStringLiteral("Paperformat: Letter (215.9x279.4 mm) "));
    // The paper line and the report page's right margin of 31 mm both follow Letter.
    QCOMPARE(w->inlay().QuickRep1.page.right, 31.0);
    // After OK the rebuild rule asks once.
    QList<ui::Message> asked = ui::testing::takeMessages();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().text, QStringLiteral("Rebuild the preview?"));

    // Cancel leaves the line and the page as they were; the double click opens it too.
    ui::ModalHook<TForm3>::hook() = [&](TForm3& form) {
        // This hook picks A3 and cancels, so the line, the paper and the message count must stay
        // as they were.
        ++opened;
        choose(form, QStringLiteral("A3"));
        form.BitBtn2->click();
        return form.result();
    };
    QTest::mouseDClick(w->StaticText4, Qt::LeftButton);
    // QTRY_COMPARE allows the double click's dialog to open after a turn of the event loop.
    QTRY_COMPARE(opened, 2);
    QCOMPARE(w->StaticText4->text(), QStringLiteral("Paperformat: Letter (215.9x279.4 mm) "));
    QCOMPARE(w->state().reportPaperSize, int(paper::Letter));
    QVERIFY(ui::testing::takeMessages().isEmpty()); // no rebuild after Cancel

    // The printer selection from its menu item and from the printer line.
    int printerDialogs = 0;
    // BitBtn2 closes the printer selection. Its menu item and a double click on the printer line
    // must each open it once.
    ui::ModalHook<TPrinterSelect>::hook() = [&](TPrinterSelect& form) {
        ++printerDialogs;
        form.BitBtn2->click();
        return form.result();
    };
    w->PrinterSettings1->trigger();
    QCOMPARE(printerDialogs, 1);
    QTest::mouseDClick(w->StaticText6, Qt::LeftButton);
    QTRY_COMPARE(printerDialogs, 2);
}

QTEST_MAIN(TestPageSetup)
#include "tst_pagesetup.moc"
