/*
 * Builds the catalogue's fixed SELECT statements and the one composed from the volume and disk
 * choice. The database, volume and disk names always go through quoted().
 */
#include "catalogue/Statements.h"

namespace tarnwick::statements {

QString quoted(const QString& text)
{
    QString inner = text;
    // For a"b the result is "a""b", so a double quote inside the text does not end the literal.
    inner.replace(u'"', QLatin1String("\"\""));
    return u'"' + inner + u'"';
}

QString initialStatement(const QString& db)
{
    return QStringLiteral("SELECT * FROM ") + quoted(db) + QStringLiteral(" ORDER BY Artist");
}

QString volumeStatement(const QString& db)
{
    return QStringLiteral("SELECT DISTINCT Volume FROM ") + quoted(db) + QStringLiteral(" ORDER BY Volume");
}

QString diskStatement(const QString& db, const QString& volume)
{
    return QStringLiteral("SELECT Volume,Disk,Artist,Title FROM ") + quoted(db) + QStringLiteral(" WHERE Volume=") +
           quoted(volume) + QStringLiteral(" ORDER BY Volume,Disk");
}

QString composedStatement(const QString& db, const Choice& choice)
{
    QString sql = QStringLiteral("SELECT Volume,Disk,Artist,Title FROM ") + quoted(db);
    // The disk filter sits inside the volume branch, so with all volumes chosen the disk choice is
    // ignored.
    if (!choice.allVolumes) {
        sql += QStringLiteral(" WHERE Volume=") + quoted(choice.volume);
        if (!choice.allDisks)
            sql += QStringLiteral(" AND Disk=") + quoted(choice.disk);
    }
    if (choice.sortOnArtist)
        sql += QStringLiteral(" ORDER BY Artist");
    return sql;
}

} // namespace tarnwick::statements
