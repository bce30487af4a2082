/*
 * Drives the main window for timing: it opens and shows the window, polls until the status reads
 * Ready and the controls are enabled again, and times one Preview command while an event filter on
 * the viewport catches the first paint of a page from the new build.
 */
#include "bench/BenchWindow.h"

#include "report/engine/PageStore.h"
#include "ui/MainFormU.h"
#include "ui/PagePreview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QTest>

namespace tarnwick::bench {

bool openShown(TForm1& w)
{
    if (!w.OpenCatalogueAtStart())
        return false;
    w.show();
    return QTest::qWaitForWindowExposed(&w);
}

bool idle(TForm1& w)
{
    return w.StaticText5->text() == QLatin1String("Ready") && w.GroupBox1->isEnabled();
}

void waitIdle(TForm1& w)
{
    // Each pass handles events for at most 5 ms, so the window's queued work keeps running while
    // this loop waits.
    while (!idle(w))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Times one Preview command; *firstPaint gets the time until the preview first paints a page.
double buildMs(TForm1& w, double* firstPaint)
{
    struct PaintWatch : QObject {
        QElapsedTimer* clock = nullptr;
        TForm1* window = nullptr;
        double firstPaint = -1;
        bool pageMade = false; // a page of this build, not one of the last build still shown
        bool eventFilter(QObject* o, QEvent* e) override
        {
            // pageMade stops a repaint of the previous build's pages, still shown, from counting.
            if (e->type() == QEvent::Paint && firstPaint < 0 && pageMade && window->pages().pageCount() > 0) {
                o->removeEventFilter(this);
                // The filter removes itself and delivers the paint itself, so the time taken
                // includes the paint. Returning its result stops the event from being delivered
                // twice.
                const bool handled = o->event(e);
                firstPaint = clock->nsecsElapsed() / 1e6;
                return handled;
            }
            return false;
        }
    } watch;
    QElapsedTimer clock;
    watch.clock = &clock;
    watch.window = &w;
    w.QRPreview1->viewport()->installEventFilter(&watch);
    const auto made = QObject::connect(&w.pages(), &PageStore::pageAdded, &w, [&] { watch.pageMade = true; });
    clock.start();
    w.PreviewClick();
    QObject::disconnect(made);
    waitIdle(w);
    const double ms = clock.nsecsElapsed() / 1e6;
    w.QRPreview1->viewport()->removeEventFilter(&watch);
    *firstPaint = watch.firstPaint;
    return ms;
}

} // namespace tarnwick::bench
