#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tarnwick {

// The two roots the program uses. Each lives in its own file under the
// settings folder: system.reg for the machine-wide keys, user.reg for the
// per-user window placements.
enum class RegRoot { LocalMachine, CurrentUser };

// One value as the registry keeps it.
struct RegValue {
    enum class Kind { Dword, Binary, String, ExpandString };
    Kind kind = Kind::String;
    QByteArray bytes; // Dword: 4 bytes little-endian; Binary: raw; strings: unused
    QString text;     // String and ExpandString

    static RegValue dword(quint32 v);
    static RegValue binary(const QByteArray& b);
    static RegValue string(const QString& s);
    static RegValue expandString(const QString& s);
    friend bool operator==(const RegValue&, const RegValue&) = default;
};

// Something in a settings file that the store could not use: a line that cannot be
// parsed (ignored on read, kept as it is on rewrite), or a whole file that is not a
// settings file or cannot be read (every value in it reads as absent, and it is never
// overwritten).
struct RegProblem {
    QString file;   // the settings file's path
    int line = 0;   // 1-based; 0 when the problem concerns the whole file
    QString reason; // what is wrong, e.g. the value "PrettyNames" has no data
    // Set when one value could be read but is unusable (outside its range): only that
    // value takes its default.
    QString valueName;
    // Non-zero for the summary of the lines a file holds past the few reported one by
    // one: this many more, the first of them at line.
    int moreLines = 0;

    // One sentence for the user naming the file, the line and the reason.
    QString text() const;
    friend bool operator==(const RegProblem&, const RegProblem&) = default;
};

namespace registry {
// The problems found in the settings files in this run that have not been taken yet,
// oldest first. Every read of a file looks at it afresh, but each distinct problem
// (file, line, reason) is handed out only once per run. Of the lines of one file that
// cannot be parsed the first five are reported, the rest as one summary (moreLines).
QList<RegProblem> takeProblems();

// While one lives, the reads on its thread take each settings file as it was first read
// and parsed in the scope, instead of reading and parsing it for every value; a write
// through RegKey makes the next read in the scope read the file again. For a group of
// reads that belong together, such as all the values of a start; scopes may nest, and
// the outermost one ends the sharing.
class ReadScope {
public:
    ReadScope();
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;
};

// Adds a problem found by a reader of the store (a value outside its range).
void reportProblem(const RegProblem& problem);

// $XDG_CONFIG_HOME/Varnhold, or ~/.config/Varnhold when XDG_CONFIG_HOME is unset or empty.
QString settingsFolder();
// system.reg or user.reg inside settingsFolder().
QString filePath(RegRoot root);
// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER".
QString rootName(RegRoot root);
} // namespace registry

// A registry key opened by path, e.g. RegKey(RegRoot::LocalMachine, "SOFTWARE\\Varnhold\\Tarnwick").
// Nothing is cached beyond a registry::ReadScope: a read outside one parses the file
// afresh, and every write re-reads the file, changes its values and replaces the file
// atomically under a lock, so a second running copy loses nothing and a crash mid-write
// never leaves a torn file. A write is reported as done only when the new text gives
// back every value written and the replaced file reads back byte for byte.
// Key paths and value names are compared without regard to case.
//
// Files are read line by line: a line that is not valid UTF-8 is taken as Windows-1252
// (the code page such files were written in), and a line that cannot be parsed is
// ignored on read, kept byte for byte on rewrite and reported (registry::takeProblems).
// A file that is not a settings file at all (no REGEDIT4 header) reads as holding no
// values (every setting takes its default) and is never overwritten: writes to it fail
// and leave it as it is.
//
// A write is committed only when every byte of the new file has been written and
// synced: the new text goes to a temporary file beside the old one, which is renamed
// over the old file only then. Any failure (a full disk, a size limit) leaves the old
// file byte for byte as it was. Temporaries left by a writer that was killed are
// removed by the next write (by their own names: see removeStaleTemporaries in SafeFile.h).
// A settings file without write permission is one the user made read-only: writes to
// it fail and leave it as it is.
class RegKey {
public:
    RegKey(RegRoot root, const QString& keyPath);

    RegRoot root() const { return m_root; }
    QString path() const { return m_path; }

    // The key is present in a file that can be parsed.
    bool exists() const;
    // Absent also covers values of kinds the program does not read (hex(7), ...),
    // which a write of the same name replaces in place.
    bool valueExists(const QString& name) const;
    std::optional<RegValue> readValue(const QString& name) const;

    // Typed reads: std::nullopt when the value is absent or of another kind.
    // readInteger: a DWORD, signed. readBool: a DWORD, non-zero is true.
    // readFloat: a binary value of exactly 8 bytes, an IEEE 754 double, little-endian.
    // readString: a string value; an expandable string is accepted and not expanded.
    std::optional<qint32> readInteger(const QString& name) const;
    std::optional<bool> readBool(const QString& name) const;
    std::optional<double> readFloat(const QString& name) const;
    std::optional<QString> readString(const QString& name) const;

    // Writes create the file, the folder and the key when needed. On failure they
    // return false and lastError() tells why (the OS error with the path).
    bool writeValue(const QString& name, const RegValue& value);
    bool writeInteger(const QString& name, qint32 v);
    bool writeBool(const QString& name, bool v);
    bool writeFloat(const QString& name, double v);
    bool writeString(const QString& name, const QString& v);
    // Several values in one commit, in the order given (new values are added in that
    // order): either all of them are written or, on failure, none.
    bool writeValues(const QList<std::pair<QString, RegValue>>& values);
    // The typed forms of the writes above, for writeValues.
    static RegValue integerValue(qint32 v);
    static RegValue boolValue(bool v);
    static RegValue floatValue(double v);
    static RegValue stringValue(const QString& v);

    QString lastError() const { return m_lastError; }

    // Why the value could not be taken from the file, when the file is to blame: the
    // file cannot be read or is not a settings file, or a line of this key that names
    // the value (or whose name cannot be made out) cannot be parsed, or a key line that
    // seems to be this key's cannot. std::nullopt when the value reads, or when nothing
    // in the file explains its absence.
    std::optional<RegProblem> problemWith(const QString& name) const;

private:
    RegRoot m_root;
    QString m_path;
    QString m_lastError;
};

} // namespace tarnwick
