// The Preview command: the inlay built into the preview, with the status area kept
// moving, Esc to cancel, and the window returned to its idle state afterwards.
#include "ui/MainFormU.h"

#include "catalogue/CatalogueQuery.h"
#include "core/Rounding.h"
#include "ui/Dialogs.h"
#include "ui/MainCaption.h"
#include "ui/PagePreview.h"
#include "ui/Pointer.h"
#include "ui/StatusLamp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>

namespace tarnwick {

namespace {
const QString kAppName = QStringLiteral("CD - Tarnwick");
const QString kPressEsc = QStringLiteral("Press <Esc> to cancel build...");
const QString kNoPreview = QStringLiteral("No Preview");
// Window messages run between records at least this often; in between, the status
// fields keep the latest artist and record number.
constexpr qint64 kEventIntervalMs = 15;

double screenDotsPerInch()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}
} // namespace

void TForm1::PreviewClick()
{
    m_state.lineCounter = 0;
    m_state.printing = false;
    m_state.printedPageCount = 0;
    ShowBusy();
    QCoreApplication::processEvents();
    m_state.previousArtist.clear();
    StaticText5->setText(QStringLiteral("Busy..."));
    Build();
}

void TForm1::enablePageCommands()
{
    for (QAction* a : {SaveReportAs1->menuAction(), Print1, ZoomtoWidth1, Zoomtofit1, Zoom1->menuAction(), Zoom101,
                       Zoom102, FirstPage1, LastPage1, PreviousPage1, NextPage1})
        a->setEnabled(true);
    for (QToolButton* b : {PrevPage, NextPage, ZoomIn, ZoomOut, Print, ZoomToFit})
        b->setEnabled(true);
}

void TForm1::Build()
{
    Lamp->setFrame(0);
    m_state.lineCounter = 0;
    QCoreApplication::processEvents();
    ui::busyPointer();

    m_state.rememberedZoom = QRPreview1->zoom();
    const double dpi = screenDotsPerInch();
    QuickRep1->QuickRep1.dotsPerInch = dpi;
    m_state.inlayRect = QuickRep1->inlayRect(dpi);
    enablePageCommands();
    m_selectionPopup = PopupMenu1;

    ProgressBar1->setValue(0);
    ProgressBar1->show();
    QCoreApplication::processEvents();
    EnableControls(false);
    m_state.cancelRequest = false;
    QRPreview1->show();

    m_state.pageCount = 0;
    QuickRep1->prepare();

    Query1->close();
    Query1->setStatement(edtSQL->text());
    MainCaptionBar->setAppNameText(kPressEsc);
    if (!Query1->open()) {
        const QString error = Query1->errorString();
        returnToNoPreview();
        ui::showError(this, error);
        return;
    }
    const qint64 records = Query1->recordCount();
    if (records < 0) {
        const QString error = Query1->errorString();
        returnToNoPreview();
        ui::showError(this, error);
        return;
    }
    StaticText1->setText(QStringLiteral("Records Found: ") + QString::number(records));
    ProgressBar1->setRange(0, int(std::min<qint64>(records, INT_MAX)));

    QRPreview1->setPageStore(m_pages);
    m_sinceEvents.start();
    m_pendingRecord = -1;
    QString error;
    const bool built = QuickRep1->render(*Query1, *m_pages, *this, &error);
    flushBuildStatus();
    if (!built) {
        if (!error.isEmpty()) {
            returnToNoPreview();
            ui::showError(this, error);
        }
        return; // cancelled: Esc has already returned the window to its state without preview
    }
    QRPreview1->raise();
    QRPreview1->show();
    ui::normalPointer();
}

void TForm1::trackLineMade(const QString& artist, qint64 recordNumber)
{
    m_pendingArtist = artist;
    m_pendingRecord = recordNumber;
}

void TForm1::flushBuildStatus()
{
    if (m_pendingRecord < 0)
        return;
    StaticText3->setText(m_pendingArtist);
    ProgressBar1->setValue(int(std::min<qint64>(m_pendingRecord, INT_MAX)));
    m_pendingRecord = -1;
}

void TForm1::betweenRecords()
{
    if (m_sinceEvents.elapsed() < kEventIntervalMs)
        return;
    flushBuildStatus();
    QCoreApplication::processEvents();
    m_sinceEvents.start();
}

void TForm1::pageEnded(int pageCount)
{
    StaticText2->setText(QStringLiteral("Page 1 of ") + QString::number(pageCount));
}

void TForm1::pictureProblem(const QString& message)
{
    ui::showMessage(this, message);
}

void TForm1::QRPreview1PageAvailable(PageStore::State state)
{
    if (state == PageStore::State::Busy) {
        StaticText5->setText(QStringLiteral("Busy..."));
        Lamp->setFrame(0);
        QCoreApplication::processEvents();
        if (m_state.cancelRequest)
            FormKeyDown(Qt::Key_Escape);
        return;
    }
    finishBuildState(state == PageStore::State::Finished);
}

void TForm1::finishBuildState(bool finished)
{
    if (finished && m_state.beep)
        QApplication::beep();
    StaticText5->setText(QStringLiteral("Ready"));
    MainCaptionBar->setAppNameText(kAppName);
    m_state.cancelRequest = false;
    if (finished)
        QRPreview1->restoreZoom(m_state.rememberedZoom);
    else
        QRPreview1->zoomToFit();
    StaticText3->setText(QStringLiteral("Zoompercentage: ") + QString::number(QRPreview1->zoom()));
    Lamp->setFrame(1);
    ProgressBar1->hide();
    EnableControls(true);
    ui::normalPointer();
}

void TForm1::returnToNoPreview()
{
    QRPreview1->setPageStore(nullptr);
    QRPreview1->hide();
    m_state.cancelRequest = false;
    StaticText5->setText(QStringLiteral("Ready"));
    MainCaptionBar->setAppNameText(kAppName);
    Lamp->setFrame(1);
    ProgressBar1->hide();
    StaticText3->setText(kNoPreview);
    StaticText2->setText(kNoPreview);
    EnableControls(true);
    ui::normalPointer();
}

void TForm1::FormKeyDown(int key)
{
    if (key != Qt::Key_Escape)
        return;
    ReportEngine& report = QuickRep1->QuickRep1;
    if (!report.isBuilding() || report.isCancelled()) {
        m_state.cancelRequest = true;
        return;
    }
    report.cancel();
    returnToNoPreview();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this)
        return QMainWindow::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        // Keys reach the window before the focused control. A key travels up from the
        // focused control (or the window itself when no control has the focus, as while
        // the window is locked); it is looked at once, where it starts.
        QWidget* focus = QApplication::focusWidget();
        if (focus ? watched == focus : watched == this) {
            auto* key = static_cast<QKeyEvent*>(event);
            FormKeyDown(key->key());
            if (handleShortcut(key))
                return true;
        }
    } else if (handleMouse(watched, event)) {
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::QuickRep1AfterPrint()
{
    if (m_state.beep)
        QApplication::beep();
    if (m_state.pageCount > 1)
        m_state.pageCount = roundHalfEven(m_state.pageCount / 2.0);
    QRPreview1->setPageNumber(1);
    StaticText2->setText(QStringLiteral("Page 1 of ") + QString::number(m_state.pageCount));
    QRPreview1->viewport()->update();
    ui::normalPointer();
}

} // namespace tarnwick
