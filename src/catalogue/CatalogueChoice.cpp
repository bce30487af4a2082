#include "catalogue/CatalogueChoice.h"

#include "catalogue/CatalogueLists.h"
#include "catalogue/CatalogueQuery.h"

#include <QDir>
#include <QFileInfo>

namespace tarnwick {

QString CatalogueChoice::caption() const
{
    return QStringLiteral(" [Active Database: ") + m_database + u']';
}

bool CatalogueChoice::volumes(QStringList* entries, QString* error) const
{
    if (readVolumeList(m_query, m_database, entries))
        return true;
    if (error) {
        // A file that opens but is no catalogue ("no such column: Volume") is named too.
        *error = m_query.errorString();
        if (!error->contains(QDir::toNativeSeparators(m_database)))
            *error =
                QStringLiteral("Cannot read the catalogue '%1': %2").arg(QDir::toNativeSeparators(m_database), *error);
    }
    return false;
}

bool CatalogueChoice::disks(const QString& volume, QStringList* entries, QString* error) const
{
    m_query.close();
    m_query.setStatement(QString());
    if (readDiskList(m_query, m_database, volume, entries))
        return true;
    if (error)
        *error = m_query.errorString();
    return false;
}

bool CatalogueChoice::switchTo(const QString& path, QStringList* entries, QString* error)
{
    const QString previousDatabase = m_database;
    const QString previousFolder = m_query.databaseFolder();
    m_query.close();
    m_query.setDatabaseFolder(QFileInfo(path).absolutePath());
    m_database = path;
    if (volumes(entries, error))
        return true;
    m_database = previousDatabase;
    m_query.close();
    m_query.setDatabaseFolder(previousFolder);
    return false;
}

QString CatalogueChoice::composed(const statements::Choice& choice) const
{
    return statements::composedStatement(m_database, choice);
}

} // namespace tarnwick
