#include "report/engine/ReportEngine.h"

#include "catalogue/CatalogueQuery.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>

namespace tarnwick {

namespace {
// A band fits when it overruns the column by less than this (well under a printer dot).
constexpr double kFitTolerance = 0.01;
constexpr double kMmPerInch = 25.4;

// Text is measured on a reference device of high resolution, so that the layout is the
// same whatever device the pages are painted on later.
const QPaintDevice* referenceDevice(double dpi)
{
    static QImage device = [dpi] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        return image;
    }();
    return &device;
}
} // namespace

QRectF PageCanvas::toMm(const QRect& pixels) const
{
    const double k = m_dpi / kMmPerInch;
    return QRectF((pixels.x() + m_offset.x()) / k, (pixels.y() + m_offset.y()) / k, pixels.width() / k,
                  pixels.height() / k);
}

void PageCanvas::fillRect(const QRect& pixels, const QColor& color)
{
    m_page.addFill(toMm(pixels), color.rgb());
}

void PageCanvas::drawPicture(const QRect& pixels, std::shared_ptr<const Picture> picture)
{
    m_page.addPicture(toMm(pixels), std::move(picture));
}

void ReportEngine::prepareMetrics()
{
    m_metrics.emplace(text.font, const_cast<QPaintDevice*>(referenceDevice(m_referenceDpi)));
    const double k = m_referenceDpi / kMmPerInch;
    m_ascent = m_metrics->ascent() / k;
    m_lineHeight = m_metrics->height() / k;
    // The control is never lower than one line of its font, so that no line of a larger
    // font runs into the next band; wrapped lines follow each other at that pitch too.
    m_linePitch = std::max(text.height, m_lineHeight);
    m_latinAdvance.fill(-1);
    m_otherAdvance.clear();
}

bool ReportEngine::surelyFitsOneLine(const QString& line) const
{
    // Kerning and shaping move glyphs by far less than this margin.
    const double limit = page.columnWidth() * (m_referenceDpi / kMmPerInch) * 0.97;
    double width = 0;
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if (c.isSurrogate() || c.category() == QChar::Mark_NonSpacing)
            return false; // shaped text: measure it properly
        double advance;
        if (u < 256) {
            advance = m_latinAdvance[u];
            if (advance < 0)
                advance = m_latinAdvance[u] = m_metrics->horizontalAdvance(c);
        } else {
            auto it = m_otherAdvance.constFind(u);
            advance =
                it != m_otherAdvance.constEnd() ? *it : *m_otherAdvance.insert(u, m_metrics->horizontalAdvance(c));
        }
        width += advance;
        if (width > limit)
            return false;
    }
    return true;
}

void ReportEngine::layoutLines(const QString& line, QStringList* lines, double* controlHeight) const
{
    lines->clear(); // keeps its capacity: no allocation per record
    if (!text.wordWrap || line.isEmpty() || surelyFitsOneLine(line)) {
        *controlHeight = m_linePitch;
        lines->append(line);
        return;
    }
    const double k = m_referenceDpi / kMmPerInch;
    QTextLayout layout(line, text.font, const_cast<QPaintDevice*>(referenceDevice(m_referenceDpi)));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Track lines read left to right ("Artist - Title") whatever script the artist is in.
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    for (;;) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        textLine.setLineWidth(page.columnWidth() * k);
        lines->append(line.mid(textLine.textStart(), textLine.textLength()));
    }
    layout.endLayout();
    if (lines->isEmpty())
        lines->append(QString());
    *controlHeight = lines->size() * m_linePitch;
}

bool ReportEngine::fillChangesPage(const QRectF& band, QRgb color) const
{
    // Detail bands never overlap each other: only what the page held before its first
    // band (the page-start event's drawing, the header) lies under a band. The topmost
    // of those items under the band decides; where nothing lies, the paper is white.
    bool onlyWhiteFills = true;
    bool topmost = true;
    for (int i = m_groundItems - 1; i >= 0; --i) {
        const PageItem item = m_page.item(i);
        const QRectF area = item.rect();
        if (!area.intersects(band))
            continue;
        if (topmost && item.kind() == PageItem::Kind::Fill && item.color() == color && area.contains(band))
            return false;
        topmost = false;
        if (item.kind() != PageItem::Kind::Fill || qAlpha(item.color()) != 255 || (item.color() & 0xFFFFFF) != 0xFFFFFF)
            onlyWhiteFills = false;
    }
    const bool white = color == 0xFFFFFFFF;
    return !(white && onlyWhiteFills);
}

