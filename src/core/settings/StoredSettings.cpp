#include "core/settings/StoredSettings.h"

#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"

namespace tarnwick {

StoredSettings loadStoredSettings()
{
    return loadStoredSettings(RegKey(RegRoot::LocalMachine, kProgramKey));
}

StoredSettings loadStoredSettings(const RegKey& key)
{
    // Each value is read on its own; an absent or mistyped value keeps the default
    // the struct starts with.
    StoredSettings s;
    auto integer = [&key](QLatin1StringView name, int& field) { field = key.readInteger(name).value_or(field); };
    auto colour = [&key](QLatin1StringView name, quint32& field) {
        if (const auto v = key.readInteger(name))
            field = quint32(*v);
    };
    auto boolean = [&key](QLatin1StringView name, bool& field) { field = key.readBool(name).value_or(field); };
    auto real = [&key](QLatin1StringView name, double& field) { field = key.readFloat(name).value_or(field); };
    using L = QLatin1StringView;

    s.paperFormat = key.readInteger(L("PaperFormat"));
    integer(L("Left"), s.left);
    integer(L("Top"), s.top);
    integer(L("Right"), s.right);
    integer(L("Bottom"), s.bottom);
    real(L("TopMargin"), s.topMargin);
    real(L("BottomMargin"), s.bottomMargin);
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
    s.printer = key.readInteger(L("Printer"));
    s.saveAllSettings = key.readBool(L("SaveAllSettings"));
    return s;
}

PrinterChoice resolvePrinter(std::optional<int> stored, const QStringList& printers, const QString& defaultPrinter)
{
    if (printers.isEmpty())
        return {-2, QString::fromLatin1(kNoPrinterInstalled)};
    if (stored && *stored >= 0 && *stored < printers.size())
        return {*stored, printers.at(*stored)};
    return {-1, defaultPrinter};
}

QString resolvePicturePath(const std::optional<QString>& name, const std::optional<bool>& use)
{
    if (!name || (use && !*use))
        return {};
    return *name;
}

std::optional<QString> siblingLastDatabase()
{
    // Read only: the sibling program owns this key, and nothing here creates it.
    const RegKey key(RegRoot::LocalMachine, kSiblingKey);
    const auto name = key.readString(QStringLiteral("LastDatabase"));
    if (!name)
        return std::nullopt;
    return key.readString(QStringLiteral("LastDatabasePath")).value_or(QString()) + *name;
}

} // namespace tarnwick
