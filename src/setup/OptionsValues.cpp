/*
 * Turns the options dialog's confirmed values into setting-name and stored-value pairs for
 * writing. Each field goes into a hash under its setting name. The order of the result comes from
 * optionsWriteOrder() and not from the hash, which has no order of its own.
 */
#include "setup/OptionsValues.h"

#include "core/settings/SettingsCatalogue.h"

#include <QHash>

namespace tarnwick {

QList<std::pair<QString, RegValue>> optionsRecords(const OptionsChoice& c)
{
    // Short wrappers around the RegKey factories, so each entry fits on one line.
    const auto whole = [](qint32 v) { return RegKey::integerValue(v); };
    const auto flag = [](bool v) { return RegKey::boolValue(v); };
    // The colours are cast from quint32 to qint32: 0xFFFFFF stays 16777215, while a value above
    // 0x7FFFFFFF would be stored as a negative number.
    const QHash<QString, RegValue> values{
        {QStringLiteral("TopMargin"), RegKey::floatValue(c.topMargin)},
        {QStringLiteral("BottomMargin"), RegKey::floatValue(c.bottomMargin)},
        {QStringLiteral("NumberOfSpaces"), whole(c.numberOfSpaces)},
        {QStringLiteral("FontSize"), whole(c.fontSize)},
        {QStringLiteral("PaperFormat"), whole(c.paperFormat)},
        {QStringLiteral("Printer"), whole(c.printer)},
        {QStringLiteral("Font"), RegKey::stringValue(c.font)},
        {QStringLiteral("Top"), whole(c.top)},
        {QStringLiteral("Left"), whole(c.left)},
        {QStringLiteral("Right"), whole(c.right)},
        {QStringLiteral("Bottom"), whole(c.bottom)},
        {QStringLiteral("BackGroundColor"), whole(qint32(c.backGroundColor))},
        {QStringLiteral("FontColor"), whole(qint32(c.fontColor))},
        {QStringLiteral("SaveAllSettings"), flag(c.saveAllSettings)},
        {QStringLiteral("BackGroundPicture"), flag(c.backGroundPicture)},
        {QStringLiteral("CenterBackGroundPicture"), flag(c.centerBackGroundPicture)},
        {QStringLiteral("PrettyNames"), flag(c.prettyNames)},
        {QStringLiteral("PrintDuplicates"), flag(c.printDuplicates)},
        {QStringLiteral("LineNumbering"), flag(c.lineNumbering)},
        {QStringLiteral("WordWrap"), flag(c.wordWrap)},
        {QStringLiteral("SortOnArtist"), flag(c.sortOnArtist)},
        {QStringLiteral("PromptMode"), whole(c.promptMode)},
        {QStringLiteral("Toolbar"), flag(c.toolbar)},
        {QStringLiteral("Beep"), flag(c.beep)},
        {QStringLiteral("SQL"), flag(c.sql)},
        {QStringLiteral("PrintLine"), flag(c.printLine)},
        {QStringLiteral("PagePrint"), flag(c.pagePrint)},
        {QStringLiteral("WheelZoom"), flag(c.wheelZoom)},
        {QStringLiteral("Pointer"), flag(c.pointer)},
        {QStringLiteral("BackGroundPictureName"), RegKey::stringValue(c.backGroundPictureName)},
        {QStringLiteral("WheelFactor"), whole(c.wheelFactor)},
    };
    QList<std::pair<QString, RegValue>> records;
    // A name in the write order that the hash lacks gets a default-constructed RegValue from
    // value(). A hash entry whose name is not in the write order is never written. The write order
    // alone decides how many records there are.
    for (QLatin1StringView name : optionsWriteOrder())
        records.append({QString(name), values.value(QString(name))});
    return records;
}

} // namespace tarnwick
