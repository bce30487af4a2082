/*
 * Keeps a dialog's paper list, page size fields and margin fields in step with the shared
 * MainState. The constructor remembers the page's paper, length and width, and restorePage puts
 * them back on a cancel. paperChange writes the list's choice into the state, shows the new size
 * and restarts the margins. leftChange and topChange recompute the right and bottom margins from
 * what is typed, and margins() reads the fields back. m_paperSize starts as the state's report
 * paper size and changes only through setPaperSize or a list entry whose code is zero or more.
 */
#include "ui/PaperMarginFields.h"

#include "setup/ExampleLine.h"
#include "setup/PaperFormats.h"
#include "setup/SettingsLoad.h"
#include "ui/NumberSpin.h"

#include <QComboBox>
#include <QLineEdit>

namespace tarnwick {

PaperMarginFields::PaperMarginFields(MainState& state, Fields fields)
    : m_state(state), m_fields(fields), m_paperSize(state.reportPaperSize)
{
    // Remembering here means a cancel puts back the state's paper from when the fields were built,
    // even if rememberPage is never called again.
    rememberPage();
}

void PaperMarginFields::setPaperSize(int reportPaperSize)
{
    m_paperSize = reportPaperSize;
    // m_paperSize is set before the list is moved, so paperSize() reports the given size whichever
    // row the list ends up on.
    m_fields.paper->setCurrentIndex(listEntryOfCode(rowOfReportPaperSize(reportPaperSize))); // Default: none
}

void PaperMarginFields::rememberPage()
{
    m_rememberedPaperSize = m_state.reportPaperSize;
    m_rememberedLength = m_state.pageLength;
    m_rememberedWidth = m_state.pageWidth;
}

void PaperMarginFields::restorePage(bool printerToo)
{
    // With printerIndex at -2, only the report's paper, length and width go back.
    if (printerToo && m_state.printerIndex != -2)
        m_state.printerPaperSize = m_rememberedPaperSize;
    m_state.reportPaperSize = m_rememberedPaperSize;
    m_state.pageLength = m_rememberedLength;
    m_state.pageWidth = m_rememberedWidth;
}

void PaperMarginFields::showPageSize()
{
    m_fields.length->setText(generalNumberText(m_state.pageLength));
    m_fields.width->setText(generalNumberText(m_state.pageWidth));
}

void PaperMarginFields::paperChange()
{
    // A negative code keeps the previous m_paperSize, so setPagePaper applies the paper that was
    // already chosen.
    const int code = codeForListEntry(m_fields.paper->currentIndex());
    if (code >= 0)
        m_paperSize = reportPaperSizeForCode(code);
    setPagePaper(m_state, m_paperSize);
    // The new paper's size is shown before the margins derive from it.
    showPageSize();
    // Left and top restart at 7 and 10, and right and bottom are derived from the same numbers and
    // the size setPagePaper has just put in the state.
    m_fields.left->setFieldText(QStringLiteral("7"));
    m_fields.top->setFieldText(QStringLiteral("10"));
    m_fields.right->setText(QString::number(derivedRight(m_state.pageWidth, 7)));
    m_fields.bottom->setText(QString::number(derivedBottom(m_state.pageLength, 10)));
}

void PaperMarginFields::centre()
{
    // The centring uses the state's page size, not the text in the length and width fields.
    const InlayMargins centred = centredMargins(m_state.pageWidth, m_state.pageLength);
    m_fields.left->setFieldText(QString::number(centred.left));
    m_fields.right->setText(QString::number(centred.right));
    m_fields.top->setFieldText(QString::number(centred.top));
    m_fields.bottom->setText(QString::number(centred.bottom));
}

bool PaperMarginFields::leftChange()
{
    const std::optional<int> value = m_fields.left->wholeValue();
    // The width comes from the field's text, not the state. If either value fails to parse, the
    // right field keeps its old text.
    const std::optional<double> paperWidth = realNumber(m_fields.width->text());
    if (!value || !paperWidth)
        return false;
    m_fields.right->setText(QString::number(derivedRight(*paperWidth, *value)));
    return true;
}

bool PaperMarginFields::topChange()
{
    const std::optional<int> value = m_fields.top->wholeValue();
    // Same rule as leftChange, using the length field and the bottom margin.
    const std::optional<double> paperLength = realNumber(m_fields.length->text());
    if (!value || !paperLength)
        return false;
    m_fields.bottom->setText(QString::number(derivedBottom(*paperLength, *value)));
    return true;
}

std::optional<InlayMargins> PaperMarginFields::margins() const
{
    const std::optional<int> left = m_fields.left->wholeValue();
    const std::optional<int> top = m_fields.top->wholeValue();
    if (!left || !top)
        return std::nullopt;
    // The derived margins as shown: the centring gives both sides the same number even
    // where the paper leaves an odd millimetre (A3: 90 + 241 + 90 on 420 mm).
    InlayMargins m;
    m.left = *left;
    m.top = *top;
    // A right or bottom field without a whole number falls back to a margin derived from the
    // state's page size and the left or top value just read.
    m.right = wholeNumber(m_fields.right->text()).value_or(derivedRight(m_state.pageWidth, m.left));
    m.bottom = wholeNumber(m_fields.bottom->text()).value_or(derivedBottom(m_state.pageLength, m.top));
    return m;
}

} // namespace tarnwick
