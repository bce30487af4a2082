#include "scan/CatalogueScanner.h"

#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QStringDecoder>

#include <id3v2framefactory.h>
#include <mpegfile.h>
#include <mpegproperties.h>
#include <tag.h>
#include <tiostream.h>
#include <tstring.h>

#include <blkid.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::scan {

using namespace catalogue;

namespace {

// Tag text as stored: surrounding white space removed, empty text as null.
QString tagText(const TagLib::String& s)
{
    const QString text = QString::fromUtf8(s.toCString(true)).trimmed();
    return text.isEmpty() ? QString() : text;
}

struct Transaction {
    sqlite3* db = nullptr;
    bool open = false;

    ~Transaction()
    {
        if (open)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
};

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

// The table of the catalogue open on db that the program reads, and so the one the scan
// writes into (catalogue::tableToRead). A file without any table gets the one named after
// it (catalogue::tableNameFor): *table is that name and *existing false. Refused (false
// with *error) when several tables are there and none is named after the file, or when
// the table lacks a field of the catalogue.
bool catalogueTable(sqlite3* db, const QString& dbPath, QString* table, bool* existing, QString* error)
{
    QStringList tables;
    if (!listTables(db, &tables)) {
        *error =
            QStringLiteral("Cannot read the catalogue '%1': %2").arg(dbPath, cataloguefile::failureReason(db, dbPath));
        return false;
    }
    *table = tables.isEmpty() ? tableNameFor(dbPath) : tableToRead(tables, dbPath);
    if (table->isEmpty()) {
        *error = QStringLiteral("The catalogue '%1' holds the tables %2 but none named '%3', so tarnwick would not "
                                "know which one to read")
                     .arg(dbPath, quotedList(tables), tableNameFor(dbPath));
        return false;
    }
    *existing = !tables.isEmpty();
    if (!*existing)
        return true;

    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?1)", -1, &st, nullptr) != SQLITE_OK) {
        *error =
            QStringLiteral("Cannot read the catalogue '%1': %2").arg(dbPath, cataloguefile::failureReason(db, dbPath));
        return false;
    }
    const QByteArray name = table->toUtf8();
    sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    QStringList missing = fieldNames();
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const QString field = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        missing.removeIf([&](const QString& f) { return f.compare(field, Qt::CaseInsensitive) == 0; });
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        *error =
            QStringLiteral("Cannot read the catalogue '%1': %2").arg(dbPath, cataloguefile::failureReason(db, dbPath));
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
// existing catalogue at dbPath, so that a refusal comes before the files are read. It is
// opened for writing all the same: where a write to it was cut off (a scan killed during
// its commit), SQLite rolls that write back as it reads, which only a connection that may
// write can do; the catalogue is then as it was before that write.
bool checkCatalogueTable(const QString& dbPath, QString* error)
{
    sqlite3* db = nullptr;
    bool ok = false;
    if (sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        *error =
            QStringLiteral("Cannot open the catalogue '%1': %2").arg(dbPath, cataloguefile::failureReason(db, dbPath));
    } else {
        cataloguefile::waitWhileBusy(db);
        QString table;
        bool existing = false;
        ok = catalogueTable(db, dbPath, &table, &existing, error);
    }
    sqlite3_close(db);
    return ok;
}

// Replaces the records of every volume and disk in sources within one transaction of
// the existing catalogue at dbPath.
bool replaceInCatalogue(const QString& dbPath, const QList<ScanSource>& sources, const QList<Record>& records,
                        const std::function<bool()>& stop, ScanResult* result, QString* error)
{
    QString table;
    bool existing = false;
    sqlite3* db = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* insert = nullptr;
    bool ok = false;
    auto failed = [&](const QString& what) {
        *error = what + QStringLiteral(": ") + cataloguefile::failureReason(db, dbPath);
        return false;
    };
    [&] {
        if (sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return failed(QStringLiteral("Cannot open the catalogue '%1'").arg(dbPath));
        cataloguefile::waitWhileBusy(db);
        Transaction transaction{db};
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return failed(QStringLiteral("Cannot write the catalogue '%1'").arg(dbPath));
        transaction.open = true;
        if (!catalogueTable(db, dbPath, &table, &existing, error))
            return false;
        if (!existing &&
            sqlite3_exec(db, createTableStatement(table).constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return failed(QStringLiteral("Cannot create the table of '%1'").arg(dbPath));
        const QString deleteSql = QStringLiteral("DELETE FROM \"") +
                                  QString(table).replace(u'"', QLatin1String("\"\"")) +
                                  QStringLiteral("\" WHERE Volume = ?1 AND Disk = ?2");
        if (sqlite3_prepare_v2(db, deleteSql.toUtf8().constData(), -1, &remove, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db, insertStatement(table).constData(), -1, &insert, nullptr) != SQLITE_OK)
            return failed(QStringLiteral("Cannot read the table of '%1'").arg(dbPath));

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
            result->recordsReplaced += sqlite3_changes(db);
            sqlite3_reset(remove);
        }
        for (qsizetype i = 0; i < records.size(); ++i) {
            if (stop && stop()) {
                *error = scanStoppedMessage();
                return false;
            }
            if (!bindRecord(db, insert, records[i], i + 1, error))
                return false;
            if (sqlite3_step(insert) != SQLITE_DONE)
                return failed(QStringLiteral("Cannot write record %1").arg(i + 1));
            sqlite3_reset(insert);
        }
        sqlite3_finalize(remove);
        sqlite3_finalize(insert);
        remove = insert = nullptr;
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            return failed(QStringLiteral("Cannot complete the catalogue '%1'").arg(dbPath));
        transaction.open = false;
        result->recordsWritten = records.size();
        return ok = true;
    }();
    sqlite3_finalize(remove);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return ok;
}

// The parts of a file that are read for its tags and audio properties.
constexpr qint64 kFrameSearchBytes = 1024 * 1024; // after the ID3v2 tag: the first frame lies here
constexpr qint64 kTailBytes = 1024 * 1024;        // the end: ID3v1 and APE tags, the last frames
constexpr qint64 kMaxTagBytes = 32 * 1024 * 1024; // of an ID3v2 tag (its pictures, mostly)

// A file as TagLib sees it: its real length, but only some ranges of it can be read; a
// read elsewhere gives nothing, as at the end of a file. TagLib searches a file for its
// first and last frames and for tags byte by byte, through the whole file where they are
// not where they belong (gigabytes of zeros named .mp3): here such a search ends within
// the ranges. A stop asked for ends every read as well.
class FileRanges : public TagLib::IOStream {
public:
    struct Range {
        qint64 begin;
        qint64 end;
    };

    FileRanges(int fd, const QByteArray& name, qint64 size, std::vector<Range> ranges,
               const std::function<bool()>& stop)
        : m_fd(fd), m_name(name), m_size(size), m_stop(stop)
    {
        // Ranges that overlap or meet are read as one, so that no read stops short
        // between them.
        std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
        for (Range range : ranges) {
            range.end = std::min(range.end, size);
            if (range.begin >= range.end)
                continue;
            if (!m_ranges.empty() && range.begin <= m_ranges.back().end)
                m_ranges.back().end = std::max(m_ranges.back().end, range.end);
            else
                m_ranges.push_back(range);
        }
    }

    TagLib::FileName name() const override { return m_name.constData(); }

    TagLib::ByteVector readBlock(unsigned long length) override
    {
        if (m_stop && m_stop())
            return {};
        for (const Range& range : m_ranges) {
            if (m_position < range.begin || m_position >= range.end)
                continue;
            const qint64 wanted = std::min<qint64>(qint64(length), range.end - m_position);
            TagLib::ByteVector data(static_cast<unsigned int>(wanted), '\0');
            const ssize_t got = ::pread(m_fd, data.data(), size_t(wanted), off_t(m_position));
            data.resize(got > 0 ? static_cast<unsigned int>(got) : 0);
            m_position += data.size();
            return data;
        }
        return {};
    }

    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }

    void seek(long offset, Position from) override
    {
        const qint64 base = from == Beginning ? 0 : from == Current ? m_position : m_size;
        m_position = std::max<qint64>(0, base + offset);
    }

    long tell() const override { return long(m_position); }
    long length() override { return long(m_size); }
    void truncate(long) override {}

private:
    int m_fd;
    QByteArray m_name;
    qint64 m_size;
    std::vector<Range> m_ranges;
    const std::function<bool()>& m_stop;
    qint64 m_position = 0;
};

// The size of the ID3v2 tag at the start of a file (header, frames and footer); 0 when
// there is none.
qint64 id3v2Size(int fd)
{
    unsigned char header[10];
    if (::pread(fd, header, sizeof header, 0) != qint64(sizeof header) || std::memcmp(header, "ID3", 3) != 0)
        return 0;
    qint64 size = 0;
    for (int i = 6; i < 10; ++i) {
        if (header[i] & 0x80)
            return 0; // no syncsafe number: no tag TagLib would read either
        size = (size << 7) | header[i];
    }
    return 10 + size + ((header[5] & 0x10) ? 10 : 0);
}

// The target of the link at path, made absolute against the link's folder.
QString linkTarget(const QByteArray& path)
{
    QByteArray target(4096, '\0');
    const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
    target.resize(length > 0 ? length : 0);
    if (!target.startsWith('/')) {
        const qsizetype slash = path.lastIndexOf('/');
        target.prepend(slash >= 0 ? path.left(slash + 1) : QByteArray());
    }
    return displayName(target);
}

// Closes a file descriptor when it goes.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The folder's path without links, '/' at its end, for comparing folders.
QString canonicalFolder(const QString& folder)
{
    QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return path.endsWith(u'/') ? path : path + u'/';
}

// Two folders that are the same, or one inside the other, would give the same tracks twice.
bool checkSourcesApart(const QList<ScanSource>& sources, QString* error)
{
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString first = canonicalFolder(sources[i].folder);
        for (qsizetype j = i + 1; j < sources.size(); ++j) {
            const QString second = canonicalFolder(sources[j].folder);
            if (first == second) {
                *error = QStringLiteral("The folders '%1' and '%2' are the same folder: give each folder once")
                             .arg(sources[i].folder, sources[j].folder);
                return false;
            }
            const bool firstInside = first.startsWith(second);
            if (firstInside || second.startsWith(first)) {
                *error = QStringLiteral("The folder '%1' lies inside '%2', which is read with all its subfolders: "
                                        "give only one of them")
                             .arg(firstInside ? sources[i].folder : sources[j].folder,
                                  firstInside ? sources[j].folder : sources[i].folder);
                return false;
            }
        }
    }
    return true;
}

} // namespace

