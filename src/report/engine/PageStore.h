#pragma once

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

namespace tarnwick {

class Picture;

// One thing drawn on a page, in millimetres from the page's top left corner.
struct PageItem {
    enum class Kind : quint8 { Fill, Line, Frame, Text, Picture };
    Kind kind = Kind::Fill;
    Qt::PenStyle penStyle = Qt::SolidLine;
    qint16 font = -1; // index into PageStore::fonts() for text
    QRgb color = 0;
    QRectF rect;         // fill, frame and picture area; text: its clip box (one line)
    QLineF line;         // line
    QString text;        // text
    double baseline = 0; // text: baseline from the page top, mm
    std::shared_ptr<const Picture> picture;
};

struct Page {
    QList<PageItem> items;
};

// The pages of one rendering as plain values: copied cheaply (the lists are shared until
// changed) and safe to paint on another thread while the copy is not changed.
struct PageSet {
    QList<Page> pages;
    QList<QFont> fonts;
    QSizeF paperSize; // mm, width x height as the page stands (landscape)

    int pageCount() const { return int(pages.size()); }
    const Page& page(int index) const { return pages.at(index); } // 0-based
    const QFont& font(int index) const { return fonts.at(index); }
};

// The pages of one rendering of a report, as display lists in millimetres. Pages are
// added one after the other while the report is built; whoever shows them (preview,
// printer, PDF) paints them through PageRenderer.
class PageStore : public QObject {
    Q_OBJECT
public:
    enum class State { Ready, Busy, Finished };

    explicit PageStore(QObject* parent = nullptr);

    State state() const { return m_state; }
    int pageCount() const { return m_set.pageCount(); }
    const Page& page(int index) const { return m_set.page(index); } // 0-based
    // The paper of every page, mm, width x height as the page stands (landscape).
    QSizeF paperSize() const { return m_set.paperSize; }
    const PageSet& pages() const { return m_set; }

    int fontIndex(const QFont& font);
    const QFont& font(int index) const { return m_set.font(index); }

    // Used by the report engine.
    void begin(const QSizeF& paperSize);
    void addPage(Page page);
    void finish();
    void clear();

Q_SIGNALS:
    // A page was added (state Busy) or the rendering ended (state Finished).
    void pageAdded(int pageCount);
    void finished();

private:
    PageSet m_set;
    State m_state = State::Ready;
};

} // namespace tarnwick
