#pragma once

#include <QAnyStringView>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

namespace tarnwick {

// The program's own key and the sibling catalogue program's key (read only).
inline constexpr QLatin1StringView kProgramKey{"SOFTWARE\\Varnhold\\Tarnwick"};
inline constexpr QLatin1StringView kSiblingKey{"Software\\Varnhold\\Dravlin"};

enum class SettingType { Integer, Boolean, Real, Text };

// One value of the program's key: its name, type, default and the range of stored
// numbers that are taken as they are.
struct SettingDef {
    QLatin1StringView name;
    SettingType type;
    // The default follows a rule rather than being a plain value: PaperFormat (the
    // report keeps its paper), Printer (the printer rule), BackGroundPicture (true when a
    // picture name is stored), BackGroundPictureName (no picture) and SaveAllSettings
    // (true at window creation, false at close).
    bool ruled = false;
    double number = 0;     // the default of an integer, a boolean (0 or 1) or a real
    QStringView text = {}; // the default of a text
    // Integers and reals: a stored number is taken only when it lies in [minimum, maximum];
    // any other (and a real that is not finite) reads as absent, so the default applies.
    // Booleans take any DWORD (non-zero is true); texts have no range.
    double minimum = std::numeric_limits<std::int32_t>::min();
    double maximum = std::numeric_limits<std::int32_t>::max();

