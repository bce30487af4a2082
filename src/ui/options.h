#pragma once

#include "core/MainState.h"
#include "setup/OptionsValues.h"
#include "setup/PrinterList.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace tarnwick {

class ColorSwatch;
class FormPlacement;
class NumberSpin;
class PaperMarginFields;

// What the options dialog applies besides the stored values.
struct OptionsApplied {
    int paperSize = 0;         // the report paper size of the dialog
    QString printer;           // the chosen printer's name, empty when none is chosen
    bool printersKnown = true; // false when the print server did not list its printers: the
                               // printer in use stays as it is
};

// The options dialog: every setting on three tabs. OK checks the number fields, stores
// all values in one commit and applies them; a double click on a printer does the same
// and leaves the dialog open. Cancel, Esc and the close box store and apply nothing and
// put back the paper the page had at the opening (or at the last double click).
class TfrmOptions : public QDialog {
    Q_OBJECT
public:
    // What the dialog reads of the main window and how it applies a confirmed choice.
    struct Host {
        // The main window's views, the fallbacks of values not in the store.
        bool zoomPointer = false;
        bool pagePrintView = false;
        bool toolbarView = true;
        bool sqlView = true;
        std::function<InstalledPrinters()> askPrinters;
        std::function<void(const OptionsChoice&, const OptionsApplied&)> apply;
    };

    TfrmOptions(MainState& state, Host host, QWidget* parent = nullptr);
    ~TfrmOptions() override;

    int execute();

    // The fields as they stand, once checked: false with a message naming the first
    // field that does not hold a number within its limits.
    bool readChoice(OptionsChoice* choice, QString* problem, QWidget** field = nullptr) const;

    // The handlers.
    void BitBtn1Click();
    void AllPrintersDblClick();
    void ScrollClick();
    void ZoomClick();
    void ComboBox1Change();
    void leftChange();
    void TopChange();
    void SpeedButton1Click();
    void RxSpinEdit1Change();
    void CheckBox7Click();
    void CheckBox1Click();
    void FontComboBox1Change();
    void RxSpinEdit2Change();
    void Panel2Click();
    void Panel3Click();
    void RxSpinEdit4Change();
    void RxSpinEdit3Change();
    void CheckBox5Click();
    void SpeedButton2Click();

    void done(int result) override;
    void reject() override;

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr; // General
    QWidget* TabSheet2 = nullptr; // Page & Printer
    QWidget* TabSheet3 = nullptr; // Layout

    // General
    QGroupBox* RadioGroup1 = nullptr;
    QButtonGroup* m_promptButtons = nullptr;
    QCheckBox* Beep = nullptr;
    QCheckBox* SQL = nullptr;
    QCheckBox* PagePrint = nullptr;
    QCheckBox* Toolbar = nullptr;
    QCheckBox* Pointer = nullptr;
    QCheckBox* SaveAllSettings = nullptr;
    QRadioButton* Scroll = nullptr;
    QRadioButton* Zoom = nullptr;
    QLabel* PercentScroll = nullptr;
    NumberSpin* ScrollFact = nullptr;
    QLabel* PercentZoom = nullptr;
    NumberSpin* ZoomFact = nullptr;

    // Page & Printer
    QLabel* Label10 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QLabel *Label11 = nullptr, *Label13 = nullptr, *Label14 = nullptr, *Label12 = nullptr, *Label15 = nullptr,
           *Label16 = nullptr, *Label17 = nullptr;
    QFrame* Bevel1 = nullptr;
    QLineEdit* length = nullptr;
    QLineEdit* width = nullptr;
    NumberSpin* left = nullptr;
    NumberSpin* Top = nullptr;
    QLineEdit* Right = nullptr;
    QLineEdit* Bottom = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QCheckBox* PrintLine = nullptr;
    QLabel* Label18 = nullptr;
    QListWidget* AllPrinters = nullptr;
    QLabel* StaticText1 = nullptr;

    // Layout
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    NumberSpin* RxSpinEdit1 = nullptr;
    QLabel* Label2 = nullptr;
    QFontComboBox* FontComboBox1 = nullptr;
    QLabel* Label3 = nullptr;
    NumberSpin* RxSpinEdit2 = nullptr;
    QLabel* Label4 = nullptr;
    ColorSwatch* Panel2 = nullptr;
    QLabel* Label5 = nullptr;
    ColorSwatch* Panel3 = nullptr;
    QCheckBox* CheckBox7 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QCheckBox* CheckBox4 = nullptr;
    QCheckBox* CheckBox5 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QLabel* Label19 = nullptr;
    QCheckBox* CheckBox6 = nullptr;
    QLabel *Label6 = nullptr, *Label8 = nullptr, *Label7 = nullptr, *Label9 = nullptr;
    NumberSpin* RxSpinEdit4 = nullptr;
    NumberSpin* RxSpinEdit3 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;

    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

    int dialogPaperSize() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildGeneral();
    void buildPage();
    void buildLayout();
    void FormCreate();
    void loadControls();
    void fillPrinters();
    void FormCloseQuery();
    // The OK steps; false when a field is wrong or the store refused the values.
    bool storeAndApply();
    void composeExample();
    void colourExample();
    void chooseColour(ColorSwatch* swatch);
    // The leading blanks of the example line, where its pretty form starts.
    int spaces() const;

    MainState& m_state;
    Host m_host;
    InstalledPrinters m_printers;
    std::unique_ptr<PaperMarginFields> m_fields;
    std::optional<int> m_storedPrinter; // kept when the print server does not answer
    QColor m_lastColour = Qt::black;    // the colour dialog opens with the colour last chosen
    std::unique_ptr<FormPlacement> FormStorage1;
};

} // namespace tarnwick
