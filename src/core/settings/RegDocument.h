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
// Every physical line is kept as it was read, so writing the document back
// reproduces the file byte for byte apart from the values that were changed:
// comments, blank lines, values of kinds the program does not use and lines
// the parser does not understand all stay where they were.
//
// Key paths here are full paths with the root, e.g.
// "HKEY_LOCAL_MACHINE\SOFTWARE\Varnhold\Tarnwick"; keys and value names are
// compared without regard to case. When a key or value appears more than once,
// the last one counts, as it would when the file is imported.
class RegDocument {
public:
    // Parses a whole file. Returns false, with the reason in *error, when the bytes
    // are not a settings file at all: NUL bytes, invalid UTF-8, or no REGEDIT4 line
    // at the top. An empty file is an empty document.
    bool parse(const QByteArray& bytes, QString* error = nullptr);
    QByteArray toBytes() const;

    bool hasKey(const QString& keyPath) const;
    // std::nullopt when absent, or when the value is of a kind the program does not
    // read (hex(7), hex(b), ...) or is malformed.
    std::optional<RegValue> value(const QString& keyPath, const QString& name) const;
    // Replaces an existing value in place (keeping the spelling of its name) or adds
    // it at the end of its key; a missing key is added at the end of the document.
    void setValue(const QString& keyPath, const QString& name, const RegValue& value);

    // The lines a value is written as, without line ends.
    static QStringList formatValue(const QString& name, const RegValue& value);

private:
    // A value line (with its continuation lines), or any other line.
    struct Entry {
        QStringList lines;
        std::optional<QString> name; // set for value lines
        std::optional<RegValue> value;
    };
    // A key header and the lines up to the next header. The first section holds
    // the lines above the first key and has no header.
    struct Section {
        std::optional<QString> header; // the "[...]" line as read
        QString keyPath;               // empty when the section cannot be addressed
        QList<Entry> entries;
    };

    void parseLines(const QStringList& lines);
    QList<qsizetype> sectionsOf(const QString& keyPath) const;
    QStringList withLineEnds(QStringList lines) const;
    bool endsWithBlankLine() const;

    QList<Section> m_sections{Section{}};
    bool m_bom = false;
    bool m_crlf = false; // lines end in CR LF; each kept line holds its CR
};

} // namespace tarnwick
