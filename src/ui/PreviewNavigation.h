#pragma once

#include <QString>

#include <optional>

namespace tarnwick {

class PagePreview;

// Paging and zooming the preview, without the main window: the rules of the commands
// and the texts of the zoom and page fields. Every command returns std::nullopt when it
// does nothing at all (zoom out at 10 or below, last page without pages, wheel zoom-out
// at or below the wheel step), so that the window shows no busy indication for it;
// otherwise it has done its work and returns the field texts to show.
class PreviewNavigation {
public:
    struct Fields {
        std::optional<QString> zoom; // the zoom field's new text, when it changes
        std::optional<QString> page; // the page field's new text, when it changes
    };

    // pageCount: the window's page count of the last build, read at each command.
    PreviewNavigation(PagePreview& preview, const int& pageCount) : m_preview(preview), m_pageCount(pageCount) {}

    std::optional<Fields> zoomStep(int step);
    std::optional<Fields> zoomIn();
    std::optional<Fields> zoomOut();
    std::optional<Fields> zoomToFit();
    std::optional<Fields> zoomToWidth();
    std::optional<Fields> nextPage();
    std::optional<Fields> previousPage();
    std::optional<Fields> firstPage();
    std::optional<Fields> lastPage();
    // One notch of the wheel in zoom mode: up zooms in by step, down out by step.
    std::optional<Fields> wheelZoom(bool up, int step);

    // "Zoompercentage: " + zoom, with "%" or without; "Page p of n".
    QString zoomText(bool withPercent) const;
    QString pageText() const;

private:
    Fields withZoom(bool withPercent) const { return {zoomText(withPercent), std::nullopt}; }
    Fields withPage() const { return {std::nullopt, pageText()}; }

    PagePreview& m_preview;
    const int& m_pageCount;
};

} // namespace tarnwick
