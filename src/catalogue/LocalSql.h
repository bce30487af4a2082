#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tarnwick::localsql {

// The local dialect names a catalogue by its file path in double quotes where a table
// goes (FROM "/music/data.db"); every other double-quoted text is a text literal
// (WHERE Volume="Rock"). SQLite reads double quotes as identifiers, so statements are
// translated token by token before they reach it.

struct Token {
    enum class Kind {
        Space,      // white space
        Comment,    // -- to the end of the line, or /* ... */
        Identifier, // plain, [bracketed] or `backticked`
        Number,
        String,     // 'single quoted', '' inside
        QuotedText, // "double quoted", "" inside
        Operator,   // operators and punctuation, one token each
    };
    Kind kind = Kind::Space;
    QString text; // the token exactly as written
    qsizetype position = 0;

    // Identifier without brackets or backticks; QuotedText and String without their
    // quotes, doubled quotes made single. Other kinds: the text as written.
    QString value() const;
    bool isKeyword(const char* word) const;
    bool isOperator(char c) const { return kind == Kind::Operator && text.size() == 1 && text[0] == QLatin1Char(c); }
};

// Splits sql into tokens, white space and comments included, so that joining the
// tokens' texts gives sql back. Returns false for an unterminated string, quoted text
// or bracketed identifier, with the reason in *error.
bool tokenize(const QString& sql, QList<Token>* tokens, QString* error);

// A text as an SQL string literal: in single quotes, single quotes inside doubled.
QString sqlLiteral(const QString& text);
// A name as an SQLite identifier: in double quotes, double quotes inside doubled.
QString sqlIdentifier(const QString& name);

// The statement without its final top-level ORDER BY clause, for counting its records
// without sorting them; unchanged when it has none, or when LIMIT or OFFSET follow it
// (the order then decides which records there are).
QString withoutFinalOrderBy(const QString& sql);

// The statement reduced to the fields a reader needs: `SELECT "f1","f2" FROM (sql)`,
// which SQLite folds into the statement itself, so that it carries and sorts only those
// fields. Only a single SELECT (WITH allowed) whose result (resultFields, as SQLite names
// them) holds every wanted field exactly once, compared without case, is rewritten; a
// compound SELECT, VALUES, PRAGMA, a statement that is not one statement, or a result
// with a wanted field missing or doubled gives an empty text. Trailing comments and a
// closing ';' are left out of the rewritten statement. Also empty when the result holds
// only the wanted fields already.
QString narrowedTo(const QString& sql, const QStringList& resultFields, const QStringList& wanted);

// The first `rows` records of the statement, in its order: `SELECT * FROM (sql) LIMIT n`,
// or an empty text for what narrowedTo() would not rewrite either.
QString firstRecords(const QString& sql, int rows);

// One statement of the local dialect, parsed and ready to be rendered for SQLite once
// the catalogue files it names are attached.
class Statement {
public:
    // Parses sql. Relative catalogue paths resolve against databaseFolder, or against
    // the current folder when it is empty. Returns false with the reason in *error
    // when sql cannot be tokenised or holds more than one statement.
    bool parse(const QString& sql, const QString& databaseFolder, QString* error);

    // The catalogue files the statement names, absolute and cleaned, each once, in the
    // order of their first mention.
    QStringList files() const { return m_files; }

    // The statement as SQLite reads it: every catalogue mention replaced by
    // tableRefs[i] for files()[i], every other double-quoted text by a string literal,
    // a closing ';' dropped.
    QString render(const QStringList& tableRefs) const;

private:
    struct Piece {
        QString text;  // used when file < 0
        int file = -1; // index into m_files
    };
    QList<Piece> m_pieces;
    QStringList m_files;
};

} // namespace tarnwick::localsql
