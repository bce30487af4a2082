/*
 * Every way of opening or stepping through the list first runs complete, which calls beforeUse
 * when it is set, then hands on to QComboBox.
 */
#include "ui/LateListComboBox.h"

namespace tarnwick::ui {

void LateListComboBox::complete()
{
    if (beforeUse)
        beforeUse();
}

void LateListComboBox::showPopup()
{
    complete();
    QComboBox::showPopup();
}

void LateListComboBox::keyPressEvent(QKeyEvent* event)
{
    complete();
    QComboBox::keyPressEvent(event);
}

void LateListComboBox::wheelEvent(QWheelEvent* event)
{
    complete();
    QComboBox::wheelEvent(event);
}

} // namespace tarnwick::ui
