// The values the options dialog stores, their order and their stored forms.
#include "core/settings/SettingsCatalogue.h"
#include "setup/OptionsValues.h"

#include <QTest>
#include <QtEndian>

using namespace tarnwick;

class TestOptionsRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyValueInOrderWithItsType();
};

void TestOptionsRecords::everyValueInOrderWithItsType()
{
    // Right = -44 and PaperFormat = -1 check that negative values survive storage as unsigned
    // dwords.
    OptionsChoice c;
    c.topMargin = 2.5;
    c.bottomMargin = 10;
    c.numberOfSpaces = 3;
    c.fontSize = 14;
    c.paperFormat = -1;
    c.printer = 0;
    c.font = QStringLiteral("DejaVu Sans");
    c.top = 45;
    c.left = 100;
    c.right = -44;
    c.bottom = 45;
    c.backGroundColor = 0x00FF00;
    c.fontColor = 0x0000FF;
    c.saveAllSettings = false;
    c.backGroundPicture = false;
    c.backGroundPictureName = QStringLiteral("/pictures/cover.jpg");
    c.promptMode = 1;
    c.wheelZoom = false;
    c.wheelFactor = 20;

    // The order the options have always been written in.
    const QStringList order{"TopMargin",
                            "BottomMargin",
                            "NumberOfSpaces",
                            "FontSize",
                            "PaperFormat",
                            "Printer",
                            "Font",
                            "Top",
                            "Left",
                            "Right",
                            "Bottom",
                            "BackGroundColor",
                            "FontColor",
                            "SaveAllSettings",
                            "BackGroundPicture",
                            "CenterBackGroundPicture",
                            "PrettyNames",
                            "PrintDuplicates",
                            "LineNumbering",
                            "WordWrap",
                            "SortOnArtist",
                            "PromptMode",
                            "Toolbar",
                            "Beep",
                            "SQL",
                            "PrintLine",
                            "PagePrint",
                            "WheelZoom",
                            "Pointer",
                            "BackGroundPictureName",
                            "WheelFactor"};
    // 31 records in fixed order. Each name must be found in the settings catalogue, and its value
    // kind follows the declared type: integers and booleans as dwords, reals as 8 binary bytes,
    // text as strings.
    const QList<std::pair<QString, RegValue>> records = optionsRecords(c);
    QCOMPARE(records.size(), 31);
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QString name = records.at(i).first;
        QCOMPARE(name, order.at(i));
        const SettingDef* def = findSetting(name);
        QVERIFY(def);
        const RegValue& v = records.at(i).second;
        switch (def->type) {
        case SettingType::Integer:
        case SettingType::Boolean: QCOMPARE(v.kind, RegValue::Kind::Dword); break;
        case SettingType::Real:
            QCOMPARE(v.kind, RegValue::Kind::Binary);
            QCOMPARE(v.bytes.size(), 8);
            break;
        case SettingType::Text: QCOMPARE(v.kind, RegValue::Kind::String); break;
        }
    }
    // find returns the first record of that name. A dword is read little-endian from its bytes, a
    // name not found gives zero and empties, and non-dword values keep a dword of 0.
    const auto find = [&](const char* name) {
        struct Found {
            quint32 dword = 0;
            QByteArray bytes;
            QString text;
        };
        for (const auto& [n, v] : records)
            if (n == QLatin1String(name))
                return Found{v.kind == RegValue::Kind::Dword ? qFromLittleEndian<quint32>(v.bytes.constData()) : 0,
                             v.bytes, v.text};
        return Found{};
    };
    // A dword cast back to qint32 reads two's complement, so -44 returns intact.
    QCOMPARE(qint32(find("Right").dword), -44);
    QCOMPARE(qint32(find("PaperFormat").dword), -1);
    QCOMPARE(find("WheelFactor").dword, 20u);
    QCOMPARE(find("WheelZoom").dword, 0u);
    QCOMPARE(find("SaveAllSettings").dword, 0u);
    QCOMPARE(find("BackGroundColor").dword, 0x00FF00u);
    QCOMPARE(find("BackGroundPictureName").text, QStringLiteral("/pictures/cover.jpg"));
    QCOMPARE(find("Font").text, QStringLiteral("DejaVu Sans"));
    // Reals are stored as little-endian doubles in the 8 bytes.
    QCOMPARE(qFromLittleEndian<double>(find("TopMargin").bytes.constData()), 2.5);
    QCOMPARE(qFromLittleEndian<double>(find("BottomMargin").bytes.constData()), 10.0);
}

QTEST_GUILESS_MAIN(TestOptionsRecords)
#include "tst_optionsrecords.moc"
