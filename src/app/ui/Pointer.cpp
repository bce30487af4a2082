/*
 * Keeps at most one wait-cursor override: busyPointer replaces an existing override instead of
 * stacking another, and normalPointer removes every override, so one call undoes any number of
 * busy calls.
 */
#include "Pointer.h"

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

bool isBusyPointer()
{
    const QCursor* c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

} // namespace tarnwick::ui
