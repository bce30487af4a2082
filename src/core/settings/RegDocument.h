#pragma once

#include "core/settings/Registry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarnwick {

// The text of one settings file (REGEDIT4 form), parsed.
//
// Every physical line is kept as the bytes that were read, so writing the document
// back reproduces the file byte for byte apart from the values that were changed:
// comments, blank lines, values of kinds the program does not use, lines in another
// encoding and lines the parser does not understand all stay where they were.
// Values written here are UTF-8.
//
// Each line is decoded on its own: as UTF-8 when it is valid UTF-8, otherwise as
// Windows-1252, the code page such files are written in. A line that cannot be
// parsed (a value without data, junk inside a key, NUL bytes) is ignored when values
// are read and listed in problems().
//
// Key paths here are full paths with the root, e.g.
// "HKEY_LOCAL_MACHINE\SOFTWARE\Varnhold\Tarnwick"; keys and value names are
// compared without regard to case. When a key or value appears more than once,
// the last one counts, as it would when the file is imported.
class RegDocument {
public:
    struct LineProblem {
        int line = 0; // 1-based, the first physical line of the entry
        QString reason;
        friend bool operator==(const LineProblem&, const LineProblem&) = default;
    };

    // Parses a whole file. Returns false, with the reason in *error, when the bytes
    // are not a settings file at all: no REGEDIT4 line at the top. An empty file is
    // an empty document.
    bool parse(const QByteArray& bytes, QString* error = nullptr);
    QByteArray toBytes() const;

    // The lines that could not be parsed, in file order: all of them, or the first
    // `limit` when limit >= 0.
    QList<LineProblem> problems(qsizetype limit = -1) const;
    // How many lines could not be parsed.
    qsizetype problemCount() const;

    bool hasKey(const QString& keyPath) const;
    // std::nullopt when absent, or when the value is of a kind the program does not
    // read (hex(7), hex(b), ...). Lines that cannot be parsed are not looked at.
    std::optional<RegValue> value(const QString& keyPath, const QString& name) const;
    // Replaces an existing value in place (keeping the spelling of its name) or adds
    // it at the end of its key; a missing key is added at the end of the document.
    // A line of the same name that could not be parsed stays as it is. A new value never
    // follows a hex value whose last line ends in a backslash (a continuation cut short
    // by the end of the key or file), which would take it in: it goes before that value.
    void setValue(const QString& keyPath, const QString& name, const RegValue& value);

    // The last problem that may explain why the value cannot be read from the key: a
    // line of the key that cannot be parsed and names the value or no value, or a key
    // line that starts like the key's but cannot be parsed.
    std::optional<LineProblem> problemWith(const QString& keyPath, const QString& name) const;

    // The lines a value is written as, without line ends.
    static QStringList formatValue(const QString& name, const RegValue& value);

    // A line's bytes as text: UTF-8 when valid, otherwise Windows-1252.
    static QString decodeLine(QByteArrayView bytes);

private:
    // A value line with its continuation lines, or a run of other lines. So that a large
    // file costs little more than its bytes, lines that carry nothing (comments, blank
    // lines) and lines that cannot be parsed and name no value are kept as runs of
    // lines; why a line cannot be parsed is worked out again when it is asked for.
    struct Entry {
        enum class Kind : quint8 {
            Blank,   // blank lines
            Comment, // comments, the REGEDIT4 line
            Value,   // a value line that could be parsed (value empty for kinds not read)
            Broken,  // a value line that cannot be used; name: the name it seems to carry
            Junk,    // lines that are neither a key, a value nor a comment
        };
        QByteArray text;    // the lines as read, joined by LF, without the last LF (a CR stays)
        int lineNumber = 0; // of the first line in the file as read; 0 for lines added here
        int lineCount = 1;
        Kind kind = Kind::Comment;
        bool open = false; // a hex value whose last line still asks for a continuation
        QString name;
        std::optional<RegValue> value;
    };
    // A key header and the lines up to the next header. The first section holds
    // the lines above the first key and has no header.
    struct Section {
        std::optional<QByteArray> header; // the "[...]" line as read
        int lineNumber = 0;
        QString keyPath; // empty when the section cannot be addressed
        std::optional<QString> problem;
        QString headerText; // decoded, for matching a broken header
        QList<Entry> entries;
    };

    void parseLines(QByteArrayView text);
    // Why the entry's line (a Broken entry, or line `index` of a Junk run) cannot be used.
    static QString reasonOf(const Entry& entry, bool inKey, qsizetype index = 0);
    QList<qsizetype> sectionsOf(const QString& keyPath) const;
    QByteArray encoded(const QStringList& lines) const;
    bool endsWithBlankLine() const;

    QList<Section> m_sections{Section{}};
    bool m_crlf = false; // lines end in CR LF; each kept line holds its CR
};

} // namespace tarnwick
