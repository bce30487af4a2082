#include "catalogue/CatalogueQuery.h"

#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/LocalSql.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick {

namespace {

constexpr int kMaxAttached = 10;
// Engine steps between two looks of a worker at its stop flag: a fraction of a millisecond.
constexpr int kProgressSteps = 4000;
// While the caller waits for records, its progress handler runs this often.
constexpr auto kWaitSlice = std::chrono::milliseconds(5);
// Records handed over at once, and batches waiting at most: the worker keeps at most
// this many records ahead of the reader.
constexpr int kBatchRecords = 512;
constexpr size_t kBatchesAhead = 64;
// A batch that is not full is handed over after this long, so slow statements show
// their records as they come.
constexpr qint64 kBatchAgeMs = 20;
const QString kStopped = QStringLiteral("The statement was stopped before it finished.");

// upper() as the program's users expect it: every letter, not only ASCII ones.
void unicodeUpper(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
    const int bytes = sqlite3_value_bytes(args[0]);
    const QByteArray upper = QString::fromUtf8(text, bytes).toUpper().toUtf8();
    sqlite3_result_text(context, upper.constData(), int(upper.size()), SQLITE_TRANSIENT);
}

// While a user's statement is prepared, only reading is allowed.
int readOnlyAuthorizer(void*, int action, const char*, const char*, const char*, const char*)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    default: return SQLITE_DENY;
    }
}

QString errorText(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// Workers still running (done, or told to stop and ending); the program waits a little
// for them at its end, so none is cut off inside SQLite.
struct Workers {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    ~Workers()
    {
        std::unique_lock<std::mutex> lock(mutex);
        idle.wait_for(lock, std::chrono::seconds(5), [this] { return running == 0; });
    }
};

Workers& workers()
{
    static Workers instance;
    return instance;
}

// One field of a record as read on the worker: its SQLite type, its text as SQLite gives
// it, and for numbers and blobs the value.
struct Cell {
    QString text;
    QVariant value;
    int type = SQLITE_NULL;
};

struct Batch {
    std::vector<Cell> cells; // records one after the other
    int records = 0;
};

// One statement (or its count) on a worker thread: what the worker is given, and what
// it hands back under the mutex.
struct Run {
    enum class Mode { Records, Count };
    Mode mode = Mode::Records;
    localsql::Statement parsed;
    QStringList files;
    QStringList fieldsRead;
    int limit = 0;

    std::mutex mutex;
    std::condition_variable changed;
    sqlite3* db = nullptr; // while the worker holds its connection
    std::atomic<bool> stop = false;
    bool opened = false;
    QStringList fieldNames;
    std::deque<Batch> batches;
    bool finished = false;
    bool failed = false;
    bool interrupted = false;
    QString error;
    qint64 count = -1;

    void requestStop()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stop = true;
            if (db)
                sqlite3_interrupt(db);
        }
        changed.notify_all();
    }
};

int stopRequested(void* run)
{
    return static_cast<Run*>(run)->stop.load() ? 1 : 0;
}

// Attaches one catalogue file read-only and finds its table (catalogue::tableToRead).
// Only a plain file is attached, and nothing is written, neither the file nor one beside it.
bool attach(sqlite3* db, const QString& path, const QString& alias, QString* tableRef, QString* error)
{
    const auto cannotOpen = [&](const QString& reason) {
        *error = QStringLiteral("Cannot open the catalogue '%1': %2").arg(QDir::toNativeSeparators(path), reason);
        return false;
    };
    QString reason = cataloguefile::notAFileReason(path);
    if (!reason.isEmpty())
        return cannotOpen(reason);
    const QString address = cataloguefile::readOnlyAddress(path, &reason);
    if (address.isEmpty())
        return cannotOpen(reason);
    const QString sql = QStringLiteral("ATTACH ") + localsql::sqlLiteral(address) + QStringLiteral(" AS ") + alias;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        // SQLite names only the address it was given; the file itself usually tells why.
        const QFileInfo file(path);
        return cannotOpen(!file.exists()       ? QStringLiteral("the file does not exist")
                          : !file.isReadable() ? QStringLiteral("the file may not be read (permission denied)")
                                               : cataloguefile::failureReason(db, path, address));
    }
    QStringList tables;
    if (!catalogue::listTables(db, &tables, alias)) {
        *error = QStringLiteral("Cannot read the catalogue '%1': %2")
                     .arg(QDir::toNativeSeparators(path), cataloguefile::failureReason(db, path, address));
        return false;
    }
    const QString table = catalogue::tableToRead(tables, path);
    if (table.isEmpty()) {
        *error = tables.isEmpty()
                     ? QStringLiteral("The catalogue '%1' holds no table").arg(QDir::toNativeSeparators(path))
                     : QStringLiteral("The catalogue '%1' holds no table named '%2' and more than one other table")
                           .arg(QDir::toNativeSeparators(path), catalogue::tableNameFor(path));
        return false;
    }
    *tableRef = alias + u'.' + localsql::sqlIdentifier(table);
    return true;
}

