// The main window's settings load and its rules: defaults of an empty store,
// every value read under its own name, values that fall back one by one, the
// printer and picture rules, and the sibling program's key.

#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/StoredSettings.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QtTest>

#include <climits>
#include <cmath>

using namespace tarnwick;
using tarnwick::test::TempSettingsHome;

namespace {

// Checks how loadStoredSettings(), resolvePrinter(), resolvePicturePath() and
// siblingLastDatabase() behave against a temporary settings home. Each test first builds its own
// TempSettingsHome, so a load sees only what that test wrote. A test writes either raw REGEDIT4
// text as system.reg or values through RegKey, then loads. field() maps a catalogue value name to
// the matching StoredSettings member as a QVariant, so loops driven by the catalogue can compare
// by name. programKeyFile() puts the header and the program's key in front of raw value lines.
const QString kSystemReg = QStringLiteral("system.reg");

// An engaged optional becomes a QVariant holding its value and an empty one becomes an invalid
// QVariant, which is how an absent value compares against a catalogue default.
template <typename T> QVariant optionalVariant(const std::optional<T>& v)
{
    return v ? QVariant::fromValue(*v) : QVariant();
}

// A loaded field by its value name; integers (colours too) as int, absent as invalid.
QVariant field(const StoredSettings& s, QStringView name)
{
    // The table is rebuilt from the loaded settings on every call. Its names must match the
    // catalogue's value names exactly, case included, or the lookup below fails.
    const std::initializer_list<std::pair<const char*, QVariant>> fields{
        {"PaperFormat", optionalVariant(s.paperFormat)},
        {"Left", s.left},
        {"Top", s.top},
        {"Right", s.right},
        {"Bottom", s.bottom},
        {"TopMargin", s.topMargin},
        {"BottomMargin", s.bottomMargin},
        {"Font", s.font},
        {"FontSize", s.fontSize},
        {"FontColor", int(s.fontColor)},
        {"BackGroundColor", int(s.backGroundColor)},
        {"PrettyNames", s.prettyNames},
        {"PrintDuplicates", s.printDuplicates},
        {"WordWrap", s.wordWrap},
        {"SortOnArtist", s.sortOnArtist},
        {"LineNumbering", s.lineNumbering},
        {"NumberOfSpaces", s.numberOfSpaces},
        {"PrintLine", s.printLine},
        {"BackGroundPictureName", optionalVariant(s.backGroundPictureName)},
        {"BackGroundPicture", optionalVariant(s.backGroundPicture)},
        {"CenterBackGroundPicture", s.centerBackGroundPicture},
        {"PromptMode", s.promptMode},
        {"Beep", s.beep},
        {"Toolbar", s.toolbar},
        {"SQL", s.sql},
        {"PagePrint", s.pagePrint},
        {"Pointer", s.pointer},
        {"WheelZoom", s.wheelZoom},
        {"WheelFactor", s.wheelFactor},
        {"Printer", optionalVariant(s.printer)},
        {"SaveAllSettings", optionalVariant(s.saveAllSettings)},
    };
    // Linear search with a case-sensitive comparison against the Latin-1 names.
    for (const auto& [n, v] : fields) {
        if (name == QLatin1StringView(n))
            return v;
    }
    // An unknown name aborts the whole test run rather than failing one check, so any new
    // catalogue entry needs a line in the table above.
    qFatal("no field for %s", qPrintable(name.toString()));
}

// Values must be whole lines, each ending in '\n', because they follow the key line directly; for
// example programKeyFile("\"Top\"=dword:00000003\n") gives a file with one value under the
// program's key.
QByteArray programKeyFile(const QByteArray& values)
{
    return "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick]\n" + values;
}

} // namespace

// Qt Test runs each private slot as a test case, and a slot ending in _data supplies the rows for
// the slot of the same name without that suffix.
class TestStoredSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void freshHomeGivesTheDefaults();
    void defaultsAgreeWithTheCatalogue();
    void everyValueIsReadUnderItsName();
    void eachValueFallsBackOnItsOwn();
    void unparseableFileGivesTheDefaults();
    void colours_data();
    void colours();
    void printerRule_data();
    void printerRule();
    void pictureRule_data();
    void pictureRule();
    void pictureStoredButUnused();
    void siblingLastDatabase_data();
    void siblingLastDatabase();
    void oneReadOfTheFileForAllValues();
};

