/*
 * Builds the page setup window by hand and hands the paper list, the size fields and the four
 * margin fields to a PaperMarginFields helper, which does the paper and margin arithmetic. When
 * the left or top margin changes, the last whole number is copied into m_drawLeft or m_drawTop and
 * drawPreview runs. drawPreview asks scaledPage() whether the paper holds the inlay and enables OK
 * only when it does. OK checks the two margin fields, writes the five values to the registry only
 * when Save is ticked, and then copies the paper and margins into MainState. Every close goes
 * through done, which stores the window placement.
 */
#include "ui/pagesetup.h"

#include "core/Rounding.h"
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "setup/ExampleLine.h"
#include "setup/PageGeometry.h"
#include "setup/PaperFormats.h"
#include "setup/ScaledPage.h"
#include "setup/SettingsLoad.h"
#include "ui/Artwork.h"
#include "ui/Dialogs.h"
#include "ui/FormPlacement.h"
#include "ui/FormSupport.h"
#include "ui/NumberSpin.h"
#include "ui/PaperMarginFields.h"
#include "ui/Pointer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <functional>

namespace tarnwick {

// Hands its painting to a callable, so that each repaint draws whatever scaledPage() gives at that
// moment, with no subclass needed for each picture.
class TForm3::PaintBox : public QWidget {
public:
    PaintBox(std::function<void(QPainter&)> paint, QWidget* parent) : QWidget(parent), m_paint(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_paint(painter);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

namespace {

using ui::label;
using ui::sunkenField;

// Left is built with a minimum of 7 and Top with a minimum of 10; both take whole numbers up to
// 1000 in steps of 1.
NumberSpin* marginField(QWidget* parent, const char* name, int minimum, const QRect& geometry)
{
    auto* field = ui::named(new NumberSpin(NumberSpin::Kind::Whole, minimum, 1000, 1, parent), name);
    field->setGeometry(geometry);
    field->setAlignment(Qt::AlignCenter);
    field->setClampOnLeave(true);
    return field;
}

} // namespace

TForm3::TForm3(MainState& state, QWidget* parent) : QDialog(parent), m_state(state)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Page Setup"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(550, 253);

    Label1 = label(this, "Label1", QStringLiteral("Page: "), QRect(10, 12, 40, 21));
    ComboBox1 = ui::named(new QComboBox(this), "ComboBox1");
    ComboBox1->setGeometry(52, 10, 214, 24);
    // The entries are in list order; BitBtn1Click turns the chosen index into a stored code with
    // codeForListEntry, so the code that is saved is not the index itself.
    ComboBox1->addItems(paperList());
    ComboBox1->setMaxVisibleItems(16);
    Label1->setBuddy(ComboBox1);

    GroupBox1 = ui::named(new QGroupBox(QStringLiteral("Size && Margins: "), this), "GroupBox1");
    GroupBox1->setGeometry(8, 40, 258, 170);
    Label2 = label(GroupBox1, "Label2", QStringLiteral("Length: "), QRect(10, 22, 90, 21));
    // These start texts hold only until FormCreate has m_fields show the page size.
    length = sunkenField(GroupBox1, "length", QRect(110, 20, 80, 22), QStringLiteral("350"));
    Label4 = label(GroupBox1, "Label4", QStringLiteral("Width:"), QRect(10, 46, 90, 21));
    width = sunkenField(GroupBox1, "width", QRect(110, 44, 80, 22), QStringLiteral("350"));
    Label5 = label(GroupBox1, "Label5", QStringLiteral("Leftmargin:"), QRect(10, 70, 90, 21));
    left = marginField(GroupBox1, "left", 7, QRect(110, 68, 80, 22));
    Label3 = label(GroupBox1, "Label3", QStringLiteral("Topmargin:"), QRect(10, 94, 90, 21));
    Top = marginField(GroupBox1, "Top", 10, QRect(110, 92, 80, 22));
    Label6 = label(GroupBox1, "Label6", QStringLiteral("Rightmargin:"), QRect(10, 118, 90, 21));
    Right = sunkenField(GroupBox1, "Right", QRect(110, 116, 80, 22), QStringLiteral("1"));
    Label7 = label(GroupBox1, "Label7", QStringLiteral("Bottommargin:"), QRect(10, 142, 96, 21));
    Bottom = sunkenField(GroupBox1, "Bottom", QRect(110, 140, 80, 22), QStringLiteral("1"));
    Label8 = label(this, "Label8", QString(), QRect(8, 212, 258, 18));
    QFont bold = Label8->font();
    bold.setBold(true);
    Label8->setFont(bold);
    Label8->setAlignment(Qt::AlignCenter);

    GroupBox2 = ui::named(new QGroupBox(QStringLiteral("Scaled PagePreview: "), this), "GroupBox2");
    GroupBox2->setGeometry(276, 6, 266, 176);
    // The lambda captures this and builds a new ScaledPage on every paint, so the drawing follows
    // the current text of the fields.
    Preview = ui::named(new PaintBox([this](QPainter& painter) { scaledPage().paint(painter); }, GroupBox2), "Preview");
    Preview->setGeometry(8, 20, ScaledPage::kBoxWidth, ScaledPage::kBoxHeight);
    StaticText1 = label(this, "StaticText1", QStringLiteral("Papersize OK!"), QRect(276, 186, 266, 22));
    StaticText1->setFont(bold);
    StaticText1->setAlignment(Qt::AlignCenter);
    StaticText1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    Save = ui::named(new QCheckBox(QStringLiteral("&Save Settings On Exit"), this), "Save");
    Save->setGeometry(10, 230, 180, 20);
    Save->setToolTip(QStringLiteral("Save Settings as Default"));
    Save->setChecked(true);
    SpeedButton1 = ui::named(new QToolButton(this), "SpeedButton1");
    SpeedButton1->setGeometry(236, 226, 28, 26);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setIcon(artwork::toolIcon(artwork::Glyph::Centre));
    SpeedButton1->setToolTip(QStringLiteral("Center Inlay On Page"));
    BitBtn1 = ui::named(new QPushButton(QStringLiteral("&OK"), this), "BitBtn1");
    BitBtn1->setGeometry(382, 220, 76, 27);
    BitBtn1->setDefault(true);
    BitBtn1->setAutoDefault(true);
    BitBtn2 = ui::named(new QPushButton(QStringLiteral("&Cancel"), this), "BitBtn2");
    BitBtn2->setGeometry(466, 220, 76, 27);
    BitBtn2->setAutoDefault(false);

    // Must come after all seven widgets it wraps, and before FormCreate, which uses it at once.
    m_fields = std::make_unique<PaperMarginFields>(
        m_state, PaperMarginFields::Fields{ComboBox1, length, width, left, Top, Right, Bottom});
    // activated is sent only when the user picks an entry, so the setPaperSize call in FormCreate
    // does not run ComboBox1Change.
    connect(ComboBox1, &QComboBox::activated, this, &TForm3::ComboBox1Change);
    connect(left, &NumberSpin::changed, this, &TForm3::leftChange);
    connect(Top, &NumberSpin::changed, this, &TForm3::TopChange);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm3::SpeedButton1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm3::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm3::BitBtn2Click);

