/*
 * Test helpers for settings folders, catalogue files, SQLite queries and file-open counts. Each
 * TempSettingsHome registers in one process-wide LiveHomes record, so XDG_CONFIG_HOME follows the
 * newest live home and returns to its earlier state when the last one ends. writeCatalogue fills
 * short TrackRow lists out into full records for scan::writeRecords, and TempCatalogue writes one
 * into its own temporary folder. sqliteRows and copyWithCutOffWrite work on catalogue files
 * directly through the SQLite C API. FileOpenCounter reads inotify events for one file.
 */
#include "support/TestSupport.h"

#include "scan/CatalogueWriter.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

namespace tarnwick::test {

namespace {
// The homes alive in this process, the newest last, and XDG_CONFIG_HOME as it was
// before the first of them. A home may end before a newer one (a test replaces the
// home it holds with a new one): the variable then stays at the newest home, and only
// the end of the last home gives back the value from before.
struct LiveHomes {
    // Registration order matters: last() is the home the variable must name.
    QList<const TempSettingsHome*> homes;
    bool hadOriginal = false;
    QByteArray original;
};

LiveHomes& liveHomes()
{
    // Built on first use, so its initialisation does not depend on the order of other statics.
    static LiveHomes live;
    return live;
}
} // namespace

TempSettingsHome::TempSettingsHome()
{
    LiveHomes& live = liveHomes();
    // Only the first home saves the earlier value; a later home would otherwise save a temporary
    // folder as the original.
    if (live.homes.isEmpty()) {
        live.hadOriginal = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        live.original = qgetenv("XDG_CONFIG_HOME");
    }
    live.homes.append(this);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
}

TempSettingsHome::~TempSettingsHome()
{
    LiveHomes& live = liveHomes();
    // Homes are removed wherever they sit, since they may end out of order: with homes A then B,
    // ending A leaves the variable at B.
    live.homes.removeOne(this);
    if (!live.homes.isEmpty())
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(live.homes.last()->configHome()));
    else if (live.hadOriginal)
        qputenv("XDG_CONFIG_HOME", live.original);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

QString TempSettingsHome::settingsFolder() const
{
    return m_dir.path() + QStringLiteral("/Varnhold");
}

void TempSettingsHome::writeFile(const QString& fileName, const QByteArray& content) const
{
    // Makes the folder on demand, since the settings store may not have created it yet.
    QDir().mkpath(settingsFolder());
    QFile f(settingsFolder() + u'/' + fileName);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
}

QByteArray TempSettingsHome::readFile(const QString& fileName) const
{
    QFile f(settingsFolder() + u'/' + fileName);
    // A missing or unreadable file reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray fileDigest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

bool writeCatalogue(const QString& path, const QList<TrackRow>& rows, QString* error)
{
    QList<catalogue::Record> records;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const TrackRow& row = rows[i];
        catalogue::Record r;
        r[catalogue::Volume] = row.volume;
        r[catalogue::Disk] = row.disk;
        r[catalogue::Artist] = row.artist;
        r[catalogue::Title] = row.title;
        // Values built from the index keep records distinct: row 0 gets /music/track1.mp3, size
        // 3000000 and duration 3:00, while row 61 gets track62, 3000061 and 3:01 (61 % 60, padded
        // to two digits).
        r[catalogue::FileName] = QStringLiteral("/music/track%1.mp3").arg(i + 1);
        r[catalogue::Filesize] = QString::number(3000000 + i);
        r[catalogue::Duration] = QStringLiteral("3:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
        r[catalogue::Bitrate] = QStringLiteral("192");
        r[catalogue::Frequency] = QStringLiteral("44100");
        r[catalogue::Layer] = QStringLiteral("3");
        r[catalogue::ID3Artist] = row.artist;
        r[catalogue::ID3Title] = row.title;
        records.append(r);
    }
    return scan::writeRecords(path, records, true, error);
}

TempCatalogue::TempCatalogue(const QList<TrackRow>& rows, const QString& fileName) : m_path(m_dir.filePath(fileName))
{
    // m_path is initialised from m_dir, which works only because m_dir is declared first and so
    // exists by then; reordering the members would break it.
    m_valid = m_dir.isValid() && writeCatalogue(m_path, rows, &m_error);
}

QStringList sqliteRows(const QString& path, const QString& sql)
{
    QStringList out;
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    // The read-only open leaves the file untouched, and prepare compiles only the first statement
    // of sql.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList fields;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                // sqlite3_column_text gives null for SQL NULL, shown as <null> so it differs from
                // an empty text.
                fields.append(text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
            }
            out.append(fields.join(u'|'));
        }
    } else {
        // The message comes from whichever of the open or the prepare failed.
        out.append(QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db)));
    }
    // Both calls accept null, so they run whether or not the open and the prepare succeeded.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

