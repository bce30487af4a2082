#pragma once

// Placeholder for the spreadsheet writer, so that the factory builds: it writes
// nothing and always fails. The real writer replaces this pair of files.

#include "report/export/ExportWriter.h"

namespace tarnwick {

class XlsWriter : public ExportWriter {
public:
    void begin(QIODevice&) override {}
    void line(const QString&) override {}
    bool finish(QString* error) override;
};

} // namespace tarnwick
