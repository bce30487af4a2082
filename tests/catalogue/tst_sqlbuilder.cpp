// Statements composed field by field: the worked sequence of adds, undo and delete,
// sorted lists without duplicates, the comparisons offered, and statements that run.
#include "catalogue/CatalogueQuery.h"
#include "catalogue/SqlBuilder.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace tarnwick;
using Match = SqlBuilder::Match;

// Qt Test runs each private slot as one test case, and runs a slot ending in _data first to supply
// the rows for the slot of the same name without it.
class TestSqlBuilder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void workedSequence();
    void conditionTexts_data();
    void conditionTexts();
    void listsStaySortedWithoutDuplicates();
    void deleteFindsWhatAddAdded();
    void fieldsOfferedByName();
    void comparisonsFollowTheField_data();
    void comparisonsFollowTheField();
    void orderWithoutConditionHasNoWhere();
    void builtStatementsRun();
};

// Each step continues from the one before, with D the database path.
void TestSqlBuilder::workedSequence()
{
    // The path goes into FROM between double quotes, so every expected statement below starts with
    // SELECT * FROM and the quoted path.
    const QString d = QStringLiteral("/music/data.db");
    SqlBuilder b;
    // An empty last argument adds no order field, so the statement ends after WHERE. upper() on
    // both sides makes = ignore letter case.
    b.add("Artist", "=", "X", Match::Contains, "");
    QCOMPARE(b.statement(d), QStringLiteral("SELECT * FROM \"/music/data.db\" WHERE ((upper(Artist) = upper(\"X\")))"));
    // With LIKE and Contains the value gets % on both ends (Y becomes %Y%), and Artist becomes the
    // only order field, giving ORDER BY Artist.
    b.add("Title", "LIKE", "Y", Match::Contains, "Artist");
    const QString second = QStringLiteral("SELECT * FROM \"/music/data.db\" WHERE ((upper(Artist) = upper(\"X\")) AND "
                                          "(upper(Title) LIKE upper(\"%Y%\"))) ORDER BY Artist");
    QCOMPARE(b.statement(d), second);
    // Filesize with > is written without upper() or quotes. Its condition comes before the Artist
    // one, which matches a plain text sort of the condition strings ('F' sorts before 'u'). Disk
    // is added to the order fields after Artist.
    b.add("Filesize", ">", "4096", Match::Contains, "Disk");
    QCOMPARE(b.statement(d),
             QStringLiteral("SELECT * FROM \"/music/data.db\" WHERE ((Filesize >  4096) AND (upper(Artist) = "
                            "upper(\"X\")) AND (upper(Title) LIKE upper(\"%Y%\"))) ORDER BY Artist,Disk"));
    // undo takes back the whole last add, both its condition and its order field, so the second
    // statement returns.
    b.undo();
    QCOMPARE(b.statement(d), second);
    b.undo(); // one step deep: nothing more to take back
    QCOMPARE(b.statement(d), second);
    // remove must name the same field, comparison, value and match mode as the add. Artist stays
    // in ORDER BY because this remove names no order field.
    b.remove("Artist", "=", "X", Match::Contains, "");
    QCOMPARE(b.statement(d), QStringLiteral("SELECT * FROM \"/music/data.db\" WHERE ((upper(Title) LIKE "
                                            "upper(\"%Y%\"))) ORDER BY Artist"));
    // clear empties both lists. With neither conditions nor order fields, statement returns an
    // empty string rather than a bare SELECT.
    b.clear();
    QCOMPARE(b.statement(d), QString());
}

