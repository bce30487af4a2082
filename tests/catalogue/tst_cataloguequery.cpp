// The catalogue engine over real SQLite files: the local dialect's meaning, reading
// records, errors with SQLite's own message, and catalogues that are only ever read.
#include "catalogue/CatalogueQuery.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace tarnwick;

// Each test runs CatalogueQuery against real SQLite files in one temporary folder; initTestCase
// writes the shared nine-record catalogue m_db that most tests read, and cleanup puts back the
// current folder after every test function.
class TestCatalogueQuery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void dialect_data();
    void dialect();
    void fields();
    void nullsAndTypes();
    void longTexts();
    void walking_data();
    void walking();
    void failureMidResult();
    void reopenedManyTimes();
    void tableOfTheFile();
    void awkwardPath();
    void errors_data();
    void errors();
    void writesRefused_data();
    void writesRefused();
    void endlessStatementStops_data();
    void endlessStatementStops();
    void interruptFromAnotherThread();
    void narrowedGivesTheSameRecords_data();
    void narrowedGivesTheSameRecords();
    void firstRecordsAreTheFirstOfTheWhole();
    void walCatalogues_data();
    void walCatalogues();
    void walCatalogueReadByManyAtOnce();
    void lockedCatalogueIsWaitedFor_data();
    void lockedCatalogueIsWaitedFor();
    void cutOffWriteIsNamed();

private:
    QStringList rows(CatalogueQuery& query);
    bool makeDatabase(const QString& path, const QStringList& statements);

    // Lives as long as the test object, so files made by one test (tied.db, empty.db, the pipe)
    // are still there for later ones.
    QTemporaryDir m_dir;
    QString m_db;
    // Captured when the object is built, before any test changes the current folder.
    QString m_startFolder = QDir::currentPath();
};

void TestCatalogueQuery::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_db = m_dir.filePath(QStringLiteral("data.db"));
    QString error;
    // Nine records: three artists differ only in letter case, several use non-Latin letters, one
    // title holds double quotes, and the last has a null artist and an empty title.
    QVERIFY2(test::writeCatalogue(m_db,
                                  {{"A", "1", "The Quiet Foxes", "Morning"},
                                   {"A", "2", "the Quiet Foxes", "Evening"},
                                   {"B", "1", "THE QUIET FOXES", "Noon"},
                                   {"B", "2", "Émilie Château", "Rue"},
                                   {"B", "1", "Ørjan Sæther", "Fjord"},
                                   {"C", "1", "Дарья Котова", "Зима"},
                                   {"C", "3", "Artist", "Title"},
                                   {"C", "2", "Quoted", "Say \"Hi\""},
                                   {"C", "1", QString(), ""}},
                                  &error),
             qPrintable(error));
    // A file named like a catalogue that holds only text, read by the "not a database" error row.
    QFile junk(m_dir.filePath(QStringLiteral("notes.db")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray("These are notes, not a database.\n").repeated(40));
}

void TestCatalogueQuery::cleanup()
{
    QDir::setCurrent(m_startFolder);
}

// Every record of the open result, fields joined by '|'.
QStringList TestCatalogueQuery::rows(CatalogueQuery& query)
{
    // The field count is read once, then the walk runs to eof; a result without records gives an
    // empty list.
    QStringList out;
    const int columns = int(query.fieldNames().size());
    for (; !query.eof(); query.next()) {
        QStringList fields;
        for (int i = 0; i < columns; ++i)
            fields.append(query.textAt(i));
        out.append(fields.join(u'|'));
    }
    return out;
}

