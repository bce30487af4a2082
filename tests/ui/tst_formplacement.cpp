/*
 * Checks that a window's geometry, the text of a kept control and the focused control are written
 * under a current-user key built from a section name, and put back when the window is next
 * created. Each test builds a Window and calls restoreAtCreation right after creating it. It calls
 * saveAtClose before the window goes away. The machine-wide SaveAllSettings flag is read at
 * creation: when it is off nothing is restored, and switching it on later does not make
 * saveAtClose write. Stored positions and sizes, however extreme, are fitted to the screens and
 * the window's minimum size, and the static fitToScreens is checked against two given screens.
 */
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "support/TestSupport.h"
#include "ui/FormPlacement.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <climits>

using namespace tarnwick;

namespace {
// A window with one control whose text is a kept property.
struct Window {
    QWidget widget;
    QLineEdit* first; // first in the tab order: the focus starts here unless restored
    QLineEdit* edit;
    // Declared after both edits, so it is built once they exist; its getter and setter reach edit
    // through this, so they work only while this Window lives.
    FormPlacement placement;
    Window()
        : first(new QLineEdit(&widget)), edit(new QLineEdit(&widget)),
          placement(&widget, QStringLiteral("TestSection"),
                    {{QStringLiteral("Edit1.Text"), [this] { return edit->text(); },
                      [this](const QString& t) { edit->setText(t); }}})
    {
        // The name matches the prefix of the kept property's key Edit1.Text.
        edit->setObjectName(QStringLiteral("Edit1"));
        edit->move(0, 40);
        widget.resize(300, 200);
    }
};

// Writes the SaveAllSettings flag under the machine-wide program key; a failed write fails the
// test, though QVERIFY returns only from this helper.
void storeSaveAll(bool on)
{
    QVERIFY(RegKey(RegRoot::LocalMachine, kProgramKey).writeBool(QStringLiteral("SaveAllSettings"), on));
}
} // namespace

class TestFormPlacement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void savedAndRestoredWhenOn();
    void absentRestoresButDoesNotSave();
    void offCentresAndTurningOnWaitsForNextOpening();
    void wildStoredPlacementStaysOnScreen_data();
    void wildStoredPlacementStaysOnScreen();
    void fitToScreens_data();
    void fitToScreens();
};

void TestFormPlacement::savedAndRestoredWhenOn()
{
    test::TempSettingsHome home;
    storeSaveAll(true);
    {
        Window w;
        w.placement.restoreAtCreation();
        QVERIFY(w.placement.wasRestored());
        w.widget.setGeometry(40, 50, 333, 222);
        w.widget.show();
        QApplication::setActiveWindow(&w.widget);
        w.edit->setFocus();
        // QTRY_COMPARE waits for the focus change, which needs the window to be active, so
        // saveAtClose sees edit as the focused control.
        QTRY_COMPARE(QApplication::focusWidget(), w.edit);
        w.edit->setText(QStringLiteral("Rock \"live\""));
        QVERIFY(w.placement.saveAtClose());
    }
    // Values are stored for the current user, while the flag that allows it was written for the
    // local machine.
    const RegKey key(RegRoot::CurrentUser, FormPlacement::keyPath(QStringLiteral("TestSection")));
    QCOMPARE(key.readInteger(QStringLiteral("Width")), std::optional<qint32>(333));
    QCOMPARE(key.readString(QStringLiteral("Edit1.Text")), std::optional<QString>(QStringLiteral("Rock \"live\"")));
    // The key path starts with Software and a key named after this test program, followed by the
    // section.
    QVERIFY(FormPlacement::keyPath(QStringLiteral("X")).startsWith(QStringLiteral("Software\\tst_formplacement\\")));

    Window again;
    again.placement.restoreAtCreation();
    // Geometry and text come back inside restoreAtCreation, before the window is shown; the focus
    // can only follow once it is shown.
    QCOMPARE(again.widget.geometry(), QRect(40, 50, 333, 222));
    QCOMPARE(again.edit->text(), QStringLiteral("Rock \"live\""));
    // The control that had the focus gets it back once the window is shown.
    again.widget.show();
    QApplication::setActiveWindow(&again.widget);
    QTRY_COMPARE(QApplication::focusWidget(), again.edit);
}

