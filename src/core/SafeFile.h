#pragma once

#include <QByteArray>
#include <QString>

class QSaveFile;

namespace tarnwick {

// Replaces the file at path with bytes, so that it is either the old file or the whole
// new one, whatever happens: a temporary "<path>.tmp-XXXXXX" in the same folder is
// written, synced and closed, each step checked, and only then renamed over the file,
// after which the folder is synced. On any failure before the rename the temporary is
// removed, the file stays as it was, and *error reads "Cannot write <what> '<path>':
// <reason>; the file is left as it was". A replaced file keeps its permissions.
bool writeFileSafely(const QString& path, const QByteArray& bytes, const QString& what, QString* error);

// Opens file for writing its new contents, which replace the old file on commit. Refuses
// (false, *reason set) a name that stands for something other than a plain file, such
// as a device or a pipe, which the commit would replace with a plain file; otherwise
// false with the system's reason when the file cannot be opened.
bool openForReplacing(QSaveFile& file, QString* reason);

} // namespace tarnwick
