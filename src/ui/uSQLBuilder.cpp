/*
 * Builds a SQL statement one condition at a time in a dialog. A field from ComboBox1, a comparison
 * from ComboBox2 (refilled for each field), a value from Edit1, a match style shown only for LIKE,
 * and an optional order field go to m_builder on Add or Delete. BuildStatement then rewrites Memo1
 * from the builder and resets the inputs. Memo1's text drives whether Save and Undo are enabled,
 * except while setStatementQuietly holds m_quiet. Add and Delete need a database name first, set
 * by browsing or by a right click. Named statements are written to m_statementsFile, and Load puts
 * a chosen one back into the memo.
 */
#include "ui/uSQLBuilder.h"

#include "catalogue/SavedStatements.h"
#include "core/settings/StoredSettings.h"
#include "ui/Artwork.h"
#include "ui/Dialogs.h"
#include "ui/FormSupport.h"
#include "ui/MainCaption.h"
#include "ui/PlainTextBox.h"
#include "ui/ULoadSQL.h"
#include "ui/uAbout.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCompleter>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarnwick {

namespace {
// Makes a flat auto-raise tool button with an object name, a glyph icon and a tooltip; the hint
// may be empty, as for SpeedButton6.
QToolButton* speedButton(QWidget* parent, const char* name, artwork::Glyph glyph, const QString& hint)
{
    auto* b = ui::named(new QToolButton(parent), name);
    b->setAutoRaise(true);
    b->setIcon(artwork::toolIcon(glyph));
    b->setToolTip(hint);
    return b;
}

// When ComboBox2 shows exactly this text, Edit1Change shows the match-style radios, and Add and
// Delete decorate the value according to the chosen style.
const QString kLike = QStringLiteral("LIKE");
} // namespace

