/*
 * Decides how the program and the scanner open a catalogue file without writing to it, and turns
 * SQLite's refusals into advice. notAFileReason rejects paths SQLite cannot safely open.
 * readOnlyAddress reads the file header to pick between a plain read-only URI, an immutable one,
 * or refusal. failureReason swaps the URI for the path in SQLite's message and rewrites the
 * journal, log and lock cases as instructions.
 */
#include "catalogue/CatalogueFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

namespace tarnwick::cataloguefile {

namespace {

// The file's header says the write-ahead-log mode: its read and write versions are 2.
bool inWalMode(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A file shorter than 20 bytes (empty or cut short) counts as not in write-ahead-log mode, so
    // it gets the plain read-only address.
    const QByteArray header = file.read(20);
    return header.size() == 20 && header.startsWith(QByteArrayLiteral("SQLite format 3\0")) && header[18] == 2 &&
           header[19] == 2;
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

const char kRunScan[] = "run tarnwick-scan into it again, which does so before it writes";

} // namespace

void waitWhileBusy(sqlite3* db)
{
    sqlite3_busy_timeout(db, kBusyWaitMilliseconds);
}

QString notAFileReason(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return QStringLiteral("the file does not exist");
    if (file.isDir())
        return QStringLiteral("it is a folder");
    if (!file.isFile())
        return QStringLiteral("it is not a plain file (a device, a pipe or a socket)");
    return QString();
}

QString readOnlyAddress(const QString& path, QString* reason)
{
    // Percent-encoding every character but '/' keeps a '?' or '#' in a file name from ending the
    // path part of the URI.
    const QString address = QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
    if (!inWalMode(path))
        return address + QStringLiteral("?mode=ro");
    const QFileInfo log(path + QStringLiteral("-wal"));
    const QFileInfo index(path + QStringLiteral("-shm"));
    // With both the log and its index present, a read-only opening can take in the log's changes
    // through the existing index.
    if (log.exists() && index.exists())
        return address + QStringLiteral("?mode=ro");
    // With no log, or an empty one, everything is in the file itself, so immutable=1 keeps SQLite
    // from creating the log and index.
    if (!log.exists() || log.size() == 0)
        return address + QStringLiteral("?mode=ro&immutable=1");
    *reason = QStringLiteral("its write-ahead log '%1' holds changes that only a program that may write the "
                             "catalogue can take in, as the log's index '%2' is missing: %3")
                  .arg(native(log.filePath()), native(index.filePath()), QLatin1String(kRunScan));
    // A log with content but no index: the empty result tells the caller to fail with *reason.
    return QString();
}

QString failureReason(sqlite3* db, const QString& path, const QString& address)
{
    if (!db)
        return QStringLiteral("out of memory");
    const int code = sqlite3_extended_errcode(db);
    QString message = QString::fromUtf8(sqlite3_errmsg(db));
    // SQLite names the URI it was given; the user knows the path.
    if (!address.isEmpty())
        message.replace(address, native(path));
    switch (code) {
    case SQLITE_READONLY_ROLLBACK:
        return QStringLiteral("a write to it was cut off (a scan stopped during its commit, say) and left its journal "
                              "'%1' beside it; only a program that may write the catalogue can roll that write back: "
                              "%2")
            .arg(native(path + QStringLiteral("-journal")), QLatin1String(kRunScan));
    case SQLITE_READONLY_RECOVERY:
    case SQLITE_READONLY_CANTINIT:
    case SQLITE_READONLY_CANTLOCK:
    case SQLITE_READONLY_DIRECTORY:
        return QStringLiteral("its write-ahead log '%1' holds changes that only a program that may write the "
                              "catalogue can take in: %2")
            .arg(native(path + QStringLiteral("-wal")), QLatin1String(kRunScan));
    default: break;
    }
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
    // 0xff is 5, SQLITE_BUSY.
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
        return QStringLiteral("another program is using it (%1)").arg(message);
    return message;
}

} // namespace tarnwick::cataloguefile
