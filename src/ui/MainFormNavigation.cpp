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

namespace {
// Runs work inside the busy indication: hourglass and busy lamp shown at once, then
// the lamp back to ready and the normal pointer.
template <typename Work> void busy(TForm1& window, Work work)
{
    window.showBusyNow();
    work();
    window.ShowReady();
}
} // namespace

void TForm1::showZoomField(bool withPercent)
{
    StaticText3->setText(QStringLiteral("Zoompercentage: ") + QString::number(QRPreview1->zoom()) +
                         (withPercent ? QStringLiteral("%") : QString()));
}

void TForm1::showPageField()
{
    StaticText2->setText(QStringLiteral("Page ") + QString::number(QRPreview1->pageNumber()) + QStringLiteral(" of ") +
                         QString::number(m_state.pageCount));
}

void TForm1::ZoomStepClick(int step)
{
    busy(*this, [&] {
        StaticText3->setText(QStringLiteral("Zoompercentage: ") + QString::number(step) + u'%');
        QRPreview1->setZoom(step);
    });
}

void TForm1::ZoomInClick()
{
    busy(*this, [&] {
        QRPreview1->setZoom(QRPreview1->zoom() + 10);
        showZoomField(true);
    });
}

void TForm1::ZoomOutClick()
{
    if (QRPreview1->zoom() <= 10)
        return;
    busy(*this, [&] {
        QRPreview1->setZoom(QRPreview1->zoom() - 10);
        showZoomField(true);
    });
}

void TForm1::ZoomToFitClick()
{
    busy(*this, [&] {
        QRPreview1->zoomToFit();
        showZoomField(true);
    });
}

void TForm1::ZoomtoWidth1Click()
{
    busy(*this, [&] {
        QRPreview1->zoomToWidth();
        showZoomField(false);
    });
}

void TForm1::NextPageClick()
{
    busy(*this, [&] {
        QRPreview1->setPageNumber(QRPreview1->pageNumber() + 1);
        showPageField();
    });
}

void TForm1::PrevPageClick()
{
    busy(*this, [&] {
        QRPreview1->setPageNumber(QRPreview1->pageNumber() - 1);
        showPageField();
    });
}

void TForm1::FirstPage1Click()
{
    busy(*this, [&] {
        QRPreview1->setPageNumber(1);
        showPageField();
    });
}

void TForm1::LastPage1Click()
{
    if (m_state.pageCount <= 0)
        return;
    busy(*this, [&] {
        QRPreview1->setPageNumber(m_state.pageCount);
        showPageField();
    });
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
    if (QRPreview1->zoom() <= m_state.wheelFactor)
        return;
    busy(*this, [&] {
        QRPreview1->setZoom(QRPreview1->zoom() - m_state.wheelFactor);
        showZoomField(true);
    });
}

void TForm1::QRPreview1MouseWheelUp()
{
    if (m_state.wheelScrolls) {
        QRPreview1->scrollBy(0, -m_state.wheelFactor);
        return;
    }
    busy(*this, [&] {
        QRPreview1->setZoom(QRPreview1->zoom() + m_state.wheelFactor);
        showZoomField(true);
    });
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
