/*
 * Maps each catalogue field to its table name and SQL type, and picks which table of an attached
 * SQLite file is read. fieldNames builds on fieldName in enum order, and sqlType builds on
 * holdsWholeNumbers. listTables reads a schema's table names, which tableToRead then matches
 * against the file's base name.
 */
#include "catalogue/CatalogueSchema.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace tarnwick::catalogue {

QString fieldName(Field field)
{
    static const std::array<QString, FieldCount> names{
        QStringLiteral("Volume"),   QStringLiteral("Disk"),      QStringLiteral("Artist"),
        QStringLiteral("Title"),    QStringLiteral("FileName"),  QStringLiteral("Filesize"),
        QStringLiteral("Duration"), QStringLiteral("Bitrate"),   QStringLiteral("Frequency"),
        QStringLiteral("Layer"),    QStringLiteral("ID3Artist"), QStringLiteral("ID3Title"),
        QStringLiteral("ID3Album"), QStringLiteral("ID3Year"),   QStringLiteral("ID3Comment")};
    // An index outside 0 to FieldCount-1, FieldCount itself included, gives a null QString instead
    // of reading past the array.
    return field >= 0 && field < FieldCount ? names[field] : QString();
}

QStringList fieldNames()
{
    QStringList names;
    for (int i = 0; i < FieldCount; ++i)
        names.append(fieldName(Field(i)));
    return names;
}

bool holdsWholeNumbers(Field field)
{
    return field == Filesize;
}

QString sqlType(Field field)
{
    return holdsWholeNumbers(field) ? QStringLiteral("INTEGER") : QStringLiteral("TEXT");
}

QString tableNameFor(const QString& path)
{
    // completeBaseName keeps every dot but the last: /music/my.data.db gives the table my.data.
    return QFileInfo(path).completeBaseName();
}

bool listTables(sqlite3* db, QStringList* tables, const QString& schemaName)
{
    // The underscore is escaped so that LIKE matches it literally; unescaped it is a one-character
    // wildcard and would also hide a table such as sqliteXlog. schemaName goes into the text
    // unquoted.
    const QByteArray sql = (QStringLiteral("SELECT name FROM ") + schemaName +
                            QStringLiteral(".sqlite_schema WHERE type='table' AND name NOT LIKE 'sqlite\\_%' "
                                           "ESCAPE '\\' ORDER BY rowid"))
                               .toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        // sqlite3_finalize accepts the null statement that a failed prepare leaves.
        sqlite3_finalize(st);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        tables->append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
    // Any step result other than SQLITE_DONE, a busy database or an error, reports failure even
    // though the names read so far stay appended to tables.
    return rc == SQLITE_DONE;
}

QString tableToRead(const QStringList& tables, const QString& path)
{
    const QString wanted = tableNameFor(path);
    // SQLite folds only ASCII letters in names, so "CAFÉ" and "café" can both be there:
    // the one written as the file is named comes first.
    if (tables.contains(wanted))
        return wanted;
    for (const QString& table : tables) {
        if (table.compare(wanted, Qt::CaseInsensitive) == 0)
            return table;
    }
    // Example: tables {a, b} for data.db give an empty name, while tables {x} give x whatever the
    // file is called.
    return tables.size() == 1 ? tables.first() : QString();
}

} // namespace tarnwick::catalogue
