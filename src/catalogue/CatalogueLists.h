#pragma once

#include <QString>
#include <QStringList>

namespace tarnwick {

class CatalogueQuery;

inline constexpr const char* kAllVolumes = "All Volumes";
inline constexpr const char* kAllDisks = "All Disks";

// " Number of CD's: N "
QString cdCountText(int volumes);

// The volume list: "All Volumes", then every distinct Volume in the engine's ORDER BY
// Volume order. Runs the volume statement through query. On failure returns false,
// leaves *entries as it was and the engine's message in query.errorString().
bool readVolumeList(CatalogueQuery& query, const QString& db, QStringList* entries);

// The volume list from a query whose volume statement was started
// (CatalogueQuery::start()); waits for its records as open() does. Fails as readVolumeList does.
bool takeVolumeList(CatalogueQuery& started, QStringList* entries);

// The disk list of one listed volume: "All Disks", then each Disk text that differs
// from the one added last, walking the disk statement's result in order. Fails as
// readVolumeList does.
bool readDiskList(CatalogueQuery& query, const QString& db, const QString& volume, QStringList* entries);

} // namespace tarnwick
