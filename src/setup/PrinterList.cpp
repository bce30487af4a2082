#include "PrinterList.h"

#include <QPrinterInfo>

namespace tarnwick {

InstalledPrinters installedPrinters()
{
    InstalledPrinters result;
    result.names = QPrinterInfo::availablePrinterNames();
    if (!result.names.isEmpty()) {
        result.defaultName = QPrinterInfo::defaultPrinterName();
        if (result.defaultName.isEmpty())
            result.defaultName = result.names.constFirst();
    }
    return result;
}

} // namespace tarnwick
