/*
 * Builds each inlay track line in one exactly sized string. `next` counts the record, compares the
 * artist with the last one printed in full, and works out the length from the blanks, number
 * field, names and separator. It then writes these left to right through helpers that each return
 * the position just after what they wrote. Control characters in the names then become blanks.
 * `reset` clears the counter and remembered artist for a new rendering.
 */
#include "report/tracklines/TrackLine.h"

#include <algorithm>
#include <utility>

namespace tarnwick {

namespace {

// Only a to z change, so each character maps to exactly one character and the length that `next`
// reserves stays exact.
constexpr char16_t asciiUpper(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

constexpr char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// Writes `text` at `out` as it stands or in pretty form; returns the position after it.
QChar* writeName(QChar* out, QStringView text, bool pretty)
{
    const qsizetype size = text.size();
    if (size == 0)
        return out;
    const QChar* in = text.data();
    if (!pretty) {
        std::copy(in, in + size, out);
        return out + size;
    }
    *out++ = QChar(asciiUpper(in[0].unicode()));
    // Characters after the first are lowered, so "the BEATLES" becomes "The beatles"; non-ASCII
    // letters pass through unchanged.
    for (qsizetype i = 1; i < size; ++i)
        *out++ = QChar(asciiLower(in[i].unicode()));
    return out;
}

// Makes every control character between from and to one blank (see shownAsBlank).
void blankControls(QChar* from, QChar* to)
{
    for (QChar* c = from; c != to; ++c) {
        if (shownAsBlank(c->unicode())) [[unlikely]]
            *c = QChar(u' ');
    }
}

QChar* writeLatin1(QChar* out, const char* text, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        *out++ = QLatin1Char(text[i]);
    return out;
}

// For n below 10 the loop never runs and the count is 1; 1234 gives 4.
int decimalDigits(int n)
{
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

} // namespace

QString prettyName(QStringView text)
{
    QString result(text.size(), Qt::Uninitialized);
    writeName(result.data(), text, true);
    return result;
}

bool sameIgnoringAsciiCase(QStringView a, QStringView b)
{
    const qsizetype size = a.size();
    if (size != b.size())
        return false;
    const QChar* pa = a.data();
    const QChar* pb = b.data();
    for (qsizetype i = 0; i < size; ++i) {
        if (asciiUpper(pa[i].unicode()) != asciiUpper(pb[i].unicode()))
            return false;
    }
    return true;
}

void TrackLineFormatter::reset()
{
    m_counter = 0;
    m_previousArtist.clear();
}

TrackLine TrackLineFormatter::next(const QString& artist, const QString& title)
{
    static constexpr char kSeparator[] = " - ";
    static constexpr char kRepeat[] = " ... ";
    static constexpr qsizetype kSeparatorSize = sizeof(kSeparator) - 1;
    static constexpr qsizetype kRepeatSize = sizeof(kRepeat) - 1;

    // Incremented before use, so the first line after reset is numbered 1.
    const int n = ++m_counter;

    bool withArtist = true;
    if (!m_options.printDuplicates) {
        // The previous artist changes only when printed in full, so "ABBA" then "abba" gives " ...
        // " for the second.
        withArtist = !sameIgnoringAsciiCase(artist, m_previousArtist);
        if (withArtist)
            m_previousArtist = artist;
    }

    const int blanks = m_options.leadingBlanks > 0 ? m_options.leadingBlanks : 0;
    const int digits = m_options.lineNumbering ? decimalDigits(n) : 0;
    // At least three digit places plus one blank: 7 takes four characters, "007 ", and 1234 takes
    // five.
    const int numberWidth = m_options.lineNumbering ? (digits < 3 ? 3 : digits) + 1 : 0;
    // writeName writes exactly one character per input character, so this size is final.
    const qsizetype baseSize = withArtist ? artist.size() + kSeparatorSize + title.size() : kRepeatSize + title.size();

    QString text(blanks + numberWidth + baseSize, Qt::Uninitialized);
    QChar* out = text.data();
    std::fill(out, out + blanks, QChar(u' '));
    out += blanks;
    if (m_options.lineNumbering) {
        // Digits from the last one back, zeros in front up to three digits, one blank.
        QChar* blank = out + numberWidth - 1;
        *blank = QChar(u' ');
        QChar* digit = blank;
        int rest = n;
        // Trace for 42: '2' then '4' are written right to left before the blank, and the fill
        // below puts '0' in front, giving "042 ".
        do {
            *--digit = QChar(char16_t(u'0' + rest % 10));
            rest /= 10;
        } while (rest > 0);
        std::fill(out, digit, QChar(u'0'));
        out = blank + 1;
    }
    // The names' control characters become blanks; the text written here has none.
    if (withArtist) {
        QChar* name = out;
        out = writeName(out, artist, m_options.prettyNames);
        // Only the artist's span is blanked; the separator written next has no control characters.
        blankControls(name, out);
        out = writeLatin1(out, kSeparator, kSeparatorSize);
    } else {
        out = writeLatin1(out, kRepeat, kRepeatSize);
    }
    QChar* name = out;
    out = writeName(out, title, m_options.prettyNames);
    blankControls(name, out);

    // The artist is returned as read, not in pretty form.
    return TrackLine{std::move(text), n, artist};
}

} // namespace tarnwick
