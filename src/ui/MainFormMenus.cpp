// The main window's menus, popup menus and tool bar: names, captions, shortcuts and
// start states.
#include "ui/MainFormU.h"

#include "ui/Artwork.h"
#include "ui/ColorSwatch.h"
#include "ui/PagePreview.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace tarnwick {

namespace {
// Adds a captioned action to the menu and gives it the object name that findChild lookups use, as
// connectCommands does for ZoomToWidth2 and ZoomToFit2. With no shortcut given, the default empty
// key sequence leaves the item without one; items start enabled unless asked otherwise.
QAction* item(QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut = {},
              bool enabled = true)
{
    auto* action = menu->addAction(caption);
    action->setObjectName(QLatin1StringView(name));
    action->setShortcut(shortcut);
    action->setEnabled(enabled);
    return action;
}

// A checkable item with no shortcut, enabled and unchecked; its mark is toggled by the action
// itself when triggered from the menu.
QAction* checkItem(QMenu* menu, const char* name, const QString& caption)
{
    QAction* action = item(menu, name, caption);
    action->setCheckable(true);
    return action;
}

// Separators are named like items so they can be looked up; the caller may keep the returned
// action, as buildMenus does with N3.
QAction* separator(QMenu* menu, const char* name)
{
    QAction* action = menu->addSeparator();
    action->setObjectName(QLatin1StringView(name));
    return action;
}

// The submenu and the action that opens it get distinct names, e.g. "Zoom1" for the menu and
// "Zoom1Item" for its entry in the parent. Enabling the menu's action is what greys or frees the
// whole submenu.
QMenu* submenu(QMenu* parent, const char* name, const QString& caption)
{
    QMenu* menu = parent->addMenu(caption);
    menu->setObjectName(QLatin1StringView(name));
    menu->menuAction()->setObjectName(QLatin1StringView(name) + QLatin1StringView("Item"));
    return menu;
}

// Each zoom step appears twice, in the View menu's Zoom submenu and in PopupMenu1, each copy under
// its own object name. The caption is data, not only text: connectCommands reads the percentage
// from it.
struct ZoomStep {
    const char* menuItem;
    const char* popupItem;
    const char* caption;
};
// The array order is the order of the items in both menus, from the smallest step to the largest.
constexpr ZoomStep kZoomSteps[] = {
    {"N101", "N102", "10%"},    {"N251", "N252", "25%"},    {"N331", "N332", "33%"},
    {"N501", "N502", "50%"},    {"N751", "N752", "75%"},    {"N1001", "N1002", "100%"},
    {"N1501", "N1502", "150%"}, {"N2001", "N2002", "200%"}, {"N2501", "N2502", "250%"},
};
} // namespace

