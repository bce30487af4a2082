#include "report/engine/PageStore.h"

namespace tarnwick {

PageStore::PageStore(QObject* parent) : QObject(parent) {}

int PageStore::fontIndex(const QFont& font)
{
    for (int i = 0; i < m_fonts.size(); ++i) {
        if (m_fonts.at(i) == font)
            return i;
    }
    m_fonts.append(font);
    return int(m_fonts.size()) - 1;
}

void PageStore::begin(const QSizeF& paperSize)
{
    m_pages.clear();
    m_fonts.clear();
    m_paperSize = paperSize;
    m_state = State::Busy;
}

void PageStore::addPage(Page page)
{
    m_pages.append(std::move(page));
    Q_EMIT pageAdded(int(m_pages.size()));
}

void PageStore::finish()
{
    m_state = State::Finished;
    Q_EMIT finished();
}

void PageStore::clear()
{
    m_pages.clear();
    m_fonts.clear();
    m_state = State::Ready;
}

} // namespace tarnwick
