#include "support/QtPdf.h"

#include "report/engine/PageRenderer.h"
#include "report/engine/PageStore.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace tarnwick::test {

bool writeQtPdf(const PageSet& pages, const QString& path)
{
    QPdfWriter writer(path);
    writer.setResolution(1200);
    const QSizeF paper = pages.paperSize;
    const bool landscape = paper.width() > paper.height();
    const QPageSize size(landscape ? paper.transposed() : paper, QPageSize::Millimeter);
    writer.setPageLayout(QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    const double scale = writer.resolution() / 25.4;
    for (int page = 0; page < pages.pageCount(); ++page) {
        if (page > 0)
            writer.newPage();
        PageRenderer::paint(painter, pages, page, scale);
    }
    return painter.end();
}

} // namespace tarnwick::test
