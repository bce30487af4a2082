#pragma once

#include "report/PrintRun.h"

#include <QDialog>

#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace tarnwick {

class CatalogueQuery;
class FormPlacement;
class InlayObserver;
class InlayReport;
struct MainState;

// The Print dialog: all pages or a page range, and the number of copies. OK prints the
// inlay on the chosen printer and closes the dialog; Cancel and the close box print nothing.
class TPrintForm : public QDialog {
    Q_OBJECT
public:
    // What OK prints and whom it tells: the report with its result, the shared state,
    // the window that follows the run, and the step after the run.
    struct Job {
        MainState* state = nullptr;
        InlayReport* inlay = nullptr;
        CatalogueQuery* query = nullptr;
        InlayObserver* observer = nullptr;
        std::function<void()> afterPrint;
        QString documentName = QStringLiteral("CD-Inlay");
    };

    TPrintForm(int pageCount, Job job, QWidget* parent = nullptr);
    ~TPrintForm() override;

    // The chosen option: 0 all pages, 1 the page range.
    int itemIndex() const;
    void setItemIndex(int index);

    // Shows the dialog modally and returns its result. While a test hook is set, the
    // hook gets the dialog instead and its answer is returned.
    int execute();
    using ExecHook = std::function<int(TPrintForm&)>;
    static void setExecHook(ExecHook hook);

    // The fields as they stand. False, with a message naming the field and the field
    // itself in *field, when one does not hold a whole number.
    bool readRange(PrintRange* range, QString* problem, QSpinBox** field = nullptr) const;

    const Job& job() const { return m_job; }
    Job& job() { return m_job; }

public Q_SLOTS:
    void RadioGroup1Click();
    void BitBtn1Click();

public:
    QGroupBox* RadioGroup1 = nullptr;
    QRadioButton* rbPrintAll = nullptr;
    QRadioButton* rbPrintPage = nullptr;
    QSpinBox* edtPageFrom = nullptr;
    QSpinBox* edtPageTo = nullptr;
    QLabel* Label1 = nullptr;
    QSpinBox* edtCopies = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

    void done(int result) override;

private:
    void FormCreate(int pageCount);
    bool FormCloseQuery();
    bool print(const PrintRange& range, QString* error);

    Job m_job;
    std::unique_ptr<FormPlacement> FormStorage1;
};

} // namespace tarnwick
