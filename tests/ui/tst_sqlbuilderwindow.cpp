// The SQL builder window and the saved-statements window, driven through their
// controls, and the main window taking the builder's statement.
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"
#include "ui/Dialogs.h"
#include "ui/MainFormU.h"
#include "ui/ULoadSQL.h"
#include "ui/uSQLBuilder.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace tarnwick;

namespace {
// Fills in one condition without typing; the field must be set before the comparison, because the
// field decides which comparisons ComboBox2 lists (see fieldDecidesComparisons). An empty order
// leaves ComboBox3 with no sort field.
void enter(TfrmSQLSelect& b, const QString& field, const QString& comparison, const QString& value,
           const QString& order = QString())
{
    b.ComboBox1->setCurrentText(field);
    // findText gives -1 when the comparison is not in the current list, and index -1 leaves no
    // comparison selected.
    b.ComboBox2->setCurrentIndex(b.ComboBox2->findText(comparison));
    b.Edit1->setText(value);
    b.ComboBox3->setCurrentText(order);
}

// The control that Tab (forward) or Shift+Tab leads to from a control: the next one in
// the focus chain that takes the focus by Tab.
QWidget* tabNeighbour(QWidget* from, bool forward)
{
    // Walks the chain one widget at a time in the chosen direction and stops on coming back round
    // to the start. That is how it ends when no other control qualifies and nullptr is returned.
    for (QWidget* w = forward ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
         w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
        // A widget with a focus proxy passes the focus on to that proxy, so it is never itself
        // where Tab lands. Disabled or hidden widgets are passed over for the same reason.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible() && !w->focusProxy())
            return w;
    }
    return nullptr;
}

// Gives an empty array when the file cannot be opened, so comparing with an empty QByteArray also
// holds for a file that does not exist.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// QTest runs each private slot as one test, in the order declared, with init before it and cleanup
// after it. Slots ending in _data supply the rows for the test of the same name.
class TestSqlBuilderWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void startState();
    void buildsThroughItsControls();
    void workedExampleThroughTheDialog();
    void unwritableStatementsFileIsReported();
    void refusedSavesSayWhy_data();
    void refusedSavesSayWhy();
    void addWithoutDatabaseBrowses();
    void fieldDecidesComparisons();
    void typedFieldKeepsItsCase_data();
    void typedFieldKeepsItsCase();
    void pasteTakesPlainTextOnly_data();
    void pasteTakesPlainTextOnly();
    void tabLeavesTheStatementBox_data();
    void tabLeavesTheStatementBox();
    void matchPanelWidensOnce();
    void saveAndLoadStatements();
    void deletingTheLastStatementRemovesTheFile();
    void sqlColumnFillsTheGridAtOpening();
    void deletingFromAReadOnlyFileKeepsEverything();
    void mainWindowTakesTheStatement();

private:
    // Made fresh in init and dropped in cleanup, so no test sees settings or files left by
    // another.
    std::unique_ptr<test::TempSettingsHome> m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Path of sql.ini inside the temporary directory; init does not create the file, so tests
    // start without one unless they write it.
    QString m_ini;
};

void TestSqlBuilderWindow::init()
{
    m_home = std::make_unique<test::TempSettingsHome>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_ini = m_dir->filePath(QStringLiteral("sql.ini"));
    // The tests depend on headless mode: they queue texts, file names and answers in advance, and
    // they read the shown messages back with takeMessages.
    ui::testing::setHeadless(true);
}

void TestSqlBuilderWindow::cleanup()
{
    // Several hooks capture a test's locals by reference, so they are cleared here. A later test
    // that opened either window would otherwise call a lambda whose captures are gone.
    TfrmSQLSelect::setExecHook({});
    TfrmOpenSQL::setExecHook({});
    // Drains messages a test did not read, so the next test's takeMessages starts from an empty
    // list.
    ui::testing::takeMessages();
    ui::testing::setHeadless(false);
    m_dir.reset();
    m_home.reset();
}