// With no settings file at all, every member must equal its hard-coded default, and std::nullopt
// marks a member with no stored value.
void TestStoredSettings::freshHomeGivesTheDefaults()
{
    TempSettingsHome home;
    const StoredSettings loaded = loadStoredSettings();

    StoredSettings expected;
    expected.paperFormat = std::nullopt;
    expected.left = 7;
    expected.top = 10;
    expected.right = 50;
    expected.bottom = 80;
    expected.topMargin = 0.0;
    expected.bottomMargin = 0.0;
    expected.font = QStringLiteral("Arial");
    expected.fontSize = 5;
    expected.fontColor = 0;
    expected.backGroundColor = 0xFFFFFF;
    expected.prettyNames = false;
    expected.printDuplicates = true;
    expected.wordWrap = false;
    expected.sortOnArtist = true;
    expected.lineNumbering = false;
    expected.numberOfSpaces = 0;
    expected.printLine = true;
    expected.backGroundPictureName = std::nullopt;
    expected.backGroundPicture = std::nullopt;
    expected.centerBackGroundPicture = false;
    expected.promptMode = 2;
    expected.beep = true;
    expected.toolbar = true;
    expected.sql = true;
    expected.pagePrint = false;
    expected.pointer = false;
    expected.wheelZoom = true;
    expected.wheelFactor = 5;
    expected.printer = std::nullopt;
    expected.saveAllSettings = std::nullopt;
    // One operator== over the whole struct, so a default that changes in any member fails here.
    QVERIFY(loaded == expected);
    // operator== cannot tell -0.0 from 0.0, so the sign of the default zero is checked on its own.
    QVERIFY(std::signbit(loaded.topMargin) == false);
    // Reading creates nothing.
    QVERIFY(!QDir(home.settingsFolder()).exists());
}

// Ties the loader's defaults to the catalogue. Each entry's defaultValue() must equal the loaded
// field of the same name, and an entry without a default must match an absent optional, which
// gives an invalid QVariant.
void TestStoredSettings::defaultsAgreeWithTheCatalogue()
{
    TempSettingsHome home;
    const StoredSettings loaded = loadStoredSettings();
    for (const SettingDef& def : settingsCatalogue())
        QVERIFY2(field(loaded, QString(def.name)) == def.defaultValue(), def.name.data());
}

// Each setting gets a value that no other setting gets, so a loader that stored one name's value
// into another member would show up as a mismatch under that name.
void TestStoredSettings::everyValueIsReadUnderItsName()
{
    TempSettingsHome home;
    // Write every value, in the options dialog's order, with a value no other
    // setting gets, that differs from its default and lies in its range.
    RegKey key(RegRoot::LocalMachine, kProgramKey);
    // Maps each name to the exact QVariant that was written. The names are unique, so the size of
    // this map counts distinct settings.
    QHash<QString, QVariant> written;
    // Counts settings in write order from 1, so the integers written run from 1 to 31 across the
    // order, and the reals are n + 0.25.
    int n = 0;
    for (QLatin1StringView name : optionsWriteOrder()) {
        const SettingDef* def = findSetting(name);
        QVERIFY(def);
        ++n;
        bool ok = false;
        QVariant value;
        switch (def->type) {
        case SettingType::Integer:
            value = n; // inside every integer's range
            ok = key.writeInteger(name, value.toInt());
            break;
        case SettingType::Boolean:
            // A boolean gets the negation of its default; a boolean with no default (an invalid
            // QVariant) is written as false.
            value = def->defaultValue().isValid() ? !def->defaultValue().toBool() : false;
            ok = key.writeBool(name, value.toBool());
            break;
        case SettingType::Real:
            // n + 0.25 is exact in binary (n = 5 gives 5.25), so the loaded double can be compared
            // with == and no tolerance.
            value = 0.25 + n;
            ok = key.writeFloat(name, value.toDouble());
            break;
        case SettingType::Text:
            // For example, the value written for "Font" is "text of Font".
            value = QString(QStringLiteral("text of ") + name);
            ok = key.writeString(name, value.toString());
            break;
        }
        QVERIFY2(ok, qPrintable(key.lastError()));
        written.insert(name, value);
    }
    // The expected count equals the number of entries in field(); a duplicate name in
    // optionsWriteOrder() would collapse in the hash and lower this count.
    QCOMPARE(written.size(), 31);

    const StoredSettings loaded = loadStoredSettings();
    // Iterates in hash order, which does not depend on the order the values were written.
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        QVERIFY2(field(loaded, it.key()) == it.value(), qPrintable(it.key()));
}

