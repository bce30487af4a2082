#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "support/TestSupport.h"
#include "ui/FormPlacement.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace tarnwick;

namespace {
// A window with one control whose text is a kept property.
struct Window {
    QWidget widget;
    QLineEdit* first; // first in the tab order: the focus starts here unless restored
    QLineEdit* edit;
    FormPlacement placement;
    Window()
        : first(new QLineEdit(&widget)), edit(new QLineEdit(&widget)),
          placement(&widget, QStringLiteral("TestSection"),
                    {{QStringLiteral("Edit1.Text"), [this] { return edit->text(); },
                      [this](const QString& t) { edit->setText(t); }}})
    {
        edit->setObjectName(QStringLiteral("Edit1"));
        edit->move(0, 40);
        widget.resize(300, 200);
    }
};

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
        QTRY_COMPARE(QApplication::focusWidget(), w.edit);
        w.edit->setText(QStringLiteral("Rock \"live\""));
        QVERIFY(w.placement.saveAtClose());
    }
    const RegKey key(RegRoot::CurrentUser, FormPlacement::keyPath(QStringLiteral("TestSection")));
    QCOMPARE(key.readInteger(QStringLiteral("Width")), std::optional<qint32>(333));
    QCOMPARE(key.readString(QStringLiteral("Edit1.Text")), std::optional<QString>(QStringLiteral("Rock \"live\"")));
    QVERIFY(FormPlacement::keyPath(QStringLiteral("X")).startsWith(QStringLiteral("Software\\tst_formplacement\\")));

    Window again;
    again.placement.restoreAtCreation();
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
    QVERIFY(w.placement.wasRestored());
    w.edit->setText(QStringLiteral("x"));
    QVERIFY(w.placement.saveAtClose());
    QVERIFY(!RegKey(RegRoot::CurrentUser, w.placement.keyPath()).exists());
}

void TestFormPlacement::offCentresAndTurningOnWaitsForNextOpening()
{
    test::TempSettingsHome home;
    storeSaveAll(false);
    Window w;
    w.placement.restoreAtCreation();
    QVERIFY(!w.placement.wasRestored());
    storeSaveAll(true); // e.g. confirmed in the options while the window is open
    QVERIFY(w.placement.saveAtClose());
    QVERIFY(!RegKey(RegRoot::CurrentUser, w.placement.keyPath()).exists());
}

QTEST_MAIN(TestFormPlacement)
#include "tst_formplacement.moc"
