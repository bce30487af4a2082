/*
 * Keeps named SQL statements in the Queries section of an INI-style text file and reads them back.
 * The file is handled as raw lines (readLines and joined), so the lines and sections a write does
 * not touch stay as they were. The whole file uses CRLF line ends when it held any, and plain \n
 * otherwise. Each line is decoded as UTF-8, or as Latin-1 when that fails. write updates or adds
 * one entry once problemWith accepts it, rewrite replaces the whole file with the given entries,
 * and read returns every entry with the statement from the first line that carries its name.
 */
#include "catalogue/SavedStatements.h"

#include "core/SafeFile.h"
#include "core/settings/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

#include <unistd.h>

namespace tarnwick {

namespace {
const QString kSection = QStringLiteral("Queries");
const QString kFileName = QStringLiteral("sql.ini");

// One line of the file, without its line end, as text.
QString decoded(const QByteArray& line)
{
    // Each line is decoded on its own. A single invalid UTF-8 sequence makes the whole line
    // Latin-1, which can decode any byte.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(line);
    return utf8.hasError() ? QString::fromLatin1(line) : text; // an older file in a Latin code page
}

std::optional<QString> sectionName(const QString& line)
{
    const QString t = line.trimmed();
    // Example: "  [ Queries ]  " gives Queries, while a line such as [x has no closing bracket and
    // is treated as an entry line.
    if (t.startsWith(u'[') && t.endsWith(u']'))
        return t.mid(1, t.size() - 2).trimmed();
    return std::nullopt;
}

bool isComment(const QString& line)
{
    return line.trimmed().startsWith(u';');
}

QString unquoted(QString value)
{
    value = value.trimmed();
    // Only one pair of matching quotes is taken off: "SELECT 1" in quotes gives SELECT 1, while
    // "a' keeps both quotes because they differ.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

struct Lines {
    QList<QByteArray> lines;
    QByteArray end = "\n";
};

Lines readLines(const QString& path)
{
    Lines result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    QByteArray all = file.readAll();
    // One CRLF anywhere makes the whole file be written back with CRLF; a lone CR stays inside its
    // line.
    if (all.contains("\r\n"))
        result.end = "\r\n";
    all.replace("\r\n", "\n");
    result.lines = all.split('\n');
    // split leaves an empty last piece when the file ends with a line end. Dropping it keeps
    // joined from adding a blank line on every write.
    if (!result.lines.isEmpty() && result.lines.last().isEmpty())
        result.lines.removeLast();
    return result;
}

QByteArray joined(const Lines& lines)
{
    QByteArray out;
    for (const QByteArray& line : lines.lines)
        out += line + lines.end;
    return out;
}

QString oneLine(QString statement)
{
    // A CRLF is replaced first so that it becomes one space, not two.
    statement.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    statement.replace(u'\n', u' ');
    statement.replace(u'\r', u' ');
    return statement;
}

// The statement as its line holds it: one line, inside one more pair of double quotes
// when it is itself wholly enclosed in quotes, which reading takes off.
QByteArray storedStatement(const QString& statement)
{
    const QString line = oneLine(statement);
    // Example: a statement that is itself "SELECT 1", quotes included, is stored as ""SELECT 1"",
    // and reading takes off only the added pair.
    if (unquoted(line) != line.trimmed())
        return '"' + line.toUtf8() + '"';
    return line.toUtf8();
}

bool hasControlCharacter(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}
} // namespace

QString SavedStatementsFile::problemWith(const QString& name, const QString& statement)
{
    // The trimmed name is checked because stored keys are trimmed. Each refused form would be
    // misread later: a leading ';' as a comment, a leading '[' as a section, and '=' as the end of
    // the key.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("You did not specify a name for your query.");
    if (trimmed.startsWith(u';'))
        return QStringLiteral("A query name cannot start with \";\": the line would be read as a comment and the "
                              "query lost. Nothing was saved; please choose another name.");
    if (trimmed.startsWith(u'['))
        return QStringLiteral("A query name cannot start with \"[\": the line could be read as the start of a "
                              "section. Nothing was saved; please choose another name.");
    if (trimmed.contains(u'='))
        return QStringLiteral("A query name cannot hold \"=\", which separates the name from the statement in %1. "
                              "Nothing was saved; please choose another name.")
            .arg(kFileName);
    if (hasControlCharacter(trimmed))
        return QStringLiteral("A query name cannot hold line breaks, tabs or other control characters. Nothing was "
                              "saved; please choose another name.");
    // Line breaks become spaces before the check, so a statement of only line breaks and spaces
    // counts as empty.
    if (oneLine(statement).trimmed().isEmpty())
        return QStringLiteral("There is no statement to save.");
    return {};
}

QString unableToWriteMessage(const QString& path)
{
    return QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path));
}

QString SavedStatementsFile::defaultPath()
{
    return pathForProgramIn(QCoreApplication::applicationDirPath());
}

