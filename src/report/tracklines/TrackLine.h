#pragma once

// The text of one track line of the inlay: "Artist - Title", or " ... Title" when the
// artist repeats, with optional line number and leading blanks. Every output (preview,
// printer, PDF, the export files) gets this text as it is, so the line reads the same in
// all of them. Runs once per record of a rendering, so it builds each line with a
// single allocation.

#include <QString>
#include <QStringView>

namespace tarnwick {

struct TrackLineOptions {
    bool prettyNames = false;    // "the BEATLES" -> "The beatles"
    bool printDuplicates = true; // false: a repeated artist becomes " ... "
    bool lineNumbering = false;  // "001 " in front
    int leadingBlanks = 0;       // blanks in front of everything
};

// One formatted line, with what the status display shows for it.
struct TrackLine {
    QString text;
    int number = 0; // 1 for the first line of a rendering
    QString artist; // the artist as read
};

// Whether a character of an artist or title is printed as one blank in the track line:
// the control characters (U+0000 to U+001F with tab, line feed and carriage return,
// DEL, U+0080 to U+009F) and the line and paragraph separators U+2028 and U+2029. Left
// in, each output would show them its own way: a gap, a box, nothing, or a line break
// that makes two lines of one track. Format characters (joiners, direction marks) and
// combining marks are kept.
constexpr bool shownAsBlank(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

// First character upper case, the rest lower case. Only the ASCII letters change.
QString prettyName(QStringView text);

// Whether two texts are equal with the ASCII letters compared without regard to case.
bool sameIgnoringAsciiCase(QStringView a, QStringView b);

// Makes the lines of one rendering, keeping the line counter and the last artist
// printed in full between records.
class TrackLineFormatter {
public:
    explicit TrackLineFormatter(const TrackLineOptions& options = {}) : m_options(options) {}

    const TrackLineOptions& options() const { return m_options; }
    // Options may change between records; the counter and the last artist stay.
    void setOptions(const TrackLineOptions& options) { m_options = options; }

    // Starts a rendering: counter 0, no previous artist.
    void reset();

    // The line of the next record. A missing field comes as an empty string.
    TrackLine next(const QString& artist, const QString& title);

    int counter() const { return m_counter; }
    const QString& previousArtist() const { return m_previousArtist; }

private:
    TrackLineOptions m_options;
    int m_counter = 0;
    QString m_previousArtist;
};

} // namespace tarnwick
