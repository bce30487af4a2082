#pragma once

#include "catalogue/Statements.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tarnwick {

class CatalogueQuery;

// The main window's choice of catalogue, volume and disk, without the window: which
// catalogue is active, its volume and disk lists, and the statement composed from the
// choice. Every statement runs through the one query of the window.
class CatalogueChoice {
public:
    // activeDatabase: where the choice keeps the active database (the window's shared
    // state).
    CatalogueChoice(CatalogueQuery& query, QString& activeDatabase);
    ~CatalogueChoice();

    // The active database: the full path of the catalogue table every statement names.
    QString activeDatabase() const { return m_database; }
    void setActiveDatabase(const QString& path) { m_database = path; }
    // " [Active Database: <path>]", the caption of the title strip.
    QString caption() const;

    // The volume list of the active database ("All Volumes" first). False with the
    // engine's message in *error when it cannot be read.
    bool volumes(QStringList* entries, QString* error) const;
    // Whether the active database can be read as volumes() reads it, without reading the
    // list: the catalogue is opened and the volume statement prepared (which finds a
    // missing file, a file that is no database and a table without the catalogue's
    // fields, with the messages volumes() gives), then let go unrun.
    bool readable(QString* error) const;
    // The volume list of the active database read in the background, on a query of its
    // own: the catalogue is opened and the volume statement prepared before
    // startVolumes() returns (false with the message volumes() would give), and the
    // records are read on a worker meanwhile.
    bool startVolumes(QString* error);
    // Started and not taken yet.
    bool volumesPending() const { return bool(m_volumes); }
    // Its records are all there: takeVolumes() does not wait.
    bool volumesReady() const;
    // The list started by startVolumes(), waiting for it when needed; false with the
    // message volumes() would give. The query is let go either way.
    bool takeVolumes(QStringList* entries, QString* error);
    // Called while takeVolumes() waits (see CatalogueQuery::setProgressHandler).
    void setVolumesProgress(std::function<bool()> handler) { m_volumesProgress = std::move(handler); }

    // The disk list of one listed volume ("All Disks" first).
    bool disks(const QString& volume, QStringList* entries, QString* error) const;
    // Makes the catalogue at path the active one, with its volume list (or, when entries
    // is null, only found readable()). The new catalogue must be readable first: when it
    // is not, the active catalogue and the query's folder stay as they were and *error
    // tells why.
    bool switchTo(const QString& path, QStringList* entries, QString* error);

    QString composed(const statements::Choice& choice) const;

private:
    QString volumeError(const QString& reason) const;

    CatalogueQuery& m_query;
    QString& m_database;
    std::unique_ptr<CatalogueQuery> m_volumes;
    std::function<bool()> m_volumesProgress;
};

} // namespace tarnwick
