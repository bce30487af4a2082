#pragma once

#include <QAbstractSpinBox>

#include <optional>

namespace tarnwick {

// A spin field of the setup dialogs that keeps whatever is typed: the arrows step the
// number from what the field shows and bring it into the field's range, and nothing is
// put back behind the user's back. Setting the text from code takes it as it is (the
// centring rule may give a margin below the field's minimum). Fields that ask for it
// bring a number outside the range into it when they lose the focus.
class NumberSpin : public QAbstractSpinBox {
    Q_OBJECT
public:
    enum class Kind { Whole, Real };

    NumberSpin(Kind kind, double minimum, double maximum, double step, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    void setMaximum(double maximum) { m_maximum = maximum; }
    // Real fields show this many decimals once stepped.
    void setSteppedDecimals(int decimals) { m_decimals = decimals; }
    void setMaxLength(int length);
    void setClampOnLeave(bool on) { m_clampOnLeave = on; }

    QString fieldText() const;
    void setFieldText(const QString& text);
    // The text is the user's: typed (or pasted) since the program last set it. A number
    // the program put there (a stored value, a centred margin) is taken as it is; one the
    // user typed must lie within the field's range.
    bool typedByUser() const { return fieldText() != m_setText; }
    // Empty when the field holds a number it takes; otherwise what is wrong, naming the
    // field: "Size: '1O' is not a valid whole number." or "Leftmargin: 5000 is not between
    // 7 and 1000." A number the user typed keeps to the range; one the program put there
    // (a stored value, a margin of the page or of the centring rule) is taken as it is.
    QString problem(const QString& name) const;
    // The number the field holds, or none when its text is not one.
    std::optional<int> wholeValue() const;
    std::optional<double> realValue() const;

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

Q_SIGNALS:
    // Every change of the text, typed or set.
    void changed();

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString format(double value) const;
    // The number shown, also one too large for a whole number; none for other text.
    std::optional<double> shownNumber() const;

    Kind m_kind;
    double m_minimum;
    double m_maximum;
    double m_step;
    int m_decimals = 2;
    bool m_clampOnLeave = false;
    QString m_setText;
};

} // namespace tarnwick
