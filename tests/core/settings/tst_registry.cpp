// The settings store's file format: values written and read back through real
// files, hand-written files, rewrites that keep what the user wrote, and files
// or folders that cannot be used.

#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <bit>
#include <climits>
#include <limits>
#include <memory>

using namespace tarnwick;
using tarnwick::test::TempSettingsHome;

namespace {

// RegKey matches this path regardless of letter case: the hand-written files below spell it
// Software\VARNHOLD\tarnwick and it still matches.
const QString kKey = QStringLiteral("SOFTWARE\\Varnhold\\Tarnwick");
// LocalMachine keys are written to this file in the settings folder. CurrentUser keys go to
// user.reg instead, as userKeysGoToTheUserFile shows.
const QString kSystemReg = QStringLiteral("system.reg");

// Each call builds a separate key object, so the tests read back through a different object than
// the one that wrote.
RegKey programKey()
{
    return RegKey(RegRoot::LocalMachine, kKey);
}

// Sets or unsets an environment variable for as long as it lives.
class EnvOverride {
public:
    // Records whether the variable was set, and its old bytes, before changing it. An empty
    // optional unsets the variable, whereas an empty QByteArray sets it to an empty value;
    // settingsFolderFollowsXdg tests both.
    EnvOverride(const char* name, const std::optional<QByteArray>& value)
        : m_name(name), m_hadPrevious(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    // Restores the earlier state. A variable that was unset before is unset again rather than left
    // set to an empty value.
    ~EnvOverride()
    {
        if (m_hadPrevious)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }
    // Copying is deleted so that no two objects restore the same variable.
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    // Only the pointer is kept, not the text. The callers pass string literals, which outlive the
    // object.
    const char* m_name;
    bool m_hadPrevious;
    QByteArray m_previous;
};

// The QByteArray(const char*) constructor stops at the first NUL byte, so lf serves only literals
// without inner NULs; withNul covers the others.
QByteArray lf(const char* text)
{
    return QByteArray(text);
}

// All the bytes of a literal, NUL bytes included.
template <std::size_t N> QByteArray withNul(const char (&text)[N])
{
    // N counts the terminating NUL of the literal, so N - 1 keeps every byte written in it, inner
    // NULs included: "REGEDIT4\0\n\n" gives 11 bytes.
    return QByteArray(text, N - 1);
}

} // namespace

// Each case runs against a TempSettingsHome, or against overridden HOME and XDG_CONFIG_HOME, so no
// real settings file is read or written.
class TestRegistry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void integersRoundTrip_data();
    void integersRoundTrip();
    void realsRoundTrip_data();
    void realsRoundTrip();
    void textsRoundTrip_data();
    void textsRoundTrip();
    void handWrittenFile_data();
    void handWrittenFile();
    void rewriteKeepsWhatTheUserWrote_data();
    void rewriteKeepsWhatTheUserWrote();
    void firstWriteCreatesFolderFileAndKey_data();
    void firstWriteCreatesFolderFileAndKey();
    void userKeysGoToTheUserFile();
    void unparseableFileIsNeverOverwritten_data();
    void unparseableFileIsNeverOverwritten();
    void linesInAnotherCodePage_data();
    void linesInAnotherCodePage();
    void rewriteKeepsTheBytesOfUnchangedLines();
    void brokenLineLosesOnlyItself_data();
    void brokenLineLosesOnlyItself();
    void manyBrokenLinesAreCounted();
    void newValuesAfterAnOpenContinuation_data();
    void newValuesAfterAnOpenContinuation();
    void problemWithAValue_data();
    void problemWithAValue();
    void unwritableLocation_data();
    void unwritableLocation();
    void settingsFolderFollowsXdg_data();
    void settingsFolderFollowsXdg();
    void replacedTemporaryHomeKeepsWritesInside_data();
    void replacedTemporaryHomeKeepsWritesInside();
};

void TestRegistry::integersRoundTrip_data()
{
    QTest::addColumn<qint32>("value");
    QTest::addColumn<bool>("asBool");
    QTest::addColumn<QByteArray>("fileLine");

    // An integer is written as dword: followed by eight lower-case hex digits of its 32-bit
    // two's-complement form: -1 gives ffffffff and INT_MIN gives 80000000.
    QTest::newRow("zero") << 0 << false << lf("\"V\"=dword:00000000\n");
    QTest::newRow("ten") << 10 << false << lf("\"V\"=dword:0000000a\n");
    QTest::newRow("minus one") << -1 << false << lf("\"V\"=dword:ffffffff\n");
    QTest::newRow("INT_MIN") << INT_MIN << false << lf("\"V\"=dword:80000000\n");
    QTest::newRow("INT_MAX") << INT_MAX << false << lf("\"V\"=dword:7fffffff\n");
    // 16777215 is 0xffffff, so the top byte stays 00.
    QTest::newRow("white") << 16777215 << false << lf("\"V\"=dword:00ffffff\n");
    // With asBool set, writeBool stores true as 1 and false as 0, in the same dword form as an
    // integer.
    QTest::newRow("true") << 1 << true << lf("\"V\"=dword:00000001\n");
    QTest::newRow("false") << 0 << true << lf("\"V\"=dword:00000000\n");
}

void TestRegistry::integersRoundTrip()
{
    QFETCH(qint32, value);
    QFETCH(bool, asBool);
    QFETCH(QByteArray, fileLine);
    TempSettingsHome home;

    RegKey writer = programKey();
    const bool written =
        asBool ? writer.writeBool(QStringLiteral("V"), value != 0) : writer.writeInteger(QStringLiteral("V"), value);
    QVERIFY2(written, qPrintable(writer.lastError()));
    // A later write re-reads and rewrites the file; V must come through unchanged.
    QVERIFY(writer.writeInteger(QStringLiteral("After"), 1));
    // The exact line is searched for, newline included, so padding or digit case other than shown
    // fails. The file contents are printed on failure.
    QVERIFY2(home.readFile(kSystemReg).contains(fileLine), home.readFile(kSystemReg).constData());

    const RegKey reader = programKey();
    QCOMPARE(reader.readInteger(QStringLiteral("V")), std::optional<qint32>(value));
    // readBool gives value != 0 for any stored integer, so -1 and INT_MIN read as true.
    QCOMPARE(reader.readBool(QStringLiteral("V")), std::optional<bool>(value != 0));
}