bool copyWithCutOffWrite(const QString& source, const QString& target, QString* error)
{
    const QString journal = source + QStringLiteral("-journal");
    const QString targetJournal = target + QStringLiteral("-journal");
    sqlite3* db = nullptr;
    QString problem;
    // A cache of a few pages spills the write into the file before its commit: the
    // journal is then complete and synced, as SQLite leaves it when it writes the file.
    const char* write = "PRAGMA journal_mode=DELETE; PRAGMA cache_size=2; BEGIN IMMEDIATE;"
                        "CREATE TABLE spill AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                        "WHERE i < 3000) SELECT i, randomblob(200) AS junk FROM n;";
    // 3000 rows of 200 random bytes, about 600 KB, is far more than a two-page cache holds, so
    // pages reach the file while the transaction is still open.
    if (sqlite3_open(QFile::encodeName(source).constData(), &db) != SQLITE_OK ||
        sqlite3_exec(db, write, nullptr, nullptr, nullptr) != SQLITE_OK) {
        problem = QStringLiteral("cannot write '%1': %2").arg(source, QString::fromUtf8(sqlite3_errmsg(db)));
    } else {
        QFile log(journal);
        const QByteArray magic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
        // A journal whose first eight bytes differ from this fixed header is not taken as
        // complete.
        if (!log.open(QIODevice::ReadOnly) || log.read(8) != magic)
            problem = QStringLiteral("the write left no complete journal '%1'").arg(journal);
        else if (!QFile::copy(source, target) || !QFile::copy(journal, targetJournal))
            problem = QStringLiteral("cannot copy '%1' and its journal to '%2'").arg(source, target);
        // The file and its journal are copied while the transaction is still open; the rollback
        // afterwards restores the source from its journal, so the source ends as it began.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    if (!problem.isEmpty() && error)
        *error = problem;
    return problem.isEmpty();
}

// IN_NONBLOCK lets take() stop when the queue is empty instead of waiting; IN_CLOEXEC keeps the
// descriptor out of child processes.
FileOpenCounter::FileOpenCounter(const QString& path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    // Opens alternate with closes, so that the queue does not fold repeated opens into one.
    if (m_fd >= 0 &&
        ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        ::close(m_fd);
        // After a failed watch the descriptor is closed, so isValid reports false and take()
        // returns 0.
        m_fd = -1;
    }
}

FileOpenCounter::~FileOpenCounter()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int FileOpenCounter::take()
{
    int count = 0;
    // The buffer is aligned for inotify_event, so the casts below read whole events.
    alignas(inotify_event) char buffer[4096];
    // Reads until the non-blocking descriptor has nothing left, so one call drains every event
    // queued since the last.
    for (ssize_t n; m_fd >= 0 && (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Only opens count; close events are read and dropped.
            count += (event->mask & IN_OPEN) ? 1 : 0;
            // Each record is the header plus len bytes of name, so the next record starts right
            // after them.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return count;
}

} // namespace tarnwick::test
