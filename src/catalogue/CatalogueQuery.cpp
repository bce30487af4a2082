#include "catalogue/CatalogueQuery.h"

#include "catalogue/LocalSql.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

namespace tarnwick {

namespace {

constexpr int kMaxAttached = 10;
// Engine steps between two calls of the progress handler: a fraction of a millisecond.
constexpr int kProgressSteps = 4000;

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

} // namespace

struct CatalogueQuery::Private {
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_stmt* countStmt = nullptr;
    QString statement;
    QString folder;
    QString error;
    QString translated;
    QStringList attached; // aliases attached for the open result
    QStringList fieldNames;
    qint64 position = 0;
    qint64 count = -1;
    bool open = false;
    bool eof = true;
    bool interrupted = false;
    CatalogueQuery::ProgressHandler progress;

    static int onProgress(void* self);
    void noteFailure(int rc);

    bool ensureConnection();
    bool attach(const QString& path, QString* tableRef);
    bool prepareGuarded(const QString& sql, sqlite3_stmt** out);
    void release();
    QString text(int index) const;
    QVariant value(int index) const;
};

int CatalogueQuery::Private::onProgress(void* self)
{
    auto* d = static_cast<Private*>(self);
    return d->progress && d->progress() ? 1 : 0;
}

// Records the engine's message for a failed call, and whether it was a stop on request.
void CatalogueQuery::Private::noteFailure(int rc)
{
    interrupted = (rc & 0xff) == SQLITE_INTERRUPT;
    error = interrupted ? QStringLiteral("The statement was stopped before it finished.") : errorText(db);
}

bool CatalogueQuery::Private::ensureConnection()
{
    if (db)
        return true;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(":memory:", &db, flags, nullptr) != SQLITE_OK) {
        error = QStringLiteral("Cannot start the database engine: ") + (db ? errorText(db) : QString());
        sqlite3_close(db);
        db = nullptr;
        return false;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_progress_handler(db, kProgressSteps, &Private::onProgress, this);
    if (sqlite3_exec(db, "PRAGMA query_only=ON", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function(db, "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, unicodeUpper, nullptr,
                                nullptr) != SQLITE_OK) {
        error = QStringLiteral("Cannot start the database engine: ") + errorText(db);
        sqlite3_close(db);
        db = nullptr;
        return false;
    }
    return true;
}

// Attaches one catalogue file read-only and finds its table: the one named as the
// file without its extension (compared without case), else its only table.
bool CatalogueQuery::Private::attach(const QString& path, QString* tableRef)
{
    if (attached.size() >= kMaxAttached) {
        error = QStringLiteral("A statement can read at most %1 catalogue files").arg(kMaxAttached);
        return false;
    }
    const QString alias = QStringLiteral("c%1").arg(attached.size());
    const QString uri =
        QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) + QStringLiteral("?mode=ro");
    const QString sql = QStringLiteral("ATTACH ") + localsql::sqlLiteral(uri) + QStringLiteral(" AS ") + alias;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = QStringLiteral("Cannot open the catalogue '%1': %2").arg(QDir::toNativeSeparators(path), errorText(db));
        return false;
    }
    attached.append(alias);

    const QString list = QStringLiteral("SELECT name FROM ") + alias +
                         QStringLiteral(".sqlite_schema WHERE type='table' AND name NOT LIKE 'sqlite\\_%' "
                                        "ESCAPE '\\' ORDER BY rowid");
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, list.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
        error = QStringLiteral("Cannot read the catalogue '%1': %2").arg(QDir::toNativeSeparators(path), errorText(db));
        sqlite3_finalize(st);
        return false;
    }
    QStringList tables;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        tables.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    if (rc != SQLITE_DONE) {
        error = QStringLiteral("Cannot read the catalogue '%1': %2").arg(QDir::toNativeSeparators(path), errorText(db));
        sqlite3_finalize(st);
        return false;
    }
    sqlite3_finalize(st);

    const QString wanted = QFileInfo(path).completeBaseName();
    QString table;
    for (const QString& t : std::as_const(tables)) {
        if (t.compare(wanted, Qt::CaseInsensitive) == 0)
            table = t;
    }
    if (table.isEmpty() && tables.size() == 1)
        table = tables.first();
    if (table.isEmpty()) {
        error = tables.isEmpty()
                    ? QStringLiteral("The catalogue '%1' holds no table").arg(QDir::toNativeSeparators(path))
                    : QStringLiteral("The catalogue '%1' holds no table named '%2' and more than one other table")
                          .arg(QDir::toNativeSeparators(path), wanted);
        return false;
    }
    *tableRef = alias + u'.' + localsql::sqlIdentifier(table);
    return true;
}

