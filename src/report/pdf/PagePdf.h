#pragma once

#include <QString>

#include <atomic>

class QIODevice;

namespace tarnwick {
struct PageSet;
class PageStore;
} // namespace tarnwick

namespace tarnwick::pdf {

class PdfDocument;

// The one place where the writer reads the display list (pages, items, fonts, paper).

// Queues page `index` (0-based) of pages on doc: the page and the font list are copied
// here, on the calling thread, and drawn later on a worker.
void addPage(PdfDocument& doc, const PageSet& pages, int index);

// Queues pages first..last (1-based, inclusive) copies times, checking *stop before
// each page; a blank page when the range holds none (a document has at least one page,
// as Qt's PDF engine writes it). Returns false when stopped.
bool addPages(PdfDocument& doc, const PageSet& pages, int first, int last, int copies, const std::atomic<bool>* stop);

// Queues a blank page of the pages' paper (A4 when there is none).
void addBlankPage(PdfDocument& doc, const PageSet& pages);

// The number of pages of a store.
int pageCount(const PageSet& pages);

} // namespace tarnwick::pdf