// Every line of the file tests one fallback rule; the well-formed values that come after the bad
// ones prove that a bad line costs only itself.
void TestStoredSettings::eachValueFallsBackOnItsOwn()
{
    TempSettingsHome home;
    home.writeFile(kSystemReg, programKeyFile("\"Left\"=\"12\"\n"
                                              "\"Top\"=dword:00000003\n"
                                              "\"Font\"=dword:00000001\n"
                                              "\"FontSize\"=dword:0000000c\n"
                                              "\"TopMargin\"=hex:00,00,20,40\n"
                                              "\"BottomMargin\"=hex:00,00,00,00,00,00,04,40\n"
                                              "\"PrintLine\"=\"no\"\n"
                                              "this is not a value\n"
                                              "\"Beep\"=dword:00000000\n"
                                              "\"Printer\"=hex:01\n"
                                              "\"PaperFormat\"=dword:00000009\n"));
    const StoredSettings s = loadStoredSettings();
    // The text "12" stored under an integer name is the wrong kind, so Left keeps its default 7
    // and the text is not parsed as a number.
    QCOMPARE(s.left, 7);
    QCOMPARE(s.top, 3);
    // Likewise, a dword stored under the text name Font falls back to "Arial".
    QCOMPARE(s.font, QStringLiteral("Arial"));
    // dword 0000000c gives 12.
    QCOMPARE(s.fontSize, 12);
    // Four bytes are too few for a double, so TopMargin keeps 0.0, while the eight bytes of
    // BottomMargin give 2.5.
    QCOMPARE(s.topMargin, 0.0);
    QCOMPARE(s.bottomMargin, 2.5);
    // PrintLine stored as text keeps its default true instead of reading "no".
    QCOMPARE(s.printLine, true);
    // Beep comes after the line that is no value, and is still read as false.
    QCOMPARE(s.beep, false);
    // A single byte is no integer, so Printer stays absent.
    QCOMPARE(s.printer, std::nullopt);
    // PaperFormat comes last, after every bad line, and 9 is still taken.
    QCOMPARE(s.paperFormat, std::optional<int>(9));
}

// Without the REGEDIT4 header the whole file is rejected, so even the well-formed Left line is
// ignored. A default-constructed StoredSettings must therefore hold every default.
void TestStoredSettings::unparseableFileGivesTheDefaults()
{
    TempSettingsHome home;
    home.writeFile(kSystemReg, "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick]\n"
                               "\"Left\"=dword:00000001\n\"Printer\"=dword:00000000\n");
    QVERIFY(loadStoredSettings() == StoredSettings{});
}

// The dword column is the eight hex digits written to the file, and the colour column is the same
// bits as a number; rows above 0xFFFFFF expect the defaults instead.
void TestStoredSettings::colours_data()
{
    QTest::addColumn<QByteArray>("dword");
    QTest::addColumn<quint32>("colour");
    QTest::newRow("black") << QByteArray("00000000") << quint32(0);
    QTest::newRow("blue 0x40, green 0x80, red 0xff") << QByteArray("004080ff") << quint32(0x004080ff);
    QTest::newRow("white") << QByteArray("00ffffff") << quint32(0x00ffffff);
    // Beyond 24 bits is no colour: each takes its default.
    QTest::newRow("all bits") << QByteArray("ffffffff") << quint32(0xffffffff);
    QTest::newRow("high bit only") << QByteArray("80000000") << quint32(0x80000000);
    // 0x01000000 is the smallest value beyond 24 bits, which pins the limit at exactly 0xFFFFFF.
    QTest::newRow("one past white") << QByteArray("01000000") << quint32(0x01000000);
}

