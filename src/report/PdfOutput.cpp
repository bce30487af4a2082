#include "report/PdfOutput.h"

#include "report/engine/PageRenderer.h"
#include "report/engine/PageStore.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace tarnwick {

bool writePdf(const PageSet& pages, QIODevice& device, const PdfJob& job, const std::atomic<bool>* stop,
              QString* error)
{
    const int first = std::max(1, job.firstPage);
    const int last = job.lastPage < 0 ? pages.pageCount() : std::min(pages.pageCount(), job.lastPage);
    QPdfWriter writer(&device);
    writer.setTitle(job.title);
    writer.setCreator(QStringLiteral("MP3-CD Tarnwick"));
    writer.setResolution(1200);
    const QSizeF paper = pages.paperSize;
    const bool landscape = paper.width() > paper.height();
    const QPageSize size(landscape ? paper.transposed() : paper, QPageSize::Millimeter);
    writer.setPageLayout(QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));

    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error)
            *error = device.errorString();
        return false;
    }
    const double scale = writer.resolution() / 25.4;
    bool firstSheet = true;
    for (int copy = 0; copy < std::max(1, job.copies); ++copy) {
        for (int page = first; page <= last; ++page) {
            if (stop && stop->load()) {
                painter.end();
                if (error)
                    error->clear();
                return false;
            }
            if (!firstSheet)
                writer.newPage();
            firstSheet = false;
            PageRenderer::paint(painter, pages, page - 1, scale);
        }
    }
    painter.end();
    return true;
}

bool writePdf(const PageStore& store, const QString& path, const QString& title, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    PdfJob job;
    job.title = title;
    QString reason;
    if (!writePdf(store.pages(), file, job, nullptr, &reason) || !file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, reason.isEmpty() ? file.errorString() : reason);
        return false;
    }
    return true;
}

} // namespace tarnwick
