/*
 * Builds the options dialog's example line and its pretty form, turns margin millimetres into bar
 * heights at two pixels a millimetre, and reads and writes the dialog's number fields. The
 * functions share no state; generalNumberText hands off to pageNumberText, so the fields and the
 * information line write numbers alike.
 */
#include "setup/ExampleLine.h"

#include "core/Rounding.h"
#include "setup/PaperFormats.h"

#include <cmath>

namespace tarnwick {

namespace {
// 7 mm would give 14 pixels; the bottom bar is cut to 13.
constexpr int kBottomBarMax = 13;

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

char16_t asciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}
} // namespace

QString composeExampleLine(int spaces, bool lineNumbers, const QString& sample)
{
    QString line(std::max(0, spaces), u' ');
    if (lineNumbers)
        line += QStringLiteral("011 ");
    return line + sample;
}

QString prettyExampleLine(const QString& text, int spaces)
{
    // indexOf gives -1 without a dash, so dash is 0. For the sample track the dash is at position
    // 22, so position 24, the "T" of "The", goes upper case.
    const qsizetype dash = text.indexOf(u'-') + 1; // from 1; 0 when there is none
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype position = i + 1;
        const char16_t c = text.at(i).unicode();
        out += QChar(position == qsizetype(spaces) + 1 || position == dash + 2 ? asciiUpper(c) : asciiLower(c));
    }
    return out;
}

int topBarHeight(double mm)
{
    // Half values go to the even neighbour: 2.25 mm gives 4.5, so 4 pixels.
    return roundHalfEven(mm * 2);
}

int bottomBarHeight(double mm)
{
    return std::min(roundHalfEven(mm * 2), kBottomBarMax);
}

std::optional<int> wholeNumber(const QString& text)
{
    bool ok = false;
    // Empty text, stray characters or a value outside int all leave ok false.
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<double> realNumber(const QString& text, const QLocale& locale)
{
    const QString trimmed = text.trimmed();
    QLocale strict = locale; // "2.5" is never read as 25 where the point groups thousands
    strict.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    double value = strict.toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString generalNumberText(double value, const QLocale& locale)
{
    return pageNumberText(value, locale);
}

} // namespace tarnwick