// Prepares a statement that came from the user: the authorizer refuses everything
// but reading, and a statement SQLite reports as writing is refused as well.
sqlite3_stmt* prepareGuarded(sqlite3* db, const QString& sql, QString* error)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_set_authorizer(db, readOnlyAuthorizer, nullptr);
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &st, nullptr);
    sqlite3_set_authorizer(db, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        *error = errorText(db);
        sqlite3_finalize(st);
        return nullptr;
    }
    if (!st) {
        *error = QStringLiteral("The statement is empty");
        return nullptr;
    }
    // Anything that is not a query (REINDEX, VACUUM, ...) has no fields to read.
    if (!sqlite3_stmt_readonly(st) || sqlite3_column_count(st) == 0) {
        *error = QStringLiteral("not authorized: only statements that read records can be run");
        sqlite3_finalize(st);
        return nullptr;
    }
    return st;
}

QStringList columnNames(sqlite3_stmt* st)
{
    QStringList names;
    const int columns = sqlite3_column_count(st);
    for (int i = 0; i < columns; ++i)
        names.append(QString::fromUtf8(sqlite3_column_name(st, i)));
    return names;
}

void readRecord(sqlite3_stmt* st, int columns, Batch& batch)
{
    for (int i = 0; i < columns; ++i) {
        Cell cell;
        cell.type = sqlite3_column_type(st, i);
        switch (cell.type) {
        case SQLITE_NULL: break;
        case SQLITE_INTEGER: cell.value = QVariant(qint64(sqlite3_column_int64(st, i))); break;
        case SQLITE_FLOAT: cell.value = QVariant(sqlite3_column_double(st, i)); break;
        case SQLITE_BLOB: {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
            cell.value = QVariant(QByteArray(p, sqlite3_column_bytes(st, i)));
            break;
        }
        default: break;
        }
        if (cell.type != SQLITE_NULL) {
            // SQLite's own text of the field: integers in decimal, reals as it prints them.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            if (p)
                cell.text = QString::fromUtf8(p, sqlite3_column_bytes(st, i));
        }
        batch.cells.push_back(std::move(cell));
    }
    ++batch.records;
}

// Hands a batch to the reader, waiting while it is far enough ahead. False when told to stop.
bool handOver(Run& run, Batch& batch)
{
    {
        std::unique_lock<std::mutex> lock(run.mutex);
        run.changed.wait(lock, [&] { return run.stop.load() || run.batches.size() < kBatchesAhead; });
        if (run.stop)
            return false;
        run.batches.push_back(std::move(batch));
    }
    run.changed.notify_all();
    batch = Batch();
    return true;
}

// Steps the records of st into batches until the end, a failure or a stop.
int stepRecords(Run& run, sqlite3_stmt* st)
{
    const int columns = sqlite3_column_count(st);
    Batch batch;
    QElapsedTimer age;
    age.start();
    bool first = true;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        readRecord(st, columns, batch);
        // The first record goes at once: the reader's first page waits for it.
        if (first || batch.records >= kBatchRecords || age.elapsed() >= kBatchAgeMs) {
            first = false;
            if (!handOver(run, batch))
                return SQLITE_INTERRUPT;
            age.start();
        }
    }
    if (batch.records > 0 && !handOver(run, batch))
        return SQLITE_INTERRUPT;
    return rc;
}

