/*
 * Builds the main window and keeps its shared parts in step. The constructor creates the catalogue
 * query, the report over the shared state, the caption and menu strip, the selection row, the page
 * preview and the status fields, then wires the timers, the signals and an application-wide event
 * filter, and ends with FormCreate. The query and the volume list get one progress hook, so long
 * statements pump events inside an active BusyScope and stop when it is cancelled. The remaining
 * methods switch the preview pointer, retire the splash window, show busy or ready, and lock and
 * unlock the controls while long work runs, putting the focus back afterwards.
 */
#include "ui/MainFormU.h"

#include "catalogue/CatalogueChoice.h"
#include "catalogue/CatalogueQuery.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/StoredSettings.h"
#include "setup/PrinterList.h"
#include "ui/Artwork.h"
#include "ui/BusyScope.h"
#include "ui/ColorSwatch.h"
#include "ui/ComboText.h"
#include "ui/Dialogs.h"
#include "ui/FormPlacement.h"
#include "ui/FormSupport.h"
#include "ui/LateListComboBox.h"
#include "ui/MainCaption.h"
#include "ui/PagePreview.h"
#include "ui/Pointer.h"
#include "ui/StatusLamp.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

// The program's own resources (the zoom pointer), linked in from a static library.
static void initProgramResources()
{
    // Qt requires Q_INIT_RESOURCE to be called outside any namespace, which is why this sits in a
    // file-level static function rather than inside tarnwick; FormCreate calls it before the zoom
    // cursor is loaded from those resources.
    Q_INIT_RESOURCE(cursors);
}

