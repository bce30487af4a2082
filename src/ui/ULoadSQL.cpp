/*
 * A dialog that shows saved SQL statements from a statements file in a read-only grid with a name
 * column and a statement column. LoadStatements reads the file into the parallel lists m_names and
 * m_statements, and RefillGrid shows them. OK or a double-click passes the current row's statement
 * to the choose callback and accepts. Delete removes the current row after a question and rewrites
 * the file. The constructor does not read the file, so until LoadStatements is called the grid
 * shows two empty rows.
 */
#include "ui/ULoadSQL.h"

#include "ui/Dialogs.h"
#include "ui/FormSupport.h"
#include "ui/MainCaption.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tarnwick {

TfrmOpenSQL::TfrmOpenSQL(QString statementsFile, std::function<void(const QString&)> choose, QWidget* parent)
    : QDialog(parent), m_file(std::move(statementsFile)), m_choose(std::move(choose))
{
    setObjectName(QStringLiteral("frmOpenSQL"));
    setWindowTitle(QStringLiteral("SQL-Statements"));
    // A tool window that stays on top and has maximise and close buttons.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setMinimumSize(404, 159);
    resize(520, 260);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* titleStrip = new MainCaption(this, this);
    titleStrip->setObjectName(QStringLiteral("OpenSQLCaption"));
    titleStrip->setCaptionText(QStringLiteral("SQL-Statements"));
    column->addWidget(titleStrip);
    Panel3 = ui::named(new QFrame(this), "Panel3");
    auto* gridLayout = new QVBoxLayout(Panel3);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    StringGrid1 = ui::named(new QTableWidget(2, 2, Panel3), "StringGrid1");
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->horizontalHeader()->setDefaultSectionSize(132);
    StringGrid1->verticalHeader()->hide();
    // The filter passes the grid's own resize events to FormResize.
    StringGrid1->installEventFilter(this);
    StringGrid1->setToolTip(
        QStringLiteral(" Double-click to select a statement and return or \r\n Press <Del> to delete a statement "));
    gridLayout->addWidget(StringGrid1);
    column->addWidget(Panel3, 1);

    Panel1 = ui::named(new QFrame(this), "Panel1");
    Panel1->setFixedHeight(32);
    auto* strip = new QHBoxLayout(Panel1);
    strip->setContentsMargins(4, 2, 4, 2);
    strip->addStretch(1);
    Panel2 = ui::named(new QFrame(Panel1), "Panel2");
    Panel2->setFixedWidth(185);
    auto* buttons = new QHBoxLayout(Panel2);
    buttons->setContentsMargins(0, 0, 0, 0);
    BitBtn2 = ui::named(new QPushButton(QStringLiteral("&OK"), Panel2), "BitBtn2");
    BitBtn2->setToolTip(QStringLiteral("Select current statement and return"));
    BitBtn2->setDefault(true);
    BitBtn1 = ui::named(new QPushButton(QStringLiteral("Cancel"), Panel2), "BitBtn1");
    BitBtn1->setToolTip(QStringLiteral("Return without selecting a statement"));
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn1);
    strip->addWidget(Panel2);
    column->addWidget(Panel1);

    connect(BitBtn2, &QPushButton::clicked, this, &TfrmOpenSQL::BitBtn2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmOpenSQL::BitBtn1Click);
    // A double-click runs the same path as OK, so it also accepts the dialog.
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, &TfrmOpenSQL::BitBtn2Click);
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("SQL")});
    StringGrid1->setFocus();
}

void TfrmOpenSQL::LoadStatements()
{
    // Both lists are rebuilt together so index i in each belongs to the same statement. Every
    // other method relies on them having the same length.
    const QList<SavedStatement> read = m_file.read();
    m_names.clear();
    m_statements.clear();
    for (const SavedStatement& s : read) {
        m_names.append(s.name);
        m_statements.append(s.statement);
    }
    RefillGrid();
}

bool TfrmOpenSQL::isEmpty() const
{
    return m_statements.isEmpty();
}

void TfrmOpenSQL::RefillGrid()
{
    // With no statement the grid keeps one empty row.
    StringGrid1->setRowCount(std::max<qsizetype>(1, m_names.size()));
    // clearContents drops the items but keeps the header labels set in the constructor.
    StringGrid1->clearContents();
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        StringGrid1->setItem(int(i), 0, new QTableWidgetItem(m_names.at(i)));
        StringGrid1->setItem(int(i), 1, new QTableWidgetItem(m_statements.at(i)));
    }
    // The first row is selected even when it is the empty one. BitBtn2Click then passes nothing,
    // because row 0 lies past m_statements.
    StringGrid1->setCurrentCell(0, 0);
}

bool TfrmOpenSQL::SaveStatements()
{
    QList<SavedStatement> all;
    for (qsizetype i = 0; i < m_names.size(); ++i)
        all.append({m_names.at(i), m_statements.at(i)});
    QString error;
    // The whole list is written, so after a delete the file holds only the statements that remain.
    if (m_file.rewrite(all, &error))
        return true;
    ui::showError(this, unableToWriteMessage(m_file.path()), error);
    return false;
}

void TfrmOpenSQL::BitBtn2Click()
{
    const int row = StringGrid1->currentRow();
    // With no current row, or only the empty row, the dialog still accepts but m_choose is not
    // called.
    if (row >= 0 && row < m_statements.size() && m_choose)
        m_choose(m_statements.at(row));
    accept();
}

void TfrmOpenSQL::BitBtn1Click()
{
    reject();
}

void TfrmOpenSQL::Delete()
{
    const int row = StringGrid1->currentRow();
    if (row < 0 || row >= m_names.size())
        return;
    // No is the default, so pressing Enter on the question deletes nothing.
    if (ui::askQuestion(this, QStringLiteral("Delete"),
                        QStringLiteral("Are you sure you want to delete this SQL-statement ?"),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    m_names.removeAt(row);
    m_statements.removeAt(row);
    // The grid is refilled before saving. If the save fails, LoadStatements puts the removed
    // statement back into both lists and the grid.
    RefillGrid();
    if (!SaveStatements()) {
        LoadStatements(); // the file as it still is, the statement with it
        return;
    }
    // Closing with reject after the last delete means the caller gets no statement.
    if (m_names.isEmpty()) {
        ui::showMessage(this, QStringLiteral("No more statements left. Closing..."));
        reject();
    }
}

void TfrmOpenSQL::keyPressEvent(QKeyEvent* event)
{
    // Delete is handled before QDialog sees it; other keys, such as Esc and Enter, keep the
    // dialog's usual handling.
    if (event->key() == Qt::Key_Delete) {
        Delete();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmOpenSQL::eventFilter(QObject* watched, QEvent* event)
{
    // The grid's own resize, not the window's: the window gets its size before its
    // layout hands the grid one.
    if (watched == StringGrid1 && event->type() == QEvent::Resize)
        FormResize();
    return QDialog::eventFilter(watched, event);
}

void TfrmOpenSQL::FormResize()
{
    // Column 1 takes the width left after column 0 and 25 pixels, but never less than 20. A grid
    // 520 wide with column 0 at 132 gives 363.
    StringGrid1->setColumnWidth(1, std::max(20, StringGrid1->width() - StringGrid1->columnWidth(0) - 25));
}

int TfrmOpenSQL::execute()
{
    return ui::ModalHook<TfrmOpenSQL>::execute(*this);
}

void TfrmOpenSQL::setExecHook(ExecHook hook)
{
    ui::ModalHook<TfrmOpenSQL>::hook() = std::move(hook);
}

} // namespace tarnwick