// The worker: a connection of its own, the catalogues attached, the statement run.
void work(Run& run)
{
    sqlite3* db = nullptr;
    QString error;
    int rc = SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    auto failWith = [&](int code, const QString& message) {
        rc = code == SQLITE_OK ? SQLITE_ERROR : code;
        error = message;
    };

    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(":memory:", &db, flags, nullptr) != SQLITE_OK) {
        failWith(SQLITE_ERROR, QStringLiteral("Cannot start the database engine: ") + (db ? errorText(db) : QString()));
    } else {
        sqlite3_extended_result_codes(db, 1);
        cataloguefile::waitWhileBusy(db);
        sqlite3_progress_handler(db, kProgressSteps, stopRequested, &run);
        if (sqlite3_exec(db, "PRAGMA query_only=ON", nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_create_function(db, "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, unicodeUpper, nullptr,
                                    nullptr) != SQLITE_OK)
            failWith(SQLITE_ERROR, QStringLiteral("Cannot start the database engine: ") + errorText(db));
        const std::lock_guard<std::mutex> lock(run.mutex);
        run.db = db;
        if (run.stop)
            sqlite3_interrupt(db);
    }

    QStringList tableRefs;
    for (qsizetype i = 0; rc == SQLITE_OK && i < run.files.size(); ++i) {
        QString ref;
        if (attach(db, run.files.at(i), QStringLiteral("c%1").arg(i), &ref, &error))
            tableRefs.append(ref);
        else
            failWith(sqlite3_errcode(db), error);
    }
    QString sql;
    if (rc == SQLITE_OK) {
        sql = run.parsed.render(tableRefs);
        if (run.limit > 0) {
            sql = localsql::firstRecords(sql, run.limit);
            if (sql.isEmpty())
                failWith(SQLITE_ERROR, QStringLiteral("The statement cannot be limited to its first records"));
        }
    }
    if (rc == SQLITE_OK && run.mode == Run::Mode::Count) {
        // The order does not change how many records there are: count without sorting.
        const QString count =
            QStringLiteral("SELECT count(*) FROM (") + localsql::withoutFinalOrderBy(sql) + QStringLiteral("\n)");
        st = prepareGuarded(db, count, &error);
        if (!st) {
            failWith(sqlite3_errcode(db), error);
        } else {
            const int step = sqlite3_step(st);
            if (step == SQLITE_ROW) {
                const std::lock_guard<std::mutex> lock(run.mutex);
                run.count = sqlite3_column_int64(st, 0);
            } else {
                failWith(step, errorText(db));
            }
        }
    } else if (rc == SQLITE_OK) {
        st = prepareGuarded(db, sql, &error);
        QStringList names;
        if (st) {
            names = columnNames(st);
            const QString narrowed = localsql::narrowedTo(sql, names, run.fieldsRead);
            if (!narrowed.isEmpty()) {
                if (sqlite3_stmt* reduced = prepareGuarded(db, narrowed, &error)) {
                    sqlite3_finalize(st);
                    st = reduced;
                    names = columnNames(st);
                }
            }
        }
        if (!st) {
            failWith(sqlite3_errcode(db), error);
        } else {
            {
                const std::lock_guard<std::mutex> lock(run.mutex);
                run.opened = true;
                run.fieldNames = names;
            }
            run.changed.notify_all();
            const int step = stepRecords(run, st);
            if (step != SQLITE_DONE)
                failWith(step, step == SQLITE_INTERRUPT ? kStopped : errorText(db));
        }
    }

    sqlite3_finalize(st);
    {
        const std::lock_guard<std::mutex> lock(run.mutex);
        run.db = nullptr;
    }
    sqlite3_close(db); // detaches the catalogues
    {
        const std::lock_guard<std::mutex> lock(run.mutex);
        run.finished = true;
        run.failed = rc != SQLITE_OK;
        run.interrupted = (rc & 0xff) == SQLITE_INTERRUPT || run.stop;
        run.error = run.interrupted ? kStopped : error;
    }
    run.changed.notify_all();
}

void launch(const std::shared_ptr<Run>& run)
{
    Workers& all = workers();
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        ++all.running;
    }
    std::thread([run] {
        work(*run);
        // Told under the lock: the program's end may be waiting to let go of all.
        Workers& all = workers();
        const std::lock_guard<std::mutex> lock(all.mutex);
        --all.running;
        all.idle.notify_all();
    }).detach();
}

} // namespace

struct CatalogueQuery::Private {
    QString statement;
    QString folder;
    QString error;
    QStringList fieldsRead;
    int limit = 0;

    // The statement's worker and the count's, while they run; the pointers change only on
    // the query's thread, under runMutex so that interrupt() may come from any thread.
    std::mutex runMutex;
    std::shared_ptr<Run> run;
    std::shared_ptr<Run> countRun;
    std::atomic<bool> stopAsked = false;
    bool pending = false; // started, not yet opened

    QStringList fieldNames;
    Batch current;
    int row = 0; // the current record within current
    qint64 position = 0;
    qint64 count = -1;
    bool open = false;
    bool eof = true;
    bool interrupted = false;
    CatalogueQuery::ProgressHandler progress;

