// Long work in the main window: the one busy scope keeps the window live, keeps typed
// keys, stops on Esc and on close, and lets only one long step run at a time; keys reach
// the window that receives them.
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "report/engine/PageStore.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"
#include "ui/BusyScope.h"
#include "ui/Dialogs.h"
#include "ui/MainFormU.h"
#include "ui/PagePreview.h"
#include "ui/unitprint.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

using namespace tarnwick;

namespace {
const QString kEndless = QStringLiteral(
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x AS Artist, x AS Title FROM c");

// Puts keys into the event queue all at once, as a fast typist's keys arrive while the
// window is still busy with the first one.
void postTyping(QWidget* target, const QString& text)
{
    for (const QChar c : text) {
        const int key = c.isLetter() ? c.toUpper().unicode() : c.unicode();
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(c)));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(c)));
    }
}

// Fails the test program at once if long work does not stop, rather than hanging it.
class Watchdog {
public:
    explicit Watchdog(int ms)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [] { qFatal("the long work did not stop"); });
        m_timer.start(ms);
    }

private:
    QTimer m_timer;
};
} // namespace

class TestBusy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void fastTypingKeepsEveryCharacter_data();
    void fastTypingKeepsEveryCharacter();
    void keysTypedDuringBuildArriveAfterIt();
    void escStopsEndlessStatement();
    void closeStopsEndlessStatementThenCloses();
    void secondLongStepIsRefused();
    void shortcutActsInTheWindowThatGetsTheKey();
    void longStatementIsKeptWhole();

private:
    std::unique_ptr<TForm1> start(const QList<test::TrackRow>& rows);
    std::unique_ptr<test::TempSettingsHome> m_home;
    std::unique_ptr<test::TempCatalogue> m_catalogue;
};

void TestBusy::init()
{
    m_home = std::make_unique<test::TempSettingsHome>();
    ui::testing::setHeadless(true);
    QVERIFY(RegKey(RegRoot::LocalMachine, kProgramKey).writeBool(QStringLiteral("Beep"), false));
}

void TestBusy::cleanup()
{
    ui::testing::takeMessages();
    ui::testing::setHeadless(false);
    m_catalogue.reset();
    m_home.reset();
}

std::unique_ptr<TForm1> TestBusy::start(const QList<test::TrackRow>& rows)
{
    m_catalogue = std::make_unique<test::TempCatalogue>(rows);
    if (!m_catalogue->isValid())
        return nullptr;
    return test::startMainWindow(*m_catalogue);
}

void TestBusy::fastTypingKeepsEveryCharacter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("CD 123") << "CD 123";
    QTest::newRow("Volume 012 ok") << "Volume 012 ok";
}

// Every keystroke in the volume list fills the disk list under the input lock; keys
// that arrive meanwhile are not lost, and the statement follows the final text.
void TestBusy::fastTypingKeepsEveryCharacter()
{
    QFETCH(QString, typed);
    QList<test::TrackRow> rows;
    for (int i = 1; i <= 300; ++i) {
        rows.append({QStringLiteral("CD %1").arg(i), QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("T")});
        rows.append({QStringLiteral("Volume %1").arg(i, 3, 10, QChar(u'0')), QStringLiteral("2"), QStringLiteral("A"),
                     QStringLiteral("T")});
    }
    auto w = start(rows);
    QVERIFY(w);
    QLineEdit* edit = w->ComboBox1->lineEdit();
    w->ComboBox1->setFocus();
    edit->selectAll();
    QTRY_COMPARE(QApplication::focusWidget(), w->ComboBox1);
    postTyping(w->ComboBox1, typed);
    QTRY_COMPARE(w->ComboBox1->currentText(), typed);
    QTRY_VERIFY(test::isIdle(*w));
    QTest::qWait(20);
    QCOMPARE(w->ComboBox1->currentText(), typed);
    QVERIFY2(
        w->edtSQL->text().endsWith(QStringLiteral(" WHERE Volume=\"") + typed + QStringLiteral("\" ORDER BY Artist")),
        qPrintable(w->edtSQL->text()));
    QVERIFY(ui::testing::takeMessages().isEmpty());
}