TfrmSQLSelect::TfrmSQLSelect(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSQLSelect"));
    // The gradient title strip with the company and application texts; the window
    // title keeps its own trailing blank.
    auto* strip = new MainCaption(this, this);
    strip->setObjectName(QStringLiteral("SQLBuilderCaption"));
    strip->setCompanyText(QStringLiteral("Olvenar"));
    strip->setAppNameText(QStringLiteral(" - SQL Builder"));
    setWindowTitle(QStringLiteral("Olvenar  - SQL Builder "));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setMinimumSize(438, 223);
    resize(438, 300);

    Label1 = ui::named(new QLabel(QStringLiteral("Sele&ct"), this), "Label1");
    ComboBox1 = ui::named(new QComboBox(this), "ComboBox1");
    ComboBox1->setEditable(true);
    // Typed text is never added to the list, so the entries stay exactly SqlBuilder::fields().
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->addItems(SqlBuilder::fields());
    // A field typed in another case is another word ("filesize" is compared as text):
    // neither the completion nor Enter may turn it into the listed one.
    ComboBox1->completer()->setCaseSensitivity(Qt::CaseSensitive);
    ComboBox1->setToolTip(QStringLiteral("Select a field to query"));
    Label1->setBuddy(ComboBox1);
    ComboBox2 = ui::named(new QComboBox(this), "ComboBox2");
    ComboBox2->setToolTip(QStringLiteral("Select the comparison-method"));
    Edit1 = ui::named(new QLineEdit(this), "Edit1");
    Edit1->setToolTip(QStringLiteral("Enter a value to compare the selected field with"));
    Panel1 = ui::named(new QLabel(QStringLiteral(">>>"), this), "Panel1");
    Panel1->setFixedSize(24, 24);
    // Hidden together with RadioGroup1 until a LIKE comparison has a value in Edit1.
    Panel1->hide();

    RadioGroup1 = ui::named(new QGroupBox(this), "RadioGroup1");
    RadioGroup1->setToolTip(QStringLiteral("Select the type of stringmatching you want "));
    auto* radios = new QVBoxLayout(RadioGroup1);
    rbContains = ui::named(new QRadioButton(QStringLiteral("String &must contain"), RadioGroup1), "rbContains");
    rbStartsWith =
        ui::named(new QRadioButton(QStringLiteral("Stri&ng has to start with..."), RadioGroup1), "rbStartsWith");
    rbEndsWith = ui::named(new QRadioButton(QStringLiteral("S&tring has to end with..."), RadioGroup1), "rbEndsWith");
    auto* group = new QButtonGroup(RadioGroup1);
    for (QRadioButton* r : {rbContains, rbStartsWith, rbEndsWith}) {
        group->addButton(r);
        radios->addWidget(r);
    }
    // Contains is the default style, so matchIndex starts at 0.
    rbContains->setChecked(true);
    RadioGroup1->hide();

    Label2 = ui::named(new QLabel(QStringLiteral("&Order by"), this), "Label2");
    ComboBox3 = ui::named(new QComboBox(this), "ComboBox3");
    ComboBox3->setEditable(true);
    ComboBox3->setInsertPolicy(QComboBox::NoInsert);
    // The empty first entry means no ordering; FormCreate and BuildStatement reset to it by
    // selecting index 0.
    ComboBox3->addItem(QString());
    ComboBox3->addItems(SqlBuilder::fields());
    ComboBox3->setToolTip(QStringLiteral("Select a field to order the resultset on"));
    Label2->setBuddy(ComboBox3);

    using artwork::Glyph;
    SpeedButton1 = speedButton(this, "SpeedButton1", Glyph::ZoomIn, QStringLiteral("Add to SQL-statement"));
    SpeedButton2 = speedButton(this, "SpeedButton2", Glyph::ZoomOut, QStringLiteral("Delete from SQL-statement"));
    SpeedButton3 = speedButton(this, "SpeedButton3", Glyph::Close, QStringLiteral("Clear SQL-statement"));
    SpeedButton5 =
        speedButton(this, "SpeedButton5", Glyph::PreviousPage, QStringLiteral("Undo last addition to SQL-statement"));
    // Disabled until something is added, and re-enabled by a non-empty memo.
    SpeedButton5->setEnabled(false);
    Label3 = ui::named(new QLabel(QStringLiteral("Database:"), this), "Label3");
    Label4 = ui::named(new QLabel(this), "Label4");
    SpeedButton4 = speedButton(this, "SpeedButton4", Glyph::Builder,
                               QStringLiteral("Browse for a Dravlin\r\nRight click for last used Dravlin"));
    // The filter is needed because clicked only reports the left button; the right press is caught
    // here.
    SpeedButton4->installEventFilter(this);

    GroupBox1 = ui::named(new QGroupBox(QStringLiteral("SQL-statement: "), this), "GroupBox1");
    Memo1 = ui::named(new ui::PlainTextBox(GroupBox1), "Memo1");
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* memoLayout = new QVBoxLayout(GroupBox1);
    memoLayout->addWidget(Memo1);

    SpeedButton6 = speedButton(this, "SpeedButton6", Glyph::Setup, QString());
    BitBtn3 = ui::named(new QPushButton(QStringLiteral("&Save..."), this), "BitBtn3");
    BitBtn3->setToolTip(QStringLiteral("Save current SQL-statement"));
    BitBtn3->setEnabled(false);
    BitBtn4 = ui::named(new QPushButton(QStringLiteral("&Load..."), this), "BitBtn4");
    BitBtn4->setToolTip(QStringLiteral("Load previously saved statements"));
    BitBtn1 = ui::named(new QPushButton(QStringLiteral("&OK"), this), "BitBtn1");
    BitBtn1->setToolTip(QStringLiteral("Return to program with this statement"));
    BitBtn1->setDefault(true);
    BitBtn2 = ui::named(new QPushButton(QStringLiteral("Cancel"), this), "BitBtn2");
    BitBtn2->setToolTip(QStringLiteral("Return to program without selecting a statement"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(strip);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(9, 9, 9, 9);
    outer->addLayout(grid, 1);
    grid->addWidget(Label1, 0, 0);
    auto* condition = new QHBoxLayout;
    condition->addWidget(ComboBox1, 2);
    condition->addWidget(ComboBox2, 1);
    condition->addWidget(Edit1, 2);
    condition->addWidget(Panel1);
    condition->addWidget(RadioGroup1);
    grid->addLayout(condition, 0, 1, 1, 3);
    grid->addWidget(Label2, 1, 0);
    auto* order = new QHBoxLayout;
    order->addWidget(ComboBox3, 1);
    for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton5})
        order->addWidget(b);
    grid->addLayout(order, 1, 1, 1, 3);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(Label4, 2, 1, 1, 2);
    grid->addWidget(SpeedButton4, 2, 3, Qt::AlignRight);
    grid->addWidget(GroupBox1, 3, 0, 1, 4);
    grid->setRowStretch(3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton6);
    buttons->addStretch(1);
    for (QPushButton* b : {BitBtn3, BitBtn4, BitBtn1, BitBtn2})
        buttons->addWidget(b);
    grid->addLayout(buttons, 4, 0, 1, 4);

    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmSQLSelect::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TfrmSQLSelect::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TfrmSQLSelect::SpeedButton3Click);
    connect(SpeedButton5, &QToolButton::clicked, this, &TfrmSQLSelect::SpeedButton5Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TfrmSQLSelect::SpeedButton4Click);
    connect(SpeedButton6, &QToolButton::clicked, this, &TfrmSQLSelect::SpeedButton6Click);
    connect(ComboBox1, &QComboBox::currentTextChanged, this, &TfrmSQLSelect::ComboBox1Change);
    // A change of comparison also runs Edit1Change, so picking LIKE with a value already typed
    // shows the radios at once.
    connect(ComboBox2, &QComboBox::currentTextChanged, this, &TfrmSQLSelect::Edit1Change);
    connect(Edit1, &QLineEdit::textChanged, this, &TfrmSQLSelect::Edit1Change);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TfrmSQLSelect::Memo1Change);
    connect(BitBtn3, &QPushButton::clicked, this, &TfrmSQLSelect::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TfrmSQLSelect::BitBtn4Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmSQLSelect::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmSQLSelect::BitBtn2Click);

    // Set before FormCreate; setStatementsFile can replace it afterwards.
    m_statementsFile = SavedStatementsFile::defaultPath();
    // Runs after the connections exist, so setting ComboBox1's text can also refill ComboBox2
    // through ComboBox1Change.
    FormCreate();
}