void ReportEngine::startPage()
{
    ++m_pageNumber;
    m_page = Page();
    m_groundItems = 0;
    m_collapsed = false;
    m_column = 0;
    const QRectF field = page.field();
    // The event may move the print position (next column) before any band is printed;
    // the column bounds it finds are set first.
    m_columnTop = field.top() + pageHeader.height;
    m_columnBottom = field.bottom() - pageFooter.height;
    m_y = m_columnTop;
    const int pageNumber = m_pageNumber;
    if (onStartPage) {
        PageCanvas canvas(m_page, dotsPerInch, printerOffset);
        onStartPage(canvas);
        if (m_pageNumber != pageNumber)
            return; // the event moved the print position past this page
    }
    const double header = m_collapsed ? 0.0 : pageHeader.height;
    const double footer = m_collapsed ? 0.0 : pageFooter.height;
    if (header > 0)
        m_page.addFill(QRectF(field.left(), field.top(), field.width(), header), pageHeader.color.rgb());
    m_groundItems = m_page.itemCount();
    m_columnTop = field.top() + header;
    m_columnBottom = field.bottom() - footer;
    m_y = m_columnTop;
}

void ReportEngine::endPage()
{
    const QRectF field = page.field();
    const double footer = m_collapsed ? 0.0 : pageFooter.height;
    if (footer > 0)
        m_page.addFill(QRectF(field.left(), field.bottom() - footer, field.width(), footer), pageFooter.color.rgb());
    if (onEndPage)
        onEndPage(m_pageNumber);

    const double x = middleLine.left + middleLine.boxWidth / 2;
    m_page.addLine(QLineF(x, middleLine.top, x, middleLine.top + middleLine.height), middleLine.style,
                   middleLine.color.rgb());
    if (frame.enabled) {
        m_page.addFrame(QRectF(QPointF(page.left, page.top),
                               QPointF(page.paper.width() - page.right, page.paper.height() - page.bottom)),
                        frame.style, frame.color.rgb());
    }
    m_store->addPage(std::move(m_page));
    m_page = Page();
}

void ReportEngine::nextColumn()
{
    if (!m_building)
        return;
    ++m_column;
    m_y = m_columnTop;
    if (m_column >= page.columns) {
        endPage();
        startPage();
    }
}

bool ReportEngine::build(CatalogueQuery& query, PageStore& store, QString* error)
{
    if (m_building) {
        // An event handler of this build asked for another one: refused, the running
        // build goes on.
        if (error)
            *error = QStringLiteral("A report is being built already.");
        return false;
    }
    m_store = &store;
    m_building = true;
    m_cancelled = false;
    m_pageNumber = 0;
    store.begin(page.paper);
    prepareMetrics();
    m_fontIndex = store.fontIndex(text.font);
    const QRgb textColor = text.color.rgb();
    const double columnWidth = page.columnWidth();
    const QRectF field = page.field();

    bool ok = true;
    bool pageOpen = false;
    while (!query.eof()) {
        if (!pageOpen) {
            startPage();
            pageOpen = true;
        }
        if (onDetailBeforePrint)
            onDetailBeforePrint();
        const QString line = onTextPrint ? onTextPrint() : QString();
        if (m_cancelled)
            break;

        double controlHeight = m_linePitch;
        layoutLines(line, &m_lineBuffer, &controlHeight);
        const QStringList& lines = m_lineBuffer;
        const double bandHeight = std::max(detail.height, controlHeight + (detail.height - text.height));
        if (m_y + bandHeight > m_columnBottom + kFitTolerance && m_y > m_columnTop + kFitTolerance)
            nextColumn();

        // A record taller than the whole column is cut at the column's foot: nothing is
        // drawn outside the field.
        const double x = field.left() + m_column * (columnWidth + page.columnSpace);
        const double bottom = std::max(m_y, m_columnBottom);
        const QRectF band(x, m_y, columnWidth, std::min(bandHeight, bottom - m_y));
        if (band.height() > 0 && fillChangesPage(band, detail.color.rgb()))
            m_page.addFill(band, detail.color.rgb());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const double top = m_y + i * m_linePitch;
            if (top >= bottom - kFitTolerance)
                break;
            m_page.addText(QRectF(x, top, columnWidth, std::min(m_linePitch, bottom - top)), top + m_ascent,
                           m_fontIndex, textColor, lines.at(i));
        }
        m_y += bandHeight;

        if (!query.next()) {
            if (error)
                *error = query.errorString();
            ok = false;
            break;
        }
    }
    if (m_cancelled || !ok) {
        store.clear();
        m_building = false;
        return false;
    }
    if (pageOpen)
        endPage();
    m_building = false;
    store.finish();
    return true;
}

} // namespace tarnwick
