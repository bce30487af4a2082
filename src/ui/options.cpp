/*
 * Builds and runs the three-tab options dialog: general behaviour, page and printer, and the
 * layout of the printed list with a live example line. The constructor places every widget by
 * fixed geometry, then FormCreate fills them from the program's settings key and from MainState
 * with signals blocked, and afterwards replays the handlers whose effects those blocked changes
 * skipped. Paper, size and margin fields are driven by a PaperMarginFields object, to which the
 * page-tab handlers forward. OK and a double click in the printer list check the number fields
 * through readChoice, write the choice to the settings key and hand it to the host's apply
 * callback; Cancel gives the page back its remembered paper.
 */
#include "ui/options.h"

#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/StoredSettings.h"
#include "setup/ExampleLine.h"
#include "setup/PageGeometry.h"
#include "setup/PaperFormats.h"
#include "ui/Artwork.h"
#include "ui/ColorSwatch.h"
#include "ui/Dialogs.h"
#include "ui/FormPlacement.h"
#include "ui/FormSupport.h"
#include "ui/NumberSpin.h"
#include "ui/PaperMarginFields.h"
#include "ui/Pointer.h"
#include "ui/prnselect.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

namespace tarnwick {

namespace {

using ui::label;
using ui::named;
using ui::sunkenField;

// Descriptions and patterns alternate, separated by bars; the string goes unchanged to
// ui::getOpenFileName in SpeedButton2Click.
const QString kPictureFilter = QStringLiteral(
    "Picture files|*.bmp;*.wmf;*.ico;*.jpg|Bitmaps (*.bmp)|*.bmp|Jpeg (*.jpg)|*.jpg|Icons (*.ico)|*.ico |Windows "
    "metafile (*.wmf)|*.wmf|All files (*.*)|*.*");
// StaticText1 starts with this text and keeps it when the printer query answers with an empty
// list, since fillPrinters then returns before setting a name.
const QString kNoPrinters = QStringLiteral("No Printers present...");

// Creates a named check box at a fixed place on parent.
QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* box = named(new QCheckBox(text, parent), name);
    box->setGeometry(geometry);
    return box;
}

// Every NumberSpin of the dialog comes from here, so each has setClampOnLeave switched on; kind,
// range and step go straight to the NumberSpin constructor.
NumberSpin* spin(QWidget* parent, const char* name, NumberSpin::Kind kind, double minimum, double maximum, double step,
                 const QRect& geometry)
{
    auto* field = named(new NumberSpin(kind, minimum, maximum, step, parent), name);
    field->setGeometry(geometry);
    field->setClampOnLeave(true);
    return field;
}

// Locale-formatted with two decimals, so 0 shows as "0.00" where the decimal sign is a point and
// "0,00" where it is a comma.
QString twoDecimals(double value)
{
    return QLocale().toString(value, 'f', 2);
}

} // namespace

// The order matters: the tabs must exist before FormStorage1, whose getter reads PageControl1, and
// FormCreate runs last because it fills every widget and calls FormStorage1->restoreAtCreation.
TfrmOptions::TfrmOptions(MainState& state, Host host, QWidget* parent)
    : QDialog(parent), m_state(state), m_host(std::move(host))
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    // Wide enough for the longest captions in the desktop's fonts.
    setFixedSize(590, 359);

    PageControl1 = named(new QTabWidget(this), "PageControl1");
    PageControl1->setGeometry(4, 4, 582, 316);
    // All three tab captions fit the width, so no scroll arrows are shown.
    PageControl1->setUsesScrollButtons(false);
    TabSheet1 = named(new QWidget, "TabSheet1");
    TabSheet2 = named(new QWidget, "TabSheet2");
    TabSheet3 = named(new QWidget, "TabSheet3");
    PageControl1->addTab(TabSheet1, QStringLiteral("&General"));
    PageControl1->addTab(TabSheet2, QStringLiteral("&Page && Printer"));
    PageControl1->addTab(TabSheet3, QStringLiteral("&Layout"));
    buildGeneral();
    buildPage();
    buildLayout();

    BitBtn1 = named(new QPushButton(QStringLiteral("&OK"), this), "BitBtn1");
    BitBtn1->setGeometry(423, 326, 76, 27);
    BitBtn1->setDefault(true);
    BitBtn2 = named(new QPushButton(QStringLiteral("&Cancel"), this), "BitBtn2");
    BitBtn2->setGeometry(507, 326, 76, 27);
    BitBtn2->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmOptions::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmOptions::reject);

    // Only the active tab is stored, by its objectName.
    FormStorage1 = std::make_unique<FormPlacement>(
        this, QStringLiteral("TarnwickOptions"),
        QList<FormPlacement::Property>{
            {QStringLiteral("PageControl1.ActivePage"), [this] { return PageControl1->currentWidget()->objectName(); },
             [this](const QString& name) {
                 // A stored name is used only when it names one of the tab pages, so an unknown
                 // name or some other child's name leaves the current tab as it is.
                 if (auto* tab = PageControl1->findChild<QWidget*>(name); tab && PageControl1->indexOf(tab) >= 0)
                     PageControl1->setCurrentWidget(tab);
             }},
        });
    FormCreate();
}

