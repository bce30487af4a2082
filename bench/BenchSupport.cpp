#include "bench/BenchSupport.h"

#include "catalogue/CatalogueWriter.h"
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"

#include <sys/resource.h>

#include <cstdio>

namespace tarnwick::bench {

long peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

QString makeRegisteredCatalogue(const QString& folder, qint64 tracks, int volumes)
{
    const QString db = folder + QStringLiteral("/data.db");
    QString error;
    if (!catalogue::writeGenerated(db, tracks, volumes, true, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return {};
    }
    RegKey sibling(RegRoot::LocalMachine, kSiblingKey);
    if (!sibling.writeString(QStringLiteral("LastDatabasePath"), folder + u'/') ||
        !sibling.writeString(QStringLiteral("LastDatabase"), QStringLiteral("data.db"))) {
        std::fprintf(stderr, "%s\n", qPrintable(sibling.lastError()));
        return {};
    }
    return db;
}

} // namespace tarnwick::bench