void TestRegistry::realsRoundTrip_data()
{
    // The values travel as raw bits, so -0.0 and the NaN rows are checked bit for bit as integers.
    QTest::addColumn<quint64>("bits");
    QTest::addColumn<QByteArray>("fileLine"); // empty: not checked

    // With the default empty line, only the round trip is checked.
    auto row = [](const char* name, double v, const char* line = "") {
        QTest::newRow(name) << std::bit_cast<quint64>(v) << QByteArray(line);
    };
    row("2.5", 2.5, "\"V\"=hex:00,00,00,00,00,00,04,40\n");
    row("0.0", 0.0, "\"V\"=hex:00,00,00,00,00,00,00,00\n");
    // -0.0 differs from 0.0 only in its last byte, 80.
    row("-0.0", -0.0, "\"V\"=hex:00,00,00,00,00,00,00,80\n");
    row("1e-300", 1e-300);
    row("smallest subnormal", std::numeric_limits<double>::denorm_min());
    row("largest", std::numeric_limits<double>::max());
    row("-infinity", -std::numeric_limits<double>::infinity());
    row("0.1", 0.1, "\"V\"=hex:9a,99,99,99,99,99,b9,3f\n");
    // The bits 0x7ff8000000000123 appear as 23,01,00,00,00,00,f8,7f, the eight bytes least
    // significant first, and the payload 0x123 must come back unchanged.
    QTest::newRow("NaN with payload") << Q_UINT64_C(0x7ff8000000000123) << lf("\"V\"=hex:23,01,00,00,00,00,f8,7f\n");
    QTest::newRow("negative NaN") << Q_UINT64_C(0xfff8000000000000) << QByteArray();
}

void TestRegistry::realsRoundTrip()
{
    QFETCH(quint64, bits);
    QFETCH(QByteArray, fileLine);
    TempSettingsHome home;

    RegKey writer = programKey();
    QVERIFY2(writer.writeFloat(QStringLiteral("V"), std::bit_cast<double>(bits)), qPrintable(writer.lastError()));
    QVERIFY(writer.writeInteger(QStringLiteral("After"), 1));
    if (!fileLine.isEmpty())
        QVERIFY2(home.readFile(kSystemReg).contains(fileLine), home.readFile(kSystemReg).constData());

    const auto back = programKey().readFloat(QStringLiteral("V"));
    QVERIFY(back.has_value());
    // Comparing bit patterns instead of doubles makes a NaN equal to itself and keeps -0.0 apart
    // from 0.0.
    QCOMPARE(std::bit_cast<quint64>(*back), bits);
}

void TestRegistry::textsRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expandable");
    QTest::addColumn<QByteArray>("fileForm"); // what the file must contain

    // A plain text is written in UTF-8 between double quotes. An empty one gives "".
    QTest::newRow("empty") << QString() << false << lf("\"V\"=\"\"\n");
    QTest::newRow("plain") << QStringLiteral("Arial") << false << lf("\"V\"=\"Arial\"\n");
    // Quotes and backslashes inside the text get a backslash before them: say "hi" is stored as
    // say \"hi\".
    QTest::newRow("quotes") << QStringLiteral("say \"hi\"") << false << lf("\"V\"=\"say \\\"hi\\\"\"\n");
    QTest::newRow("backslashes") << QStringLiteral("C:\\Cat\\") << false << lf("\"V\"=\"C:\\\\Cat\\\\\"\n");
    QTest::newRow("backslash before quote") << QStringLiteral("\\\"") << false << lf("\"V\"=\"\\\\\\\"\"\n");
    // Non-Latin text stays readable in the file as UTF-8, not as hex.
    QTest::newRow("non-Latin") << QStringLiteral("Ærø – 東京 – Ελληνικά – 🎵") << false
                               << QStringLiteral("\"V\"=\"Ærø – 東京 – Ελληνικά – 🎵\"\n").toUtf8();
    // A newline cannot sit on a quoted line, so the text goes to hex(1): two bytes per character,
    // low byte first, then two zero bytes. a, newline, b gives 61,00,0a,00,62,00,00,00.
    QTest::newRow("newline") << QStringLiteral("a\nb") << false << lf("\"V\"=hex(1):61,00,0a,00,62,00,00,00\n");
    // CR LF, tab and DEL also force hex(1). Only the prefix is checked, and the round trip covers
    // the rest.
    QTest::newRow("CR LF") << QStringLiteral("one\r\ntwo") << false << lf("\"V\"=hex(1):");
    QTest::newRow("tab") << QStringLiteral("a\tb") << false << lf("\"V\"=hex(1):");
    QTest::newRow("DEL") << QStringLiteral("a\x7f") << false << lf("\"V\"=hex(1):");
    // An inner NUL is stored as 00,00 between the letters, and all three characters come back.
    QTest::newRow("inner NUL") << QString::fromUtf16(u"a\0b", 3) << false
                               << lf("\"V\"=hex(1):61,00,00,00,62,00,00,00\n");
    // A trailing NUL is stored before the closing zero pair, so the text read back keeps its
    // length of 3.
    QTest::newRow("trailing NUL") << QString::fromUtf16(u"ab\0", 3) << false
                                  << lf("\"V\"=hex(1):61,00,62,00,00,00,00,00\n");
    // A lone surrogate is kept as its 16-bit unit, 00,d8, which UTF-8 could not carry.
    QTest::newRow("lone surrogate") << QString(QChar(0xd800)) << false << lf("\"V\"=hex(1):00,d8,00,00\n");
    // A long hex value runs over several lines. Only its start is checked; the round trip shows
    // that the continued lines join back.
    QTest::newRow("long, several lines") << QStringLiteral("Track list\n").repeated(12) + QStringLiteral("Ünïcode")
                                         << false << lf("\"V\"=hex(1):54,00,72,00");
    // An expandable text goes to hex(2): its UTF-8 bytes and one closing 00, with %HOME% left as
    // written.
    QTest::newRow("expandable") << QStringLiteral("%HOME%\\pictures") << true
                                << lf("\"V\"=hex(2):25,48,4f,4d,45,25,5c,70,69,63,74,75,72,65,73,00\n");
    QTest::newRow("expandable, non-Latin") << QStringLiteral("%APPDATA%\\Ærø") << true << lf("\"V\"=hex(2):");
}

void TestRegistry::textsRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(bool, expandable);
    QFETCH(QByteArray, fileForm);
    TempSettingsHome home;

    RegKey writer = programKey();
    // writeValue with RegValue::expandString stores the expandable kind. writeString stores a
    // plain string.
    const bool written = expandable ? writer.writeValue(QStringLiteral("V"), RegValue::expandString(text))
                                    : writer.writeString(QStringLiteral("V"), text);
    QVERIFY2(written, qPrintable(writer.lastError()));
    QVERIFY(writer.writeInteger(QStringLiteral("After"), 1));
    const QByteArray file = home.readFile(kSystemReg);
    QVERIFY2(file.contains(fileForm), file.constData());
    // A value written later goes after the key's last value, so After must end the file, behind V
    // in whatever form and length it took.
    QVERIFY2(file.endsWith("\"After\"=dword:00000001\n"), file.constData());

    const RegKey reader = programKey();
    // readString returns the text, unexpanded, for both kinds. readValue keeps the kind that was
    // stored.
    QCOMPARE(reader.readString(QStringLiteral("V")), std::optional<QString>(text));
    QCOMPARE(reader.readValue(QStringLiteral("V"))->kind,
             expandable ? RegValue::Kind::ExpandString : RegValue::Kind::String);
}

