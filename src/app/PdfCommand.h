#pragma once

#include <QString>

namespace tarnwick {

// `tarnwick --pdf FILE`: builds the inlay of the statement start-up would put into the
// SQL box (the catalogue key's table, the stored settings and picture) without any
// window, writes its pages to FILE and returns 0; on failure prints the error and
// returns 1.
int runPdfCommand(const QString& pdfPath);

} // namespace tarnwick
