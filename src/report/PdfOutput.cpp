#include "report/PdfOutput.h"

#include "report/engine/PageRenderer.h"
#include "report/engine/PageStore.h"

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace tarnwick {

bool writePdf(const PageStore& store, const QString& path, const QString& title, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    QPdfWriter writer(&file);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("MP3-CD Tarnwick"));
    writer.setResolution(1200);
    const QSizeF paper = store.paperSize();
    const bool landscape = paper.width() > paper.height();
    const QPageSize size(landscape ? paper.transposed() : paper, QPageSize::Millimeter);
    writer.setPageLayout(QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));

    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error)
            *error = QStringLiteral("Cannot write %1").arg(path);
        return false;
    }
    const double scale = writer.resolution() / 25.4;
    for (int i = 0; i < store.pageCount(); ++i) {
        if (i > 0)
            writer.newPage();
        PageRenderer::paint(painter, store, i, scale);
    }
    painter.end();
    file.close();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace tarnwick
