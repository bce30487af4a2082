#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>

struct sqlite3;

// What a catalogue file holds, the same for the program (which reads catalogues) and the
// tools (which write them): the fields of its one table, their order and kinds, the name
// a written table gets, and which table of a file is read.
namespace tarnwick::catalogue {

// The fields of a catalogue record, in table order.
enum Field {
    Volume,
    Disk,
    Artist,
    Title,
    FileName,
    Filesize,
    Duration,
    Bitrate,
    Frequency,
    Layer,
    ID3Artist,
    ID3Title,
    ID3Album,
    ID3Year,
    ID3Comment,
    FieldCount
};

// The field's name in the table ("Volume", "ID3Comment").
QString fieldName(Field field);
// Every field's name, in table order.
QStringList fieldNames();
// Filesize holds whole numbers; every other field holds text.
bool holdsWholeNumbers(Field field);
// The field's type in the table: INTEGER for whole numbers, else TEXT.
QString sqlType(Field field);

// One track. Every field is held as text; a null QString is stored as NULL. Filesize
// is stored as an integer, so its text must be a whole number (or null).
struct Record {
    std::array<QString, FieldCount> fields;

    QString& operator[](Field f) { return fields[f]; }
    const QString& operator[](Field f) const { return fields[f]; }
};

// The name of the table that a catalogue file written at path gets: the file's name
// without its extension (data.db holds the table data).
QString tableNameFor(const QString& path);

// Reads the names of the tables of the database attached to db as schemaName (SQLite's
// own tables left out), in the order they were made. False when SQLite fails; its
// message is then db's.
bool listTables(sqlite3* db, QStringList* tables, const QString& schemaName = QStringLiteral("main"));

// Which of tables (a catalogue file's tables, as listTables reads them) is the
// catalogue's table for the file at path: the one named tableNameFor(path), else the
// first one of that name compared without regard to case, else the file's only table.
// Empty when the file has no table, or several and none of that name.
QString tableToRead(const QStringList& tables, const QString& path);

} // namespace tarnwick::catalogue