QString SavedStatementsFile::pathForProgramIn(const QString& programFolder)
{
    // Programs installed with the system (/usr/bin, /bin...) keep no files beside them,
    // even where root could write there.
    const QString folder = QFileInfo(programFolder).canonicalFilePath();
    // canonicalFilePath resolves links and gives an empty text when the folder does not exist, and
    // the settings folder is then used.
    const bool systemFolder = folder.startsWith(QLatin1String("/usr/")) || folder == QLatin1String("/bin") ||
                              folder == QLatin1String("/sbin");
    const QString beside = QDir(programFolder).filePath(kFileName);
    // The file goes beside the program when one is already there, or when access reports the
    // folder writable for this process.
    if (!folder.isEmpty() && !systemFolder &&
        (QFileInfo::exists(beside) || ::access(QFile::encodeName(folder).constData(), W_OK) == 0))
        return beside;
    return QDir(registry::settingsFolder()).filePath(kFileName);
}

QList<SavedStatement> SavedStatementsFile::read() const
{
    const Lines file = readLines(m_path);
    QList<SavedStatement> names;
    // Entries count only inside a section named Queries, compared without case, and every such
    // section is read, not just the first one.
    bool inSection = false;
    for (const QByteArray& raw : file.lines) {
        const QString line = decoded(raw);
        if (const auto section = sectionName(line)) {
            inSection = section->compare(kSection, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inSection || isComment(line) || eq < 0)
            continue;
        const QString name = line.left(eq).trimmed();
        if (name.isEmpty())
            continue;
        // Lines with an empty name are skipped here. An empty statement is kept for now and
        // handled below.
        names.append({name, unquoted(line.mid(eq + 1))});
    }
    // As with profile files, a name's statement is that of its first line (names
    // compared without regard to case, as case-folded keys).
    QHash<QString, QString> firsts;
    firsts.reserve(names.size());
    // Example: the lines A=x and a=y give two entries, both with statement x, each keeping its own
    // spelling of the name.
    for (const SavedStatement& entry : std::as_const(names)) {
        const QString key = entry.name.toCaseFolded();
        if (!firsts.contains(key))
            firsts.insert(key, entry.statement);
    }
    QList<SavedStatement> result;
    result.reserve(names.size());
    for (const SavedStatement& entry : std::as_const(names)) {
        const QString& statement = firsts[entry.name.toCaseFolded()];
        // A name whose first line holds an empty statement is dropped together with all its later
        // lines, even lines that hold text.
        if (!statement.isEmpty())
            result.append({entry.name, statement});
    }
    return result;
}

bool SavedStatementsFile::write(const QString& name, const QString& statement, QString* error)
{
    if (const QString problem = problemWith(name, statement); !problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath()); // the settings folder may not be there yet
    Lines file = readLines(m_path);
    const QByteArray value = storedStatement(statement);
    // sectionStart is the header of the first Queries section and lastInSection is its last
    // non-blank line. A new entry goes right after that line, so blank lines before the next
    // section stay below it.
    qsizetype sectionStart = -1;
    qsizetype lastInSection = -1;
    bool inSection = false;
    for (qsizetype i = 0; i < file.lines.size(); ++i) {
        const QString line = decoded(file.lines[i]);
        if (const auto section = sectionName(line)) {
            inSection = section->compare(kSection, Qt::CaseInsensitive) == 0;
            if (inSection && sectionStart < 0) {
                sectionStart = i;
                lastInSection = i;
            } else if (!inSection && sectionStart >= 0) {
                break; // the first Queries section is the one profile files use
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!line.trimmed().isEmpty())
            lastInSection = i;
        const qsizetype eq = line.indexOf(u'=');
        if (isComment(line) || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // Only the first matching key in the first section is replaced; later lines with the same
        // name, which read ignores, are left.
        if (key.compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
            file.lines[i] = key.toUtf8() + '=' + value; // in its own line, with its own spelling
            return writeFileSafely(m_path, joined(file), kFileName, error);
        }
    }
    const QByteArray entry = name.trimmed().toUtf8() + '=' + value;
    if (sectionStart < 0) {
        // A blank line separates the new section from a file whose last line holds text.
        if (!file.lines.isEmpty() && !file.lines.last().trimmed().isEmpty())
            file.lines.append(QByteArray());
        file.lines.append('[' + kSection.toUtf8() + ']');
        file.lines.append(entry);
    } else {
        file.lines.insert(lastInSection + 1, entry);
    }
    return writeFileSafely(m_path, joined(file), kFileName, error);
}

bool SavedStatementsFile::rewrite(const QList<SavedStatement>& statements, QString* error)
{
    // When mayReplace refuses, nothing is touched, not even for an empty list.
    if (QString reason; !mayReplace(m_path, &reason)) {
        if (error)
            *error = QStringLiteral("Cannot write %1 '%2': %3; the file is left as it was").arg(kFileName, m_path, reason);
        return false;
    }
    // An empty list removes the file instead of leaving an empty section, and a file that is
    // already absent counts as success.
    if (statements.isEmpty()) {
        QFile file(m_path);
        if (!file.exists() || file.remove())
            return true;
        if (error)
            *error = QStringLiteral("Cannot remove %1 '%2': %3").arg(kFileName, m_path, file.errorString());
        return false;
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    Lines file;
    // The new file holds only this section: other sections and comments of the old file are not
    // kept.
    file.lines.append('[' + kSection.toUtf8() + ']');
    // Names are not passed through problemWith here, and line ends are \n, since file.end keeps
    // its default.
    for (const SavedStatement& entry : statements)
        file.lines.append(entry.name.trimmed().toUtf8() + '=' + storedStatement(entry.statement));
    return writeFileSafely(m_path, joined(file), kFileName, error);
}

} // namespace tarnwick
