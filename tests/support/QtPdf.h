#pragma once

#include <QString>

namespace tarnwick {
struct PageSet;
}

namespace tarnwick::test {

// The pages as Qt's own PDF engine writes them (QPdfWriter at 1200 dpi, every page
// painted by PageRenderer): the reference the PDF writer's pages are compared with.
bool writeQtPdf(const PageSet& pages, const QString& path);

} // namespace tarnwick::test
