// The catalogue of the program's stored values: its shape, the lookup by name,
// the options dialog's write order and the failure message.

#include "core/settings/SettingsCatalogue.h"

#include <QSet>
#include <QtTest>

#include <climits>
#include <cmath>
#include <limits>

using namespace tarnwick;

class TestSettingsCatalogue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void namesAreUniqueAndDefaultsFitTheirType();
    void ruleValuesHaveNoPlainDefault();
    void rangesHoldTheDefaults();
    void findSettingIgnoresCase_data();
    void findSettingIgnoresCase();
    void optionsWriteEveryValueOnce();
    void writeFailureMessage();
};

void TestSettingsCatalogue::namesAreUniqueAndDefaultsFitTheirType()
{
    const auto& all = settingsCatalogue();
    // The count is fixed here so that any setting added to or removed from the catalogue must also
    // be reflected in this test.
    QCOMPARE(all.size(), 31);
    QSet<QString> seen;
    for (const SettingDef& def : all) {
        // Names are compared in lower case, so two names that differ only in case count as
        // duplicates. This matters because findSetting ignores case.
        const QString name = QString(def.name).toLower();
        QVERIFY2(!seen.contains(name), qPrintable(name));
        seen.insert(name);
        // Settings without a plain default are left to ruleValuesHaveNoPlainDefault, so only real
        // defaults have their type checked.
        if (!def.defaultValue().isValid())
            continue;
        QMetaType expected;
        switch (def.type) {
        case SettingType::Integer: expected = QMetaType::fromType<int>(); break;
        case SettingType::Boolean: expected = QMetaType::fromType<bool>(); break;
        case SettingType::Real: expected = QMetaType::fromType<double>(); break;
        case SettingType::Text: expected = QMetaType::fromType<QString>(); break;
        }
        QVERIFY2(def.defaultValue().metaType() == expected, def.name.data());
    }
}

void TestSettingsCatalogue::ruleValuesHaveNoPlainDefault()
{
    QStringList withoutDefault;
    for (const SettingDef& def : settingsCatalogue()) {
        if (!def.defaultValue().isValid())
            withoutDefault << def.name;
    }
    // The list is compared in catalogue order, so reordering these entries in the catalogue also
    // fails this test.
    QCOMPARE(withoutDefault,
             (QStringList{"PaperFormat", "BackGroundPictureName", "BackGroundPicture", "Printer", "SaveAllSettings"}));
}

void TestSettingsCatalogue::rangesHoldTheDefaults()
{
    // A default outside its range would be written by the options dialog and then
    // refused at the next start; integer ranges must be whole 32-bit numbers.
    for (const SettingDef& def : settingsCatalogue()) {
        if (def.type != SettingType::Integer && def.type != SettingType::Real)
            continue;
        QVERIFY2(def.minimum <= def.maximum, def.name.data());
        // A ruled setting's default is not checked against its range, though its range is still
        // checked for order and width.
        if (!def.ruled)
            QVERIFY2(def.accepts(def.number), def.name.data());
        if (def.type == SettingType::Integer) {
            QVERIFY2(def.minimum == std::trunc(def.minimum) && def.maximum == std::trunc(def.maximum), def.name.data());
            QVERIFY2(def.minimum >= INT_MIN && def.maximum <= INT_MAX, def.name.data());
        }
    }
    QVERIFY(!findSetting(u"TopMargin")->accepts(std::numeric_limits<double>::quiet_NaN()));
    // 0x7fffffff is INT_MAX, the largest 32-bit integer, which this setting's range must refuse.
    QVERIFY(!findSetting(u"NumberOfSpaces")->accepts(0x7fffffff));
    QVERIFY(findSetting(u"Right")->accepts(-44)); // left 100 on A4 in the page setup
}

void TestSettingsCatalogue::findSettingIgnoresCase_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("found"); // empty: none
    QTest::newRow("exact") << "WheelFactor"
                           << "WheelFactor";
    QTest::newRow("lower case") << "backgroundpicturename"
                                << "BackGroundPictureName";
    QTest::newRow("upper case") << "SQL"
                                << "SQL";
    // BackGroundPicture is also the start of BackGroundPictureName, so the lookup must match the
    // whole name and not a prefix.
    QTest::newRow("prefix of a name") << "BackGroundPicture"
                                      << "BackGroundPicture";
    QTest::newRow("unknown") << "LastDatabase"
                             << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestSettingsCatalogue::findSettingIgnoresCase()
{
    QFETCH(QString, asked);
    QFETCH(QString, found);
    const SettingDef* def = findSetting(asked);
    QCOMPARE(def ? QString(def->name) : QString(), found);
}

void TestSettingsCatalogue::optionsWriteEveryValueOnce()
{
    QStringList catalogueNames;
    for (const SettingDef& def : settingsCatalogue())
        catalogueNames << def.name;
    QStringList order;
    for (QLatin1StringView name : optionsWriteOrder())
        order << name;

    // Equal sizes and equal sets together mean no name repeats in the order, because the
    // catalogue's names are unique.
    QCOMPARE(order.size(), catalogueNames.size());
    QCOMPARE(QSet<QString>(order.cbegin(), order.cend()),
             QSet<QString>(catalogueNames.cbegin(), catalogueNames.cend()));
    // The dialog starts with the margins and ends with the picture and the wheel.
    QCOMPARE(order.first(), QStringLiteral("TopMargin"));
    QCOMPARE(order.last(), QStringLiteral("WheelFactor"));
    // Index 13 is the fourteenth value the options dialog writes.
    QCOMPARE(order.indexOf(QStringLiteral("SaveAllSettings")), 13);
}

void TestSettingsCatalogue::writeFailureMessage()
{
    QCOMPARE(tarnwick::writeFailureMessage(QStringLiteral("TopMargin")),
             QStringLiteral("Failed to set data for 'TopMargin'"));
    // An empty name still produces the full message, with empty quotes.
    QCOMPARE(tarnwick::writeFailureMessage(QString()), QStringLiteral("Failed to set data for ''"));
}

QTEST_GUILESS_MAIN(TestSettingsCatalogue)
#include "tst_settingscatalogue.moc"
