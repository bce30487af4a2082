/*
 * Turns the compile-time settings table into runtime lookups: a QVariant default for each entry, a
 * list copy built once, a case-insensitive search by name, the options dialog's fixed write order
 * and the message of a failed write. findSetting searches the constexpr array itself, so the
 * pointer it returns stays valid for the program's whole run.
 */
#include "core/settings/SettingsCatalogue.h"

#include <algorithm>

namespace tarnwick {

namespace {
using L = QLatin1StringView;
} // namespace

QVariant SettingDef::defaultValue() const
{
    // A ruled entry has no plain value to give, so it yields an invalid QVariant whatever its
    // type.
    if (ruled)
        return {};
    switch (type) {
    // The double is truncated to int: FontSize's 5.0 gives 5.
    case SettingType::Integer: return int(number);
    case SettingType::Boolean: return number != 0;
    case SettingType::Real: return number;
    case SettingType::Text: return text.toString();
    }
    return {};
}

const QList<SettingDef>& settingsCatalogue()
{
    // Copied from the table on the first call and kept for every later one.
    static const QList<SettingDef> catalogue(kSettingsTable.cbegin(), kSettingsTable.cend());
    return catalogue;
}

const SettingDef* findSetting(QAnyStringView name)
{
    const auto it = std::find_if(kSettingsTable.cbegin(), kSettingsTable.cend(), [name](const SettingDef& def) {
        // A name in any case matches, so "fontsize" finds FontSize.
        return QAnyStringView::compare(name, def.name, Qt::CaseInsensitive) == 0;
    });
    return it == kSettingsTable.cend() ? nullptr : &*it;
}

const QList<QLatin1StringView>& optionsWriteOrder()
{
    // This order differs from the table's.
    static const QList<QLatin1StringView> order{
        L("TopMargin"),
        L("BottomMargin"),
        L("NumberOfSpaces"),
        L("FontSize"),
        L("PaperFormat"),
        L("Printer"),
        L("Font"),
        L("Top"),
        L("Left"),
        L("Right"),
        L("Bottom"),
        L("BackGroundColor"),
        L("FontColor"),
        L("SaveAllSettings"),
        L("BackGroundPicture"),
        L("CenterBackGroundPicture"),
        L("PrettyNames"),
        L("PrintDuplicates"),
        L("LineNumbering"),
        L("WordWrap"),
        L("SortOnArtist"),
        L("PromptMode"),
        L("Toolbar"),
        L("Beep"),
        L("SQL"),
        L("PrintLine"),
        L("PagePrint"),
        L("WheelZoom"),
        L("Pointer"),
        L("BackGroundPictureName"),
        L("WheelFactor"),
    };
    return order;
}

QString writeFailureMessage(const QString& valueName)
{
    return QStringLiteral("Failed to set data for '") + valueName + u'\'';
}

} // namespace tarnwick