void TestSqlBuilderWindow::startState()
{
    TfrmSQLSelect b;
    QCOMPARE(b.windowTitle(), QStringLiteral("Olvenar  - SQL Builder "));
    QCOMPARE(b.minimumSize(), QSize(438, 223));
    // Each control must exist under this object name; the name itself is the failure text, so a
    // missing one is named in the report.
    for (const char* name : {"ComboBox1", "ComboBox2", "Edit1", "Panel1", "RadioGroup1", "ComboBox3", "SpeedButton1",
                             "SpeedButton2", "SpeedButton3", "SpeedButton4", "SpeedButton5", "SpeedButton6", "Label4",
                             "GroupBox1", "Memo1", "BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4"})
        QVERIFY2(b.findChild<QWidget*>(QString::fromLatin1(name)), name);
    QCOMPARE(b.ComboBox1->currentText(), QStringLiteral("Artist"));
    // The field list holds 15 entries and the order list 16. Both counts are pinned here.
    QCOMPARE(b.ComboBox1->count(), 15);
    QCOMPARE(b.ComboBox3->currentText(), QString());
    QCOMPARE(b.ComboBox3->count(), 16);
    // Index -1: no comparison is chosen until the user picks one.
    QCOMPARE(b.ComboBox2->currentIndex(), -1);
    QVERIFY(!b.SpeedButton5->isEnabled());
    QVERIFY(!b.BitBtn3->isEnabled());
    QVERIFY(b.BitBtn4->isEnabled());
    // isVisibleTo is used because the window is never shown here, and isVisible would be false for
    // every control.
    QVERIFY(!b.Panel1->isVisibleTo(&b) && !b.RadioGroup1->isVisibleTo(&b));
    b.SetDataBaseName(QStringLiteral("/music/data.db"));
    QCOMPARE(b.Label4->text(), QStringLiteral("/music/data.db"));
}

void TestSqlBuilderWindow::buildsThroughItsControls()
{
    TfrmSQLSelect b;
    b.SetDataBaseName(QStringLiteral("D"));
    enter(b, "Artist", "=", "X");
    b.SpeedButton1->click();
    // For "=" on a text field, both sides are wrapped in upper(), the value is put in double
    // quotes and the database name is quoted as the table. After Add, Save and Undo turn on, and
    // the value and comparison are cleared ready for the next condition.
    QCOMPARE(b.statement(), QStringLiteral("SELECT * FROM \"D\" WHERE ((upper(Artist) = upper(\"X\")))"));
    QVERIFY(b.BitBtn3->isEnabled() && b.SpeedButton5->isEnabled());
    QVERIFY(b.Edit1->text().isEmpty());
    QCOMPARE(b.ComboBox2->currentIndex(), -1);

    enter(b, "Title", "LIKE", "Y", "Artist");
    b.rbStartsWith->setChecked(true);
    b.SpeedButton1->click();
    // The new condition is joined with AND inside the outer parentheses. "Starts with" puts %
    // after the value, and ComboBox3 supplies the ORDER BY.
    QCOMPARE(b.statement(), QStringLiteral("SELECT * FROM \"D\" WHERE ((upper(Artist) = upper(\"X\")) AND "
                                           "(upper(Title) LIKE upper(\"Y%\"))) ORDER BY Artist"));
    b.SpeedButton5->click(); // undo
    // Undo goes back exactly one Add, and that removes the ORDER BY it brought as well.
    QCOMPARE(b.statement(), QStringLiteral("SELECT * FROM \"D\" WHERE ((upper(Artist) = upper(\"X\")))"));
    enter(b, "Artist", "=", "X");
    // Delete removes the condition that matches the entered field, comparison and value. Since it
    // was the only one left, the whole statement becomes empty and Save and Undo turn off again.
    b.SpeedButton2->click(); // delete: nothing left
    QCOMPARE(b.statement(), QString());
    QVERIFY(!b.BitBtn3->isEnabled() && !b.SpeedButton5->isEnabled());

    // Clear, then typing by hand enables Save and Undo.
    b.SpeedButton3->click();
    // Any change to the statement box, not only the builder's own, turns Save and Undo on.
    b.Memo1->setPlainText(QStringLiteral("SELECT 1"));
    QVERIFY(b.BitBtn3->isEnabled() && b.SpeedButton5->isEnabled());
}