void TestRegistry::handWrittenFile_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("expected"); // invalid: reads as absent

    const QString key = kKey;
    // The file spells the key and the name left in other cases, and dword:0000002A uses upper-case
    // hex. It still reads as 42.
    QTest::newRow("key and name in other case") << key << "Left"
                                                << "integer" << QVariant(42);
    QTest::newRow("name in other case") << key << "font"
                                        << "text" << QVariant("Courier New");
    // A trailing backslash continues a hex list on the next line, with that line's leading blanks
    // dropped. The two lines join into the eight bytes of 2.5.
    QTest::newRow("continued hex lines") << key << "TopMargin"
                                         << "real" << QVariant(2.5);
    // An empty name reads the value written as @.
    QTest::newRow("default value @") << key << ""
                                     << "text" << QVariant("default text");
    QTest::newRow("hex(2) not expanded") << key << "Picture"
                                         << "text" << QVariant("/home/%USER%/a.bmp");
    // hex(1) bytes are read two per character up to the closing zeros, giving N, o and a newline.
    QTest::newRow("hex(1)") << key << "Wide"
                            << "text" << QVariant("No\n");
    // Any non-zero dword, here 5, reads as true through readBool.
    QTest::newRow("non-zero is true") << key << "Yes"
                                      << "bool" << QVariant(true);
    // Blanks on both sides of = and trailing blanks after the closing quote are allowed.
    QTest::newRow("blanks around =") << key << "Spaced"
                                     << "text" << QVariant("x y");
    QTest::newRow("escapes") << key << "Escaped"
                             << "text" << QVariant("a\\b\"c");
    // A backslash before any other character is kept: the file's C:\Cat\x reads unchanged.
    QTest::newRow("lone backslash kept") << key << "Path"
                                         << "text" << QVariant("C:\\Cat\\x");
    // hex(4) bytes are little-endian: 02,01,00,00 reads as 0x102, which is 258.
    QTest::newRow("hex(4) is a dword") << key << "LittleEndian"
                                       << "integer" << QVariant(258);
    // Of two lines with the same name, the later one wins.
    QTest::newRow("later duplicate wins") << key << "Dup"
                                          << "integer" << QVariant(2);
    // The header with a trailing backslash names the same key, and the values under it join that
    // key.
    QTest::newRow("second section of the key") << key << "Later"
                                               << "integer" << QVariant(7);
    // A dword needs only 1 to 8 hex digits: f reads as 15, while the nine digits of Bad read as
    // absent.
    QTest::newRow("short dword") << key << "Short"
                                 << "integer" << QVariant(15);
    // QVariant(QString()) is a valid variant, unlike the absent rows below: the value exists and
    // is empty.
    QTest::newRow("empty string") << key << "Empty"
                                  << "text" << QVariant(QString());
    // Absent: malformed, other kinds, or another type than asked for.
    QTest::newRow("dword too long") << key << "Bad"
                                    << "integer" << QVariant();
    QTest::newRow("unterminated string") << key << "Open"
                                         << "text" << QVariant();
    QTest::newRow("hex(7) multi-string") << key << "Multi"
                                         << "text" << QVariant();
    // A value asked for as another type gives nothing rather than a conversion. The next rows try
    // the same for a dword as text or real, and for binary of 8 or 4 bytes.
    QTest::newRow("text read as integer") << key << "Font"
                                          << "integer" << QVariant();
    QTest::newRow("dword read as text") << key << "Yes"
                                        << "text" << QVariant();
    QTest::newRow("8-byte binary read as integer") << key << "TopMargin"
                                                   << "integer" << QVariant();
    QTest::newRow("4-byte binary read as real") << key << "Short4"
                                                << "real" << QVariant();
    QTest::newRow("dword read as real") << key << "Left"
                                        << "real" << QVariant();
    QTest::newRow("missing value") << key << "Missing"
                                   << "integer" << QVariant();
    // A [-...] header marks the key as deleted, so the values below it are not read.
    QTest::newRow("value of a deleted key") << "SOFTWARE\\Old"
                                            << "Left"
                                            << "integer" << QVariant();
    // The same path under HKEY_CURRENT_USER, even in system.reg, is not the LocalMachine key.
    QTest::newRow("other root, same path") << key << "OnlyInUser"
                                           << "integer" << QVariant();
    // Stray comes before any key header and belongs to no key.
    QTest::newRow("value above the first key") << key << "Stray"
                                               << "integer" << QVariant();
    // Text after ] makes the header broken, so the values under it belong to no key, although the
    // path is the program key's.
    QTest::newRow("value below a broken header") << key << "Broken"
                                                 << "integer" << QVariant();
}

void TestRegistry::handWrittenFile()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QVariant, expected);
    TempSettingsHome home;
    home.writeFile(kSystemReg, "REGEDIT4\n"
                               "\"Stray\"=dword:00000001\n"
                               "\n"
                               "; Written by hand\n"
                               "[HKEY_LOCAL_MACHINE\\Software\\VARNHOLD\\tarnwick]\n"
                               "\"left\"=dword:0000002A\n"
                               "\"FONT\"=\"Courier New\"\n"
                               "\"TopMargin\"=hex:00,00,00,00,\\\n"
                               "  00,00,04,40\n"
                               "@=\"default text\"\n"
                               "\"Picture\"=hex(2):2f,68,6f,6d,65,2f,25,55,53,45,52,25,2f,61,2e,62,6d,70,00\n"
                               "\"Wide\"=hex(1):4e,00,6f,00,0a,00,00,00\n"
                               "  ; indented comment\n"
                               "\"Yes\"=dword:00000005\n"
                               "\"Spaced\" = \"x y\"  \n"
                               "\"Escaped\"=\"a\\\\b\\\"c\"\n"
                               "\"Path\"=\"C:\\Cat\\x\"\n"
                               "\"LittleEndian\"=hex(4):02,01,00,00\n"
                               "\"Short\"=dword:f\n"
                               "\"Short4\"=hex:00,00,00,00\n"
                               "\"Empty\"=\"\"\n"
                               "\"Bad\"=dword:123456789\n"
                               "\"Open\"=\"no end\n"
                               "\"Multi\"=hex(7):61,00,00,00,00,00\n"
                               "this line means nothing\n"
                               "\"Dup\"=dword:00000001\n"
                               "\"Dup\"=dword:00000002\n"
                               "\n"
                               "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\n"
                               "\"Left\"=dword:00000003\n"
                               "\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick] ; broken header\n"
                               "\"Broken\"=dword:00000004\n"
                               "\n"
                               "[HKEY_CURRENT_USER\\SOFTWARE\\Varnhold\\Tarnwick]\n"
                               "\"OnlyInUser\"=dword:00000063\n"
                               "\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick\\]\n"
                               "\"Later\"=dword:00000007\n");

    const RegKey k(RegRoot::LocalMachine, key);
    QVariant actual;
    // Each type name picks the matching typed read. An empty optional leaves actual invalid, which
    // is what the absent rows expect.
    if (type == QLatin1String("integer")) {
        if (auto v = k.readInteger(name))
            actual = *v;
    } else if (type == QLatin1String("bool")) {
        if (auto v = k.readBool(name))
            actual = *v;
    } else if (type == QLatin1String("real")) {
        if (auto v = k.readFloat(name))
            actual = *v;
    } else {
        if (auto v = k.readString(name))
            actual = *v;
    }
    QCOMPARE(actual, expected);
}

