#pragma once

#include <QString>

namespace tarnwick::statements {

// A text as a double-quoted literal of the local dialect: the text between double
// quotes, every double quote inside it doubled.
QString quoted(const QString& text);

// "SELECT * FROM "db" ORDER BY Artist"
QString initialStatement(const QString& db);
// "SELECT DISTINCT Volume FROM "db" ORDER BY Volume"
QString volumeStatement(const QString& db);
// "SELECT Volume,Disk,Artist,Title FROM "db" WHERE Volume="vol" ORDER BY Volume,Disk"
QString diskStatement(const QString& db, const QString& volume);

// The user's choice in the volume and disk lists.
struct Choice {
    bool allVolumes = true; // the volume list shows its first entry, "All Volumes"
    QString volume;         // the volume list's text otherwise (typed text included)
    bool allDisks = true;   // the disk list shows its first entry, "All Disks"
    QString disk;           // the disk list's text otherwise
    bool sortOnArtist = true;
};
// The composed statement for the choice; " ORDER BY Artist" is appended when
// sortOnArtist is set.
QString composedStatement(const QString& db, const Choice& choice);

} // namespace tarnwick::statements
