// The Print dialog on its own: its start, the page range option, the checks of OK, the
// inlay's printer pixels and the keeping of its place.
#include "core/MainState.h"
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "support/TestSupport.h"
#include "ui/Dialogs.h"
#include "ui/FormPlacement.h"
#include "ui/unitprint.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

using namespace tarnwick;

// Each slot builds TPrintForm directly from a page count and a Job. The Job's print and afterPrint
// callbacks let a test count and steer what OK does, and the messages the form shows are read with
// takeMessages.
class TestPrintDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void startState();
    void rangeOptionEnablesPageFields();
    void pageFieldsEndAtPageCount_data();
    void pageFieldsEndAtPageCount();
    void fieldWithoutNumberIsRefused_data();
    void fieldWithoutNumberIsRefused();
    void enterInBadFieldIsRefused_data();
    void enterInBadFieldIsRefused();
    void toStandsBetweenPageFields();
    void failedPrintKeepsDialog();
    void inlayInPrinterPixels_data();
    void inlayInPrinterPixels();
    void placement_data();
    void placement();
    void printKeepsTheUsersFocus_data();
    void printKeepsTheUsersFocus();

private:
    std::unique_ptr<test::TempSettingsHome> m_home;
};

// Gives each test its own settings home; the absent row of placement relies on this to find no
// SaveAllSettings.
void TestPrintDialog::init()
{
    m_home = std::make_unique<test::TempSettingsHome>();
    ui::testing::setHeadless(true);
}

// Messages a test leaves unread are dropped here, so they cannot turn up in the next test's
// takeMessages.
void TestPrintDialog::cleanup()
{
    ui::testing::takeMessages();
    ui::testing::setHeadless(false);
    m_home.reset();
}

void TestPrintDialog::startState()
{
    // The form is made for 7 pages with an empty Job. It must be a tool window kept on top with
    // only a close button, 245 by 128 pixels. Print All is chosen, both page fields are disabled
    // with the range preset to 1 through 7, and copies is 1 within 1 to 99.
    TPrintForm form(7, {});
    QCOMPARE(form.windowTitle(), QStringLiteral(" Print CD-Inlay"));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY((flags & Qt::WindowType_Mask) == Qt::Tool);
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(form.size(), QSize(245, 128));

    for (const char* name : {"RadioGroup1", "edtPageFrom", "edtPageTo", "Label1", "edtCopies", "BitBtn1", "BitBtn2"})
        QVERIFY2(form.findChild<QWidget*>(QString::fromLatin1(name)), name);
    QCOMPARE(form.RadioGroup1->title(), QStringLiteral(" &Options: "));
    QCOMPARE(form.rbPrintAll->text(), QStringLiteral("&Print All"));
    // The 21 spaces keep the word "to" well to the right of Print Page; toStandsBetweenPageFields
    // checks that it lands between the two page fields.
    QCOMPARE(form.rbPrintPage->text(), QStringLiteral("&Print Page") + QString(21, u' ') + QStringLiteral("to"));
    QCOMPARE(form.itemIndex(), 0);
    QVERIFY(!form.edtPageFrom->isEnabled());
    QVERIFY(!form.edtPageTo->isEnabled());
    QCOMPARE(form.edtPageFrom->text(), QStringLiteral("1"));
    QCOMPARE(form.edtPageTo->value(), 7);
    QCOMPARE(form.edtCopies->value(), 1);
    QCOMPARE(form.edtCopies->minimum(), 1);
    QCOMPARE(form.edtCopies->maximum(), 99);
    QCOMPARE(form.Label1->text(), QStringLiteral("&Copies: "));
    QCOMPARE(form.Label1->buddy(), form.edtCopies);
    QCOMPARE(form.BitBtn1->text(), QStringLiteral("&OK"));
    QVERIFY(form.BitBtn1->isDefault());
    QVERIFY(!form.BitBtn2->text().isEmpty());
}

void TestPrintDialog::rangeOptionEnablesPageFields()
{
    TPrintForm form(5, {});
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.edtCopies->setFocus();

    // Clicks land 5 pixels from each radio button's left edge, at half its height. Choosing the
    // range enables both page fields and moves the focus from Copies to the first page field;
    // choosing Print All disables the fields again.
    QTest::mouseClick(form.rbPrintPage, Qt::LeftButton, {}, QPoint(5, form.rbPrintPage->height() / 2));
    QCOMPARE(form.itemIndex(), 1);
    QVERIFY(form.edtPageFrom->isEnabled());
    QVERIFY(form.edtPageTo->isEnabled());
    QCOMPARE(QApplication::focusWidget(), form.edtPageFrom);

    QTest::mouseClick(form.rbPrintAll, Qt::LeftButton, {}, QPoint(5, form.rbPrintAll->height() / 2));
    QCOMPARE(form.itemIndex(), 0);
    QVERIFY(!form.edtPageFrom->isEnabled());
    QVERIFY(!form.edtPageTo->isEnabled());
}