TfrmSQLSelect::~TfrmSQLSelect() = default;

void TfrmSQLSelect::FormCreate()
{
    // If "Artist" is already the current text, no change is raised, so FillComparisons is also
    // called directly below.
    ComboBox1->setCurrentText(QStringLiteral("Artist"));
    FillComparisons();
    ComboBox3->setCurrentIndex(0);
}

void TfrmSQLSelect::SetDataBaseName(const QString& name)
{
    m_dataBaseName = name;
    Label4->setText(name);
}

QString TfrmSQLSelect::statement() const
{
    return Memo1->toPlainText();
}

int TfrmSQLSelect::matchIndex() const
{
    // 0 contains, 1 starts with, 2 ends with; these values are cast to SqlBuilder::Match by Add
    // and Delete.
    return rbStartsWith->isChecked() ? 1 : (rbEndsWith->isChecked() ? 2 : 0);
}

int TfrmSQLSelect::execute()
{
    return ui::ModalHook<TfrmSQLSelect>::execute(*this);
}

void TfrmSQLSelect::setExecHook(ExecHook hook)
{
    ui::ModalHook<TfrmSQLSelect>::hook() = std::move(hook);
}

void TfrmSQLSelect::FillComparisons()
{
    ComboBox2->clear();
    ComboBox2->addItems(SqlBuilder::comparisonsFor(ComboBox1->currentText()));
    // Leaves no comparison chosen and the current text empty, so one must be picked for each new
    // field.
    ComboBox2->setCurrentIndex(-1);
}

