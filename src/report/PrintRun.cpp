/*
 * Picks the paper a print job asks a CUPS queue for, works out where the inlay falls in printer
 * pixels, and runs print jobs through PrinterSession. open() must come first: it picks the
 * printer, sets up a QPrinter only to read its resolution and printable offset, and reads the
 * queue's papers to choose a JobPaper. print() then writes the page range into an in-memory PDF
 * with writePdf and hands it to submit(), which sends it to the print server as one IPP job with
 * the options from jobOptions(). m_phase tracks each step so another thread can follow the run.
 */
#include "report/PrintRun.h"

#include "core/Rounding.h"
#include "report/PdfOutput.h"
#include "report/engine/PageStore.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScopeGuard>

#include <cups/cups.h>

#include <cmath>

namespace tarnwick {

namespace {
constexpr double kMmPerInch = 25.4;
constexpr double kInlayWidthMm = 241;
constexpr double kInlayHeightMm = 120;
// Connection timeout for submit(); the same 3 s appears as a literal in
// printServerTakesConnections().
constexpr int kConnectTimeoutMs = 3000;
// Passed to httpSetTimeout, so a silent server ends the job's wait after a minute.
constexpr double kAnswerTimeoutSeconds = 60;
} // namespace

namespace {
// The size with its short side first.
QSizeF portrait(const QSizeF& size)
{
    // For example, 297 x 210 becomes 210 x 297, so every size compares side by side without a
    // rotation check.
    return QSizeF(std::min(size.width(), size.height()), std::max(size.width(), size.height()));
}

bool sameSize(const QSizeF& a, const QSizeF& b)
{
    // For example, a queue's 209.9 mm width against 210 differs by 0.1, within kSamePaperMm, so it
    // matches A4.
    return std::abs(a.width() - b.width()) <= kSamePaperMm && std::abs(a.height() - b.height()) <= kSamePaperMm;
}

bool holds(const QSizeF& paper, const QSizeF& page)
{
    // True when paper is at least page on both sides, less the tolerance; both sizes must already
    // be short side first.
    return paper.width() >= page.width() - kSamePaperMm && paper.height() >= page.height() - kSamePaperMm;
}

// "190.5", "254": millimetres as the custom size names write them.
QByteArray mmText(double mm)
{
    // Rounds to hundredths, and 'g' drops trailing zeros: 190.5 gives "190.5" and 254.0 gives
    // "254".
    return QByteArray::number(std::round(mm * 100) / 100, 'g', 10);
}
} // namespace

JobPaper choosePaper(const QSizeF& pageMm, const QueuePapers& offered)
{
    const QSizeF page = portrait(pageMm);
    // The first named paper within tolerance wins; its pageSize stays empty, so only "media" is
    // sent.
    for (const QueuePaper& paper : offered.named) {
        if (sameSize(paper.sizeMm, page))
            return {paper.media, QByteArray(), true, paper};
    }
    // A queue that tells nothing of its papers is asked for the exact size all the same.
    const bool unknown = offered.named.isEmpty() && !offered.takesCustomSizes;
    // The page must be no smaller than the smallest custom size and fit within the largest.
    const bool inRange =
        offered.takesCustomSizes && holds(page, offered.smallestCustomMm) && holds(offered.largestCustomMm, page);
    if (unknown || inRange) {
        // For example, a 254 x 190.5 page turns into "Custom.190.5x254mm", sent both as media and
        // as PageSize.
        const QByteArray custom = "Custom." + mmText(page.width()) + 'x' + mmText(page.height()) + "mm";
        const QString label =
            QStringLiteral("%1 x %2 mm")
                .arg(QString::fromLatin1(mmText(page.width())), QString::fromLatin1(mmText(page.height())));
        return {custom, custom, true, {custom, label, page}};
    }
    // No such paper: the smallest one that holds the page, else the queue's default one,
    // else its largest.
    const QueuePaper* chosen = nullptr;
    const auto area = [](const QueuePaper& paper) { return paper.sizeMm.width() * paper.sizeMm.height(); };
    for (const QueuePaper& paper : offered.named) {
        // Strictly smaller, so among papers of equal area the first listed is kept.
        if (holds(paper.sizeMm, page) && (!chosen || area(paper) < area(*chosen)))
            chosen = &paper;
    }
    // The default paper is used only when no named paper holds the page, even if it is smaller
    // than the page.
    if (!chosen && !offered.defaultPaper.media.isEmpty())
        chosen = &offered.defaultPaper;
    // Last resort: the largest named paper, which may still be smaller than the page.
    if (!chosen) {
        for (const QueuePaper& paper : offered.named) {
            if (!chosen || area(paper) > area(*chosen))
                chosen = &paper;
        }
    }
    // exact is false and pageSize stays empty; the caller can show printsOn as the paper actually
    // used.
    JobPaper job;
    job.exact = false;
    job.printsOn = *chosen;
    job.media = chosen->media;
    return job;
}

QueuePapers queuePapers(const QString& queue)
{
    QueuePapers papers;
    // "Queue/instance" splits at the first slash; with no slash the instance is empty and nullptr
    // asks for the queue itself.
    const QByteArray name = queue.section(u'/', 0, 0).toLocal8Bit();
    const QByteArray instance = queue.section(u'/', 1).toLocal8Bit();
    cups_dest_t* dest =
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), instance.isEmpty() ? nullptr : instance.constData());
    if (!dest)
        return papers;
    // The guards run in reverse order, so info is freed before the dest it was copied from.
    const auto freeDest = qScopeGuard([dest] { cupsFreeDests(1, dest); });
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (!info)
        return papers;
    const auto freeInfo = qScopeGuard([info] { cupsFreeDestInfo(info); });

    const auto paperOf = [&](cups_size_t& size) {
        QueuePaper paper;
        paper.media = QByteArray(size.media);
        // When CUPS gives no localized name, the media name serves as the label.
        const char* label = cupsLocalizeDestMedia(CUPS_HTTP_DEFAULT, dest, info, 0, &size);
        paper.label = label ? QString::fromUtf8(label) : QString::fromUtf8(paper.media);
        // CUPS gives sizes in hundredths of a millimetre: 21000 x 29700 becomes 210 x 297.
        paper.sizeMm = portrait(QSizeF(size.width / 100.0, size.length / 100.0));
        return paper;
    };
    const int count = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest, info, 0);
    for (int i = 0; i < count; ++i) {
        cups_size_t size{};
        if (cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest, info, i, 0, &size))
            papers.named.append(paperOf(size));
    }
    cups_size_t standard{};
    if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &standard))
        papers.defaultPaper = paperOf(standard);
    // The range of custom sizes: "custom_min_0.5x0.5in" and "custom_max_...".
    if (ipp_attribute_t* media = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA)) {
        bool hasMin = false;
        bool hasMax = false;
        for (int i = 0; i < ippGetCount(media); ++i) {
            const char* value = ippGetString(media, i, nullptr);
            if (!value)
                continue;
            // 11 is the length of both prefixes; only these two entries are parsed for their size.
            const bool min = qstrncmp(value, "custom_min_", 11) == 0;
            const bool max = qstrncmp(value, "custom_max_", 11) == 0;
            pwg_media_t* size = min || max ? pwgMediaForPWG(value) : nullptr;
            if (!size)
                continue;
            const QSizeF mm = portrait(QSizeF(size->width / 100.0, size->length / 100.0));
            if (min) {
                papers.smallestCustomMm = mm;
                hasMin = true;
            } else {
                papers.largestCustomMm = mm;
                hasMax = true;
            }
        }
        // A queue reporting only one end of the range counts as taking no custom sizes.
        papers.takesCustomSizes = hasMin && hasMax;
    }
    return papers;
}

