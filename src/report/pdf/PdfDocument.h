#pragma once

#include "report/pdf/PdfCanvas.h"
#include "report/pdf/PdfFonts.h"
#include "report/pdf/PdfScripts.h"
#include "report/pictures/Picture.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QIODevice;

namespace tarnwick::pdf {

// Writes a PDF document page by page as the pages come: begin, addPage as often as
// there are pages, finish. Pages are drawn, encoded and deflated by worker threads and
// written to the device in their order as soon as they are ready; fonts (subsets of the
// glyphs used), the page tree and the cross-reference table follow at the end.
class PdfDocument {
public:
    struct Info {
        QString title;
        QString creator;
    };
    using Draw = std::function<void(PdfCanvas&)>;

    PdfDocument();
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Starts the document on device (open for writing). workers: threads that encode
    // pages (0: each page is encoded inside addPage). deflateLevel: zlib level 1..9.
    void begin(QIODevice* device, const Info& info, int workers = 2, int deflateLevel = 6);
    // Adds a page of sizeMm (width x height as it stands); draw is called once, on a
    // worker thread, with the page's canvas, and must own everything it reads. Waits
    // while the workers have a few pages queued already, so that a caller that checks a
    // stop flag between pages is heard soon and pages do not pile up in memory.
    void addPage(const QSizeF& sizeMm, Draw draw);
    // Waits for the pages and ends the document. False when the device refused bytes,
    // with its reason in *error.
    bool finish(QString* error);
    // Drops the pages not written yet and ends nothing: the device holds a partial file.
    void cancel();
    // The device refused bytes (the document can no longer be finished).
    bool hasFailed() const;

    // Used by PdfCanvas (any thread).
    PdfFontRegistry& fonts() { return *m_fonts; }
    PdfFallbacks& fallbacks() { return *m_fallbacks; }
    // The resource number of the picture drawn into an area of targetMm (its image
    // object is written once).
    int image(const Picture& picture, const QSizeF& targetMm);
    int deflateLevel() const { return m_level; }
    // The resource number of a form that fills 0 0 width height (points) with color.
    int fillForm(double width, double height, QRgb color);

private:
    struct Job {
        int index;
        QSizeF size;
        Draw draw;
    };
    struct Encoded {
        QSizeF size;
        QByteArray content; // deflated
    };

    int allocate();
    void work();
    void encode(Job& job, PdfCanvasCache& cache);
    void writePending(); // under m_writeMutex
    void write(const QByteArray& bytes);
    void startObject(int object);
    void stopWorkers();

    QIODevice* m_device = nullptr;
    Info m_info;
    int m_level = 6;
    std::unique_ptr<PdfFontRegistry> m_fonts;
    std::unique_ptr<PdfFallbacks> m_fallbacks;

    std::mutex m_objectMutex;
    int m_nextObject = 5; // 1 catalog, 2 page tree, 3 info, 4 resources

    std::mutex m_queueMutex;
    std::condition_variable m_queueWake;
    std::condition_variable m_queueSpace;
    std::deque<Job> m_queue;
    bool m_closing = false;
    bool m_cancelled = false;
    int m_pagesAdded = 0;
    std::vector<std::thread> m_workers;
    PdfCanvasCache m_ownCache;

    std::mutex m_writeMutex;
    std::map<int, Encoded> m_ready;
    int m_nextToWrite = 0;
    std::vector<qint64> m_offsets; // by object number
    std::vector<int> m_pageObjects;
    qint64 m_position = 0;
    bool m_failed = false;
    QString m_error;

    std::mutex m_imageMutex;
    std::map<QString, int> m_imageByKey;
    std::vector<int> m_imageObjects;
    std::vector<Picture> m_pictures;
    std::map<QByteArray, int> m_formByKey;
    std::vector<int> m_formObjects;
    std::vector<std::pair<int, QByteArray>> m_pendingObjects; // image objects not written yet
};

} // namespace tarnwick::pdf
