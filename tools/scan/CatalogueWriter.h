#pragma once

#include "catalogue/CatalogueSchema.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace tarnwick::scan {

// The statement that creates a catalogue's table: every field in table order with its
// type (catalogue::sqlType). ifMissing adds IF NOT EXISTS.
QByteArray createTableStatement(const QString& table, bool ifMissing = false);

// The statement that inserts one record into the fields named (so a table with its
// fields in another order, or with more fields, takes it as well), with one parameter per
// field in table order.
QByteArray insertStatement(const QString& table);

// Binds record's fields to the parameters of an insertStatement(); a null text binds
// NULL, Filesize binds an integer. On failure *error says why (recordNumber counts from 1).
bool bindRecord(sqlite3* db, sqlite3_stmt* insert, const catalogue::Record& record, qint64 recordNumber,
                QString* error);

// Makes the catalogue at dbPath the one the program opens next: writes LastDatabasePath
// and LastDatabase to the sibling catalogue program's settings key.
bool registerCatalogue(const QString& dbPath, QString* error);

// Removes the temporary files that writers of the catalogue at path left when they were
// cut off (a scan killed while it wrote a new catalogue): the files named as a Writer
// names them that no running writer holds. Nothing else is touched. Returns how many
// were removed.
int removeStaleTemporaries(const QString& path);

// Writes one catalogue file: an SQLite database with one table named after the file
// (catalogue::tableNameFor: data.db holds table data), no index. The records go in
// within one transaction into a temporary file beside the target, which takes the
// target's name only on commit(), so a failed or abandoned write leaves nothing behind.
// The temporary file is named after the target with a mark of its own
// ("data.db.tarnwick-Ab12Cd.partial") and locked while it is written, so that one left by
// a writer that was killed is known and removed by the next (removeStaleTemporaries).
class Writer {
public:
    explicit Writer(const QString& path);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Starts the catalogue. Refuses when the file exists, unless overwrite is set.
    bool begin(bool overwrite);
    bool add(const catalogue::Record& record);
    bool commit();

    qint64 recordsWritten() const { return m_count; }
    QString errorString() const { return m_error; }

private:
    bool fail(const QString& what);
    void abandon();

    QString m_path;
    QString m_tempPath;
    int m_tempLock = -1; // the temporary file's descriptor, locked while it is written
    QString m_error;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    qint64 m_count = 0;
    bool m_overwrite = false;
};

// Writes records to a new catalogue file at path.
bool writeRecords(const QString& path, const QList<catalogue::Record>& records, bool overwrite, QString* error);

// Reads CSV text (RFC 4180, UTF-8): a header line naming the 15 fields in any order and
// any case, then one record per row. Quoted fields may hold commas, newlines and
// doubled quotes. An empty unquoted field is read as null, an empty quoted field ("")
// as empty text. sourceName names the input in error messages ("tracks.csv:12: ...").
bool parseCsv(const QByteArray& data, const QString& sourceName, QList<catalogue::Record>* records, QString* error);
bool readCsv(const QString& csvPath, QList<catalogue::Record>* records, QString* error);

// CSV file in, catalogue file out; *count gets the number of records written.
bool writeFromCsv(const QString& csvPath, const QString& dbPath, bool overwrite, QString* error,
                  qint64* count = nullptr);

// The writing of a made-up collection's artists and titles: Latin letters (plain and
// accented); Japanese (kanji and kana); or mixed, where one track in ten each is in
// Japanese, Hebrew, Arabic and Cyrillic and the rest in Latin letters.
enum class GeneratedScripts { Latin, Japanese, Mixed };

// Track index of a made-up collection of `tracks` tracks in `volumes` volumes: the same
// arguments always give the same record. About one artist per hundred tracks, with
// plain and accented names; volumes "Volume 001" ... hold a few disks each.
catalogue::Record generatedRecord(qint64 index, qint64 tracks, int volumes,
                                  GeneratedScripts scripts = GeneratedScripts::Latin);
bool writeGenerated(const QString& dbPath, qint64 tracks, int volumes, bool overwrite, QString* error,
                    GeneratedScripts scripts = GeneratedScripts::Latin);

} // namespace tarnwick::scan