void TestRegistry::rewriteKeepsWhatTheUserWrote_data()
{
    // The rewrite must keep the file's line end and an optional UTF-8 byte order mark.
    QTest::addColumn<QByteArray>("eol");
    QTest::addColumn<QByteArray>("bom");
    QTest::newRow("LF") << QByteArray("\n") << QByteArray();
    QTest::newRow("CR LF") << QByteArray("\r\n") << QByteArray();
    QTest::newRow("byte order mark") << QByteArray("\n") << QByteArray("\xEF\xBB\xBF");
}

void TestRegistry::rewriteKeepsWhatTheUserWrote()
{
    QFETCH(QByteArray, eol);
    QFETCH(QByteArray, bom);
    // The file ends without a line end; unknown lines keep their odd spacing.
    const QByteArray before = bom + QByteArray("REGEDIT4\n"
                                               "; settings of my two programs\n"
                                               "\n"
                                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick]\n"
                                               "\"Left\"=dword:00000001\n"
                                               "   ; margins in mm  \n"
                                               "garbage line ###\t\n"
                                               "\"Multi\"=hex(7):61,00,00,\\\n"
                                               "  00,00,00\n"
                                               "\"Font\" = \"Arial\"\n"
                                               "\n"
                                               "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\n"
                                               "\n"
                                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Dravlin]\n"
                                               "\"LastDatabase\"=\"data.db\"")
                                        .replace("\n", eol);
    // Left changes in place under the file's own spelling, although LEFT is asked for. The
    // two-line Multi becomes one dword line. NewValue goes after the key's last value, before the
    // blank line. The last line gets a line end. The new key follows after a blank line, with its
    // header spelled Software as the caller wrote it.
    const QByteArray expected = bom + QByteArray("REGEDIT4\n"
                                                 "; settings of my two programs\n"
                                                 "\n"
                                                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick]\n"
                                                 "\"Left\"=dword:00000007\n"
                                                 "   ; margins in mm  \n"
                                                 "garbage line ###\t\n"
                                                 "\"Multi\"=dword:00000005\n"
                                                 "\"Font\" = \"Arial\"\n"
                                                 "\"NewValue\"=\"n\"\n"
                                                 "\n"
                                                 "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\n"
                                                 "\n"
                                                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Dravlin]\n"
                                                 "\"LastDatabase\"=\"data.db\"\n"
                                                 "\n"
                                                 "[HKEY_LOCAL_MACHINE\\Software\\Varnhold\\NewKey]\n"
                                                 "\"On\"=dword:00000001\n")
                                          .replace("\n", eol);
    TempSettingsHome home;
    home.writeFile(kSystemReg, before);

    RegKey key = programKey();
    // LEFT and multi match the file's Left and Multi regardless of case, so no second line is
    // added for them.
    QVERIFY2(key.writeInteger(QStringLiteral("LEFT"), 7), qPrintable(key.lastError()));
    QVERIFY(key.writeInteger(QStringLiteral("multi"), 5));
    QVERIFY(key.writeString(QStringLiteral("NewValue"), QStringLiteral("n")));
    RegKey newKey(RegRoot::LocalMachine, QStringLiteral("Software\\Varnhold\\NewKey"));
    // The key does not exist before its first value is written, and does once the write succeeds.
    QVERIFY(!newKey.exists());
    QVERIFY(newKey.writeBool(QStringLiteral("On"), true));
    QVERIFY(newKey.exists());

    // The whole file is compared byte for byte, so every kept comment, blank and odd spacing is
    // checked.
    QCOMPARE(home.readFile(kSystemReg), expected);
    QCOMPARE(key.readInteger(QStringLiteral("Left")), std::optional<qint32>(7));
    QCOMPARE(key.readString(QStringLiteral("Font")), std::optional<QString>(QStringLiteral("Arial")));
}

void TestRegistry::firstWriteCreatesFolderFileAndKey_data()
{
    QTest::addColumn<bool>("makeFolder");
    QTest::addColumn<bool>("makeEmptyFile");
    QTest::newRow("nothing there") << false << false;
    QTest::newRow("folder only") << true << false;
    QTest::newRow("empty file") << true << true;
}

void TestRegistry::firstWriteCreatesFolderFileAndKey()
{
    QFETCH(bool, makeFolder);
    QFETCH(bool, makeEmptyFile);
    TempSettingsHome home;
    if (makeFolder)
        QVERIFY(QDir().mkpath(home.settingsFolder()));
    if (makeEmptyFile)
        home.writeFile(kSystemReg, QByteArray());

    RegKey key = programKey();
    // Before the first write the key does not exist and reads give nullopt, whether or not the
    // folder or an empty file is already there.
    QVERIFY(!key.exists());
    QCOMPARE(key.readInteger(QStringLiteral("Left")), std::nullopt);
    QVERIFY2(key.writeInteger(QStringLiteral("Left"), 7), qPrintable(key.lastError()));
    QVERIFY(key.exists());
    // The first write builds the whole file: the REGEDIT4 line, a blank line, the header spelled
    // as the key was given, and the value.
    QCOMPARE(home.readFile(kSystemReg), QByteArray("REGEDIT4\n"
                                                   "\n"
                                                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick]\n"
                                                   "\"Left\"=dword:00000007\n"));

    // The sibling's header keeps the caller's spelling Software. The later write to the first key
    // goes into its own section, ahead of the sibling's.
    RegKey sibling(RegRoot::LocalMachine, QStringLiteral("Software\\Varnhold\\Dravlin"));
    QVERIFY(sibling.writeString(QStringLiteral("LastDatabase"), QStringLiteral("data.db")));
    QVERIFY(key.writeInteger(QStringLiteral("Top"), 10));
    QCOMPARE(home.readFile(kSystemReg), QByteArray("REGEDIT4\n"
                                                   "\n"
                                                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick]\n"
                                                   "\"Left\"=dword:00000007\n"
                                                   "\"Top\"=dword:0000000a\n"
                                                   "\n"
                                                   "[HKEY_LOCAL_MACHINE\\Software\\Varnhold\\Dravlin]\n"
                                                   "\"LastDatabase\"=\"data.db\"\n"));
    // The lock is gone and no temporary file is left behind.
    QCOMPARE(QDir(home.settingsFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{kSystemReg});
}

void TestRegistry::userKeysGoToTheUserFile()
{
    TempSettingsHome home;
    // A CurrentUser key is written to user.reg, and system.reg is not even created.
    RegKey placement(RegRoot::CurrentUser, QStringLiteral("Software\\tarnwick\\TarnwickMain"));
    QVERIFY2(placement.writeInteger(QStringLiteral("Left"), 3), qPrintable(placement.lastError()));

    QCOMPARE(home.readFile(QStringLiteral("user.reg")),
             QByteArray("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\tarnwick\\TarnwickMain]\n"
                        "\"Left\"=dword:00000003\n"));
    QVERIFY(!QFile::exists(home.settingsFolder() + u'/' + kSystemReg));
    // The same path under LocalMachine reads nothing.
    QCOMPARE(RegKey(RegRoot::LocalMachine, placement.path()).readInteger(QStringLiteral("Left")), std::nullopt);
    QCOMPARE(placement.readInteger(QStringLiteral("Left")), std::optional<qint32>(3));
}