bool TestCatalogueQuery::makeDatabase(const QString& path, const QStringList& statements)
{
    sqlite3* db = nullptr;
    // After the first failing step, && skips the remaining statements; the handle is closed in any
    // case, since sqlite3_open can hand one back even when it fails.
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    for (const QString& sql : statements)
        ok = ok && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

void TestCatalogueQuery::dialect_data()
{
    QTest::addColumn<QString>("sql");    // %1: the catalogue's full path
    QTest::addColumn<QString>("folder"); // "-": none; "dir": database folder; "cwd": current folder
    QTest::addColumn<QStringList>("expected");

    // In this dialect a double-quoted word is a text literal, not a field: only the record whose
    // artist is the word Artist matches.
    QTest::newRow("literal named like a field") << "SELECT Title FROM \"%1\" WHERE Artist=\"Artist\""
                                                << "-" << QStringList{"Title"};
    QTest::newRow("doubled quote in literal") << "SELECT Artist FROM \"%1\" WHERE Title=\"Say \"\"Hi\"\"\""
                                              << "-" << QStringList{"Quoted"};
    QTest::newRow("single-quoted literal") << "SELECT Artist FROM \"%1\" WHERE Title='Say \"Hi\"'"
                                           << "-" << QStringList{"Quoted"};
    // upper() maps non-ASCII letters as well, and a NULL stays NULL, so the last column is 1.
    QTest::newRow("upper of letters") << "SELECT upper(\"é\"), upper(\"ø\"), upper(\"д\"), upper(NULL) IS NULL"
                                      << "-" << QStringList{"É|Ø|Д|1"};
    // Volume B by disk, then by the raw artist: on disk 1 "THE QUIET FOXES" comes before "Ørjan
    // Sæther" (T before Ø), then disk 2's "Émilie Château".
    QTest::newRow("upper of fields, two-field order")
        << "SELECT upper(Artist) FROM \"%1\" WHERE Volume=\"B\" ORDER BY Disk, Artist"
        << "-" << QStringList{"THE QUIET FOXES", "ØRJAN SÆTHER", "ÉMILIE CHÂTEAU"};
    QTest::newRow("upper on both sides") << "SELECT Artist FROM \"%1\" WHERE upper(Artist)=upper(\"дарья котова\")"
                                         << "-" << QStringList{"Дарья Котова"};
    // LIKE ignores case here, so all three spellings of the band match.
    QTest::newRow("like") << "SELECT Title FROM \"%1\" WHERE Artist LIKE \"the quiet%\" ORDER BY Title"
                          << "-" << QStringList{"Evening", "Morning", "Noon"};
    QTest::newRow("distinct") << "SELECT DISTINCT Volume FROM \"%1\" ORDER BY Volume"
                              << "-" << QStringList{"A", "B", "C"};
    // Disk 1 of volumes A and C: Morning, Зима and the empty title, with the empty text sorted
    // first.
    QTest::newRow("parentheses")
        << "SELECT Title FROM \"%1\" WHERE (Volume=\"A\" OR Volume=\"C\") AND Disk=\"1\" ORDER BY Title"
        << "-" << QStringList{"", "Morning", "Зима"};
    // Disk is compared as text: above "1", up to "3" and not "2" leaves only "3".
    QTest::newRow("comparisons") << "SELECT Disk FROM \"%1\" WHERE Disk>\"1\" AND Disk<=\"3\" AND Disk<>\"2\""
                                 << "-" << QStringList{"3"};
    // Quoted text inside both comment styles must not start a literal, and the trailing semicolon
    // and comment do not make a second statement.
    QTest::newRow("comments and closing ;")
        << "SELECT Title -- \"x\"\nFROM \"%1\" /* \"y\" */ WHERE Volume=\"A\" ORDER BY Disk; -- end"
        << "-" << QStringList{"Morning", "Evening"};
    // Brackets and backticks quote names; descending disk order puts disk 2's Evening first.
    QTest::newRow("bracketed names") << "SELECT [Title] FROM \"%1\" WHERE `Volume`=\"A\" ORDER BY [Disk] DESC"
                                     << "-" << QStringList{"Evening", "Morning"};
    // The same file under two aliases: the two records of volume A paired with each other give 2 ×
    // 2 = 4.
    QTest::newRow("one file twice") << "SELECT count(*) FROM \"%1\" x, \"%1\" y WHERE x.Volume=\"A\" AND y.Volume=\"A\""
                                    << "-" << QStringList{"4"};
    // Volume C's artists include the null one, which IN never matches, so three titles remain.
    QTest::newRow("subquery") << "SELECT Title FROM \"%1\" WHERE Artist IN (SELECT Artist FROM \"%1\" WHERE "
                                 "Volume=\"C\") ORDER BY Title"
                              << "-" << QStringList{"Say \"Hi\"", "Title", "Зима"};
    // A bare file name is looked up in the folder given by setDatabaseFolder.
    QTest::newRow("relative, database folder") << "SELECT Title FROM \"data.db\" WHERE Volume=\"A\" ORDER BY Disk"
                                               << "dir" << QStringList{"Morning", "Evening"};
    // Resolved against the current folder even though the test makes no folder named sub.
    QTest::newRow("relative, current folder")
        << "SELECT Title FROM \"./sub/../data.db\" WHERE Volume=\"A\" ORDER BY Disk"
        << "cwd" << QStringList{"Morning", "Evening"};
    // An unquoted name with a dot is taken as a file, found in the database folder.
    QTest::newRow("unquoted file name") << "SELECT Title FROM data.db WHERE Disk=\"3\""
                                        << "dir" << QStringList{"Title"};
    // Without FROM no catalogue is opened; "b" is again a literal, so the concatenation gives ab.
    QTest::newRow("no catalogue at all") << "SELECT 1+1, 'a' || \"b\""
                                         << "-" << QStringList{"2|ab"};
}

void TestCatalogueQuery::dialect()
{
    QFETCH(QString, sql);
    QFETCH(QString, folder);
    QFETCH(QStringList, expected);

    CatalogueQuery query;
    // "dir" sets the database folder; "cwd" moves the current folder, which cleanup moves back.
    if (folder == QLatin1String("dir"))
        query.setDatabaseFolder(m_dir.path());
    if (folder == QLatin1String("cwd"))
        QVERIFY(QDir::setCurrent(m_dir.path()));
    // arg() is used only where a placeholder exists, since QString::arg warns when it finds none.
    query.setStatement(sql.contains(QLatin1String("%1")) ? sql.arg(m_db) : sql);
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    // recordCount is taken before rows() walks the result, and the walk must still start at the
    // first record.
    QCOMPARE(query.recordCount(), qint64(expected.size()));
    QCOMPARE(rows(query), expected);
}

void TestCatalogueQuery::fields()
{
    CatalogueQuery query;
    query.setStatement(QStringLiteral("SELECT * FROM \"%1\" ORDER BY Artist").arg(m_db));
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    // SELECT * gives the catalogue's fifteen fields in their file order.
    QCOMPARE(query.fieldNames(),
             (QStringList{"Volume", "Disk", "Artist", "Title", "FileName", "Filesize", "Duration", "Bitrate",
                          "Frequency", "Layer", "ID3Artist", "ID3Title", "ID3Album", "ID3Year", "ID3Comment"}));
    // Field names are matched without regard to case: "id3title" is field 11.
    QCOMPARE(query.fieldIndex(QStringLiteral("id3title")), 11);
    QCOMPARE(query.fieldIndex(QStringLiteral("Nope")), -1);
    // SQLite sorts NULL first, so the second record is "Artist", whose capital A sorts before
    // every other artist.
    query.next(); // past the record without an artist
    QCOMPARE(query.fieldAsText(QStringLiteral("artist")), QStringLiteral("Artist"));
    // Unknown names and out-of-range positions give empty text or an invalid variant instead of
    // failing.
    QCOMPARE(query.fieldAsText(QStringLiteral("Nope")), QString());
    QCOMPARE(query.textAt(99), QString());
    QVERIFY(!query.valueAt(-1).isValid());
}

void TestCatalogueQuery::nullsAndTypes()
{
    CatalogueQuery query;
    query.setStatement(
        QStringLiteral("SELECT Artist, Title, ID3Album, Filesize FROM \"%1\" WHERE Title=\"\"").arg(m_db));
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    QVERIFY(!query.eof());
    // A null field reads as empty text but as an invalid QVariant, while the empty title is a
    // valid empty string; that is how the two can be told apart.
    QCOMPARE(query.fieldAsText(QStringLiteral("Artist")), QString());
    QVERIFY(!query.fieldValue(QStringLiteral("Artist")).isValid());
    QVERIFY(!query.fieldValue(QStringLiteral("ID3Album")).isValid());
    QCOMPARE(query.fieldValue(QStringLiteral("Title")), QVariant(QString()));
    // Integers come back as LongLong, with textAt giving their decimal digits.
    QCOMPARE(query.textAt(3), QStringLiteral("3000008"));
    const QVariant size = query.valueAt(3);
    QCOMPARE(size.typeId(), QMetaType::LongLong);
    QCOMPARE(size.toLongLong(), 3000008);

    // One literal of each storage class: real, blob, text and integer. 9007199254740993 is 2^53 +
    // 1, which a round trip through double would turn into ...992, so the last two checks show the
    // integer is kept exact.
    query.setStatement(QStringLiteral("SELECT 2.5, x'00ff', 'Дарья', 9007199254740993"));
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    QCOMPARE(query.valueAt(0).typeId(), QMetaType::Double);
    QCOMPARE(query.valueAt(0).toDouble(), 2.5);
    QCOMPARE(query.textAt(0), QStringLiteral("2.5"));
    QCOMPARE(query.valueAt(1), QVariant(QByteArray("\x00\xff", 2)));
    QCOMPARE(query.valueAt(2), QVariant(QStringLiteral("Дарья")));
    QCOMPARE(query.textAt(3), QStringLiteral("9007199254740993"));
    QCOMPARE(query.valueAt(3).toLongLong(), 9007199254740993LL);
}

void TestCatalogueQuery::longTexts()
{
    QString title;
    // Grows the title to at least 100 × 1024 = 102400 characters, with both kinds of quote and a
    // non-ASCII letter in each piece.
    for (int i = 0; title.size() < 100 * 1024; ++i)
        title += QStringLiteral("Ørjan \"%1\" 'd' ").arg(i);
    const test::TempCatalogue cat({{"A", "1", "x", title}, {"B", "1", "y", "short"}});
    QVERIFY2(cat.isValid(), qPrintable(cat.error()));
    CatalogueQuery query;
    query.setStatement(QStringLiteral("SELECT Title FROM \"%1\" WHERE Volume=\"A\"").arg(cat.path()));
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    QCOMPARE(query.textAt(0), title);

    // The same text typed as a literal of the statement, quotes doubled.
    QString literal = title;
    // Only double quotes are doubled: the literal is double-quoted, so single quotes stand as they
    // are.
    literal.replace(u'"', QLatin1String("\"\""));
    query.setStatement(QStringLiteral("SELECT Volume FROM \"%1\" WHERE Title=\"%2\"").arg(cat.path(), literal));
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    QCOMPARE(rows(query), QStringList{QStringLiteral("A")});
}

void TestCatalogueQuery::walking_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<qint64>("count");
    // No record of that volume: eof at once and recordNumber 0.
    QTest::newRow("empty") << "Volume=\"none\"" << qint64(0);
    QTest::newRow("one") << "Volume=\"A\" AND Disk=\"2\"" << qint64(1);
    // The two records of volume A plus Noon from volume B: 3.
    QTest::newRow("three") << "Volume=\"A\" OR Title=\"Noon\"" << qint64(3);
}

