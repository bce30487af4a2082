/*
 * Gives AboutBox the main window's name, caption and subtitle, and shows a freshly made box
 * modally.
 */
#include "ui/AboutFormu.h"

namespace tarnwick {

TfrmAbout::TfrmAbout(QWidget* parent)
    : AboutBox("frmAbout", QStringLiteral("About CD-Tarnwick"), QStringLiteral("CD-Tarnwick"), parent)
{
}

void showMainAbout(QWidget* parent)
{
    TfrmAbout box(parent);
    box.execute();
}

} // namespace tarnwick