void TestRegistry::unparseableFileIsNeverOverwritten_data()
{
    QTest::addColumn<QByteArray>("content");
    // Each of them holds a Left a careless parser would find.
    const QByteArray body = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick]\n\"Left\"=dword:00000001\n";
    QTest::newRow("no header") << body;
    // REGEDIT4 must be the very first line. A single blank line before it is enough to refuse the
    // file.
    QTest::newRow("header not on the first line") << "\nREGEDIT4\n" + body;
    // Only the REGEDIT4 header is accepted. This other header is refused even with a valid body
    // below it.
    QTest::newRow("version 5 header") << "Windows Registry Editor Version 5.00\r\n\r\n" + body;
    QString utf16Text = QStringLiteral("\xFEFFREGEDIT4\n\n") + QString::fromLatin1(body);
    // The bytes are the text's 16-bit units in memory order, byte order mark first.
    QTest::newRow("UTF-16") << QByteArray(reinterpret_cast<const char*>(utf16Text.utf16()), utf16Text.size() * 2);
    QTest::newRow("header in another code page") << "REGEDIT\xc4\n\n" + body;
    // A NUL byte after REGEDIT4 on the header line is enough to refuse the file.
    QTest::newRow("NUL in the header") << withNul("REGEDIT4\0\n\n") + body;
    // The explicit length 16 keeps the NUL bytes inside the literal, which the plain char*
    // constructor would stop at.
    QTest::newRow("picture") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
}

void TestRegistry::unparseableFileIsNeverOverwritten()
{
    QFETCH(QByteArray, content);
    // Discards problems reported by earlier cases, so the count below sees only this file's.
    registry::takeProblems();
    TempSettingsHome home;
    home.writeFile(kSystemReg, content);
    const QString path = home.settingsFolder() + u'/' + kSystemReg;
    // The digest taken before any access proves later that the refused write left every byte of
    // the file as it was.
    const QByteArray digest = test::fileDigest(path);

    RegKey key = programKey();
    QVERIFY(!key.exists());
    QCOMPARE(key.readInteger(QStringLiteral("Left")), std::nullopt);
    // The write fails rather than replacing the file with a new one, and lastError names the file
    // and the reason.
    QVERIFY(!key.writeInteger(QStringLiteral("Left"), 9));
    QVERIFY2(key.lastError().contains(path), qPrintable(key.lastError()));
    QVERIFY2(key.lastError().contains(QLatin1String("not a settings file")), qPrintable(key.lastError()));

    QCOMPARE(test::fileDigest(path), digest);
    // No temporary or lock file is left beside the refused file.
    QCOMPARE(QDir(home.settingsFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{kSystemReg});

    // Reported once, naming the file.
    const QList<RegProblem> problems = registry::takeProblems();
    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems.first().file, path);
    QCOMPARE(problems.first().line, 0);
    QVERIFY2(problems.first().text().contains(path), qPrintable(problems.first().text()));
    QVERIFY2(problems.first().reason.contains(QLatin1String("not a settings file")),
             qPrintable(problems.first().reason));
    // problemWith gives the same file-wide problem for any value name.
    QCOMPARE(key.problemWith(QStringLiteral("Left")), problems.first());
}

void TestRegistry::linesInAnotherCodePage_data()
{
    QTest::addColumn<QByteArray>("stored"); // the bytes between the quotes
    QTest::addColumn<QString>("text");

    // A line that is not valid UTF-8 is read as Windows-1252: the byte e9 gives é.
    QTest::newRow("Latin-1 letter") << QByteArray("/home/ren\xe9/pic.jpg") << QStringLiteral("/home/ren\u00e9/pic.jpg");
    QTest::newRow("Windows-1252 quotes, euro, dash")
        << QByteArray("\x93Live\x94 \x96 \x80 5") << QStringLiteral("\u201cLive\u201d \u2013 \u20ac 5");
    QTest::newRow("Windows-1252 letters") << QByteArray("\x8a\x8c\x8e\x9a\x9c\x9e\x9f\x83")
                                          << QStringLiteral("\u0160\u0152\u017d\u0161\u0153\u017e\u0178\u0192");
    // The five codes Windows-1252 leaves unassigned map to the control characters of the same
    // number.
    QTest::newRow("codes Windows-1252 leaves unassigned")
        << QByteArray("\x81\x8d\x8f\x90\x9d") << QStringLiteral("\u0081\u008d\u008f\u0090\u009d");
    QTest::newRow("top of Latin-1") << QByteArray("\xa0\xbf\xc6\xff") << QStringLiteral("\u00a0\u00bf\u00c6\u00ff");
    // Valid UTF-8 is read as UTF-8, not byte by byte.
    QTest::newRow("UTF-8 stays UTF-8") << QByteArray("ren\xc3\xa9 \xe2\x82\xac") << QStringLiteral("ren\u00e9 \u20ac");
    // A UTF-8 sequence cut short makes the whole line invalid UTF-8, so each byte is read on its
    // own: e6 gives æ and 9d gives U+009D.
    QTest::newRow("UTF-8 cut short") << QByteArray("a\xe6\x9d") << QStringLiteral("a\u00e6\u009d");
    // UTF-8 for a surrogate half counts as invalid and falls back to single bytes, where 80 gives
    // the euro sign.
    QTest::newRow("UTF-8 surrogate half") << QByteArray("\xed\xa0\x80") << QStringLiteral("\u00ed\u00a0\u20ac");
}

void TestRegistry::linesInAnotherCodePage()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, text);
    registry::takeProblems();
    TempSettingsHome home;
    // Each line on its own: the UTF-8 lines around it stay UTF-8.
    home.writeFile(kSystemReg, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick]\n"
                               "\"Font\"=\"\xc3\x86r\xc3\xb8\"\n"
                               "\"BackGroundPictureName\"=\"" +
                                   stored +
                                   "\"\n"
                                   "\"Left\"=dword:0000002a\n");

    const RegKey key = programKey();
    QCOMPARE(key.readString(QStringLiteral("BackGroundPictureName")), std::optional<QString>(text));
    QCOMPARE(key.readString(QStringLiteral("Font")), std::optional<QString>(QStringLiteral("\u00c6r\u00f8")));
    QCOMPARE(key.readInteger(QStringLiteral("Left")), std::optional<qint32>(42));
    // Lines read in another code page are not reported as problems.
    QCOMPARE(registry::takeProblems(), QList<RegProblem>());
}

