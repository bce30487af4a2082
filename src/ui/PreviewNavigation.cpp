/*
 * Each command calls the PagePreview first, then builds the field text from the preview's zoom or
 * page number as it stands afterwards. A value the preview refused therefore shows the unchanged
 * setting. m_pageCount is a reference read at each call, so pageText and lastPage follow the
 * window's count as it changes.
 */
#include "ui/PreviewNavigation.h"

#include "ui/PagePreview.h"

namespace tarnwick {

QString PreviewNavigation::zoomText(bool withPercent) const
{
    return QStringLiteral("Zoompercentage: ") + QString::number(m_preview.zoom()) +
           (withPercent ? QStringLiteral("%") : QString());
}

QString PreviewNavigation::pageText() const
{
    return QStringLiteral("Page ") + QString::number(m_preview.pageNumber()) + QStringLiteral(" of ") +
           QString::number(m_pageCount);
}

std::optional<PreviewNavigation::Fields> PreviewNavigation::zoomStep(int step)
{
    // The field shows the step itself, whether or not the preview takes it.
    m_preview.setZoom(step);
    return Fields{QStringLiteral("Zoompercentage: ") + QString::number(step) + u'%', std::nullopt};
}

std::optional<PreviewNavigation::Fields> PreviewNavigation::zoomIn()
{
    m_preview.setZoom(m_preview.zoom() + 10);
    return withZoom(true);
}

std::optional<PreviewNavigation::Fields> PreviewNavigation::zoomOut()
{
    // At 10 or below a step down would reach zero or less; no call is made, and nullopt tells the
    // window that nothing happened.
    if (m_preview.zoom() <= 10)
        return std::nullopt;
    m_preview.setZoom(m_preview.zoom() - 10);
    return withZoom(true);
}

std::optional<PreviewNavigation::Fields> PreviewNavigation::zoomToFit()
{
    m_preview.zoomToFit();
    return withZoom(true);
}

std::optional<PreviewNavigation::Fields> PreviewNavigation::zoomToWidth()
{
    // Unlike the other zoom commands, the zoom-to-width text has no percent sign.
    m_preview.zoomToWidth();
    return withZoom(false);
}

std::optional<PreviewNavigation::Fields> PreviewNavigation::nextPage()
{
    // A number past the last page is handed to setPageNumber as it is, and the text is rebuilt
    // from the preview's page number afterwards.
    m_preview.setPageNumber(m_preview.pageNumber() + 1);
    return withPage();
}

std::optional<PreviewNavigation::Fields> PreviewNavigation::previousPage()
{
    m_preview.setPageNumber(m_preview.pageNumber() - 1);
    return withPage();
}

std::optional<PreviewNavigation::Fields> PreviewNavigation::firstPage()
{
    m_preview.setPageNumber(1);
    return withPage();
}

std::optional<PreviewNavigation::Fields> PreviewNavigation::lastPage()
{
    // Without pages, setPageNumber(0) would be pointless, so the command counts as doing nothing.
    if (m_pageCount <= 0)
        return std::nullopt;
    m_preview.setPageNumber(m_pageCount);
    return withPage();
}

std::optional<PreviewNavigation::Fields> PreviewNavigation::wheelZoom(bool up, int step)
{
    // For example, at zoom 20 with step 20 a notch down does nothing, while at zoom 30 it goes to
    // 10.
    if (!up && m_preview.zoom() <= step)
        return std::nullopt;
    m_preview.setZoom(m_preview.zoom() + (up ? step : -step));
    return withZoom(true);
}

} // namespace tarnwick
