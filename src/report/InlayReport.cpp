/*
 * Lays out the inlay as a four-column report on the QuickRep1 engine, one track line per catalogue
 * record. The constructor hooks the engine's page-start, page-end, detail and text callbacks to
 * this object. prepare copies the shared MainState into the engine's page, font and colours, and
 * render then runs the engine over a query. During render the query and observer pointers are set,
 * and each text callback pulls Artist and Title from the current record into a track line, reports
 * it and may cancel. Page start counts pages (printed and total), then fills the inlay rectangle
 * with the background or, on the first page, draws the picture and skips to column 3.
 */
#include "report/InlayReport.h"

#include "catalogue/CatalogueQuery.h"
#include "core/Rounding.h"
#include "report/engine/PageStore.h"
#include "report/pictures/Picture.h"

#include <QFileInfo>

namespace tarnwick {

namespace {
// Compared with the state's background colour to decide whether bands collapse on the picture
// page.
constexpr RgbColor kWhite = 0xFFFFFF;
constexpr double kControlHeight = 2.249; // the track-line control, mm
constexpr double kBandGap = 0.2;         // the detail band is this much taller, mm
} // namespace

InlayReport::InlayReport(MainState& state) : m_state(state)
{
    // The four columns sit flush, with no space between them.
    QuickRep1.page.columns = 4;
    QuickRep1.page.columnSpace = 0;
    QuickRep1.text.height = kControlHeight;
    QuickRep1.detail.height = kControlHeight + kBandGap;
    // The callbacks capture this, so they act on this report's state and counters while the engine
    // builds.
    QuickRep1.onStartPage = [this](PageCanvas& canvas) { QuickRep1StartPage(canvas); };
    QuickRep1.onEndPage = [this](int page) { QuickRep1EndPage(page); };
    QuickRep1.onDetailBeforePrint = [this] { DetailBand1BeforePrint(); };
    QuickRep1.onTextPrint = [this] { return QRExpr1Print(); };
    // Sets the page geometry at once, so recordsOnFirstPage works even before prepare.
    applyPage();
}

InlayReport::~InlayReport() = default;

void InlayReport::applyPage()
{
    ReportPageSetup& page = QuickRep1.page;
    page.paper = QSizeF(m_state.pageWidth, m_state.pageLength);
    page.left = m_state.marginLeft;
    page.top = m_state.marginTop;
    page.right = m_state.marginRight;
    page.bottom = m_state.marginBottom;
    // The dotted middle line sits 119 mm right of the left margin, near the middle of the 241 mm
    // inlay that inlayRect uses.
    QuickRep1.middleLine.left = m_state.marginLeft + 119;
    QuickRep1.middleLine.top = m_state.marginTop;
}

void InlayReport::prepare()
{
    applyPage();
    const QColor font = toQColor(m_state.fontColor);
    const QColor background = toQColor(m_state.backgroundColor);
    QFont reportFont(m_state.fontName);
    reportFont.setPointSizeF(m_state.fontSize);
    reportFont.setHintingPreference(QFont::PreferNoHinting);
    QuickRep1.text.font = reportFont;
    QuickRep1.text.color = font;
    QuickRep1.text.wordWrap = m_state.wordWrap;
    QuickRep1.frame.color = font;
    QuickRep1.middleLine.color = font;
    QuickRep1.middleLine.style = m_state.middleLineVisible ? Qt::DotLine : Qt::NoPen;
    QuickRep1.pageHeader.height = m_state.headerHeightMm;
    QuickRep1.pageFooter.height = m_state.footerHeightMm;
    QuickRep1.pageHeader.color = background;
    QuickRep1.pageFooter.color = background;
    QuickRep1.detail.color = background;
    // Re-derived from the text height on each prepare, so the detail band always stays kBandGap
    // taller than the line.
    QuickRep1.detail.height = QuickRep1.text.height + kBandGap;
}

QRect InlayReport::inlayRect(double dotsPerInch) const
{
    // Pixels per millimetre. At 96 dpi with a 10 mm left margin, left = 38 and right =
    // round(910.87 + 38) = 949, giving x from 38 to 948.
    const double k = dotsPerInch / 25.4;
    const int left = roundHalfEven(m_state.marginLeft * k);
    const int top = roundHalfEven(m_state.marginTop * k);
    const int right = roundHalfEven(241 * k + left);
    const int bottom = roundHalfEven(120 * k + top);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); // QRect's right/bottom are inclusive
}

QStringList InlayReport::fieldsRead()
{
    return {QStringLiteral("Artist"), QStringLiteral("Title")};
}

int InlayReport::recordsOnFirstPage() const
{
    const ReportEngine& engine = QuickRep1;
    // The floor keeps a zero band height from dividing by zero.
    const double band = std::max(0.01, engine.detail.height);
    // The +1 counts a band that only partly fits. A field 100 high with 2.449 bands gives 40 + 1 =
    // 41 per column, so 164 records over four columns.
    const int perColumn = int(engine.page.field().height() / band) + 1;
    return engine.page.columns * perColumn;
}

