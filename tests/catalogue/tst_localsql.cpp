// Translation of the local dialect into SQLite's: which double-quoted texts name
// catalogue files, which become text literals, and what is refused before SQLite sees it.
#include "catalogue/LocalSql.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using tarnwick::localsql::Statement;
using tarnwick::localsql::Token;

// Each test slot is paired with a _data slot of the same name plus "_data". QTest runs the slot
// once per row of that table, and QFETCH picks up the row's values by column name.
class TestLocalSql : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void tokensRebuildTheText_data();
    void tokensRebuildTheText();
    void translation_data();
    void translation();
    void refused_data();
    void refused();
    void orderDroppedForCounting_data();
    void orderDroppedForCounting();
    void narrowedToFieldsRead_data();
    void narrowedToFieldsRead();

private:
    // A temporary folder created for the whole run and removed when the object is destroyed.
    // Relative and unquoted file names in the translation rows are resolved against it.
    QTemporaryDir m_dir;
};

void TestLocalSql::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile file(m_dir.filePath(QStringLiteral("data.db")));
    // The file stays empty. Its presence is what lets the unquoted "data.db" count as a catalogue
    // file while "main.db" stays plain text.
    QVERIFY(file.open(QIODevice::WriteOnly)); // only its existence matters here
}

void TestLocalSql::tokensRebuildTheText_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("kinds"); // one letter per significant token
    QTest::addColumn<QStringList>("values");

    // Doubled quotes inside single- and double-quoted text collapse to one in value(), but the
    // token's text keeps them doubled, so the rebuilt string still matches the input.
    QTest::newRow("literals") << QStringLiteral("a='it''s' AND b=\"say \"\"hi\"\"\"")
                              << QStringList{"I", "O", "S", "I", "I", "O", "Q"}
                              << QStringList{"a", "=", "it's", "AND", "b", "=", "say \"hi\""};
    QTest::newRow("names") << QStringLiteral("[my field],`odd``name`,Ärger_1$") << QStringList{"I", "O", "I", "O", "I"}
                           << QStringList{"my field", ",", "odd`name", ",", "Ärger_1$"};
    QTest::newRow("numbers and operators")
        << QStringLiteral("x<=1.5e3 OR y<>.5 OR z>=0x1F||'a'")
        << QStringList{"I", "O", "N", "I", "I", "O", "N", "I", "I", "O", "N", "O", "S"}
        << QStringList{"x", "<=", "1.5e3", "OR", "y", "<>", ".5", "OR", "z", ">=", "0x1F", "||", "a"};
    // Quote characters inside a line or block comment open no literal. The whole comment is one
    // token and is skipped when kinds and values are collected.
    QTest::newRow("comments hide quotes") << QStringLiteral("a -- it's \"not\" here\n/* nor 'here' */ b")
                                          << QStringList{"I", "I"} << QStringList{"a", "b"};
}

void TestLocalSql::tokensRebuildTheText()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, kinds);
    QFETCH(QStringList, values);

    QList<Token> tokens;
    QString error;
    // tokenize fills tokens and returns false with a message in error. The message is printed if
    // the check fails.
    QVERIFY2(tarnwick::localsql::tokenize(sql, &tokens, &error), qPrintable(error));
    QString rebuilt;
    QStringList gotKinds;
    QStringList gotValues;
    for (const Token& t : tokens) {
        // Text is added before spaces and comments are skipped. Joining every token's text must
        // give back the input exactly, which shows that tokenizing drops no character.
        rebuilt += t.text;
        if (t.kind == Token::Kind::Space || t.kind == Token::Kind::Comment)
            continue;
        // The letter is picked by the kind's position in Token::Kind. If that enum is reordered,
        // this string must be reordered to match.
        static const char letters[] = "SCINSQO";
        gotKinds.append(QString(QLatin1Char(letters[int(t.kind)])));
        gotValues.append(t.value());
    }
    QCOMPARE(rebuilt, sql);
    QCOMPARE(gotKinds, kinds);
    QCOMPARE(gotValues, values);
}

