#pragma once

#include <QString>

namespace tarnwick::bench {

// Peak resident memory of this process so far, MB.
long peakMb();

// Milliseconds that plain SQLite takes to step sql on the catalogue db, reading every
// field of every record as text (-1 when nothing was read): the floor of a build.
double stepMs(const QString& db, const char* sql);

// Writes a generated catalogue of `tracks` tracks in `volumes` volumes as data.db in
// folder and points the catalogue key at it (settings in the current XDG_CONFIG_HOME).
// Returns the catalogue's path, or an empty text after printing the error.
QString makeRegisteredCatalogue(const QString& folder, qint64 tracks, int volumes);

} // namespace tarnwick::bench
