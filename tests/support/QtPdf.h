#pragma once

#include <QString>

namespace tarnwick {
struct PageSet;
}

namespace tarnwick::test {

// The pages as Qt's own PDF engine writes them (QPdfWriter at 1200 dpi, every page
// painted by PageRenderer): the reference the PDF writer's pages are compared with.
bool writeQtPdf(const PageSet& pages, const QString& path);

// Pixels of page (from 1) that differ by more than anti-aliasing between two PDFs rendered
// by poppler at dpi (the PNGs go to folder); -1 when either cannot be rendered or their
// sizes differ. With shrink > 1 both renderings are first scaled down by that factor
// (averaging): glyphs of one outline in two font formats are hinted and anti-aliased
// differently at small sizes, a glyph in another place still differs.
int differentPixels(const QString& first, const QString& second, int page, const QString& folder, int dpi = 100,
                    int shrink = 1);

} // namespace tarnwick::test