bool InlayReport::render(CatalogueQuery& query, PageStore& store, InlayObserver& observer, QString* error)
{
    m_query = &query;
    m_observer = &observer;
    m_renderedPages = 0;
    m_lines.reset();
    m_lines.setOptions({m_state.prettyNames, m_state.printDuplicates, m_state.lineNumbering, m_state.leadingBlanks});
    m_artistField = query.fieldIndex(QStringLiteral("Artist"));
    m_titleField = query.fieldIndex(QStringLiteral("Title"));
    m_fieldError.clear();
    if (m_artistField < 0 || m_titleField < 0) {
        m_fieldError = QStringLiteral("Field '%1' not found")
                           .arg(m_artistField < 0 ? QStringLiteral("Artist") : QStringLiteral("Title"));
    }
    // A missing field only fails the build when there is a record to read; an empty result still
    // builds its pages.
    if (!m_fieldError.isEmpty() && !query.eof()) {
        if (error)
            *error = m_fieldError;
        return false;
    }
    const bool ok = QuickRep1.build(query, store, error);
    // Cleared so that callbacks reaching this object outside a build see no query or observer.
    m_query = nullptr;
    m_observer = nullptr;
    return ok;
}

std::shared_ptr<const Picture> InlayReport::pictureForPage()
{
    const QString path = m_state.backgroundPicturePath;
    if (!QFileInfo::exists(path)) {
        // Forgotten until a picture is chosen again or the program restarts; the store keeps it.
        m_state.backgroundPicturePath.clear();
        if (m_observer)
            m_observer->pictureProblem(path + QString::fromLatin1(kPictureMissing));
        return nullptr;
    }
    QString problem;
    auto picture = std::make_shared<Picture>(loadPicture(path, &problem));
    // A file that exists but fails to load keeps its path, so the next rendering tries again.
    if (picture->isNull()) {
        if (m_observer)
            m_observer->pictureProblem(problem);
        return nullptr;
    }
    return picture;
}

void InlayReport::QuickRep1StartPage(PageCanvas& canvas)
{
    ++m_renderedPages;
    // With no range (m_printFirst <= 0) every page counts as printed. With the range 2 to 3, only
    // rendered pages 2 and 3 do.
    const bool printed =
        m_state.printing && (m_printFirst <= 0 || (m_renderedPages >= m_printFirst && m_renderedPages <= m_printLast));
    if (printed)
        ++m_state.printedPageCount;
    // Counts every page, printed or not; the page-end callback passes this total to the observer.
    ++m_state.pageCount;

    // On a printer the inlay's pixels, worked out with the printable area's offsets, come with the run.
    const QRect inlay = m_state.printing ? m_state.inlayRect : inlayRect(canvas.dotsPerInch());
    // The picture goes on the first page of every rendering, so a printed page holds
    // exactly what the same page of the preview holds, whatever range is printed.
    const bool picturePage = !m_state.backgroundPicturePath.isEmpty() && m_renderedPages == 1;
    std::shared_ptr<const Picture> picture = picturePage ? pictureForPage() : nullptr;
    if (!picture) {
        // Without a picture the whole inlay rectangle takes the background colour, and the columns
        // start as usual.
        canvas.fillRect(inlay, toQColor(m_state.backgroundColor));
        return;
    }

    if (m_state.backgroundColor != kWhite)
        QuickRep1.collapseBandsOnThisPage();

    const int left = inlay.left();
    const int top = inlay.top();
    // Back to exclusive edges, so a width of 911 gives halfWidth = round(455.5) = 456, rounded
    // half to even.
    const int right = inlay.right() + 1;
    const int bottom = inlay.bottom() + 1;
    const int halfWidth = roundHalfEven((right - left) / 2.0);
    // The stretched picture fills the left half of the inlay, less 6 pixels before the middle.
    const QRect stretched(QPoint(left, top), QPoint(left + halfWidth - 6 - 1, bottom - 1));
    const QSize own = picture->pixelSize(canvas.dotsPerInch());
    // The picture is stretched when centring is off, or when it already covers the half in both
    // directions; otherwise it is drawn at its own size.
    if (!m_state.centrePicture || (own.width() >= halfWidth && own.height() >= bottom - top)) {
        canvas.drawPicture(stretched, picture);
    } else {
        // With halfWidth 456 and a picture 300 wide, x = left + 78.
        const int x = left + roundHalfEven((halfWidth - own.width()) / 2.0);
        const int y = top + roundHalfEven(((bottom - top) - own.height()) / 2.0);
        canvas.drawPicture(QRect(QPoint(x, y), own), picture);
    }
    // The track lines of the picture page start right of the middle line, in column 3.
    QuickRep1.nextColumn();
    QuickRep1.nextColumn();
}

void InlayReport::QuickRep1EndPage(int)
{
    if (m_observer)
        m_observer->pageEnded(m_state.pageCount);
}

void InlayReport::DetailBand1BeforePrint()
{
    // Restores the height that prepare sets, before each detail band is printed.
    QuickRep1.detail.height = QuickRep1.text.height + kBandGap;
}

QString InlayReport::QRExpr1Print()
{
    // m_query is set only inside render, so this callback relies on the engine calling it there.
    const QString artist = m_query->textAt(m_artistField);
    const QString title = m_query->textAt(m_titleField);
    TrackLine line = m_lines.next(artist, title);
    if (m_observer) {
        m_observer->trackLineText(line.text);
        m_observer->trackLineMade(line.artist, m_query->recordNumber());
        m_observer->betweenRecords();
        // Checked after each track line, so a cancel takes effect at the next record boundary the
        // engine honours.
        if (m_observer->cancelRequested())
            QuickRep1.cancel();
    }
    return std::move(line.text);
}

} // namespace tarnwick
