#include "ui/uAbout.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWindow>

namespace tarnwick {

namespace {

QPointer<TfrmAboutSQL>& keptBox()
{
    static QPointer<TfrmAboutSQL> box;
    return box;
}

// Before the application takes its windows down.
void deleteKeptBox()
{
    delete keptBox().data();
}

} // namespace

TfrmAboutSQL::TfrmAboutSQL(QWidget* parent)
    : AboutBox("frmAboutSQL", QStringLiteral("About SQL-Builder"), QStringLiteral("SQL-Builder"), parent)
{
}

void showBuilderAbout(QWidget* parent)
{
    QPointer<TfrmAboutSQL>& box = keptBox();
    if (!box) {
        // Without a parent, so that it outlives the builder window that opened it.
        box = new TfrmAboutSQL;
        qAddPostRoutine(deleteKeptBox);
    }
    // Above the window that opens it this time.
    box->winId();
    if (QWindow* own = box->windowHandle(); own && parent && parent->window()->windowHandle())
        own->setTransientParent(parent->window()->windowHandle());
    box->execute();
}

} // namespace tarnwick