// Prepares a statement that came from the user: the authorizer refuses everything
// but reading, and a statement SQLite reports as writing is refused as well.
bool CatalogueQuery::Private::prepareGuarded(const QString& sql, sqlite3_stmt** out)
{
    sqlite3_set_authorizer(db, readOnlyAuthorizer, nullptr);
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), out, nullptr);
    sqlite3_set_authorizer(db, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        error = errorText(db);
        sqlite3_finalize(*out);
        *out = nullptr;
        return false;
    }
    if (!*out) {
        error = QStringLiteral("The statement is empty");
        return false;
    }
    // Anything that is not a query (REINDEX, VACUUM, ...) has no fields to read.
    if (!sqlite3_stmt_readonly(*out) || sqlite3_column_count(*out) == 0) {
        error = QStringLiteral("not authorized: only statements that read records can be run");
        sqlite3_finalize(*out);
        *out = nullptr;
        return false;
    }
    return true;
}

// Finalizes the statements and detaches the catalogues; the last error stays.
void CatalogueQuery::Private::release()
{
    sqlite3_finalize(stmt);
    sqlite3_finalize(countStmt);
    stmt = nullptr;
    countStmt = nullptr;
    for (const QString& alias : std::as_const(attached)) {
        const QByteArray sql = "DETACH " + alias.toLatin1();
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    }
    attached.clear();
    fieldNames.clear();
    translated.clear();
    position = 0;
    count = -1;
    open = false;
    eof = true;
}

// SQLite gives NULL as no text at all, integers in decimal, reals as it prints them.
QString CatalogueQuery::Private::text(int index) const
{
    if (eof || index < 0 || index >= fieldNames.size())
        return QString();
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt, index)) : QString();
}

QVariant CatalogueQuery::Private::value(int index) const
{
    if (eof || index < 0 || index >= fieldNames.size())
        return QVariant();
    switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(stmt, index)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt, index));
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
        return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(stmt, index)));
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, index));
        return QVariant(QByteArray(p, sqlite3_column_bytes(stmt, index)));
    }
    default: return QVariant();
    }
}

CatalogueQuery::CatalogueQuery() : d(std::make_unique<Private>()) {}

CatalogueQuery::~CatalogueQuery()
{
    close();
    sqlite3_close(d->db);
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

bool CatalogueQuery::open()
{
    close();
    d->error.clear();
    d->interrupted = false;
    if (!d->ensureConnection())
        return false;
    localsql::Statement parsed;
    if (!parsed.parse(d->statement, d->folder, &d->error))
        return false;
    const QStringList files = parsed.files();
    if (files.size() > kMaxAttached) {
        d->error = QStringLiteral("A statement can read at most %1 catalogue files").arg(kMaxAttached);
        return false;
    }
    QStringList tableRefs;
    for (const QString& file : files) {
        QString ref;
        if (!d->attach(file, &ref)) {
            d->release();
            return false;
        }
        tableRefs.append(ref);
    }
    d->translated = parsed.render(tableRefs);
    if (!d->prepareGuarded(d->translated, &d->stmt)) {
        d->release(); // keeps the error
        return false;
    }
    const int columns = sqlite3_column_count(d->stmt);
    for (int i = 0; i < columns; ++i)
        d->fieldNames.append(QString::fromUtf8(sqlite3_column_name(d->stmt, i)));
    d->open = true;
    d->eof = false;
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
    const int rc = sqlite3_step(d->stmt);
    if (rc == SQLITE_ROW) {
        ++d->position;
        return true;
    }
    d->eof = true;
    if (rc == SQLITE_DONE)
        return true;
    d->noteFailure(rc);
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
    return d->text(fieldIndex(name));
}

QString CatalogueQuery::textAt(int index) const
{
    return d->text(index);
}

QVariant CatalogueQuery::fieldValue(const QString& name) const
{
    return d->value(fieldIndex(name));
}

QVariant CatalogueQuery::valueAt(int index) const
{
    return d->value(index);
}

qint64 CatalogueQuery::recordCount()
{
    if (!d->open)
        return -1;
    if (d->count >= 0)
        return d->count;
    d->interrupted = false;
    // The order does not change how many records there are: count without sorting.
    const QString sql =
        QStringLiteral("SELECT count(*) FROM (") + localsql::withoutFinalOrderBy(d->translated) + QStringLiteral("\n)");
    if (!d->prepareGuarded(sql, &d->countStmt))
        return -1;
    const int rc = sqlite3_step(d->countStmt);
    if (rc == SQLITE_ROW)
        d->count = sqlite3_column_int64(d->countStmt, 0);
    else
        d->noteFailure(rc);
    sqlite3_finalize(d->countStmt);
    d->countStmt = nullptr;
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
    if (d->db)
        sqlite3_interrupt(d->db);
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