void TestCatalogueQuery::walking()
{
    QFETCH(QString, where);
    QFETCH(qint64, count);
    CatalogueQuery query;
    QVERIFY(!query.isOpen());
    // A query that was never opened reports record 0.
    QCOMPARE(query.recordNumber(), 0);
    query.setStatement(QStringLiteral("SELECT Title FROM \"%1\" WHERE %2").arg(m_db, where));
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    QVERIFY(query.isOpen());
    QCOMPARE(query.eof(), count == 0);
    // Record numbers count from 1; an empty result stays at 0.
    QCOMPARE(query.recordNumber(), count == 0 ? 0 : 1);
    // Counting does not disturb the walk.
    QCOMPARE(query.recordCount(), count);
    qint64 seen = 0;
    while (!query.eof()) {
        ++seen;
        QCOMPARE(query.recordNumber(), seen);
        QVERIFY(!query.textAt(0).isEmpty());
        QVERIFY(query.next());
    }
    QCOMPARE(seen, count);
    QVERIFY(query.next()); // at the end it stays there
    QVERIFY(query.eof());
    // At the end recordNumber stays at the last record's number and textAt gives empty text.
    QCOMPARE(query.recordNumber(), count);
    QCOMPARE(query.textAt(0), QString());
    QCOMPARE(query.recordCount(), count);
    query.close();
    QVERIFY(!query.isOpen());
    QCOMPARE(query.recordNumber(), 0);
    // A closed query has no count and reports -1.
    QCOMPARE(query.recordCount(), -1);
}

void TestCatalogueQuery::failureMidResult()
{
    CatalogueQuery query;
    // The first row (5) is ready when open returns; the second, abs of the smallest 64-bit
    // integer, raises SQLite's integer overflow only when next() reaches it.
    query.setStatement(QStringLiteral("SELECT abs(v) FROM (SELECT 5 AS v UNION ALL SELECT -9223372036854775807 - 1)"));
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    QCOMPARE(query.textAt(0), QStringLiteral("5"));
    // next() reports the failure, leaves the query at eof and keeps SQLite's own message.
    QVERIFY(!query.next());
    QVERIFY(query.eof());
    QVERIFY2(query.errorString().contains(QLatin1String("integer overflow")), qPrintable(query.errorString()));
}

// Each open attaches its catalogue again; what close() attached must go with it.
void TestCatalogueQuery::reopenedManyTimes()
{
    CatalogueQuery query;
    // 25 opens of one query: the engine takes at most 10 attached catalogues at once (checked
    // below), so each open can only succeed if the previous attachment was dropped.
    for (int i = 0; i < 25; ++i) {
        query.setStatement(QStringLiteral("SELECT Title FROM \"%1\" WHERE Title=\"Noon\"").arg(m_db));
        QVERIFY2(query.open(), qPrintable(QStringLiteral("open %1: %2").arg(i).arg(query.errorString())));
        QCOMPARE(query.textAt(0), QStringLiteral("Noon"));
    }
    QStringList eleven;
    for (int i = 0; i < 11; ++i) {
        // Each copy is a separate file, so each needs its own attachment.
        const QString path = m_dir.filePath(QStringLiteral("many%1.db").arg(i));
        QVERIFY(QFile::copy(m_db, path));
        eleven.append(QStringLiteral("(SELECT count(*) FROM \"%1\")").arg(path));
    }
    // Ten copies of nine records each: 10 × 9 = 90.
    query.setStatement(QStringLiteral("SELECT ") + eleven.mid(0, 10).join(u'+'));
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    QCOMPARE(query.textAt(0), QStringLiteral("90"));
    // An eleventh catalogue is one more than the engine takes, and the message says so.
    query.setStatement(QStringLiteral("SELECT ") + eleven.join(u'+'));
    QVERIFY(!query.open());
    QVERIFY2(query.errorString().contains(QLatin1String("at most 10")), qPrintable(query.errorString()));
}

