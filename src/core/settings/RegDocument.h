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

    // The lines that could not be parsed, in file order.
    QList<LineProblem> problems() const;

    bool hasKey(const QString& keyPath) const;
    // std::nullopt when absent, or when the value is of a kind the program does not
    // read (hex(7), hex(b), ...). Lines that cannot be parsed are not looked at.
    std::optional<RegValue> value(const QString& keyPath, const QString& name) const;
    // Replaces an existing value in place (keeping the spelling of its name) or adds
    // it at the end of its key; a missing key is added at the end of the document.
    // A line of the same name that could not be parsed stays as it is.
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
    // A value line (with its continuation lines), or any other line.
    struct Entry {
        QList<QByteArray> lines;     // as read, without the LF (a CR stays)
        int lineNumber = 0;          // in the file as read; 0 for lines added here
        std::optional<QString> name; // set for value lines that could be parsed
        std::optional<RegValue> value;
        std::optional<QString> problem;     // why the line cannot be used
        std::optional<QString> problemName; // the value name a broken line seems to carry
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

    void parseLines(const QList<QByteArray>& lines);
    QList<qsizetype> sectionsOf(const QString& keyPath) const;
    QList<QByteArray> encoded(const QStringList& lines) const;
    bool endsWithBlankLine() const;

    QList<Section> m_sections{Section{}};
    bool m_crlf = false; // lines end in CR LF; each kept line holds its CR
};

} // namespace tarnwick
