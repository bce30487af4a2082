#pragma once

#include <QAnyStringView>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QVariant>

namespace tarnwick {

// The program's own key and the sibling catalogue program's key (read only).
inline constexpr QLatin1StringView kProgramKey{"SOFTWARE\\Varnhold\\Tarnwick"};
inline constexpr QLatin1StringView kSiblingKey{"Software\\Varnhold\\Dravlin"};

enum class SettingType { Integer, Boolean, Real, Text };

struct SettingDef {
    QLatin1StringView name;
    SettingType type;
    // The value that applies when the setting is absent. Invalid for the four
    // values whose default follows a rule: PaperFormat (the report keeps its
    // paper), Printer (the printer rule), BackGroundPicture (true when a picture
    // name is stored) and BackGroundPictureName (no picture).
    QVariant defaultValue;
};

// All 31 values, in the order of the settings table.
const QList<SettingDef>& settingsCatalogue();
// By name, without regard to case; nullptr for a name that is not in the catalogue.
const SettingDef* findSetting(QAnyStringView name);

// The order in which the options dialog writes every value when confirmed.
const QList<QLatin1StringView>& optionsWriteOrder();

// "Failed to set data for '<name>'", the message of a write that failed.
QString writeFailureMessage(const QString& valueName);

} // namespace tarnwick