// The table is the one named as the file (without case), else the file's only table.
void TestCatalogueQuery::tableOfTheFile()
{
    // Tracks.DB holds two tables and an index; only "tracks" matches the file name without case,
    // and the index is not taken for a table.
    const QString named = m_dir.filePath(QStringLiteral("Tracks.DB"));
    const QString only = m_dir.filePath(QStringLiteral("single.db"));
    QVERIFY(makeDatabase(named, {"CREATE TABLE other(Title TEXT)", "INSERT INTO other VALUES('wrong')",
                                 "CREATE TABLE tracks(Title TEXT)", "INSERT INTO tracks VALUES('right')",
                                 "CREATE INDEX ti ON tracks(Title)"}));
    // single.db has one table whose name differs from the file's.
    QVERIFY(makeDatabase(only, {"CREATE TABLE data(Title TEXT)", "INSERT INTO data VALUES('only')"}));
    CatalogueQuery query;
    query.setStatement(QStringLiteral("SELECT Title FROM \"%1\"").arg(named));
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    QCOMPARE(query.textAt(0), QStringLiteral("right"));
    query.setStatement(QStringLiteral("SELECT Title FROM \"%1\"").arg(only));
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    QCOMPARE(query.textAt(0), QStringLiteral("only"));
}

// Characters that mean something in a URI or in SQL are part of the file name.
void TestCatalogueQuery::awkwardPath()
{
    // Space, #, ? and %20 mean something in a URI, the apostrophe in SQL, and é lies outside
    // ASCII.
    const QString folder = m_dir.filePath(QStringLiteral("a b#c?d%20e'f é"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/data.db");
    QVERIFY(QFile::copy(m_db, path));
    CatalogueQuery query;
    query.setStatement(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(path));
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    // m_db's nine records.
    QCOMPARE(query.textAt(0), QStringLiteral("9"));
}

void TestCatalogueQuery::errors_data()
{
    QTest::addColumn<QString>("sql"); // %1: the catalogue; %2: the test folder
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("message"); // every part must appear
    QTest::addColumn<QString>("mustNotExist");

    // mustNotExist names what the failed open must not leave behind: opening a missing file may
    // not create it.
    QTest::newRow("missing file") << "SELECT * FROM \"%2/missing.db\""
                                  << "-" << QStringList{"%2/missing.db", "the file does not exist"} << "%2/missing.db";
    QTest::newRow("missing folder") << "SELECT * FROM \"%2/nowhere/data.db\""
                                    << "-" << QStringList{"%2/nowhere/data.db", "the file does not exist"}
                                    << "%2/nowhere";
    // A relative name joined to a database folder that does not exist: the message names the
    // joined path.
    QTest::newRow("relative, wrong folder")
        << "SELECT * FROM \"data.db\""
        << "%2/nowhere" << QStringList{"%2/nowhere/data.db", "the file does not exist"} << "%2/nowhere";
    // The test folder itself, which is a folder and not a file.
    QTest::newRow("folder") << "SELECT * FROM \"%2\""
                            << "-" << QStringList{"%2", "it is a folder"} << "";
    // SQLite would wait on a named pipe until something writes into it.
    QTest::newRow("named pipe") << "SELECT * FROM \"%2/pipe.db\""
                                << "-" << QStringList{"%2/pipe.db", "not a plain file"} << "";
    // Longer than SQLite takes a path: its message names the file, not the address it was given.
    QTest::newRow("path too long for the engine")
        << "SELECT * FROM \"%2/%3/data.db\""
        << "-" << QStringList{"Cannot open the catalogue '%2/%3/data.db': unable to open database: %2/%3/data.db"}
        << "";
    // notes.db is the text file written in initTestCase.
    QTest::newRow("not a database") << "SELECT * FROM \"%2/notes.db\""
                                    << "-" << QStringList{"%2/notes.db", "file is not a database"} << "";
    // empty.db has zero bytes, so it opens as a database without tables.
    QTest::newRow("no table") << "SELECT * FROM \"%2/empty.db\""
                              << "-" << QStringList{"%2/empty.db", "no table"} << "";
    // two.db has two tables and a view named two; the view is not taken as the file's table.
    QTest::newRow("no table of that name") << "SELECT * FROM \"%2/two.db\""
                                           << "-" << QStringList{"%2/two.db", "no table named 'two'"} << "";
    QTest::newRow("missing field") << "SELECT Nope FROM \"%1\""
                                   << "-" << QStringList{"no such column: Nope"} << "";
    QTest::newRow("bad syntax") << "SELEC * FROM \"%1\""
                                << "-" << QStringList{"syntax error"} << "";
    // Anything after the first statement is refused.
    QTest::newRow("two statements") << "SELECT * FROM \"%1\"; SELECT 1"
                                    << "-" << QStringList{"one statement"} << "";
    QTest::newRow("unterminated literal") << "SELECT * FROM \"%1\" WHERE Volume=\"A"
                                          << "-" << QStringList{"Unterminated"} << "";
    // Only spaces count as an empty statement.
    QTest::newRow("empty") << "   "
                           << "-" << QStringList{"empty"} << "";
    // Unlike failureMidResult, the overflow comes with the first record, so open itself fails.
    QTest::newRow("fails on the first record") << "SELECT abs(-9223372036854775807 - 1) FROM \"%1\""
                                               << "-" << QStringList{"integer overflow"} << "";
    QTest::newRow("unknown function") << "SELECT nope(Title) FROM \"%1\""
                                      << "-" << QStringList{"no such function: nope"} << "";
}

void TestCatalogueQuery::errors()
{
    QFETCH(QString, sql);
    QFETCH(QString, folder);
    QFETCH(QStringList, message);
    QFETCH(QString, mustNotExist);
    // Three nested names of 200 characters each; with the test folder in front the path is longer
    // than the engine takes.
    const QString deep = QString(200, u'd') + u'/' + QString(200, u'e') + u'/' + QString(200, u'f');
    // Placeholders are filled in order %1, %2, %3 on a copy of the text.
    auto fill = [this, &deep](QString s) {
        return s.replace(QLatin1String("%1"), m_db)
            .replace(QLatin1String("%2"), m_dir.path())
            .replace(QLatin1String("%3"), deep);
    };

    // The extra files are made on the first row only and then reused, because m_dir lasts across
    // rows and mkfifo would fail on an existing pipe.
    if (!QFile::exists(m_dir.filePath(QStringLiteral("empty.db")))) {
        QFile empty(m_dir.filePath(QStringLiteral("empty.db")));
        // Opened for writing and closed unwritten: an empty file.
        QVERIFY(empty.open(QIODevice::WriteOnly));
        QVERIFY(makeDatabase(m_dir.filePath(QStringLiteral("two.db")),
                             {"CREATE TABLE a(x)", "CREATE TABLE b(y)", "CREATE VIEW two AS SELECT * FROM a"}));
        // A named pipe, readable and writable only by its owner.
        QCOMPARE(::mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("pipe.db"))).constData(), 0600), 0);
        QVERIFY(QDir().mkpath(m_dir.filePath(deep)));
        // A real catalogue at the deep path, so the failure comes from the length and not from a
        // missing file.
        QVERIFY(QFile::copy(m_db, m_dir.filePath(deep + QStringLiteral("/data.db"))));
    }
    CatalogueQuery query;
    if (folder != QLatin1String("-"))
        query.setDatabaseFolder(fill(folder));
    query.setStatement(fill(sql));
    // A failed open leaves the query closed and at eof.
    QVERIFY(!query.open());
    QVERIFY(!query.isOpen());
    QVERIFY(query.eof());
    for (const QString& part : std::as_const(message))
        QVERIFY2(query.errorString().contains(fill(part)), qPrintable(query.errorString()));
    // The address under which the program opens a catalogue is its own business.
    QVERIFY2(!query.errorString().contains(QLatin1String("mode=ro")) &&
                 !query.errorString().contains(QLatin1String("file:")),
             qPrintable(query.errorString()));
    // The failed open may not create the missing file or folder.
    if (!mustNotExist.isEmpty())
        QVERIFY(!QFile::exists(fill(mustNotExist)));
    // The failed query works again for the next statement.
    query.setStatement(QStringLiteral("SELECT Title FROM \"%1\" WHERE Title=\"Noon\"").arg(m_db));
    QVERIFY2(query.open(), qPrintable(query.errorString()));
}

