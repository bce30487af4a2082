#pragma once

#include "core/MainState.h"
#include "setup/PageGeometry.h"

#include <optional>

class QComboBox;
class QLineEdit;

namespace tarnwick {

class NumberSpin;

// The paper and margin fields that the page setup and the options share: the paper
// list, the page's length and width, the left and top margins, and the right and bottom
// margins that follow from them and the paper. A paper chosen in the list goes to the
// page at once; the dialog that owns the fields puts the paper of its opening back when
// it is cancelled.
class PaperMarginFields {
public:
    struct Fields {
        QComboBox* paper;
        QLineEdit* length;
        QLineEdit* width;
        NumberSpin* left;
        NumberSpin* top;
        QLineEdit* right;
        QLineEdit* bottom;
    };

    PaperMarginFields(MainState& state, Fields fields);

    // The paper the dialog applies on OK: the page's at the opening, then the list's.
    int paperSize() const { return m_paperSize; }
    void setPaperSize(int reportPaperSize);

    // The page's paper as it is now becomes the one that a cancel puts back.
    void rememberPage();
    // Cancel: the remembered paper goes back to the page (and to the printer's paper
    // when asked and a printer is installed).
    void restorePage(bool printerToo);

    // The list's choice goes to the page, the fields show its length and width, and the
    // margins start at 7 and 10 with the derived right and bottom.
    void paperChange();
    // Left and right margins equal, top and bottom equal: the inlay centred on the paper.
    void centre();
    // The right margin follows the left one, the bottom the top; false while the field
    // does not hold a whole number (half typed), which leaves the derived field as it is.
    bool leftChange();
    bool topChange();
    // The page's length and width in the fields, in the user's number form.
    void showPageSize();

    // The margins the fields hold; none when the left or top field is not a whole number.
    std::optional<InlayMargins> margins() const;

private:
    MainState& m_state;
    Fields m_fields;
    int m_paperSize = 0;
    int m_rememberedPaperSize = 0;
    double m_rememberedLength = 0;
    double m_rememberedWidth = 0;
};

} // namespace tarnwick
