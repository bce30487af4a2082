#pragma once

#include <QString>
#include <QStringList>

namespace tarnwick {

// The printers installed on this machine, in the platform's order, and the default one.
struct InstalledPrinters {
    QStringList names;
    QString defaultName; // empty when the platform names no default
    bool isEmpty() const { return names.isEmpty(); }
};

InstalledPrinters installedPrinters();

} // namespace tarnwick