void TestCatalogueQuery::writesRefused_data()
{
    QTest::addColumn<QString>("sql"); // %1: the catalogue; %2: a folder for files that must not appear
    QTest::addColumn<QString>("message");

    // The usual refusal comes from the engine's authorizer; the other rows expect the engine's own
    // error, raised before anything is changed.
    const QString denied = QStringLiteral("not authorized");
    QTest::newRow("delete") << "DELETE FROM \"%1\"" << denied;
    QTest::newRow("delete where") << "DELETE FROM \"%1\" WHERE Volume=\"A\"" << denied;
    QTest::newRow("delete in with") << "WITH x AS (SELECT 1) DELETE FROM \"%1\"" << denied;
    QTest::newRow("update") << "UPDATE c0.data SET Artist='x' WHERE EXISTS (SELECT 1 FROM \"%1\")" << denied;
    // A quoted path after UPDATE is a table name, not a catalogue, so no table is found.
    QTest::newRow("update, path as literal") << "UPDATE \"%1\" SET Artist=\"x\""
                                             << "no such table";
    QTest::newRow("insert") << "INSERT INTO c0.data SELECT * FROM \"%1\"" << denied;
    QTest::newRow("create in catalogue") << "CREATE TABLE c0.x AS SELECT * FROM \"%1\"" << denied;
    QTest::newRow("create index") << "CREATE INDEX c0.i ON data(Artist)"
                                  << "unknown database";
    QTest::newRow("create temp") << "CREATE TEMP TABLE t(x)" << denied;
    QTest::newRow("create view") << "CREATE VIEW v AS SELECT 1" << denied;
    QTest::newRow("drop") << "DROP TABLE c0.data"
                          << "no such table";
    // Attaching is refused both for a new file in the spare folder and for the catalogue itself.
    QTest::newRow("attach new file") << "ATTACH \"%2/new.db\" AS x" << denied;
    QTest::newRow("attach catalogue") << "ATTACH '%1' AS x" << denied;
    QTest::newRow("detach") << "DETACH c0" << denied;
    QTest::newRow("writable schema") << "PRAGMA writable_schema=ON" << denied;
    QTest::newRow("query only off") << "PRAGMA query_only=OFF" << denied;
    // Statements that read but are not queries of records: only the authorizer stops these.
    QTest::newRow("pragma read") << "PRAGMA query_only" << denied;
    QTest::newRow("explain delete") << "EXPLAIN DELETE FROM \"%1\"" << denied;
    QTest::newRow("journal mode") << "PRAGMA journal_mode=WAL" << denied;
    QTest::newRow("vacuum") << "VACUUM" << denied;
    // VACUUM INTO would write a copy into the spare folder, which must stay empty.
    QTest::newRow("vacuum into") << "VACUUM INTO \"%2/copy.db\"" << denied;
    QTest::newRow("reindex") << "REINDEX" << denied;
    QTest::newRow("analyze") << "ANALYZE" << denied;
    QTest::newRow("begin") << "BEGIN IMMEDIATE" << denied;
    QTest::newRow("savepoint") << "SAVEPOINT s" << denied;
    // The whole text is refused, so the DELETE never runs after the SELECT.
    QTest::newRow("second statement") << "SELECT * FROM \"%1\"; DELETE FROM \"%1\""
                                      << "one statement";
}

