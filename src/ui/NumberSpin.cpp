/*
 * Implements the spin field that keeps typed text. validate and fixup accept anything, so checking
 * is left to problem(), which a dialog calls with the field's name. setFieldText records the text
 * it sets, and typedByUser compares the field against that record, so only numbers the user typed
 * are range-checked. Stepping and the optional clamp on focus loss read the shown number, bring it
 * into range and write it back through setFieldText, which marks the result as the program's.
 */
#include "ui/NumberSpin.h"

#include "setup/ExampleLine.h"

#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace tarnwick {

NumberSpin::NumberSpin(Kind kind, double minimum, double maximum, double step, QWidget* parent)
    : QAbstractSpinBox(parent), m_kind(kind), m_minimum(minimum), m_maximum(maximum), m_step(step)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
    // The changed signal follows every text change, whether typed or set through setFieldText.
    connect(lineEdit(), &QLineEdit::textChanged, this, &NumberSpin::changed);
}

void NumberSpin::setMaxLength(int length)
{
    lineEdit()->setMaxLength(length);
}

QString NumberSpin::fieldText() const
{
    return lineEdit()->text();
}

void NumberSpin::setFieldText(const QString& text)
{
    // The text is recorded before setText because textChanged fires inside setText; handlers of
    // changed then already see typedByUser() as false.
    m_setText = text;
    lineEdit()->setText(text);
}

std::optional<int> NumberSpin::wholeValue() const
{
    return wholeNumber(fieldText());
}

std::optional<double> NumberSpin::realValue() const
{
    return realNumber(fieldText());
}

QString NumberSpin::format(double value) const
{
    // Whole fields round to the nearest integer, so 2.5 shows as 3; Real fields use the current
    // locale's decimal separator with m_decimals places (2 unless set).
    if (m_kind == Kind::Whole)
        return QString::number(qint64(std::llround(value)));
    return QLocale().toString(value, 'f', m_decimals);
}

QString NumberSpin::problem(const QString& name) const
{
    const QString text = fieldText();
    const std::optional<double> value = m_kind == Kind::Whole ? std::optional<double>(wholeValue()) : realValue();
    if (!value)
        return QStringLiteral("%1: '%2' is not a valid %3.")
            .arg(name, text, m_kind == Kind::Real ? QStringLiteral("number") : QStringLiteral("whole number"));
    // Only typed text is range-checked: a program-set margin below the minimum yields no problem.
    if (typedByUser() && (*value < m_minimum || *value > m_maximum))
        return QStringLiteral("%1: %2 is not between %3 and %4.")
            .arg(name, text.trimmed(), generalNumberText(m_minimum), generalNumberText(m_maximum));
    return QString();
}

std::optional<double> NumberSpin::shownNumber() const
{
    if (m_kind == Kind::Whole) {
        if (const std::optional<int> whole = wholeValue())
            return *whole;
        // Beyond the whole numbers ("99999999999"): still a number to bring into range.
        const std::optional<double> real = realValue();
        // For "99999999999", realValue gives about 1e11, which is above the int limit, so the
        // number is kept and stepping or leaving the field clamps it to the maximum.
        if (real && std::abs(*real) > 2147483647.0)
            return real;
        return std::nullopt;
    }
    return realValue();
}

void NumberSpin::stepBy(int steps)
{
    const std::optional<double> now = shownNumber();
    // Start from the shown number, clamped first. With range 7..1000 and step 1, "5000" plus one
    // step gives 1000 + 1 = 1001, clamped again below to 1000; text that is not a number starts at
    // the minimum, so one step up gives 8.
    double value = std::clamp(now.value_or(m_minimum), m_minimum, m_maximum) + steps * m_step;
    if (m_kind == Kind::Real)
        value = std::round(value * 1e6) / 1e6; // 0.1 + 0.2 steps to 0.3, not 0.30000000000000004
    setFieldText(format(std::clamp(value, m_minimum, m_maximum)));
    // Selecting the new text lets the next keystroke replace it.
    lineEdit()->selectAll();
}

QValidator::State NumberSpin::validate(QString&, int&) const
{
    return QValidator::Acceptable; // what is typed stays; OK says what is wrong with it
}

void NumberSpin::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled NumberSpin::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    // Both arrows stay enabled even at a bound, because stepBy clamps the result anyway.
    return StepUpEnabled | StepDownEnabled;
}

void NumberSpin::focusOutEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusOutEvent(event);
    if (!m_clampOnLeave)
        return;
    const std::optional<double> now = shownNumber();
    // Text that is not a number is left untouched; only an out-of-range number is replaced, and it
    // becomes program-set text.
    if (now && (*now < m_minimum || *now > m_maximum))
        setFieldText(format(std::clamp(*now, m_minimum, m_maximum)));
}

} // namespace tarnwick