TfrmOptions::~TfrmOptions() = default;

void TfrmOptions::buildGeneral()
{
    QWidget* tab = TabSheet1;
    RadioGroup1 = named(new QGroupBox(QStringLiteral("When changes are made: "), tab), "RadioGroup1");
    RadioGroup1->setGeometry(8, 6, 560, 92);
    // The button ids 0 to 2 follow the order of items; readChoice stores checkedId as promptMode.
    m_promptButtons = new QButtonGroup(this);
    const QString items[] = {QStringLiteral("&Never ask for Rebuild (leave me alone)"),
                             QStringLiteral("P&rompt me for a Rebuild of Preview"),
                             QStringLiteral("&Automatically Rebuild Preview")};
    for (int i = 0; i < 3; ++i) {
        auto* item = new QRadioButton(items[i], RadioGroup1);
        item->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        // Rows sit 23 pixels apart: y is 20, 43 and 66.
        item->setGeometry(12, 20 + 23 * i, 450, 20);
        m_promptButtons->addButton(item, i);
    }
    Beep = checkBox(tab, "Beep", QStringLiteral("&Beep when preview or printout is ready"), QRect(10, 104, 470, 20));
    SQL = checkBox(tab, "SQL", QStringLiteral("View &SQL on mainscreen"), QRect(10, 126, 470, 20));
    PagePrint =
        checkBox(tab, "PagePrint", QStringLiteral("View Page && PrinterInfo &on mainscreen"), QRect(10, 148, 470, 20));
    Toolbar = checkBox(tab, "Toolbar", QStringLiteral("&View toolbar on mainscreen"), QRect(10, 170, 470, 20));
    Pointer =
        checkBox(tab, "Pointer", QStringLiteral("Start program with &Zoom-Mousepointer"), QRect(10, 192, 470, 20));
    SaveAllSettings =
        checkBox(tab, "SaveAllSettings", QStringLiteral("Save Windowsettings and &Contents"), QRect(10, 214, 470, 20));

    Scroll = named(new QRadioButton(QStringLiteral("&Mousewheel scrolls preview"), tab), "Scroll");
    Scroll->setGeometry(10, 244, 230, 20);
    Zoom = named(new QRadioButton(QStringLiteral("Mouse&wheel zooms in and out"), tab), "Zoom");
    Zoom->setGeometry(10, 268, 230, 20);
    // The group makes Scroll and Zoom exclusive; ScrollClick and ZoomClick enable the percentage
    // field that belongs to the checked one.
    auto* wheel = new QButtonGroup(this);
    wheel->addButton(Scroll);
    wheel->addButton(Zoom);
    PercentScroll = label(tab, "PercentScroll", QStringLiteral("P&ercentage: "), QRect(250, 246, 90, 20));
    // Range 5 to 50 in steps of 5; both factor fields start at 5.
    ScrollFact = spin(tab, "ScrollFact", NumberSpin::Kind::Whole, 5, 50, 5, QRect(344, 243, 60, 22));
    ScrollFact->setFieldText(QStringLiteral("5"));
    PercentScroll->setBuddy(ScrollFact);
    PercentZoom = label(tab, "PercentZoom", QStringLiteral("P&ercentage: "), QRect(250, 270, 90, 20));
    ZoomFact = spin(tab, "ZoomFact", NumberSpin::Kind::Whole, 5, 50, 5, QRect(344, 267, 60, 22));
    ZoomFact->setFieldText(QStringLiteral("5"));
    PercentZoom->setBuddy(ZoomFact);
    connect(Scroll, &QRadioButton::clicked, this, &TfrmOptions::ScrollClick);
    connect(Zoom, &QRadioButton::clicked, this, &TfrmOptions::ZoomClick);
}