// A statement that would change anything is refused, and the catalogue file keeps
// every byte. The suite's shared catalogue (TARNWICK_TEST_CATALOGUE) is tried as well.
void TestCatalogueQuery::writesRefused()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);

    QStringList targets{m_db};
    // The shared catalogue is tried only when the environment names it.
    const QString shared = qEnvironmentVariable("TARNWICK_TEST_CATALOGUE");
    if (!shared.isEmpty())
        targets.append(shared);
    const QString spare = m_dir.filePath(QStringLiteral("spare"));
    QVERIFY(QDir().mkpath(spare));
    for (const QString& target : std::as_const(targets)) {
        // A non-empty digest also shows the file exists and could be read.
        const QByteArray before = test::fileDigest(target);
        QVERIFY(!before.isEmpty());
        CatalogueQuery query;
        // Copied first, because QString::replace changes the string it is called on.
        query.setStatement(QString(sql).replace(QLatin1String("%1"), target).replace(QLatin1String("%2"), spare));
        QVERIFY2(!query.open(), qPrintable(target));
        QVERIFY2(!query.errorString().isEmpty(), qPrintable(target));
        if (!message.isEmpty())
            QVERIFY2(query.errorString().contains(message), qPrintable(query.errorString()));
        // Closed before the files are examined, so nothing the query holds open is counted.
        query.close();
        QCOMPARE(test::fileDigest(target), before);
        // No file may appear in the spare folder, where ATTACH or VACUUM INTO would have written
        // one.
        QCOMPARE(QDir(spare).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        // No journal or log beside the catalogue, which a started write would leave.
        QVERIFY(QFileInfo(target)
                    .dir()
                    .entryList({QStringLiteral("*-journal"), QStringLiteral("*-wal")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
    }
}

// A statement that never ends is stopped by the progress handler wherever the engine
// spends its time: opening (the first record is far away), counting, or walking.
void TestCatalogueQuery::endlessStatementStops_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("where"); // open, count or next
    // A recursive count from 1 with no end: each row asks for the next.
    const QString endless = QStringLiteral(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x AS Artist, x AS Title FROM c");
    QTest::newRow("count") << endless << "count";
    // No row has x < 0, so the engine searches without end before a first record, and open is
    // where it stops.
    QTest::newRow("first record far away") << endless + QStringLiteral(" WHERE x < 0") << "open";
    // Sorting needs every row before the first can be given, so this too stops during open.
    QTest::newRow("sort") << endless + QStringLiteral(" ORDER BY x DESC") << "open";
    // x = 1 gives the first record at once; the next one lies past 1e15, so next() is where the
    // engine runs on.
    QTest::newRow("walk") << QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                                            "SELECT x AS Artist, x AS Title FROM c WHERE x = 1 OR x > 1e15")
                          << "next";
}

void TestCatalogueQuery::endlessStatementStops()
{
    QFETCH(QString, sql);
    QFETCH(QString, where);
    CatalogueQuery query;
    int calls = 0;
    // The handler returns true on its 50th call to stop the statement; calls records how often the
    // engine called it.
    query.setProgressHandler([&calls] { return ++calls >= 50; });
    query.setStatement(sql);
    if (where == QLatin1String("open")) {
        QVERIFY(!query.open());
    } else {
        QVERIFY2(query.open(), qPrintable(query.errorString()));
        if (where == QLatin1String("count"))
            QCOMPARE(query.recordCount(), -1);
        else
            QVERIFY(!query.next());
    }
    QVERIFY(query.wasInterrupted());
    // Exactly 50: the engine makes no further call once the handler asked to stop.
    QCOMPARE(calls, 50);
    QVERIFY(!query.errorString().isEmpty());

    // The same query runs the next statement normally.
    query.setProgressHandler({});
    query.setStatement(QStringLiteral("SELECT Artist FROM \"") + m_db + QStringLiteral("\""));
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    QVERIFY(!query.wasInterrupted());
    // All nine records of m_db.
    QCOMPARE(query.recordCount(), 9);
}

void TestCatalogueQuery::interruptFromAnotherThread()
{
    CatalogueQuery query;
    query.setStatement(QStringLiteral(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x AS Artist, x AS Title FROM c"));
    // Opening needs only the first row, which comes at once; the endless part is left for
    // recordCount.
    QVERIFY(query.open());
    std::atomic<bool> counting = false;
    // The handler returns false, so it does not stop the statement itself; it only signals that
    // the engine is busy counting, so that interrupt() lands during the count.
    query.setProgressHandler([&counting] {
        counting = true;
        return false;
    });
    // Waits, yielding, until the engine is counting, then interrupts from this second thread.
    std::thread stopper([&] {
        while (!counting)
            std::this_thread::yield();
        query.interrupt();
    });
    QCOMPARE(query.recordCount(), -1);
    // Joined before the check, so the thread has ended and no longer touches query.
    stopper.join();
    QVERIFY(query.wasInterrupted());
}

namespace {
// A catalogue of many tracks whose artists repeat (ties in every sort on Artist).
QString tiedCatalogue(const QTemporaryDir& dir)
{
    // Built once in the test folder and reused by the later tests.
    const QString path = dir.filePath(QStringLiteral("tied.db"));
    if (QFileInfo::exists(path))
        return path;
    QList<test::TrackRow> rows;
    for (int i = 0; i < 6000; ++i) {
        // 6000 tracks; i % 37 gives 37 artists of 162 or 163 tracks each, so every sort on Artist
        // has ties, while each title is unique and shows the order within a tie.
        rows.append({QStringLiteral("V%1").arg(i % 7), QString::number(i % 13), QStringLiteral("Artist %1").arg(i % 37),
                     QStringLiteral("Title %1").arg(i)});
    }
    // An empty path reports that the catalogue could not be written.
    return test::writeCatalogue(path, rows) ? path : QString();
}

QStringList artistsAndTitles(CatalogueQuery& query)
{
    QStringList lines;
    // Looked up by name, since the narrowed result may hold fewer fields at other positions.
    const int artist = query.fieldIndex(QStringLiteral("Artist"));
    const int title = query.fieldIndex(QStringLiteral("Title"));
    for (; !query.eof(); query.next())
        lines.append(query.textAt(artist) + u'|' + query.textAt(title));
    return lines;
}
} // namespace

// A statement narrowed to the fields read gives the same records in the same order as
// the whole statement, ties included; one that cannot be narrowed runs as it is.
void TestCatalogueQuery::narrowedGivesTheSameRecords_data()
{
    QTest::addColumn<QString>("sql"); // %1: the catalogue
    QTest::addColumn<QStringList>("fields");
    // fields lists what fieldNames() must show once the narrowed query is open.
    QTest::newRow("all fields, sorted") << "SELECT * FROM %1 ORDER BY Artist" << QStringList{"Artist", "Title"};
    QTest::newRow("sorted on two, semicolon, comment")
        << "SELECT Volume, Artist, Disk, Title FROM %1 ORDER BY Artist, Volume; -- end"
        << QStringList{"Artist", "Title"};
    QTest::newRow("distinct") << "SELECT DISTINCT Artist, Title, Volume FROM %1 ORDER BY Artist"
                              << QStringList{"Artist", "Title"};
    QTest::newRow("limited") << "SELECT * FROM %1 WHERE Volume <> \"V3\" ORDER BY Artist DESC LIMIT 500 OFFSET 20"
                             << QStringList{"Artist", "Title"};
    // A compound statement is not narrowed, so all four fields stay.
    QTest::newRow("compound: as it is")
        << "SELECT Volume, Disk, Artist, Title FROM %1 WHERE Volume = \"V1\" UNION ALL "
           "SELECT Volume, Disk, Artist, Title FROM %1 WHERE Volume = \"V2\" ORDER BY Artist"
        << QStringList{"Volume", "Disk", "Artist", "Title"};
    // Two fields named Artist apart from case, sorted by position: not narrowed.
    QTest::newRow("Artist twice: as it is") << "SELECT Artist, Title, upper(Artist) AS ARTIST FROM %1 ORDER BY 3"
                                            << QStringList{"Artist", "Title", "ARTIST"};
}

void TestCatalogueQuery::narrowedGivesTheSameRecords()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, fields);
    const QString db = tiedCatalogue(m_dir);
    QVERIFY(!db.isEmpty());
    // The path goes in as a quoted name.
    const QString statement = sql.arg(QStringLiteral("\"") + db + u'"');

    CatalogueQuery whole;
    whole.setStatement(statement);
    QVERIFY2(whole.open(), qPrintable(whole.errorString()));
    // The whole query's count and order are the reference.
    const qint64 count = whole.recordCount();
    const QStringList expected = artistsAndTitles(whole);
    QVERIFY(expected.size() > 100);

    CatalogueQuery narrowed;
    // The fields to keep are set before the statement; the narrowed query is then driven through
    // start(), startCounting() and open(), and must still match the whole in count, order and
    // ties.
    narrowed.setFieldsRead({QStringLiteral("Artist"), QStringLiteral("Title")});
    narrowed.setStatement(statement);
    QVERIFY2(narrowed.start(), qPrintable(narrowed.errorString()));
    narrowed.startCounting();
    QVERIFY2(narrowed.open(), qPrintable(narrowed.errorString()));
    // fieldNames reports the narrowed fields, or all of them where the statement ran as it is.
    QCOMPARE(narrowed.fieldNames(), fields);
    QCOMPARE(narrowed.recordCount(), count);
    QCOMPARE(artistsAndTitles(narrowed), expected);
}

// The first records taken alone are the first records of the whole result, ties
// included; a statement that cannot be limited does not open that way.
void TestCatalogueQuery::firstRecordsAreTheFirstOfTheWhole()
{
    // tiedCatalogue returns the file already made if an earlier test built it.
    const QString db = QStringLiteral("\"") + tiedCatalogue(m_dir) + u'"';
    for (const QString& sql : {QStringLiteral("SELECT * FROM %1 ORDER BY Artist"),
                               QStringLiteral("SELECT Title, Artist FROM %1 ORDER BY Volume DESC, Artist")}) {
        CatalogueQuery whole;
        whole.setStatement(sql.arg(db));
        QVERIFY2(whole.open(), qPrintable(whole.errorString()));
        const QStringList all = artistsAndTitles(whole);

        CatalogueQuery first;
        // 250 of the 6000 records: sorted on Artist, "Artist 0" and "Artist 1" have 163 records
        // each, so the limit falls inside the second artist's tie.
        first.setRecordLimit(250);
        first.setStatement(sql.arg(db));
        QVERIFY2(first.open(), qPrintable(first.errorString()));
        // The count reports the limited result, not the whole.
        QCOMPARE(first.recordCount(), 250);
        QCOMPARE(artistsAndTitles(first), all.mid(0, 250));
    }
    CatalogueQuery compound;
    compound.setRecordLimit(10);
    compound.setStatement(QStringLiteral("SELECT * FROM %1 UNION SELECT * FROM %1").arg(db));
    QVERIFY(!compound.open());
    // Not interrupted: the refusal comes from the statement's form, not from a stopped run.
    QVERIFY(!compound.wasInterrupted());
}

namespace {

// Closes the connection when a Connection goes out of scope; sqlite3_close accepts a null pointer.
struct SqliteClose {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, SqliteClose>;

Connection openConnection(const QString& path)
{
    sqlite3* db = nullptr;
    // The result code is not checked here; exec() treats a null handle as a failure.
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    return Connection(db);
}

bool exec(const Connection& db, const char* sql)
{
    // A null connection counts as a failure.
    return db && sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

QStringList entries(const QString& folder)
{
    // Hidden and system entries are listed too, so a log, an index or a journal beside the
    // catalogue would show.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

// A catalogue in the write-ahead-log mode is read without writing anything: no log and no
// index are made beside it (also where the folder may not be written), and the changes in
// the log of a program that has it open are read as well.
void TestCatalogueQuery::walCatalogues_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("expected"); // the titles of volume A; empty: it fails
    QTest::addColumn<QStringList>("message");  // every part must appear (%1: the catalogue)

    const QStringList inFile{QStringLiteral("Morning"), QStringLiteral("Evening")};
    QTest::newRow("no program has it open") << "closed" << inFile << QStringList();
    QTest::newRow("in a folder that may not be written") << "read-only folder" << inFile << QStringList();
    QTest::newRow("a program has changes in its log")
        << "writer" << (inFile + QStringList{QStringLiteral("From the log")}) << QStringList();
    QTest::newRow("a log without its index")
        << "log without index" << QStringList()
        << QStringList{"Cannot open the catalogue '%1'", "its write-ahead log '%1-wal'", "'%1-shm' is missing",
                       "tarnwick-scan"};
}

void TestCatalogueQuery::walCatalogues()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString db = dir.filePath(QStringLiteral("data.db"));
    QVERIFY(QFile::copy(m_db, db));
    QVERIFY(exec(openConnection(db), "PRAGMA journal_mode=WAL")); // closed: log and index go

    Connection writer;
    if (setup == QLatin1String("writer") || setup == QLatin1String("log without index")) {
        // The writer stays open to the end of the test, which keeps its log in place.
        writer = openConnection(db);
        // With automatic checkpoints off, the inserted record stays in the -wal file instead of
        // moving into data.db.
        QVERIFY(exec(writer, "PRAGMA wal_autocheckpoint=0; INSERT INTO data (Volume, Disk, Title) VALUES "
                             "('A', '9', 'From the log')"));
        QVERIFY(QFileInfo(db + QStringLiteral("-wal")).size() > 0);
    }
    if (setup == QLatin1String("log without index")) {
        // The catalogue and its log are copied without the -shm index into a folder of their own;
        // the open writer keeps its files where they are.
        const QString copy = dir.filePath(QStringLiteral("copy"));
        QVERIFY(QDir().mkpath(copy));
        QVERIFY(QFile::copy(db, copy + QStringLiteral("/data.db")));
        QVERIFY(QFile::copy(db + QStringLiteral("-wal"), copy + QStringLiteral("/data.db-wal")));
        db = copy + QStringLiteral("/data.db");
    }
    const QString folder = QFileInfo(db).absolutePath();
    // The owner may read and enter the folder but not create files in it.
    if (setup == QLatin1String("read-only folder"))
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // Listing and digest are taken after the setup, so only the query's effect is compared.
    const QStringList before = entries(folder);
    const QByteArray digest = test::fileDigest(db);

    CatalogueQuery query;
    query.setStatement(QStringLiteral("SELECT Title FROM \"%1\" WHERE Volume=\"A\" ORDER BY Disk").arg(db));
    const bool opened = query.open();
    const QStringList titles = opened ? rows(query) : QStringList();
    const QString error = query.errorString();
    query.close();
    // Write permission is given back before any check can return early, so the temporary folder
    // can be removed.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // An empty expected list means the open must fail.
    QCOMPARE(opened, !expected.isEmpty());
    QCOMPARE(titles, expected);
    for (const QString& part : std::as_const(message))
        QVERIFY2(error.contains(QString(part).replace(QLatin1String("%1"), db)), qPrintable(error));
    QCOMPARE(entries(folder), before);
    QCOMPARE(test::fileDigest(db), digest);
}

// Many statements over the same catalogue at once, as the window runs its volume list, its
// records and their count: none is refused because another is opening it.
void TestCatalogueQuery::walCatalogueReadByManyAtOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("data.db"));
    QVERIFY(QFile::copy(m_db, db));
    QVERIFY(exec(openConnection(db), "PRAGMA journal_mode=WAL"));
    for (int round = 0; round < 10; ++round) {
        // Twelve queries are all started before any is opened, so their openings of the file
        // overlap; this is repeated over ten rounds.
        std::vector<std::unique_ptr<CatalogueQuery>> queries;
        for (int i = 0; i < 12; ++i) {
            queries.push_back(std::make_unique<CatalogueQuery>());
            queries.back()->setStatement(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(db));
            QVERIFY2(queries.back()->start(), qPrintable(queries.back()->errorString()));
        }
        for (const auto& query : queries) {
            QVERIFY2(query->open(), qPrintable(query->errorString()));
            // Every query counts all nine records.
            QCOMPARE(query->textAt(0), QStringLiteral("9"));
        }
    }
    // After every round's queries are gone, only the catalogue is left: no log or index stays
    // beside it.
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("data.db")});
}