void TestRegistry::rewriteKeepsTheBytesOfUnchangedLines()
{
    registry::takeProblems();
    TempSettingsHome home;
    const QByteArray before = withNul("REGEDIT4\r\n"
                                      "; K\xf6ln \x96 settings\r\n"
                                      "\r\n"
                                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick]\r\n"
                                      "\"BackGroundPictureName\"=\"/home/ren\xe9/pic.jpg\"\r\n"
                                      "\"PrettyNames\"=\r\n"
                                      "\"Font\"=\"a\0b\"\r\n"
                                      "junk \xff\xfe inside\r\n"
                                      "\"Left\"=dword:00000001\r\n"
                                      "\"Caf\xe9\"=\"cr\xe8me\"\r\n"
                                      "\r\n"
                                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Dravlin]\r\n"
                                      "\"LastDatabasePath\"=\"C:\\\\M\xfcsik\\\\\"\r\n");
    home.writeFile(kSystemReg, before);

    RegKey key = programKey();
    QVERIFY2(key.writeInteger(QStringLiteral("Left"), 7), qPrintable(key.lastError()));
    // PrettyNames has only a broken line. The write leaves that line as it is and adds a new line
    // after the key's last value.
    QVERIFY(key.writeBool(QStringLiteral("PrettyNames"), true));
    // caf with é matches the stored name Caf with é regardless of case, so its line is replaced
    // rather than a new one added.
    QVERIFY(key.writeString(QStringLiteral("caf\u00e9"), QStringLiteral("th\u00e9")));

    // Everything else must stay byte for byte: the CR LF ends, the Windows-1252 comment and path,
    // the line with NUL and the junk line.
    QByteArray expected = before;
    expected.replace("\"Left\"=dword:00000001", "\"Left\"=dword:00000007");
    // The value read from a Windows-1252 line is written back as UTF-8, its name spelled as before.
    expected.replace("\"Caf\xe9\"=\"cr\xe8me\"\r\n", "\"Caf\xc3\xa9\"=\"th\xc3\xa9\"\r\n"
                                                     "\"PrettyNames\"=dword:00000001\r\n");
    QCOMPARE(home.readFile(kSystemReg), expected);

    QCOMPARE(key.readBool(QStringLiteral("PrettyNames")), std::optional<bool>(true));
    QCOMPARE(key.readString(QStringLiteral("BackGroundPictureName")),
             std::optional<QString>(QStringLiteral("/home/ren\u00e9/pic.jpg")));
    // Font's line holds a NUL byte, so the value reads as absent.
    QCOMPARE(key.readString(QStringLiteral("Font")), std::nullopt);
    QCOMPARE(RegKey(RegRoot::LocalMachine, kSiblingKey).readString(QStringLiteral("LastDatabasePath")),
             std::optional<QString>(QStringLiteral("C:\\M\u00fcsik\\")));
    // The three broken lines, each once, in file order.
    QList<int> lines;
    for (const RegProblem& problem : registry::takeProblems())
        lines << problem.line;
    QCOMPARE(lines, (QList<int>{6, 7, 8}));
}

void TestRegistry::brokenLineLosesOnlyItself_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("reason");  // a part of the reported reason
    QTest::addColumn<bool>("afterReads"); // the value below the broken line still reads

    // = with nothing after it gives no data.
    QTest::newRow("value without data") << QByteArray("\"PrettyNames\"=") << "the value \"PrettyNames\" has no data"
                                        << true;
    // Blanks after = also count as no data, and this second Dup does not replace the first, which
    // still reads 5.
    QTest::newRow("duplicate without data") << QByteArray("\"Dup\"=   ") << "the value \"Dup\" has no data" << true;
    QTest::newRow("text without closing quote") << QByteArray("\"Font\"=\"Arial") << "closing quote" << true;
    QTest::newRow("more after the text") << QByteArray("\"Font\"=\"Arial\" bold") << "after its closing quote" << true;
    QTest::newRow("dword too long") << QByteArray("\"Left\"=dword:123456789") << "1 to 8 hex digits" << true;
    // The 0x prefix is not hex digits, so the dword is refused.
    QTest::newRow("dword not hex") << QByteArray("\"Left\"=dword:0x12") << "1 to 8 hex digits" << true;
    QTest::newRow("hex list with junk") << QByteArray("\"TopMargin\"=hex:00,zz,01") << "other than bytes" << true;
    QTest::newRow("hex(2) not UTF-8") << QByteArray("\"Pic\"=hex(2):c3,28,00") << "not UTF-8" << true;
    QTest::newRow("unknown kind") << QByteArray("\"Left\"=qword:1") << "no known kind" << true;
    QTest::newRow("junk inside the key") << QByteArray("this line means nothing")
                                         << "\"this line means nothing\" is neither a key, a value nor a comment"
                                         << true;
    // In the reason, the junk is shown as read in Windows-1252, with fc as ü.
    QTest::newRow("junk in another code page") << QByteArray("M\xfcll") << "\"M\u00fcll\" is neither" << true;
    QTest::newRow("name without quotes") << QByteArray("Left=dword:00000001") << "is neither" << true;
    QTest::newRow("NUL bytes in a value")
        << withNul("\"Font\"=\"a\0b\"") << "the value \"Font\" holds NUL bytes" << true;
    // A line of only NUL bytes is reported as a line, not as a value.
    QTest::newRow("NUL bytes only") << withNul("\0\0\0") << "the line holds NUL bytes" << true;
    QTest::newRow("NUL in a continued hex value")
        << withNul("\"TopMargin\"=hex:00,00,00,00,\\\n  00,\0,04,40") << "holds NUL bytes" << true;
    // The values below a key line that cannot be read belong to no key.
    QTest::newRow("key line without ']'")
        << QByteArray("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other") << "is not closed by ']'" << false;
}

void TestRegistry::brokenLineLosesOnlyItself()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, reason);
    QFETCH(bool, afterReads);
    registry::takeProblems();
    TempSettingsHome home;
    const QByteArray before = "REGEDIT4\n"
                              "\n"
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick]\n"
                              "\"Before\"=dword:00000001\n"
                              "\"Dup\"=dword:00000005\n" +
                              line +
                              "\n"
                              "\"After\"=dword:00000002\n";
    home.writeFile(kSystemReg, before);
    const QString path = home.settingsFolder() + u'/' + kSystemReg;

    RegKey key = programKey();
    QCOMPARE(key.readInteger(QStringLiteral("Before")), std::optional<qint32>(1));
    QCOMPARE(key.readInteger(QStringLiteral("Dup")), std::optional<qint32>(5));
    QCOMPARE(key.readInteger(QStringLiteral("After")), afterReads ? std::optional<qint32>(2) : std::nullopt);

    // Reported once in this run, with the file, the line and the reason.
    const QList<RegProblem> problems = registry::takeProblems();
    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems.first().file, path);
    QCOMPARE(problems.first().line, 6);
    QVERIFY2(problems.first().reason.contains(reason), qPrintable(problems.first().reason));
    const QString text = problems.first().text();
    QVERIFY2(text.contains(path) && text.contains(QLatin1String("line 6")) && text.contains(problems.first().reason),
             qPrintable(text));

    // A rewrite keeps the line byte for byte, and reading it again reports nothing new.
    QVERIFY2(key.writeInteger(QStringLiteral("Before"), 3), qPrintable(key.lastError()));
    QByteArray expected = before;
    expected.replace("\"Before\"=dword:00000001", "\"Before\"=dword:00000003");
    QCOMPARE(home.readFile(kSystemReg), expected);
    QCOMPARE(key.readInteger(QStringLiteral("Before")), std::optional<qint32>(3));
    QCOMPARE(registry::takeProblems(), QList<RegProblem>());
}