void TfrmSQLSelect::ComboBox1Change()
{
    FillComparisons();
}

void TfrmSQLSelect::Edit1Change()
{
    // Returns early for every comparison other than LIKE.
    if (ComboBox2->currentText() != kLike)
        return;
    // The labels carry the typed value; for example, Edit1 "abc" gives "String must contain abc".
    const bool shown = !Edit1->text().isEmpty();
    Panel1->setVisible(shown);
    RadioGroup1->setVisible(shown);
    rbContains->setText(QStringLiteral("String &must contain ") + Edit1->text());
    rbStartsWith->setText(QStringLiteral("Stri&ng has to start with ") + Edit1->text());
    rbEndsWith->setText(QStringLiteral("S&tring has to end with ") + Edit1->text());
    // Widens the dialog so the longer radio texts fit: a dialog 438 wide becomes 623, while one
    // already 614 or wider keeps its width.
    if (shown && width() < 614)
        resize(623, height());
}

void TfrmSQLSelect::Memo1Change()
{
    // Lets setStatementQuietly empty the memo without disabling Save and Undo in between.
    if (m_quiet)
        return;
    const bool filled = !Memo1->toPlainText().isEmpty();
    BitBtn3->setEnabled(filled);
    SpeedButton5->setEnabled(filled);
}

void TfrmSQLSelect::setStatementQuietly(const QString& text)
{
    m_quiet = true;
    Memo1->setPlainText(text);
    m_quiet = false;
}

void TfrmSQLSelect::BuildStatement()
{
    // The quiet clear leaves Save and Undo alone. Their state then comes from the change that a
    // non-empty statement raises, or from the explicit disabling when the statement is empty.
    setStatementQuietly(QString());
    const QString sql = m_builder.statement(m_dataBaseName);
    if (!sql.isEmpty())
        Memo1->setPlainText(sql); // raises the change: Save and Undo follow the text
    // Emptying the value while LIKE is still selected hides the radios through Edit1Change; for
    // this, it must come before the comparison is deselected below.
    Edit1->clear();
    ComboBox3->setCurrentIndex(0);
    if (sql.isEmpty()) {
        BitBtn3->setEnabled(false);
        SpeedButton5->setEnabled(false);
    }
    ComboBox2->setCurrentIndex(-1);
}

bool TfrmSQLSelect::haveDatabase()
{
    // On an empty name it shows a message and opens the browser, but still returns false. Even
    // when a database is then chosen, Add or Delete must be clicked again.
    if (!m_dataBaseName.isEmpty())
        return true;
    ui::showMessage(this, QStringLiteral("No database selected."));
    SpeedButton4Click();
    return false;
}

void TfrmSQLSelect::SpeedButton1Click()
{
    if (!haveDatabase())
        return;
    SpeedButton5->setEnabled(true);
    const auto match = SqlBuilder::Match(matchIndex());
    const QString value = Edit1->text();
    // The value passed to the builder is the plain one captured above; only Edit1's display is
    // decorated, and it also relabels the radios until BuildStatement clears it.
    if (!value.isEmpty() && ComboBox2->currentText() == kLike)
        Edit1->setText(SqlBuilder::decorated(value, match)); // the decorated text shows until the rebuild
    // The order field may be the empty first entry of ComboBox3.
    m_builder.add(ComboBox1->currentText(), ComboBox2->currentText(), value, match, ComboBox3->currentText());
    BuildStatement();
}