// A catalogue that another program holds locked (writing it) is waited for, as long as the
// scanner waits; then the statement fails and says why.
void TestCatalogueQuery::lockedCatalogueIsWaitedFor_data()
{
    QTest::addColumn<bool>("letGo"); // the other program lets go in a moment
    QTest::newRow("let go in a moment") << true;
    QTest::newRow("held throughout") << false;
}

void TestCatalogueQuery::lockedCatalogueIsWaitedFor()
{
    QFETCH(bool, letGo);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("data.db"));
    QVERIFY(QFile::copy(m_db, db));
    Connection other = openConnection(db);
    // The exclusive transaction holds the lock, and its uncommitted record would make a tenth.
    QVERIFY(exec(other, "BEGIN EXCLUSIVE; INSERT INTO data (Volume, Title) VALUES ('A', 'written')"));
    std::thread release;
    if (letGo)
        release = std::thread([&other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            exec(other, "ROLLBACK");
        });

    CatalogueQuery query;
    query.setStatement(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(db));
    const bool opened = query.open();
    // Joined before the checks so that other is no longer used from the second thread.
    if (release.joinable())
        release.join();
    // The open succeeds only if the lock went away within the wait.
    QCOMPARE(opened, letGo);
    if (letGo)
        QCOMPARE(query.textAt(0), QStringLiteral("9"));
    else
        QVERIFY2(query.errorString() ==
                     QStringLiteral("Cannot open the catalogue '%1': another program is using it (database is locked)")
                         .arg(db),
                 qPrintable(query.errorString()));
}

