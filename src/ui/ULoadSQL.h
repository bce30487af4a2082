#pragma once

#include "catalogue/SavedStatements.h"

#include <QDialog>

#include <functional>

class QFrame;
class QPushButton;
class QTableWidget;

namespace tarnwick {

// The saved statements in a grid of names and statements: a double click or OK hands
// the current statement to the builder, Delete removes one (written to the file at once).
class TfrmOpenSQL : public QDialog {
    Q_OBJECT
public:
    TfrmOpenSQL(QString statementsFile, std::function<void(const QString&)> choose, QWidget* parent = nullptr);

    // Reads the file again into the grid and the two lists.
    void LoadStatements();
    // No statement was read (the grid keeps one empty row).
    bool isEmpty() const;
    const QStringList& names() const { return m_names; }
    const QStringList& statements() const { return m_statements; }

    int execute();
    using ExecHook = std::function<int(TfrmOpenSQL&)>;
    static void setExecHook(ExecHook hook);

public Q_SLOTS:
    void BitBtn2Click(); // OK and double click: Choose
    void BitBtn1Click(); // Cancel
    // Delete key: after the question, the current statement leaves the lists and the file.
    void Delete();

public:
    QFrame* Panel3 = nullptr;
    QTableWidget* StringGrid1 = nullptr;
    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BitBtn1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The SQL column takes the rest of the grid's width, up to 25 pixels short of its
    // right edge; done whenever the grid itself gets a new size.
    void FormResize();
    void RefillGrid();
    bool SaveStatements();

    SavedStatementsFile m_file;
    std::function<void(const QString&)> m_choose;
    QStringList m_names;
    QStringList m_statements;
};

} // namespace tarnwick