void TestFormPlacement::absentRestoresButDoesNotSave()
{
    test::TempSettingsHome home;
    Window w;
    w.placement.restoreAtCreation();
    // With no SaveAllSettings value stored, restoring still happens, but saving does not.
    QVERIFY(w.placement.wasRestored());
    w.edit->setText(QStringLiteral("x"));
    QVERIFY(w.placement.saveAtClose());
    // saveAtClose reported success above, yet no key was written at all.
    QVERIFY(!RegKey(RegRoot::CurrentUser, w.placement.keyPath()).exists());
}

void TestFormPlacement::offCentresAndTurningOnWaitsForNextOpening()
{
    test::TempSettingsHome home;
    storeSaveAll(false);
    Window w;
    w.placement.restoreAtCreation();
    // With the flag off at creation, nothing is restored.
    QVERIFY(!w.placement.wasRestored());
    storeSaveAll(true); // e.g. confirmed in the options while the window is open
    // saveAtClose still returns true but writes nothing, because the flag counts as it was at
    // creation, not at closing.
    QVERIFY(w.placement.saveAtClose());
    QVERIFY(!RegKey(RegRoot::CurrentUser, w.placement.keyPath()).exists());
}

void TestFormPlacement::wildStoredPlacementStaysOnScreen_data()
{
    QTest::addColumn<qint32>("left");
    QTest::addColumn<qint32>("top");
    QTest::addColumn<qint32>("width");
    QTest::addColumn<qint32>("height");
    QTest::addColumn<bool>("asStored"); // the placement fits and is taken as it is

    // Only this row is compared exactly; for the others the test asserts just that the result lies
    // on the primary screen and meets the minimum, not that it differs from what was stored.
    QTest::newRow("on screen") << 40 << 50 << 333 << 222 << true;
    // Rows with INT_MAX or INT_MIN make left + width or top + height overflow a 32-bit int if
    // added directly.
    QTest::newRow("largest size") << 0 << 0 << INT_MAX << INT_MAX << false;
    QTest::newRow("32767 x 32767") << 10 << 10 << 32767 << 32767 << false;
    QTest::newRow("largest position") << INT_MAX << INT_MAX << 300 << 200 << false;
    QTest::newRow("largest of all") << INT_MAX << INT_MAX << INT_MAX << INT_MAX << false;
    QTest::newRow("smallest position") << INT_MIN << INT_MIN << 300 << 200 << false;
    QTest::newRow("smallest position, largest size") << INT_MIN << INT_MIN << INT_MAX << INT_MAX << false;
    QTest::newRow("negative size") << 10 << 10 << -300 << -200 << false;
    QTest::newRow("smallest size") << 10 << 10 << INT_MIN << INT_MIN << false;
    QTest::newRow("zero size") << 10 << 10 << 0 << 0 << false;
    // 1 x 1 is below the 120 x 80 minimum the test sets before restoring.
    QTest::newRow("below the minimum") << 10 << 10 << 1 << 1 << false;
    QTest::newRow("far left and up") << -10000 << -10000 << 300 << 200 << false;
    QTest::newRow("past the right edge") << 10000 << 10 << 300 << 200 << false;
    // Top 550 plus height 200 reaches 750, past the bottom of any screen less than 750 pixels
    // high.
    QTest::newRow("partly off the bottom") << 10 << 550 << 300 << 200 << false;
}

