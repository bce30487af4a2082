/*
 * Finds the MP3 files under one or more folders, reads each one's audio properties and ID3 tags
 * into a Record, and stores the records in an SQLite catalogue. scanIntoCatalogue drives the whole
 * run. It checks the folders and the catalogue first, with a read-only open, so a refusal comes
 * before any file is read. It then lists the files with mp3FilesUnder, reads them with readTrack
 * while reporting through the callbacks, and refuses if a volume and disk would be left without a
 * track. Finally it writes a new catalogue through Writer, or replaces rows in an existing one
 * inside one transaction. catalogueTable picks the table and runs a second time inside that
 * transaction, so the write sees the catalogue as it is at that moment.
 */
#include "catalogue/CatalogueScanner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <mpegfile.h>
#include <mpegproperties.h>
#include <tag.h>
#include <tstring.h>

#include <blkid.h>
#include <sqlite3.h>

#include <algorithm>

#include <unistd.h>

namespace tarnwick::catalogue {

namespace {

// Tag text as stored: surrounding white space removed, empty text as null.
QString tagText(const TagLib::String& s)
{
    // toCString(true) yields UTF-8. Text that is only blanks ends up null, so readTrack falls back
    // to the file name for it just as for a missing tag.
    const QString text = QString::fromUtf8(s.toCString(true)).trimmed();
    return text.isEmpty() ? QString() : text;
}

// Rolls back when it goes out of scope while open is true. open is set only after BEGIN succeeds
// and cleared after COMMIT succeeds, so any early return in between undoes the writes. It lives
// inside the lambda of replaceInCatalogue, so it is destroyed before sqlite3_close.
struct Transaction {
    sqlite3* db = nullptr;
    bool open = false;