void TestLocalSql::translation_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("folder");    // "-" for none, "dir" for the test folder
    QTest::addColumn<QString>("expected");  // files rendered as T0, T1, ...
    QTest::addColumn<QStringList>("files"); // relative to the test folder when not absolute

    QTest::newRow("catalogue and literal")
        << QStringLiteral("SELECT Volume FROM \"/cat/data.db\" WHERE Volume=\"Rock\"") << "-"
        << QStringLiteral("SELECT Volume FROM T0 WHERE Volume='Rock'") << QStringList{"/cat/data.db"};
    QTest::newRow("literal named like a field")
        << QStringLiteral("SELECT * FROM \"/c/d.db\" WHERE Artist=\"Artist\"") << "-"
        << QStringLiteral("SELECT * FROM T0 WHERE Artist='Artist'") << QStringList{"/c/d.db"};
    QTest::newRow("quotes inside literal")
        << QStringLiteral("SELECT 1 FROM \"/c/d.db\" WHERE Volume=\"Live \"\"Unplugged\"\"\" OR x=\"it's\"") << "-"
        << QStringLiteral("SELECT 1 FROM T0 WHERE Volume='Live \"Unplugged\"' OR x='it''s'") << QStringList{"/c/d.db"};
    QTest::newRow("path with a double quote")
        << QStringLiteral("SELECT * FROM \"/c/The \"\"Best\"\".db\"") << "-" << QStringLiteral("SELECT * FROM T0")
        << QStringList{"/c/The \"Best\".db"};
    // "/a.db" appears twice in the from list and gets T0 both times. files() lists each file once,
    // in order of first appearance. The same text inside IN (...) is not in a from position, so it
    // becomes the literal '/a.db'.
    QTest::newRow("join and list")
        << QStringLiteral("SELECT * FROM \"/a.db\" x JOIN \"/b.db\" y ON x.A=y.A, \"/a.db\" z WHERE z.B IN (\"/a.db\")")
        << "-" << QStringLiteral("SELECT * FROM T0 x JOIN T1 y ON x.A=y.A, T0 z WHERE z.B IN ('/a.db')")
        << QStringList{"/a.db", "/b.db"};
    // Files are numbered in text order, so the subquery's "/a.db" is T0 and the outer "/b.db" is
    // T1. Double-quoted function arguments become literals.
    QTest::newRow("subquery has its own from list")
        << QStringLiteral("SELECT (SELECT max(\"a\", \"b\") FROM \"/a.db\"), \"c\" FROM \"/b.db\"") << "-"
        << QStringLiteral("SELECT (SELECT max('a', 'b') FROM T0), 'c' FROM T1") << QStringList{"/a.db", "/b.db"};
    QTest::newRow("comments become spaces, closing ; dropped")
        << QStringLiteral("SELECT 1 /* \"x\" */ FROM \"/a.db\" -- trailing\n ; -- done") << "-"
        << QStringLiteral("SELECT 1   FROM T0  \n ") << QStringList{"/a.db"};
    QTest::newRow("relative path, database folder") << QStringLiteral("SELECT * FROM \"sub/../data.db\"") << "dir"
                                                    << QStringLiteral("SELECT * FROM T0") << QStringList{"data.db"};
    // An unquoted name turns into a file reference only when a file of that name exists in the
    // folder.
    QTest::newRow("unquoted file name") << QStringLiteral("SELECT * FROM data.db ORDER BY Artist") << "dir"
                                        << QStringLiteral("SELECT * FROM T0 ORDER BY Artist") << QStringList{"data.db"};
    QTest::newRow("unquoted name of no file stays")
        << QStringLiteral("SELECT * FROM main.db") << "dir" << QStringLiteral("SELECT * FROM main.db") << QStringList{};
    QTest::newRow("single-quoted text untouched")
        << QStringLiteral("SELECT 'a \"b\"' FROM \"/a.db\" WHERE [Volume]=`x`") << "-"
        << QStringLiteral("SELECT 'a \"b\"' FROM T0 WHERE [Volume]=`x`") << QStringList{"/a.db"};
}

