#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace tarnwick::test {

// Points XDG_CONFIG_HOME at a fresh temporary folder for as long as it lives, so
// that the settings store reads and writes real files that no other test sees.
// Homes may overlap (a new one made before the old one ends): the variable always
// names the newest live home, and the end of the last one restores the value from
// before the first (set or unset as it was).
class TempSettingsHome {
public:
    TempSettingsHome();
    ~TempSettingsHome();
    TempSettingsHome(const TempSettingsHome&) = delete;
    TempSettingsHome& operator=(const TempSettingsHome&) = delete;

    QString configHome() const { return m_dir.path(); }
    // <configHome>/Varnhold
    QString settingsFolder() const;
    // Writes a whole settings file (system.reg or user.reg) as given.
    void writeFile(const QString& fileName, const QByteArray& content) const;
    QByteArray readFile(const QString& fileName) const;

private:
    QTemporaryDir m_dir;
};

// SHA-256 of a file's bytes, hex; empty when it cannot be read.
QByteArray fileDigest(const QString& path);

// One track of a test catalogue; a null QString is stored as NULL.
struct TrackRow {
    QString volume;
    QString disk;
    QString artist;
    QString title;
};

// Writes a real catalogue file at path (table named after the file, the 15 fields),
// one record per row; the fields not given get plausible values. Replaces the file.
bool writeCatalogue(const QString& path, const QList<TrackRow>& rows, QString* error = nullptr);

// A temporary folder holding a catalogue written by writeCatalogue, removed with it.
class TempCatalogue {
public:
    explicit TempCatalogue(const QList<TrackRow>& rows, const QString& fileName = QStringLiteral("data.db"));
    bool isValid() const { return m_valid; }
    QString error() const { return m_error; }
    QString folder() const { return m_dir.path(); }
    QString path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_error;
    bool m_valid = false;
};

// Counts the times a file is opened (by this process or any other) for as long as it
// lives, through the kernel's file notifications; the file must exist when it is made.
class FileOpenCounter {
public:
    explicit FileOpenCounter(const QString& path);
    ~FileOpenCounter();
    FileOpenCounter(const FileOpenCounter&) = delete;
    FileOpenCounter& operator=(const FileOpenCounter&) = delete;
    bool isValid() const { return m_fd >= 0; }
    // The opens since the counter was made or last asked.
    int take();

private:
    int m_fd = -1;
};

// One text per row of an SQLite result (the file opened read-only), fields joined by '|',
// NULL shown as <null>; a single "error: ..." text when the statement cannot run.
QStringList sqliteRows(const QString& path, const QString& sql);

// Copies the catalogue at source to target as a write cut off during its commit (a scan
// killed) leaves it: the file part-written, and beside it the journal that undoes the
// write (target + "-journal"), which no program holds. The source stays as it was.
bool copyWithCutOffWrite(const QString& source, const QString& target, QString* error = nullptr);

} // namespace tarnwick::test
