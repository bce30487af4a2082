#include "report/export/XlsWriter.h"

namespace tarnwick {

bool XlsWriter::finish(QString* error)
{
    if (error)
        *error = QStringLiteral("not built");
    return false;
}

} // namespace tarnwick
