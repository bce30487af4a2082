/*
 * Builds a reference PDF with Qt's own engine and measures how far two PDFs differ on one page.
 * writeQtPdf paints each page of a PageSet through PageRenderer onto a QPdfWriter. differentPixels
 * rasterises the same page of both PDFs with the external pdftoppm tool through runTool,
 * optionally shrinks both images, and counts the pixels whose colour differs strongly.
 */
#include "support/QtPdf.h"

#include "report/engine/PageRenderer.h"
#include "report/engine/PageStore.h"

#include "support/PdfReading.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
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
    // QPageSize gets the portrait form of the paper and the orientation turns it back, so 297×210
    // mm becomes a 210×297 mm page laid out Landscape.
    const QPageSize size(landscape ? paper.transposed() : paper, QPageSize::Millimeter);
    writer.setPageLayout(QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    // Converts millimetres to device pixels: 1200 / 25.4 ≈ 47.24 pixels per mm, so a 210 mm width
    // spans about 9921 pixels.
    const double scale = writer.resolution() / 25.4;
    for (int page = 0; page < pages.pageCount(); ++page) {
        // QPdfWriter already has its first page open, so a page is added only before the second
        // and later ones.
        if (page > 0)
            writer.newPage();
        PageRenderer::paint(painter, pages, page, scale);
    }
    // The file is finished by end(), and its result is the success reported.
    return painter.end();
}

int differentPixels(const QString& first, const QString& second, int page, const QString& folder, int dpi,
                    int shrink)
{
    auto render = [&](const QString& pdf, const QString& tag) {
        // The tag a or b keeps the two PNG names apart even when both PDFs share a base name,
        // giving for example a-report-page3 and b-report-page3.
        const QString prefix = QDir(folder).filePath(QStringLiteral("%1-%2-page%3")
                                                         .arg(tag, QFileInfo(pdf).completeBaseName())
                                                         .arg(page));
        const ChildResult r = runTool(QStringLiteral("pdftoppm"),
                                      {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                       QString::number(page), QStringLiteral("-l"), QString::number(page),
                                       QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf, prefix});
        // A failed run yields a null image, which the check below turns into -1.
        if (r.exitCode != 0)
            return QImage();
        const QImage image = QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
        // Shrinking an 800×1100 image by 2 gives 400×550, each pixel smoothed from its neighbours.
        return shrink > 1 ? image.scaled(image.size() / shrink, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          : image;
    };
    const QImage a = render(first, QStringLiteral("a"));
    const QImage b = render(second, QStringLiteral("b"));
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return -1;
    // Anti-aliasing may differ by a few levels along edges; a glyph, dash or picture in
    // another place differs by far more, over many pixels.
    int different = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                    std::abs(qBlue(p[x]) - qBlue(q[x]))});
            // A pixel counts when any one channel differs by more than 64 of 255: greys of 40 and
            // 90 differ by 50 and do not count, while black against white differs by 255 and does.
            if (d > 64)
                ++different;
        }
    }
    return different;
}

} // namespace tarnwick::test
