#pragma once

#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tarnwick {

// Every value of the program's key as the main window reads it at start, each
// absent value already replaced by its default (from the settings table). A stored
// number outside its range in the table counts as absent. Values whose default is a
// rule keep the stored form (std::optional) and are resolved by the functions below.
struct StoredSettings {
    std::optional<int> paperFormat; // absent: the report keeps its paper (A4)
    int left = defaultInteger("Left");
    int top = defaultInteger("Top");
    int right = defaultInteger("Right");
    int bottom = defaultInteger("Bottom");
    double topMargin = defaultReal("TopMargin");
    double bottomMargin = defaultReal("BottomMargin");
    QString font = defaultText("Font").toString();
    int fontSize = defaultInteger("FontSize");
    quint32 fontColor = quint32(defaultInteger("FontColor"));
    quint32 backGroundColor = quint32(defaultInteger("BackGroundColor"));
    bool prettyNames = defaultBoolean("PrettyNames");
    bool printDuplicates = defaultBoolean("PrintDuplicates");
    bool wordWrap = defaultBoolean("WordWrap");
    bool sortOnArtist = defaultBoolean("SortOnArtist");
    bool lineNumbering = defaultBoolean("LineNumbering");
    int numberOfSpaces = defaultInteger("NumberOfSpaces");
    bool printLine = defaultBoolean("PrintLine");
    std::optional<QString> backGroundPictureName;
    std::optional<bool> backGroundPicture;
    bool centerBackGroundPicture = defaultBoolean("CenterBackGroundPicture");
    int promptMode = defaultInteger("PromptMode");
    bool beep = defaultBoolean("Beep");
    bool toolbar = defaultBoolean("Toolbar");
    bool sql = defaultBoolean("SQL");
    bool pagePrint = defaultBoolean("PagePrint");
    bool pointer = defaultBoolean("Pointer");
    bool wheelZoom = defaultBoolean("WheelZoom");
    int wheelFactor = defaultInteger("WheelFactor");
    std::optional<int> printer;
    std::optional<bool> saveAllSettings;

    friend bool operator==(const StoredSettings&, const StoredSettings&) = default;
};

// Reads every value of the key (by default the program's key) from one read of the file;
// a missing or unreadable value never prevents the others from loading.
StoredSettings loadStoredSettings();
StoredSettings loadStoredSettings(const RegKey& key);

// One value of the settings table read from a key with the table's type and range:
// std::nullopt when it is absent, of another kind, outside its range, or (a real) not
// finite. For every reader of the program's key, so that all of them take the same
// values as the start-up load.
std::optional<qint32> readIntegerSetting(const RegKey& key, QLatin1StringView name);
std::optional<double> readRealSetting(const RegKey& key, QLatin1StringView name);

// The printer rule: the stored Printer value and the platform's printer list give the
// printer index (-2 no printer installed, -1 the default printer, 0.. a list entry)
// and the text of the printer line.
struct PrinterChoice {
    int index = -2;
    QString line;
    friend bool operator==(const PrinterChoice&, const PrinterChoice&) = default;
};
PrinterChoice resolvePrinter(std::optional<int> stored, const QStringList& printers, const QString& defaultPrinter);
inline constexpr const char* kNoPrinterInstalled = "No Printer Installed";

// The picture rule: the stored name when present, emptied again when
// BackGroundPicture is present and false.
QString resolvePicturePath(const std::optional<QString>& name, const std::optional<bool>& use);

// The sibling catalogue program's last table: LastDatabasePath followed directly by
// LastDatabase, or std::nullopt when the key or LastDatabase is missing.
std::optional<QString> siblingLastDatabase();
// Why siblingLastDatabase() found no table, or only part of its path, when the
// settings file is to blame: the file is not a settings file or cannot be read, or a
// line of the sibling key that may hold LastDatabase or LastDatabasePath cannot be parsed.
std::optional<RegProblem> siblingLastDatabaseProblem();

} // namespace tarnwick