// The worked sequence, each row continuing from the one before, typed into the dialog.
void TestSqlBuilderWindow::workedExampleThroughTheDialog()
{
    TfrmSQLSelect b;
    // The window is shown and exposed so the key and mouse events below reach real, visible
    // controls.
    b.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    b.SetDataBaseName(QStringLiteral("D"));
    auto type = [&](const QString& field, const QString& comparison, const QString& value, int match,
                    const QString& order) {
        // Selecting everything first makes the typed text replace the field already there rather
        // than being appended to it.
        b.ComboBox1->lineEdit()->selectAll();
        QTest::keyClicks(b.ComboBox1->lineEdit(), field);
        b.ComboBox2->setCurrentIndex(b.ComboBox2->findText(comparison));
        QTest::keyClicks(b.Edit1, value);
        if (comparison == QLatin1String("LIKE"))
            (match == 1 ? b.rbStartsWith : match == 2 ? b.rbEndsWith : b.rbContains)->setChecked(true);
        b.ComboBox3->lineEdit()->selectAll();
        QTest::keyClicks(b.ComboBox3->lineEdit(), order);
    };
    // "Contains" puts % on both sides of the value, giving "%Y%".
    const QString second = QStringLiteral("SELECT * FROM \"D\" WHERE ((upper(Artist) = upper(\"X\")) AND "
                                          "(upper(Title) LIKE upper(\"%Y%\"))) ORDER BY Artist");
    type("Artist", "=", "X", 0, "");
    QTest::mouseClick(b.SpeedButton1, Qt::LeftButton);
    QCOMPARE(b.statement(), QStringLiteral("SELECT * FROM \"D\" WHERE ((upper(Artist) = upper(\"X\")))"));
    type("Title", "LIKE", "Y", 0, "Artist");
    QTest::mouseClick(b.SpeedButton1, Qt::LeftButton);
    QCOMPARE(b.statement(), second);
    type("Filesize", ">", "4096", 0, "Disk");
    QTest::mouseClick(b.SpeedButton1, Qt::LeftButton);
    // Filesize is numeric, so no upper() is used and the value comes after two spaces. This
    // condition goes in front of the earlier ones instead of after them. The sort fields are
    // joined by a comma with no space: "Artist,Disk".
    QCOMPARE(b.statement(),
             QStringLiteral("SELECT * FROM \"D\" WHERE ((Filesize >  4096) AND (upper(Artist) = "
                            "upper(\"X\")) AND (upper(Title) LIKE upper(\"%Y%\"))) ORDER BY Artist,Disk"));
    QTest::mouseClick(b.SpeedButton5, Qt::LeftButton); // Undo
    QCOMPARE(b.statement(), second);
    type("Artist", "=", "X", 0, "");
    QTest::mouseClick(b.SpeedButton2, Qt::LeftButton); // Delete
    // Delete takes out only the Artist = X condition; the Title condition and its ORDER BY stay.
    QCOMPARE(b.statement(),
             QStringLiteral("SELECT * FROM \"D\" WHERE ((upper(Title) LIKE upper(\"%Y%\"))) ORDER BY Artist"));

    // The statement, quotes and "=" included, round-trips through Save and Load.
    b.setStatementsFile(m_ini);
    // The queued text is the name Save asks for.
    ui::testing::queueText(QStringLiteral("Worked"));
    QTest::mouseClick(b.BitBtn3, Qt::LeftButton);
    const QString saved = b.statement();
    b.SpeedButton3->click();
    // Stands in for showing the saved-statements window: it presses BitBtn2 and returns the
    // window's result. With one saved statement, that is the one loaded.
    TfrmOpenSQL::setExecHook([](TfrmOpenSQL& w) {
        w.BitBtn2->click();
        return w.result();
    });
    QTest::mouseClick(b.BitBtn4, Qt::LeftButton);
    QCOMPARE(b.statement(), saved);
}

