#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <memory>
#include <utility>

class QPrinter;

namespace tarnwick {

struct PageSet;

// The inlay's 241 x 120 mm in printer pixels, counted from the printable area: the
// margins in pixels less the printable area's offset on the paper, each product and
// difference to the nearest pixel, halves to even. right() and bottom() are inclusive,
// so the rectangle ends before left + 241 mm and top + 120 mm.
QRect printerInlayRect(double leftMm, double topMm, double xDpi, double yDpi, const QPointF& offset);

// Whether the print server (CUPS_SERVER or the client configuration) takes a connection.
bool printServerTakesConnections();

// A paper a print queue offers: its name as the queue's "media" option takes it, its
// name for people, and its size in millimetres, the short side first.
struct QueuePaper {
    QByteArray media;
    QString label;
    QSizeF sizeMm;
};

// The papers a print queue offers, and the range of sizes it also takes when it takes
// custom sizes (short side first).
struct QueuePapers {
    QList<QueuePaper> named;
    bool takesCustomSizes = false;
    QSizeF smallestCustomMm;
    QSizeF largestCustomMm;
    QueuePaper defaultPaper; // media empty when the queue names none
};

// How a print job asks its queue for the page's paper.
struct JobPaper {
    QByteArray media;    // the job's "media" option
    QByteArray pageSize; // and its "PageSize", for a custom size; empty when not sent
    // False when the queue has no paper of the page's size and takes no custom size of
    // it: the job is then printed on printsOn.
    bool exact = true;
    QueuePaper printsOn;
};

// A named paper counts as the page's size when neither side differs by more than this
// (queues give sizes in whole points, so A4 is 209.9 x 297 mm).
inline constexpr double kSamePaperMm = 0.2;

// The paper a job asks for, for a page of pageMm (either side first): the queue's own
// paper of that size; otherwise the exact size as a custom size
// ("Custom.190.5x254mm"), where the queue takes it; otherwise the smallest paper of the
// queue that holds the page, or its default paper, which the job then says it prints on.
JobPaper choosePaper(const QSizeF& pageMm, const QueuePapers& offered);

// The papers the print queue (the server's own name of it) offers; empty when the
// server does not tell.
QueuePapers queuePapers(const QString& queue);

// What a printer reports about itself for the layout of a print run.
struct PrinterGeometry {
    int xDpi = 0;
    int yDpi = 0;
    QPointF offset; // the printable area's corner on the paper, device pixels
};

// The most copies one print run makes (the print dialog's limit).
inline constexpr int kMostCopies = 99;

struct PrintRange {
    int first = 1; // pages from 1
    int last = 1;
    int copies = 1;
};

// The printer's side of a print run. Every call may wait on the print server (asking
// for its printers, handing over the job), so the window's thread runs them on a thread
// of their own; a session is used by one thread at a time.
class PrinterSession {
public:
    enum class Phase { Idle, Opening, Painting, Submitting, Done };

    PrinterSession();
    ~PrinterSession();
    PrinterSession(const PrinterSession&) = delete;
    PrinterSession& operator=(const PrinterSession&) = delete;

    // Makes the printer of the printer index (-1 the default printer, 0.. an entry of the
    // installed printers) ready for a landscape page of pageWidth x pageLength mm in full
    // page mode, so that page millimetres are paper millimetres, and reads its geometry.
    bool open(int printerIndex, double pageWidth, double pageLength, const QString& documentName, QString* error);
    const PrinterGeometry& geometry() const { return m_geometry; }
    QString printerName() const { return m_name; }
    // The paper the job asks the queue for (after open()).
    const JobPaper& paper() const { return m_paper; }

    // Writes pages first..last of pages, copies times, collated (copies are repeated
    // pages, whatever the driver can do), as one PDF document in memory, and hands it to
    // the print server as one job for the printer, with the paper and orientation of
    // open(). Once stop is true it stops before the next page or the next block sent,
    // and the job is dropped (a job made already is cancelled). *notice (where given):
    // as writePdf gives it.
    bool print(const PageSet& pages, const PrintRange& range, const std::atomic<bool>& stop, QString* error,
               QString* notice = nullptr);

    // The job options the print server gets besides the document: the paper (paper()),
    // one-sided, and "landscape" for a page that stands landscape.
    QList<std::pair<QByteArray, QByteArray>> jobOptions() const;

    // Where the session stands; readable from any thread. Painting covers writing the
    // document, Submitting everything from the connection to the server on.
    Phase phase() const { return m_phase.load(); }

private:
    bool submit(const QByteArray& document, const std::atomic<bool>& stop, QString* error);

    std::unique_ptr<QPrinter> m_printer;
    PrinterGeometry m_geometry;
    JobPaper m_paper;
    QString m_name;
    QString m_documentName;
    std::atomic<Phase> m_phase{Phase::Idle};
};

} // namespace tarnwick