// A file of a million lines that cannot be parsed is reported as its first lines and a
// count of the rest, not as a message for every line.
void TestRegistry::manyBrokenLinesAreCounted()
{
    registry::takeProblems();
    TempSettingsHome home;
    QByteArray file = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick]\n"; // lines 1-3
    for (int i = 0; i < 1000; ++i)
        file += "junk line " + QByteArray::number(i) + '\n'; // lines 4-1003
    // Left comes after the thousand junk lines and still reads, so broken lines do not stop the
    // parse.
    file += "\"Left\"=dword:00000003\n";
    home.writeFile(kSystemReg, file);
    const QString path = home.settingsFolder() + u'/' + kSystemReg;

    const RegKey key = programKey();
    QCOMPARE(key.readInteger(QStringLiteral("Left")), std::optional<qint32>(3));
    QCOMPARE(key.readInteger(QStringLiteral("Top")), std::nullopt);
    const QList<RegProblem> problems = registry::takeProblems();
    QCOMPARE(problems.size(), 6);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(problems[i].line, 4 + i);
        // A problem for a single line counts no further lines.
        QCOMPARE(problems[i].moreLines, 0);
        QVERIFY2(problems[i].reason.contains(QStringLiteral("\"junk line %1\"").arg(i)), qPrintable(problems[i].reason));
    }
    QCOMPARE(problems[5].line, 9);
    QCOMPARE(problems[5].moreLines, 995);
    const QString text = problems[5].text();
    QVERIFY2(text.contains(path) && text.contains(QLatin1String("995 more lines from line 9")), qPrintable(text));
}

void TestRegistry::newValuesAfterAnOpenContinuation_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key"); // the key the values are written to

    // A hex value whose last line asks for a continuation that never comes: the end of
    // the file or the next key line ends it.
    const QByteArray head = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Varnhold\\Dravlin]\n\"Kept\"=\"k\"\n";
    const QString sibling = kSiblingKey;
    QTest::newRow("at the end of the file") << head + "\"Blob\"=hex:01,02,\\\n" << sibling;
    QTest::newRow("without a line end") << head + "\"Blob\"=hex:01,02,\\" << sibling;
    // Both lines end in a backslash, so the value is still open at the end of the file.
    QTest::newRow("over two lines") << head + "\"Blob\"=hex:01,\\\n  02,\\\n" << sibling;
    QTest::newRow("CR LF") << QByteArray(head + "\"Blob\"=hex(2):41,00,\\\n").replace("\n", "\r\n") << sibling;
    // The next key line ends the open value, so X belongs to Other and not to Blob.
    QTest::newRow("before the next key")
        << head + "\"Blob\"=hex:01,02,\\\n[HKEY_LOCAL_MACHINE\\Software\\Other]\n\"X\"=dword:00000001\n" << sibling;
    // Even a value that cannot be read ends at the next key line.
    QTest::newRow("broken value before the next key")
        << head + "\"Blob\"=hex:zz,\\\n[HKEY_LOCAL_MACHINE\\Software\\Other]\n\"X\"=dword:00000001\n" << sibling;
    // The writes go to another key than the one whose value is left open.
    QTest::newRow("in the key before a new key") << head + "\"Blob\"=hex:01,02,\\\n" << QString(kProgramKey);
}

// The values the scanner registers after a continuation left open are read back as
// written, and the lines that were there stay as they were (the value written after
// such a line was taken in as its continuation and lost, though the write said done).
void TestRegistry::newValuesAfterAnOpenContinuation()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    TempSettingsHome home;
    home.writeFile(kSystemReg, file);

    RegKey written(RegRoot::LocalMachine, key);
    // writeValues stores both values in one call. The single write after it checks a second
    // rewrite of the same file.
    QVERIFY2(written.writeValues({{QStringLiteral("LastDatabasePath"), RegKey::stringValue(QStringLiteral("/m/"))},
                                  {QStringLiteral("LastDatabase"), RegKey::stringValue(QStringLiteral("c.db"))}}),
             qPrintable(written.lastError()));
    QVERIFY2(written.writeInteger(QStringLiteral("Later"), 4), qPrintable(written.lastError()));
    QCOMPARE(written.readString(QStringLiteral("LastDatabasePath")), std::optional<QString>(QStringLiteral("/m/")));
    QCOMPARE(written.readString(QStringLiteral("LastDatabase")), std::optional<QString>(QStringLiteral("c.db")));
    QCOMPARE(written.readInteger(QStringLiteral("Later")), std::optional<qint32>(4));

    const RegKey sibling(RegRoot::LocalMachine, kSiblingKey);
    // The value above the open one still reads in its key.
    QCOMPARE(sibling.readString(QStringLiteral("Kept")), std::optional<QString>(QStringLiteral("k")));
    // Every line of the file is still there, in its order.
    const QByteArray after = home.readFile(kSystemReg);
    // Each old line must be found after the end of the one before it, so new lines may come
    // between them but none may be dropped or reordered. Splitting on LF leaves CR on the CR LF
    // lines, and those must match too.
    qsizetype from = 0;
    for (const QByteArray& line : file.split('\n')) {
        const qsizetype at = after.indexOf(line, from);
        QVERIFY2(at >= 0, line.constData());
        from = at + line.size();
    }
}

void TestRegistry::problemWithAValue_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no file
    QTest::addColumn<int>("line");        // -1: no problem; 0: the whole file

    const QByteArray head = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Varnhold\\Dravlin]\n"; // lines 1-3
    // With no file there is nothing to report.
    QTest::newRow("no file") << QByteArray() << -1;
    QTest::newRow("not a settings file") << QByteArray("LastDatabase=data.db\n") << 0;
    // A junk line in the key does not matter while the value itself reads.
    QTest::newRow("value reads") << head + "\"LastDatabase\"=\"data.db\"\njunk\n" << -1;
    QTest::newRow("value absent, nothing broken") << head + "\"Other\"=\"x\"\n" << -1;
    QTest::newRow("the value's line is broken") << head + "\"Other\"=\"x\"\n\"LastDatabase\"=\"data.db\n" << 5;
    // The broken line's name matches the asked name regardless of case.
    QTest::newRow("name in other case") << head + "\"lastdatabase\"=\n" << 4;
    // A broken line of another name is not reported, although LastDatabasePath begins with
    // LastDatabase.
    QTest::newRow("another value's line is broken") << head + "\"LastDatabasePath\"=\n" << -1;
    // A junk line inside the key is reported for a value the key lacks.
    QTest::newRow("junk line in the key") << head + "LastDatabase = data.db\n" << 4;
    // Junk in another key is not reported.
    QTest::newRow("junk line in another key")
        << head + "\n[HKEY_LOCAL_MACHINE\\Software\\Other]\nLastDatabase = data.db\n"
        << -1;
    QTest::newRow("the key's line is broken")
        << QByteArray("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Varnhold\\Dravlin\n\"LastDatabase\"=\"d.db\"\n") << 3;
    // A value above the first key belongs to no key and is not a problem.
    QTest::newRow("value above the first key") << QByteArray("REGEDIT4\n\"LastDatabase\"=\"d.db\"\n") << -1;
}