bool printServerTakesConnections()
{
    // A blocking connect that gives up after 3 s; the connection is closed at once, since only
    // reaching the server matters.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 3000, nullptr);
    if (!http)
        return false;
    httpClose(http);
    return true;
}

QRect printerInlayRect(double leftMm, double topMm, double xDpi, double yDpi, const QPointF& offset)
{
    // For example, 10 mm at 600 dpi is 236.22 px; less an offset of 25 px, that is 211.22, rounded
    // to 211.
    const int left = roundHalfEven(leftMm * xDpi / kMmPerInch - offset.x());
    const int top = roundHalfEven(topMm * yDpi / kMmPerInch - offset.y());
    // The width is rounded on its own: 241 mm at 600 dpi is 5692.9, so 5693 px whatever left is.
    const int right = left + roundHalfEven(kInlayWidthMm * xDpi / kMmPerInch);
    const int bottom = top + roundHalfEven(kInlayHeightMm * yDpi / kMmPerInch);
    // QRect's corner points are inclusive, hence the minus one; the width stays right - left.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

PrinterSession::PrinterSession() = default;
PrinterSession::~PrinterSession() = default;

bool PrinterSession::open(int printerIndex, double pageWidth, double pageLength, const QString& documentName,
                          QString* error)
{
    // Readers see Opening until the printer is chosen; each failure leaves Done and success leaves
    // Idle.
    m_phase = Phase::Opening;
    const QStringList names = QPrinterInfo::availablePrinterNames();
    QString name;
    // -1 means the default printer, or the first listed when there is none; an index out of range
    // leaves name empty.
    if (printerIndex == -1) {
        name = QPrinterInfo::defaultPrinterName();
        if (name.isEmpty() && !names.isEmpty())
            name = names.constFirst();
    } else if (printerIndex >= 0 && printerIndex < names.size()) {
        name = names.at(printerIndex);
    }
    if (name.isEmpty()) {
        m_phase = Phase::Done;
        if (error) {
            // A print server that stopped since the printers were listed lists none.
            *error = names.isEmpty() && !printServerTakesConnections()
                         ? QStringLiteral("The print server does not run or does not answer, so the printer cannot "
                                          "be reached. Nothing was printed.")
                         : QStringLiteral("The selected printer is not available.");
        }
        return false;
    }
    m_name = name;
    // HighResolution makes the reported resolution the device's own, on which the geometry rests.
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setPrinterName(name);
    if (!m_printer->isValid()) {
        m_phase = Phase::Done;
        if (error)
            *error = QStringLiteral("The printer %1 cannot be used.").arg(name);
        return false;
    }
    m_documentName = documentName;
    m_printer->setDocName(documentName);
    // The page stands landscape: its width is the paper's long side. Its size as it is,
    // not the nearest of Qt's own (the table's B4 is 1 mm longer than Qt's).
    const QSizeF paper = portrait(QSizeF(pageWidth, pageLength));
    m_printer->setPageSize(QPageSize(paper, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    // Orientation follows the caller's sides: 297 x 210 gives Landscape, while the page size stays
    // short side first.
    m_printer->setPageOrientation(pageWidth >= pageLength ? QPageLayout::Landscape : QPageLayout::Portrait);
    // Full page puts the painter origin at the paper corner, which is why the printable offset is
    // read.
    m_printer->setFullPage(true);
    m_geometry.xDpi = m_printer->logicalDpiX();
    m_geometry.yDpi = m_printer->logicalDpiY();
    const QRectF paperRect = m_printer->paperRect(QPrinter::DevicePixel);
    const QRectF printable = m_printer->pageLayout().paintRectPixels(m_printer->resolution());
    // The printable area's corner relative to the paper's; printerInlayRect subtracts it from the
    // margins.
    m_geometry.offset = printable.topLeft() - paperRect.topLeft();
    // Asks the server for the queue's papers; with nothing reported, choosePaper asks for the
    // exact custom size.
    m_paper = choosePaper(paper, queuePapers(name));
    m_phase = Phase::Idle;
    return true;
}

QList<std::pair<QByteArray, QByteArray>> PrinterSession::jobOptions() const
{
    // What Qt's own print engine gives the server with a document of this layout.
    QList<std::pair<QByteArray, QByteArray>> options;
    if (!m_printer)
        return options;
    const QPageLayout layout = m_printer->pageLayout();
    // media is always sent; PageSize only when choosePaper made a custom size.
    options.emplaceBack("media", m_paper.media);
    // Queues described by a PPD snap a custom "media" to a paper of theirs that is up to
    // 1.76 mm off; a custom "PageSize" they take as it is.
    if (!m_paper.pageSize.isEmpty())
        options.emplaceBack("PageSize", m_paper.pageSize);
    options.emplaceBack("sides", "one-sided");
    // landscape is a flag option with an empty value.
    if (layout.orientation() == QPageLayout::Landscape)
        options.emplaceBack("landscape", QByteArray());
    return options;
}

bool PrinterSession::print(const PageSet& pages, const PrintRange& range, const std::atomic<bool>& stop, QString* error,
                           QString* notice)
{
    // Every failure path sets Done before returning false with its message.
    auto fail = [&](const QString& message) {
        m_phase = Phase::Done;
        if (error)
            *error = message;
        return false;
    };
    if (!m_printer)
        return fail(QStringLiteral("No printer is ready."));
    const int first = std::max(1, range.first);
    // For example, range 3..10 over 5 pages prints 3..5; a range past the end leaves first > last.
    const int last = std::min(pages.pageCount(), range.last);
    if (first > last) {
        m_phase = Phase::Done;
        return true; // nothing in the range
    }
    m_phase = Phase::Painting;
    QByteArray document;
    {
        // The buffer's scope ends before submission, so the PDF is whole in document when sent.
        QBuffer buffer(&document);
        buffer.open(QIODevice::WriteOnly);
        PdfJob job;
        job.title = m_documentName;
        job.firstPage = first;
        job.lastPage = last;
        // A copy count of zero or less still prints once.
        job.copies = std::max(1, range.copies);
        QString reason;
        if (!writePdf(pages, buffer, job, &stop, &reason, notice)) {
            // writePdf clears the reason when stopped, so an empty reason with stop set means
            // cancel, not failure.
            if (reason.isEmpty() && stop.load()) {
                m_phase = Phase::Done;
                return false; // stopped: no message, nothing printed
            }
            return fail(QStringLiteral("The print job for %1 could not be made: %2").arg(m_name, reason));
        }
    }
    // Here the job goes to the print server.
    m_phase = Phase::Submitting;
    QString reason;
    if (!submit(document, stop, &reason)) {
        // submit() leaves the reason empty only when stop was seen, via drop(QString()).
        if (reason.isEmpty()) {
            m_phase = Phase::Done;
            return false; // stopped while sending: the job is dropped
        }
        return fail(QStringLiteral("The printer %1 did not accept the print job: %2").arg(m_name, reason));
    }
    m_phase = Phase::Done;
    return true;
}

bool PrinterSession::submit(const QByteArray& document, const std::atomic<bool>& stop, QString* error)
{
    // The server of CUPS_SERVER or the client configuration, as for the list of printers.
    http_t* http =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs, nullptr);
    if (!http) {
        *error = QStringLiteral("the print server %1 cannot be reached").arg(QString::fromLocal8Bit(cupsServer()));
        return false;
    }
    // A server that stops answering ends the wait after a while rather than never; the
    // window has given up on it long before.
    httpSetTimeout(http, kAnswerTimeoutSeconds, nullptr, nullptr);
    const auto closeHttp = qScopeGuard([http] { httpClose(http); });

    // The queue's own name, without an instance after the slash.
    const QByteArray queue = m_name.section(u'/', 0, 0).toLocal8Bit();
    const QByteArray title = m_documentName.toUtf8();
    cups_option_t* options = nullptr;
    int optionCount = 0;
    // cupsAddOption grows the array and returns the new count, which must be passed back each
    // time.
    for (const auto& [name, value] : jobOptions())
        optionCount = cupsAddOption(name.constData(), value.constData(), optionCount, &options);
    const int job = cupsCreateJob(http, queue.constData(), title.constData(), optionCount, options);
    // The options are copied into the create request, so they are freed right after it.
    cupsFreeOptions(optionCount, options);
    const auto lastError = [] { return QString::fromUtf8(cupsLastErrorString()); };
    // A job id of zero or less means the server refused to create the job; no job exists to
    // cancel.
    if (job <= 0) {
        *error = lastError();
        return false;
    }
    // The job is made: on any way out but the end it is cancelled.
    const auto drop = [&](const QString& reason) {
        *error = reason;
        cupsCancelJob2(http, queue.constData(), job, 0);
        return false;
    };
    // The final 1 marks this as the job's last document; the server must answer CONTINUE before
    // data is written.
    if (cupsStartDocument(http, queue.constData(), job, title.constData(), CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE)
        return drop(lastError());
    constexpr qsizetype kBlock = 256 * 1024;
    // Sent in 256 KiB blocks so stop is checked between them: 600 KiB goes as 256, 256 and 88 KiB.
    for (qsizetype at = 0; at < document.size(); at += kBlock) {
        if (stop.load()) {
            // The open request is ended first so the connection can carry the cancel.
            cupsFinishDocument(http, queue.constData()); // ends the request, then the job goes
            return drop(QString());
        }
        const qsizetype size = std::min(kBlock, document.size() - at);
        if (cupsWriteRequestData(http, document.constData() + at, size_t(size)) != HTTP_STATUS_CONTINUE)
            return drop(lastError());
    }
    // Any IPP status above the successful range counts as a refusal, and the job is cancelled.
    if (cupsFinishDocument(http, queue.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE)
        return drop(lastError());
    return true;
}

} // namespace tarnwick
