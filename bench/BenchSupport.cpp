/*
 * Helpers shared by the benchmark programs: one reads this process's peak resident memory, one
 * times a read-only SQLite walk of a statement, and one writes a generated catalogue and records
 * where it is in the settings.
 */
#include "bench/BenchSupport.h"

#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "scan/CatalogueWriter.h"

#include <QElapsedTimer>

#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>

namespace tarnwick::bench {

long peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in kilobytes here, so integer division gives whole megabytes: 307200 KB gives
    // 300.
    return usage.ru_maxrss / 1024;
}

double stepMs(const QString& db, const char* sql)
{
    sqlite3* handle = nullptr;
    sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
    QElapsedTimer t;
    // Opening the database comes before the clock starts, and closing comes after the time is
    // taken, so only prepare, step and finalize are timed.
    t.start();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(handle, sql, -1, &st, nullptr);
    qint64 bytes = 0;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            // Asking for the text converts each value to text, so the byte count that follows is
            // the length of that text.
            sqlite3_column_text(st, c);
            bytes += sqlite3_column_bytes(st, c);
        }
    }
    sqlite3_finalize(st);
    const double ms = t.nsecsElapsed() / 1e6;
    sqlite3_close(handle);
    return bytes > 0 ? ms : -1;
}

QString makeRegisteredCatalogue(const QString& folder, qint64 tracks, int volumes)
{
    const QString db = folder + QStringLiteral("/data.db");
    QString error;
    if (!scan::writeGenerated(db, tracks, volumes, true, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return {};
    }
    RegKey sibling(RegRoot::LocalMachine, kSiblingKey);
    // The folder is stored with a trailing slash and the file name is stored apart from it.
    if (!sibling.writeString(QStringLiteral("LastDatabasePath"), folder + u'/') ||
        !sibling.writeString(QStringLiteral("LastDatabase"), QStringLiteral("data.db"))) {
        std::fprintf(stderr, "%s\n", qPrintable(sibling.lastError()));
        return {};
    }
    return db;
}

} // namespace tarnwick::bench