void TestFormPlacement::wildStoredPlacementStaysOnScreen()
{
    QFETCH(qint32, left);
    QFETCH(qint32, top);
    QFETCH(qint32, width);
    QFETCH(qint32, height);
    QFETCH(bool, asStored);
    test::TempSettingsHome home;
    storeSaveAll(true);
    RegKey key(RegRoot::CurrentUser, FormPlacement::keyPath(QStringLiteral("TestSection")));
    QVERIFY(key.writeInteger(QStringLiteral("Left"), left));
    QVERIFY(key.writeInteger(QStringLiteral("Top"), top));
    QVERIFY(key.writeInteger(QStringLiteral("Width"), width));
    QVERIFY(key.writeInteger(QStringLiteral("Height"), height));

    Window w;
    // Set before restoreAtCreation, so the restored size is checked against it below.
    w.widget.setMinimumSize(120, 80);
    w.placement.restoreAtCreation();
    const QRect g = w.widget.geometry();
    // The available geometry leaves out areas such as task bars, so the window must fit within
    // what remains.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(screen.contains(g), qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                                .arg(g.x())
                                                .arg(g.y())
                                                .arg(g.width())
                                                .arg(g.height())
                                                .arg(screen.width())
                                                .arg(screen.height())));
    QVERIFY(g.width() >= 120 && g.height() >= 80);
    if (asStored)
        QCOMPARE(g, QRect(left, top, width, height));
}

void TestFormPlacement::fitToScreens_data()
{
    QTest::addColumn<qint32>("left");
    QTest::addColumn<qint32>("top");
    QTest::addColumn<qint32>("width");
    QTest::addColumn<qint32>("height");
    QTest::addColumn<QRect>("fitted");
    // Two screens side by side, the second smaller; the first is the fallback, and the
    // window's minimum is 200 x 100.
    QTest::newRow("on the second screen") << 2000 << 100 << 800 << 600 << QRect(2000, 100, 800, 600);
    // At 1800 the 800-pixel width covers 120 pixels of the first screen and 680 of the second; it
    // is moved right to 1920 so all of it lies on the second.
    QTest::newRow("mostly on the second screen") << 1800 << 100 << 800 << 600 << QRect(1920, 100, 800, 600);
    // Cut down to the second screen's 1280 x 1024 and placed at that screen's origin.
    QTest::newRow("larger than the second screen") << 1920 << 0 << 4000 << 4000 << QRect(1920, 0, 1280, 1024);
    // On no screen, it goes to the fallback 1920 x 1080: x = 1920 - 800 = 1120 and y = 1080 - 600
    // = 480, pressed against its right and bottom edges.
    QTest::newRow("below every screen") << 2000 << 5000 << 800 << 600 << QRect(1120, 480, 800, 600);
    // Clamped to the fallback screen's top-left corner, keeping its size.
    QTest::newRow("above and left of every screen") << -5000 << -5000 << 800 << 600 << QRect(0, 0, 800, 600);
    // Grown to the 200 x 100 minimum while keeping its position.
    QTest::newRow("below the minimum") << 100 << 100 << 10 << 10 << QRect(100, 100, 200, 100);
    // With values this large the whole fallback screen is used.
    QTest::newRow("largest numbers") << INT_MAX << INT_MAX << INT_MAX << INT_MAX << QRect(0, 0, 1920, 1080);
    QTest::newRow("smallest position") << INT_MIN << INT_MIN << INT_MAX << INT_MAX << QRect(0, 0, 1920, 1080);
}

void TestFormPlacement::fitToScreens()
{
    QFETCH(qint32, left);
    QFETCH(qint32, top);
    QFETCH(qint32, width);
    QFETCH(qint32, height);
    QFETCH(QRect, fitted);
    // The first screen is also passed as the fallback; QWIDGETSIZE_MAX as the maximum sets no
    // upper limit of its own.
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    QCOMPARE(FormPlacement::fitToScreens(left, top, width, height, QSize(200, 100),
                                         QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), screens, screens.first()),
             fitted);
}

QTEST_MAIN(TestFormPlacement)
#include "tst_formplacement.moc"
