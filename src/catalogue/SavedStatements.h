#pragma once

#include <QList>
#include <QString>

namespace tarnwick {

struct SavedStatement {
    QString name;
    QString statement;
    friend bool operator==(const SavedStatement&, const SavedStatement&) = default;
};

// The saved statements in sql.ini, section "Queries", one "name=statement" line each,
// with the rules of Windows profile files: section and names compared without regard
// to case, the first "=" of a line splits name and statement (a statement may hold
// "="), a statement wholly enclosed in single or double quotes is read without them,
// blanks around names and statements do not count, lines starting with ";" are
// comments. Lines the program does not use are kept when one statement is written.
//
// So that every statement saved can be loaded again, a name that these rules would
// not give back is refused (problemWith), and a statement that is itself wholly
// enclosed in quotes is written inside one more pair of double quotes.
class SavedStatementsFile {
public:
    explicit SavedStatementsFile(QString path) : m_path(std::move(path)) {}

    // Beside the program when its folder already holds sql.ini or can be written to (a
    // build tree, a copy kept in one folder); otherwise, for a program installed with
    // the system (under /usr) or one whose folder is read-only, sql.ini in the settings
    // folder ($XDG_CONFIG_HOME/Varnhold).
    static QString defaultPath();
    // The same for a program in programFolder.
    static QString pathForProgramIn(const QString& programFolder);

    QString path() const { return m_path; }

    // Every name of the section in file order with its statement; a name whose
    // statement is empty is skipped. No file or no section: none.
    QList<SavedStatement> read() const;

    // Why a statement cannot be saved under a name, as a message for the user; empty when
    // it can. Refused: a name that is empty or blank, starts with ";" (a comment) or "["
    // (a section), holds "=" (which ends the name) or a control character (a line
    // break), and a statement that is empty or blank (which the file cannot hold).
    static QString problemWith(const QString& name, const QString& statement);

    // Stores a statement under a name: a name already there (in any letter case) gets
    // the new statement in its own line, a new name is added at the end of the section.
    // Line breaks in the statement are stored as blanks: a statement is one line. The
    // file is replaced only once the new one is completely written. False with the
    // reason in *error when it cannot be saved (problemWith) or written, among others
    // when the file has been made read-only; the file is then as it was.
    bool write(const QString& name, const QString& statement, QString* error);

    // Writes the file anew holding just these statements, in this order, and replaces
    // the old one in one step; with no statements left the file is removed. A file made
    // read-only is neither replaced nor removed (false, with the reason).
    bool rewrite(const QList<SavedStatement>& statements, QString* error);

private:
    QString m_path;
};

// "Unable to write to <full path>", the message when sql.ini cannot be written.
QString unableToWriteMessage(const QString& path);

} // namespace tarnwick