void TestPrintDialog::pageFieldsEndAtPageCount_data()
{
    QTest::addColumn<int>("pages");
    QTest::newRow("one page") << 1;
    QTest::newRow("three pages") << 3;
    QTest::newRow("many pages") << 512;
}

void TestPrintDialog::pageFieldsEndAtPageCount()
{
    QFETCH(int, pages);
    TPrintForm form(pages, {});
    // Both page fields are capped at the page count, and To starts there. Typing one more, such as
    // 4 for three pages or 513 for 512, must not raise the value past the cap.
    QCOMPARE(form.edtPageFrom->maximum(), pages);
    QCOMPARE(form.edtPageTo->maximum(), pages);
    QCOMPARE(form.edtPageTo->value(), pages);
    // Typing past the last page is not taken.
    form.edtPageTo->selectAll();
    QTest::keyClicks(form.edtPageTo, QString::number(pages + 1));
    QVERIFY(form.edtPageTo->value() <= pages);
}

void TestPrintDialog::fieldWithoutNumberIsRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("name");
    QTest::newRow("first page") << QStringLiteral("edtPageFrom") << QStringLiteral("First page");
    QTest::newRow("last page") << QStringLiteral("edtPageTo") << QStringLiteral("Last page");
    QTest::newRow("copies") << QStringLiteral("edtCopies") << QStringLiteral("Copies");
}

void TestPrintDialog::fieldWithoutNumberIsRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, name);
    int printed = 0;
    int afterPrint = 0;
    TPrintForm::Job job;
    job.print = [&](const PrintRange&, QWidget*, QString*) {
        ++printed;
        return true;
    };
    job.afterPrint = [&] { ++afterPrint; };
    TPrintForm form(4, job);
    // The range option is chosen so that the page fields are enabled like Copies.
    form.setItemIndex(1);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto* box = form.findChild<QSpinBox*>(field);
    QVERIFY(box);
    // The spin box's own line edit is cleared, which gives it an empty text that no int value set
    // through setValue could produce.
    box->findChild<QLineEdit*>()->clear();

    // As Enter does: the field keeps the focus, so the spin box does not restore its text.
    form.BitBtn1->click();
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    // The dialog must refuse with exactly one message naming the field. It stays open as Rejected,
    // calls neither callback and hands the focus back to the emptied field.
    QCOMPARE(messages.first().text, name + QStringLiteral(": '' is not a valid whole number."));
    QVERIFY(form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(printed, 0);
    QCOMPARE(afterPrint, 0);
    QCOMPARE(QApplication::focusWidget(), box);
}

// Enter in a field that holds no usable number reaches OK with the text as typed: the
// field does not quietly go back to its old value, and nothing is printed.
void TestPrintDialog::enterInBadFieldIsRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("first page emptied") << "edtPageFrom"
                                        << ""
                                        << "First page: '' is not a valid whole number.";
    QTest::newRow("last page emptied") << "edtPageTo"
                                       << ""
                                       << "Last page: '' is not a valid whole number.";
    QTest::newRow("copies emptied") << "edtCopies"
                                    << ""
                                    << "Copies: '' is not a valid whole number.";
    QTest::newRow("last page past the end") << "edtPageTo"
                                            << "9"
                                            << "Last page: 9 is not between 1 and 4.";
    QTest::newRow("no copies") << "edtCopies"
                               << "0"
                               << "Copies: 0 is not between 1 and 99.";
    QTest::newRow("first after last") << "edtPageFrom"
                                      << "4"
                                      << "The first page (4) comes after the last page (2). Nothing was printed.";
}

void TestPrintDialog::enterInBadFieldIsRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    int printed = 0;
    TPrintForm::Job job;
    job.print = [&](const PrintRange&, QWidget*, QString*) {
        ++printed;
        return true;
    };
    // Four pages with To set to 2, so that typing 4 into From in the last row puts the first page
    // after the last. Each row empties its field with Backspace, types, then presses Return.
    TPrintForm form(4, job);
    form.setItemIndex(1);
    form.edtPageTo->setValue(2);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto* box = form.findChild<QSpinBox*>(field);
    QVERIFY(box);
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, typed);
    QTest::keyClick(box, Qt::Key_Return);

    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text, message);
    // The box must still show exactly the typed text, and the print callback must not have run.
    QCOMPARE(box->text(), typed);
    QCOMPARE(printed, 0);
    QVERIFY(form.isVisible());

    // Leaving the field keeps what was typed too.
    form.BitBtn2->setFocus();
    QCOMPARE(box->text(), typed);
}

