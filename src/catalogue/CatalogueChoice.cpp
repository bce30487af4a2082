/*
 * Holds which catalogue file is active and reads its volume and disk lists through the shared
 * CatalogueQuery; it keeps references to that query and to the active path string. The volume list
 * can be started early on a separate query with startVolumes, checked with volumesReady and
 * collected once with takeVolumes, which reads directly when none was started. switchTo moves to
 * another file and restores the previous file and folder when the new one cannot be read.
 */
#include "catalogue/CatalogueChoice.h"

#include "catalogue/CatalogueLists.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/Statements.h"

#include <QDir>
#include <QFileInfo>

namespace tarnwick {

CatalogueChoice::CatalogueChoice(CatalogueQuery& query, QString& activeDatabase)
    : m_query(query), m_database(activeDatabase)
{
}

CatalogueChoice::~CatalogueChoice() = default;

QString CatalogueChoice::caption() const
{
    return QStringLiteral(" [Active Database: ") + m_database + u']';
}

// A file that opens but is no catalogue ("no such column: Volume") is named too.
QString CatalogueChoice::volumeError(const QString& reason) const
{
    // A reason that already names the file is returned as it is, so the path is not repeated.
    if (reason.contains(QDir::toNativeSeparators(m_database)))
        return reason;
    return QStringLiteral("Cannot read the catalogue '%1': %2").arg(QDir::toNativeSeparators(m_database), reason);
}

bool CatalogueChoice::volumes(QStringList* entries, QString* error) const
{
    if (readVolumeList(m_query, m_database, entries))
        return true;
    if (error)
        *error = volumeError(m_query.errorString());
    return false;
}

bool CatalogueChoice::readable(QString* error) const
{
    // A separate probe checks that the volume statement prepares without touching the shared
    // query.
    CatalogueQuery probe;
    probe.setDatabaseFolder(m_query.databaseFolder());
    probe.setStatement(statements::volumeStatement(m_database));
    if (probe.start() && probe.waitUntilPrepared())
        return true; // its worker is told to stop as the probe goes
    if (error)
        *error = volumeError(probe.errorString());
    return false;
}

bool CatalogueChoice::startVolumes(QString* error)
{
    m_volumes = std::make_unique<CatalogueQuery>();
    m_volumes->setDatabaseFolder(m_query.databaseFolder());
    m_volumes->setStatement(statements::volumeStatement(m_database));
    if (m_volumes->start() && m_volumes->waitUntilPrepared())
        return true;
    if (error)
        *error = volumeError(m_volumes->errorString());
    // Dropped on failure, so volumesReady reports false and takeVolumes reads the list directly.
    m_volumes.reset();
    return false;
}

bool CatalogueChoice::volumesReady() const
{
    return m_volumes && m_volumes->isComplete();
}

bool CatalogueChoice::takeVolumes(QStringList* entries, QString* error)
{
    if (!m_volumes)
        return volumes(entries, error);
    // Moved out, so the early query is used at most once; a later call reads directly.
    const std::unique_ptr<CatalogueQuery> query = std::move(m_volumes);
    query->setProgressHandler(m_volumesProgress);
    if (takeVolumeList(*query, entries))
        return true;
    if (error)
        *error = volumeError(query->errorString());
    return false;
}

bool CatalogueChoice::disks(const QString& volume, QStringList* entries, QString* error) const
{
    // The shared query is closed and its statement cleared before the disk list is read.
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
    // With entries the volume list is read; without them the file is only checked to be readable.
    if (entries ? volumes(entries, error) : readable(error)) {
        m_volumes.reset(); // the list of the catalogue left is no longer wanted
        return true;
    }
    // On failure the previous file and folder are restored, so the active catalogue is unchanged.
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
