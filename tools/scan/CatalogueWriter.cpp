/*
 * Writes catalogue files as SQLite databases by building the table's CREATE and INSERT statements
 * from the catalogue's field list, binding each record's fields, and streaming the records through
 * a Writer. The Writer fills a locked temporary file beside the target and renames it over the
 * target on commit. Calls go begin, then add once per record, then commit. Any failure runs
 * abandon, which finalizes the statement, closes the database, deletes the temporary file and
 * drops its lock. removeStaleTemporaries deletes temporary files whose writer died, and
 * writeRecords, writeFromCsv and writeGenerated each drive one Writer over their records.
 */
#include "scan/CatalogueWriter.h"
#include "core/settings/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::scan {

using namespace catalogue;

namespace {

// Quotes a name as an SQL identifier and doubles any double quote inside it, so a name with quotes
// or spaces stays one identifier: my"db becomes "my""db".
QString identifier(const QString& name)
{
    QString s = name;
    s.replace(u'"', QLatin1String("\"\""));
    return u'"' + s + u'"';
}

// A writer's temporary file: the target's name, this mark, six letters or digits, the end.
const QLatin1String kTemporaryMark(".tarnwick-");
const QLatin1String kTemporaryEnd(".partial");
constexpr int kTemporaryLetters = 6;

// sizeof letters is 63 because it counts the terminating NUL, hence the -1: bounded() picks only
// among the 62 letters and digits. For "data.db" the result is like
// "data.db.tarnwick-Ab12Cd.partial", the form removeStaleTemporaries matches.
QString temporaryName(const QString& target)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString random;
    for (int i = 0; i < kTemporaryLetters; ++i)
        random += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
    return target + kTemporaryMark + random + kTemporaryEnd;
}

} // namespace

QByteArray createTableStatement(const QString& table, bool ifMissing)
{
    QStringList columns;
    for (int i = 0; i < FieldCount; ++i)
        columns.append(identifier(fieldName(Field(i))) + u' ' + sqlType(Field(i)));
    return (QStringLiteral("CREATE TABLE ") + (ifMissing ? QStringLiteral("IF NOT EXISTS ") : QString()) +
            identifier(table) + QStringLiteral(" (") + columns.join(u',') + u')')
        .toUtf8();
}

QByteArray insertStatement(const QString& table)
{
    QStringList columns;
    QStringList marks;
    for (const QString& name : fieldNames()) {
        columns.append(identifier(name));
        marks.append(QStringLiteral("?"));
    }
    return (QStringLiteral("INSERT INTO ") + identifier(table) + QStringLiteral(" (") + columns.join(u',') +
            QStringLiteral(") VALUES (") + marks.join(u',') + u')')
        .toUtf8();
}