void TfrmOptions::buildPage()
{
    QWidget* tab = TabSheet2;
    Label10 = label(tab, "Label10", QStringLiteral("Page: "), QRect(10, 10, 40, 22));
    ComboBox1 = named(new QComboBox(tab), "ComboBox1");
    ComboBox1->setGeometry(52, 8, 200, 24);
    ComboBox1->addItems(paperList());
    ComboBox1->setMaxVisibleItems(16);
    Label10->setBuddy(ComboBox1);

    GroupBox3 = named(new QGroupBox(QStringLiteral("Size && Margins: "), tab), "GroupBox3");
    GroupBox3->setGeometry(8, 38, 244, 226);
    Label11 = label(GroupBox3, "Label11", QStringLiteral("Length: "), QRect(10, 22, 100, 21));
    // Length and width are display fields that PaperMarginFields fills; only left and Top are
    // spins here.
    length = sunkenField(GroupBox3, "length", QRect(120, 20, 80, 22), QStringLiteral("350"));
    Label13 = label(GroupBox3, "Label13", QStringLiteral("Width:"), QRect(10, 46, 100, 21));
    width = sunkenField(GroupBox3, "width", QRect(120, 44, 80, 22), QStringLiteral("350"));
    Label14 = label(GroupBox3, "Label14", QStringLiteral("Leftmargin:"), QRect(10, 76, 100, 21));
    // The left margin accepts 7 to 1000 and the top margin 10 to 1000.
    left = spin(GroupBox3, "left", NumberSpin::Kind::Whole, 7, 1000, 1, QRect(120, 74, 80, 22));
    left->setAlignment(Qt::AlignCenter);
    Label12 = label(GroupBox3, "Label12", QStringLiteral("Topmargin:"), QRect(10, 100, 100, 21));
    Top = spin(GroupBox3, "Top", NumberSpin::Kind::Whole, 10, 1000, 1, QRect(120, 98, 80, 22));
    Top->setAlignment(Qt::AlignCenter);
    Label15 = label(GroupBox3, "Label15", QStringLiteral("Rightmargin:"), QRect(10, 124, 100, 21));
    Right = sunkenField(GroupBox3, "Right", QRect(120, 122, 80, 22), QStringLiteral("1"));
    Label16 = label(GroupBox3, "Label16", QStringLiteral("Bottommargin:"), QRect(10, 148, 104, 21));
    Bottom = sunkenField(GroupBox3, "Bottom", QRect(120, 146, 80, 22), QStringLiteral("1"));
    Bevel1 = named(new QFrame(GroupBox3), "Bevel1");
    Bevel1->setGeometry(10, 176, 224, 2);
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    Label17 = label(GroupBox3, "Label17", QStringLiteral("All units are in "), QRect(10, 184, 190, 20));
    QFont bold = Label17->font();
    bold.setBold(true);
    Label17->setFont(bold);
    SpeedButton1 = named(new QToolButton(GroupBox3), "SpeedButton1");
    SpeedButton1->setGeometry(206, 190, 28, 26);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setIcon(artwork::toolIcon(artwork::Glyph::Centre));
    SpeedButton1->setToolTip(QStringLiteral("Center Inlay on Page"));
    PrintLine =
        checkBox(tab, "PrintLine", QStringLiteral("&Print line in the middle of the inlay"), QRect(10, 270, 242, 20));

    Label18 = label(tab, "Label18", QStringLiteral("Select printer: "), QRect(262, 10, 306, 20));
    AllPrinters = named(new QListWidget(tab), "AllPrinters");
    AllPrinters->setGeometry(262, 32, 306, 200);
    AllPrinters->setSelectionMode(QAbstractItemView::SingleSelection);
    QFont small = AllPrinters->font();
    // The printer list uses a font at 90 per cent of its normal size, so long printer names fit
    // better.
    small.setPointSizeF(small.pointSizeF() * 0.9);
    AllPrinters->setFont(small);
    Label18->setBuddy(AllPrinters);
    StaticText1 = label(tab, "StaticText1", kNoPrinters, QRect(262, 240, 306, 22));
    StaticText1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StaticText1->setAlignment(Qt::AlignCenter);

    // From here on the page tab's fields belong to PaperMarginFields; the handlers connected below
    // only forward to it.
    m_fields = std::make_unique<PaperMarginFields>(
        m_state, PaperMarginFields::Fields{ComboBox1, length, width, left, Top, Right, Bottom});
    connect(ComboBox1, &QComboBox::activated, this, &TfrmOptions::ComboBox1Change);
    connect(left, &NumberSpin::changed, this, &TfrmOptions::leftChange);
    connect(Top, &NumberSpin::changed, this, &TfrmOptions::TopChange);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmOptions::SpeedButton1Click);
    connect(AllPrinters, &QListWidget::itemDoubleClicked, this, &TfrmOptions::AllPrintersDblClick);
}

