// The Help menu: the manual's contents and index pages in the main window's help window,
// and the about box.
#include "ui/MainFormU.h"

#include "ui/AboutFormu.h"
#include "ui/help/HelpWindow.h"

namespace tarnwick {

namespace {
// The window's one help window, made at the first request and kept (hidden when
// closed) until the main window goes.
HelpWindow* helpWindowOf(TForm1* form)
{
    auto* help = form->findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!help)
        help = new HelpWindow(form);
    return help;
}

void bringUp(HelpWindow* help)
{
    help->show();
    help->raise();
    help->activateWindow();
}
} // namespace

void TForm1::Contents1Click()
{
    HelpWindow* help = helpWindowOf(this);
    help->showContents();
    bringUp(help);
}

void TForm1::Index1Click()
{
    HelpWindow* help = helpWindowOf(this);
    help->showIndex();
    bringUp(help);
}

void TForm1::About1Click()
{
    showMainAbout(this);
}

} // namespace tarnwick
