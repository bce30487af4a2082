/*
 * Loads the program's stored settings into a StoredSettings value, field by field, from a
 * registry-style key. Integer and real values are checked against the settings table's range and
 * type, and a value that fails is reported. Defaults come from the struct's own initialisers and
 * stay in place for anything absent or rejected. Printer and background-picture values are kept in
 * their raw optional form and resolved later by resolvePrinter and resolvePicturePath. The sibling
 * program's key is only read, for its last database and for the reason that read failed.
 */
#include "core/settings/StoredSettings.h"

#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"

#include <cmath>

namespace tarnwick {

StoredSettings loadStoredSettings()
{
    // Uses the program's own key under the local-machine root; the overload below does the
    // reading.
    return loadStoredSettings(RegKey(RegRoot::LocalMachine, kProgramKey));
}

namespace {
// A stored number outside the range of its meaning: the user is told, once.
void reportOutOfRange(const RegKey& key, const SettingDef& def, const QString& shown)
{
    registry::reportProblem(
        {registry::filePath(key.root()), 0,
         QStringLiteral("%1 is not a usable value here (it must lie between %2 and %3)")
             .arg(shown, QString::number(def.minimum, 'g', 10), QString::number(def.maximum, 'g', 10)),
         QString(def.name)});
}
} // namespace

std::optional<qint32> readIntegerSetting(const RegKey& key, QLatin1StringView name)
{
    const SettingDef* def = findSetting(name);
    Q_ASSERT(def && def->type == SettingType::Integer);
    const auto v = key.readInteger(name);
    // Q_ASSERT does nothing in a release build, so the table lookup is checked again here before
    // it is dereferenced.
    if (!v || !def)
        return std::nullopt;
    // The stored number is reported in plain decimal before it is dropped, so the caller falls
    // back to its default.
    if (!def->accepts(*v)) {
        reportOutOfRange(key, *def, QString::number(*v));
        return std::nullopt;
    }
    return v;
}

std::optional<double> readRealSetting(const RegKey& key, QLatin1StringView name)
{
    const SettingDef* def = findSetting(name);
    Q_ASSERT(def && def->type == SettingType::Real);
    const auto v = key.readFloat(name);
    if (!v || !def)
        return std::nullopt;
    // Infinities and NaN are turned away before the range test and reported with up to 10
    // significant digits, like the table's limits.
    if (!std::isfinite(*v) || !def->accepts(*v)) {
        reportOutOfRange(key, *def, QString::number(*v, 'g', 10));
        return std::nullopt;
    }
    return v;
}

StoredSettings loadStoredSettings(const RegKey& key)
{
    // Each value is read on its own; an absent, mistyped or out-of-range value keeps
    // the default the struct starts with. The file is read and parsed once for all.
    const registry::ReadScope oneRead;
    // Every field already holds its table default here; each read below either replaces it or
    // leaves it untouched.
    StoredSettings s;
    auto integer = [&key](QLatin1StringView name, int& field) {
        // value_or(field) keeps the default, so a rejected value costs only its own field.
        field = readIntegerSetting(key, name).value_or(field);
    };
    auto colour = [&key](QLatin1StringView name, quint32& field) {
        if (const auto v = readIntegerSetting(key, name))
            field = quint32(*v);
    };
    // Booleans are read without the settings table, so only absence or a mistyped value keeps the
    // default.
    auto boolean = [&key](QLatin1StringView name, bool& field) { field = key.readBool(name).value_or(field); };
    auto real = [&key](QLatin1StringView name, double& field) { field = readRealSetting(key, name).value_or(field); };
    using L = QLatin1StringView;

    // Left as an optional so the caller can tell "not stored" from any stored format.
    s.paperFormat = readIntegerSetting(key, L("PaperFormat"));
    integer(L("Left"), s.left);
    integer(L("Top"), s.top);
    integer(L("Right"), s.right);
    integer(L("Bottom"), s.bottom);
    real(L("TopMargin"), s.topMargin);
    real(L("BottomMargin"), s.bottomMargin);
    // Text values are taken as stored, with no range check.
    s.font = key.readString(L("Font")).value_or(s.font);
    integer(L("FontSize"), s.fontSize);
    colour(L("FontColor"), s.fontColor);
    colour(L("BackGroundColor"), s.backGroundColor);
    boolean(L("PrettyNames"), s.prettyNames);
    boolean(L("PrintDuplicates"), s.printDuplicates);
    boolean(L("WordWrap"), s.wordWrap);
    boolean(L("SortOnArtist"), s.sortOnArtist);
    boolean(L("LineNumbering"), s.lineNumbering);
    integer(L("NumberOfSpaces"), s.numberOfSpaces);
    boolean(L("PrintLine"), s.printLine);
    // These two stay raw; resolvePicturePath combines them.
    s.backGroundPictureName = key.readString(L("BackGroundPictureName"));
    s.backGroundPicture = key.readBool(L("BackGroundPicture"));
    boolean(L("CenterBackGroundPicture"), s.centerBackGroundPicture);
    integer(L("PromptMode"), s.promptMode);
    boolean(L("Beep"), s.beep);
    boolean(L("Toolbar"), s.toolbar);
    boolean(L("SQL"), s.sql);
    boolean(L("PagePrint"), s.pagePrint);
    boolean(L("Pointer"), s.pointer);
    boolean(L("WheelZoom"), s.wheelZoom);
    integer(L("WheelFactor"), s.wheelFactor);
    // Range-checked here; the index is matched against the printer list later, in resolvePrinter.
    s.printer = readIntegerSetting(key, L("Printer"));
    s.saveAllSettings = key.readBool(L("SaveAllSettings"));
    return s;
}

PrinterChoice resolvePrinter(std::optional<int> stored, const QStringList& printers, const QString& defaultPrinter)
{
    // An empty printer list wins even over a valid stored index.
    if (printers.isEmpty())
        return {-2, QString::fromLatin1(kNoPrinterInstalled)};
    // With three printers, a stored 1 gives {1, printers[1]}, while a stored 3, a negative value
    // or no value falls through to {-1, defaultPrinter}.
    if (stored && *stored >= 0 && *stored < printers.size())
        return {*stored, printers.at(*stored)};
    return {-1, defaultPrinter};
}

QString resolvePicturePath(const std::optional<QString>& name, const std::optional<bool>& use)
{
    // An absent flag keeps the name, and only a stored false empties it.
    if (!name || (use && !*use))
        return {};
    return *name;
}

std::optional<QString> siblingLastDatabase()
{
    // Read only: the sibling program owns this key, and nothing here creates it.
    const registry::ReadScope oneRead;
    const RegKey key(RegRoot::LocalMachine, kSiblingKey);
    const auto name = key.readString(QStringLiteral("LastDatabase"));
    if (!name)
        return std::nullopt;
    // No separator is added: the path "dir/" and the name "songs" give "dir/songs", and with no
    // path stored the result is just the name.
    return key.readString(QStringLiteral("LastDatabasePath")).value_or(QString()) + *name;
}

std::optional<RegProblem> siblingLastDatabaseProblem()
{
    const registry::ReadScope oneRead;
    const RegKey key(RegRoot::LocalMachine, kSiblingKey);
    // A problem with LastDatabase is reported before any problem with LastDatabasePath, since the
    // name decides whether there is a result at all.
    if (auto problem = key.problemWith(QStringLiteral("LastDatabase")))
        return problem;
    return key.problemWith(QStringLiteral("LastDatabasePath"));
}

} // namespace tarnwick