// A place where sql.ini cannot be written gives the message with the file's full path,
// and nothing changes.
void TestSqlBuilderWindow::unwritableStatementsFileIsReported()
{
    // A regular file used as a directory: no file can be created beneath it, whatever the
    // permissions or the user running the test.
    const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
    QFile block(blocker);
    QVERIFY(block.open(QIODevice::WriteOnly));
    block.close();
    const QString path = blocker + QStringLiteral("/sql.ini");
    TfrmSQLSelect b;
    b.setStatementsFile(path);
    b.Memo1->setPlainText(QStringLiteral("SELECT 1"));
    ui::testing::queueText(QStringLiteral("Q"));
    b.BitBtn3->click();
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text, QStringLiteral("Unable to write to ") + path);
    // The blocker stays empty, and no other file appears beside it, so a failed save leaves
    // nothing behind.
    QCOMPARE(readAll(blocker), QByteArray());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"blocker"});
}

void TestSqlBuilderWindow::refusedSavesSayWhy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("readOnly");
    // In each row's message, %p is replaced with m_ini before comparing (see refusedSavesSayWhy).
    QTest::addColumn<QString>("message"); // %p: the file's path

    QTest::newRow("read-only file") << QStringLiteral("Q") << true << QStringLiteral("Unable to write to %p");
    QTest::newRow("name of blanks") << QStringLiteral("   ") << false
                                    << QStringLiteral("You did not specify a name for your query.");
    QTest::newRow("name read as a comment")
        << QStringLiteral(";Q") << false
        << QStringLiteral("A query name cannot start with \";\": the line would be read as a comment and the query "
                          "lost. Nothing was saved; please choose another name.");
    QTest::newRow("name with =") << QStringLiteral("a=b") << false
                                 << QStringLiteral("A query name cannot hold \"=\", which separates the name from the "
                                                   "statement in sql.ini. Nothing was saved; please choose another "
                                                   "name.");
}

// Save tells why a statement was not saved: a sql.ini its user made read-only is not
// replaced (Save wrote through it without a word), and a name that Load would never
// list is refused.
void TestSqlBuilderWindow::refusedSavesSayWhy()
{
    QFETCH(QString, name);
    QFETCH(bool, readOnly);
    QFETCH(QString, message);
    // Every row starts from this content and checks that the file is still byte for byte the same
    // afterwards.
    const QByteArray before = "[Queries]\nA=SELECT 1\n";
    QFile file(m_ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(before);
    file.close();
    // Only the first row makes the file read-only; the others fail on the name alone.
    if (readOnly)
        QVERIFY(QFile::setPermissions(m_ini, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    TfrmSQLSelect b;
    b.setStatementsFile(m_ini);
    // Found by object name, so these tests also check that the names stay as the code expects.
    auto* memo = b.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    auto* save = b.findChild<QPushButton*>(QStringLiteral("BitBtn3"));
    QVERIFY(memo && save);
    memo->setPlainText(QStringLiteral("SELECT 2"));
    ui::testing::queueText(name);
    save->click();
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text, QString(message).replace(QLatin1String("%p"), m_ini));
    QCOMPARE(readAll(m_ini), before);
    // Hidden files are listed too, so a leftover temporary file from a partial save would make the
    // list differ.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"sql.ini"});
}

void TestSqlBuilderWindow::addWithoutDatabaseBrowses()
{
    TfrmSQLSelect b;
    enter(b, "Artist", "=", "X");
    // No database has been set, so Add browses for one; the queued name is what that browse
    // returns.
    ui::testing::queueFileName(m_dir->filePath(QStringLiteral("other.db")));
    b.SpeedButton1->click();
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text, QStringLiteral("No database selected."));
    QCOMPARE(b.GetDataBaseName(), m_dir->filePath(QStringLiteral("other.db"))); // chosen in the browse step
    QCOMPARE(b.statement(), QString());                                         // but nothing added
}

void TestSqlBuilderWindow::fieldDecidesComparisons()
{
    TfrmSQLSelect b;
    b.ComboBox1->setCurrentText(QStringLiteral("Filesize"));
    // The listed spelling "Filesize" brings 6 comparisons. The same word in small letters is not
    // matched and gets the 3 for other fields, the third being LIKE.
    QCOMPARE(b.ComboBox2->count(), 6);
    b.ComboBox1->setCurrentText(QStringLiteral("filesize"));
    QCOMPARE(b.ComboBox2->count(), 3);
    QCOMPARE(b.ComboBox2->itemText(2), QStringLiteral("LIKE"));
}

// A field typed by hand keeps the case it was typed in, when Enter takes it and when the
// focus leaves the box: only the listed spelling gets the numeric comparisons.
void TestSqlBuilderWindow::typedFieldKeepsItsCase_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("comparisons");
    QTest::newRow("listed, Enter") << "Filesize" << int(Qt::Key_Return) << 6;
    QTest::newRow("small letters, Enter") << "filesize" << int(Qt::Key_Return) << 3;
    QTest::newRow("small letters, Tab") << "filesize" << int(Qt::Key_Tab) << 3;
    QTest::newRow("capitals, Enter") << "FILESIZE" << int(Qt::Key_Return) << 3;
    QTest::newRow("another field in small letters") << "bitrate" << int(Qt::Key_Return) << 3;
}