void TestLocalSql::translation()
{
    QFETCH(QString, sql);
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QFETCH(QStringList, files);

    Statement statement;
    QString error;
    // "dir" passes the test folder; any other value passes an empty QString, so no folder is given
    // for relative names.
    QVERIFY2(statement.parse(sql, folder == QLatin1String("dir") ? m_dir.path() : QString(), &error),
             qPrintable(error));
    QStringList expectedFiles;
    QStringList refs;
    for (const QString& f : files) {
        // Absolute expected paths are used as given. Relative ones are joined to the test folder
        // and cleaned so they compare equal to what parse resolved.
        expectedFiles.append(f.startsWith(u'/') ? f : QDir::cleanPath(m_dir.filePath(f)));
        // One reference per expected file, in the same order, so render puts refs[i] where
        // files()[i] stood.
        refs.append(QStringLiteral("T%1").arg(refs.size()));
    }
    QCOMPARE(statement.files(), expectedFiles);
    QCOMPARE(statement.render(refs), expected);
}

void TestLocalSql::refused_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");

    QTest::newRow("two statements") << QStringLiteral("SELECT 1; SELECT 2") << QStringLiteral("one statement");
    // A second statement is refused even when only a comment separates it from the first.
    QTest::newRow("two statements after comment")
        << QStringLiteral("SELECT 1; /* c */ DELETE FROM x") << QStringLiteral("one statement");
    QTest::newRow("unterminated string") << QStringLiteral("SELECT 'abc") << QStringLiteral("Unterminated string");
    QTest::newRow("unterminated quoted text")
        << QStringLiteral("SELECT * FROM \"/a.db") << QStringLiteral("Unterminated quoted text");
    QTest::newRow("unterminated bracket") << QStringLiteral("SELECT [abc") << QStringLiteral("Unterminated");
    // Once comments are dropped nothing is left, so the input is refused as empty rather than
    // passed on.
    QTest::newRow("only a comment") << QStringLiteral(" -- nothing") << QStringLiteral("empty");
}

void TestLocalSql::refused()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);
    Statement statement;
    QString error;
    QVERIFY(!statement.parse(sql, QString(), &error));
    // Only a part of the message is checked, so its exact wording can change around the key
    // phrase.
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TestLocalSql::orderDroppedForCounting_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("counted");
    QTest::newRow("no order") << "SELECT * FROM c0.data"
                              << "SELECT * FROM c0.data";
    QTest::newRow("final order") << "SELECT * FROM c0.data WHERE a='x' ORDER BY Artist, Title"
                                 << "SELECT * FROM c0.data WHERE a='x' ";
    // An ORDER BY inside parentheses belongs to the subquery and is kept.
    QTest::newRow("order in a subquery only") << "SELECT * FROM (SELECT a FROM t ORDER BY a) WHERE 1"
                                              << "SELECT * FROM (SELECT a FROM t ORDER BY a) WHERE 1";
    // Here the ORDER BY is followed by LIMIT, so the sort decides which five rows are counted, and
    // nothing is removed.
    QTest::newRow("limit decides") << "SELECT a FROM t ORDER BY a LIMIT 5"
                                   << "SELECT a FROM t ORDER BY a LIMIT 5";
    QTest::newRow("order text in a literal") << "SELECT a FROM t WHERE b='ORDER BY x'"
                                             << "SELECT a FROM t WHERE b='ORDER BY x'";
    // The final ORDER BY of a compound is dropped. The text before it is kept as it is, trailing
    // space included.
    QTest::newRow("compound") << "SELECT a FROM t UNION SELECT a FROM u ORDER BY 1"
                              << "SELECT a FROM t UNION SELECT a FROM u ";
}

void TestLocalSql::orderDroppedForCounting()
{
    QFETCH(QString, sql);
    QFETCH(QString, counted);
    QCOMPARE(tarnwick::localsql::withoutFinalOrderBy(sql), counted);
}

