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
// relative to folder with '/' separators, sorted. Other files are not looked at.
QStringList mp3FilesUnder(const QString& folder);

// Reads one MP3 file: its audio properties and ID3 tags. Artist and Title come from
// the tags, each falling back to the file name. relativeName is stored as FileName.
// Returns std::nullopt with *error set when the file cannot be read or holds no MPEG
// audio.
std::optional<Record> readTrack(const QString& path, const QString& relativeName, const QString& volume,
                                const QString& disk, QString* error);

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
    // A file that was skipped, with the reason ("path: reason").
    std::function<void(const QString& message)> skipped;
};

struct ScanResult {
    qint64 filesFound = 0;
    qint64 recordsWritten = 0;
    qint64 recordsReplaced = 0; // records of the same volumes and disks that were removed
    QStringList skipped;
};

// Scans every source and stores its tracks in the catalogue at dbPath, replacing the
// records of each scanned volume and disk. All changes go in one transaction: on any
// failure the catalogue is as it was. A missing catalogue is created with its table
// (written beside it and renamed into place, so no half-made file is left).
// Fails before touching anything when a folder is missing.
bool scanIntoCatalogue(const QList<ScanSource>& sources, const QString& dbPath, const ScanCallbacks& callbacks,
                       ScanResult* result, QString* error);

} // namespace tarnwick::catalogue