    bool wait(const std::shared_ptr<Run>& run, const std::function<bool(const Run&)>& ready);
    void stopRuns();
    void stopped();
    void release();
    const Cell* cell(int index) const;
    bool callProgress();
};

// Calls the progress handler; true when it asks to stop.
bool CatalogueQuery::Private::callProgress()
{
    if (progress && progress())
        stopAsked = true;
    return stopAsked;
}

// Waits until ready holds for the run (looked at under its lock), calling the progress
// handler every few milliseconds. False when a stop was asked for: the run is then told
// to stop and left to end on its own.
bool CatalogueQuery::Private::wait(const std::shared_ptr<Run>& waited, const std::function<bool(const Run&)>& ready)
{
    const std::shared_ptr<Run> keep = waited; // the handler may close the query
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(keep->mutex);
            if (!stopAsked && ready(*keep))
                return true;
            if (!stopAsked)
                keep->changed.wait_for(lock, kWaitSlice);
            if (!stopAsked && ready(*keep))
                return true;
        }
        if (stopAsked || callProgress()) {
            stopped();
            return false;
        }
    }
}

void CatalogueQuery::Private::stopRuns()
{
    std::shared_ptr<Run> a, b;
    {
        const std::lock_guard<std::mutex> lock(runMutex);
        a = run;
        b = countRun;
    }
    for (const auto& r : {a, b}) {
        if (r)
            r->requestStop();
    }
}

// A stop was asked for: the workers are told, and the call that waited fails at once.
void CatalogueQuery::Private::stopped()
{
    stopRuns();
    interrupted = true;
    error = kStopped;
    eof = true;
}

// Lets go of the workers (told to stop when still running); the last error stays.
void CatalogueQuery::Private::release()
{
    stopRuns();
    {
        const std::lock_guard<std::mutex> lock(runMutex);
        run.reset();
        countRun.reset();
    }
    pending = false;
    current = Batch();
    row = 0;
    fieldNames.clear();
    position = 0;
    count = -1;
    open = false;
    eof = true;
}

const Cell* CatalogueQuery::Private::cell(int index) const
{
    if (eof || index < 0 || index >= fieldNames.size() || row >= current.records)
        return nullptr;
    return &current.cells[size_t(row) * size_t(fieldNames.size()) + size_t(index)];
}

CatalogueQuery::CatalogueQuery() : d(std::make_unique<Private>()) {}

CatalogueQuery::~CatalogueQuery()
{
    close();
}

void CatalogueQuery::close()
{
    d->release();
}

bool CatalogueQuery::isOpen() const
{
    return d->open;
}

void CatalogueQuery::setStatement(const QString& sql)
{
    close();
    d->statement = sql;
}

QString CatalogueQuery::statement() const
{
    return d->statement;
}

void CatalogueQuery::setDatabaseFolder(const QString& folder)
{
    d->folder = folder;
}

QString CatalogueQuery::databaseFolder() const
{
    return d->folder;
}

void CatalogueQuery::setFieldsRead(const QStringList& fields)
{
    d->fieldsRead = fields;
}

void CatalogueQuery::setRecordLimit(int rows)
{
    d->limit = std::max(0, rows);
}

bool CatalogueQuery::start()
{
    close();
    d->error.clear();
    d->interrupted = false;
    d->stopAsked = false;
    auto run = std::make_shared<Run>();
    if (!run->parsed.parse(d->statement, d->folder, &d->error))
        return false;
    run->files = run->parsed.files();
    if (run->files.size() > kMaxAttached) {
        d->error = QStringLiteral("A statement can read at most %1 catalogue files").arg(kMaxAttached);
        return false;
    }
    run->fieldsRead = d->fieldsRead;
    run->limit = d->limit;
    {
        const std::lock_guard<std::mutex> lock(d->runMutex);
        d->run = run;
    }
    launch(run);
    d->pending = true;
    return true;
}

void CatalogueQuery::startCounting()
{
    if (!d->run || d->countRun || d->count >= 0)
        return;
    auto counting = std::make_shared<Run>();
    counting->mode = Run::Mode::Count;
    counting->parsed = d->run->parsed;
    counting->files = d->run->files;
    counting->limit = d->run->limit;
    {
        const std::lock_guard<std::mutex> lock(d->runMutex);
        d->countRun = counting;
    }
    launch(counting);
}

