#include "core/settings/SettingsCatalogue.h"

#include <algorithm>

namespace tarnwick {

namespace {

using L = QLatin1StringView;

SettingDef integer(const char* name, QVariant def = {})
{
    return {L(name), SettingType::Integer, def};
}
SettingDef boolean(const char* name, QVariant def = {})
{
    return {L(name), SettingType::Boolean, def};
}
SettingDef real(const char* name, double def)
{
    return {L(name), SettingType::Real, QVariant(def)};
}
SettingDef text(const char* name, QVariant def = {})
{
    return {L(name), SettingType::Text, def};
}

} // namespace

const QList<SettingDef>& settingsCatalogue()
{
    static const QList<SettingDef> catalogue{
        integer("PaperFormat"),
        integer("Left", 7),
        integer("Top", 10),
        integer("Right", 50),
        integer("Bottom", 80),
        real("TopMargin", 0.0),
        real("BottomMargin", 0.0),
        text("Font", QStringLiteral("Arial")),
        integer("FontSize", 5),
        integer("FontColor", 0),
        integer("BackGroundColor", 16777215),
        boolean("PrettyNames", false),
        boolean("PrintDuplicates", true),
        boolean("WordWrap", false),
        boolean("SortOnArtist", true),
        boolean("LineNumbering", false),
        integer("NumberOfSpaces", 0),
        boolean("PrintLine", true),
        text("BackGroundPictureName"),
        boolean("BackGroundPicture"),
        boolean("CenterBackGroundPicture", false),
        integer("PromptMode", 2),
        boolean("Beep", true),
        boolean("Toolbar", true),
        boolean("SQL", true),
        boolean("PagePrint", false),
        boolean("Pointer", false),
        boolean("WheelZoom", true),
        integer("WheelFactor", 5),
        integer("Printer"),
        boolean("SaveAllSettings"),
    };
    return catalogue;
}

const SettingDef* findSetting(QAnyStringView name)
{
    const auto& all = settingsCatalogue();
    const auto it = std::find_if(all.cbegin(), all.cend(), [name](const SettingDef& def) {
        return QAnyStringView::compare(name, def.name, Qt::CaseInsensitive) == 0;
    });
    return it == all.cend() ? nullptr : &*it;
}

const QList<QLatin1StringView>& optionsWriteOrder()
{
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