void TestStoredSettings::colours()
{
    QFETCH(QByteArray, dword);
    QFETCH(quint32, colour);
    TempSettingsHome home;
    home.writeFile(kSystemReg,
                   programKeyFile("\"FontColor\"=dword:" + dword + "\n\"BackGroundColor\"=dword:" + dword + "\n"));
    const StoredSettings s = loadStoredSettings();
    // For example, 0x80000000 is above 0xFFFFFF, so both fields must hold their catalogue
    // defaults.
    const bool isColour = colour <= 0xFFFFFF;
    QCOMPARE(s.fontColor, isColour ? colour : quint32(defaultInteger("FontColor")));
    QCOMPARE(s.backGroundColor, isColour ? colour : quint32(defaultInteger("BackGroundColor")));
}

// In the expected column, index -2 means no printers are installed, -1 means the default printer
// line passed to resolvePrinter(), and 0 to size-1 means a listed printer. Every stored index
// outside that range, INT_MIN and INT_MAX included, becomes -1 when printers exist, and with an
// empty list every stored value gives -2.
void TestStoredSettings::printerRule_data()
{
    QTest::addColumn<std::optional<int>>("stored");
    QTest::addColumn<QStringList>("printers");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("line");

    const QStringList two{QStringLiteral("Laser"), QStringLiteral("Inkjet")};
    const QString none = QString::fromLatin1(kNoPrinterInstalled);
    const std::optional<int> absent;
    QTest::newRow("absent, no printers") << absent << QStringList() << -2 << none;
    QTest::newRow("absent, two printers") << absent << two << -1 << "Default Printer";
    QTest::newRow("first") << std::optional<int>(0) << two << 0 << "Laser";
    QTest::newRow("last") << std::optional<int>(1) << two << 1 << "Inkjet";
    QTest::newRow("just past the end") << std::optional<int>(2) << two << -1 << "Default Printer";
    QTest::newRow("3 of two") << std::optional<int>(3) << two << -1 << "Default Printer";
    QTest::newRow("-1") << std::optional<int>(-1) << two << -1 << "Default Printer";
    QTest::newRow("-2 with printers") << std::optional<int>(-2) << two << -1 << "Default Printer";
    QTest::newRow("INT_MIN") << std::optional<int>(INT_MIN) << two << -1 << "Default Printer";
    QTest::newRow("INT_MAX") << std::optional<int>(INT_MAX) << two << -1 << "Default Printer";
    QTest::newRow("0, no printers") << std::optional<int>(0) << QStringList() << -2 << none;
    QTest::newRow("-1, no printers") << std::optional<int>(-1) << QStringList() << -2 << none;
}

void TestStoredSettings::printerRule()
{
    QFETCH(std::optional<int>, stored);
    QFETCH(QStringList, printers);
    QFETCH(int, index);
    QFETCH(QString, line);
    // Pins the exact text of the constant that the "none" rows expect.
    QCOMPARE(kNoPrinterInstalled, "No Printer Installed");
    // The third argument is the line that index -1 reports.
    const PrinterChoice choice = resolvePrinter(stored, printers, QStringLiteral("Default Printer"));
    QCOMPARE(choice.index, index);
    QCOMPARE(choice.line, line);
}

// The path is the stored name only when that name is non-empty and use is not false; an absent use
// counts as true.
void TestStoredSettings::pictureRule_data()
{
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<std::optional<bool>>("use");
    QTest::addColumn<QString>("path");
    const std::optional<QString> picture(QStringLiteral("/home/me/cover.bmp"));
    QTest::newRow("nothing stored") << std::optional<QString>() << std::optional<bool>() << "";
    QTest::newRow("name, use absent") << picture << std::optional<bool>() << "/home/me/cover.bmp";
    QTest::newRow("name, use true") << picture << std::optional<bool>(true) << "/home/me/cover.bmp";
    QTest::newRow("name, use false") << picture << std::optional<bool>(false) << "";
    QTest::newRow("no name, use true") << std::optional<QString>() << std::optional<bool>(true) << "";
    // A name that is present but empty still gives an empty path.
    QTest::newRow("empty name, use true") << std::optional<QString>(QString()) << std::optional<bool>(true) << "";
}

void TestStoredSettings::pictureRule()
{
    QFETCH(std::optional<QString>, name);
    QFETCH(std::optional<bool>, use);
    QFETCH(QString, path);
    QCOMPARE(resolvePicturePath(name, use), path);
}