QString durationText(qint64 milliseconds)
{
    const qint64 seconds = (std::max<qint64>(milliseconds, 0) + 500) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

NameParts namePartsFromFileName(const QString& fileName)
{
    QString stem = QFileInfo(fileName).fileName();
    const qsizetype dot = stem.lastIndexOf(u'.');
    if (dot > 0)
        stem.truncate(dot);
    const qsizetype dash = stem.indexOf(QLatin1String(" - "));
    if (dash < 0)
        return {QString(), stem.trimmed()};
    const QString artist = stem.left(dash).trimmed();
    const QString title = stem.mid(dash + 3).trimmed();
    return {artist.isEmpty() ? QString() : artist, title};
}

QString displayName(const QByteArray& name)
{
    QStringList parts;
    for (const QByteArray& part : name.split('/')) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8(part);
        parts.append(utf8.hasError() ? QString::fromLatin1(part) : decoded);
    }
    return parts.join(u'/');
}

QList<FoundFile> mp3FilesUnder(const QString& folder, QStringList* unreadableFolders)
{
    QList<FoundFile> files;
    QByteArray root = QFile::encodeName(folder);
    if (!root.endsWith('/'))
        root += '/';
    // Folders are walked by hand, on the names as the file system has them, so that a
    // name that is not UTF-8 is found, and a folder that may not be listed is reported
    // rather than passed over in silence; links to folders are not followed (no loops).
    QList<QByteArray> pending{QByteArray()}; // relative to root, '/' at the end
    while (!pending.isEmpty()) {
        const QByteArray relative = pending.takeLast();
        const QByteArray current = root + relative;
        DIR* dir = ::access(current.constData(), R_OK | X_OK) == 0 ? ::opendir(current.constData()) : nullptr;
        if (!dir) {
            if (unreadableFolders) {
                QString shown = displayName(current);
                if (shown.size() > 1 && shown.endsWith(u'/'))
                    shown.chop(1);
                unreadableFolders->append(shown);
            }
            continue;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            const QByteArray path = current + name;
            struct stat link;
            if (::lstat(path.constData(), &link) != 0)
                continue;
            if (S_ISDIR(link.st_mode)) {
                pending.append(relative + name + '/');
                continue;
            }
            if (!name.toLower().endsWith(".mp3"))
                continue;
            struct stat target;
            const bool leadsSomewhere = ::stat(path.constData(), &target) == 0;
            const bool listed =
                S_ISLNK(link.st_mode) ? !leadsSomewhere || S_ISREG(target.st_mode) : S_ISREG(link.st_mode);
            if (listed)
                files.append({path, displayName(relative + name)});
        }
        ::closedir(dir);
    }
    std::sort(files.begin(), files.end(),
              [](const FoundFile& a, const FoundFile& b) { return a.relativeName < b.relativeName; });
    return files;
}

