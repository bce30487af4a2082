/*
 * busyPointer replaces the top override cursor instead of pushing another, so repeated calls add
 * no entries, and one normalPointer clears them all.
 */
#include "ui/Pointer.h"

#include <QCursor>
#include <QGuiApplication>

namespace tarnwick::ui {

void busyPointer()
{
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void normalPointer()
{
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

} // namespace tarnwick::ui