// The loader keeps the picture name even when the picture is switched off; only
// resolvePicturePath() drops it.
void TestStoredSettings::pictureStoredButUnused()
{
    TempSettingsHome home;
    RegKey key(RegRoot::LocalMachine, kProgramKey);
    QVERIFY(key.writeString(QStringLiteral("BackGroundPictureName"), QStringLiteral("/pics/a.jpg")));
    QVERIFY(key.writeBool(QStringLiteral("BackGroundPicture"), false));

    const StoredSettings s = loadStoredSettings();
    QCOMPARE(resolvePicturePath(s.backGroundPictureName, s.backGroundPicture), QString());
    QCOMPARE(s.backGroundPictureName, std::optional<QString>(QStringLiteral("/pics/a.jpg")));
}

void TestStoredSettings::siblingLastDatabase_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no file at all
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::addColumn<int>("problemLine"); // -1: the file is not to blame; 0: the whole file
    const QByteArray head = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Varnhold\\Dravlin]\n";
    QTest::newRow("path and name") << head + "\"LastDatabasePath\"=\"C:\\\\Cat\\\\\"\n\"LastDatabase\"=\"data.db\"\n"
                                   << std::optional<QString>(QStringLiteral("C:\\Cat\\data.db")) << -1;
    // The values appear in the opposite order to the row above, which shows order in the file does
    // not matter; "/srv/cat" + "music.db" gives "/srv/catmusic.db".
    QTest::newRow("no separator added") << head + "\"LastDatabase\"=\"music.db\"\n\"LastDatabasePath\"=\"/srv/cat\"\n"
                                        << std::optional<QString>(QStringLiteral("/srv/catmusic.db")) << -1;
    QTest::newRow("name only") << head + "\"LastDatabase\"=\"data.db\"\n"
                               << std::optional<QString>(QStringLiteral("data.db")) << -1;
    // The key path in upper case and the value name in lower case still match, and a hex(2) value
    // is accepted as text.
    QTest::newRow("key in other case, expandable name")
        << QByteArray("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\VARNHOLD\\DRAVLIN]\n"
                      "\"lastdatabase\"=hex(2):64,61,74,61,2e,64,62,00\n")
        << std::optional<QString>(QStringLiteral("data.db")) << -1;
    // A path byte that is not valid UTF-8 must still come back as the expected character.
    QTest::newRow("path in another code page")
        << head + "\"LastDatabasePath\"=\"/srv/M\xfcsik/\"\n\"LastDatabase\"=\"data.db\"\n"
        << std::optional<QString>(QStringLiteral("/srv/M\u00fcsik/data.db")) << -1;
    QTest::newRow("LastDatabase missing") << head + "\"LastDatabasePath\"=\"/srv/cat/\"\n"
                                          << std::optional<QString>() << -1;
    QTest::newRow("LastDatabase not text") << head + "\"LastDatabase\"=dword:00000001\n"
                                           << std::optional<QString>() << -1;
    // The values sit under the program's own key rather than the sibling's, so nothing is found
    // and no problem is reported.
    QTest::newRow("key missing") << programKeyFile("\"LastDatabase\"=\"data.db\"\n\"LastDatabasePath\"=\"/srv/\"\n")
                                 << std::optional<QString>() << -1;
    QTest::newRow("no file") << QByteArray() << std::optional<QString>() << -1;
    // The settings file is to blame.
    QTest::newRow("not a settings file") << QByteArray("[HKEY_LOCAL_MACHINE\\Software\\Varnhold\\Dravlin]\n"
                                                       "\"LastDatabase\"=\"data.db\"\n")
                                         << std::optional<QString>() << 0;
    QTest::newRow("LastDatabase line broken") << head + "\"LastDatabasePath\"=\"/srv/\"\n\"LastDatabase\"=\"data.db\n"
                                              << std::optional<QString>() << 5;
    QTest::newRow("LastDatabasePath line broken")
        << head + "\"LastDatabasePath\"=\"/srv/\n\"LastDatabase\"=\"data.db\"\n"
        << std::optional<QString>(QStringLiteral("data.db")) << 4;
}

