#pragma once

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringView>

#include <memory>

namespace tarnwick {

class Page;
class Picture;

// One thing drawn on a page, in millimetres from the page's top left corner, as read
// from its page: a small view into the page's data, valid while that page (or a copy
// that shares its data, wherever it was moved) lives unchanged.
class PageItem {
public:
    enum class Kind : quint8 { Fill, Line, Frame, Text, Picture };

    Kind kind() const;
    // Line and frame: the pen's style (Qt::NoPen draws nothing). Others: Qt::SolidLine.
    Qt::PenStyle penStyle() const;
    // Fill, line, frame and text.
    QRgb color() const;
    // Fill, frame and picture: the area. Text: its clip box (one line, the column's width).
    // Line: the box of its two ends.
    QRectF rect() const;
    // Line: from its first end to its second.
    QLineF line() const;
    // Text: the baseline, mm from the page's top; the text starts at rect().left().
    double baseline() const;
    // Text: index into the fonts of the page set (PageSet::font()); -1 for other kinds.
    int fontIndex() const;
    // Text: the text of the line; empty for other kinds.
    QStringView text() const;
    // Picture: the picture (never null for a picture item); null for other kinds.
    const std::shared_ptr<const Picture>& picture() const;

private:
    friend class Page;
    struct Record;
    PageItem(const Record* record, const QChar* texts, const std::shared_ptr<const Picture>* pictures)
        : m_record(record), m_texts(texts), m_pictures(pictures)
    {
    }
    const Record* m_record;
    const QChar* m_texts;
    const std::shared_ptr<const Picture>* m_pictures;
};

// The display list of one page: its items in painting order. Texts are kept in one
// buffer per page, and every item in a small fixed record, so a page of a few hundred
// track lines takes a few tens of kilobytes. Copies share their data until changed.
class Page {
public:
    int itemCount() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }
    PageItem item(int index) const { return PageItem(&m_items.at(index), m_texts.constData(), m_pictures.constData()); }

    class Iterator {
    public:
        using value_type = PageItem;
        using difference_type = qsizetype;
        Iterator(const Page* page, qsizetype at) : m_page(page), m_at(at) {}
        PageItem operator*() const { return m_page->item(int(m_at)); }
        Iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_at == other.m_at; }
        bool operator!=(const Iterator& other) const { return m_at != other.m_at; }

    private:
        const Page* m_page;
        qsizetype m_at;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, m_items.size()); }

    // Building a page (the report engine and its page-start event).
    void addFill(const QRectF& rect, QRgb color);
    void addLine(const QLineF& line, Qt::PenStyle style, QRgb color);
    void addFrame(const QRectF& rect, Qt::PenStyle style, QRgb color);
    void addText(const QRectF& clip, double baseline, int fontIndex, QRgb color, QStringView text);
    void addPicture(const QRectF& rect, std::shared_ptr<const Picture> picture);
    // Gives back the room kept for items to come (once the page is complete).
    void squeeze();

    // Both pages draw the same: the same items with the same values, in the same order
    // (pictures compared by their presence and area).
    bool drawsSameAs(const Page& other) const;

private:
    QList<PageItem::Record> m_items;
    QString m_texts;
    QList<std::shared_ptr<const Picture>> m_pictures;
};

struct PageItem::Record {
    double x = 0, y = 0, width = 0, height = 0; // rect; a line's two ends as x, y, x2, y2
    double baseline = 0;
    quint32 textAt = 0; // text: start in the page's texts; picture: index of the picture
    quint32 textLength = 0;
    QRgb color = 0;
    qint16 font = -1;
    Kind kind = Kind::Fill;
    quint8 penStyle = Qt::SolidLine;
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

    // A first page laid out ahead from the first records of the result, shown (state
    // Busy, pageAdded(1)) until the build's own first page takes its place.
    void showDraftFirstPage(const PageSet& draft);
    // Whether page 1 is a draft now.
    bool showsDraft() const { return m_draft; }
    // Whether the last build's own first page drew differently from the draft it replaced.
    bool draftDiffered() const { return m_draftDiffered; }

    // A build that goes straight to a file: every page is let go as soon as pageAdded()
    // has told whoever follows the store about it (they copy what they need then). The
    // store keeps the count of its pages, its fonts and its paper; a page let go reads
    // as an empty one. The preview keeps its pages (the default).
    void setKeepsPages(bool keeps) { m_keepsPages = keeps; }
    bool keepsPages() const { return m_keepsPages; }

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
    bool m_draft = false; // pages[0] is a draft page
    int m_builtPages = 0; // pages the running build has added
    bool m_draftDiffered = false;
    bool m_keepsPages = true;
};

} // namespace tarnwick