// A write that was cut off (a scan killed during its commit) left its journal; only a
// program that may write can roll it back. The program says so, and changes nothing.
void TestCatalogueQuery::cutOffWriteIsNamed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("source.db"));
    QVERIFY(QFile::copy(m_db, source));
    const QString folder = dir.filePath(QStringLiteral("cut"));
    QVERIFY(QDir().mkpath(folder));
    const QString db = folder + QStringLiteral("/data.db");
    QString error;
    // Leaves data.db with the journal of an unfinished write beside it.
    QVERIFY2(test::copyWithCutOffWrite(source, db, &error), qPrintable(error));
    const QByteArray digest = test::fileDigest(db);
    // Digests of both files, to show the failed open changed neither.
    const QByteArray journal = test::fileDigest(db + QStringLiteral("-journal"));

    CatalogueQuery query;
    query.setStatement(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(db));
    QVERIFY(!query.open());
    for (const QString& part : {QStringLiteral("Cannot open the catalogue '%1': a write to it was cut off"),
                                QStringLiteral("its journal '%1-journal'"), QStringLiteral("run tarnwick-scan")})
        QVERIFY2(query.errorString().contains(part.arg(db)), qPrintable(query.errorString()));
    QCOMPARE(test::fileDigest(db), digest);
    QCOMPARE(test::fileDigest(db + QStringLiteral("-journal")), journal);
    // No other file has appeared in the folder.
    QCOMPARE(entries(folder), (QStringList{QStringLiteral("data.db"), QStringLiteral("data.db-journal")}));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestCatalogueQuery)
#include "tst_cataloguequery.moc"
