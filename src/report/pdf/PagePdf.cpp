/*
 * Turns a PageSet's display list into PdfDocument pages. addPage hands the document a closure
 * holding one page and the font list, and drawPage later replays that page's items on a PdfCanvas.
 * addPages queues a page range, possibly in several copies, and watches a stop flag and the
 * document's failure state between pages.
 */
#include "report/pdf/PagePdf.h"

#include "report/engine/PageStore.h"
#include "report/pdf/PdfDocument.h"

namespace tarnwick::pdf {

namespace {
// The pen of frames and the middle line, as the page renderer draws it.
constexpr double kPenWidthMm = 0.2;

void drawPage(PdfCanvas& canvas, const Page& page, const QList<QFont>& fonts)
{
    // One PdfTextFont is kept per font index and made on first use, so canvas.font is called at
    // most once per font on each page.
    std::vector<PdfTextFont> textFonts(size_t(fonts.size()));
    for (const PageItem item : page) {
        switch (item.kind()) {
        case PageItem::Kind::Fill: canvas.fillRect(item.rect(), item.color()); break;
        case PageItem::Kind::Picture:
            if (item.picture())
                canvas.image(item.rect(), *item.picture());
            break;
        case PageItem::Kind::Line: canvas.strokeLine(item.line(), item.color(), item.penStyle(), kPenWidthMm); break;
        case PageItem::Kind::Frame: canvas.strokeRect(item.rect(), item.color(), item.penStyle(), kPenWidthMm); break;
        case PageItem::Kind::Text: {
            const int fontIndex = item.fontIndex();
            // A text item whose font index is outside the font list is skipped.
            if (fontIndex < 0 || fontIndex >= fonts.size())
                break;
            PdfTextFont& font = textFonts[size_t(fontIndex)];
            if (!font.primary)
                font = canvas.font(fonts.at(fontIndex));
            const QRectF box = item.rect();
            canvas.text(box.x(), item.baseline(), box, font, item.color(), item.text());
            break;
        }
        }
    }
}
} // namespace

void addPage(PdfDocument& doc, const PageSet& pages, int index)
{
    doc.addPage(pages.paperSize,
                [page = pages.page(index), fonts = pages.fonts](PdfCanvas& canvas) { drawPage(canvas, page, fonts); });
}

void addBlankPage(PdfDocument& doc, const PageSet& pages)
{
    doc.addPage(pages.paperSize.isEmpty() ? QSizeF(210, 297) : pages.paperSize, [](PdfCanvas&) {});
}

bool addPages(PdfDocument& doc, const PageSet& pages, int first, int last, int copies, const std::atomic<bool>* stop)
{
    // An empty range still yields one page. The stop flag is checked first, so a stopped export
    // queues nothing and returns false.
    if (first > last) {
        if (stop && stop->load())
            return false;
        addBlankPage(doc, pages);
        return true;
    }
    // A copies count below 1 counts as one copy.
    for (int copy = 0; copy < std::max(1, copies); ++copy) {
        for (int page = first; page <= last; ++page) {
            if (stop && stop->load())
                return false;
            // After the document has failed, no further pages are queued; true is returned because
            // the job was not stopped, and the failure stays with the document.
            if (doc.hasFailed())
                return true;
            // Page numbers here are 1-based, while addPage takes a 0-based index.
            addPage(doc, pages, page - 1);
        }
    }
    return true;
}

int pageCount(const PageSet& pages)
{
    return pages.pageCount();
}

} // namespace tarnwick::pdf
