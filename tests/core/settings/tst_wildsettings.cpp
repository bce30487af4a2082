// Stored numbers are outside input: every numeric setting, stored with wild values
// (the ends of the DWORD range, NaN, infinities, denormals, other kinds, huge texts),
// loads as a value inside its range, both in StoredSettings and in the shared state
// the start-up load fills from it.

#include "core/MainState.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/StoredSettings.h"
#include "setup/PaperFormats.h"
#include "setup/PrinterList.h"
#include "setup/SettingsLoad.h"
#include "support/TestSupport.h"

#include <QtEndian>
#include <QtTest>

#include <bit>
#include <cmath>
#include <limits>

using namespace tarnwick;
using tarnwick::test::TempSettingsHome;

namespace {

using Limits = std::numeric_limits<double>;

// Stores values far outside their range in every numeric catalogue setting, then checks what
// loadStoredSettings() and applyStoredSettings() make of them. dwordLine() and realLine() build
// the text after '=', the data function makes one row per setting and wild value, and the test
// writes that single value, loads it, and reads it back by name through loadedNumber() and
// stateNumber(). A value counts as taken only if a plain read gives a finite number between the
// catalogue's minimum and maximum. Settings marked ruled must then hold that value or stay absent;
// every other setting must hold its catalogue number. everyNumberWildAtOnce() stores the largest
// dword or +infinity in every numeric setting at once.
QByteArray dwordLine(quint32 v)
{
    return "dword:" + QByteArray::number(v, 16).rightJustified(8, '0');
}

// bit_cast copies every bit, the sign of -0.0 and the NaN bits included; 2.5, for example, becomes
// hex:00,00,00,00,00,00,04,40.
QByteArray realLine(double v)
{
    QByteArray bytes(8, Qt::Uninitialized);
    // The bytes are written little-endian whatever the host's byte order, so the file text is the
    // same on every machine.
    qToLittleEndian(std::bit_cast<quint64>(v), bytes.data());
    return "hex:" + bytes.toHex(',');
}

// The number a field of the loaded settings holds; std::nullopt for an absent
// optional value.
std::optional<double> loadedNumber(const StoredSettings& s, QStringView name)
{
    // A double holds every int and quint32 exactly, so the conversion loses nothing; the two
    // optional fields stay std::nullopt when absent.
    const std::initializer_list<std::pair<const char*, std::optional<double>>> fields{
        {"PaperFormat", s.paperFormat ? std::optional<double>(*s.paperFormat) : std::nullopt},
        {"Left", s.left},
        {"Top", s.top},
        {"Right", s.right},
        {"Bottom", s.bottom},
        {"TopMargin", s.topMargin},
        {"BottomMargin", s.bottomMargin},
        {"FontSize", s.fontSize},
        {"FontColor", s.fontColor},
        {"BackGroundColor", s.backGroundColor},
        {"NumberOfSpaces", s.numberOfSpaces},
        {"PromptMode", s.promptMode},
        {"WheelFactor", s.wheelFactor},
        {"Printer", s.printer ? std::optional<double>(*s.printer) : std::nullopt},
    };
    for (const auto& [n, v] : fields) {
        if (name == QLatin1StringView(n))
            return v;
    }
    // An unknown name aborts the run, so each numeric catalogue entry needs a line in the table
    // above.
    qFatal("no field for %s", qPrintable(name.toString()));
}

// The member of the shared state that the start-up load sets from the value.
std::optional<double> stateNumber(const MainState& state, QStringView name)
{
    // Optional, text and boolean settings have no member here.
    const std::initializer_list<std::pair<const char*, double>> fields{
        {"Left", state.marginLeft},
        {"Top", state.marginTop},
        {"Right", state.marginRight},
        {"Bottom", state.marginBottom},
        {"TopMargin", state.headerHeightMm},
        {"BottomMargin", state.footerHeightMm},
        {"FontSize", state.fontSize},
        {"FontColor", state.fontColor},
        {"BackGroundColor", state.backgroundColor},
        {"NumberOfSpaces", state.leadingBlanks},
        {"PromptMode", state.promptMode},
        {"WheelFactor", state.wheelFactor},
    };
    for (const auto& [n, v] : fields) {
        if (name == QLatin1StringView(n))
            return v;
    }
    // With no member, the caller skips the state check for that name.
    return std::nullopt;
}

} // namespace

class TestWildSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wildNumbersLoadInsideTheirRange_data();
    void wildNumbersLoadInsideTheirRange();
    void everyNumberWildAtOnce();
};

// For an integer, the number column is the signed value a dword read gives (0x80000000 gives
// INT_MIN). For a real, it is the double itself. It is std::nullopt when the stored kind cannot be
// read as the setting's type: a huge text, a double under an integer name, or a dword or four
// bytes under a real name.
void TestWildSettings::wildNumbersLoadInsideTheirRange_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");              // what follows '=' in the file
    QTest::addColumn<std::optional<double>>("number"); // what a plain read of the type gives

    // 200000 nines in quotes: a string value, not a number of either type.
    const QByteArray hugeText = '"' + QByteArray(200000, '9') + '"';
    for (const SettingDef& def : settingsCatalogue()) {
        const QByteArray name = QByteArray(def.name.data(), def.name.size());
        auto row = [&](const char* what, const QByteArray& data, std::optional<double> number) {
            // Row names are the setting followed by the case, for example "FontSize -1".
            QTest::addRow("%s %s", name.constData(), what) << QString(def.name) << data << number;
        };
        if (def.type == SettingType::Integer) {
            const std::initializer_list<std::pair<const char*, qint32>> wild{
                {"0x7fffffff", 0x7fffffff},
                {"0x80000000", std::numeric_limits<qint32>::min()},
                {"-1", -1},
                {"-32768", -32768},
                {"0x10000", 0x10000},
                {"32767", 32767},
                {"0", 0},
                {"0x1000000", 0x1000000},
                {"1000", 1000},
                {"-1001", -1001},
                {"27", 27},
                {"10000", 10000},
                {"-3", -3},
            };
            for (const auto& [what, v] : wild)
                row(what, dwordLine(quint32(v)), double(v));
            row("as huge text", hugeText, std::nullopt);
            row("as NaN", realLine(Limits::quiet_NaN()), std::nullopt);
        } else if (def.type == SettingType::Real) {
            const std::initializer_list<std::pair<const char*, double>> wild{
                {"NaN", Limits::quiet_NaN()},
                {"negative NaN", -Limits::quiet_NaN()},
                {"+inf", Limits::infinity()},
                {"-inf", -Limits::infinity()},
                {"largest", Limits::max()},
                {"lowest", Limits::lowest()},
                {"smallest denormal", Limits::denorm_min()},
                {"negative denormal", -Limits::denorm_min()},
                {"-0.0", -0.0},
                {"-1", -1.0},
                {"120", 120.0},
                {"just above 120", std::nextafter(120.0, 200.0)},
                {"1e6", 1e6},
                {"2.5", 2.5},
            };
            for (const auto& [what, v] : wild)
                row(what, realLine(v), v);
            row("as dword 0x7fffffff", dwordLine(0x7fffffff), std::nullopt);
            // Four bytes are too short for a double.
            row("as 4 bytes", "hex:00,00,80,7f", std::nullopt);
            row("as huge text", hugeText, std::nullopt);
        }
    }
}