namespace tarnwick {

using ui::named;

namespace {
// Places controls left to right on one row, each label as wide as its text.
void placeRow(const QList<QWidget*>& controls, int y)
{
    // Rows start 8 px from the group box's left edge.
    int x = 8;
    for (QWidget* c : controls) {
        // A control with a fixed width (minimum equals maximum) keeps the width it was given, such
        // as the 170 px volume list; any other control, including each label, takes its size hint.
        const int w = c->minimumWidth() == c->maximumWidth() ? c->width() : c->sizeHint().width();
        // Fixed-height controls keep their height; the rest get the row height of 25 px.
        const int h = c->minimumHeight() == c->maximumHeight() ? c->height() : 25;
        c->setGeometry(x, y, w, h);
        const bool label = qobject_cast<QLabel*>(c) != nullptr;
        // A label sits 2 px before the control it names, and other controls are 10 px apart; for
        // example, a 70 px label at x=8 puts its combo at 80, and a 170 px combo there puts the
        // next label at 260.
        x += w + (label ? 2 : 10);
    }
}

// A sunken, centred status panel with a tooltip, placed at a fixed spot in the status group box.
QLabel* statusField(QWidget* parent, const char* name, const QRect& geometry, const QString& hint, const QString& text)
{
    auto* field = named(new QLabel(text, parent), name);
    field->setGeometry(geometry);
    field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    field->setAlignment(Qt::AlignCenter);
    field->setToolTip(hint);
    return field;
}
} // namespace

// The build order matters: the central widget must be set before the two areas, which take
// centralWidget() as their parent; the navigation needs the preview; and FormCreate runs last
// because it uses FormStorage1, the preview and the toolbar buttons.
TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), Query1(std::make_unique<CatalogueQuery>()), QuickRep1(std::make_unique<InlayReport>(m_state))
{
    // The volume choice works through the same query object and reads the active database name
    // from the shared state.
    m_catalogue = std::make_unique<CatalogueChoice>(*Query1, m_state.activeDatabase);
    m_pages = new PageStore(this);
    setObjectName(QStringLiteral("Form1"));
    resize(807, 517);
    setMinimumSize(630, 414);
    // The window's own background shows the not-allowed pointer; its areas use the normal one.
    setCursor(Qt::ForbiddenCursor);

    // The caption bar and the menu bar are stacked with no gaps and installed together as the
    // window's menu widget.
    auto* menuHost = new QWidget(this);
    auto* menuLayout = new QVBoxLayout(menuHost);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    menuLayout->setSpacing(0);
    MainCaptionBar = new MainCaption(this, menuHost);
    MainCaptionBar->setCompanyText(QStringLiteral("Olvenar"));
    MainCaptionBar->setAppNameText(QStringLiteral("CD - Tarnwick"));
    MainCaptionBar->setCaptionText(QStringLiteral("data.db"));
    menuLayout->addWidget(MainCaptionBar);
    auto* menuBar = named(new QMenuBar(menuHost), "MainMenu1");
    menuLayout->addWidget(menuBar);
    setMenuWidget(menuHost);
    // Overrides the not-allowed pointer inherited from the window.
    menuHost->setCursor(Qt::ArrowCursor);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);

    buildSelectionArea();
    column->addWidget(GroupBox1);

    Panel4 = named(new QFrame(central), "Panel4");
    Panel4->setFrameShape(QFrame::NoFrame);
    Panel4->setCursor(Qt::ArrowCursor);
    Panel4->setBackgroundRole(QPalette::Mid);
    Panel4->setAutoFillBackground(true);
    auto* previewLayout = new QVBoxLayout(Panel4);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    QRPreview1 = named(new PagePreview(Panel4), "QRPreview1");
    previewLayout->addWidget(QRPreview1);
    // A stretch of 1 gives the preview every spare pixel; the two group boxes have fixed heights
    // of 81 and 66.
    column->addWidget(Panel4, 1);

    buildStatusArea();
    // Navigation works on the preview and the shared page count, so it can only be made once
    // QRPreview1 exists.
    m_navigation = std::make_unique<PreviewNavigation>(*QRPreview1, m_state.pageCount);
    column->addWidget(GroupBox3);

    buildMenus();
    buildToolBar();

    // Each 10 ms tick finishes the volume list once the catalogue reports its volumes ready, but
    // never while a BusyScope is active.
    m_volumeListPoll = new QTimer(this);
    m_volumeListPoll->setInterval(10);
    connect(m_volumeListPoll, &QTimer::timeout, this, [this] {
        // Long work that started meanwhile (it needs no more than the first entry) ends first.
        if (m_catalogue->volumesReady() && !ui::BusyScope::isActive())
            CompleteVolumeList();
    });

    // First fires after 2500 ms; SetSplash restarts it at 1000 ms, and SplashTimerTimer drops it
    // to 500 ms while the window is still hidden.
    SplashTimer = named(new QTimer(this), "SplashTimer");
    SplashTimer->setInterval(2500);
    connect(SplashTimer, &QTimer::timeout, this, &TForm1::SplashTimerTimer);
    SplashTimer->start();

    connect(Lamp, &StatusLamp::frameChanged, this, &TForm1::LampFrameChanged);
    connect(QRPreview1, &PagePreview::pageAvailable, this, &TForm1::QRPreview1PageAvailable);
    connect(QRPreview1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(QRPreview1->mapToGlobal(at)); });
    connectCommands();
    // The filter sees the events of every object in the application, not only this window's.
    qApp->installEventFilter(this);
    // Inside a long statement the window stays live, and Esc stops the statement.
    const auto keepLive = [] {
        // Outside any busy scope the hook returns false straight away, so a statement run outside
        // long work neither pumps events nor stops.
        ui::BusyScope* scope = ui::BusyScope::current();
        if (!scope)
            return false;
        scope->pump();
        return scope->cancelRequested();
    };
    Query1->setProgressHandler(keepLive);
    m_catalogue->setVolumesProgress(keepLive);

    // Only the edit texts of the two combo boxes are stored and restored, under the key
    // "TarnwickMain"; FormCreate restores them.
    FormStorage1 = std::make_unique<FormPlacement>(
        this, QStringLiteral("TarnwickMain"),
        QList<FormPlacement::Property>{
            {QStringLiteral("ComboBox1.Text"), [this] { return ComboBox1->currentText(); },
             [this](const QString& t) { ComboBox1->setEditText(t); }},
            {QStringLiteral("ComboBox3.Text"), [this] { return ComboBox3->currentText(); },
             [this](const QString& t) { ComboBox3->setEditText(t); }},
        });

    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::buildSelectionArea()
{
    GroupBox1 = named(new QGroupBox(centralWidget()), "GroupBox1");
    GroupBox1->setCursor(Qt::ArrowCursor);
    GroupBox1->setFixedHeight(81);
    QWidget* g = GroupBox1;

    Label1 = named(new QLabel(QStringLiteral("&Print volume "), g), "Label1");
    auto* volumes = named(new ui::LateListComboBox(g), "ComboBox1");
    // Any use of the volume list first completes it, so the user never picks from a partial list.
    volumes->beforeUse = [this] { CompleteVolumeList(); };
    ComboBox1 = volumes;
    ComboBox1->setEditable(true);
    // Typed text is not added as a new entry, and without a completer typing is not auto-completed
    // from the list.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setCompleter(nullptr);
    ComboBox1->setFixedSize(170, 25);
    Label1->setBuddy(ComboBox1);

    Label2 = named(new QLabel(QStringLiteral("&disk"), g), "Label2");
    ComboBox3 = named(new QComboBox(g), "ComboBox3");
    ComboBox3->setEditable(true);
    ComboBox3->setInsertPolicy(QComboBox::NoInsert);
    ComboBox3->setCompleter(nullptr);
    ComboBox3->addItem(QStringLiteral("All Disks"));
    // Starts disabled; EnableControls enables it only when the volume list does not show its first
    // entry.
    ComboBox3->setEnabled(false);
    ComboBox3->setFixedSize(90, 25);
    Label2->setBuddy(ComboBox3);

    Label4 = named(new QLabel(QStringLiteral("Background:"), g), "Label4");
    Panel2 = named(new ColorSwatch(g), "Panel2");
    Panel2->setFixedSize(33, 25);
    Panel2->setToolTip(QStringLiteral("Click to change the background color"));
    Panel2->setColor(Qt::white);

    Label5 = named(new QLabel(QStringLiteral("Font:"), g), "Label5");
    Panel3 = named(new ColorSwatch(g), "Panel3");
    Panel3->setFixedSize(33, 25);
    Panel3->setToolTip(QStringLiteral("Click to change the font color"));
    Panel3->setColor(Qt::black);

    CheckBox1 = named(new QCheckBox(QStringLiteral("&Sort Artist"), g), "CheckBox1");
    CheckBox1->setChecked(true);
    CheckBox2 = named(new QCheckBox(QStringLiteral("Print &Duplicates"), g), "CheckBox2");
    CheckBox2->setChecked(true);

    Label3 = named(new QLabel(QStringLiteral("&SQL:"), g), "Label3");
    edtSQL = named(new QLineEdit(QStringLiteral("SELECT * FROM data.db ORDER BY Artist"), g), "edtSQL");
    edtSQL->setFixedSize(513, 25);
    edtSQL->setMaxLength(std::numeric_limits<int>::max()); // statements of any length, never cut
    Label3->setBuddy(edtSQL);
    SpeedButton1 = named(new QToolButton(g), "SpeedButton1");
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setIcon(artwork::toolIcon(artwork::Glyph::Builder));
    SpeedButton1->setToolTip(QStringLiteral("Open SQL-Builder to help you with your query"));
    SpeedButton1->setFixedSize(25, 25);

    // Two rows at fixed places, each control as wide as its text needs; the SQL box
    // lines up with the volume list.
    placeRow({Label1, ComboBox1, Label2, ComboBox3, Label4, Panel2, Label5, Panel3, CheckBox1, CheckBox2}, 12);
    Label3->setGeometry(8, 47, Label3->sizeHint().width(), 25);
    // Uses ComboBox1's x, so placeRow must already have run.
    edtSQL->move(ComboBox1->x(), 47);
    SpeedButton1->move(edtSQL->geometry().right() + 5, 47);

    connect(ComboBox1, &QComboBox::textActivated, this, &TForm1::ComboBox1Change);
    // Picking an entry and typing both reach ComboBox1Change; textEdited fires only on user edits,
    // not on setEditText, so restoring stored text does not trigger it.
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this, &TForm1::ComboBox1Change);
    connect(ComboBox3, &QComboBox::textActivated, this, &TForm1::ComboBox3Change);
    connect(ComboBox3->lineEdit(), &QLineEdit::textEdited, this, &TForm1::ComboBox3Change);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
}