void TfrmSQLSelect::SpeedButton2Click()
{
    if (!haveDatabase())
        return;
    const auto match = SqlBuilder::Match(matchIndex());
    const QString value = Edit1->text();
    if (!value.isEmpty() && ComboBox2->currentText() == kLike)
        Edit1->setText(SqlBuilder::decorated(value, match));
    m_builder.remove(ComboBox1->currentText(), ComboBox2->currentText(), value, match, ComboBox3->currentText());
    BuildStatement();
}

void TfrmSQLSelect::SpeedButton5Click()
{
    // Undo is disabled here; when the rebuilt statement is not empty, the memo change it raises
    // enables Undo again.
    m_builder.undo();
    SpeedButton5->setEnabled(false);
    BuildStatement();
}

void TfrmSQLSelect::SpeedButton3Click()
{
    // Clears quietly and then disables Save and Undo directly, because an empty memo would disable
    // them anyway.
    setStatementQuietly(QString());
    m_builder.clear();
    BitBtn3->setEnabled(false);
    SpeedButton5->setEnabled(false);
}

void TfrmSQLSelect::SpeedButton4Click()
{
    ui::OpenFileOptions options;
    options.title = QStringLiteral("Select Dravlin");
    // Pairs of description and pattern separated by "|", as ui::getOpenFileName takes them.
    options.filter = QStringLiteral("Dravlin files|*.db|All Files|*.*");
    options.showHelpButton = true;
    const QString chosen = ui::getOpenFileName(this, options);
    // Cancelling keeps the current database; a chosen file is stored as its absolute path.
    if (!chosen.isEmpty())
        SetDataBaseName(QFileInfo(chosen).absoluteFilePath());
}

void TfrmSQLSelect::SpeedButton4MouseDown(Qt::MouseButton button)
{
    if (button != Qt::RightButton)
        return;
    // Sets the database only when a last-used name is given back; otherwise nothing changes.
    if (const std::optional<QString> last = siblingLastDatabase())
        SetDataBaseName(*last);
}

void TfrmSQLSelect::SpeedButton6Click()
{
    showBuilderAbout(this);
}

bool TfrmSQLSelect::eventFilter(QObject* watched, QEvent* event)
{
    // The press is not consumed, so a left press still leads to clicked and the browser, while a
    // right press also reaches SpeedButton4MouseDown.
    if (watched == SpeedButton4 && event->type() == QEvent::MouseButtonPress)
        SpeedButton4MouseDown(static_cast<QMouseEvent*>(event)->button());
    return QDialog::eventFilter(watched, event);
}

void TfrmSQLSelect::BitBtn3Click()
{
    const std::optional<QString> name =
        ui::getText(this, QStringLiteral("Save SQL"), QStringLiteral("Enter a name for your new query: "),
                    QStringLiteral("My New Query"), 255);
    if (!name)
        return;
    // A name the file would not give back (blank, a comment, with "=") is refused here,
    // with the reason, rather than saved where Load never finds it.
    if (const QString problem = SavedStatementsFile::problemWith(*name, statement()); !problem.isEmpty()) {
        ui::showMessage(this, problem);
        return;
    }
    // The file is opened for each save; on failure, error receives the reason shown beside the
    // path.
    SavedStatementsFile file(m_statementsFile);
    QString error;
    if (!file.write(*name, statement(), &error))
        ui::showError(this, unableToWriteMessage(m_statementsFile), error);
}

void TfrmSQLSelect::BitBtn4Click()
{
    TfrmOpenSQL saved(
        m_statementsFile, [this](const QString& chosen) { Memo1->setPlainText(chosen); }, this);
    saved.LoadStatements();
    // Loading before showing means an empty store gives a message instead of an empty dialog.
    if (saved.isEmpty()) {
        ui::showMessage(this, QStringLiteral("There are no saved statements available."));
        return;
    }
    saved.execute();
}

void TfrmSQLSelect::BitBtn1Click()
{
    // The main window reads statement() and GetDataBaseName() after this result.
    accept();
}

void TfrmSQLSelect::BitBtn2Click()
{
    reject();
}

} // namespace tarnwick
