/*
 * Builds the volume and disk picker lists by running statements through a CatalogueQuery. Each
 * list starts with its "All" entry and is stored in *entries only after every record is read. Any
 * open() or next() failure leaves *entries untouched.
 */
#include "catalogue/CatalogueLists.h"

#include "catalogue/CatalogueQuery.h"
#include "catalogue/Statements.h"

namespace tarnwick {

QString cdCountText(int volumes)
{
    return QStringLiteral(" Number of CD's: ") + QString::number(volumes) + u' ';
}

bool readVolumeList(CatalogueQuery& query, const QString& db, QStringList* entries)
{
    query.close();
    query.setStatement(statements::volumeStatement(db));
    return takeVolumeList(query, entries);
}

bool takeVolumeList(CatalogueQuery& query, QStringList* entries)
{
    // open() runs the statement and stands on the first record. An empty result is eof at once,
    // which leaves the list as only "All Volumes".
    if (!query.open())
        return false;
    QStringList list{QLatin1String(kAllVolumes)};
    const int volume = query.fieldIndex(QStringLiteral("Volume"));
    while (!query.eof()) {
        list.append(query.textAt(volume));
        if (!query.next())
            return false;
    }
    *entries = list;
    return true;
}

bool readDiskList(CatalogueQuery& query, const QString& db, const QString& volume, QStringList* entries)
{
    query.close();
    query.setStatement(statements::diskStatement(db, volume));
    if (!query.open())
        return false;
    QStringList list{QLatin1String(kAllDisks)};
    const int disk = query.fieldIndex(QStringLiteral("Disk"));
    // The statement orders by Volume,Disk, so equal disks arrive together; a disk is
    // added whenever it differs from the one added last.
    while (!query.eof()) {
        QString text = query.textAt(disk);
        // With records A, A, B the list becomes "All Disks", A, B.
        if (list.size() == 1 || text != list.constLast())
            list.append(std::move(text));
        if (!query.next())
            return false;
    }
    *entries = list;
    return true;
}

} // namespace tarnwick
