#include "ui/unitprint.h"

#include "core/MainState.h"
#include "report/InlayReport.h"
#include "setup/PrinterList.h"
#include "ui/Dialogs.h"
#include "ui/FormPlacement.h"
#include "ui/Pointer.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace tarnwick {

namespace {
TPrintForm::ExecHook& execHook()
{
    static TPrintForm::ExecHook hook;
    return hook;
}

template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QString boolText(bool on)
{
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

bool fromBoolText(const QString& text)
{
    return text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
}

// Makes the printer of the printer index current: -1 the default printer, 0.. an entry of
// the installed printers.
bool selectPrinter(QPrinter& printer, int printerIndex, QString* error)
{
    const InstalledPrinters printers = installedPrinters();
    const QString name = printerIndex == -1 ? printers.defaultName : printers.names.value(printerIndex);
    if (name.isEmpty()) {
        *error = QStringLiteral("The selected printer is not available.");
        return false;
    }
    printer.setPrinterName(name);
    return true;
}
} // namespace

TPrintForm::TPrintForm(int pageCount, Job job, QWidget* parent) : QDialog(parent), m_job(std::move(job))
{
    setObjectName(QStringLiteral("PrintForm"));
    setWindowTitle(QStringLiteral(" Print CD-Inlay"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setFixedSize(245, 128);

    RadioGroup1 = named(new QGroupBox(QStringLiteral(" &Options: "), this), "RadioGroup1");
    RadioGroup1->setGeometry(6, 2, 233, 70);
    rbPrintAll = named(new QRadioButton(QStringLiteral("&Print All"), RadioGroup1), "rbPrintAll");
    rbPrintAll->setGeometry(10, 20, 150, 20);
    rbPrintPage =
        named(new QRadioButton(QStringLiteral("&Print Page                     to"), RadioGroup1), "rbPrintPage");
    rbPrintPage->setGeometry(10, 44, 150, 20);
    auto* group = new QButtonGroup(RadioGroup1);
    group->addButton(rbPrintAll, 0);
    group->addButton(rbPrintPage, 1);
    rbPrintAll->setChecked(true);
    edtPageFrom = named(new QSpinBox(RadioGroup1), "edtPageFrom");
    edtPageFrom->setGeometry(92, 43, 48, 21);
    edtPageTo = named(new QSpinBox(RadioGroup1), "edtPageTo");
    edtPageTo->setGeometry(170, 43, 48, 21);
    edtPageFrom->setEnabled(false);
    edtPageTo->setEnabled(false);

    Label1 = named(new QLabel(QStringLiteral("&Copies: "), this), "Label1");
    Label1->setGeometry(12, 80, 50, 21);
    edtCopies = named(new QSpinBox(this), "edtCopies");
    edtCopies->setGeometry(64, 78, 48, 21);
    edtCopies->setRange(1, 99);
    edtCopies->setValue(1);
    Label1->setBuddy(edtCopies);

    auto* buttons = new QDialogButtonBox(this);
    buttons->setGeometry(6, 100, 233, 26);
    BitBtn1 = named(buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole), "BitBtn1");
    BitBtn2 = named(buttons->addButton(QDialogButtonBox::Cancel), "BitBtn2");
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TPrintForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TPrintForm::reject);
    connect(group, &QButtonGroup::idClicked, this, &TPrintForm::RadioGroup1Click);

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

TPrintForm::~TPrintForm() = default;

void TPrintForm::FormCreate(int pageCount)
{
    FormStorage1->restoreAtCreation();
    const int pages = std::max(1, pageCount);
    edtPageFrom->setRange(1, pages);
    edtPageTo->setRange(1, pages);
    edtPageFrom->setValue(1);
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
    const bool range = itemIndex() == 1;
    edtPageFrom->setEnabled(range);
    edtPageTo->setEnabled(range);
    if (range)
        edtPageFrom->setFocus();
}

int TPrintForm::execute()
{
    if (const ExecHook& hook = execHook())
        return hook(*this);
    return exec();
}

void TPrintForm::setExecHook(ExecHook hook)
{
    execHook() = std::move(hook);
}

bool TPrintForm::readRange(PrintRange* range, QString* problem, QSpinBox** field) const
{
    const std::pair<QSpinBox*, int*> fields[] = {
        {edtPageFrom, &range->first}, {edtPageTo, &range->last}, {edtCopies, &range->copies}};
    for (const auto& [box, target] : fields) {
        const QString text = box->text();
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (!ok) {
            const QString name =
                box == edtCopies ? QStringLiteral("Copies")
                                 : (box == edtPageFrom ? QStringLiteral("First page") : QStringLiteral("Last page"));
            *problem = QStringLiteral("%1: '%2' is not a valid whole number.").arg(name, text);
            if (field)
                *field = box;
            return false;
        }
        *target = value;
    }
    return true;
}

void TPrintForm::BitBtn1Click()
{
    PrintRange range;
    QString problem;
    QSpinBox* field = nullptr;
    if (!readRange(&range, &problem, &field)) {
        ui::showError(this, problem);
        field->setFocus();
        return;
    }
    ui::busyPointer();
    QString error;
    const bool printed = print(range, &error);
    if (!printed && !error.isEmpty())
        ui::showError(this, error);
    if (m_job.afterPrint)
        m_job.afterPrint();
    ui::normalPointer();
    accept();
}

bool TPrintForm::print(const PrintRange& range, QString* error)
{
    if (!m_job.state || !m_job.inlay || !m_job.query || !m_job.observer)
        return false;
    MainState& state = *m_job.state;
    QPrinter printer(QPrinter::HighResolution);
    if (!selectPrinter(printer, state.printerIndex, error))
        return false;
    printer.setDocName(m_job.documentName);
    return printInlay(printer, state, *m_job.inlay, *m_job.query, *m_job.observer, range, error);
}

void TPrintForm::done(int result)
{
    FormCloseQuery();
    QDialog::done(result);
}

bool TPrintForm::FormCloseQuery()
{
    return FormStorage1->saveAtClose();
}

} // namespace tarnwick