// match holds the numeric value of a Match mode. The rows show that 1 gives X% (starts with) and 2
// gives %X (ends with).
void TestSqlBuilder::conditionTexts_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("comparison");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("match");
    QTest::addColumn<QString>("expected");
    QTest::newRow("starts with") << "Artist"
                                 << "LIKE"
                                 << "X" << 1 << "(upper(Artist) LIKE upper(\"X%\"))";
    QTest::newRow("ends with") << "Artist"
                               << "LIKE"
                               << "X" << 2 << "(upper(Artist) LIKE upper(\"%X\"))";
    // Bitrate holds numbers but still gets the text form, with upper() on both sides and the value
    // quoted.
    QTest::newRow("a number field compared as text") << "Bitrate"
                                                     << "="
                                                     << "128" << 0 << "(upper(Bitrate) = upper(\"128\"))";
    // The field name is matched with letter case, so lower-case filesize does not get the numeric
    // form that Filesize gets.
    QTest::newRow("filesize, other case, is text") << "filesize"
                                                   << "="
                                                   << "5" << 0 << "(upper(filesize) = upper(\"5\"))";
    // The value is put in exactly as typed, leading and trailing blanks and inner quotes included.
    QTest::newRow("value as typed, quotes too") << "Title"
                                                << "<>"
                                                << " say \"hi\" " << 0 << "(upper(Title) <> upper(\" say \"hi\" \"))";
}

void TestSqlBuilder::conditionTexts()
{
    QFETCH(QString, field);
    QFETCH(QString, comparison);
    QFETCH(QString, value);
    QFETCH(int, match);
    QFETCH(QString, expected);
    SqlBuilder b;
    // The order field is empty, so only the condition list is checked.
    b.add(field, comparison, value, Match(match), "");
    QCOMPARE(b.conditions(), QStringList{expected});
}

// The same condition twice, also in other letter case, is one entry, which a following
// undo removes altogether; fields sort alphabetically whatever the order of adding.
void TestSqlBuilder::listsStaySortedWithoutDuplicates()
{
    SqlBuilder b;
    b.add("Artist", "=", "abba", Match::Contains, "Title");
    // ABBA matches the stored abba regardless of case and is not stored again; the first spelling
    // is kept. Its order field Artist is still added.
    b.add("Artist", "=", "ABBA", Match::Contains, "Artist");
    QCOMPARE(b.conditions(), QStringList{"(upper(Artist) = upper(\"abba\"))"});
    QCOMPARE(b.orderFields(), (QStringList{"Artist", "Title"}));
    b.undo();
    QVERIFY(b.conditions().isEmpty());
    QCOMPARE(b.orderFields(), QStringList{"Title"});
    b.add("Volume", "=", "b", Match::Contains, "");
    // title matches the stored Title regardless of case, so the order list keeps one entry, in its
    // first spelling.
    b.add("Artist", "=", "a", Match::Contains, "title");
    QCOMPARE(b.conditions(), (QStringList{"(upper(Artist) = upper(\"a\"))", "(upper(Volume) = upper(\"b\"))"}));
    QCOMPARE(b.orderFields(), QStringList{"Title"});
    // Adding nothing changes no list.
    b.add("Artist", "=", "", Match::Contains, "");
    QCOMPARE(b.conditions().size(), 2);
}

void TestSqlBuilder::deleteFindsWhatAddAdded()
{
    SqlBuilder b;
    b.add("Filesize", ">=", "1000", Match::Contains, "");
    b.add("Title", "LIKE", "love", Match::StartsWith, "Disk");
    b.remove("Title", "LIKE", "love", Match::Contains, ""); // another mode: another condition
    QCOMPARE(b.conditions().size(), 2);
    // The order field is matched regardless of case, so disk removes Disk, and the StartsWith mode
    // finds the condition the add made.
    b.remove("Title", "LIKE", "love", Match::StartsWith, "disk");
    b.remove("Filesize", ">=", "1000", Match::Contains, "");
    QVERIFY(b.conditions().isEmpty());
    QVERIFY(b.orderFields().isEmpty());
}