void TfrmOptions::buildLayout()
{
    QWidget* tab = TabSheet3;
    GroupBox1 = named(new QGroupBox(tab), "GroupBox1");
    GroupBox1->setGeometry(8, 4, 560, 204);
    Label1 = label(GroupBox1, "Label1", QStringLiteral("&Number of spaces: "), QRect(10, 16, 128, 22));
    // Spaces range from 0 to 10, so two typed characters are enough.
    RxSpinEdit1 = spin(GroupBox1, "RxSpinEdit1", NumberSpin::Kind::Whole, 0, 10, 1, QRect(140, 16, 56, 22));
    RxSpinEdit1->setMaxLength(2);
    Label1->setBuddy(RxSpinEdit1);
    Label2 = label(GroupBox1, "Label2", QStringLiteral("&Font:"), QRect(10, 44, 128, 22));
    FontComboBox1 = named(new QFontComboBox(GroupBox1), "FontComboBox1");
    FontComboBox1->setGeometry(140, 42, 150, 24);
    Label2->setBuddy(FontComboBox1);
    Label3 = label(GroupBox1, "Label3", QStringLiteral("&Size: "), QRect(10, 72, 128, 22));
    // Font size in the settings is 4 to 14; RxSpinEdit2Change shows it 4 points larger.
    RxSpinEdit2 = spin(GroupBox1, "RxSpinEdit2", NumberSpin::Kind::Whole, 4, 14, 1, QRect(140, 72, 56, 22));
    RxSpinEdit2->setFieldText(QStringLiteral("5"));
    Label3->setBuddy(RxSpinEdit2);
    Label4 = label(GroupBox1, "Label4", QStringLiteral("&Backgroundcolor:"), QRect(10, 100, 128, 22));
    Panel2 = named(new ColorSwatch(GroupBox1), "Panel2");
    Panel2->setGeometry(140, 100, 56, 22);
    Label5 = label(GroupBox1, "Label5", QStringLiteral("F&ont && framecolor:"), QRect(10, 126, 128, 22));
    Panel3 = named(new ColorSwatch(GroupBox1), "Panel3");
    Panel3->setGeometry(140, 126, 56, 22);
    // A click on a swatch's label chooses its colour too; its access key gives the swatch
    // the focus, where the space bar chooses.
    const std::pair<QLabel*, ColorSwatch*> swatches[] = {{Label4, Panel2}, {Label5, Panel3}};
    // Labels get the event filter so a left click on them opens the colour chooser; the swatch
    // takes focus so the label's access key has a target.
    for (const auto& [l, swatch] : swatches) {
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
        swatch->setFocusPolicy(Qt::StrongFocus);
        l->setBuddy(swatch);
    }
    Label6 = label(GroupBox1, "Label6", QStringLiteral("&Topmargin:"), QRect(10, 154, 128, 22));
    // The top margin steps by 0.1 mm and the bottom margin by 1 mm, both from 0 to 10.
    RxSpinEdit4 = spin(GroupBox1, "RxSpinEdit4", NumberSpin::Kind::Real, 0, 10, 0.1, QRect(140, 154, 64, 22));
    Label8 = label(GroupBox1, "Label8", QStringLiteral("mm"), QRect(208, 154, 30, 22));
    Label6->setBuddy(RxSpinEdit4);
    Label7 = label(GroupBox1, "Label7", QStringLiteral("&Bottommargin:"), QRect(10, 178, 128, 22));
    RxSpinEdit3 = spin(GroupBox1, "RxSpinEdit3", NumberSpin::Kind::Real, 0, 10, 1, QRect(140, 178, 64, 22));
    Label9 = label(GroupBox1, "Label9", QStringLiteral("mm"), QRect(208, 178, 30, 22));
    Label7->setBuddy(RxSpinEdit3);

    CheckBox7 = checkBox(GroupBox1, "CheckBox7", QStringLiteral("Print Linenumbers"), QRect(300, 16, 252, 20));
    CheckBox7->setToolTip(QStringLiteral("Print a linenumber before each track"));
    CheckBox1 = checkBox(GroupBox1, "CheckBox1", QStringLiteral("&Make Pretty Names"), QRect(300, 38, 252, 20));
    CheckBox2 = checkBox(GroupBox1, "CheckBox2", QStringLiteral("&Print Duplicates"), QRect(300, 60, 252, 20));
    CheckBox3 = checkBox(GroupBox1, "CheckBox3", QStringLiteral("&WordWrap"), QRect(300, 82, 252, 20));
    CheckBox4 = checkBox(GroupBox1, "CheckBox4", QStringLiteral("&Sort on Artist"), QRect(300, 104, 252, 20));
    CheckBox5 = checkBox(GroupBox1, "CheckBox5", QStringLiteral("Show background picture on first page"),
                         QRect(300, 126, 252, 20));
    CheckBox5->setToolTip(QStringLiteral("Show a picture on the first page"));
    SpeedButton2 = named(new QToolButton(GroupBox1), "SpeedButton2");
    SpeedButton2->setGeometry(300, 150, 24, 22);
    SpeedButton2->setAutoRaise(true);
    SpeedButton2->setIcon(artwork::toolIcon(artwork::Glyph::Picture));
    SpeedButton2->setEnabled(false);
    Label19 = label(GroupBox1, "Label19", QString(), QRect(328, 150, 224, 22));
    Label19->setTextFormat(Qt::PlainText);
    CheckBox6 = checkBox(GroupBox1, "CheckBox6", QStringLiteral("Center background picture"), QRect(300, 176, 252, 20));

    GroupBox2 = named(new QGroupBox(QStringLiteral("Example"), tab), "GroupBox2");
    GroupBox2->setGeometry(8, 212, 560, 74);
    // Builds frameless, read-only line edits that take no focus: they only show the example.
    const auto bar = [this](const char* name, int y, int height) {
        auto* edit = named(new QLineEdit(GroupBox2), name);
        edit->setGeometry(8, y, 544, height);
        edit->setFrame(false);
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
        return edit;
    };
    // Edit1 is the example line at y 30 with height 26; Edit2 and Edit3 are the bars just above
    // and below it, whose heights the margin handlers set.
    Edit1 = bar("Edit1", 30, 26);
    Edit1->setText(QStringLiteral("Edit1"));
    Edit2 = bar("Edit2", 29, 1);
    Edit3 = bar("Edit3", 56, 1);

    connect(RxSpinEdit1, &NumberSpin::changed, this, &TfrmOptions::RxSpinEdit1Change);
    connect(CheckBox7, &QCheckBox::clicked, this, &TfrmOptions::CheckBox7Click);
    connect(CheckBox1, &QCheckBox::clicked, this, &TfrmOptions::CheckBox1Click);
    connect(FontComboBox1, &QFontComboBox::currentTextChanged, this, &TfrmOptions::FontComboBox1Change);
    connect(RxSpinEdit2, &NumberSpin::changed, this, &TfrmOptions::RxSpinEdit2Change);
    connect(Panel2, &ColorSwatch::clicked, this, &TfrmOptions::Panel2Click);
    connect(Panel3, &ColorSwatch::clicked, this, &TfrmOptions::Panel3Click);
    connect(RxSpinEdit4, &NumberSpin::changed, this, &TfrmOptions::RxSpinEdit4Change);
    connect(RxSpinEdit3, &NumberSpin::changed, this, &TfrmOptions::RxSpinEdit3Change);
    connect(CheckBox5, &QCheckBox::clicked, this, &TfrmOptions::CheckBox5Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TfrmOptions::SpeedButton2Click);
}

