#pragma once

#include <QString>

struct sqlite3;

// How a catalogue file is opened, the same way by the program (which only reads it) and
// by the scanner (which writes it): only a plain file, the same wait for a catalogue that
// another program holds, and the same words for what SQLite refuses.
namespace tarnwick::cataloguefile {

// How long a catalogue that another program has locked is waited for before giving up.
constexpr int kBusyWaitMilliseconds = 5000;

// Lets db wait that long whenever a catalogue it uses is locked.
void waitWhileBusy(sqlite3* db);

// Why path cannot be opened as a catalogue at all: it does not exist, it is a folder, or
// it is no plain file (a named pipe or a device, on which SQLite would wait for ever).
// Empty for a plain file (or a link to one).
QString notAFileReason(const QString& path);

// The address under which the catalogue at path is opened to be read without writing
// anything, neither the catalogue nor a file beside it. A catalogue in the rollback-journal
// mode is opened read-only. One in the write-ahead-log mode is opened read-only when its
// log and the log's index are beside it (another program has it open, or a write to it was
// cut off): the log's changes are then read too. Without a log everything is in the file
// itself, and it is opened as immutable, since a read-only opening would make the log and
// its index beside it (or fail where the folder may not be written). The price: a program
// that starts writing it while a statement reads it is not seen, and when it merges its
// log into the file (at its end, or after some 4 MB) the statement may read a page of the
// new state among the old. Empty, with *reason set, when the catalogue cannot be read
// without writing beside it.
QString readOnlyAddress(const QString& path, QString* reason);

// The reason of SQLite's last failure on db with the catalogue at path, in words that say
// what to do where SQLite's own do not (a catalogue another program holds, a write to it
// that was cut off); an address made by readOnlyAddress is shown as the path itself.
QString failureReason(sqlite3* db, const QString& path, const QString& address = QString());

} // namespace tarnwick::cataloguefile
