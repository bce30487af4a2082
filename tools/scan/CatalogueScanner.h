#pragma once

#include "scan/CatalogueWriter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tarnwick::scan {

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

// A name as the file system gives it (bytes), as text to show and store: each part
// between '/' is read as UTF-8 where it is UTF-8, else as Latin-1, so that a file named
// in an older encoding is still found and shown.
QString displayName(const QByteArray& name);

// One MP3 file found under a scanned folder.
struct FoundFile {
    QByteArray path;      // as the file system has it: the folder's path, '/', the relative name
    QString relativeName; // relative to the folder with '/' separators (displayName)
};

// The MP3 files under folder and its subfolders (case-insensitive ".mp3"), sorted by
// their relative names, with the links among them that lead nowhere (so that they are
// reported, not passed over). Names that are not UTF-8 are found as well. Other files
// are not looked at, links to folders not followed. Folders that may not be read are
// added to unreadableFolders.
QList<FoundFile> mp3FilesUnder(const QString& folder, QStringList* unreadableFolders = nullptr);

// Reads one MP3 file (path as the file system has it): its audio properties and ID3 tags.
// Artist and Title come from the tags, each falling back to the file name. relativeName is
// stored as FileName. However large the file, only its head (the ID3v2 tag and the first
// megabyte after it, where the first frame must lie) and its tail (the last megabyte, with
// the ID3v1 and APE tags) are read. Returns std::nullopt with *error set when the file
// cannot be read (a link to nothing among them) or holds no MPEG audio, and when stop
// returns true while it is read.
std::optional<catalogue::Record> readTrack(const QByteArray& path, const QString& relativeName, const QString& volume,
                                           const QString& disk, QString* error,
                                           const std::function<bool()>& stop = std::function<bool()>());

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
    // Asked between files, within a file's reading and between records written: true
    // stops the scan at once, and the catalogue stays as it was.
    std::function<bool()> stopRequested;
};

struct ScanResult {
    qint64 filesFound = 0;
    qint64 recordsWritten = 0;
    qint64 recordsReplaced = 0; // records of the same volumes and disks that were removed
    QStringList skipped;        // "path: reason" of every file and folder skipped
    qint64 foldersSkipped = 0;  // how many of them are folders
};

// What a scan that was stopped (ScanCallbacks::stopRequested) fails with.
QString scanStoppedMessage();

// Scans every source and stores its tracks in the catalogue at dbPath, replacing the
// records of each scanned volume and disk. All changes go in one transaction: on any
// failure the catalogue is as it was. A missing catalogue is created with its table
// (written beside it and renamed into place, so no half-made file is left). An existing
// one is written in the table the program reads: the one named after the file, else its
// only table; a file without tables gets the one named after it.
// A write of an earlier scan that was cut off is rolled back first (SQLite does so as the
// catalogue is opened for writing), and the temporary files of earlier scans that were
// cut off are removed.
// Fails before touching anything when a folder is missing or is no folder, when two
// folders are the same (also through a link) or one lies inside the other, when the
// catalogue holds several tables and none named after it, when its table lacks a field
// of the catalogue, and when a volume and disk would get no track at all (an empty
// folder or one of unreadable files).
bool scanIntoCatalogue(const QList<ScanSource>& sources, const QString& dbPath, const ScanCallbacks& callbacks,
                       ScanResult* result, QString* error);

} // namespace tarnwick::scan