void TestSqlBuilderWindow::typedFieldKeepsItsCase()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(int, comparisons);
    TfrmSQLSelect b;
    b.show();
    // The window must be active for the key presses to arrive and for Tab to move the focus out of
    // the field box.
    QVERIFY(QTest::qWaitForWindowActive(&b));
    auto* field = b.findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    QVERIFY(field);
    field->setFocus();
    field->lineEdit()->selectAll();
    QTest::keyClicks(field->lineEdit(), typed);
    // The key is kept as an int in the data and cast back to Qt::Key here.
    QTest::keyClick(field->lineEdit(), Qt::Key(key));
    // The text must stay exactly as typed, capitals included, after Enter or after the focus
    // leaves.
    QCOMPARE(field->currentText(), typed);
    QCOMPARE(b.findChild<QComboBox*>(QStringLiteral("ComboBox2"))->count(), comparisons);
}

// Ctrl+V in the statement box takes the clipboard's plain text, or nothing when it
// offers none; it never ends the program, whatever else the clipboard holds.
void TestSqlBuilderWindow::pasteTakesPlainTextOnly_data()
{
    // The formats come in pairs: each format name is followed by its data. "Markdown only" and "a
    // picture's bytes only" offer no text/plain.
    QTest::addColumn<QStringList>("formats"); // format, data, format, data...
    QTest::addColumn<QString>("pasted");
    QTest::newRow("nothing at all") << QStringList{} << QString();
    QTest::newRow("plain text") << QStringList{"text/plain", "Artist = 'X'"} << "Artist = 'X'";
    QTest::newRow("Markdown table and text")
        << QStringList{"text/markdown", "| a | b |\n|---|---|\n| 1 | 2 |\n", "text/plain", "a b 1 2"} << "a b 1 2";
    QTest::newRow("Markdown only") << QStringList{"text/markdown", "* one\n\n![x](y.png)\n"} << QString();
    QTest::newRow("HTML and text") << QStringList{"text/html", "<table><tr><td>x</td></tr></table>", "text/plain", "x"}
                                   << "x";
    QTest::newRow("a picture's bytes only") << QStringList{"image/png", "\x89PNG"} << QString();
}

