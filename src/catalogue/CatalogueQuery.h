#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace tarnwick {

// The query object through which every statement runs over a catalogue table.
// A catalogue is an SQLite database file, named in a statement by its full path in
// double quotes (FROM "/music/data.db"); the local dialect is translated (LocalSql.h)
// and each named file is attached read-only for the life of the open result. The
// connection is query-only: no statement can change a catalogue.
//
// Usage: close(); setStatement(sql); if (!open()) show errorString(); then walk with
// eof()/next() and read fields of the current record.
//
// Every statement runs on a worker thread of its own, over a connection of its own:
// the worker steps it and hands the records over in batches. The calling thread only
// waits for records, and while it waits it calls the progress handler every few
// milliseconds, so a window stays live however long SQLite sorts or counts. A stop
// (interrupt() or the progress handler) is honoured at once: the call returns, and the
// worker, told to stop, ends on its own.
class CatalogueQuery {
public:
    CatalogueQuery();
    ~CatalogueQuery();
    CatalogueQuery(const CatalogueQuery&) = delete;
    CatalogueQuery& operator=(const CatalogueQuery&) = delete;

    void close();
    bool isOpen() const;

    // Clears the statement text and adds sql as its one line. Closes an open result.
    void setStatement(const QString& sql);
    QString statement() const;

    // The folder against which relative table paths are resolved; empty means the
    // current folder.
    void setDatabaseFolder(const QString& folder);
    QString databaseFolder() const;

    // The fields the caller reads. When the statement is one SELECT whose result holds
    // each of them once, it runs narrowed to them (localsql::narrowedTo): the result
    // then holds only these fields, in this order, with the same records in the same
    // order. Empty (the default): the result as the statement gives it.
    void setFieldsRead(const QStringList& fields);
    // Reads only the first `rows` records of the statement (0: all). A statement that
    // cannot be limited so (localsql::firstRecords) fails to open.
    void setRecordLimit(int rows);

    // Starts the statement on its worker without waiting; open() then waits for it.
    // Returns false when it cannot start (errorString()); open() then fails the same way.
    bool start();
    // Starts counting the records on a worker of its own, beside the statement; the
    // next recordCount() takes that count. Only after start() or open().
    void startCounting();

    // After start(): waits until SQLite has prepared the statement (the catalogues
    // attached, its fields known), not for its records. False with errorString() when
    // it cannot run; open() then fails the same way.
    bool waitUntilPrepared();
    // After start(): every record has been handed over (or the statement failed), so
    // open() and next() no longer wait for the engine.
    bool isComplete() const;

    // Executes the statement and opens its result at the first record. On failure
    // returns false; errorString() then holds the engine's message (SQLite's own, with
    // the file's path where a catalogue cannot be opened). Only statements that read
    // records run: any other is refused with "not authorized".
    bool open();
    QString errorString() const;

    bool eof() const;
    // Moves one record on. Returns false (with errorString()) when the engine fails
    // mid-result; eof() is then true. At the end it does nothing and returns true.
    bool next();

    QStringList fieldNames() const;
    // Field position by name, compared without regard to case; -1 when absent.
    int fieldIndex(const QString& name) const;
    // Field of the current record as text; NULL and a missing field read as "".
    QString fieldAsText(const QString& name) const;
    QString textAt(int index) const;
    // Field of the current record as a value; NULL gives an invalid QVariant.
    QVariant fieldValue(const QString& name) const;
    QVariant valueAt(int index) const;

    // Number of records of the open result (counted on first use; -1 on error).
    qint64 recordCount();

    // Called now and then while open(), next() and recordCount() wait for the engine
    // (every few milliseconds, also while it sorts or counts), so that the caller can
    // keep its window live. Returning true stops the running
    // statement: the call then fails with wasInterrupted() true.
    using ProgressHandler = std::function<bool()>;
    void setProgressHandler(ProgressHandler handler);
    ProgressHandler progressHandler() const;
    // Stops the statement running now, from any thread or from the progress handler;
    // the next call that starts one runs normally.
    void interrupt();
    // The last failure was a stop asked for by interrupt() or the progress handler.
    bool wasInterrupted() const;
    // 1-based position of the current record; 0 when no result is open or the result
    // is empty. Past the last record it keeps the last record's number.
    qint64 recordNumber() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tarnwick