void TestRegistry::problemWithAValue()
{
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    TempSettingsHome home;
    if (!file.isEmpty())
        home.writeFile(kSystemReg, file);
    const QString path = home.settingsFolder() + u'/' + kSystemReg;

    const auto problem = RegKey(RegRoot::LocalMachine, kSiblingKey).problemWith(QStringLiteral("LastDatabase"));
    // line -1 means problemWith must give nothing. Any other line must name the file and that
    // line.
    QCOMPARE(problem.has_value(), line >= 0);
    if (problem) {
        QCOMPARE(problem->file, path);
        QCOMPARE(problem->line, line);
        QVERIFY2(problem->text().contains(path), qPrintable(problem->text()));
    }
}

void TestRegistry::unwritableLocation_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("pathInError"); // relative to the temporary home
    // Tests run as root, which file modes do not stop: a regular file in the way
    // makes the folder impossible to create for anyone.
    QTest::newRow("config home below a regular file") << "config home below file"
                                                      << "blocker/config/Varnhold";
    // A regular file stands where the settings folder should be, and the error names that folder.
    QTest::newRow("settings folder is a regular file") << "folder is file"
                                                       << "Varnhold";
    // A folder named system.reg stands where the file should be, and the error names its path.
    QTest::newRow("settings file is a folder") << "file is folder"
                                               << "Varnhold/system.reg";
}

void TestRegistry::unwritableLocation()
{
    QFETCH(QString, setup);
    QFETCH(QString, pathInError);
    TempSettingsHome home;
    const QString base = home.configHome();
    std::optional<EnvOverride> xdg;
    if (setup == QLatin1String("config home below file")) {
        QFile blocker(base + QStringLiteral("/blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        // blocker is an empty regular file, so a config home below it can never be made. The
        // override restores XDG_CONFIG_HOME when the case ends.
        xdg.emplace("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/blocker/config")));
    } else if (setup == QLatin1String("folder is file")) {
        QFile blocker(base + QStringLiteral("/Varnhold"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else {
        // mkpath makes system.reg a folder.
        QVERIFY(QDir().mkpath(base + QStringLiteral("/Varnhold/system.reg")));
    }

    RegKey key = programKey();
    // A read in the unusable location gives nullopt. Only the write reports failure.
    QCOMPARE(key.readInteger(QStringLiteral("Left")), std::nullopt);
    QVERIFY(!key.writeInteger(QStringLiteral("Left"), 7));
    // The error names the path and carries the system's reason after it.
    const QString path = base + u'/' + pathInError;
    // The pattern needs the path, an optional closing quote, a colon, a blank and a non-blank
    // character, so a message that stops right after the path does not match.
    const QRegularExpression withReason(QRegularExpression::escape(path) + QStringLiteral("'?: \\S"));
    QVERIFY2(withReason.match(key.lastError()).hasMatch(), qPrintable(key.lastError()));
}

void TestRegistry::settingsFolderFollowsXdg_data()
{
    QTest::addColumn<std::optional<QByteArray>>("xdg");
    QTest::addColumn<QString>("expected"); // "~" stands for HOME
    // A set XDG_CONFIG_HOME gives the Varnhold folder directly below it.
    QTest::newRow("set") << std::optional<QByteArray>("/srv/cfg") << "/srv/cfg/Varnhold";
    // A trailing slash does not produce a double slash.
    QTest::newRow("trailing slash") << std::optional<QByteArray>("/srv/cfg/") << "/srv/cfg/Varnhold";
    QTest::newRow("unset") << std::optional<QByteArray>() << "~/.config/Varnhold";
    // An empty value is treated like an unset one.
    QTest::newRow("empty") << std::optional<QByteArray>("") << "~/.config/Varnhold";
    // A relative path is ignored, and the folder falls back to .config below HOME.
    QTest::newRow("relative, ignored") << std::optional<QByteArray>("cfg") << "~/.config/Varnhold";
}

void TestRegistry::settingsFolderFollowsXdg()
{
    QFETCH(std::optional<QByteArray>, xdg);
    QFETCH(QString, expected);
    QTemporaryDir fakeHome;
    // HOME points at a fresh temporary folder, so the fallback can be compared with a known path.
    // Both overrides undo themselves in reverse order at the end.
    EnvOverride home("HOME", QFile::encodeName(fakeHome.path()));
    EnvOverride config("XDG_CONFIG_HOME", xdg);
    expected.replace(u'~', fakeHome.path());

    QCOMPARE(registry::settingsFolder(), expected);
    QCOMPARE(registry::filePath(RegRoot::LocalMachine), expected + QStringLiteral("/system.reg"));
    QCOMPARE(registry::filePath(RegRoot::CurrentUser), expected + QStringLiteral("/user.reg"));
}

void TestRegistry::replacedTemporaryHomeKeepsWritesInside_data()
{
    QTest::addColumn<bool>("homeFolder"); // XDG_CONFIG_HOME before: unset, or a folder of its own
    QTest::newRow("unset before") << false;
    QTest::newRow("set before") << true;
}

void TestRegistry::replacedTemporaryHomeKeepsWritesInside()
{
    QFETCH(bool, homeFolder);
    // Whatever goes wrong stays inside these folders.
    QTemporaryDir fakeHome;
    QTemporaryDir outerConfig;
    EnvOverride home("HOME", QFile::encodeName(fakeHome.path()));
    EnvOverride config("XDG_CONFIG_HOME",
                       homeFolder ? std::optional<QByteArray>(QFile::encodeName(outerConfig.path())) : std::nullopt);
    {
        // A test that holds its home in a member and makes a new one for each case: the
        // new home starts before the old one ends.
        auto current = std::make_unique<TempSettingsHome>();
        // make_unique builds the second home before the assignment destroys the first. The next
        // check shows that the first home's end did not take the settings folder away from the
        // second.
        current = std::make_unique<TempSettingsHome>();
        QCOMPARE(registry::settingsFolder(), current->settingsFolder());
        RegKey key = programKey();
        QVERIFY2(key.writeInteger(QStringLiteral("Left"), 1), qPrintable(key.lastError()));
        QVERIFY(QFile::exists(current->settingsFolder() + u'/' + kSystemReg));

        // Homes that overlap the other way round end in order, too.
        {
            TempSettingsHome inner;
            QCOMPARE(registry::settingsFolder(), inner.settingsFolder());
        }
        // The inner home ended after current began, and the folder is current's again.
        QCOMPARE(registry::settingsFolder(), current->settingsFolder());
    }
    // After every home has ended, XDG_CONFIG_HOME is back to its state from before them.
    QCOMPARE(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"), homeFolder);
    if (homeFolder)
        QCOMPARE(qgetenv("XDG_CONFIG_HOME"), QFile::encodeName(outerConfig.path()));
    // Nothing was written below the fake home's .config folder or into the outer config folder.
    QVERIFY(!QDir(fakeHome.path() + QStringLiteral("/.config")).exists());
    QVERIFY(QDir(outerConfig.path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