// The range item reads "Print Page [first] to [last]": the word "to" of its caption
// shows in the gap between the two page fields.
void TestPrintDialog::toStandsBetweenPageFields()
{
    TPrintForm form(12, {});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect from = form.edtPageFrom->geometry();
    const QRect to = form.edtPageTo->geometry();
    const QRect group = form.RadioGroup1->contentsRect();
    const QRect item = form.rbPrintPage->geometry();
    QVERIFY(group.contains(from) && group.contains(to));
    // gap counts the pixels strictly between the two fields: with From ending at 100 and To
    // starting at 140, it is 39. That gap must be wide enough for "to" in the radio button's font.
    const int gap = to.left() - from.right() - 1;
    QVERIFY2(gap >= form.rbPrintPage->fontMetrics().horizontalAdvance(QStringLiteral("to")),
             qPrintable(QString::number(gap)));
    // The caption runs on under the fields to its last letters, which fall in the gap.
    QVERIFY(item.right() > from.right() && item.right() < to.left());
    // Each page field must stay at least 30 pixels wide.
    QVERIFY(form.edtPageFrom->width() >= 30 && form.edtPageTo->width() >= 30);
}

void TestPrintDialog::failedPrintKeepsDialog()
{
    int afterPrint = 0;
    TPrintForm::Job job;
    // print fills in the error text and returns false. The dialog must show that text unchanged as
    // its one message, skip afterPrint, stay open and have OK enabled again for another try.
    job.print = [&](const PrintRange&, QWidget*, QString* error) {
        *error = QStringLiteral("The printer Nowhere did not accept the print job.");
        return false;
    };
    job.afterPrint = [&] { ++afterPrint; };
    TPrintForm form(3, job);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.BitBtn1->click();
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text, QStringLiteral("The printer Nowhere did not accept the print job."));
    QCOMPARE(afterPrint, 0);
    QVERIFY(form.isVisible());
    QVERIFY(form.BitBtn1->isEnabled());
}

void TestPrintDialog::inlayInPrinterPixels_data()
{
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<QRect>("expected"); // left, top, right, bottom with right and bottom past the inlay

    // At 600 dpi, 7 mm is 165.35 px and 10 mm is 236.2 px, which round to 165 and 236. In the next
    // row the offsets of 50 and 75 pixels come off those edges, giving 115 and 161.
    QTest::newRow("600 dpi") << 7.0 << 10.0 << 600.0 << QPointF() << QRect(165, 236, 5858, 3071);
    QTest::newRow("600 dpi, offsets") << 7.0 << 10.0 << 600.0 << QPointF(50, 75) << QRect(115, 161, 5808, 2996);
    QTest::newRow("1200 dpi") << 7.0 << 10.0 << 1200.0 << QPointF() << QRect(331, 472, 11717, 6141);
    // 63.5 dpi: 7 mm is 17.5 px, 241 mm 602.5 px; halves go to the even neighbour.
    QTest::newRow("halves") << 7.0 << 10.0 << 63.5 << QPointF() << QRect(18, 25, 620, 325);
    // At 254 dpi a millimetre is 10 px. 70 - 0.5 = 69.5 rounds to the even 70, and 100 - 1.5 =
    // 98.5 rounds to 98, so the offset is taken off before rounding.
    QTest::newRow("halves after offset") << 7.0 << 10.0 << 254.0 << QPointF(0.5, 1.5) << QRect(70, 98, 2480, 1298);
    // With no margin, the offset pushes both edges to -25, and the rect keeps them negative.
    QTest::newRow("offset past margin") << 0.0 << 0.0 << 300.0 << QPointF(25, 25) << QRect(-25, -25, 2821, 1392);
}

void TestPrintDialog::inlayInPrinterPixels()
{
    QFETCH(double, left);
    QFETCH(double, top);
    QFETCH(double, dpi);
    QFETCH(QPointF, offset);
    QFETCH(QRect, expected);
    const QRect r = printerInlayRect(left, top, dpi, dpi, offset);
    // expected holds the four edges in its x, y, width and height.
    QCOMPARE(r.left(), expected.x());
    QCOMPARE(r.top(), expected.y());
    // QRect::right() is left + width - 1, so one is added to compare with the first pixel past the
    // inlay.
    QCOMPARE(r.right() + 1, expected.width());
    QCOMPARE(r.bottom() + 1, expected.height());
}

void TestPrintDialog::placement_data()
{
    // -1 leaves SaveAllSettings unwritten; the placement keys must appear only when it is written
    // as true.
    QTest::addColumn<int>("saveAll"); // -1 absent, 0 false, 1 true
    QTest::addColumn<bool>("saved");
    QTest::newRow("absent") << -1 << false;
    QTest::newRow("false") << 0 << false;
    QTest::newRow("true") << 1 << true;
}

