#pragma once

#include "core/settings/Registry.h"

#include <QList>
#include <QString>

#include <utility>

namespace tarnwick {

// Every value the options dialog stores when it is confirmed, as the dialog's fields
// hold them once they have been checked.
struct OptionsChoice {
    double topMargin = 0;    // mm inside the inlay, above the first line
    double bottomMargin = 0; // mm inside the inlay, below the last line
    int numberOfSpaces = 0;
    int fontSize = 5;
    int paperFormat = -1; // code of the paper table, -1 when no paper is chosen
    int printer = -2;     // position in the printer list, -2 when none is chosen
    QString font;
    int top = 10;
    int left = 7;
    int right = 50;
    int bottom = 80;
    quint32 backGroundColor = 0xFFFFFF;
    quint32 fontColor = 0;
    bool saveAllSettings = true;
    bool backGroundPicture = false;
    bool centerBackGroundPicture = false;
    bool prettyNames = false;
    bool printDuplicates = true;
    bool lineNumbering = false;
    bool wordWrap = false;
    bool sortOnArtist = true;
    int promptMode = 2;
    bool toolbar = true;
    bool beep = true;
    bool sql = true;
    bool printLine = true;
    bool pagePrint = false;
    bool wheelZoom = true;
    bool pointer = false;
    QString backGroundPictureName; // kept also when the picture is switched off
    int wheelFactor = 5;           // of the chosen wheel mode

    friend bool operator==(const OptionsChoice&, const OptionsChoice&) = default;
};

// The 31 values in the order the options dialog writes them (optionsWriteOrder()),
// each in its stored form.
QList<std::pair<QString, RegValue>> optionsRecords(const OptionsChoice& choice);

} // namespace tarnwick
