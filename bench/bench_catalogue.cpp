// Times the volume and disk list fills through the catalogue engine against the same
// statements run through SQLite's C API directly, on a generated catalogue of 100,000
// tracks in 500 volumes: the medians of at least five runs, the engine and plain SQLite
// in turns. Run by hand: bench_catalogue [repetitions]
#include "bench/Median.h"
#include "catalogue/CatalogueLists.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/Statements.h"
#include "scan/CatalogueWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

// These counts are used both to write the catalogue and to regenerate the record whose volume the
// disk list filters on.
constexpr qint64 kTracks = 100000;
constexpr int kVolumes = 500;

// The medians of two ways of doing the same thing, run in turns; -1 for a way that failed.
std::pair<double, double> mediansInTurns(int repetitions, const std::function<bool()>& one,
                                         const std::function<bool()>& other)
{
    std::vector<double> a, b;
    for (int i = 0; i < repetitions; ++i) {
        // In each repetition, one runs just before other, and the timer covers only the call
        // itself.
        for (const auto& [run, times] : {std::pair{&one, &a}, std::pair{&other, &b}}) {
            QElapsedTimer timer;
            timer.start();
            // A failed run stores -1e9, a negative time that m below turns into a -1 median for
            // that way.
            if (!(*run)())
                times->push_back(-1e9);
            else
                times->push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    const auto m = [](const std::vector<double>& t) {
        // Any failed run makes the whole median -1, rather than the median of the runs that
        // succeeded.
        return std::any_of(t.begin(), t.end(), [](double v) { return v < 0; }) ? -1.0 : tarnwick::bench::median(t);
    };
    return {m(a), m(b)};
}

// The statement as plain SQLite reads it: prepare, step, read the texts of columns
// first .. last of each row.
qint64 plainWalk(sqlite3* db, const char* sql, int first, int last)
{
    sqlite3_stmt* st = nullptr;
    // Returns -1 only when preparing fails. Otherwise it returns the summed byte lengths, which
    // can be 0.
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "plain SQLite: %s\n", sqlite3_errmsg(db));
        return -1;
    }
    qint64 bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int column = first; column <= last; ++column) {
            const unsigned char* text = sqlite3_column_text(st, column);
            // A NULL value gives a null text pointer and adds nothing.
            bytes += text ? sqlite3_column_bytes(st, column) : 0;
        }
    }
    sqlite3_finalize(st);
    return bytes;
}

// The walk a printed report makes: every record of the initial statement, the four
// listed fields of each read as text.
bool engineWalk(tarnwick::CatalogueQuery& query, const QString& db, qint64* chars)
{
    // The query object is shared with the volume and disk list fills, so the statement they left
    // open is closed before this one is set.
    query.close();
    query.setStatement(tarnwick::statements::initialStatement(db));
    if (!query.open())
        return false;
    // The indexes are looked up once by name, so the loop reads each field by position.
    const int fields[] = {query.fieldIndex(QStringLiteral("Volume")), query.fieldIndex(QStringLiteral("Disk")),
                          query.fieldIndex(QStringLiteral("Artist")), query.fieldIndex(QStringLiteral("Title"))};
    qint64 total = 0;
    while (!query.eof()) {
        for (int field : fields)
            total += query.textAt(field).size();
        // A failed next counts as a failed run, and the character total is then not stored.
        if (!query.next())
            return false;
    }
    *chars = total;
    return true;
}

void report(const char* what, double engine, double plain)
{
    // The ratio is engine over plain: 3.0 ms against 1.5 ms prints 2.00x.
    std::printf("%-22s engine %8.2f ms   plain SQLite %8.2f ms   ratio %.2fx\n", what, engine, plain, engine / plain);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The default is 7 repetitions, and a smaller number given is raised to kMinRuns.
    const int repetitions = tarnwick::bench::runsArgument(argc, argv, 1, 7);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("data.db"));
    QElapsedTimer build;
    build.start();
    QString error;
    if (!dir.isValid() || !tarnwick::scan::writeGenerated(db, kTracks, kVolumes, false, &error)) {
        std::fprintf(stderr, "cannot write the catalogue: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("catalogue of %lld tracks in %d volumes written in %.0f ms\n", static_cast<long long>(kTracks),
                kVolumes, double(build.elapsed()));

    // The volume comes from record kTracks / 2 (50000), generated with the same track and volume
    // counts as the written catalogue.
    const QString volume = tarnwick::scan::generatedRecord(kTracks / 2, kTracks, kVolumes)[tarnwick::catalogue::Volume];
    sqlite3* plain = nullptr;
    // One separate read-only connection serves every plain SQLite walk. It is opened once, so
    // opening stays out of the timings.
    if (sqlite3_open_v2(db.toUtf8().constData(), &plain, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "plain SQLite: %s\n", sqlite3_errmsg(plain));
        return 1;
    }
    const QByteArray volumeSql = QByteArrayLiteral("SELECT DISTINCT Volume FROM data ORDER BY Volume");
    const QByteArray diskSql =
        "SELECT Volume,Disk,Artist,Title FROM data WHERE Volume='" + volume.toUtf8() + "' ORDER BY Volume,Disk";
    const QByteArray allSql = QByteArrayLiteral("SELECT * FROM data ORDER BY Artist");

    tarnwick::CatalogueQuery query;
    QStringList volumes;
    QStringList disks;
    qint64 chars = 0;
    // Each pair compares an engine call with plain SQLite reading comparable columns: column 0 of
    // the distinct volumes, column 1 of the disk statement, and columns 0 to 3 for all records.
    const auto [engineVolumes, plainVolumes] = mediansInTurns(
        repetitions, [&] { return tarnwick::readVolumeList(query, db, &volumes); },
        [&] { return plainWalk(plain, volumeSql.constData(), 0, 0) >= 0; });
    const auto [engineDisks, plainDisks] = mediansInTurns(
        repetitions, [&] { return tarnwick::readDiskList(query, db, volume, &disks); },
        [&] { return plainWalk(plain, diskSql.constData(), 1, 1) >= 0; });
    const auto [engineAll, plainAll] = mediansInTurns(
        repetitions, [&] { return engineWalk(query, db, &chars); },
        [&] { return plainWalk(plain, allSql.constData(), 0, 3) >= 0; });
    query.close();
    sqlite3_close(plain);
    // A -1 median from any of the six means that at least one of its runs failed.
    if (engineVolumes < 0 || engineDisks < 0 || engineAll < 0 || plainVolumes < 0 || plainDisks < 0 || plainAll < 0) {
        std::fprintf(stderr, "a run failed: %s\n", qPrintable(query.errorString()));
        return 1;
    }

    std::printf("medians of %d runs, the engine and plain SQLite in turns\n", repetitions);
    report("volume list", engineVolumes, plainVolumes);
    std::printf("  %lld volumes listed\n", static_cast<long long>(volumes.size() - 1));
    report("disk list", engineDisks, plainDisks);
    std::printf("  %s: %lld disks listed\n", qPrintable(volume), static_cast<long long>(disks.size() - 1));
    report("all records walked", engineAll, plainAll);
    // The record count printed is kTracks, not a count taken during the walk; only the character
    // total comes from engineWalk.
    std::printf("  %lld records, 4 fields each read as text (%lld characters)\n", static_cast<long long>(kTracks),
                static_cast<long long>(chars));
    return 0;
}
