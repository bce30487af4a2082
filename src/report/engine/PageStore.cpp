#include "report/engine/PageStore.h"

namespace tarnwick {

PageStore::PageStore(QObject* parent) : QObject(parent) {}

int PageStore::fontIndex(const QFont& font)
{
    const qsizetype at = m_set.fonts.indexOf(font);
    if (at >= 0)
        return int(at);
    m_set.fonts.append(font);
    return int(m_set.fonts.size()) - 1;
}

void PageStore::begin(const QSizeF& paperSize)
{
    m_set = PageSet();
    m_set.paperSize = paperSize;
    m_state = State::Busy;
}

void PageStore::addPage(Page page)
{
    m_set.pages.append(std::move(page));
    Q_EMIT pageAdded(m_set.pageCount());
}

void PageStore::finish()
{
    m_state = State::Finished;
    Q_EMIT finished();
}

void PageStore::clear()
{
    m_set.pages.clear();
    m_set.fonts.clear();
    m_state = State::Ready;
}

} // namespace tarnwick