int TfrmOptions::dialogPaperSize() const
{
    return m_fields->paperSize();
}

int TfrmOptions::execute()
{
    return ui::ModalHook<TfrmOptions>::execute(*this);
}

// A left-button release on Label4 or Label5 opens the chooser for Panel2 or Panel3 and is
// consumed; everything else goes on to QDialog.
bool TfrmOptions::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == Label4) {
            Panel2Click();
            return true;
        }
        if (watched == Label5) {
            Panel3Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmOptions::FormCreate()
{
    // The busy pointer covers reading the settings and querying the printers.
    ui::busyPointer();
    loadControls();
    fillPrinters();

    // A page of the Default paper shows A4 in the list, which OK then applies.
    m_fields->setPaperSize(m_state.reportPaperSize == paper::Default ? int(paper::A4) : m_state.reportPaperSize);
    Label17->setText(QStringLiteral("All units are in ") + unitLabel(MM));
    left->setMaximum(1000);
    Top->setMaximum(1000);
    // The page as it is, not centred.
    {
        // Signals are blocked so leftChange and TopChange do not run and recompute the other
        // fields while the stored margins are put in.
        const QSignalBlocker blockLeft(left), blockTop(Top);
        left->setFieldText(QString::number(m_state.marginLeft));
        Top->setFieldText(QString::number(m_state.marginTop));
    }
    Right->setText(QString::number(m_state.marginRight));
    Bottom->setText(QString::number(m_state.marginBottom));
    m_fields->showPageSize();

    // The example line starts as the sample; blanks and number come with the first change.
    Edit1->setText(QString::fromLatin1(kSampleTrack));
    colourExample();
    // With the signals blocked while loading, font and size reach the example line only through
    // these direct calls.
    FontComboBox1Change();
    RxSpinEdit2Change();
    // spaces() is 0 for the sample line, so pretty names are applied to it without leading blanks.
    if (CheckBox1->isChecked())
        Edit1->setText(prettyExampleLine(Edit1->text(), spaces()));
    // The tooltip repeats the printer name, which can be longer than the label shows.
    StaticText1->setToolTip(StaticText1->text());

    // Layout is the tab shown when no stored tab applies; restoreAtCreation can then switch to the
    // stored one.
    PageControl1->setCurrentWidget(TabSheet3);
    FormStorage1->restoreAtCreation();
    ui::normalPointer();
}

// Fills the controls from the settings key, with MainState or the host as fallbacks.
void TfrmOptions::loadControls()
{
    const registry::ReadScope oneRead; // the file read once for all the values below
    const RegKey key(RegRoot::LocalMachine, kProgramKey);
    // flag falls back when the value is absent; whole and real return an empty optional instead.
    const auto flag = [&key](const char* name, bool fallback) {
        return key.readBool(QLatin1String(name)).value_or(fallback);
    };
    const auto whole = [&key](const char* name) { return readIntegerSetting(key, QLatin1StringView(name)); };
    const auto real = [&key](const char* name) { return readRealSetting(key, QLatin1StringView(name)); };

    // Changes made here run no handlers: the steps that follow from them come below.
    const QList<QWidget*> all = findChildren<QWidget*>();
    // QSignalBlocker cannot be copied, so each is held by a shared_ptr to be kept in a QList;
    // clearing the list at the end unblocks every child widget.
    QList<std::shared_ptr<QSignalBlocker>> blockers;
    for (QWidget* w : all)
        blockers.append(std::make_shared<QSignalBlocker>(w));

    const std::optional<bool> picture = key.readBool(QStringLiteral("BackGroundPicture"));
    CheckBox5->setChecked(picture.value_or(false));
    CheckBox6->setChecked(flag("CenterBackGroundPicture", false));
    Label19->setText(key.readString(QStringLiteral("BackGroundPictureName")).value_or(QString()));
    // Without a stored value these four follow what the host currently shows.
    Pointer->setChecked(flag("Pointer", m_host.zoomPointer));
    PrintLine->setChecked(flag("PrintLine", true));
    PagePrint->setChecked(flag("PagePrint", m_host.pagePrintView));
    const bool wheelZoom = flag("WheelZoom", true);
    Zoom->setChecked(wheelZoom);
    Scroll->setChecked(!wheelZoom);
    Toolbar->setChecked(flag("Toolbar", m_host.toolbarView));
    SQL->setChecked(flag("SQL", m_host.sqlView));
    Beep->setChecked(flag("Beep", true));
    // A stored number other than 0, 1 and 2 acts as "never": that choice is shown.
    const int promptMode = whole("PromptMode").value_or(2);
    // A missing value gives 2, automatic rebuild; a stored 7 checks button 0.
    m_promptButtons->button(promptMode >= 0 && promptMode <= 2 ? promptMode : 0)->setChecked(true);
    RxSpinEdit1->setFieldText(QString::number(whole("NumberOfSpaces").value_or(0)));
    RxSpinEdit2->setFieldText(QString::number(whole("FontSize").value_or(5)));
    const QString font = key.readString(QStringLiteral("Font")).value_or(QStringLiteral("Arial"));
    FontComboBox1->setCurrentFont(QFont(font));
    FontComboBox1->setEditText(font); // as stored, also when it is not installed here
    const std::optional<double> topMargin = real("TopMargin");
    // A stored margin shows in the general number format; a missing one shows 0 with two decimals.
    RxSpinEdit4->setFieldText(topMargin ? generalNumberText(*topMargin) : twoDecimals(0));
    const std::optional<double> bottomMargin = real("BottomMargin");
    RxSpinEdit3->setFieldText(bottomMargin ? generalNumberText(*bottomMargin) : twoDecimals(0));
    // The colours come from MainState, not from the key.
    Panel2->setColor(toQColor(m_state.backgroundColor));
    Panel3->setColor(toQColor(m_state.fontColor));
    CheckBox1->setChecked(flag("PrettyNames", m_state.prettyNames));
    CheckBox7->setChecked(flag("LineNumbering", false));
    CheckBox2->setChecked(flag("PrintDuplicates", m_state.printDuplicates));
    CheckBox3->setChecked(flag("WordWrap", m_state.wordWrap));
    SaveAllSettings->setChecked(flag("SaveAllSettings", true));
    CheckBox4->setChecked(flag("SortOnArtist", m_state.sortOnArtist));
    // The stored factor shows in the field of the stored wheel mode, so that OK without
    // changes keeps it; the other field keeps 5.
    if (const std::optional<int> factor = whole("WheelFactor"))
        (wheelZoom ? ZoomFact : ScrollFact)->setFieldText(QString::number(*factor));
    // Kept for readChoice, which stores it again when the printers cannot be listed.
    m_storedPrinter = whole("Printer");
    // Unblocked here so the handler calls below act as they would on a user's change.
    blockers.clear();

    // A stored picture choice that is on counts as the box's first change.
    if (picture.value_or(false))
        CheckBox5Click();
    (wheelZoom ? ZoomClick() : ScrollClick());
    // Sizes the margin bars from the loaded margins.
    RxSpinEdit4Change();
    RxSpinEdit3Change();
}

void TfrmOptions::fillPrinters()
{
    // A host can supply its own printer query; otherwise the installed printers are asked.
    m_printers = m_host.askPrinters ? m_host.askPrinters() : installedPrinters();
    AllPrinters->clear();
    // No answer leaves the list empty and says so in the label.
    if (!m_printers.answered) {
        StaticText1->setText(QStringLiteral("Print server does not answer"));
        return;
    }
    if (m_printers.names.isEmpty())
        return;
    const int index = m_state.printerIndex;
    // A printerIndex inside the list names the printer; one outside it, such as -2, falls back to
    // the default printer's name.
    StaticText1->setText(index >= 0 && index < m_printers.names.size() ? m_printers.names.at(index)
                                                                       : m_printers.defaultName);
    AllPrinters->addItems(m_printers.names);
    for (int i = 0; i < AllPrinters->count(); ++i) {
        // The row is chosen by a case-insensitive name match with the label; no match leaves no
        // row current.
        if (AllPrinters->item(i)->text().compare(StaticText1->text(), Qt::CaseInsensitive) == 0) {
            AllPrinters->setCurrentRow(i);
            break;
        }
    }
}

void TfrmOptions::ScrollClick()
{
    Scroll->setChecked(true);
    PercentScroll->setEnabled(true);
    ScrollFact->setEnabled(true);
    PercentZoom->setEnabled(false);
    ZoomFact->setEnabled(false);
}

void TfrmOptions::ZoomClick()
{
    Zoom->setChecked(true);
    PercentScroll->setEnabled(false);
    ScrollFact->setEnabled(false);
    PercentZoom->setEnabled(true);
    ZoomFact->setEnabled(true);
}

void TfrmOptions::ComboBox1Change()
{
    m_fields->paperChange();
}

void TfrmOptions::leftChange()
{
    m_fields->leftChange();
}

void TfrmOptions::TopChange()
{
    m_fields->topChange();
}

void TfrmOptions::SpeedButton1Click()
{
    m_fields->centre();
}

// For example "   01 Track" gives 3; counting stops at the first non-blank.
int TfrmOptions::spaces() const
{
    // The blanks the line has: the first text of the dialog has none whatever the field
    // says, and its first letter is still a capital.
    const QString text = Edit1->text();
    int blanks = 0;
    while (blanks < text.size() && text.at(blanks) == u' ')
        ++blanks;
    return blanks;
}

void TfrmOptions::composeExample()
{
    const std::optional<int> n = RxSpinEdit1->wholeValue();
    if (!n)
        return; // emptied or half typed: the line stays as it is
    // The same n gives both the line's blanks and the blanks prettyExampleLine keeps.
    QString line = composeExampleLine(*n, CheckBox7->isChecked());
    if (CheckBox1->isChecked())
        line = prettyExampleLine(line, *n);
    Edit1->setText(line);
}

void TfrmOptions::RxSpinEdit1Change()
{
    composeExample();
}

void TfrmOptions::CheckBox7Click()
{
    composeExample();
}

void TfrmOptions::CheckBox1Click()
{
    // Switching on prettifies the line as shown, keeping its blanks; switching off rebuilds it
    // from the fields, which drops the pretty form.
    if (CheckBox1->isChecked())
        Edit1->setText(prettyExampleLine(Edit1->text(), spaces()));
    else
        composeExample();
}

void TfrmOptions::FontComboBox1Change()
{
    QFont font = Edit1->font();
    // The family is taken from the combo's text, so a typed or uninstalled name is tried too.
    font.setFamily(FontComboBox1->currentText());
    Edit1->setFont(font);
}

void TfrmOptions::RxSpinEdit2Change()
{
    const std::optional<int> size = RxSpinEdit2->wholeValue();
    // An empty or half-typed field changes nothing, as does a size of -4 or less.
    if (!size || *size + 4 <= 0)
        return;
    QFont font = Edit1->font();
    // The shown size is 4 points larger, capped: 5 gives 9 points, 100 gives 76.
    font.setPointSize(std::min(*size, 72) + 4);
    Edit1->setFont(font);
}

void TfrmOptions::colourExample()
{
    // The example line takes both colours; the margin bars take only the background, so they read
    // as strips of the same page.
    QPalette palette = Edit1->palette();
    palette.setColor(QPalette::Base, Panel2->color());
    palette.setColor(QPalette::Text, Panel3->color());
    Edit1->setPalette(palette);
    for (QLineEdit* bar : {Edit2, Edit3}) {
        QPalette p = bar->palette();
        p.setColor(QPalette::Base, Panel2->color());
        bar->setPalette(p);
    }
}

void TfrmOptions::chooseColour(ColorSwatch* swatch)
{
    // The chooser starts at the last colour chosen in this dialog, not at the swatch's colour;
    // cancelling returns an invalid colour and changes nothing.
    const QColor chosen = ui::getColor(this, m_lastColour);
    if (!chosen.isValid())
        return;
    m_lastColour = chosen;
    swatch->setColor(chosen);
    colourExample();
}

void TfrmOptions::Panel2Click()
{
    chooseColour(Panel2);
}

void TfrmOptions::Panel3Click()
{
    chooseColour(Panel3);
}

void TfrmOptions::RxSpinEdit4Change()
{
    const std::optional<double> mm = RxSpinEdit4->realValue();
    if (!mm)
        return;
    // The height is kept between 0 and Edit1's top, 30, and the bar ends where the line starts: a
    // height of 10 puts it at y 20.
    const int height = std::clamp(topBarHeight(*mm), 0, Edit1->y());
    Edit2->setGeometry(Edit2->x(), Edit1->y() - height, Edit2->width(), height);
    Edit2->setVisible(height > 0);
}

void TfrmOptions::RxSpinEdit3Change()
{
    const std::optional<double> mm = RxSpinEdit3->realValue();
    if (!mm)
        return;
    // Edit3 keeps its place at y 56, just under the line, and grows downward; a negative height
    // becomes 0 and hides it.
    const int height = std::max(0, bottomBarHeight(*mm));
    Edit3->setGeometry(Edit3->x(), Edit3->y(), Edit3->width(), height);
    Edit3->setVisible(height > 0);
}

void TfrmOptions::CheckBox5Click()
{
    // The picture button and the centring box are usable only while the picture box is checked.
    SpeedButton2->setEnabled(CheckBox5->isChecked());
    CheckBox6->setEnabled(CheckBox5->isChecked());
}

void TfrmOptions::SpeedButton2Click()
{
    ui::OpenFileOptions options;
    options.title = QStringLiteral("Select jewel case picture");
    options.filter = kPictureFilter;
    options.showHelpButton = true;
    const QString chosen = ui::getOpenFileName(this, options);
    // Cancelling the file dialog keeps the old name; readChoice stores Label19's text as the
    // picture name.
    if (!chosen.isEmpty())
        Label19->setText(chosen);
}

// Checks the number fields and, only if all pass, fills c from every control.
bool TfrmOptions::readChoice(OptionsChoice* c, QString* problem, QWidget** field) const
{
    struct Check {
        NumberSpin* spin;
        QString name;
    };
    // Only the factor field of the checked wheel mode is checked and stored.
    NumberSpin* factor = Zoom->isChecked() ? ZoomFact : ScrollFact;
    const Check checks[] = {
        {RxSpinEdit4, QStringLiteral("Topmargin (Layout)")},
        {RxSpinEdit3, QStringLiteral("Bottommargin (Layout)")},
        {RxSpinEdit1, QStringLiteral("Number of spaces")},
        {RxSpinEdit2, QStringLiteral("Size")},
        {Top, QStringLiteral("Topmargin (Page & Printer)")},
        {left, QStringLiteral("Leftmargin")},
        {factor, QStringLiteral("Percentage")},
    };
    // Fields are checked in the order listed; the first with a problem is reported, and field,
    // when given, points at it.
    for (const Check& check : checks) {
        // Stored values and the page's margins are kept as they are; typed numbers keep to
        // their field's range.
        const QString wrong = check.spin->problem(check.name);
        if (!wrong.isEmpty()) {
            *problem = wrong + QStringLiteral(" Nothing was changed.");
            if (field)
                *field = check.spin;
            return false;
        }
    }

    c->topMargin = *RxSpinEdit4->realValue();
    c->bottomMargin = *RxSpinEdit3->realValue();
    c->numberOfSpaces = *RxSpinEdit1->wholeValue();
    c->fontSize = *RxSpinEdit2->wholeValue();
    c->paperFormat = codeForListEntry(ComboBox1->currentIndex());
    // A selected printer row is stored as its index; no selected row stores -2.
    if (m_printers.answered)
        c->printer =
            AllPrinters->currentItem() && AllPrinters->currentItem()->isSelected() ? AllPrinters->currentRow() : -2;
    else
        c->printer = m_storedPrinter.value_or(m_state.printerIndex); // not known now: kept
    c->font = FontComboBox1->currentText().trimmed();
    const InlayMargins margins = *m_fields->margins();
    c->top = margins.top;
    c->left = margins.left;
    c->right = margins.right;
    c->bottom = margins.bottom;
    c->backGroundColor = fromQColor(Panel2->color());
    c->fontColor = fromQColor(Panel3->color());
    c->saveAllSettings = SaveAllSettings->isChecked();
    c->backGroundPicture = CheckBox5->isChecked();
    c->centerBackGroundPicture = CheckBox6->isChecked();
    c->prettyNames = CheckBox1->isChecked();
    c->printDuplicates = CheckBox2->isChecked();
    c->lineNumbering = CheckBox7->isChecked();
    c->wordWrap = CheckBox3->isChecked();
    c->sortOnArtist = CheckBox4->isChecked();
    c->promptMode = m_promptButtons->checkedId();
    c->toolbar = Toolbar->isChecked();
    c->beep = Beep->isChecked();
    c->sql = SQL->isChecked();
    c->printLine = PrintLine->isChecked();
    c->pagePrint = PagePrint->isChecked();
    c->wheelZoom = Zoom->isChecked();
    c->pointer = Pointer->isChecked();
    c->backGroundPictureName = Label19->text();
    c->wheelFactor = *factor->wholeValue();
    return true;
}

bool TfrmOptions::storeAndApply()
{
    OptionsChoice choice;
    QString problem;
    QWidget* field = nullptr;
    // A failed check switches to the tab holding the faulty field and puts the focus there.
    if (!readChoice(&choice, &problem, &field)) {
        ui::showError(this, problem);
        for (QWidget* tab : {TabSheet1, TabSheet2, TabSheet3}) {
            if (tab->isAncestorOf(field))
                PageControl1->setCurrentWidget(tab);
        }
        field->setFocus();
        return false;
    }
    ui::busyPointer();
    RegKey key(RegRoot::LocalMachine, kProgramKey);
    // If writing fails, nothing is applied and the dialog stays open.
    const bool stored = key.writeValues(optionsRecords(choice));
    ui::normalPointer();
    if (!stored) {
        ui::showError(this, QStringLiteral("The options could not be saved, so nothing was changed."), key.lastError());
        return false;
    }
    OptionsApplied applied;
    applied.paperSize = m_fields->paperSize();
    applied.printersKnown = m_printers.answered;
    // A printer name is passed only when the stored index points into the listed printers.
    if (choice.printer >= 0 && choice.printer < m_printers.names.size())
        applied.printer = m_printers.names.at(choice.printer);
    if (m_host.apply)
        m_host.apply(choice, applied);
    // What is applied now is what a later Cancel keeps.
    m_fields->rememberPage();
    return true;
}

void TfrmOptions::BitBtn1Click()
{
    if (storeAndApply())
        accept();
}

// Applies the choice at once; the same checks and messages as OK apply.
void TfrmOptions::AllPrintersDblClick()
{
    storeAndApply(); // the dialog stays open
}

void TfrmOptions::reject()
{
    // The page gets back the paper it had: a paper chosen in the list went to it at once.
    m_fields->restorePage(false);
    QDialog::reject();
}

// accept and reject both end here, so the form placement is saved whichever way the dialog closes.
void TfrmOptions::done(int result)
{
    FormCloseQuery();
    QDialog::done(result);
}

void TfrmOptions::FormCloseQuery()
{
    FormStorage1->saveAtCloseOrSay();
}

} // namespace tarnwick