    ~Transaction()
    {
        if (open)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
};

// How long a catalogue held by another program is waited for.
constexpr int kBusyMilliseconds = 5000;

// SQLite's reason for the last failure on db; a catalogue that another program holds
// says so, as "database is locked" alone does not tell the user what to do.
QString sqliteError(sqlite3* db)
{
    // sqlite3_open_v2 leaves the handle null only when it could not be allocated at all.
    if (!db)
        return QStringLiteral("out of memory");
    const int code = sqlite3_errcode(db);
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    // Busy is reported only after the kBusyMilliseconds wait set on the handle has run out.
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return QStringLiteral("another program is using it (%1)").arg(message);
    return message;
}

// Example: {"a", "b", "c"} gives "'a', 'b' and 'c'". A single name is just quoted, and an empty
// list gives empty text.
QString quotedList(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted.append(u'\'' + name + u'\'');
    if (quoted.size() < 2)
        return quoted.join(QString());
    const QString last = quoted.takeLast();
    return quoted.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// The tables of the catalogue open on db (SQLite's own left out), in the order they were
// made. False with *error when they cannot be read.
bool listTables(sqlite3* db, const QString& dbPath, QStringList* tables, QString* error)
{
    sqlite3_stmt* st = nullptr;
    // In LIKE, '_' matches any character, so it is escaped. That way only names starting with
    // "sqlite_" are left out, not a user table such as "sqliteX". rowid order is the order the
    // schema rows were made.
    if (sqlite3_prepare_v2(db,
                           "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                           "ESCAPE '\\' ORDER BY rowid",
                           -1, &st, nullptr) != SQLITE_OK) {
        *error = QStringLiteral("Cannot read the catalogue '%1': %2").arg(dbPath, sqliteError(db));
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        tables->append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    // The statement is finalized before rc is checked, so it is freed on both the success and the
    // failure path.
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        *error = QStringLiteral("Cannot read the catalogue '%1': %2").arg(dbPath, sqliteError(db));
        return false;
    }
    return true;
}

// The table of the catalogue open on db that the program reads, and so the one the scan
// writes into: the one named as the file without its extension (compared without case),
// else the file's only table. A file without any table gets the one named after it:
// *table is that name and *existing false. Refused (false with *error) when several
// tables are there and none is named after the file, or when the table lacks a field of
// the catalogue.
bool catalogueTable(sqlite3* db, const QString& dbPath, QString* table, bool* existing, QString* error)
{
    QStringList tables;
    if (!listTables(db, dbPath, &tables, error))
        return false;
    // completeBaseName drops only the last extension: "music.db" gives "music" and "a.b.db" gives
    // "a.b".
    const QString wanted = QFileInfo(dbPath).completeBaseName();
    const auto named = std::find_if(tables.cbegin(), tables.cend(),
                                    [&](const QString& t) { return t.compare(wanted, Qt::CaseInsensitive) == 0; });
    // A table named after the file wins even when there are several tables. Otherwise a lone table
    // is taken whatever its name, and an empty file gets the file's name for a table that the
    // caller must create.
    if (named != tables.cend())
        *table = *named;
    else if (tables.size() == 1)
        *table = tables.first();
    else if (tables.isEmpty())
        *table = wanted;
    else {
        *error = QStringLiteral("The catalogue '%1' holds the tables %2 but none named '%3', so tarnwick would not "
                                "know which one to read")
                     .arg(dbPath, quotedList(tables), wanted);
        return false;
    }
    *existing = !tables.isEmpty();
    if (!*existing)
        return true;

    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?1)", -1, &st, nullptr) != SQLITE_OK) {
        *error = QStringLiteral("Cannot read the catalogue '%1': %2").arg(dbPath, sqliteError(db));
        return false;
    }
    const QByteArray name = table->toUtf8();
    sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    // Starts from every field the catalogue needs and removes each column found, comparing without
    // case. Example: a table with all fields but Layer ends as {"Layer"}, giving "lacks the field
    // Layer"; two missing fields give "fields".
    QStringList missing = fieldNames();
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const QString field = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        missing.removeIf([&](const QString& f) { return f.compare(field, Qt::CaseInsensitive) == 0; });
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        *error = QStringLiteral("Cannot read the catalogue '%1': %2").arg(dbPath, sqliteError(db));
        return false;
    }
    if (!missing.isEmpty()) {
        *error = QStringLiteral("The table '%1' of the catalogue '%2' is no catalogue table: it lacks the field%3 %4")
                     .arg(*table, dbPath, missing.size() == 1 ? QString() : QStringLiteral("s"),
                          missing.join(QStringLiteral(", ")));
        return false;
    }
    return true;
}

// Finds the table a scan would write into (see catalogueTable) without changing the
// existing catalogue at dbPath, so that a refusal comes before the files are read.
bool checkCatalogueTable(const QString& dbPath, QString* error)
{
    sqlite3* db = nullptr;
    bool ok = false;
    // Read-only, so this check cannot change the file. The busy timeout lets it wait up to 5 s for
    // another program's write lock.
    if (sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        *error = QStringLiteral("Cannot open the catalogue '%1': %2").arg(dbPath, sqliteError(db));
    } else {
        sqlite3_busy_timeout(db, kBusyMilliseconds);
        QString table;
        bool existing = false;
        ok = catalogueTable(db, dbPath, &table, &existing, error);
    }
    // Runs on both paths: after a failed open it still frees the handle, and sqlite3_close of null
    // does nothing.
    sqlite3_close(db);
    return ok;
}

// Replaces the records of every volume and disk in sources within one transaction of
// the existing catalogue at dbPath.
bool replaceInCatalogue(const QString& dbPath, const QList<ScanSource>& sources, const QList<Record>& records,
                        ScanResult* result, QString* error)
{
    QString table;
    bool existing = false;
    sqlite3* db = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* insert = nullptr;
    bool ok = false;
    // Returns false so every failure can be written as "return failed(...)". It reads db when
    // called, so the message is SQLite's latest.
    auto failed = [&](const QString& what) {
        *error = what + QStringLiteral(": ") + sqliteError(db);
        return false;
    };
    // An immediately invoked lambda, so that every return passes through the cleanup below it. The
    // Transaction inside is destroyed, rolling back if still open, before the statements are
    // finalized and the handle closed.
    [&] {
        if (sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return failed(QStringLiteral("Cannot open the catalogue '%1'").arg(dbPath));
        sqlite3_busy_timeout(db, kBusyMilliseconds);
        Transaction transaction{db};
        // IMMEDIATE takes the write lock at once, so the table check below and the writes see the
        // same catalogue. It also means no other writer can step in between.
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return failed(QStringLiteral("Cannot write the catalogue '%1'").arg(dbPath));
        transaction.open = true;
        if (!catalogueTable(db, dbPath, &table, &existing, error))
            return false;
        // The table of a file without tables is created inside the same transaction, so a later
        // failure removes it again.
        if (!existing &&
            sqlite3_exec(db, createTableStatement(table).constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return failed(QStringLiteral("Cannot create the table of '%1'").arg(dbPath));
        // The name is quoted as an identifier with every '"' doubled: my"cat becomes "my""cat".
        const QString deleteSql = QStringLiteral("DELETE FROM \"") +
                                  QString(table).replace(u'"', QLatin1String("\"\"")) +
                                  QStringLiteral("\" WHERE Volume = ?1 AND Disk = ?2");
        if (sqlite3_prepare_v2(db, deleteSql.toUtf8().constData(), -1, &remove, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db, insertStatement(table).constData(), -1, &insert, nullptr) != SQLITE_OK)
            return failed(QStringLiteral("Cannot read the table of '%1'").arg(dbPath));

        // All deletes run before any insert, so rows written by this scan are never deleted. The
        // set only keeps a volume and disk shared by several sources from being deleted twice.
        QSet<QPair<QString, QString>> done;
        for (const ScanSource& source : sources) {
            if (done.contains({source.volume, source.disk}))
                continue;
            done.insert({source.volume, source.disk});
            const QByteArray volume = source.volume.toUtf8();
            const QByteArray disk = source.disk.toUtf8();
            sqlite3_bind_text(remove, 1, volume.constData(), int(volume.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(remove, 2, disk.constData(), int(disk.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(remove) != SQLITE_DONE)
                return failed(QStringLiteral("Cannot remove the old records of volume '%1' disk '%2'")
                                  .arg(source.volume, source.disk));
            // sqlite3_changes counts the rows removed by this DELETE alone.
            result->recordsReplaced += sqlite3_changes(db);
            // Reset so the statement can run again; both parameters are bound anew on each pass.
            sqlite3_reset(remove);
        }
        for (qsizetype i = 0; i < records.size(); ++i) {
            // i + 1 is the record's 1-based number, the same one the failure message below uses.
            if (!bindRecord(db, insert, records[i], i + 1, error))
                return false;
            if (sqlite3_step(insert) != SQLITE_DONE)
                return failed(QStringLiteral("Cannot write record %1").arg(i + 1));
            sqlite3_reset(insert);
        }
        // The pointers are set to null after finalizing, so the cleanup after the lambda, where
        // finalizing null does nothing, does not free them twice.
        sqlite3_finalize(remove);
        sqlite3_finalize(insert);
        remove = insert = nullptr;
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            return failed(QStringLiteral("Cannot complete the catalogue '%1'").arg(dbPath));
        // Cleared only after COMMIT succeeded, so the guard never rolls back a committed
        // transaction.
        transaction.open = false;
        result->recordsWritten = records.size();
        // The only place ok becomes true.
        return ok = true;
    }();
    sqlite3_finalize(remove);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return ok;
}

} // namespace

QString durationText(qint64 milliseconds)
{
    // Negative lengths count as 0, and 500 ms rounds up. 59 500 ms gives 60 s, "1:00". 4 503 000
    // ms gives "75:03".
    const qint64 seconds = (std::max<qint64>(milliseconds, 0) + 500) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

NameParts namePartsFromFileName(const QString& fileName)
{
    // Only the last path component counts, so "sub/Band - Song.mp3" gives artist "Band" and title
    // "Song".
    QString stem = QFileInfo(fileName).fileName();
    const qsizetype dot = stem.lastIndexOf(u'.');
    // dot > 0 keeps a name such as ".mp3" whole instead of leaving an empty stem.
    if (dot > 0)
        stem.truncate(dot);
    const qsizetype dash = stem.indexOf(QLatin1String(" - "));
    if (dash < 0)
        return {QString(), stem.trimmed()};
    const QString artist = stem.left(dash).trimmed();
    // 3 is the length of " - ". " - Song" gives an empty artist, returned as null.
    const QString title = stem.mid(dash + 3).trimmed();
    return {artist.isEmpty() ? QString() : artist, title};
}

QStringList mp3FilesUnder(const QString& folder, QStringList* unreadableFolders)
{
    QStringList files;
    // Every listed path is made relative to this root, not to the subfolder it was found in.
    const QDir root(folder);
    // Folders are walked by hand so that one that may not be listed is reported rather
    // than passed over in silence; links to folders are not followed (no loops).
    QStringList pending{folder};
    while (!pending.isEmpty()) {
        const QString current = pending.takeLast();
        // Listing a folder needs read permission and entering it needs execute permission. A
        // folder lacking either, the starting folder included, is reported and not descended into.
        if (::access(QFile::encodeName(current).constData(), R_OK | X_OK) != 0) {
            if (unreadableFolders)
                unreadableFolders->append(current);
            continue;
        }
        const QFileInfoList entries =
            QDir(current).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
        for (const QFileInfo& entry : entries) {
            if (entry.isDir()) {
                // isDir follows links, so links to folders are recognised here and left out.
                if (!entry.isSymLink())
                    pending.append(entry.filePath());
            } else if (entry.fileName().endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive) &&
                       (entry.isFile() || (entry.isSymLink() && !entry.exists()))) {
                files.append(root.relativeFilePath(entry.filePath()));
            }
        }
    }
    // pending is used as a stack, so files arrive in no useful order; sorting gives the same order
    // on every run.
    std::sort(files.begin(), files.end());
    return files;
}

QString fileSystemLabel(const QString& device)
{
    // Fails, giving null, when the device cannot be opened, for example without permission to read
    // it.
    blkid_probe probe = blkid_new_probe_from_filename(QFile::encodeName(device).constData());
    if (!probe)
        return {};
    blkid_probe_enable_superblocks(probe, 1);
    // Only the label is asked for, so the probe reads nothing else of the superblock.
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL);
    const char* value = nullptr;
    QString label;
    // libblkid returns 0 only when exactly one file system was found. Nothing found or an
    // ambiguous result gives null.
    if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, "LABEL", &value, nullptr) == 0 && value)
        label = QString::fromUtf8(value).trimmed();
    // Freed on every path once the probe was made.
    blkid_free_probe(probe);
    return label;
}

QString mediumLabel(const QString& folder)
{
    // canonicalFilePath resolves links, so it can be compared with the mount's root path. It is
    // empty when folder does not exist.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QStorageInfo storage(root);
    // Only the root of a mounted file system other than "/" has a medium label. A subfolder of a
    // CD, for example, gives null.
    if (root.isEmpty() || !storage.isValid() || storage.rootPath() != root || root == QLatin1String("/"))
        return {};
    // The desktop's name, from the labels the device manager lists.
    const QString label = storage.name().trimmed();
    if (!label.isEmpty())
        return label;
    // Without a device manager: the label in the file system's own header, when the
    // device may be read (a CD drive usually may; a disk's partition only by root).
    const QByteArray device = storage.device();
    // A device name that is not a path cannot be probed, so it gives null.
    return device.startsWith('/') ? fileSystemLabel(QFile::decodeName(device)) : QString();
}

QString defaultVolume(const QString& folder)
{
    const QString label = mediumLabel(folder);
    // cleanPath drops a trailing '/', so "/home/u/Music/" gives "Music" rather than empty text.
    return label.isEmpty() ? QFileInfo(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())).fileName() : label;
}

std::optional<Record> readTrack(const QString& path, const QString& relativeName, const QString& volume,
                                const QString& disk, QString* error)
{
    const QFileInfo info(path);
    // A link to nothing is reported with its target, before the open below would fail with a less
    // telling message.
    if (info.isSymLink() && !info.exists()) {
        *error = QStringLiteral("is a link to nothing ('%1' does not exist)").arg(info.symLinkTarget());
        return std::nullopt;
    }
    // Opened once by Qt only to get a readable reason, such as permission denied, when the file
    // cannot be read. It is closed again before TagLib opens it.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot be read: ") + probe.errorString();
        return std::nullopt;
    }
    probe.close();

    // true makes TagLib read the tags as well; Average asks for average-accuracy audio properties.
    TagLib::MPEG::File file(QFile::encodeName(path).constData(), true, TagLib::AudioProperties::Average);
    const TagLib::MPEG::Properties* audio = file.isValid() ? file.audioProperties() : nullptr;
    // A file named .mp3 that holds no MPEG frame, or frames with no sample rate, no bitrate or a
    // layer outside 1 to 3, is refused rather than stored with empty values.
    if (!file.isOpen() || !audio || file.firstFrameOffset() < 0 || audio->sampleRate() <= 0 || audio->bitrate() <= 0 ||
        audio->layer() < 1 || audio->layer() > 3) {
        *error = QStringLiteral("holds no MPEG audio");
        return std::nullopt;
    }

    Record r;
    r[Volume] = volume;
    r[Disk] = disk;
    r[FileName] = relativeName;
    // info follows links, so this is the size of the linked file.
    r[Filesize] = QString::number(info.size());
    r[Duration] = durationText(audio->lengthInMilliseconds());
    r[Bitrate] = QString::number(audio->bitrate());
    r[Frequency] = QString::number(audio->sampleRate());
    r[Layer] = QString::number(audio->layer());
    if (const TagLib::Tag* tag = file.tag()) {
        r[ID3Artist] = tagText(tag->artist());
        r[ID3Title] = tagText(tag->title());
        r[ID3Album] = tagText(tag->album());
        // TagLib gives 0 for a missing year, which is stored as null.
        r[ID3Year] = tag->year() > 0 ? QString::number(tag->year()) : QString();
        r[ID3Comment] = tagText(tag->comment());
    }
    const NameParts fromName = namePartsFromFileName(relativeName);
    // The ID3 fields keep what the tags said. Only Artist and Title take the file-name parts: with
    // no title tag, "Band - Song.mp3" gives Title "Song" while ID3Title stays null.
    r[Artist] = r[ID3Artist].isNull() ? fromName.artist : r[ID3Artist];
    r[Title] = r[ID3Title].isNull() ? fromName.title : r[ID3Title];
    return r;
}

bool scanIntoCatalogue(const QList<ScanSource>& sources, const QString& dbPath, const ScanCallbacks& callbacks,
                       ScanResult* result, QString* error)
{
    *result = {};
    // Every folder is checked before any file is read, so a mistyped folder fails at once.
    for (const ScanSource& source : sources) {
        const QFileInfo folder(source.folder);
        if (!folder.isDir()) {
            *error = folder.exists() ? QStringLiteral("'%1' is not a folder").arg(source.folder)
                                     : QStringLiteral("The folder '%1' does not exist").arg(source.folder);
            return false;
        }
    }
    const QFileInfo target(dbPath);
    if (target.exists() && !target.isFile()) {
        *error = QStringLiteral("The catalogue '%1' is not a file").arg(dbPath);
        return false;
    }
    if (!target.exists() && !target.absoluteDir().exists()) {
        *error = QStringLiteral("Cannot create the catalogue '%1': its folder does not exist").arg(dbPath);
        return false;
    }
    // An existing catalogue is checked read-only here, so a table problem is reported before the
    // long read of files.
    if (target.exists() && !checkCatalogueTable(dbPath, error))
        return false;

    // files[s] holds the list for sources[s]; the reading loop relies on this order.
    QList<QStringList> files;
    for (const ScanSource& source : sources) {
        QStringList unreadable;
        files.append(mp3FilesUnder(source.folder, &unreadable));
        // All files are counted before any is read, so progress can tell how many are still to go.
        result->filesFound += files.last().size();
        for (const QString& folder : unreadable) {
            const QString message = folder + QStringLiteral(": the folder cannot be read (permission denied)");
            result->skipped.append(message);
            ++result->foldersSkipped;
            if (callbacks.skipped)
                callbacks.skipped(message);
        }
    }

    QList<Record> records;
    qint64 done = 0;
    for (qsizetype s = 0; s < sources.size(); ++s) {
        const QDir folder(sources[s].folder);
        for (const QString& name : files[s]) {
            QString why;
            const std::optional<Record> record =
                readTrack(folder.filePath(name), name, sources[s].volume, sources[s].disk, &why);
            if (record) {
                records.append(*record);
            } else {
                const QString message = folder.filePath(name) + QStringLiteral(": ") + why;
                result->skipped.append(message);
                if (callbacks.skipped)
                    callbacks.skipped(message);
            }
            // Skipped files count as done too. With 10 files found, the third one reports
            // progress(3, 7), so done always reaches filesFound.
            ++done;
            if (callbacks.progress)
                callbacks.progress(done, result->filesFound - done);
        }
    }
    // A volume and disk that would be left without a track is not replaced: an empty
    // folder (a medium that is not mounted) must not wipe out its records.
    for (const ScanSource& source : sources) {
        // Checked only after every file has been read. Two sources sharing a volume and disk pass
        // if either gave a track.
        const bool found = std::any_of(records.cbegin(), records.cend(), [&](const Record& r) {
            return r[Volume] == source.volume && r[Disk] == source.disk;
        });
        if (!found) {
            *error = QStringLiteral("No MP3 track could be read under '%1' (volume '%2', disk '%3')")
                         .arg(source.folder, source.volume, source.disk);
            return false;
        }
    }

    if (!target.exists()) {
        // A new catalogue is written whole beside its place and renamed into it.
        Writer writer(dbPath);
        bool ok = writer.begin(false);
        // Stops at the first failing add; commit is reached only when every record was added.
        for (qsizetype i = 0; ok && i < records.size(); ++i)
            ok = writer.add(records[i]);
        if (!ok || !writer.commit()) {
            *error = writer.errorString();
            return false;
        }
        result->recordsWritten = records.size();
        return true;
    }
    // Reached only when the catalogue exists, so its table has already passed checkCatalogueTable.
    return replaceInCatalogue(dbPath, sources, records, result, error);
}

} // namespace tarnwick::catalogue