// Fills the member pointers for every menu item; connectCommands dereferences them, so it must run
// after this. The menu bar named MainMenu1, GroupBox1 and GroupBox3 must already exist, since none
// of them is checked for null.
void TForm1::buildMenus()
{
    QMenuBar* bar = menuWidget()->findChild<QMenuBar*>(QStringLiteral("MainMenu1"));

    File1 = bar->addMenu(QStringLiteral("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    Open1 = item(File1, "Open1", QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    SaveReportAs1 = submenu(File1, "SaveReportAs1", QStringLiteral("&Save Report As"));
    // Stays disabled until a build starts: enablePageCommands enables it together with the page
    // and zoom commands.
    SaveReportAs1->menuAction()->setEnabled(false);
    Textfile1 =
        item(SaveReportAs1, "Textfile1", QStringLiteral("&Textfile..."), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T));
    CSVFile1 = item(SaveReportAs1, "CSVFile1", QStringLiteral("&CSV-File..."), QKeySequence(Qt::CTRL | Qt::Key_C));
    HTMLFile1 = item(SaveReportAs1, "HTMLFile1", QStringLiteral("&HTML-File..."), QKeySequence(Qt::CTRL | Qt::Key_H));
    ExcelFile1 =
        item(SaveReportAs1, "ExcelFile1", QStringLiteral("&Excel-File..."), QKeySequence(Qt::CTRL | Qt::Key_E));
    WordFile1 =
        item(SaveReportAs1, "WordFile1", QStringLiteral("&Word-File..."), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W));
    PDFFile1 =
        item(SaveReportAs1, "PDFFile1", QStringLiteral("&PDF-File..."), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P));
    separator(File1, "N4");
    Importpicture1 =
        item(File1, "Importpicture1", QStringLiteral("&Import picture..."), QKeySequence(Qt::CTRL | Qt::Key_I));
    separator(File1, "N8");
    Preview1 = item(File1, "Preview1", QStringLiteral("P&review"), QKeySequence(Qt::CTRL | Qt::Key_V));
    PageSetup1 = item(File1, "PageSetup1", QStringLiteral("P&age Setup..."));
    PrinterSettings1 = item(File1, "PrinterSettings1", QStringLiteral("Printer Settings..."));
    // Print starts disabled; like the other page commands it is enabled when a build begins.
    Print1 = item(File1, "Print1", QStringLiteral("&Print..."), QKeySequence(Qt::CTRL | Qt::Key_P), false);
    separator(File1, "N1");
    Exit1 = item(File1, "Exit1", QStringLiteral("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_X));

    Settings1 = bar->addMenu(QStringLiteral("S&ettings"));
    Settings1->setObjectName(QStringLiteral("Settings1"));
    // The object name and the caption differ here; connectCommands wires this item through the
    // member pointer, so the caption can change without touching the handler.
    Gridlines1 = checkItem(Settings1, "Gridlines1", QStringLiteral("&Sort Artist"));
    PrintDuplicates1 = checkItem(Settings1, "PrintDuplicates1", QStringLiteral("Print &Duplicates"));
    MakePrettyNames1 = checkItem(Settings1, "MakePrettyNames1", QStringLiteral("&Make Pretty Names"));
    WordWrap1 = checkItem(Settings1, "WordWrap1", QStringLiteral("&WordWrap"));
    separator(Settings1, "N6");
    BackGroundColor1 =
        item(Settings1, "BackGroundColor1", QStringLiteral("&BackGroundColor"), QKeySequence(Qt::CTRL | Qt::Key_B));
    FontColor1 = item(Settings1, "FontColor1", QStringLiteral("&FontColor"), QKeySequence(Qt::CTRL | Qt::Key_F));
    separator(Settings1, "N7");
    Options1 = item(Settings1, "Options1", QStringLiteral("Op&tions"), QKeySequence(Qt::CTRL | Qt::Key_T));

    View1 = bar->addMenu(QStringLiteral("&View"));
    View1->setObjectName(QStringLiteral("View1"));
    Toolbar2 = checkItem(View1, "Toolbar2", QStringLiteral("&Toolbar"));
    SQL1 = checkItem(View1, "SQL1", QStringLiteral("&SQL"));
    PrinterPageInfo1 = checkItem(View1, "PrinterPageInfo1", QStringLiteral("P&rinter && PageInfo"));
    separator(View1, "N2");
    // Disabled until a build has given the preview pages to fit.
    ZoomtoWidth1 =
        item(View1, "ZoomtoWidth1", QStringLiteral("Zoom to &Width"), QKeySequence(Qt::CTRL | Qt::Key_W), false);
    Zoomtofit1 = item(View1, "Zoomtofit1", QStringLiteral("&Zoom to fit"), QKeySequence(Qt::CTRL | Qt::Key_Z), false);
    Zoom1 = submenu(View1, "Zoom1", QStringLiteral("Zoom"));
    // Greying the submenu's own action disables all nine zoom steps under it at once.
    Zoom1->menuAction()->setEnabled(false);
    // No handlers are attached here; connectCommands finds these items by their captions ending in
    // '%'.
    for (const ZoomStep& step : kZoomSteps)
        item(Zoom1, step.menuItem, QString::fromLatin1(step.caption));
    // Zoom101 and Zoom102 sit in the View menu itself.
    // Shortcuts of the zoom and page items are given at creation.
    Zoom101 = item(View1, "Zoom101", QStringLiteral("Zoom  + 10%"), {}, false);
    Zoom102 = item(View1, "Zoom102", QStringLiteral("Zoom  -  10%"), {}, false);
    // The only separator kept as a member; it is created disabled.
    N3 = separator(View1, "N3");
    N3->setEnabled(false);
    // Paging items start disabled and have no shortcuts; enablePageCommands enables all four when
    // a build begins.
    FirstPage1 = item(View1, "FirstPage1", QStringLiteral("&First Page"), {}, false);
    PreviousPage1 = item(View1, "PreviousPage1", QStringLiteral("&Previous Page"), {}, false);
    NextPage1 = item(View1, "NextPage1", QStringLiteral("&Next Page"), {}, false);
    LastPage1 = item(View1, "LastPage1", QStringLiteral("&Last Page"), {}, false);

    Help1 = bar->addMenu(QStringLiteral("&Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    Contents1 = item(Help1, "Contents1", QStringLiteral("&Contents"), QKeySequence(Qt::Key_F1));
    Index1 = item(Help1, "Index1", QStringLiteral("I&ndex"), QKeySequence(Qt::CTRL | Qt::Key_F1));
    separator(Help1, "N5");
    About1 = item(Help1, "About1", QStringLiteral("&About..."));

    // Parented to the window, so it is destroyed with it. Build points m_selectionPopup at this
    // menu, and from then on it serves the selection area.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    for (const ZoomStep& step : kZoomSteps)
        item(PopupMenu1, step.popupItem, QString::fromLatin1(step.caption));
    // These two items are not kept in members; connectCommands finds them by object name, so the
    // name strings here and there must match.
    item(PopupMenu1, "ZoomToWidth2", QStringLiteral("Zoom To &Width"));
    item(PopupMenu1, "ZoomToFit2", QStringLiteral("Zoom To &Fit"));

    // Mirrors the three View menu marks; these items are its only content and open over the tool
    // bar and the status area.
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Toolbar3 = item(PopupMenu2, "Toolbar3", QStringLiteral("&Toolbar"));
    SQL2 = item(PopupMenu2, "SQL2", QStringLiteral("&SQL"));
    PageandPrinterInfo1 = item(PopupMenu2, "PageandPrinterInfo1", QStringLiteral("&Page and PrinterInfo"));
    // Checkable only to show a mark. PopupMenu2Popup copies the View marks into them before each
    // showing, and a click inverts the View item instead.
    for (QAction* a : {Toolbar3, SQL2, PageandPrinterInfo1})
        a->setCheckable(true);
    connect(PopupMenu2, &QMenu::aboutToShow, this, &TForm1::PopupMenu2Popup);

    // PopupMenu2 serves the tool bar, the status area and, until the first build, the
    // selection area, which then takes PopupMenu1.
    m_selectionPopup = PopupMenu2;
    // The lambda reads m_selectionPopup at each right click, so assigning PopupMenu1 later takes
    // effect without reconnecting.
    GroupBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(GroupBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_selectionPopup->popup(GroupBox1->mapToGlobal(at)); });
    // The status area always opens PopupMenu2, whatever the selection area uses.
    GroupBox3->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(GroupBox3, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(GroupBox3->mapToGlobal(at)); });
}

// Builds a fixed, unmovable tool bar whose 25-pixel height fits the 24-pixel buttons. Every button
// and the bar itself open PopupMenu2 on a right click.
void TForm1::buildToolBar()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setFixedHeight(25);
    ToolBar1->setIconSize(QSize(18, 18));
    ToolBar1->setCursor(Qt::ArrowCursor);
    // A right click on the bar's empty space opens the same menu as one on a button.
    ToolBar1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ToolBar1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(ToolBar1->mapToGlobal(at)); });
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    // Each button maps the click point through itself, so the menu opens under the pointer. For
    // PrevPage and NextPage the window's event filter swallows the context menu event and opens
    // the menu on the release instead.
    auto button = [this](const char* name, artwork::Glyph glyph, const QString& hint, bool enabled) {
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(QLatin1StringView(name));
        b->setAutoRaise(true);
        b->setFixedSize(25, 24);
        b->setIcon(artwork::toolIcon(glyph));
        b->setToolTip(hint);
        b->setEnabled(enabled);
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(b, &QWidget::customContextMenuRequested, this,
                [this, b](const QPoint& at) { PopupMenu2->popup(b->mapToGlobal(at)); });
        ToolBar1->addWidget(b);
        return b;
    };
    // Separators are named like the buttons so they can be looked up like them.
    auto separatorNamed = [this](const char* name) {
        ToolBar1->addSeparator()->setObjectName(QLatin1StringView(name));
    };

    using artwork::Glyph;
    // The two pointer buttons are checkable; QRPreview1MouseDown reads btnZoom's check state to
    // decide whether a click on the preview zooms.
    btnArrow = button("btnArrow", Glyph::Arrow,
                      QStringLiteral("Select normal mousepointer in preview - enables popup-menu"), true);
    btnZoom = button("btnZoom", Glyph::Zoom, QStringLiteral("Select zoom-mousepointer"), true);
    btnArrow->setCheckable(true);
    btnZoom->setCheckable(true);
    separatorNamed("ToolButton4");
    // Starts disabled. A right button released over it runs first page (last page for NextPage)
    // before the menu opens.
    PrevPage = button("PrevPage", Glyph::PreviousPage, QStringLiteral("Go to previous page - Right click = First page"),
                      false);
    NextPage = button("NextPage", Glyph::NextPage, QStringLiteral("Go to next page - Right click = Last page"), false);
    separatorNamed("ToolButton6");
    // The zoom buttons, like Print, start disabled and are enabled by enablePageCommands when a
    // build starts.
    ZoomIn = button("ZoomIn", Glyph::ZoomIn, QStringLiteral("Zoom 10% in"), false);
    ZoomOut = button("ZoomOut", Glyph::ZoomOut, QStringLiteral("Zoom 10% out"), false);
    ZoomToFit = button("ZoomToFit", Glyph::ZoomToFit, QStringLiteral("Zoom To Fit"), false);
    separatorNamed("ToolButton9");
    Preview = button("Preview", Glyph::Preview, QStringLiteral("Generate preview"), true);
    Print = button("Print", Glyph::Print, QStringLiteral("Print"), false);
    Setup = button("Setup", Glyph::Setup, QStringLiteral("Printer setup"), true);
    separatorNamed("ToolButton1");
    // The close button runs the same handler as File > Exit.
    ToolButton3 = button("ToolButton3", Glyph::Close, QStringLiteral("Close"), true);
}