// SQLite numbers parameters from 1, hence i + 1. Whole numbers are trimmed before parsing, so "
// 1234 " binds 1234, while "" or "12kB" fails with the field's name. SQLITE_TRANSIENT makes SQLite
// copy the text, because utf8 is destroyed at the end of each pass.
bool bindRecord(sqlite3* db, sqlite3_stmt* insert, const Record& record, qint64 recordNumber, QString* error)
{
    for (int i = 0; i < FieldCount; ++i) {
        const QString& text = record.fields[i];
        int rc;
        if (text.isNull()) {
            rc = sqlite3_bind_null(insert, i + 1);
        } else if (holdsWholeNumbers(Field(i))) {
            bool ok = false;
            const qint64 size = text.trimmed().toLongLong(&ok);
            if (!ok) {
                *error = QStringLiteral("Record %1: %2 '%3' is not a whole number")
                             .arg(QString::number(recordNumber), fieldName(Field(i)), text);
                return false;
            }
            rc = sqlite3_bind_int64(insert, i + 1, size);
        } else {
            const QByteArray utf8 = text.toUtf8();
            rc = sqlite3_bind_text(insert, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            *error = QStringLiteral("Cannot write record %1: %2")
                         .arg(recordNumber)
                         .arg(QString::fromUtf8(sqlite3_errmsg(db)));
            return false;
        }
    }
    return true;
}

// The catalogue program's key, which the main program reads to find the catalogue
// the user worked on last.
bool registerCatalogue(const QString& dbPath, QString* error)
{
    const QFileInfo info(dbPath);
    RegKey key(RegRoot::LocalMachine, QStringLiteral("Software\\Varnhold\\Dravlin"));
    // Both in one commit, which is reported as done only once both read back.
    if (!key.writeValues({{QStringLiteral("LastDatabasePath"), RegKey::stringValue(info.absolutePath() + u'/')},
                          {QStringLiteral("LastDatabase"), RegKey::stringValue(info.fileName())}})) {
        *error = key.lastError();
        return false;
    }
    return true;
}

int removeStaleTemporaries(const QString& path)
{
    // The target is made absolute, so the folder searched and the name matched are the target's
    // however path was given.
    const QFileInfo target(QFileInfo(path).absoluteFilePath());
    const QRegularExpression ours(QLatin1Char('^') + QRegularExpression::escape(target.fileName()) +
                                  QRegularExpression::escape(kTemporaryMark) +
                                  QStringLiteral("[A-Za-z0-9]{%1}").arg(kTemporaryLetters) +
                                  QRegularExpression::escape(kTemporaryEnd) + QLatin1Char('$'));
    const QDir folder = target.absoluteDir();
    int removed = 0;
    // The wildcard only narrows the listing. The expression then demands exactly six letters or
    // digits and the end mark, so a file like "data.db.tarnwick-notes" is never removed.
    for (const QString& name :
         folder.entryList({target.fileName() + kTemporaryMark + u'*'}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (!ours.match(name).hasMatch())
            continue;
        const QByteArray file = QFile::encodeName(folder.filePath(name));
        // O_NOFOLLOW refuses a link and O_NONBLOCK keeps a FIFO from blocking the open. The fstat
        // check then limits removal to regular files.
        const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info;
        // A writer that is still at work holds its lock: its file stays.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::unlink(file.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

// The absolute path is fixed at construction, so a later change of working directory does not move
// the target.
Writer::Writer(const QString& path) : m_path(QFileInfo(path).absoluteFilePath()) {}

Writer::~Writer()
{
    abandon();
}

// SQLite's message is appended only while a connection is open. The result is always false, so
// callers can write return fail(...).
bool Writer::fail(const QString& what)
{
    m_error = what;
    if (m_db)
        m_error += QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db));
    abandon();
    return false;
}

// Safe to call again: the statement and connection pointers are nulled, and finalizing or closing
// a null one does nothing in SQLite. The temporary file is deleted while its lock is still held.
void Writer::abandon()
{
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    sqlite3_close(m_db);
    m_db = nullptr;
    if (!m_tempPath.isEmpty())
        QFile::remove(m_tempPath);
    m_tempPath.clear();
    if (m_tempLock >= 0)
        ::close(m_tempLock); // after SQLite's own descriptor: closing one drops its locks
    m_tempLock = -1;
}

// All refusals happen before any file is created. The existence test is repeated in commit(),
// because the target may appear in the meantime.
bool Writer::begin(bool overwrite)
{
    abandon();
    m_count = 0;
    m_overwrite = overwrite;
    const QFileInfo target(m_path);
    const QString table = tableNameFor(m_path);
    if (table.isEmpty()) {
        m_error = QStringLiteral("'%1' has no name to give the catalogue's table").arg(m_path);
        return false;
    }
    if (target.exists() && !overwrite) {
        m_error = QStringLiteral("'%1' already exists; it is not overwritten").arg(m_path);
        return false;
    }
    if (target.exists() && !target.isFile()) {
        m_error = QStringLiteral("'%1' exists and is not a file").arg(m_path);
        return false;
    }
    removeStaleTemporaries(m_path);
    // Loops until a created and locked temporary file is held. O_EXCL makes a name clash fail with
    // EEXIST, and each retry draws a fresh name, up to about 100 attempts.
    for (int attempt = 0; m_tempLock < 0; ++attempt) {
        const QString name = temporaryName(m_path);
        const int fd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 100)
                continue;
            m_error = QStringLiteral("Cannot create a file in '%1': %2")
                          .arg(target.absolutePath(), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        // Locked at once; another writer's cleanup may have taken it in the moment between.
        // (Where the file system has no such locks, the file is written unlocked, and no
        // cleanup can lock it either.)
        const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        struct stat info;
        // Only a lock refused with EWOULDBLOCK counts as taken; other flock errors, as on file
        // systems without locks, do not. st_nlink > 0 rejects a file that another writer's cleanup
        // unlinked between the open and the lock.
        if (!taken && ::fstat(fd, &info) == 0 && info.st_nlink > 0) {
            m_tempLock = fd;
            m_tempPath = name;
        } else {
            ::close(fd);
            if (attempt >= 100) {
                m_error = QStringLiteral("Cannot create a file in '%1'").arg(target.absolutePath());
                return false;
            }
        }
    }

    // The file already exists but is empty, which SQLite opens as a new database.
    if (sqlite3_open_v2(QFile::encodeName(m_tempPath).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
        return fail(QStringLiteral("Cannot write '%1'").arg(m_tempPath));

    // The file is a temporary one until commit(): no rollback journal is needed.
    const QByteArray setup =
        "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; " + createTableStatement(table) + "; BEGIN";
    // BEGIN leaves the transaction open, so every add() goes into it until commit() runs COMMIT.
    if (sqlite3_exec(m_db, setup.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(QStringLiteral("Cannot create the table of '%1'").arg(m_path));

    const QByteArray insert = insertStatement(table);
    if (sqlite3_prepare_v2(m_db, insert.constData(), -1, &m_insert, nullptr) != SQLITE_OK)
        return fail(QStringLiteral("Cannot prepare the records of '%1'").arg(m_path));
    return true;
}

// m_insert is non-null only between a successful begin() and commit() or abandon(), so it marks a
// write in progress.
bool Writer::add(const Record& record)
{
    if (!m_insert) {
        m_error = QStringLiteral("The catalogue '%1' is not being written").arg(m_path);
        return false;
    }
    // A bind failure calls abandon() rather than fail(), so bindRecord's message is kept and not
    // overwritten.
    if (!bindRecord(m_db, m_insert, record, m_count + 1, &m_error)) {
        abandon();
        return false;
    }
    if (sqlite3_step(m_insert) != SQLITE_DONE)
        return fail(QStringLiteral("Cannot write record %1").arg(m_count + 1));
    // The reset lets the prepared statement run again. The next add() binds every parameter anew.
    sqlite3_reset(m_insert);
    ++m_count;
    return true;
}

bool Writer::commit()
{
    if (!m_insert) {
        m_error = QStringLiteral("The catalogue '%1' is not being written").arg(m_path);
        return false;
    }
    // The statement is finalized first: sqlite3_close refuses with SQLITE_BUSY while a prepared
    // statement remains.
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(QStringLiteral("Cannot complete '%1'").arg(m_path));
    if (sqlite3_close(m_db) != SQLITE_OK)
        return fail(QStringLiteral("Cannot complete '%1'").arg(m_path));
    m_db = nullptr;
    // Checked again because the target may have appeared since begin(), and rename would silently
    // replace it.
    if (!m_overwrite && QFileInfo::exists(m_path)) {
        m_error = QStringLiteral("'%1' already exists; it is not overwritten").arg(m_path);
        abandon();
        return false;
    }
    // The temporary file was created 0600. It is widened to owner read-write and everyone read
    // before it takes the target's name.
    QFile::setPermissions(m_tempPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                          QFileDevice::ReadOther);
    // The temporary file lies in the target's folder, so this POSIX rename replaces the target in
    // one step: readers see the old catalogue or the new one, never a partial file.
    if (std::rename(QFile::encodeName(m_tempPath).constData(), QFile::encodeName(m_path).constData()) != 0) {
        m_error = QStringLiteral("Cannot write '%1': %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        abandon();
        return false;
    }
    // Clearing the path first keeps the destructor's abandon() from deleting anything under the
    // old temporary name.
    m_tempPath.clear();
    ::close(m_tempLock);
    m_tempLock = -1;
    return true;
}

// Stops at the first failure. If commit() is never reached, the Writer's destructor discards the
// temporary file.
bool writeRecords(const QString& path, const QList<Record>& records, bool overwrite, QString* error)
{
    Writer writer(path);
    bool ok = writer.begin(overwrite);
    for (qsizetype i = 0; ok && i < records.size(); ++i)
        ok = writer.add(records[i]);
    ok = ok && writer.commit();
    if (!ok && error)
        *error = writer.errorString();
    return ok;
}

bool writeFromCsv(const QString& csvPath, const QString& dbPath, bool overwrite, QString* error, qint64* count)
{
    QList<Record> records;
    if (!readCsv(csvPath, &records, error))
        return false;
    if (!writeRecords(dbPath, records, overwrite, error))
        return false;
    // *count is set only on success; after a failure it is left as it was.
    if (count)
        *count = records.size();
    return true;
}

// Each record is generated just before it is added, so a large collection is never held in memory
// at once.
bool writeGenerated(const QString& dbPath, qint64 tracks, int volumes, bool overwrite, QString* error,
                    GeneratedScripts scripts)
{
    Writer writer(dbPath);
    bool ok = writer.begin(overwrite);
    for (qint64 i = 0; ok && i < tracks; ++i)
        ok = writer.add(generatedRecord(i, tracks, volumes, scripts));
    ok = ok && writer.commit();
    if (!ok && error)
        *error = writer.errorString();
    return ok;
}

} // namespace tarnwick::scan
