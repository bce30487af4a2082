#pragma once

#include "core/MainState.h"
#include "report/engine/ReportEngine.h"
#include "report/tracklines/TrackLine.h"

#include <QRect>
#include <QString>

#include <memory>

namespace tarnwick {

class CatalogueQuery;
class PageStore;
class Picture;

// What a rendering of the inlay reports to whoever shows it, as it goes, and what it
// asks of it.
class InlayObserver {
public:
    virtual ~InlayObserver() = default;
    // The statement is about to run.
    virtual void statementStarted() {}
    // The result is open and holds this many records.
    virtual void recordsFound(qint64 count) { Q_UNUSED(count) }
    // A track line was made: the artist as read and the record's number in the result.
    virtual void trackLineMade(const QString& artist, qint64 recordNumber)
    {
        Q_UNUSED(artist)
        Q_UNUSED(recordNumber)
    }
    // The whole track line as the inlay shows it, just before it is laid out.
    virtual void trackLineText(const QString& text) { Q_UNUSED(text) }
    // Between records, and now and then while the statement runs: the window may handle
    // what is pending (repaint, Esc).
    virtual void betweenRecords() {}
    // Asked after betweenRecords(): true stops the rendering (and the statement).
    virtual bool cancelRequested() const { return false; }
    virtual void pageEnded(int pageCount) { Q_UNUSED(pageCount) }
    // The picture could not be drawn: path + " was selected as jewel case picture, but
    // does no longer exist." or a message naming a file that is no picture.
    virtual void pictureProblem(const QString& message) { Q_UNUSED(message) }
};

// The inlay report template: a landscape page with a 240 x 120 mm field of four columns,
// the track line of every record, a dotted middle line and frame, the colours, fonts and
// margins of the shared state, and the background picture on the first page.
class InlayReport {
public:
    explicit InlayReport(MainState& state);
    ~InlayReport();

    ReportEngine QuickRep1;

    MainState& state() { return m_state; }

    // Paper, margins and the middle line's place from the shared state (at start and
    // after the setup dialogs).
    void applyPage();
    // Colours, band heights, font and word wrap for the next rendering.
    void prepare();
    // The inlay rectangle in device pixels: 241 x 120 mm from the left and top margins.
    QRect inlayRect(double dotsPerInch) const;

    // The fields of a record the inlay prints.
    static QStringList fieldsRead();
    // The most records page 1 can hold with the present layout (every band at least the
    // detail band's height).
    int recordsOnFirstPage() const;

    // Renders the open result into store; the track lines start afresh (number 1, no
    // previous artist).
    // Returns false with *error on a failure, or with an empty *error when cancelled.
    bool render(CatalogueQuery& query, PageStore& store, InlayObserver& observer, QString* error);
    // For print runs: the pages (from 1) that go to the printer; only they count as
    // printed. 0 and 0: every page.
    void setPrintRange(int first, int last)
    {
        m_printFirst = first;
        m_printLast = last;
    }

    // The report's event handlers.
    void QuickRep1StartPage(PageCanvas& canvas);
    void QuickRep1EndPage(int pageNumber);
    void DetailBand1BeforePrint();
    QString QRExpr1Print();

private:
    std::shared_ptr<const Picture> pictureForPage();

    MainState& m_state;
    TrackLineFormatter m_lines;
    CatalogueQuery* m_query = nullptr;
    InlayObserver* m_observer = nullptr;
    int m_artistField = -1;
    int m_titleField = -1;
    QString m_fieldError;
    int m_printFirst = 0;
    int m_printLast = 0;
    int m_renderedPages = 0; // pages started in this rendering
};

inline constexpr const char* kPictureMissing = " was selected as jewel case picture, but does no longer exist.";

} // namespace tarnwick
