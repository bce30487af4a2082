#pragma once

#include "report/engine/PageStore.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSizeF>

#include <QFontMetricsF>
#include <QHash>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

class CatalogueQuery;
class Picture;

// The report's page: paper in millimetres as the page stands, margins and columns.
struct ReportPageSetup {
    QSizeF paper{297, 210}; // width x height, landscape A4
    double left = 7, top = 10, right = 50, bottom = 80;
    int columns = 4;
    double columnSpace = 0;

    QRectF field() const { return QRectF(left, top, paper.width() - left - right, paper.height() - top - bottom); }
    double columnWidth() const { return (field().width() - (columns - 1) * columnSpace) / columns; }
};

struct ReportBand {
    double height = 0; // mm
    QColor color = Qt::white;
};

// The text control of the detail band: a fixed height that grows downward with its text
// when word wrap is on.
struct ReportText {
    QFont font;
    QColor color = Qt::black;
    bool wordWrap = false;
    double height = 2.249; // mm
};

// A vertical line shape printed once on every page when it ends: its box's left and top,
// the line down the middle of the box.
struct ReportLine {
    double left = 126, top = 10.05, boxWidth = 1, height = 120.12;
    Qt::PenStyle style = Qt::DotLine;
    QColor color = Qt::black;
};

struct ReportFrame {
    bool enabled = true;
    Qt::PenStyle style = Qt::DotLine;
    QColor color = Qt::black;
};

// What the page-start event may do on the page being started: draw on it in device
// pixels of the resolution the report is rendered for. On a printer the pixels count
// from the printable area's corner, which lies offset device pixels into the paper.
class PageCanvas {
public:
    PageCanvas(Page& page, double dotsPerInch, const QPoint& offset = {})
        : m_page(page), m_dpi(dotsPerInch), m_offset(offset)
    {
    }
    double dotsPerInch() const { return m_dpi; }
    void fillRect(const QRect& pixels, const QColor& color);
    void drawPicture(const QRect& pixels, std::shared_ptr<const Picture> picture);

private:
    QRectF toMm(const QRect& pixels) const;
    Page& m_page;
    double m_dpi;
    QPoint m_offset;
};

// The banded report engine: walks an open result, prints one detail band per record,
// fills the columns of a page top to bottom and left to right, raises the page and band
// events, and records each page in a page store.
class ReportEngine {
public:
    ReportPageSetup page;
    ReportBand pageHeader;
    ReportBand detail;
    ReportBand pageFooter;
    ReportText text;
    ReportLine middleLine;
    ReportFrame frame;
    // The resolution of the device the rendering is for (screen or printer); the
    // page-start event draws in its pixels.
    double dotsPerInch = 96;
    // Where the printer's printable area starts on the paper, device pixels (zero on
    // the screen); the page-start event's pixels count from there.
    QPoint printerOffset;

    // Events. onStartPage runs before the page header band, onEndPage when the page's
    // bands are complete (the middle line and the frame follow it), onDetailBeforePrint
    // before every record's band, onTextPrint gives the text of the record's line.
    std::function<void(PageCanvas&)> onStartPage;
    std::function<void(int pageNumber)> onEndPage;
    std::function<void()> onDetailBeforePrint;
    std::function<QString()> onTextPrint;

    // Builds the open result of query into store. Returns false when the engine failed
    // mid-result (message in *error) and when the build was cancelled (error empty).
    bool build(CatalogueQuery& query, PageStore& store, QString* error);

    void cancel() { m_cancelled = m_building; }
    bool isBuilding() const { return m_building; }
    bool isCancelled() const { return m_cancelled; }

    // During a build: moves the print position to the top of the next column, or to a new page.
    void nextColumn();
    // During page start: header and footer bands have no height on this page.
    void collapseBandsOnThisPage() { m_collapsed = true; }

private:
    // The height in mm the text control needs for text (its design height, or more with
    // word wrap), and the lines it falls into.
    void layoutLines(const QString& text, QStringList* lines, double* controlHeight) const;
    void startPage();
    void endPage();
    void prepareMetrics();
    // Whether text surely fits one line of the column, from cached character advances
    // (no text layout needed for most lines).
    bool surelyFitsOneLine(const QString& line) const;
    // Whether a detail band's fill in color changes what the page shows there: not when
    // the band lies wholly on the same colour already (the paper's white or a fill).
    bool fillChangesPage(const QRectF& band, QRgb color) const;

    PageStore* m_store = nullptr;
    Page m_page;
    int m_pageNumber = 0;
    int m_groundItems = 0; // items of the page drawn before its detail bands
    int m_column = 0;
    double m_y = 0;
    double m_columnTop = 0;
    double m_columnBottom = 0;
    bool m_collapsed = false;
    bool m_building = false;
    bool m_cancelled = false;
    int m_fontIndex = -1;
    double m_ascent = 0;
    double m_lineHeight = 0;
    double m_linePitch = 0; // the control's height for one line, and the pitch of wrapped lines
    double m_referenceDpi = 1200;
    std::optional<QFontMetricsF> m_metrics;
    mutable std::array<double, 256> m_latinAdvance{};
    mutable QHash<char16_t, double> m_otherAdvance;
    QStringList m_lineBuffer; // the current record's lines
};

} // namespace tarnwick