bool CatalogueQuery::waitUntilPrepared()
{
    if (!d->pending)
        return d->open;
    const std::shared_ptr<Run> run = d->run;
    if (!d->wait(run, [](const Run& r) { return r.opened || r.finished; })) {
        d->release(); // keeps the error
        return false;
    }
    const std::lock_guard<std::mutex> lock(run->mutex);
    if (run->opened)
        return true;
    d->error = run->error;
    d->interrupted = run->interrupted;
    return false;
}

bool CatalogueQuery::isComplete() const
{
    if (!d->run)
        return true;
    const std::lock_guard<std::mutex> lock(d->run->mutex);
    return d->run->finished;
}

bool CatalogueQuery::open()
{
    if (!d->pending && !start())
        return false;
    d->pending = false;
    const std::shared_ptr<Run> run = d->run;
    if (!d->wait(run, [](const Run& r) { return r.opened || r.finished; })) {
        d->release(); // keeps the error
        return false;
    }
    {
        const std::lock_guard<std::mutex> lock(run->mutex);
        if (!run->opened) {
            d->error = run->error;
            d->interrupted = run->interrupted;
        }
        d->fieldNames = run->fieldNames;
    }
    if (d->fieldNames.isEmpty()) {
        d->release();
        return false;
    }
    d->open = true;
    d->eof = false;
    d->row = -1;
    if (!next()) {
        d->release(); // keeps the error
        return false;
    }
    return true;
}

QString CatalogueQuery::errorString() const
{
    return d->error;
}

bool CatalogueQuery::eof() const
{
    return d->eof;
}

bool CatalogueQuery::next()
{
    if (d->eof)
        return true;
    if (d->stopAsked) {
        d->stopped();
        return false;
    }
    if (++d->row < d->current.records) {
        ++d->position;
        return true;
    }
    const std::shared_ptr<Run> run = d->run;
    d->current = Batch();
    d->row = 0;
    if (!d->wait(run, [](const Run& r) { return !r.batches.empty() || r.finished; }))
        return false;
    {
        const std::lock_guard<std::mutex> lock(run->mutex);
        if (!run->batches.empty()) {
            d->current = std::move(run->batches.front());
            run->batches.pop_front();
        }
    }
    run->changed.notify_all();
    if (d->current.records > 0) {
        ++d->position;
        return true;
    }
    d->eof = true;
    const std::lock_guard<std::mutex> lock(run->mutex);
    if (!run->failed)
        return true;
    d->error = run->error;
    d->interrupted = run->interrupted;
    return false;
}

QStringList CatalogueQuery::fieldNames() const
{
    return d->fieldNames;
}

int CatalogueQuery::fieldIndex(const QString& name) const
{
    for (int i = 0; i < d->fieldNames.size(); ++i) {
        if (d->fieldNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString CatalogueQuery::fieldAsText(const QString& name) const
{
    return textAt(fieldIndex(name));
}

QString CatalogueQuery::textAt(int index) const
{
    const Cell* c = d->cell(index);
    return c ? c->text : QString();
}

QVariant CatalogueQuery::fieldValue(const QString& name) const
{
    return valueAt(fieldIndex(name));
}

QVariant CatalogueQuery::valueAt(int index) const
{
    const Cell* c = d->cell(index);
    if (!c)
        return QVariant();
    return c->type == SQLITE_TEXT ? QVariant(c->text) : c->value;
}

qint64 CatalogueQuery::recordCount()
{
    if (!d->open)
        return -1;
    if (d->count >= 0)
        return d->count;
    startCounting();
    const std::shared_ptr<Run> counting = d->countRun;
    if (!counting)
        return -1;
    if (!d->wait(counting, [](const Run& r) { return r.finished; }))
        return -1;
    {
        const std::lock_guard<std::mutex> lock(counting->mutex);
        if (counting->failed) {
            d->error = counting->error;
            d->interrupted = counting->interrupted;
        } else {
            d->count = counting->count;
        }
    }
    const std::lock_guard<std::mutex> lock(d->runMutex);
    d->countRun.reset();
    return d->count;
}

void CatalogueQuery::setProgressHandler(ProgressHandler handler)
{
    d->progress = std::move(handler);
}

CatalogueQuery::ProgressHandler CatalogueQuery::progressHandler() const
{
    return d->progress;
}

void CatalogueQuery::interrupt()
{
    d->stopAsked = true;
    d->stopRuns();
}

bool CatalogueQuery::wasInterrupted() const
{
    return d->interrupted;
}

qint64 CatalogueQuery::recordNumber() const
{
    return d->open ? d->position : 0;
}

} // namespace tarnwick