    FormStorage1 = std::make_unique<FormPlacement>(this, QStringLiteral("TarnwickPageSetup"));
    FormCreate();
}

TForm3::~TForm3() = default;

int TForm3::dialogPaperSize() const
{
    return m_fields->paperSize();
}

int TForm3::execute()
{
    return ui::ModalHook<TForm3>::execute(*this);
}

// The order matters: the placement is restored first, then the paper is taken from the state, the
// size is shown, and the inlay is centred last, so the dialog opens with centred margins for the
// paper in use.
void TForm3::FormCreate()
{
    FormStorage1->restoreAtCreation();
    m_fields->setPaperSize(m_state.reportPaperSize);
    Label8->setText(QStringLiteral("All units are in ") + unitLabel(MM));
    left->setMaximum(1000);
    Top->setMaximum(1000);
    m_fields->showPageSize();
    SpeedButton1Click();
}

void TForm3::SpeedButton1Click()
{
    m_fields->centre();
}

// When m_fields->leftChange reports that the field does not yet hold a whole number, m_drawLeft
// keeps its old value, so the drawing and the fit check use the last whole number. A true result
// is what makes the dereference of wholeValue() below valid.
void TForm3::leftChange()
{
    // Half typed ("-"): the derived margin keeps its number until the field holds one.
    if (!m_fields->leftChange())
        return;
    m_drawLeft = *left->wholeValue();
    drawPreview();
}

void TForm3::TopChange()
{
    if (!m_fields->topChange())
        return;
    m_drawTop = *Top->wholeValue();
    drawPreview();
}

// The fit check runs again after each paper pick, because a smaller paper can leave the inlay
// hanging over the edge and must then disable OK.
void TForm3::ComboBox1Change()
{
    m_fields->paperChange();
    drawPreview();
}

// Width and length are read from the field text; when the text is not a number the page's own
// value is used instead. For example, a width field holding "abc" draws with m_state.pageWidth.
ScaledPage TForm3::scaledPage() const
{
    ScaledPage page;
    page.width = realNumber(width->text()).value_or(m_state.pageWidth);
    page.length = realNumber(length->text()).value_or(m_state.pageLength);
    page.left = m_drawLeft;
    page.top = m_drawTop;
    page.face = palette().color(QPalette::Button);
    page.background = toQColor(m_state.backgroundColor);
    page.font = toQColor(m_state.fontColor);
    page.middleLine = m_state.middleLineVisible;
    page.digits = font();
    return page;
}

void TForm3::drawPreview()
{
    // OK is enabled only while the page fits; BitBtn1Click checks this again, so a click that
    // comes by another path is refused as well.
    const bool fits = scaledPage().fits();
    StaticText1->setText(fits ? QStringLiteral("Papersize OK!") : QStringLiteral("Preview does not fit on paper!"));
    QPalette palette = StaticText1->palette();
    palette.setColor(QPalette::WindowText, fits ? Qt::blue : Qt::red);
    StaticText1->setPalette(palette);
    BitBtn1->setEnabled(fits);
    Preview->update();
}

// Only left and Top are checked, in that order, because Right and Bottom are derived. The first
// wrong field gets the focus with its text selected, so the user can retype it at once.
bool TForm3::readMargins(InlayMargins* margins)
{
    const std::pair<NumberSpin*, const char*> fields[] = {{left, "Leftmargin"}, {Top, "Topmargin"}};
    for (const auto& [field, name] : fields) {
        // The centring rule may give less than the field takes: such a number is kept.
        const QString wrong = field->problem(QLatin1String(name));
        if (!wrong.isEmpty()) {
            ui::showError(this, wrong + QStringLiteral(" Nothing was changed."));
            field->setFocus();
            field->selectAll();
            return false;
        }
    }
    *margins = *m_fields->margins();
    return true;
}

void TForm3::BitBtn1Click()
{
    if (!BitBtn1->isEnabled())
        return; // the paper does not hold the inlay
    // Steps in order: the fit, then the margins, then the optional save. A failure at any step
    // returns before MainState is touched.
    InlayMargins margins;
    if (!readMargins(&margins))
        return;
    if (Save->isChecked()) {
        const int code = codeForListEntry(ComboBox1->currentIndex());
        RegKey key(RegRoot::LocalMachine, kProgramKey);
        const QList<std::pair<QString, RegValue>> values{
            {QStringLiteral("PaperFormat"), RegKey::integerValue(code)},
            {QStringLiteral("Top"), RegKey::integerValue(margins.top)},
            {QStringLiteral("Left"), RegKey::integerValue(margins.left)},
            {QStringLiteral("Right"), RegKey::integerValue(margins.right)},
            {QStringLiteral("Bottom"), RegKey::integerValue(margins.bottom)},
        };
        // All five values go out in one writeValues call; when it fails, the state keeps its old
        // paper and margins, as the message says.
        if (!key.writeValues(values)) {
            ui::showError(this,
                          QStringLiteral("The page settings could not be saved, so nothing was changed. Untick "
                                         "\"Save Settings On Exit\" to use them without saving."),
                          key.lastError());
            return;
        }
    }
    setPagePaper(m_state, m_fields->paperSize());
    // When printerIndex is -2 the printer's paper size is left as it is; for any other value it
    // follows the page's paper.
    if (m_state.printerIndex != -2)
        m_state.printerPaperSize = m_fields->paperSize();
    m_state.marginRight = margins.right;
    m_state.marginBottom = margins.bottom;
    m_state.marginLeft = margins.left;
    m_state.marginTop = margins.top;
    accept();
}

void TForm3::BitBtn2Click()
{
    reject();
}

// BitBtn2Click comes here as well, so the Cancel button, Esc and the close box all restore the
// paper the page had when the dialog opened before the dialog closes.
void TForm3::reject()
{
    // Cancel, Esc and the close box: the page gets its paper of the opening back.
    m_fields->restorePage(true);
    QDialog::reject();
}

// Both accept and reject pass through done, so the placement is stored on every close.
void TForm3::done(int result)
{
    FormCloseQuery();
    QDialog::done(result);
}

void TForm3::FormCloseQuery()
{
    FormStorage1->saveAtCloseOrSay();
}

} // namespace tarnwick