void TForm1::buildStatusArea()
{
    GroupBox3 = named(new QGroupBox(centralWidget()), "GroupBox3");
    GroupBox3->setCursor(Qt::ArrowCursor);
    GroupBox3->setFixedHeight(66);
    QWidget* g = GroupBox3;

    StaticText1 = statusField(g, "StaticText1", QRect(8, 10, 170, 22),
                              QStringLiteral("Shows number of records in preview"), QString());
    ProgressBar1 = named(new QProgressBar(g), "ProgressBar1");
    // The progress bar takes exactly the record-count field's place and starts hidden, so when
    // shown it covers that field.
    ProgressBar1->setGeometry(StaticText1->geometry());
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    StaticText3 =
        statusField(g, "StaticText3", QRect(182, 10, 210, 22),
                    QStringLiteral("Shows zoompercentage or artist being processed during generating of preview"),
                    QStringLiteral("No Preview"));
    StaticText2 = statusField(g, "StaticText2", QRect(396, 10, 120, 22),
                              QStringLiteral("Shows page number, left click is nextpage, right click is previous page"),
                              QStringLiteral("No Preview"));
    StaticText5 =
        statusField(g, "StaticText5", QRect(520, 10, 90, 22),
                    QStringLiteral("Shows status of program during generation of preview"), QStringLiteral("Ready"));
    Lamp = named(new StatusLamp(g), "Lamp");
    Lamp->move(616, 13);
    StaticText6 = statusField(g, "StaticText6", QRect(8, 38, 300, 22),
                              QStringLiteral("Show printer information - Double click for printer setup"),
                              QStringLiteral("No Printer"));
    StaticText4 = statusField(g, "StaticText4", QRect(312, 38, 400, 22), QStringLiteral("Shows current page-selection"),
                              QString());
}

