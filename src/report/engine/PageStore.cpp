/*
 * Keeps each page as a list of fixed-size records plus one text buffer and one picture list; a
 * PageItem points into those, and its record's fields mean different things by kind. The store
 * expects begin, then addPage for each page, then finish, or clear on failure; pageAdded fires
 * after every page. A draft first page may be shown ahead; the build's first page replaces it in
 * place, or finish removes it when the build made none. Fonts are kept once each and referred to
 * by index.
 */
#include "report/engine/PageStore.h"

#include "report/pictures/Picture.h"

namespace tarnwick {

namespace {
// Returned by reference for items that are not pictures, so picture() needs no temporary.
const std::shared_ptr<const Picture> kNoPicture;
} // namespace

PageItem::Kind PageItem::kind() const
{
    return m_record->kind;
}

Qt::PenStyle PageItem::penStyle() const
{
    return Qt::PenStyle(m_record->penStyle);
}

QRgb PageItem::color() const
{
    return m_record->color;
}

QRectF PageItem::rect() const
{
    // A line keeps its second end in width and height; normalizing gives a box of non-negative
    // size: ends (10, 50) and (10, 20) give (10, 20) with width 0 and height 30.
    const Record& r = *m_record;
    if (r.kind == Kind::Line)
        return QRectF(QPointF(r.x, r.y), QPointF(r.width, r.height)).normalized();
    return QRectF(r.x, r.y, r.width, r.height);
}

QLineF PageItem::line() const
{
    const Record& r = *m_record;
    return r.kind == Kind::Line ? QLineF(r.x, r.y, r.width, r.height) : QLineF();
}

double PageItem::baseline() const
{
    return m_record->baseline;
}

int PageItem::fontIndex() const
{
    return m_record->kind == Kind::Text ? m_record->font : -1;
}

QStringView PageItem::text() const
{
    if (m_record->kind != Kind::Text)
        return QStringView();
    // The text lives in the page's shared buffer from textAt for textLength characters, so the
    // view is only as valid as that buffer.
    return QStringView(m_texts + m_record->textAt, qsizetype(m_record->textLength));
}

const std::shared_ptr<const Picture>& PageItem::picture() const
{
    if (m_record->kind != Kind::Picture)
        return kNoPicture;
    return m_pictures[m_record->textAt];
}

void Page::addFill(const QRectF& rect, QRgb color)
{
    // A track line costs one record and its characters: the record stays small.
    static_assert(sizeof(PageItem::Record) <= 56);
    PageItem::Record r;
    r.kind = PageItem::Kind::Fill;
    r.x = rect.x();
    r.y = rect.y();
    r.width = rect.width();
    r.height = rect.height();
    r.color = color;
    m_items.append(r);
}

void Page::addLine(const QLineF& line, Qt::PenStyle style, QRgb color)
{
    PageItem::Record r;
    r.kind = PageItem::Kind::Line;
    r.x = line.x1();
    r.y = line.y1();
    r.width = line.x2();
    r.height = line.y2();
    r.penStyle = quint8(style);
    r.color = color;
    m_items.append(r);
}

void Page::addFrame(const QRectF& rect, Qt::PenStyle style, QRgb color)
{
    addFill(rect, color);
    m_items.last().kind = PageItem::Kind::Frame;
    m_items.last().penStyle = quint8(style);
}

void Page::addText(const QRectF& clip, double baseline, int fontIndex, QRgb color, QStringView text)
{
    PageItem::Record r;
    r.kind = PageItem::Kind::Text;
    r.x = clip.x();
    r.y = clip.y();
    r.width = clip.width();
    r.height = clip.height();
    r.baseline = baseline;
    r.font = qint16(fontIndex);
    r.color = color;
    // Texts are appended end to end: with 40 characters in the buffer, a 14-character line gets
    // textAt 40 and leaves 54.
    r.textAt = quint32(m_texts.size());
    r.textLength = quint32(text.size());
    m_texts.append(text);
    m_items.append(r);
}

void Page::addPicture(const QRectF& rect, std::shared_ptr<const Picture> picture)
{
    // A null picture adds no item, which is what lets picture() promise a non-null picture for
    // picture items.
    if (!picture)
        return;
    addFill(rect, 0);
    m_items.last().kind = PageItem::Kind::Picture;
    m_items.last().textAt = quint32(m_pictures.size());
    m_pictures.append(std::move(picture));
}

void Page::squeeze()
{
    m_items.squeeze();
    m_texts.squeeze();
}

bool Page::drawsSameAs(const Page& other) const
{
    if (itemCount() != other.itemCount())
        return false;
    for (int i = 0; i < itemCount(); ++i) {
        const PageItem a = item(i);
        const PageItem b = other.item(i);
        if (a.kind() != b.kind() || a.penStyle() != b.penStyle() || a.color() != b.color() || a.rect() != b.rect() ||
            a.line() != b.line() || a.baseline() != b.baseline() || a.fontIndex() != b.fontIndex() ||
            a.text() != b.text() || bool(a.picture()) != bool(b.picture()))
            return false;
    }
    return true;
}

PageStore::PageStore(QObject* parent) : QObject(parent) {}

// Equal fonts share one index: a font already in the list returns its position, and a new one goes
// at the end.
int PageStore::fontIndex(const QFont& font)
{
    const qsizetype at = m_set.fonts.indexOf(font);
    if (at >= 0)
        return int(at);
    m_set.fonts.append(font);
    return int(m_set.fonts.size()) - 1;
}

void PageStore::showDraftFirstPage(const PageSet& draft)
{
    if (draft.pageCount() < 1)
        return;
    m_set = PageSet();
    m_set.pages.append(draft.page(0));
    m_set.fonts = draft.fonts;
    m_set.paperSize = draft.paperSize;
    m_draft = true;
    m_builtPages = 0;
    m_state = State::Busy;
    Q_EMIT pageAdded(1);
}

void PageStore::begin(const QSizeF& paperSize)
{
    m_builtPages = 0;
    m_draftDiffered = false;
    m_state = State::Busy;
    if (m_draft && paperSize == m_set.paperSize)
        return; // the draft stays shown, and its fonts stay where its items find them
    m_draft = false;
    m_set = PageSet();
    m_set.paperSize = paperSize;
}

void PageStore::addPage(Page page)
{
    page.squeeze();
    // The build's first page takes the draft's place, so the count stays at 1 and pageAdded(1)
    // fires again; later pages are appended.
    if (m_draft && m_builtPages == 0) {
        m_draftDiffered = !page.drawsSameAs(m_set.pages.first());
        m_set.pages.first() = std::move(page);
        m_draft = false;
    } else {
        m_set.pages.append(std::move(page));
    }
    ++m_builtPages;
    Q_EMIT pageAdded(m_set.pageCount());
    if (!m_keepsPages)
        m_set.pages.last() = Page(); // its items live on only in the copies taken above
}

void PageStore::finish()
{
    if (m_draft) {
        // The build made no page (an empty result): the draft goes.
        m_draftDiffered = true;
        m_set.pages.clear();
        m_draft = false;
    }
    m_state = State::Finished;
    Q_EMIT finished();
}

void PageStore::clear()
{
    // Leaves the store empty and Ready after a failed or cancelled build; the paper size stays as
    // it was.
    m_set.pages.clear();
    m_set.fonts.clear();
    m_draft = false;
    m_builtPages = 0;
    m_state = State::Ready;
}

} // namespace tarnwick
