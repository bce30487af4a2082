#pragma once

#include <QByteArray>
#include <QString>

namespace tarnwick {

// Replaces the file at path with bytes, so that it is either the old file or the whole
// new one, whatever happens: a temporary "<path>.tmp-XXXXXX" in the same folder is
// written, synced and closed, each step checked, and only then renamed over the file,
// after which the folder is synced. On any failure before the rename the temporary is
// removed, the file stays as it was, and *error reads "Cannot write <what> '<path>':
// <reason>; the file is left as it was". A replaced file keeps its permissions.
bool writeFileSafely(const QString& path, const QByteArray& bytes, const QString& what, QString* error);

} // namespace tarnwick
