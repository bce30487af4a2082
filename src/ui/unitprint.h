#pragma once

#include "report/PrintRun.h"

#include <QDialog>
#include <QSpinBox>

#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tarnwick {

class FormPlacement;

// A spin field for a whole number that never puts back an old value behind the user's
// back: whatever was typed stays until OK, which says what is wrong with it.
class WholeNumberField : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// The Print dialog: all pages or a page range, and the number of copies. OK prints the
// inlay and closes the dialog; Cancel and the close box print nothing. A print that
// fails or is cancelled leaves the dialog open, so the user may try again or cancel.
class TPrintForm : public QDialog {
    Q_OBJECT
public:
    // What OK does with the fields: print the range (the dialog is locked with the main
    // window while it runs) and, when that worked, the step after the run.
    struct Job {
        std::function<bool(const PrintRange& range, QWidget* dialog, QString* error)> print;
        std::function<void()> afterPrint;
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
    // itself in *field, when one does not hold a whole number within its limits, or
    // when the first page comes after the last.
    bool readRange(PrintRange* range, QString* problem, QSpinBox** field = nullptr) const;

    Job& job() { return m_job; }

public Q_SLOTS:
    void RadioGroup1Click();
    void BitBtn1Click();

public:
    QGroupBox* RadioGroup1 = nullptr;
    QRadioButton* rbPrintAll = nullptr;
    QRadioButton* rbPrintPage = nullptr;
    WholeNumberField* edtPageFrom = nullptr;
    WholeNumberField* edtPageTo = nullptr;
    QLabel* Label1 = nullptr;
    WholeNumberField* edtCopies = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

    void done(int result) override;

private:
    void FormCreate(int pageCount);
    bool FormCloseQuery();
    void placePageFields();

    Job m_job;
    bool m_printing = false;
    std::unique_ptr<FormPlacement> FormStorage1;
};

} // namespace tarnwick