void TestSqlBuilderWindow::pasteTakesPlainTextOnly()
{
    QFETCH(QStringList, formats);
    QFETCH(QString, pasted);
    TfrmSQLSelect b;
    b.show();
    QVERIFY(QTest::qWaitForWindowActive(&b));
    auto* box = b.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    QVERIFY(box);
    box->setPlainText(QStringLiteral("SELECT * WHERE "));
    box->moveCursor(QTextCursor::End);
    box->setFocus();
    // setMimeData below gives this object to the clipboard, which owns and deletes it.
    auto* data = new QMimeData;
    // Reads the list two at a time; an empty list sets no format at all, and a trailing format
    // without data would be skipped.
    for (qsizetype i = 0; i + 1 < formats.size(); i += 2)
        data->setData(formats.at(i), formats.at(i + 1).toUtf8());
    QApplication::clipboard()->setMimeData(data);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(b.statement(), QStringLiteral("SELECT * WHERE ") + pasted);
    // The clipboard once emptied gives nothing either.
    QApplication::clipboard()->clear();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(b.statement(), QStringLiteral("SELECT * WHERE ") + pasted);
}

// Tab and Ctrl+Tab leave the statement box for the next control (with Shift for the one
// before) and type nothing into the statement.
void TestSqlBuilderWindow::tabLeavesTheStatementBox_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("forward");
    QTest::newRow("Tab") << int(Qt::Key_Tab) << Qt::KeyboardModifiers() << true;
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    // Shift+Tab is sent as Key_Backtab with Shift held, which is how Qt reports that key.
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Backtab)
                                    << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << false;
}

void TestSqlBuilderWindow::tabLeavesTheStatementBox()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, forward);
    TfrmSQLSelect b;
    b.show();
    QVERIFY(QTest::qWaitForWindowActive(&b));
    auto* box = b.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    QVERIFY(box);
    box->setPlainText(QStringLiteral("SELECT"));
    box->moveCursor(QTextCursor::End);
    box->setFocus();
    QCOMPARE(QApplication::focusWidget(), box);
    // Worked out before the key press, because the focus moves once the key is handled.
    QWidget* next = tabNeighbour(box, forward);
    QVERIFY(next);
    QTest::keyClick(box, Qt::Key(key), modifiers);
    // The statement stays "SELECT", with no tab character inserted.
    QCOMPARE(b.statement(), QStringLiteral("SELECT"));
    QCOMPARE(QApplication::focusWidget(), next);
}

void TestSqlBuilderWindow::matchPanelWidensOnce()
{
    TfrmSQLSelect b;
    b.resize(500, 300);
    // Choosing LIKE with a value present brings up Panel1 and RadioGroup1, and the window widens
    // from 500 to 623 pixels.
    b.ComboBox2->setCurrentIndex(b.ComboBox2->findText(QStringLiteral("LIKE")));
    b.Edit1->setText(QStringLiteral("love"));
    QVERIFY(b.Panel1->isVisibleTo(&b) && b.RadioGroup1->isVisibleTo(&b));
    QCOMPARE(b.width(), 623);
    // The radio texts take the current value in, here "love", with & marking the mnemonic letter.
    QCOMPARE(b.rbStartsWith->text(), QStringLiteral("Stri&ng has to start with love"));
    b.Edit1->clear();
    QVERIFY(!b.Panel1->isVisibleTo(&b));
    // Clearing the value hides the panel, but the width stays at 623.
    QCOMPARE(b.width(), 623); // it never narrows by itself
}