// The digest is taken before any read, so the comparison after the reads proves they left the file
// unchanged byte for byte.
void TestStoredSettings::siblingLastDatabase()
{
    QFETCH(QByteArray, file);
    QFETCH(std::optional<QString>, expected);
    QFETCH(int, problemLine);
    TempSettingsHome home;
    if (!file.isEmpty())
        home.writeFile(kSystemReg, file);
    const QString path = home.settingsFolder() + u'/' + kSystemReg;
    const QByteArray digest = test::fileDigest(path);

    // Qualified so it calls the library function and not this test slot of the same name.
    QCOMPARE(tarnwick::siblingLastDatabase(), expected);
    const std::optional<RegProblem> problem = siblingLastDatabaseProblem();
    // -1 stands for no problem, matching the column.
    QCOMPARE(problem ? problem->line : -1, problemLine);
    // Both the problem's file and its message must name the settings file's full path.
    if (problem)
        QVERIFY2(problem->file == path && problem->text().contains(path), qPrintable(problem->text()));

    // Read only: the file is as it was, and nothing was created.
    if (file.isEmpty())
        QVERIFY(!QDir(home.settingsFolder()).exists());
    else
        QCOMPARE(test::fileDigest(path), digest);
    // QDir::Hidden is included so that a hidden file left behind by a read would also show up.
    QCOMPARE(QDir(home.settingsFolder()).entryList(QDir::Files | QDir::Hidden),
             file.isEmpty() ? QStringList() : QStringList{kSystemReg});
}


// A start reads the settings file once for all its values, not once for each (a large
// file took seconds for every one of the 31 values); a read outside such a group looks
// at the file afresh.
void TestStoredSettings::oneReadOfTheFileForAllValues()
{
    // The file holds the program's key and the sibling's key, so one file serves both kinds of
    // read.
    TempSettingsHome home;
    home.writeFile(kSystemReg, programKeyFile("\"Left\"=dword:00000003\n\"Top\"=dword:00000004\n") +
                                   "\n[HKEY_LOCAL_MACHINE\\Software\\Varnhold\\Dravlin]\n"
                                   "\"LastDatabasePath\"=\"/m/\"\n\"LastDatabase\"=\"c.db\"\n");
    test::FileOpenCounter counter(home.settingsFolder() + u'/' + kSystemReg);
    QVERIFY(counter.isValid());

    const StoredSettings s = loadStoredSettings();
    QCOMPARE(s.left, 3);
    QCOMPARE(s.top, 4);
    // Loading every value opened the file exactly once.
    QCOMPARE(counter.take(), 1);
    QCOMPARE(tarnwick::siblingLastDatabase(), std::optional<QString>(QStringLiteral("/m/c.db")));
    // The sibling read, made outside the load, opens the file once more.
    QCOMPARE(counter.take(), 1);
    QCOMPARE(siblingLastDatabaseProblem(), std::nullopt);
    // Asking for the sibling's problem opens the file once again.
    QCOMPARE(counter.take(), 1);

    const RegKey key(RegRoot::LocalMachine, kProgramKey);
    QCOMPARE(key.readInteger(QStringLiteral("Left")), std::optional<qint32>(3));
    home.writeFile(kSystemReg, programKeyFile("\"Left\"=dword:00000005\n"));
    // A RegKey read outside any group sees the rewrite, 3 becomes 5, and so does a whole load
    // afterwards.
    QCOMPARE(key.readInteger(QStringLiteral("Left")), std::optional<qint32>(5));
    QCOMPARE(loadStoredSettings().left, 5);

    // Within a group of reads, a write makes the next read see the file as written.
    const registry::ReadScope group;
    RegKey writer(RegRoot::LocalMachine, kProgramKey);
    QCOMPARE(writer.readInteger(QStringLiteral("Left")), std::optional<qint32>(5));
    QVERIFY2(writer.writeInteger(QStringLiteral("Left"), 6), qPrintable(writer.lastError()));
    QCOMPARE(writer.readInteger(QStringLiteral("Left")), std::optional<qint32>(6));
}

// Generates a main() with a QCoreApplication and no GUI that runs every slot of the class.
QTEST_GUILESS_MAIN(TestStoredSettings)
#include "tst_storedsettings.moc"
