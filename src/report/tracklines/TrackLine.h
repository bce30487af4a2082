#pragma once

// The text of one track line of the inlay: "Artist - Title", or " ... Title" when the
// artist repeats, with optional line number and leading blanks. Runs once per record
// of a rendering, so it builds each line with a single allocation.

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
