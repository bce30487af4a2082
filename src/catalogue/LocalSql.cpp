/*
 * Splits local-dialect SQL into tokens that rejoin to the exact input, and builds on that token
 * list in three ways. Statement::parse turns catalogue file mentions into numbered slots and other
 * double-quoted text into string literals, and render fills those slots with table references.
 * withoutFinalOrderBy, narrowedTo and firstRecords each tokenize the text afresh and rewrite it
 * for counting, narrowing or limiting. When the text does not tokenize, withoutFinalOrderBy
 * returns it unchanged and the other two return an empty text, which the caller has to check for.
 */
#include "catalogue/LocalSql.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

namespace tarnwick::localsql {

namespace {

bool isIdentifierStart(QChar c)
{
    // Any character from 0x80 up counts as a name character, so a name such as café tokenizes as
    // one identifier.
    return c.isLetter() || c == u'_' || c.unicode() >= 0x80;
}

bool isIdentifierPart(QChar c)
{
    return isIdentifierStart(c) || c.isDigit() || c == u'$';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// End of a text in quote characters starting at i (the opening quote), a doubled quote
// standing for one; -1 when it is not closed.
qsizetype quotedEnd(const QString& s, qsizetype i, QChar quote)
{
    // Example: in 'it''s' the pair '' at positions 3 and 4 is skipped, and the return is 7, one
    // past the closing quote.
    for (qsizetype j = i + 1; j < s.size(); ++j) {
        if (s[j] != quote)
            continue;
        if (j + 1 < s.size() && s[j + 1] == quote) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return -1;
}

qsizetype numberEnd(const QString& s, qsizetype i)
{
    const qsizetype n = s.size();
    // Hex needs a character after the x within the text. With 0xZ the token is 0x and Z becomes an
    // identifier of its own.
    if (s[i] == u'0' && i + 2 < n && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        qsizetype j = i + 2;
        while (j < n && (isDigit(s[j]) || (s[j].toLower() >= u'a' && s[j].toLower() <= u'f')))
            ++j;
        return j;
    }
    qsizetype j = i;
    while (j < n && isDigit(s[j]))
        ++j;
    if (j < n && s[j] == u'.') {
        ++j;
        while (j < n && isDigit(s[j]))
            ++j;
    }
    // An exponent is taken only when digits follow the e and its optional sign: in 1e+ the number
    // is just 1, and e and + become later tokens.
    if (j < n && (s[j] == u'e' || s[j] == u'E')) {
        qsizetype k = j + 1;
        if (k < n && (s[k] == u'+' || s[k] == u'-'))
            ++k;
        if (k < n && isDigit(s[k])) {
            while (k < n && isDigit(s[k]))
                ++k;
            j = k;
        }
    }
    return j;
}

bool isTwoCharOperator(QChar a, QChar b)
{
    static const char* const ops[] = {"<=", ">=", "<>", "!=", "==", "||", "<<", ">>", "->"};
    for (const char* op : ops) {
        if (a == QLatin1Char(op[0]) && b == QLatin1Char(op[1]))
            return true;
    }
    return false;
}

QString unquoted(const QString& text, QChar quote)
{
    QString inner = text.mid(1, text.size() - 2);
    // The outer quotes are cut without checking them, since the text comes from a token that
    // quotedEnd found closed.
    inner.replace(QString(2, quote), QString(quote));
    return inner;
}

// Keywords that end the table list of a FROM clause.
bool endsFromList(const Token& t)
{
    static const char* const words[] = {"WHERE", "GROUP",     "ORDER",  "HAVING", "LIMIT",
                                        "UNION", "INTERSECT", "EXCEPT", "WINDOW", "RETURNING"};
    for (const char* w : words) {
        if (t.isKeyword(w))
            return true;
    }
    return false;
}

QString resolvePath(const QString& path, const QString& folder)
{
    // A relative folder is resolved against the current folder. cleanPath removes . and .., so one
    // file written two ways gives a single entry in m_files.
    const QDir base(folder.isEmpty() ? QDir::currentPath() : folder);
    return QDir::cleanPath(base.absoluteFilePath(path));
}

} // namespace

QString Token::value() const
{
    switch (kind) {
    case Kind::String: return unquoted(text, u'\'');
    case Kind::QuotedText: return unquoted(text, u'"');
    case Kind::Identifier:
        // Brackets have no escape form, so the text between them is taken unchanged, and the first
        // ] closes the name.
        if (text.startsWith(u'['))
            return text.mid(1, text.size() - 2);
        if (text.startsWith(u'`'))
            return unquoted(text, u'`');
        return text;
    default: return text;
    }
}

bool Token::isKeyword(const char* word) const
{
    return kind == Kind::Identifier && text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool tokenize(const QString& sql, QList<Token>* tokens, QString* error)
{
    tokens->clear();
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // A token's kind is chosen by its first character. Anything not matched below, an unknown
    // symbol included, becomes a one-character Operator, so every pass moves i forward.
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        Token::Kind kind = Token::Kind::Operator;
        qsizetype end = i + 1;
        if (c.isSpace()) {
            kind = Token::Kind::Space;
            while (end < n && sql[end].isSpace())
                ++end;
        } else if (c == u'-' && next == u'-') {
            kind = Token::Kind::Comment;
            // The line comment stops before the newline, which then starts a Space token of its
            // own.
            end = sql.indexOf(u'\n', i);
            end = end < 0 ? n : end;
        } else if (c == u'/' && next == u'*') {
            kind = Token::Kind::Comment;
            end = sql.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2; // SQLite accepts a comment left open at the end
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            // A backticked name is scanned like quoted text but kept as an Identifier; when
            // unterminated it is reported as quoted text.
            kind = c == u'\'' ? Token::Kind::String : c == u'"' ? Token::Kind::QuotedText : Token::Kind::Identifier;
            end = quotedEnd(sql, i, c);
            if (end < 0) {
                *error = QStringLiteral("Unterminated %1 starting at position %2")
                             .arg(c == u'\'' ? QStringLiteral("string") : QStringLiteral("quoted text"))
                             .arg(i + 1);
                return false;
            }
        } else if (c == u'[') {
            kind = Token::Kind::Identifier;
            end = sql.indexOf(u']', i);
            if (end < 0) {
                *error = QStringLiteral("Unterminated bracketed name starting at position %1").arg(i + 1);
                return false;
            }
            ++end;
        } else if (isDigit(c) || (c == u'.' && isDigit(next))) {
            kind = Token::Kind::Number;
            end = numberEnd(sql, i);
        } else if (isIdentifierStart(c)) {
            kind = Token::Kind::Identifier;
            while (end < n && isIdentifierPart(sql[end]))
                ++end;
        } else if (isTwoCharOperator(c, next)) {
            end = i + 2;
        }
        // position is 0-based; the error messages add 1 to it.
        tokens->append(Token{kind, sql.mid(i, end - i), i});
        i = end;
    }
    return true;
}

QString sqlLiteral(const QString& text)
{
    QString s = text;
    s.replace(u'\'', QLatin1String("''"));
    // Example: O'Brien becomes 'O''Brien'.
    return u'\'' + s + u'\'';
}

QString sqlIdentifier(const QString& name)
{
    QString s = name;
    s.replace(u'"', QLatin1String("\"\""));
    return u'"' + s + u'"';
}

bool Statement::parse(const QString& sql, const QString& databaseFolder, QString* error)
{
    m_pieces.clear();
    m_files.clear();
    QList<Token> tokens;
    if (!tokenize(sql, &tokens, error))
        return false;

    auto significant = [](const Token& t) { return t.kind != Token::Kind::Space && t.kind != Token::Kind::Comment; };

    // One statement only: after a ';' nothing but white space and comments may follow.
    qsizetype count = tokens.size();
    // Only the first ';' is looked at. Nothing significant may follow it, and count then cuts the
    // token list before it, so neither the ';' nor the comments after it reach m_pieces.
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (!tokens[i].isOperator(';'))
            continue;
        for (qsizetype j = i + 1; j < tokens.size(); ++j) {
            if (significant(tokens[j])) {
                *error = QStringLiteral("Only one statement can be run at a time: text follows the ';' "
                                        "at position %1")
                             .arg(tokens[i].position + 1);
                return false;
            }
        }
        count = i;
        break;
    }
    // A text of only white space, comments or a bare ';' is refused here.
    bool empty = true;
    for (qsizetype i = 0; i < count && empty; ++i)
        empty = !significant(tokens[i]);
    if (empty) {
        *error = QStringLiteral("The statement is empty");
        return false;
    }

    // Each mention of a file becomes a Piece that holds only the file's index. A file mentioned
    // twice reuses its first index, so files() lists it once and render puts the same table
    // reference in both places.
    auto addFile = [this](const QString& path) {
        qsizetype index = m_files.indexOf(path);
        if (index < 0) {
            index = m_files.size();
            m_files.append(path);
        }
        m_pieces.append(Piece{QString(), int(index)});
    };

    // Where a table goes: after FROM or JOIN, and after a comma in a FROM list. Each
    // level of parentheses has its own FROM list.
    std::vector<bool> inFromList{false};
    // inFromList holds one entry per open parenthesis, the outermost first. Example: in SELECT *
    // FROM "a.db", (SELECT x FROM "b.db") the comma sets expectTable because the top level is in
    // its FROM list, and the '(' then pushes a fresh level for the inner FROM.
    bool expectTable = false;
    for (qsizetype i = 0; i < count; ++i) {
        const Token& t = tokens[i];
        if (t.kind == Token::Kind::Space) {
            m_pieces.append(Piece{t.text});
            continue;
        }
        if (t.kind == Token::Kind::Comment) {
            m_pieces.append(Piece{QStringLiteral(" ")}); // a '--' comment must not swallow what we append
            continue;
        }
        // Any significant token clears expectTable, so only the token directly after FROM, JOIN or
        // a list comma can name a file.
        const bool tablePosition = expectTable;
        expectTable = false;
        if (tablePosition && t.kind == Token::Kind::QuotedText) {
            addFile(resolvePath(t.value(), databaseFolder));
            continue;
        }
        // Only plain identifiers qualify, with the '.' written directly between them. When no such
        // file exists the tokens go on as written, so schema.table reaches SQLite unchanged.
        if (tablePosition && t.kind == Token::Kind::Identifier && !t.text.startsWith(u'[') &&
            !t.text.startsWith(u'`') && i + 2 < count && tokens[i + 1].isOperator('.') &&
            tokens[i + 2].kind == Token::Kind::Identifier && !tokens[i + 2].text.startsWith(u'[') &&
            !tokens[i + 2].text.startsWith(u'`')) {
            // FROM data.db: a file name written without quotes, when such a file exists.
            const QString path = resolvePath(t.text + u'.' + tokens[i + 2].text, databaseFolder);
            if (QFileInfo(path).isFile()) {
                addFile(path);
                i += 2;
                continue;
            }
        }
        if (t.isOperator('(')) {
            inFromList.push_back(false);
        } else if (t.isOperator(')')) {
            // An unmatched ')' never pops the outermost level, so back() always has an entry.
            if (inFromList.size() > 1)
                inFromList.pop_back();
        } else if (t.isOperator(',')) {
            expectTable = inFromList.back();
        } else if (t.isKeyword("FROM") || t.isKeyword("JOIN")) {
            inFromList.back() = true;
            expectTable = true;
        } else if (endsFromList(t)) {
            inFromList.back() = false;
        }
        // Double-quoted text outside a table position becomes a single-quoted literal: WHERE
        // Volume="Rock" reaches SQLite as WHERE Volume='Rock'.
        m_pieces.append(Piece{t.kind == Token::Kind::QuotedText ? sqlLiteral(t.value()) : t.text});
    }
    return true;
}

QString Statement::render(const QStringList& tableRefs) const
{
    QString out;
    for (const Piece& p : m_pieces)
        out += p.file < 0 ? p.text : tableRefs.value(p.file);
    return out;
}

QString withoutFinalOrderBy(const QString& sql)
{
    QList<Token> tokens;
    QString error;
    if (!tokenize(sql, &tokens, &error))
        return sql;
    // Only top-level clauses count: depth follows parentheses, so an ORDER BY inside a subquery or
    // an OVER (...) window is left alone. The last top-level ORDER BY is the one cut.
    int depth = 0;
    qsizetype orderAt = -1;
    bool limited = false;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens.at(i);
        if (t.isOperator('('))
            ++depth;
        else if (t.isOperator(')'))
            --depth;
        else if (depth == 0 && t.isKeyword("ORDER")) {
            qsizetype next = i + 1;
            while (next < tokens.size() &&
                   (tokens.at(next).kind == Token::Kind::Space || tokens.at(next).kind == Token::Kind::Comment))
                ++next;
            if (next < tokens.size() && tokens.at(next).isKeyword("BY")) {
                orderAt = i;
                // A later ORDER BY clears limited, so only a LIMIT or OFFSET after the final ORDER
                // BY keeps the text.
                limited = false;
            }
        } else if (depth == 0 && orderAt >= 0 && (t.isKeyword("LIMIT") || t.isKeyword("OFFSET"))) {
            limited = true;
        }
    }
    if (orderAt < 0 || limited)
        return sql;
    // Everything from ORDER on is cut, a trailing ';' or comment included: SELECT a FROM t ORDER
    // BY a gives SELECT a FROM t followed by its space.
    return sql.left(tokens.at(orderAt).position);
}

namespace {
// The body of a single SELECT: the statement's text without trailing white space,
// comments and a closing ';'. Empty when the statement is anything else.
QString singleSelectBody(const QString& sql)
{
    QList<Token> tokens;
    QString error;
    if (!tokenize(sql, &tokens, &error))
        return QString();
    // Trailing white space, comments and at most one ';' are peeled off. In SELECT 1;; the first
    // ';' stays in the body and is refused below.
    qsizetype end = tokens.size();
    bool semicolon = false;
    while (end > 0) {
        const Token& t = tokens.at(end - 1);
        if (t.kind == Token::Kind::Space || t.kind == Token::Kind::Comment || (!semicolon && t.isOperator(';'))) {
            semicolon = semicolon || t.isOperator(';');
            --end;
            continue;
        }
        break;
    }
    // The first significant token must be SELECT or WITH. After that, any ';' or any top-level
    // UNION, INTERSECT or EXCEPT means the text is more than a single SELECT.
    bool first = true;
    int depth = 0;
    for (qsizetype i = 0; i < end; ++i) {
        const Token& t = tokens.at(i);
        if (t.kind == Token::Kind::Space || t.kind == Token::Kind::Comment)
            continue;
        if (first) {
            if (!t.isKeyword("SELECT") && !t.isKeyword("WITH"))
                return QString();
            first = false;
        }
        if (t.isOperator('('))
            ++depth;
        else if (t.isOperator(')'))
            --depth;
        else if (t.isOperator(';'))
            return QString(); // a second statement
        else if (depth == 0 && (t.isKeyword("UNION") || t.isKeyword("INTERSECT") || t.isKeyword("EXCEPT")))
            return QString();
    }
    // first still true means nothing significant was left; unbalanced parentheses also give an
    // empty body.
    if (first || depth != 0)
        return QString();
    // The body ends at the last kept token, so the spacing and comments inside the statement stay
    // as written.
    return sql.left(end > 0 ? tokens.at(end - 1).position + tokens.at(end - 1).text.size() : 0);
}
} // namespace

QString narrowedTo(const QString& sql, const QStringList& resultFields, const QStringList& wanted)
{
    // Example: a result of (Artist, Title, Disk) with (title, artist) wanted becomes SELECT
    // "Title","Artist" FROM (...).
    if (wanted.isEmpty() || resultFields.size() <= wanted.size())
        return QString();
    QStringList names;
    for (const QString& field : wanted) {
        QString found;
        int matches = 0;
        for (const QString& name : resultFields) {
            if (name.compare(field, Qt::CaseInsensitive) == 0) {
                found = name;
                ++matches;
            }
        }
        // A wanted name matching no field, or two fields that differ only in case, stops the
        // rewrite. What is inserted is the spelling from resultFields, so title is selected as
        // "Title".
        if (matches != 1)
            return QString();
        names.append(sqlIdentifier(found));
    }
    const QString body = singleSelectBody(sql);
    if (body.isEmpty())
        return QString();
    // The outer query only picks columns. The body's own ORDER BY and LIMIT stay inside the
    // parentheses.
    return QStringLiteral("SELECT ") + names.join(u',') + QStringLiteral(" FROM (\n") + body + QStringLiteral("\n)");
}

QString firstRecords(const QString& sql, int rows)
{
    const QString body = singleSelectBody(sql);
    if (body.isEmpty())
        return QString();
    // rows goes in as given; in SQLite, LIMIT 0 yields no records and a negative limit sets no
    // bound.
    return QStringLiteral("SELECT * FROM (\n") + body + QStringLiteral("\n) LIMIT ") + QString::number(rows);
}

} // namespace tarnwick::localsql