QString fileSystemLabel(const QString& device)
{
    blkid_probe probe = blkid_new_probe_from_filename(QFile::encodeName(device).constData());
    if (!probe)
        return {};
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL);
    const char* value = nullptr;
    QString label;
    if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, "LABEL", &value, nullptr) == 0 && value)
        label = QString::fromUtf8(value).trimmed();
    blkid_free_probe(probe);
    return label;
}

QString mediumLabel(const QString& folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QStorageInfo storage(root);
    if (root.isEmpty() || !storage.isValid() || storage.rootPath() != root || root == QLatin1String("/"))
        return {};
    // The desktop's name, from the labels the device manager lists.
    const QString label = storage.name().trimmed();
    if (!label.isEmpty())
        return label;
    // Without a device manager: the label in the file system's own header, when the
    // device may be read (a CD drive usually may; a disk's partition only by root).
    const QByteArray device = storage.device();
    return device.startsWith('/') ? fileSystemLabel(QFile::decodeName(device)) : QString();
}

QString defaultVolume(const QString& folder)
{
    const QString label = mediumLabel(folder);
    return label.isEmpty() ? QFileInfo(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())).fileName() : label;
}

std::optional<Record> readTrack(const QByteArray& path, const QString& relativeName, const QString& volume,
                                const QString& disk, QString* error, const std::function<bool()>& stop)
{
    struct stat link;
    struct stat info;
    if (::stat(path.constData(), &info) != 0) {
        const int why = errno;
        if (::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
            *error = why == ELOOP ? QStringLiteral("is a link that never reaches a file: the links lead round in a "
                                                   "loop ('%1')")
                                        .arg(linkTarget(path))
                                  : QStringLiteral("is a link to nothing ('%1' does not exist)").arg(linkTarget(path));
        } else {
            *error = QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(why));
        }
        return std::nullopt;
    }
    FileDescriptor file{::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) {
        *error = QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *error = QStringLiteral("is not a plain file");
        return std::nullopt;
    }

    const qint64 size = info.st_size;
    const qint64 tag = id3v2Size(file.fd);
    std::vector<FileRanges::Range> ranges{{0, std::min(tag, kMaxTagBytes)},
                                          {tag, tag + kFrameSearchBytes},
                                          {std::max<qint64>(0, size - kTailBytes), size}};
    FileRanges stream(file.fd, path, size, std::move(ranges), stop);
    TagLib::MPEG::File mpeg(&stream, TagLib::ID3v2::FrameFactory::instance(), true, TagLib::AudioProperties::Average);
    if (stop && stop()) {
        *error = scanStoppedMessage();
        return std::nullopt;
    }
    const TagLib::MPEG::Properties* audio = mpeg.isValid() ? mpeg.audioProperties() : nullptr;
    if (!audio || mpeg.firstFrameOffset() < 0 || audio->sampleRate() <= 0 || audio->bitrate() <= 0 ||
        audio->layer() < 1 || audio->layer() > 3) {
        *error = QStringLiteral("holds no MPEG audio");
        return std::nullopt;
    }

    Record r;
    r[Volume] = volume;
    r[Disk] = disk;
    r[FileName] = relativeName;
    r[Filesize] = QString::number(size);
    r[Duration] = durationText(audio->lengthInMilliseconds());
    r[Bitrate] = QString::number(audio->bitrate());
    r[Frequency] = QString::number(audio->sampleRate());
    r[Layer] = QString::number(audio->layer());
    if (const TagLib::Tag* tags = mpeg.tag()) {
        r[ID3Artist] = tagText(tags->artist());
        r[ID3Title] = tagText(tags->title());
        r[ID3Album] = tagText(tags->album());
        r[ID3Year] = tags->year() > 0 ? QString::number(tags->year()) : QString();
        r[ID3Comment] = tagText(tags->comment());
    }
    const NameParts fromName = namePartsFromFileName(relativeName);
    r[Artist] = r[ID3Artist].isNull() ? fromName.artist : r[ID3Artist];
    r[Title] = r[ID3Title].isNull() ? fromName.title : r[ID3Title];
    return r;
}