void TestPrintDialog::placement()
{
    QFETCH(int, saveAll);
    QFETCH(bool, saved);
    if (saveAll >= 0)
        QVERIFY(RegKey(RegRoot::LocalMachine, kProgramKey).writeBool(QStringLiteral("SaveAllSettings"), saveAll == 1));
    const RegKey key(RegRoot::CurrentUser, FormPlacement::keyPath(QStringLiteral("TarnwickPrint")));
    {
        // The form lives in its own block, so it is cancelled and destroyed before the keys are
        // read.
        TPrintForm form(9, {});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.setItemIndex(1);
        form.edtCopies->setValue(4);
        form.BitBtn2->click(); // Cancel: nothing printed, the place is kept as the rule says
        QVERIFY(!form.isVisible());
    }
    QCOMPARE(key.readString(QStringLiteral("RadioGroup1.ItemIndex")).has_value(), saved);
    QCOMPARE(key.readString(QStringLiteral("edtCopies.Value")).has_value(), saved);
    if (!saved)
        return;
    // A new form for 2 pages takes back the range option and the 4 copies, with its page fields
    // enabled. The range itself is not restored: it runs from 1 to this form's own page count.
    TPrintForm again(2, {});
    QCOMPARE(again.itemIndex(), 1);
    QCOMPARE(again.edtCopies->value(), 4);
    QVERIFY(again.edtPageFrom->isEnabled());
    QVERIFY(again.edtPageTo->isEnabled());
    QCOMPARE(again.edtPageFrom->text(), QStringLiteral("1"));
    QCOMPARE(again.edtPageTo->value(), 2);
}

// OK is disabled while the run lasts; the focus that moved to Cancel meanwhile is not
// the user's: the placement keeps the control the user started the print from, and the
// next dialog's Enter prints again.
void TestPrintDialog::printKeepsTheUsersFocus_data()
{
    // how picks a mouse click on OK or Return in Copies; focused names the control the print
    // starts from, which the placement must record.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("focused");
    QTest::newRow("OK clicked") << "click"
                                << "BitBtn1";
    QTest::newRow("Enter in Copies") << "Enter"
                                     << "edtCopies";
}

void TestPrintDialog::printKeepsTheUsersFocus()
{
    QFETCH(QString, how);
    QFETCH(QString, focused);
    // SaveAllSettings is on, so the dialog's placement, including ActiveControl, is written.
    QVERIFY(RegKey(RegRoot::LocalMachine, kProgramKey).writeBool(QStringLiteral("SaveAllSettings"), true));
    int printed = 0;
    bool succeeds = false;
    TPrintForm::Job job;
    // Each run pumps events while it lasts, and it fails with a printer message until succeeds is
    // set.
    job.print = [&](const PrintRange&, QWidget*, QString* error) {
        ++printed;
        QCoreApplication::processEvents(); // as the run does while it waits
        if (!succeeds)
            *error = QStringLiteral("The printer Nowhere did not accept the print job.");
        return succeeds;
    };
    // start begins a print the way the row says: a click on the control, or Return with the focus
    // set in it.
    auto start = [&](TPrintForm& form) {
        auto* field = form.findChild<QWidget*>(focused);
        QVERIFY(field);
        if (how == u"click") {
            QTest::mouseClick(field, Qt::LeftButton);
        } else {
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Return);
        }
    };
    {
        TPrintForm form(3, job);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // The first try fails, giving one message, the dialog still open and the focus back on the
        // starting control. The second try succeeds and closes the dialog as Accepted.
        start(form); // the printer refuses: the dialog stays, the focus where it was
        QCOMPARE(ui::testing::takeMessages().size(), 1);
        QVERIFY(form.isVisible());
        QCOMPARE(QApplication::focusWidget(), form.findChild<QWidget*>(focused));
        succeeds = true;
        start(form);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }
    // There were two runs in all, and the saved ActiveControl names the starting control rather
    // than Cancel.
    QCOMPARE(printed, 2);
    const RegKey key(RegRoot::CurrentUser, FormPlacement::keyPath(QStringLiteral("TarnwickPrint")));
    QCOMPARE(key.readString(QStringLiteral("ActiveControl")), std::optional<QString>(focused));

    TPrintForm again(3, job);
    again.show();
    QVERIFY(QTest::qWaitForWindowActive(&again));
    // The new dialog must put the focus on that control once it is shown, which the compare polls
    // for. Return there starts the third print and accepts the dialog.
    QTRY_COMPARE(QApplication::focusWidget(), again.findChild<QWidget*>(focused));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(printed, 3);
    QCOMPARE(again.result(), int(QDialog::Accepted));
}

QTEST_MAIN(TestPrintDialog)
#include "tst_printdialog.moc"