// Keys typed while a build runs arrive after it, editing keys with Ctrl included;
// keys that run a command of the window are dropped.
void TestBusy::keysTypedDuringBuildArriveAfterIt()
{
    QList<test::TrackRow> rows;
    for (int i = 0; i < 20000; ++i)
        rows.append(
            {QStringLiteral("V"), QStringLiteral("1"), QStringLiteral("Artist %1").arg(i), QStringLiteral("T")});
    auto w = start(rows);
    QVERIFY(w);
    w->edtSQL->setFocus();
    w->edtSQL->end(false);
    QTRY_COMPARE(QApplication::focusWidget(), w->edtSQL);
    const QString statement = w->edtSQL->text();
    w->PreviewClick();
    QTRY_VERIFY(test::isIdle(*w));
    ui::testing::takeMessages();

    bool typed = false;
    auto key = [&](int code, Qt::KeyboardModifiers modifiers, const QString& text = QString()) {
        QCoreApplication::postEvent(w.get(), new QKeyEvent(QEvent::KeyPress, code, modifiers, text));
        QCoreApplication::postEvent(w.get(), new QKeyEvent(QEvent::KeyRelease, code, modifiers, text));
    };
    connect(&w->pages(), &PageStore::pageAdded, w.get(), [&](int pages) {
        if (pages == 2 && !typed) {
            typed = true;
            QVERIFY(!w->edtSQL->isEnabled());
            postTyping(w.get(), QStringLiteral(" limit 5"));
            key(Qt::Key_P, Qt::ControlModifier); // Print: a command, dropped
            key(Qt::Key_A, Qt::ControlModifier); // select all: kept
            postTyping(w.get(), QStringLiteral("new"));
            // The keys arrive now, while the build still runs, whatever its speed.
            QCoreApplication::processEvents();
        }
    });
    int dialogs = 0;
    TPrintForm::setExecHook([&](TPrintForm&) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    w->PreviewClick();
    QVERIFY(typed);
    QTRY_COMPARE(w->edtSQL->text(), QStringLiteral("new"));
    QVERIFY(w->QRPreview1->pageCount() > 2); // the keys did not stop the build
    QTest::qWait(20);
    QVERIFY(ui::testing::takeMessages().isEmpty()); // no print was started
    QCOMPARE(dialogs, 0);
    TPrintForm::setExecHook({});
    Q_UNUSED(statement)
}

// A statement that never ends: the window stays live while the engine works, Esc stops
// it, and the build ends with a message saying so.
void TestBusy::escStopsEndlessStatement()
{
    auto w = start({{"V", "1", "A", "T"}});
    QVERIFY(w);
    w->edtSQL->setText(kEndless);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        if (ticks == 20)
            QCoreApplication::postEvent(w.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    ticker.start(5);
    const Watchdog watchdog(60000);
    w->PreviewClick();
    ticker.stop();
    QVERIFY(ticks >= 20); // the window handled its timers while the statement ran
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().text.contains(QLatin1String("cancelled")), qPrintable(messages.first().text));
    QVERIFY(test::isIdle(*w));
    QVERIFY(!w->QRPreview1->isVisible());
    QCOMPARE(w->StaticText2->text(), QStringLiteral("No Preview"));

    // The window builds again afterwards.
    w->edtSQL->setText(QStringLiteral("SELECT Artist, Title FROM \"") + m_catalogue->path() + u'"');
    w->PreviewClick();
    QTRY_VERIFY(test::isIdle(*w));
    QCOMPARE(w->StaticText1->text(), QStringLiteral("Records Found: 1"));
}

void TestBusy::closeStopsEndlessStatementThenCloses()
{
    auto w = start({{"V", "1", "A", "T"}});
    QVERIFY(w);
    w->edtSQL->setText(kEndless);
    QTimer::singleShot(100, w.get(), [&] { w->close(); });
    const Watchdog watchdog(60000);
    bool closedDuringWork = false;
    connect(w.get(), &QObject::destroyed, [&] { closedDuringWork = true; });
    w->PreviewClick();
    // The work has stopped; the window was held open until then and closes now.
    QVERIFY(!closedDuringWork);
    QCOMPARE(ui::testing::takeMessages().size(), 1);
    QTRY_VERIFY(!w->isVisible());
}

// While one long step runs, the others do not start: their commands return at once.
void TestBusy::secondLongStepIsRefused()
{
    QList<test::TrackRow> rows;
    for (int i = 0; i < 3000; ++i)
        rows.append(
            {QStringLiteral("V"), QStringLiteral("1"), QStringLiteral("Artist %1").arg(i), QStringLiteral("T")});
    auto w = start(rows);
    QVERIFY(w);
    int nested = 0;
    bool inside = false;
    connect(&w->pages(), &PageStore::pageAdded, w.get(), [&](int) {
        QVERIFY(ui::BusyScope::isActive());
        if (inside)
            ++nested;
        inside = true;
        w->PreviewClick();
        w->ComboBox1Change();
        inside = false;
    });
    w->PreviewClick();
    QTRY_VERIFY(test::isIdle(*w));
    QCOMPARE(nested, 0);
    QCOMPARE(w->QRPreview1->pageCount(), w->state().pageCount);
    QVERIFY(!ui::BusyScope::isActive());
}

// A menu shortcut typed into the SQL box runs its command, whichever window is active:
// Ctrl+V builds the preview and pastes nothing.
void TestBusy::shortcutActsInTheWindowThatGetsTheKey()
{
    auto w = start({{"V", "1", "A", "T"}, {"V", "1", "B", "U"}});
    QVERIFY(w);
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QGuiApplication::clipboard()->setText(QStringLiteral("PASTED"));
    const QString statement = w->edtSQL->text();
    QTest::keyClick(w->edtSQL, Qt::Key_V, Qt::ControlModifier);
    QTRY_VERIFY(test::isIdle(*w));
    QCOMPARE(w->edtSQL->text(), statement);
    QCOMPARE(w->StaticText1->text(), QStringLiteral("Records Found: 2"));
    QVERIFY(w->QRPreview1->isVisible());
}

// The SQL box holds a statement of any length and the build runs all of it.
void TestBusy::longStatementIsKeptWhole()
{
    auto w = start({{"V", "1", "A", "T"}, {"V", "1", "B", "U"}});
    QVERIFY(w);
    QString statement = QStringLiteral("SELECT Artist, Title FROM \"") + m_catalogue->path() +
                        QStringLiteral("\" WHERE Artist <> '") + QString(60000, u'x') +
                        QStringLiteral("' AND Artist = 'B'");
    w->edtSQL->setText(statement);
    QCOMPARE(w->edtSQL->text().size(), statement.size());
    w->PreviewClick();
    QTRY_VERIFY(test::isIdle(*w));
    QVERIFY(ui::testing::takeMessages().isEmpty());
    QCOMPARE(w->StaticText1->text(), QStringLiteral("Records Found: 1"));
}

QTEST_MAIN(TestBusy)
#include "tst_busy.moc"