void TestSqlBuilderWindow::saveAndLoadStatements()
{
    TfrmSQLSelect b;
    b.setStatementsFile(m_ini);
    b.Memo1->setPlainText(QStringLiteral("SELECT 1"));
    // An empty name is refused with a message, and the file is not even created.
    ui::testing::queueText(QString());
    b.BitBtn3->click();
    QCOMPARE(ui::testing::takeMessages().first().text, QStringLiteral("You did not specify a name for your query."));
    QVERIFY(!QFile::exists(m_ini));
    ui::testing::queueText(QStringLiteral("My New Query"));
    b.BitBtn3->click();
    b.Memo1->setPlainText(QStringLiteral("SELECT 2 WHERE a=b"));
    ui::testing::queueText(QStringLiteral("second"));
    b.BitBtn3->click();
    // std::nullopt stands for cancelling the name prompt; nothing is written.
    ui::testing::queueText(std::nullopt); // cancelled: nothing saved
    b.BitBtn3->click();
    // Entries go under [Queries] in the order they were saved. The "=" inside "a=b" survives,
    // because only the first "=" separates the name from the statement.
    QCOMPARE(readAll(m_ini), QByteArray("[Queries]\nMy New Query=SELECT 1\nsecond=SELECT 2 WHERE a=b\n"));

    int shown = 0;
    QStringList grid;
    TfrmOpenSQL::setExecHook([&](TfrmOpenSQL& w) {
        ++shown;
        // Records the header of column 0, the row count and the SQL column of the second row. It
        // then selects that row and presses BitBtn2 to load it.
        grid << w.StringGrid1->horizontalHeaderItem(0)->text() << QString::number(w.StringGrid1->rowCount())
             << w.StringGrid1->item(1, 1)->text();
        w.StringGrid1->setCurrentCell(1, 0);
        w.BitBtn2->click();
        return w.result();
    });
    // Text typed by hand is replaced by the statement loaded.
    b.Memo1->setPlainText(QStringLiteral("typed by hand"));
    b.BitBtn4->click();
    QCOMPARE(shown, 1);
    QCOMPARE(grid, (QStringList{"Name", "2", "SELECT 2 WHERE a=b"}));
    QCOMPARE(b.statement(), QStringLiteral("SELECT 2 WHERE a=b"));
}

void TestSqlBuilderWindow::deletingTheLastStatementRemovesTheFile()
{
    QFile file(m_ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Queries]\nA=SELECT 1\nB=SELECT 2\n");
    file.close();
    TfrmOpenSQL w(m_ini, {});
    w.LoadStatements();
    QCOMPARE(w.names(), (QStringList{"A", "B"}));
    w.StringGrid1->setCurrentCell(0, 0);
    // Answering No to the confirmation leaves both statements in place.
    ui::testing::queueAnswer(QMessageBox::No);
    QTest::keyClick(w.StringGrid1, Qt::Key_Delete);
    QCOMPARE(w.names().size(), 2);
    ui::testing::queueAnswer(QMessageBox::Yes);
    QTest::keyClick(w.StringGrid1, Qt::Key_Delete);
    // Yes removes A, and the file is rewritten holding only B.
    QCOMPARE(readAll(m_ini), QByteArray("[Queries]\nB=SELECT 2\n"));
    ui::testing::queueAnswer(QMessageBox::Yes);
    // Deleting the last statement deletes sql.ini itself, and the last message reports that the
    // window is closing.
    QTest::keyClick(w.StringGrid1, Qt::Key_Delete);
    QVERIFY(!QFile::exists(m_ini));
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QVERIFY(!messages.isEmpty());
    QCOMPARE(messages.last().text, QStringLiteral("No more statements left. Closing..."));

    // Loading with no statements says so and shows no window.
    TfrmSQLSelect b;
    b.setStatementsFile(m_ini);
    int shown = 0;
    // The hook only counts calls; shown staying 0 proves the window never opened when there was no
    // file.
    TfrmOpenSQL::setExecHook([&](TfrmOpenSQL&) {
        ++shown;
        return 0;
    });
    b.BitBtn4->click();
    QCOMPARE(shown, 0);
    QCOMPARE(ui::testing::takeMessages().first().text, QStringLiteral("There are no saved statements available."));
}

