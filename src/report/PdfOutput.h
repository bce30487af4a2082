#pragma once

#include <QString>

#include <atomic>
#include <memory>

class QIODevice;
class QSaveFile;

namespace tarnwick {

class PageStore;
struct PageSet;

// What goes into one PDF document: its title, and which pages how often.
struct PdfJob {
    QString title;
    int firstPage = 1; // pages from 1
    int lastPage = -1; // -1: to the last page
    int copies = 1;    // collated: the range is repeated
};

// Writes pages firstPage..lastPage of pages, copies times, as a PDF document to device
// (open for writing). Once *stop is true it stops before the next page and returns false
// with *error empty. Returns false with a message when the device refuses bytes. On
// success *notice (where given) holds what the user should know of the document (lines
// with characters no installed font has), or is empty.
bool writePdf(const PageSet& pages, QIODevice& device, const PdfJob& job, const std::atomic<bool>* stop,
              QString* error, QString* notice = nullptr);

// Writes every page of the store to a PDF file, whole or not at all (an existing file is
// replaced only when the new one is complete). Returns false with a message naming the
// file when it cannot be written.
bool writePdf(const PageStore& store, const QString& path, const QString& title, QString* error);

namespace pdf {
class PdfDocument;
}

// Writes a store's pages to a PDF file while the store is being built: each page is
// handed to the writer's threads as the store announces it. Whole or not at all, like
// writePdf: the file is replaced only by finish() succeeding.
class PdfFileStream {
public:
    PdfFileStream();
    ~PdfFileStream(); // without a successful finish, nothing is written
    PdfFileStream(const PdfFileStream&) = delete;
    PdfFileStream& operator=(const PdfFileStream&) = delete;

    // Opens the file and follows store from now on (call before the build starts).
    bool begin(PageStore& store, const QString& path, const QString& title, QString* error);
    // After the build: the pages not handed over yet, the end of the document, the file.
    bool finish(QString* error);
    // After finish: what the user should know of a file that was written (lines with
    // characters no installed font has), or empty.
    QString notice() const { return m_notice; }

private:
    std::unique_ptr<QSaveFile> m_file;
    std::unique_ptr<pdf::PdfDocument> m_document;
    const PageStore* m_store = nullptr;
    int m_handedOver = 0;
    QString m_path;
    QString m_notice;
};

} // namespace tarnwick
