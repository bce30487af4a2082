#pragma once

#include <QByteArray>
#include <QString>

class QSaveFile;

namespace tarnwick {

// Replaces the file at path with bytes, so that it is either the old file or the whole
// new one, whatever happens: a temporary (see temporaryNamePattern) in the same folder is
// written, synced and closed, each step checked, and only then renamed over the file,
// after which the folder is synced. On any failure before the rename the temporary is
// removed, the file stays as it was, and *error reads "Cannot write <what> '<path>':
// <reason>; the file is left as it was". A replaced file keeps its permissions.
//
// A file that this process may not write, or that has no write permission at all (made
// read-only by its user, which root would otherwise replace), is refused and left as it
// is. Temporaries of the file that a killed writer left behind are removed first
// (removeStaleTemporaries).
bool writeFileSafely(const QString& path, const QByteArray& bytes, const QString& what, QString* error);

// Whether the file at path may be replaced or removed: true when it does not exist or
// when writeFileSafely would write it; otherwise false with the reason in *reason.
bool mayReplace(const QString& path, QString* reason);

// The temporaries of a file named fileName as writeFileSafely names them:
// ".<fileName>.tarnwick-XXXXXX.partial", six letters or digits in place of the Xs. The
// dot in front, the program's name and the suffix make a name that no copy a user
// keeps (system.reg.old, sql.ini.bak001, ...) can have.
QString temporaryNamePattern(const QString& fileName);
bool isTemporaryName(const QString& entry, const QString& fileName);

// Removes the temporaries of the file at path that writers left when they were killed
// or their machine stopped: plain files named as above that no writer holds (a writer
// keeps a lock on its temporary until it is renamed) and that were last changed some
// seconds ago. Nothing else in the folder is touched.
void removeStaleTemporaries(const QString& path);

// Opens file for writing its new contents, which replace the old file on commit. Refuses
// (false, *reason set) a name that stands for something other than a plain file, such
// as a device or a pipe, which the commit would replace with a plain file; otherwise
// false with the system's reason when the file cannot be opened.
bool openForReplacing(QSaveFile& file, QString* reason);

} // namespace tarnwick
