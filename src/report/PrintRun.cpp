#include "report/PrintRun.h"

#include "core/Rounding.h"
#include "report/engine/PageRenderer.h"
#include "report/engine/PageStore.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace tarnwick {

namespace {
constexpr double kMmPerInch = 25.4;
constexpr double kInlayWidthMm = 241;
constexpr double kInlayHeightMm = 120;
} // namespace

QRect printerInlayRect(double leftMm, double topMm, double xDpi, double yDpi, const QPointF& offset)
{
    const int left = roundHalfEven(leftMm * xDpi / kMmPerInch - offset.x());
    const int top = roundHalfEven(topMm * yDpi / kMmPerInch - offset.y());
    const int right = left + roundHalfEven(kInlayWidthMm * xDpi / kMmPerInch);
    const int bottom = top + roundHalfEven(kInlayHeightMm * yDpi / kMmPerInch);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

PrinterSession::PrinterSession() = default;
PrinterSession::~PrinterSession() = default;

bool PrinterSession::open(int printerIndex, double pageWidth, double pageLength, const QString& documentName,
                          QString* error)
{
    m_phase = Phase::Opening;
    const QStringList names = QPrinterInfo::availablePrinterNames();
    QString name;
    if (printerIndex == -1) {
        name = QPrinterInfo::defaultPrinterName();
        if (name.isEmpty() && !names.isEmpty())
            name = names.constFirst();
    } else if (printerIndex >= 0 && printerIndex < names.size()) {
        name = names.at(printerIndex);
    }
    if (name.isEmpty()) {
        m_phase = Phase::Done;
        if (error)
            *error = QStringLiteral("The selected printer is not available.");
        return false;
    }
    m_name = name;
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setPrinterName(name);
    if (!m_printer->isValid()) {
        m_phase = Phase::Done;
        if (error)
            *error = QStringLiteral("The printer %1 cannot be used.").arg(name);
        return false;
    }
    setUp(pageWidth, pageLength, documentName);
    m_phase = Phase::Idle;
    return true;
}

bool PrinterSession::openPdfFile(const QString& path, double pageWidth, double pageLength, int dotsPerInch,
                                 const QString& documentName, QString*)
{
    m_name = path;
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_printer->setOutputFileName(path);
    m_printer->setResolution(dotsPerInch);
    setUp(pageWidth, pageLength, documentName);
    m_phase = Phase::Idle;
    return true;
}

void PrinterSession::setUp(double pageWidth, double pageLength, const QString& documentName)
{
    m_printer->setDocName(documentName);
    // The page stands landscape: its width is the paper's long side.
    const QSizeF portrait(std::min(pageWidth, pageLength), std::max(pageWidth, pageLength));
    m_printer->setPageSize(QPageSize(portrait, QPageSize::Millimeter));
    m_printer->setPageOrientation(pageWidth >= pageLength ? QPageLayout::Landscape : QPageLayout::Portrait);
    m_printer->setFullPage(true);
    m_geometry.xDpi = m_printer->logicalDpiX();
    m_geometry.yDpi = m_printer->logicalDpiY();
    const QRectF paper = m_printer->paperRect(QPrinter::DevicePixel);
    const QRectF printable = m_printer->pageLayout().paintRectPixels(m_printer->resolution());
    m_geometry.offset = printable.topLeft() - paper.topLeft();
}

bool PrinterSession::print(const PageSet& pages, const PrintRange& range, const std::atomic<bool>& stop, QString* error)
{
    auto fail = [&](const QString& message) {
        m_phase = Phase::Done;
        if (error)
            *error = message;
        return false;
    };
    if (!m_printer)
        return fail(QStringLiteral("No printer is ready."));
    const int first = std::max(1, range.first);
    const int last = std::min(pages.pageCount(), range.last);
    if (first > last) {
        m_phase = Phase::Done;
        return true; // nothing in the range
    }
    m_phase = Phase::Painting;
    m_printer->setCopyCount(1);
    QPainter painter;
    if (!painter.begin(m_printer.get()))
        return fail(QStringLiteral("The printer %1 cannot be used.").arg(m_name));
    // Full page mode: device pixel (0, 0) is the paper's corner.
    const double scale = m_geometry.xDpi / kMmPerInch;
    bool firstSheet = true;
    for (int copy = 0; copy < std::max(1, range.copies); ++copy) {
        for (int page = first; page <= last; ++page) {
            if (stop.load()) {
                m_printer->abort();
                painter.end();
                m_phase = Phase::Done;
                return false; // stopped: no message, nothing printed
            }
            if (!firstSheet && !m_printer->newPage()) {
                painter.end();
                return fail(QStringLiteral("The printer %1 refused a new page.").arg(m_name));
            }
            firstSheet = false;
            PageRenderer::paint(painter, pages, page - 1, scale);
            ++m_pagesPainted;
        }
    }
    // Here the job goes to the print server.
    m_phase = Phase::Submitting;
    const bool ended = painter.end();
    if (!ended || m_printer->printerState() == QPrinter::Error)
        return fail(QStringLiteral("The printer %1 did not accept the print job.").arg(m_name));
    m_phase = Phase::Done;
    return true;
}

} // namespace tarnwick