QString scanStoppedMessage()
{
    return QStringLiteral("The scan was stopped");
}

bool scanIntoCatalogue(const QList<ScanSource>& sources, const QString& dbPath, const ScanCallbacks& callbacks,
                       ScanResult* result, QString* error)
{
    *result = {};
    const auto stopped = [&] {
        if (!callbacks.stopRequested || !callbacks.stopRequested())
            return false;
        *error = scanStoppedMessage();
        return true;
    };
    for (const ScanSource& source : sources) {
        const QFileInfo folder(source.folder);
        if (!folder.isDir()) {
            *error = folder.exists() ? QStringLiteral("'%1' is not a folder").arg(source.folder)
                                     : QStringLiteral("The folder '%1' does not exist").arg(source.folder);
            return false;
        }
    }
    if (!checkSourcesApart(sources, error))
        return false;
    const QFileInfo target(dbPath);
    if (target.exists() && !target.isFile()) {
        *error = QStringLiteral("The catalogue '%1' is not a file").arg(dbPath);
        return false;
    }
    if (!target.exists() && !target.absoluteDir().exists()) {
        *error = QStringLiteral("Cannot create the catalogue '%1': its folder does not exist").arg(dbPath);
        return false;
    }
    removeStaleTemporaries(dbPath);
    if (target.exists() && !checkCatalogueTable(dbPath, error))
        return false;

    QList<QList<FoundFile>> files;
    for (const ScanSource& source : sources) {
        QStringList unreadable;
        files.append(mp3FilesUnder(source.folder, &unreadable));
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
        for (const FoundFile& file : std::as_const(files[s])) {
            if (stopped())
                return false;
            QString why;
            const std::optional<Record> record = readTrack(file.path, file.relativeName, sources[s].volume,
                                                           sources[s].disk, &why, callbacks.stopRequested);
            if (stopped())
                return false;
            if (record) {
                records.append(*record);
            } else {
                const QString message = displayName(file.path) + QStringLiteral(": ") + why;
                result->skipped.append(message);
                if (callbacks.skipped)
                    callbacks.skipped(message);
            }
            ++done;
            if (callbacks.progress)
                callbacks.progress(done, result->filesFound - done);
        }
    }
    // A volume and disk that would be left without a track is not replaced: an empty
    // folder (a medium that is not mounted) must not wipe out its records.
    for (const ScanSource& source : sources) {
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
        for (qsizetype i = 0; ok && i < records.size(); ++i) {
            if (stopped())
                return false;
            ok = writer.add(records[i]);
        }
        if (!ok || !writer.commit()) {
            *error = writer.errorString();
            return false;
        }
        result->recordsWritten = records.size();
        return true;
    }
    return replaceInCatalogue(dbPath, sources, records, callbacks.stopRequested, result, error);
}

} // namespace tarnwick::scan
