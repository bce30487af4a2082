#pragma once

#include "catalogue/CatalogueWriter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tarnwick::catalogue {

// "m:ss" for a track length in milliseconds, rounded to the nearest second; the
// minutes are not limited to 59 ("75:03").
QString durationText(qint64 milliseconds);

// Artist and title from a file name of the form "Artist - Title.mp3" (split at the
// first " - "). Without the separator the whole name without its extension is the
// title and the artist is null.
struct NameParts {
    QString artist;
    QString title;
};
NameParts namePartsFromFileName(const QString& fileName);

// The MP3 files under folder and its subfolders (case-insensitive ".mp3"), as paths
// relative to folder with '/' separators, sorted, with the links among them that lead
// nowhere (so that they are reported, not passed over). Other files are not looked at,
// links to folders not followed. Folders that may not be read are added to
// unreadableFolders.
QStringList mp3FilesUnder(const QString& folder, QStringList* unreadableFolders = nullptr);

// Reads one MP3 file: its audio properties and ID3 tags. Artist and Title come from
// the tags, each falling back to the file name. relativeName is stored as FileName.
// Returns std::nullopt with *error set when the file cannot be read (a link to nothing
// among them) or holds no MPEG audio.
std::optional<Record> readTrack(const QString& path, const QString& relativeName, const QString& volume,
                                const QString& disk, QString* error);

// The label in the header of the file system on device (a device file or an image):
// ISO 9660 and UDF CDs, FAT, ext2/3/4 and the others libblkid knows. Null when there is
// none or the device cannot be read.
QString fileSystemLabel(const QString& device);

// The label of the medium whose root folder is folder (a mounted CD, a USB stick): the
// desktop's name for it, else the label in the file system itself when the device can
// be read. Null when folder is not the root of a mounted file system or it has no label.
QString mediumLabel(const QString& folder);

// The volume that folder's tracks are filed under when none is given: the medium's
// label, else the folder's name.
QString defaultVolume(const QString& folder);

// One folder to scan and the volume and disk its tracks are filed under.
struct ScanSource {
    QString folder;
    QString volume;
    QString disk;
};

// What a scan reports while it runs.
struct ScanCallbacks {
    // After each file: how many are done and how many are still to go.
    std::function<void(qint64 done, qint64 toGo)> progress;
    // A file or folder that was skipped, with the reason ("path: reason").
    std::function<void(const QString& message)> skipped;
};

struct ScanResult {
    qint64 filesFound = 0;
    qint64 recordsWritten = 0;
    qint64 recordsReplaced = 0; // records of the same volumes and disks that were removed
    QStringList skipped;        // "path: reason" of every file and folder skipped
    qint64 foldersSkipped = 0;  // how many of them are folders
};

// Scans every source and stores its tracks in the catalogue at dbPath, replacing the
// records of each scanned volume and disk. All changes go in one transaction: on any
// failure the catalogue is as it was. A missing catalogue is created with its table
// (written beside it and renamed into place, so no half-made file is left). An existing
// one is written in the table the program reads: the one named after the file, else its
// only table; a file without tables gets the one named after it.
// Fails before touching anything when a folder is missing or is no folder, when the
// catalogue holds several tables and none named after it, when its table lacks a field
// of the catalogue, and when a volume and disk would get no track at all (an empty
// folder or one of unreadable files).
bool scanIntoCatalogue(const QList<ScanSource>& sources, const QString& dbPath, const ScanCallbacks& callbacks,
                       ScanResult* result, QString* error);

} // namespace tarnwick::catalogue
