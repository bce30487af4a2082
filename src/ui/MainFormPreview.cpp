// The Preview command: the inlay built into the preview, with the status area kept
// moving, Esc to cancel, and the window returned to its idle state afterwards.
#include "ui/MainFormU.h"

#include "catalogue/CatalogueQuery.h"
#include "core/Rounding.h"
#include "report/InlayBuild.h"
#include "ui/BusyScope.h"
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
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace tarnwick {

namespace {
const QString kAppName = QStringLiteral("CD - Tarnwick");
const QString kPressEsc = QStringLiteral("Press <Esc> to cancel build...");
const QString kNoPreview = QStringLiteral("No Preview");
const QString kStatementCancelled =
    QStringLiteral("The build was cancelled: the statement was stopped before it returned its records.");

double screenDotsPerInch()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}
} // namespace

std::unique_ptr<ui::BusyScope> TForm1::beginBusy(const QList<QWidget*>& alsoLocked)
{
    QList<QWidget*> windows{this};
    windows += alsoLocked;
    return std::make_unique<ui::BusyScope>(
        windows, ui::BusyScope::Hooks{[this](bool locked) { EnableControls(!locked); }, [this] { cancelLongWork(); },
                                      [this](const QKeyEvent& key) { return isCommandKey(key); }});
}

void TForm1::cancelLongWork()
{
    QuickRep1->QuickRep1.cancel();
    Query1->interrupt();
}

void TForm1::showBusyNow()
{
    ShowBusy();
    Lamp->repaint();
    StaticText5->repaint();
}

void TForm1::PreviewClick()
{
    if (ui::BusyScope::isActive())
        return; // one long step at a time
    m_state.printing = false;
    m_state.printedPageCount = 0;
    showBusyNow();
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
    BuildOutcome outcome;
    QString error;
    {
        const auto scope = beginBusy();
        if (!scope->entered())
            return;
        Lamp->setFrame(0);
        ui::busyPointer();

        m_state.rememberedZoom = QRPreview1->zoom();
        enablePageCommands();
        m_selectionPopup = PopupMenu1;

        ProgressBar1->setValue(0);
        ProgressBar1->show();
        StaticText1->clear(); // the count of this build follows once its records are counted
        m_state.cancelRequest = false;
        QRPreview1->show();
        m_state.pageCount = 0;
        StaticText2->setText(QStringLiteral("Page 0 of 0"));

        // The pages of the last build go: while the statement runs the preview is empty.
        m_pages->clear();
        QRPreview1->setPageStore(m_pages);
        m_pendingRecord = -1;
        m_lastStatement = edtSQL->text();
        BuildTarget target;
        target.dotsPerInch = screenDotsPerInch();
        target.draftFirstPage = true;
        outcome = buildInlay(*QuickRep1, *Query1, m_lastStatement, target, *m_pages, *this, &error);
        flushBuildStatus();
        if (outcome != BuildOutcome::Built)
            returnToNoPreview();
    }
    // The window is unlocked again here.
    switch (outcome) {
    case BuildOutcome::Built:
        QRPreview1->raise();
        QRPreview1->show();
        ui::normalPointer();
        break;
    case BuildOutcome::Failed: ui::showError(this, error); break;
    case BuildOutcome::Cancelled:
        if (Query1->wasInterrupted())
            ui::showMessage(this, kStatementCancelled);
        break;
    }
}

void TForm1::statementStarted()
{
    MainCaptionBar->setAppNameText(kPressEsc);
}

void TForm1::recordsFound(qint64 records)
{
    m_recordsFound = true;
    StaticText1->setText(QStringLiteral("Records Found: ") + QString::number(records));
    ProgressBar1->setRange(0, int(std::min<qint64>(records, INT_MAX)));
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
    // Window messages run at a bounded interval; in between, the status fields keep the
    // latest artist and record number.
    ui::BusyScope* scope = ui::BusyScope::current();
    if (!scope)
        return;
    if (!m_sinceStatus.isValid() || m_sinceStatus.elapsed() >= ui::BusyScope::kIntervalMs) {
        flushBuildStatus();
        m_sinceStatus.start();
    }
    scope->pump();
}

bool TForm1::cancelRequested() const
{
    const ui::BusyScope* scope = ui::BusyScope::current();
    return scope && scope->cancelRequested();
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
        if (m_state.cancelRequest) {
            if (ui::BusyScope* scope = ui::BusyScope::current())
                scope->requestCancel();
        }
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
    if (m_state.pageCount == 0)
        StaticText2->setText(QStringLiteral("Page 0 of 0")); // an empty result has no page to show
    Lamp->setFrame(1);
    ProgressBar1->hide();
    if (!ui::BusyScope::isActive())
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
    if (!ui::BusyScope::isActive())
        EnableControls(true);
    ui::normalPointer();
}

void TForm1::FormKeyDown(int key)
{
    if (key != Qt::Key_Escape)
        return;
    // While long work runs, its busy scope sees Esc first and stops the work; here only
    // the request for the next build is noted.
    if (ui::BusyScope* scope = ui::BusyScope::current()) {
        scope->requestCancel();
        return;
    }
    m_state.cancelRequest = true;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        auto* closing = static_cast<QWidget*>(watched);
        if (closing->isWindow() && closing->isModal()) {
            // Without a window manager nobody gives the keyboard back when a dialog or a
            // message box closes: the window that is left takes it.
            QPointer<QWidget> owner = closing->parentWidget() ? closing->parentWidget()->window() : nullptr;
            QTimer::singleShot(0, this, [this, owner] {
                if (QApplication::activeWindow())
                    return;
                QWidget* next = QApplication::activeModalWidget();
                if (!next)
                    next = owner ? owner.data() : this;
                if (next->isVisible())
                    next->activateWindow();
            });
        }
    }
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this)
        return QMainWindow::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        // Keys reach the window before the control they are for. A key travels up from
        // its receiver through the receiver's parents; it is looked at once, at the
        // receiver, whatever window is active.
        auto* widget = static_cast<QWidget*>(watched);
        const bool travelling = event == m_lastKey && m_lastKeyReceiver && widget != m_lastKeyReceiver &&
                                widget->isAncestorOf(m_lastKeyReceiver);
        if (!travelling) {
            m_lastKey = event;
            m_lastKeyReceiver = widget;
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
    // The print run laid the report out on its own, so the page count is still that of
    // the last build.
    if (m_state.beep)
        QApplication::beep();
    QRPreview1->setPageNumber(1);
    StaticText2->setText(QStringLiteral("Page 1 of ") + QString::number(m_state.pageCount));
    QRPreview1->viewport()->update();
    ui::normalPointer();
}

} // namespace tarnwick