// The SQL column takes the rest of the grid's width from the first showing, 25 pixels
// short of its right edge, and keeps doing so when the window is resized.
void TestSqlBuilderWindow::sqlColumnFillsTheGridAtOpening()
{
    QFile file(m_ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Queries]\nA=SELECT Artist, Title FROM \"data\" WHERE Artist LIKE \"%love%\"\n");
    file.close();
    TfrmOpenSQL w(m_ini, {});
    w.LoadStatements();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* grid = w.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
    QVERIFY(grid);
    // The width the SQL column should have: what is left of the grid after column 0, less 25
    // pixels.
    auto expected = [grid] { return grid->width() - grid->columnWidth(0) - 25; };
    // Makes sure the grid has a real width, so the comparison below means something; on failure
    // the grid's width is reported.
    QVERIFY2(expected() > 200, qPrintable(QString::number(grid->width())));
    QCOMPARE(grid->columnWidth(1), expected());
    w.resize(w.width() + 120, w.height());
    // QTRY_COMPARE waits, because the column is only resized once the window's resize has been
    // handled.
    QTRY_COMPARE(grid->columnWidth(1), expected());
}

// A sql.ini made read-only keeps its statements through Delete, and so does the list.
void TestSqlBuilderWindow::deletingFromAReadOnlyFileKeepsEverything()
{
    const QByteArray before = "[Queries]\nA=SELECT 1\nB=SELECT 2\n";
    QFile file(m_ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(before);
    file.close();
    // Only read permissions are left, so the rewrite after Delete must fail.
    QVERIFY(QFile::setPermissions(m_ini, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    TfrmOpenSQL w(m_ini, {});
    w.LoadStatements();
    auto* grid = w.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
    QVERIFY(grid);
    grid->setCurrentCell(0, 0);
    ui::testing::queueAnswer(QMessageBox::Yes);
    QTest::keyClick(grid, Qt::Key_Delete);
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QVERIFY(!messages.isEmpty());
    QCOMPARE(messages.last().text, QStringLiteral("Unable to write to ") + m_ini);
    QCOMPARE(readAll(m_ini), before);
    // A failed write leaves the names and the grid rows as they were, not just the file.
    QCOMPARE(w.names(), (QStringList{"A", "B"}));
    QCOMPARE(grid->rowCount(), 2);
}

void TestSqlBuilderWindow::mainWindowTakesTheStatement()
{
    // Writing to the registry must succeed before the main window starts; "Beep" is set to false.
    QVERIFY(RegKey(RegRoot::LocalMachine, kProgramKey).writeBool(QStringLiteral("Beep"), false));
    // Two catalogues: the window starts on the first, with one volume, and the builder then
    // switches it to the second, with two.
    const test::TempCatalogue first({{"A", "1", "x", "y"}});
    const test::TempCatalogue second({{"B", "1", "x", "y"}, {"C", "1", "x", "y"}});
    auto w = test::startMainWindow(first);
    QVERIFY(w);
    QString seen;
    // Stands in for the builder dialog: it records the database the main window handed it, points
    // it at the second catalogue, sets a statement and accepts.
    TfrmSQLSelect::setExecHook([&](TfrmSQLSelect& b) {
        seen = b.GetDataBaseName();
        b.SetDataBaseName(second.path());
        b.Memo1->setPlainText(QStringLiteral("SELECT Artist, Title FROM \"") + second.path() + u'"');
        return int(QDialog::Accepted);
    });
    w->SpeedButton1Click();
    QCOMPARE(seen, first.path());
    QCOMPARE(w->state().activeDatabase, second.path());
    QCOMPARE(w->edtSQL->text(), QStringLiteral("SELECT Artist, Title FROM \"") + second.path() + u'"');
    // After the switch, the volume list holds 3 entries.
    QCOMPARE(w->ComboBox1->count(), 3); // the other catalogue's volumes

    // Cancel takes nothing.
    TfrmSQLSelect::setExecHook([](TfrmSQLSelect& b) {
        b.Memo1->setPlainText(QStringLiteral("SELECT 1"));
        // Rejected: the statement set in the dialog must not reach edtSQL.
        return int(QDialog::Rejected);
    });
    w->SpeedButton1Click();
    QVERIFY(w->edtSQL->text() != QStringLiteral("SELECT 1"));
}

// Creates the application object and runs every test slot. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSqlBuilderWindow)
#include "tst_sqlbuilderwindow.moc"