// The catalogue's fields, in the order the field and order boxes list them.
void TestSqlBuilder::fieldsOfferedByName()
{
    // The expected order follows a case-sensitive character sort: FileName comes before Filesize
    // because 'N' sorts before 's'.
    QCOMPARE(SqlBuilder::fields(),
             (QStringList{"Artist", "Bitrate", "Disk", "Duration", "FileName", "Filesize", "Frequency", "ID3Album",
                          "ID3Artist", "ID3Comment", "ID3Title", "ID3Year", "Layer", "Title", "Volume"}));
}

void TestSqlBuilder::comparisonsFollowTheField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("expected");
    // Only the exact name Filesize gets the ordering operators, and it loses LIKE.
    QTest::newRow("Filesize") << "Filesize" << QStringList{"<", "<=", "<>", "=", ">", ">="};
    QTest::newRow("filesize") << "filesize" << QStringList{"<>", "=", "LIKE"};
    QTest::newRow("Artist") << "Artist" << QStringList{"<>", "=", "LIKE"};
    // A name that fields() does not list gets the same three text comparisons as any text field.
    QTest::newRow("typed field") << "Whatever" << QStringList{"<>", "=", "LIKE"};
}

void TestSqlBuilder::comparisonsFollowTheField()
{
    QFETCH(QString, field);
    QFETCH(QStringList, expected);
    QCOMPARE(SqlBuilder::comparisonsFor(field), expected);
}

// With order fields but no condition the WHERE part is left out: "WHERE ()" runs on
// no engine.
void TestSqlBuilder::orderWithoutConditionHasNoWhere()
{
    SqlBuilder b;
    // An empty value adds no condition, but the order field Title is still added.
    b.add("Artist", "=", "", Match::Contains, "Title");
    QCOMPARE(b.statement("D"), QStringLiteral("SELECT * FROM \"D\" ORDER BY Title"));
}

void TestSqlBuilder::builtStatementsRun()
{
    // Each row gives Volume, Disk, Artist and Title, as the queries on Artist, Title and Volume
    // below bear out.
    const test::TempCatalogue catalogue({{"A", "1", "ABBA", "Waterloo"},
                                         {"A", "2", "abba", "SOS"},
                                         {"B", "1", "Queen", "Love of my life"},
                                         {"B", "1", "Björk", "Joga"}});
    QVERIFY(catalogue.isValid());
    // Returns the Title of each result row in result order. When open fails it returns a one-entry
    // list holding the query's error text, so a statement that does not run shows up in the
    // QCOMPARE output.
    auto run = [&](const SqlBuilder& b) {
        CatalogueQuery query;
        query.setStatement(b.statement(catalogue.path()));
        QStringList titles;
        if (!query.open())
            return QStringList{query.errorString()};
        for (; !query.eof(); query.next())
            titles << query.fieldAsText(QStringLiteral("Title"));
        return titles;
    };
    SqlBuilder b;
    // Abba matches both ABBA and abba through upper(). ORDER BY Title puts SOS before Waterloo.
    b.add("Artist", "=", "Abba", Match::Contains, "Title");
    QCOMPARE(run(b), (QStringList{"SOS", "Waterloo"}));
    b.clear();
    b.add("Title", "LIKE", "lo", Match::Contains, "");
    b.add("Volume", "=", "b", Match::Contains, "");
    // The two conditions are joined with AND: %lo% matches both Waterloo and Love of my life, but
    // only the latter is on volume B.
    QCOMPARE(run(b), QStringList{"Love of my life"});
    b.clear();
    b.add("Artist", "=", "BJÖRK", Match::Contains, ""); // upper() knows more than ASCII
    QCOMPARE(run(b), QStringList{"Joga"});
    b.clear();
    b.add("Artist", "=", "", Match::Contains, "Artist");
    // With no condition there is no WHERE, and all four rows come back.
    QCOMPARE(run(b).size(), 4);
}

// Builds a main that runs every private slot without a GUI application object.
QTEST_GUILESS_MAIN(TestSqlBuilder)
#include "tst_sqlbuilder.moc"