void TForm1::FormCreate()
{
    // The busy pointer covers the stored-placement restore and the start-up steps, up to the
    // normalPointer call at the end.
    ui::busyPointer();
    FormStorage1->restoreAtCreation();

    initProgramResources();
    m_zoomCursor = artwork::zoomCursor();

    // The printer check comes with the print server's answer; the window does not wait.
    m_state.printerIndex = -2;
    // Returns at once; the printer line and index are set later by startPrintersAnswered.
    askPrintersAtStart();

    PreviousPage1->setShortcut(QKeySequence(Qt::Key_PageUp));
    NextPage1->setShortcut(QKeySequence(Qt::Key_PageDown));
    FirstPage1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    LastPage1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    Zoom102->setShortcut(QKeySequence(Qt::Key_Up));
    Zoom101->setShortcut(QKeySequence(Qt::Key_Down));

    SelectArrowPointer();
    // Only the preview shows pages; it stays hidden until the first build.
    QRPreview1->hide();
    ui::normalPointer();
}

void TForm1::SelectArrowPointer()
{
    // With the arrow pointer the preview's right click opens PopupMenu1 through
    // customContextMenuRequested; the zoom pointer turns that menu off.
    QRPreview1->viewport()->setCursor(Qt::ArrowCursor);
    QRPreview1->setContextMenuPolicy(Qt::CustomContextMenu);
    btnArrow->setChecked(true);
    btnZoom->setChecked(false);
}

void TForm1::SelectZoomPointer()
{
    QRPreview1->viewport()->setCursor(m_zoomCursor);
    QRPreview1->setContextMenuPolicy(Qt::NoContextMenu);
    btnArrow->setChecked(false);
    btnZoom->setChecked(true);
}

void TForm1::SetSplash(QWidget* splash)
{
    // The same splash again does not restart the timer.
    if (splash == m_splash)
        return;
    m_splash = splash;
    // Sets the interval to 1000 ms and restarts the timer.
    SplashTimer->start(1000);
}

void TForm1::hideSplash()
{
    // A message at start must not sit under the splash window (it stays on top); the
    // timer still removes it once this window is shown.
    if (m_splash)
        m_splash->hide();
}

void TForm1::SplashTimerTimer()
{
    // Nothing is removed before this window is shown; the timer keeps checking every 500 ms.
    if (!isVisible()) {
        SplashTimer->setInterval(500);
        return;
    }
    if (m_splash) {
        m_splash->close();
        delete m_splash.data();
    }
    m_splash = nullptr;
    SplashTimer->stop();
    ui::normalPointer();
}

void TForm1::LampFrameChanged(int frame)
{
    // Frame 0 means busy, and any other frame means ready.
    StaticText5->setText(frame == 0 ? QStringLiteral("Busy...") : QStringLiteral("Ready"));
}

void TForm1::ShowBusy()
{
    ui::busyPointer();
    Lamp->setFrame(0);
}

void TForm1::ShowReady()
{
    Lamp->setFrame(1);
    ui::normalPointer();
}

void TForm1::EnableControls(bool enable)
{
    if (!enable) {
        // The control typing goes to: the focused one, or, right after a dialog of this
        // window has closed and before the window is active again, the one this window
        // will give the focus to. Never the menu bar, where letters open menus.
        QWidget* focus = QApplication::focusWidget();
        // The application's focus widget may be null or in another window, such as a dialog that
        // just closed; QWidget::focusWidget then gives the child this window will focus next.
        if (!focus || !isAncestorOf(focus))
            focus = focusWidget();
        if (focus && isAncestorOf(focus) && !qobject_cast<QMenuBar*>(focus))
            m_focusBeforeLock = focus;
    }
    ComboBox1->setEnabled(enable);
    ComboBox3->setEnabled(enable);
    QRPreview1->setEnabled(enable);
    GroupBox3->setEnabled(enable);
    GroupBox1->setEnabled(enable);
    ToolBar1->setEnabled(enable);
    for (QMenu* menu : {File1, Settings1, View1, Help1})
        menu->menuAction()->setEnabled(enable);
    if (enable) {
        // Overrides the plain enable above: the disk list stays disabled while the volume list
        // shows its first entry.
        ComboBox3->setEnabled(!showsFirstEntry(ComboBox1));
        // Give the focus back to the control that had it, so typing goes on.
        if (m_focusBeforeLock && m_focusBeforeLock->isEnabled())
            m_focusBeforeLock->setFocus();
        m_focusBeforeLock = nullptr;
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Its result is not used, and the close is always accepted.
    FormCloseQuery();
    event->accept();
}

bool TForm1::FormCloseQuery()
{
    FormStorage1->saveAtCloseOrSay();
    return true; // closing is never refused
}

} // namespace tarnwick