void TestWildSettings::wildNumbersLoadInsideTheirRange()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    QFETCH(std::optional<double>, number);
    const SettingDef* def = findSetting(name);
    QVERIFY(def);
    TempSettingsHome home;
    home.writeFile(QStringLiteral("system.reg"), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick]\n\"" +
                                                     name.toLatin1() + "\"=" + data + "\n");

    const StoredSettings stored = loadStoredSettings();
    // For example, +inf or NaN is never taken because it is not finite, and 1e6 is taken only if
    // it lies between the setting's minimum and maximum.
    const bool taken = number && std::isfinite(*number) && *number >= def->minimum && *number <= def->maximum;
    const std::optional<double> loaded = loadedNumber(stored, name);
    if (def->ruled) {
        // A ruled setting keeps the value it was given, or std::nullopt when that value was not
        // taken; it is never replaced by a default.
        QCOMPARE(loaded, taken ? number : std::nullopt);
    } else {
        QVERIFY(loaded);
        QVERIFY2(*loaded >= def->minimum && *loaded <= def->maximum, qPrintable(QString::number(*loaded)));
        const double expected = taken ? *number : def->number;
        // Comparing bits rather than values tells -0.0 from 0.0, so a taken -0.0 must come back
        // with its sign.
        QCOMPARE(std::bit_cast<quint64>(*loaded), std::bit_cast<quint64>(expected));
    }

    // The shared state as the start-up load fills it, with two printers installed.
    MainState state;
    // Two printers are installed and "Laser" is the default.
    applyStoredSettings(
        state, stored, InstalledPrinters{{QStringLiteral("Laser"), QStringLiteral("Inkjet")}, QStringLiteral("Laser")});
    if (const auto n = stateNumber(state, name)) {
        // When a ruled value is absent, the state gets the catalogue's number instead.
        QCOMPARE(*n, loaded.value_or(def->number));
        QVERIFY(*n >= def->minimum && *n <= def->maximum);
    }
    // With two printers, the index is -1 or one of the two.
    QVERIFY(state.printerIndex >= -1 && state.printerIndex <= 1);
    // Whatever PaperFormat holds, the page length and width must come out finite, positive and
    // under 2000.
    QVERIFY(std::isfinite(state.pageLength) && state.pageLength > 0 && state.pageLength < 2000);
    QVERIFY(std::isfinite(state.pageWidth) && state.pageWidth > 0 && state.pageWidth < 2000);
}

void TestWildSettings::everyNumberWildAtOnce()
{
    // Integers get dword 0x7fffffff and reals get +infinity, all in one file.
    TempSettingsHome home;
    QByteArray file = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick]\n";
    for (const SettingDef& def : settingsCatalogue()) {
        if (def.type == SettingType::Integer)
            file += '"' + QByteArray(def.name.data(), def.name.size()) + "\"=" + dwordLine(0x7fffffff) + '\n';
        else if (def.type == SettingType::Real)
            file += '"' + QByteArray(def.name.data(), def.name.size()) + "\"=" + realLine(Limits::infinity()) + '\n';
    }
    home.writeFile(QStringLiteral("system.reg"), file);

    // The wild values that are kept harmless (PromptMode, PaperFormat, where every number
    // outside the paper table stands for Default) stay; every other number is its default.
    const StoredSettings loaded = loadStoredSettings();
    StoredSettings expected;
    // Only PromptMode and PaperFormat keep the wild value; every other member must equal the
    // default-constructed one.
    expected.promptMode = 0x7fffffff;
    expected.paperFormat = 0x7fffffff;
    QVERIFY(loaded == expected);

    MainState state;
    // With no printers installed, printerIndex must be -2.
    applyStoredSettings(state, loaded, InstalledPrinters{});
    QCOMPARE(state.marginLeft, 7);
    QCOMPARE(state.leadingBlanks, 0);
    QCOMPARE(state.fontSize, 5);
    QCOMPARE(state.headerHeightMm, 0.0);
    QCOMPARE(state.printerIndex, -2);
    // 0x7fffffff is outside the paper table, so the report uses paper::Default, which the next two
    // checks show as a 210 by 297 page.
    QCOMPARE(state.reportPaperSize, int(paper::Default));
    QCOMPARE(state.pageLength, 210.0);
    QCOMPARE(state.pageWidth, 297.0);
}

QTEST_GUILESS_MAIN(TestWildSettings)
#include "tst_wildsettings.moc"
