// Paging and zooming the preview: the fixed zoom steps, zoom by 10, fit and width,
// first, previous, next and last page, the two pointer modes, the mouse wheel and the
// clicks on the status fields.
#include "ui/MainFormU.h"

#include "ui/PagePreview.h"
#include "ui/StatusLamp.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QWheelEvent>

namespace tarnwick {

void TForm1::navigate(std::optional<PreviewNavigation::Fields> (PreviewNavigation::*command)())
{
    navigate([&] { return (m_navigation.get()->*command)(); });
}

void TForm1::navigate(const std::function<std::optional<PreviewNavigation::Fields>()>& command)
{
    // The busy indication: hourglass and busy lamp shown at once, the work, then the
    // lamp back to ready and the normal pointer. A command that does nothing shows none.
    showBusyNow();
    const std::optional<PreviewNavigation::Fields> fields = command();
    if (fields) {
        if (fields->zoom)
            StaticText3->setText(*fields->zoom);
        if (fields->page)
            StaticText2->setText(*fields->page);
    }
    ShowReady();
}

void TForm1::ZoomStepClick(int step)
{
    navigate([&] { return m_navigation->zoomStep(step); });
}

void TForm1::ZoomInClick()
{
    navigate(&PreviewNavigation::zoomIn);
}

void TForm1::ZoomOutClick()
{
    if (QRPreview1->zoom() > 10)
        navigate(&PreviewNavigation::zoomOut);
}

void TForm1::ZoomToFitClick()
{
    navigate(&PreviewNavigation::zoomToFit);
}

void TForm1::ZoomtoWidth1Click()
{
    navigate(&PreviewNavigation::zoomToWidth);
}

void TForm1::NextPageClick()
{
    navigate(&PreviewNavigation::nextPage);
}

void TForm1::PrevPageClick()
{
    navigate(&PreviewNavigation::previousPage);
}

void TForm1::FirstPage1Click()
{
    navigate(&PreviewNavigation::firstPage);
}

void TForm1::LastPage1Click()
{
    if (m_state.pageCount > 0)
        navigate(&PreviewNavigation::lastPage);
}

void TForm1::btnZoomClick()
{
    SelectZoomPointer();
}

void TForm1::btnArrowClick()
{
    SelectArrowPointer();
}

void TForm1::QRPreview1MouseDown(Qt::MouseButton button)
{
    if (!btnZoom->isChecked())
        return; // the arrow pointer: the right button opens the zoom menu instead
    if (button == Qt::LeftButton)
        ZoomInClick();
    else if (button == Qt::RightButton)
        ZoomOutClick();
}

void TForm1::StaticText2MouseDown(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        NextPageClick();
    else if (button == Qt::RightButton)
        PrevPageClick();
}

void TForm1::StaticText3MouseDown(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        ZoomInClick();
    else if (button == Qt::RightButton)
        ZoomOutClick();
}

void TForm1::QRPreview1MouseWheelDown()
{
    if (m_state.wheelScrolls) {
        QRPreview1->scrollBy(0, m_state.wheelFactor);
        return;
    }
    if (QRPreview1->zoom() > m_state.wheelFactor)
        navigate([&] { return m_navigation->wheelZoom(false, m_state.wheelFactor); });
}

void TForm1::QRPreview1MouseWheelUp()
{
    if (m_state.wheelScrolls) {
        QRPreview1->scrollBy(0, -m_state.wheelFactor);
        return;
    }
    navigate([&] { return m_navigation->wheelZoom(true, m_state.wheelFactor); });
    QRPreview1->scrollBy(-5, -5);
}

bool TForm1::handleMouse(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (watched == StaticText2)
            StaticText2MouseDown(button);
        else if (watched == StaticText3)
            StaticText3MouseDown(button);
        return false;
    }
    case QEvent::MouseButtonRelease: {
        // The right button released over the page buttons runs first or last page,
        // then the tool bar's menu opens as over every tool button.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton || (watched != NextPage && watched != PrevPage))
            return false;
        if (watched == NextPage)
            LastPage1Click();
        else
            FirstPage1Click();
        PopupMenu2->popup(mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseButtonDblClick:
        // A double click on the page information line opens the page setup, on the printer
        // line the printer selection; the dialog opens once the click has been handled.
        if (watched == StaticText4 && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            QMetaObject::invokeMethod(this, &TForm1::PageSetup1Click, Qt::QueuedConnection);
            return true;
        }
        if (watched == StaticText6 && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            QMetaObject::invokeMethod(this, &TForm1::SetupClick, Qt::QueuedConnection);
            return true;
        }
        return false;
    case QEvent::ContextMenu: return watched == NextPage || watched == PrevPage; // opened on release instead
    case QEvent::Wheel: {
        // The wheel over any part of the window acts as over the preview, one step a notch.
        if (!QRPreview1->isEnabled())
            return false;
        const auto* wheel = static_cast<QWheelEvent*>(event);
        m_wheelRemainder += wheel->angleDelta().y();
        while (m_wheelRemainder >= 120) {
            m_wheelRemainder -= 120;
            QRPreview1MouseWheelUp();
        }
        while (m_wheelRemainder <= -120) {
            m_wheelRemainder += 120;
            QRPreview1MouseWheelDown();
        }
        return true;
    }
    default: return false;
    }
}

} // namespace tarnwick
