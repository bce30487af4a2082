#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tarnwick {

class RegKey;

// Every value of the program's key as the main window reads it at start, each
// absent value already replaced by its default. Values whose default is a rule
// keep the raw stored form (std::optional) and are resolved by the functions below.
struct StoredSettings {
    std::optional<int> paperFormat; // absent: the report keeps its paper (A4)
    int left = 7;
    int top = 10;
    int right = 50;
    int bottom = 80;
    double topMargin = 0.0;
    double bottomMargin = 0.0;
    QString font = QStringLiteral("Arial");
    int fontSize = 5;
    quint32 fontColor = 0;
    quint32 backGroundColor = 16777215;
    bool prettyNames = false;
    bool printDuplicates = true;
    bool wordWrap = false;
    bool sortOnArtist = true;
    bool lineNumbering = false;
    int numberOfSpaces = 0;
    bool printLine = true;
    std::optional<QString> backGroundPictureName;
    std::optional<bool> backGroundPicture;
    bool centerBackGroundPicture = false;
    int promptMode = 2;
    bool beep = true;
    bool toolbar = true;
    bool sql = true;
    bool pagePrint = false;
    bool pointer = false;
    bool wheelZoom = true;
    int wheelFactor = 5;
    std::optional<int> printer;
    std::optional<bool> saveAllSettings;

    friend bool operator==(const StoredSettings&, const StoredSettings&) = default;
};

// Reads every value of the key (by default the program's key), one fresh read per value;
// a missing or unreadable value never prevents the others from loading.
StoredSettings loadStoredSettings();
StoredSettings loadStoredSettings(const RegKey& key);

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

} // namespace tarnwick