    // The default as a QVariant of the type's C++ type (int, bool, double, QString);
    // invalid when the default is a rule.
    QVariant defaultValue() const;
    // Whether a stored number is taken: inside the range (NaN never is).
    constexpr bool accepts(double v) const { return v >= minimum && v <= maximum; }
};

namespace settings_detail {
constexpr SettingDef integer(const char* name, int def, int min, int max)
{
    return {QLatin1StringView(name), SettingType::Integer, false, double(def), {}, double(min), double(max)};
}
constexpr SettingDef ruledInteger(const char* name, int min, int max)
{
    return {QLatin1StringView(name), SettingType::Integer, true, 0, {}, double(min), double(max)};
}
constexpr SettingDef boolean(const char* name, bool def)
{
    return {QLatin1StringView(name), SettingType::Boolean, false, def ? 1.0 : 0.0};
}
constexpr SettingDef ruledBoolean(const char* name)
{
    return {QLatin1StringView(name), SettingType::Boolean, true};
}
constexpr SettingDef real(const char* name, double def, double min, double max)
{
    return {QLatin1StringView(name), SettingType::Real, false, def, {}, min, max};
}
constexpr SettingDef text(const char* name, QStringView def)
{
    return {QLatin1StringView(name), SettingType::Text, false, 0, def};
}
constexpr SettingDef ruledText(const char* name)
{
    return {QLatin1StringView(name), SettingType::Text, true};
}
} // namespace settings_detail

// All 31 values in the order of the settings table: the one place where their types,
// defaults and ranges are written down. StoredSettings and MainState take their
// initial values from here (defaultInteger("Left") and the like).
//
// The ranges follow the meaning of each value, wide enough for every value the
// dialogs can store and narrow enough that no stored number can make the page, the
// track lines or the preview unreasonably large:
// - PaperFormat: a code of the paper format table, 0..26; every other number stands for
//   the Default paper (the page setup and the options dialog store -1 for it, and 27
//   names it too), so every DWORD is taken and none sizes anything.
// - Left, Top, Right, Bottom: whole mm. The page setup derives Right and Bottom from
//   the page size and may store negative numbers (left 100 on A4 gives right -44);
//   -1000..1000 mm covers the largest paper with room to spare.
// - TopMargin, BottomMargin: the heights in mm of the page header and footer bands,
//   finite and 0..120 (the dialog offers 0..10; 120 mm is an A4 page's landscape
//   inlay height).
// - FontSize: points, 1..72 (the dialog offers 4..14).
// - FontColor, BackGroundColor: RGB, 0..0xFFFFFF.
// - NumberOfSpaces: blanks before each track line, 0..100 (the dialog offers 0..10).
// - PromptMode: 0 never rebuild, 1 ask, 2 rebuild at once; any other number is kept
//   and acts as 0 (it sizes nothing, so every DWORD is harmless).
// - WheelFactor: percent or pixels per wheel notch, 1..100 (the dialog offers 5..50).
// - Printer: -2 (none chosen) up to 9999 list entries; the printer rule turns every
//   index that is not in today's list into the default printer.
inline constexpr std::array<SettingDef, 31> kSettingsTable{{
    settings_detail::ruledInteger("PaperFormat", std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max()),
    settings_detail::integer("Left", 7, -1000, 1000),
    settings_detail::integer("Top", 10, -1000, 1000),
    settings_detail::integer("Right", 50, -1000, 1000),
    settings_detail::integer("Bottom", 80, -1000, 1000),
    settings_detail::real("TopMargin", 0.0, 0.0, 120.0),
    settings_detail::real("BottomMargin", 0.0, 0.0, 120.0),
    settings_detail::text("Font", u"Arial"),
    settings_detail::integer("FontSize", 5, 1, 72),
    settings_detail::integer("FontColor", 0, 0, 0xFFFFFF),
    settings_detail::integer("BackGroundColor", 0xFFFFFF, 0, 0xFFFFFF),
    settings_detail::boolean("PrettyNames", false),
    settings_detail::boolean("PrintDuplicates", true),
    settings_detail::boolean("WordWrap", false),
    settings_detail::boolean("SortOnArtist", true),
    settings_detail::boolean("LineNumbering", false),
    settings_detail::integer("NumberOfSpaces", 0, 0, 100),
    settings_detail::boolean("PrintLine", true),
    settings_detail::ruledText("BackGroundPictureName"),
    settings_detail::ruledBoolean("BackGroundPicture"),
    settings_detail::boolean("CenterBackGroundPicture", false),
    settings_detail::integer("PromptMode", 2, std::numeric_limits<std::int32_t>::min(),
                             std::numeric_limits<std::int32_t>::max()),
    settings_detail::boolean("Beep", true),
    settings_detail::boolean("Toolbar", true),
    settings_detail::boolean("SQL", true),
    settings_detail::boolean("PagePrint", false),
    settings_detail::boolean("Pointer", false),
    settings_detail::boolean("WheelZoom", true),
    settings_detail::integer("WheelFactor", 5, 1, 100),
    settings_detail::ruledInteger("Printer", -2, 9999),
    settings_detail::ruledBoolean("SaveAllSettings"),
}};

// The entry of the table by its exact name, at compile time: a name that is not in the
// table, or a default asked for with the wrong type or of a ruled value, does not compile.
consteval const SettingDef& settingDef(std::string_view name)
{
    for (const SettingDef& def : kSettingsTable) {
        if (std::string_view(def.name.data(), std::size_t(def.name.size())) == name)
            return def;
    }
    throw "not a value of the settings table";
}
consteval int defaultInteger(std::string_view name)
{
    const SettingDef& def = settingDef(name);
    if (def.type != SettingType::Integer || def.ruled)
        throw "not an integer with a plain default";
    return int(def.number);
}
consteval bool defaultBoolean(std::string_view name)
{
    const SettingDef& def = settingDef(name);
    if (def.type != SettingType::Boolean || def.ruled)
        throw "not a boolean with a plain default";
    return def.number != 0;
}
consteval double defaultReal(std::string_view name)
{
    const SettingDef& def = settingDef(name);
    if (def.type != SettingType::Real || def.ruled)
        throw "not a real with a plain default";
    return def.number;
}
consteval QStringView defaultText(std::string_view name)
{
    const SettingDef& def = settingDef(name);
    if (def.type != SettingType::Text || def.ruled)
        throw "not a text with a plain default";
    return def.text;
}

// All 31 values, in the order of the settings table.
const QList<SettingDef>& settingsCatalogue();
// By name, without regard to case; nullptr for a name that is not in the catalogue.
const SettingDef* findSetting(QAnyStringView name);

// The order in which the options dialog writes every value when confirmed.
const QList<QLatin1StringView>& optionsWriteOrder();

// "Failed to set data for '<name>'", the message of a write that failed.
QString writeFailureMessage(const QString& valueName);

} // namespace tarnwick