// Which statements are wrapped to carry only the fields read, and how.
void TestLocalSql::narrowedToFieldsRead_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("result"); // the statement's fields as SQLite names them
    QTest::addColumn<QString>("expected");   // empty: left as it is
    QTest::addColumn<bool>("single");        // one SELECT: its first records can be taken
    const QStringList four{"Volume", "Disk", "Artist", "Title"};
    // The outer SELECT names only the fields read and puts the original statement on its own lines
    // inside the parentheses.
    const QString wrapped = QStringLiteral("SELECT \"Artist\",\"Title\" FROM (\n%1\n)");
    const QString plain = QStringLiteral("SELECT * FROM c0.\"data\" ORDER BY Artist");

    QTest::newRow("select all, sorted") << plain << four << wrapped.arg(plain) << true;
    QTest::newRow("closing semicolon and comment")
        << plain + QStringLiteral(" ;  -- every track\n") << four << wrapped.arg(plain) << true;
    QTest::newRow("block comment at the end")
        << plain + QStringLiteral(" /* ; */") << four << wrapped.arg(plain) << true;
    QTest::newRow("comment first") << QStringLiteral("-- tracks\n") + plain << four
                                   << wrapped.arg(QStringLiteral("-- tracks\n") + plain) << true;
    // Fields are matched regardless of case and written in the spelling the result gives. Volume
    // is not read, so it is left out.
    QTest::newRow("names as SQLite gives them")
        << plain << QStringList{"ARTIST", "title", "Volume"}
        << QStringLiteral("SELECT \"ARTIST\",\"title\" FROM (\n%1\n)").arg(plain) << true;
    const QString with = QStringLiteral("WITH t AS (SELECT * FROM c0.x UNION SELECT * FROM c1.x) SELECT * FROM t "
                                        "ORDER BY Artist LIMIT 10");
    QTest::newRow("WITH, compound inside parentheses") << with << four << wrapped.arg(with) << true;
    const QString joined = QStringLiteral("SELECT a.*, b.Volume AS Other FROM c0.x a JOIN c0.x b ON a.Disk = b.Disk");
    QTest::newRow("join") << joined << QStringList{"Volume", "Disk", "Artist", "Title", "Other"} << wrapped.arg(joined)
                          << true;

    QTest::newRow("compound") << QStringLiteral("SELECT * FROM c0.x UNION SELECT * FROM c1.x ORDER BY Artist") << four
                              << QString() << false;
    QTest::newRow("compound, EXCEPT") << QStringLiteral("SELECT * FROM c0.x EXCEPT SELECT * FROM c1.x") << four
                                      << QString() << false;
    // "Artist" and "artist" match the same read field, so no single column can be chosen and
    // nothing is wrapped.
    QTest::newRow("field twice") << plain << QStringList{"Artist", "Title", "artist"} << QString() << true;
    QTest::newRow("Title missing") << plain << QStringList{"Volume", "Artist", "Name"} << QString() << true;
    // When the result already holds only the fields read, wrapping would gain nothing, so the
    // statement is left alone.
    QTest::newRow("only the fields read already") << plain << QStringList{"Title", "Artist"} << QString() << true;
    QTest::newRow("PRAGMA") << QStringLiteral("PRAGMA table_info(x)") << QStringList{"Artist", "Title", "cid"}
                            << QString() << false;
    QTest::newRow("VALUES") << QStringLiteral("VALUES (1, 2, 3)") << QStringList{"Artist", "Title", "column3"}
                            << QString() << false;
    QTest::newRow("two statements") << plain + QStringLiteral("; SELECT 1") << four << QString() << false;
    QTest::newRow("unbalanced") << QStringLiteral("SELECT * FROM (c0.x") << four << QString() << false;
}

void TestLocalSql::narrowedToFieldsRead()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, result);
    QFETCH(QString, expected);
    QFETCH(bool, single);
    QCOMPARE(tarnwick::localsql::narrowedTo(sql, result, {"Artist", "Title"}), expected);
    // firstRecords wraps a single SELECT in an outer query limited to 250 rows. For the other rows
    // it returns an empty string.
    const QString first = tarnwick::localsql::firstRecords(sql, 250);
    if (single) {
        QVERIFY2(first.startsWith(QStringLiteral("SELECT * FROM (\n")), qPrintable(first));
        QVERIFY2(first.endsWith(QStringLiteral("\n) LIMIT 250")), qPrintable(first));
        QVERIFY(!first.contains(u';'));
    } else {
        QCOMPARE(first, QString());
    }
}

// Builds main with a QCoreApplication and no GUI. The moc output is included because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestLocalSql)
#include "tst_localsql.moc"
