#pragma once

#include "core/MainState.h"
#include "setup/PageGeometry.h"
#include "setup/ScaledPage.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tarnwick {

class FormPlacement;
class NumberSpin;
class PaperMarginFields;

// The page setup dialog: the paper and the left and top margins of the inlay on the
// landscape page, with the right and bottom margins derived from the paper, a drawing of
// the page at half scale and the check that the paper holds the inlay.
//
// A paper chosen in the list goes to the page at once (the page then has that paper's
// length and width); OK adds the margins and the printer's paper, and stores the choice
// when "Save Settings On Exit" is ticked. Cancel, Esc and the close box put the paper
// of the opening back.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(MainState& state, QWidget* parent = nullptr);
    ~TForm3() override;

    // Shows the dialog modally (or hands it to the test hook) and returns its result.
    int execute();

    int dialogPaperSize() const;

    // The handlers.
    void ComboBox1Change();
    void leftChange();
    void TopChange();
    void SpeedButton1Click();
    void BitBtn1Click();
    void BitBtn2Click();

    void done(int result) override;
    void reject() override;

    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* length = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* width = nullptr;
    QLabel* Label5 = nullptr;
    NumberSpin* left = nullptr;
    QLabel* Label3 = nullptr;
    NumberSpin* Top = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* Right = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* Bottom = nullptr;
    QLabel* Label8 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QWidget* Preview = nullptr;
    QLabel* StaticText1 = nullptr;
    QCheckBox* Save = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

private:
    class PaintBox;
    void FormCreate();
    void FormCloseQuery();
    // The fit check and a repaint of the drawing.
    void drawPreview();
    ScaledPage scaledPage() const;
    // The margins of the fields; false, after saying which field is wrong, when one
    // does not hold a whole number.
    bool readMargins(InlayMargins* margins);

    MainState& m_state;
    std::unique_ptr<PaperMarginFields> m_fields;
    // The margins the drawing shows: the last whole numbers the fields held.
    int m_drawLeft = 0;
    int m_drawTop = 0;
    std::unique_ptr<FormPlacement> FormStorage1;
};

} // namespace tarnwick
