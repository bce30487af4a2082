#pragma once

#include "catalogue/SqlBuilder.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace tarnwick {

class TfrmOpenSQL;

// The SQL builder: a statement composed one condition at a time from a field, a
// comparison and a value, plus fields to sort on; saved and loaded by name. It only
// writes the statement; the main window takes it (and the database) after OK.
class TfrmSQLSelect : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSQLSelect(QWidget* parent = nullptr);
    ~TfrmSQLSelect() override;

    QString GetDataBaseName() const { return m_dataBaseName; }
    void SetDataBaseName(const QString& name);
    QString statement() const;

    // Where saved statements live (sql.ini); the default is beside the program.
    void setStatementsFile(const QString& path) { m_statementsFile = path; }

    // Shows the dialog modally; while a test hook is set, the hook gets it instead.
    int execute();
    using ExecHook = std::function<int(TfrmSQLSelect&)>;
    static void setExecHook(ExecHook hook);

public Q_SLOTS:
    void SpeedButton1Click(); // Add
    void SpeedButton2Click(); // Delete
    void SpeedButton3Click(); // Clear
    void SpeedButton5Click(); // Undo
    void SpeedButton4Click(); // browse for a database
    void SpeedButton4MouseDown(Qt::MouseButton button);
    void SpeedButton6Click(); // about
    void ComboBox1Change();
    void Edit1Change();
    void Memo1Change();
    void BitBtn3Click(); // Save
    void BitBtn4Click(); // Load
    void BitBtn1Click(); // OK
    void BitBtn2Click(); // Cancel

public:
    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Panel1 = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    QRadioButton* rbContains = nullptr;
    QRadioButton* rbStartsWith = nullptr;
    QRadioButton* rbEndsWith = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QToolButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton3 = nullptr, *SpeedButton4 = nullptr,
                *SpeedButton5 = nullptr, *SpeedButton6 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr, *BitBtn4 = nullptr;

    int matchIndex() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FillComparisons();
    void BuildStatement();
    // Add and Delete first need a database; without one they say so and browse.
    bool haveDatabase();
    void setStatementQuietly(const QString& text);

    SqlBuilder m_builder;
    QString m_dataBaseName;
    QString m_statementsFile;
    bool m_quiet = false;
};

} // namespace tarnwick
