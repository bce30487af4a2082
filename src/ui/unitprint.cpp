/*
 * Builds a small fixed-size print dialog that offers all pages or a page range plus a copy count,
 * and runs a caller-supplied print job when OK is pressed. The WholeNumberField spin boxes keep
 * whatever the user typed instead of restoring an old value, so bad input is caught in readRange,
 * which names the field and hands it back for focusing. The constructor lays out the widgets,
 * wires the radio group to enable or disable the page fields, and gives four properties to a
 * FormPlacement that FormCreate restores and done saves. While a print runs, m_printing makes
 * further OK clicks and close requests return without acting.
 */
#include "ui/unitprint.h"

#include "ui/Dialogs.h"
#include "ui/FormPlacement.h"
#include "ui/FormSupport.h"
#include "ui/Pointer.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>

namespace tarnwick {

namespace {
// Writes a bool as the word stored by the placement; fromBoolText reads it back.
QString boolText(bool on)
{
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

bool fromBoolText(const QString& text)
{
    // Accepts "True" in any letter case, or "1"; every other text, the empty one included, reads
    // as false.
    return text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
}

} // namespace

// Never returns Invalid, so QSpinBox lets every keystroke through; text such as "abc", or "120"
// against a maximum of 99, stays in the field as Intermediate and value() keeps its last
// acceptable number.
QValidator::State WholeNumberField::validate(QString& text, int&) const
{
    // Anything may be typed; only a whole number within the limits is acceptable.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value >= minimum() && value <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

// Leaves the text exactly as typed, so nothing rewrites an Intermediate entry before readRange
// reports it.
void WholeNumberField::fixup(QString&) const {}

void WholeNumberField::keyPressEvent(QKeyEvent* event)
{
    // Enter with a text that is no whole number goes to the dialog's OK as it stands,
    // rather than putting the old value back.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !hasAcceptableInput()) {
        // Ignoring the event lets it travel up to the dialog, whose default button BitBtn1 then
        // runs BitBtn1Click, and that names the bad text.
        event->ignore();
        return;
    }
    // Acceptable text takes the normal spin box path, which commits the value.
    QSpinBox::keyPressEvent(event);
}

void WholeNumberField::focusOutEvent(QFocusEvent* event)
{
    if (!hasAcceptableInput()) {
        QWidget::focusOutEvent(event); // keeps the text; the spin box would put the old value back
        return;
    }
    QSpinBox::focusOutEvent(event);
}

// Every widget below is owned through its Qt parent; only FormStorage1 is held by unique_ptr. The
// order matters: the page fields must exist before placePageFields measures around them, and
// FormStorage1 must exist before FormCreate restores through it.
TPrintForm::TPrintForm(int pageCount, Job job, QWidget* parent) : QDialog(parent), m_job(std::move(job))
{
    setObjectName(QStringLiteral("PrintForm"));
    setWindowTitle(QStringLiteral(" Print CD-Inlay"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    // The absolute geometries below are laid out for this fixed 245 x 128 size.
    setFixedSize(245, 128);

    RadioGroup1 = ui::named(new QGroupBox(QStringLiteral(" &Options: "), this), "RadioGroup1");
    RadioGroup1->setGeometry(6, 2, 233, 70);
    rbPrintAll = ui::named(new QRadioButton(QStringLiteral("&Print All"), RadioGroup1), "rbPrintAll");
    rbPrintAll->setGeometry(10, 20, 150, 20);
    // The run of blanks before "to" is the gap placePageFields puts edtPageFrom into, so the
    // caption's spacing decides where that field sits.
    rbPrintPage =
        ui::named(new QRadioButton(QStringLiteral("&Print Page                     to"), RadioGroup1), "rbPrintPage");
    rbPrintPage->setGeometry(10, 44, 150, 20);
    // Ids 0 and 1 are the values itemIndex returns; parenting the group to RadioGroup1 lets Qt
    // free it.
    auto* group = new QButtonGroup(RadioGroup1);
    group->addButton(rbPrintAll, 0);
    group->addButton(rbPrintPage, 1);
    rbPrintAll->setChecked(true);
    edtPageFrom = ui::named(new WholeNumberField(RadioGroup1), "edtPageFrom");
    edtPageTo = ui::named(new WholeNumberField(RadioGroup1), "edtPageTo");
    placePageFields();
    // Disabled to match the checked Print All; RadioGroup1Click keeps them in step from here on.
    edtPageFrom->setEnabled(false);
    edtPageTo->setEnabled(false);

    Label1 = ui::named(new QLabel(QStringLiteral("&Copies: "), this), "Label1");
    Label1->setGeometry(12, 80, 50, 21);
    edtCopies = ui::named(new WholeNumberField(this), "edtCopies");
    edtCopies->setGeometry(64, 78, 48, 21);
    // The copies range is also what WholeNumberField::validate and readRange check against.
    edtCopies->setRange(1, kMostCopies);
    edtCopies->setValue(1);
    // With the buddy set, the label's Alt+C mnemonic moves focus to the copies field.
    Label1->setBuddy(edtCopies);

    auto* buttons = new QDialogButtonBox(this);
    buttons->setGeometry(6, 100, 233, 26);
    BitBtn1 = ui::named(buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole), "BitBtn1");
    // Cancel goes to reject, which reaches done and so also saves the placement.
    BitBtn2 = ui::named(buttons->addButton(QDialogButtonBox::Cancel), "BitBtn2");
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TPrintForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TPrintForm::reject);
    // idClicked fires on clicks, not on setChecked, which is why setItemIndex calls
    // RadioGroup1Click itself.
    connect(group, &QButtonGroup::idClicked, this, &TPrintForm::RadioGroup1Click);

    // Each property pairs a stored key with a getter and a setter. The ItemIndex setter goes
    // through setItemIndex, so a restored 1 also enables the page fields. A stored text that is no
    // number reads as 0 through toInt and selects Print All; for copies, QSpinBox clamps the 0 up
    // to 1.
    FormStorage1 = std::make_unique<FormPlacement>(
        this, QStringLiteral("TarnwickPrint"),
        QList<FormPlacement::Property>{
            {QStringLiteral("RadioGroup1.ItemIndex"), [this] { return QString::number(itemIndex()); },
             [this](const QString& t) { setItemIndex(t.toInt()); }},
            {QStringLiteral("edtCopies.Value"), [this] { return QString::number(edtCopies->value()); },
             [this](const QString& t) { edtCopies->setValue(t.toInt()); }},
            {QStringLiteral("edtPageFrom.Enabled"), [this] { return boolText(edtPageFrom->isEnabled()); },
             [this](const QString& t) { edtPageFrom->setEnabled(fromBoolText(t)); }},
            {QStringLiteral("edtPageTo.Enabled"), [this] { return boolText(edtPageTo->isEnabled()); },
             [this](const QString& t) { edtPageTo->setEnabled(fromBoolText(t)); }},
        });
    FormCreate(pageCount);
}

// Defined here, where FormPlacement is a complete type, so the unique_ptr can delete it.
TPrintForm::~TPrintForm() = default;

void TPrintForm::placePageFields()
{
    // The range item's caption leaves blanks before its final "to": the first page
    // field sits in them, the last page field after the "to".
    const QFontMetrics metrics(rbPrintPage->font());
    // labelStart is the x where the caption's text begins, past the radio indicator and its
    // spacing in the current style.
    const int labelStart = rbPrintPage->x() + style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                           style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
    const QString caption = rbPrintPage->text().remove(u'&');
    // chopped(2) drops the final "to", so beforeTo ends in the blanks; trimmed() plus one space
    // measures where those blanks start.
    const QString beforeTo = caption.chopped(2);
    const int blanksStart = labelStart + metrics.horizontalAdvance(beforeTo.trimmed() + u' ');
    const int toStart = labelStart + metrics.horizontalAdvance(beforeTo);
    const int toEnd = toStart + metrics.horizontalAdvance(QStringLiteral("to"));
    // The button is cut down to end 2 px after "to", so it does not lie over edtPageTo.
    rbPrintPage->resize(toEnd - rbPrintPage->x() + 2, rbPrintPage->height());
    const int y = rbPrintPage->y() - 1;
    // The from field takes the blank gap less 6 px, kept between 36 and 48: a 60 px gap gives
    // min(48, 54) = 48, and a 30 px gap gives max(36, 24) = 36.
    const int fromWidth = std::max(36, std::min(48, toStart - blanksStart - 6));
    edtPageFrom->setGeometry(toStart - 4 - fromWidth, y, fromWidth, 21);
    // The to field starts 4 px after "to" and stretches to at most 48 px, stopping 6 px short of
    // the group's right edge, but is never narrower than 36 px.
    const int toWidth = std::min(48, RadioGroup1->width() - 6 - (toEnd + 4));
    edtPageTo->setGeometry(toEnd + 4, y, std::max(36, toWidth), 21);
}

void TPrintForm::FormCreate(int pageCount)
{
    // The stored state is restored first; the page ranges and values set below come from pageCount
    // and are not taken from storage.
    FormStorage1->restoreAtCreation();
    // A pageCount of 0 or less still gives the range 1 to 1.
    const int pages = std::max(1, pageCount);
    edtPageFrom->setRange(1, pages);
    edtPageTo->setRange(1, pages);
    edtPageFrom->setValue(1);
    // For example, pageCount 3 gives First page 1 and Last page 3.
    edtPageTo->setValue(pages);
}

int TPrintForm::itemIndex() const
{
    return rbPrintPage->isChecked() ? 1 : 0;
}

void TPrintForm::setItemIndex(int index)
{
    (index == 1 ? rbPrintPage : rbPrintAll)->setChecked(true);
    RadioGroup1Click();
}

void TPrintForm::RadioGroup1Click()
{
    // Called both by user clicks and by setItemIndex, so the enabled state always follows the
    // checked button.
    const bool range = itemIndex() == 1;
    edtPageFrom->setEnabled(range);
    edtPageTo->setEnabled(range);
    // Focus moves to the first page field only when the range is chosen.
    if (range)
        edtPageFrom->setFocus();
}

int TPrintForm::execute()
{
    return ui::ModalHook<TPrintForm>::execute(*this);
}

void TPrintForm::setExecHook(ExecHook hook)
{
    ui::ModalHook<TPrintForm>::hook() = std::move(hook);
}

bool TPrintForm::readRange(PrintRange* range, QString* problem, QSpinBox** field) const
{
    // Fields are read in this order and the first failure stops the loop; each target points into
    // *range, so fields read before a failure have already been written there.
    const std::pair<QSpinBox*, int*> fields[] = {
        {edtPageFrom, &range->first}, {edtPageTo, &range->last}, {edtCopies, &range->copies}};
    for (const auto& [box, target] : fields) {
        const QString text = box->text();
        const QString name = box == edtCopies
                                 ? QStringLiteral("Copies")
                                 : (box == edtPageFrom ? QStringLiteral("First page") : QStringLiteral("Last page"));
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        // Uses the spin box's own limits: " 7 " in Last page with range 1 to 5 gives "Last page: 7
        // is not between 1 and 5."
        if (!ok || value < box->minimum() || value > box->maximum()) {
            *problem = !ok ? QStringLiteral("%1: '%2' is not a valid whole number.").arg(name, text)
                           : QStringLiteral("%1: %2 is not between %3 and %4.")
                                 .arg(name, text.trimmed())
                                 .arg(box->minimum())
                                 .arg(box->maximum());
            if (field)
                *field = box;
            return false;
        }
        *target = value;
    }
    // Runs only after all three fields passed: First page 3 with Last page 2 fails here, and focus
    // goes to the first page field.
    if (range->first > range->last) {
        *problem = QStringLiteral("The first page (%1) comes after the last page (%2). Nothing was printed.")
                       .arg(range->first)
                       .arg(range->last);
        if (field)
            *field = edtPageFrom;
        return false;
    }
    return true;
}

void TPrintForm::BitBtn1Click()
{
    if (m_printing)
        return; // OK again while the run lasts starts nothing
    PrintRange range;
    QString problem;
    QSpinBox* field = nullptr;
    // On every failure readRange sets field, so it is not null here.
    if (!readRange(&range, &problem, &field)) {
        ui::showError(this, problem);
        field->setFocus();
        return;
    }
    // Without a print function OK leaves the dialog open and does nothing.
    if (!m_job.print)
        return;
    // OK is disabled while the run lasts, which moves the focus on to Cancel: afterwards
    // it goes back where the user left it, so that neither this dialog (when the run
    // failed) nor the placement stored at its close keeps a focus the user never gave.
    const QPointer<QWidget> focused = focusWidget();
    // Set before the call so that BitBtn1Click and done return at once if they are reached again
    // while print runs.
    m_printing = true;
    BitBtn1->setEnabled(false);
    ui::busyPointer();
    QString error;
    // The dialog is passed so the job can lock it, or parent its own windows to it, for the length
    // of the run.
    const bool printed = m_job.print(range, this, &error);
    ui::normalPointer();
    BitBtn1->setEnabled(true);
    m_printing = false;
    // The QPointer is null if that widget was destroyed during the run, and a widget disabled
    // meanwhile cannot take focus.
    if (focused && focused->isEnabled())
        focused->setFocus();
    if (!printed) {
        // Nothing changed: the dialog stays, with the reason when there is one.
        if (!error.isEmpty())
            ui::showError(this, error);
        return;
    }
    // afterPrint runs only after a successful print, and before accept closes the dialog.
    if (m_job.afterPrint)
        m_job.afterPrint();
    accept();
}

void TPrintForm::done(int result)
{
    if (m_printing)
        return; // closed once the run has ended
    // Reached by accept, reject and the close box alike, so the placement is saved on every way
    // out.
    FormCloseQuery();
    QDialog::done(result);
}

bool TPrintForm::FormCloseQuery()
{
    // Stores the current values of the four properties given in the constructor.
    return FormStorage1->saveAtClose();
}

} // namespace tarnwick