// Connects every item and button created by buildMenus and buildToolBar, so both must have run
// first.
void TForm1::connectCommands()
{
    // The bool that triggered carries is dropped; handlers take no arguments. The member pointer
    // is captured by value in the lambda.
    auto onAction = [this](QAction* action, void (TForm1::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    auto onButton = [this](QToolButton* button, void (TForm1::*handler)()) {
        connect(button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
    };

    onAction(Open1, &TForm1::Open1Click);
    onAction(Importpicture1, &TForm1::Importpicture1Click);
    onAction(Textfile1, &TForm1::Textfile1Click);
    onAction(CSVFile1, &TForm1::CSVFile1Click);
    onAction(HTMLFile1, &TForm1::HTMLFile1Click);
    onAction(ExcelFile1, &TForm1::ExcelFile1Click);
    onAction(WordFile1, &TForm1::WordFile1Click);
    onAction(PDFFile1, &TForm1::PDFFile1Click);
    onAction(Preview1, &TForm1::PreviewClick);
    onAction(Print1, &TForm1::PrintClick);
    onAction(PageSetup1, &TForm1::PageSetup1Click);
    onAction(PrinterSettings1, &TForm1::SetupClick);
    onAction(Options1, &TForm1::Options1Click);
    onAction(Exit1, &TForm1::Exit1Click);
    onAction(Gridlines1, &TForm1::Gridlines1Click);
    onAction(PrintDuplicates1, &TForm1::PrintDuplicates1Click);
    onAction(MakePrettyNames1, &TForm1::MakePrettyNames1Click);
    onAction(WordWrap1, &TForm1::WordWrap1Click);
    onAction(BackGroundColor1, &TForm1::Panel2Click);
    onAction(FontColor1, &TForm1::Panel3Click);
    onAction(Toolbar2, &TForm1::Toolbar2Click);
    onAction(SQL1, &TForm1::SQL1Click);
    onAction(PrinterPageInfo1, &TForm1::PrinterPageInfo1Click);
    onAction(ZoomtoWidth1, &TForm1::ZoomtoWidth1Click);
    onAction(Zoomtofit1, &TForm1::ZoomToFitClick);
    onAction(Zoom101, &TForm1::ZoomInClick);
    onAction(Zoom102, &TForm1::ZoomOutClick);
    onAction(FirstPage1, &TForm1::FirstPage1Click);
    onAction(PreviousPage1, &TForm1::PrevPageClick);
    onAction(NextPage1, &TForm1::NextPageClick);
    onAction(LastPage1, &TForm1::LastPage1Click);
    onAction(Contents1, &TForm1::Contents1Click);
    onAction(Index1, &TForm1::Index1Click);
    onAction(About1, &TForm1::About1Click);
    // Only captions ending in '%' are zoom steps, which skips the width and fit items in
    // PopupMenu1. The number comes from the caption: "150%" is chopped to "150" and becomes
    // ZoomStepClick(150), so changing a caption changes the step.
    for (QMenu* menu : {Zoom1, PopupMenu1}) {
        for (QAction* action : menu->actions()) {
            const QString caption = action->text();
            if (caption.endsWith(u'%'))
                connect(action, &QAction::triggered, this,
                        [this, step = caption.chopped(1).toInt()] { ZoomStepClick(step); });
        }
    }
    // findChild gives nullptr for a name missing from item, and the connect would then fail.
    onAction(PopupMenu1->findChild<QAction*>(QStringLiteral("ZoomToWidth2")), &TForm1::ZoomtoWidth1Click);
    onAction(PopupMenu1->findChild<QAction*>(QStringLiteral("ZoomToFit2")), &TForm1::ZoomToFitClick);

    // The popup items have no marks of their own: each inverts the View menu's mark.
    auto viewPopup = [this](QAction* popupItem, QAction* viewItem, void (TForm1::*handler)()) {
        // toggle() flips the View item's mark without emitting triggered, so the handler runs
        // exactly once and, running second, sees the new mark.
        connect(popupItem, &QAction::triggered, this, [this, viewItem, handler] {
            viewItem->toggle();
            (this->*handler)();
        });
    };
    viewPopup(Toolbar3, Toolbar2, &TForm1::Toolbar2Click);
    viewPopup(SQL2, SQL1, &TForm1::SQL1Click);
    viewPopup(PageandPrinterInfo1, PrinterPageInfo1, &TForm1::PrinterPageInfo1Click);

    onButton(btnArrow, &TForm1::btnArrowClick);
    onButton(btnZoom, &TForm1::btnZoomClick);
    onButton(PrevPage, &TForm1::PrevPageClick);
    onButton(NextPage, &TForm1::NextPageClick);
    onButton(ZoomIn, &TForm1::ZoomInClick);
    onButton(ZoomOut, &TForm1::ZoomOutClick);
    onButton(ZoomToFit, &TForm1::ZoomToFitClick);
    onButton(Preview, &TForm1::PreviewClick);
    onButton(Print, &TForm1::PrintClick);
    onButton(Setup, &TForm1::SetupClick);
    onButton(ToolButton3, &TForm1::Exit1Click);

    // The colour swatches and the Settings menu's colour items share the same handlers.
    connect(CheckBox1, &QCheckBox::clicked, this, &TForm1::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::clicked, this, &TForm1::CheckBox2Click);
    connect(Panel2, &ColorSwatch::clicked, this, &TForm1::Panel2Click);
    connect(Panel3, &ColorSwatch::clicked, this, &TForm1::Panel3Click);
    // Presses on the preview reach QRPreview1MouseDown, which acts only in zoom-pointer mode.
    connect(QRPreview1, &PagePreview::mousePressed, this, &TForm1::QRPreview1MouseDown);
    takeOverShortcuts();
}

// Connected to aboutToShow, so the marks are copied just before each showing and are never stale.
void TForm1::PopupMenu2Popup()
{
    // The popup items have no marks of their own: they show the View menu's.
    SQL2->setChecked(SQL1->isChecked());
    Toolbar3->setChecked(Toolbar2->isChecked());
    PageandPrinterInfo1->setChecked(PrinterPageInfo1->isChecked());
}

// Lays out the window from the three View marks alone, so calling it twice gives the same result;
// it must run after a mark changes for the layout to follow.
void TForm1::applyViewMarks()
{
    ToolBar1->setVisible(Toolbar2->isChecked());
    const bool sqlRow = SQL1->isChecked();
    // 81 pixels holds the SQL row (Label3, edtSQL, SpeedButton1); 46 leaves it out, so the
    // 35-pixel difference is the hidden row.
    GroupBox1->setFixedHeight(sqlRow ? 81 : 46);
    for (QWidget* w :
         {static_cast<QWidget*>(Label3), static_cast<QWidget*>(edtSQL), static_cast<QWidget*>(SpeedButton1)})
        w->setVisible(sqlRow);
    const bool secondStatusRow = PrinterPageInfo1->isChecked();
    // 66 pixels shows a second status row with the printer line (StaticText6) and the page
    // information line (StaticText4), whose double clicks open the printer selection and the page
    // setup; 40 shows only the first row.
    GroupBox3->setFixedHeight(secondStatusRow ? 66 : 40);
    StaticText6->setVisible(secondStatusRow);
    StaticText4->setVisible(secondStatusRow);
}

} // namespace tarnwick
