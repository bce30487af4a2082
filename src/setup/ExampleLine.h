#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace tarnwick {

// The options dialog's example line: a fixed track text laid out as the track lines
// will be, with the leading blanks, the line number and the pretty form chosen.
inline constexpr const char* kSampleTrack = "Like a rolling Stone - The Rolling Stones";

// As many blanks as `spaces`, then "011 " when line numbers are on, then the sample.
QString composeExampleLine(int spaces, bool lineNumbers, const QString& sample = QLatin1String(kSampleTrack));

// The pretty form of the example line: all lower case, then upper case at position
// spaces + 1 and at the second position after the first "-" (positions from 1; with no
// "-" that is position 2). Only the letters A to Z change case.
QString prettyExampleLine(const QString& text, int spaces);

// The bars above and below the example line show the top and bottom margins inside the
// inlay at two pixels a millimetre; the bottom bar is at most 13 pixels high.
int topBarHeight(double mm);
int bottomBarHeight(double mm);

// The number fields of the setup dialogs. A whole number: optional blanks around an
// optional sign and decimal digits, within int. A real number: in the user's form
// (decimal separator of the locale) or with a point; finite.
std::optional<int> wholeNumber(const QString& text);
std::optional<double> realNumber(const QString& text, const QLocale& locale = QLocale());
// A real number in the general form: at most 15 significant digits, no trailing zeros,
// the locale's decimal separator.
QString generalNumberText(double value, const QLocale& locale = QLocale());

} // namespace tarnwick
