// The statements the main window composes, to the character, and the volume and disk
// lists read through them from real catalogue files.
#include "catalogue/CatalogueLists.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/Statements.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace tarnwick;
using statements::Choice;

// Each case compares statement text character for character, or reads volume and disk lists from a
// temporary catalogue file.
class TestStatements : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void texts_data();
    void texts();
    void composed_data();
    void composed();
    void volumeList();
    void diskList_data();
    void diskList();
    void quoteInVolumeName();
    void listFailureKeepsEntries();
};

void TestStatements::texts_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    const QString db = QStringLiteral("/home/u/cat/data.db");

    // The initial statement selects every column, ordered by Artist.
    QTest::newRow("initial") << statements::initialStatement(db)
                             << QStringLiteral("SELECT * FROM \"/home/u/cat/data.db\" ORDER BY Artist");
    // DISTINCT lists each volume once, sorted.
    QTest::newRow("volume") << statements::volumeStatement(db)
                            << QStringLiteral("SELECT DISTINCT Volume FROM \"/home/u/cat/data.db\" ORDER BY Volume");
    QTest::newRow("disk") << statements::diskStatement(db, QStringLiteral("Rock"))
                          << QStringLiteral("SELECT Volume,Disk,Artist,Title FROM \"/home/u/cat/data.db\" "
                                            "WHERE Volume=\"Rock\" ORDER BY Volume,Disk");
    // A double quote inside the volume is written twice within the quoted literal: The "Best" Of
    // becomes "The ""Best"" Of".
    QTest::newRow("disk, quote in volume")
        << statements::diskStatement(db, QStringLiteral("The \"Best\" Of"))
        << QStringLiteral("SELECT Volume,Disk,Artist,Title FROM \"/home/u/cat/data.db\" "
                          "WHERE Volume=\"The \"\"Best\"\" Of\" ORDER BY Volume,Disk");
    // The catalogue path gets the same doubling, so a quote in a file name cannot end the FROM
    // literal early.
    QTest::newRow("quote in path") << statements::initialStatement(QStringLiteral("/m/\"x\".db"))
                                   << QStringLiteral("SELECT * FROM \"/m/\"\"x\"\".db\" ORDER BY Artist");
    // An empty text still yields a pair of quotes.
    QTest::newRow("quoted, empty") << statements::quoted(QString()) << QStringLiteral("\"\"");
    // Two quotes give six characters: the outer pair, plus each inner quote doubled.
    QTest::newRow("quoted, only quotes") << statements::quoted(QStringLiteral("\"\""))
                                         << QStringLiteral("\"\"\"\"\"\"");
}

void TestStatements::texts()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TestStatements::composed_data()
{
    QTest::addColumn<bool>("allVolumes");
    QTest::addColumn<QString>("volume");
    QTest::addColumn<bool>("allDisks");
    QTest::addColumn<QString>("disk");
    QTest::addColumn<bool>("sort");
    QTest::addColumn<QString>("expected");
    // Every expected statement starts with this SELECT of four columns. Only WHERE and ORDER BY
    // change from row to row.
    const QString base = QStringLiteral("SELECT Volume,Disk,Artist,Title FROM \"/c/data.db\"");

    // With all volumes there is no WHERE, and sort adds nothing but ORDER BY Artist.
    QTest::newRow("all volumes") << true << "" << true << "" << false << base;
    QTest::newRow("all volumes, sorted") << true << "" << true << "" << true << base + " ORDER BY Artist";
    // The disk list's choice does not count while all volumes are listed.
    QTest::newRow("all volumes, a disk chosen") << true << "Rock" << false << "2" << false << base;
    QTest::newRow("one volume") << false << "Rock" << true << "" << false << base + " WHERE Volume=\"Rock\"";
    QTest::newRow("one volume, sorted") << false << "Rock" << true << "" << true
                                        << base + " WHERE Volume=\"Rock\" ORDER BY Artist";
    // The disk is added with AND only when one volume is chosen and allDisks is false.
    QTest::newRow("one disk") << false << "Rock" << false << "2" << false
                              << base + " WHERE Volume=\"Rock\" AND Disk=\"2\"";
    QTest::newRow("one disk, sorted") << false << "Rock" << false << "2" << true
                                      << base + " WHERE Volume=\"Rock\" AND Disk=\"2\" ORDER BY Artist";
    // Both the volume and the disk are quoted with doubling: the disk "2" becomes """2""".
    QTest::newRow("quotes doubled") << false << "Live \"Unplugged\"" << false << "\"2\"" << false
                                    << base + " WHERE Volume=\"Live \"\"Unplugged\"\"\" AND Disk=\"\"\"2\"\"\"";
    // allVolumes false with an empty volume still writes the condition Volume="" rather than
    // leaving WHERE out.
    QTest::newRow("typed empty volume") << false << "" << true << "" << false << base + " WHERE Volume=\"\"";
}

void TestStatements::composed()
{
    QFETCH(bool, allVolumes);
    QFETCH(QString, volume);
    QFETCH(bool, allDisks);
    QFETCH(QString, disk);
    QFETCH(bool, sort);
    QFETCH(QString, expected);
    // Choice takes its members in the same order as the data columns: allVolumes, volume,
    // allDisks, disk, sort.
    const Choice choice{allVolumes, volume, allDisks, disk, sort};
    QCOMPARE(statements::composedStatement(QStringLiteral("/c/data.db"), choice), expected);
}

void TestStatements::volumeList()
{
    const test::TempCatalogue cat({{"C", "1", "x", "t1"},
                                   {"A", "1", "x", "t2"},
                                   {"B", "2", "y", "t3"},
                                   {"A", "2", "z", "t4"},
                                   {"C", "1", "z", "t5"}});
    QVERIFY2(cat.isValid(), qPrintable(cat.error()));
    CatalogueQuery query;
    // The list starts with a stale entry, to show that readVolumeList replaces the list rather
    // than appending to it.
    QStringList entries{QStringLiteral("stale")};
    QVERIFY2(readVolumeList(query, cat.path(), &entries), qPrintable(query.errorString()));
    // The All Volumes item comes first, then each distinct volume once, in sorted order.
    QCOMPARE(entries, (QStringList{"All Volumes", "A", "B", "C"}));
    // cdCountText gets the entry count without the All Volumes item, 4 - 1 = 3. The expected text
    // keeps a blank on each side.
    QCOMPARE(cdCountText(int(entries.size() - 1)), QStringLiteral(" Number of CD's: 3 "));
}

void TestStatements::diskList_data()
{
    QTest::addColumn<QList<test::TrackRow>>("rows");
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QStringList>("expected");

    // Only volume A's rows count: disks 2, 1, 2 and 3 give 1, 2, 3 after All Disks, and volume B's
    // disk 9 is left out.
    QTest::newRow("disks 2,1,2,3") << QList<test::TrackRow>{{"A", "2", "a", "1"},
                                                            {"A", "1", "a", "2"},
                                                            {"B", "9", "a", "3"},
                                                            {"A", "2", "a", "4"},
                                                            {"A", "3", "a", "5"}}
                                   << "A" << QStringList{"All Disks", "1", "2", "3"};
    // Disks are texts: "10" sorts before "2", and "2" and "02" are different disks.
    QTest::newRow("text order") << QList<test::TrackRow>{{"A", "2", "a", "1"},
                                                         {"A", "10", "a", "2"},
                                                         {"A", "02", "a", "3"},
                                                         {"A", "10", "a", "4"}}
                                << "A" << QStringList{"All Disks", "02", "10", "2"};
    // Rows with a null disk give one empty entry after All Disks.
    QTest::newRow("no disk") << QList<test::TrackRow>{{"A", QString(), "a", "1"}, {"A", QString(), "a", "2"}} << "A"
                             << QStringList{"All Disks", ""};
    // A volume without rows still reads successfully and gives only All Disks.
    QTest::newRow("unknown volume") << QList<test::TrackRow>{{"A", "1", "a", "1"}} << "Z" << QStringList{"All Disks"};
    // The volume is matched with letter case: rock does not find Rock.
    QTest::newRow("volume as typed") << QList<test::TrackRow>{{"Rock", "1", "a", "1"}} << "rock"
                                     << QStringList{"All Disks"};
}

void TestStatements::diskList()
{
    QFETCH(QList<test::TrackRow>, rows);
    QFETCH(QString, volume);
    QFETCH(QStringList, expected);
    const test::TempCatalogue cat(rows);
    QVERIFY2(cat.isValid(), qPrintable(cat.error()));
    CatalogueQuery query;
    QStringList entries;
    // readDiskList returns false on failure. The query's error text is then printed with the
    // failed check.
    QVERIFY2(readDiskList(query, cat.path(), volume, &entries), qPrintable(query.errorString()));
    QCOMPARE(entries, expected);
}

// A volume whose name holds double quotes lists its disks and its tracks; so does a
// catalogue whose path holds one.
void TestStatements::quoteInVolumeName()
{
    const QString live = QStringLiteral("Live \"Unplugged\"");
    const QString best = QStringLiteral("The \"Best\" Of");
    // Besides the quoted volume names, the artists hold non-ASCII letters and the file name holds
    // double quotes.
    const test::TempCatalogue cat({{live, "2", "Foxes", "One"},
                                   {best, "1", "Foxes", "Two"},
                                   {live, "1", "Émilie", "Three"},
                                   {live, "2", "Ørjan", "Four"},
                                   {best, "3", "Ørjan", "Five"}},
                                  QStringLiteral("my \"music\".db"));
    QVERIFY2(cat.isValid(), qPrintable(cat.error()));
    CatalogueQuery query;
    QStringList entries;
    QVERIFY2(readVolumeList(query, cat.path(), &entries), qPrintable(query.errorString()));
    // Volumes sort as text, and 'L' sorts before 'T', so the live volume is listed first.
    QCOMPARE(entries, (QStringList{"All Volumes", live, best}));
    // The same query object is reused, and each read replaces the entries.
    QVERIFY2(readDiskList(query, cat.path(), best, &entries), qPrintable(query.errorString()));
    QCOMPARE(entries, (QStringList{"All Disks", "1", "3"}));
    QVERIFY2(readDiskList(query, cat.path(), live, &entries), qPrintable(query.errorString()));
    QCOMPARE(entries, (QStringList{"All Disks", "1", "2"}));

    // One volume, disk 2, sorted by Artist: One (Foxes) and Four (Ørjan) are the live volume's
    // disk 2 tracks, and Foxes sorts before Ørjan.
    query.setStatement(statements::composedStatement(cat.path(), Choice{false, live, false, "2", true}));
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    QStringList titles;
    for (; !query.eof(); query.next())
        titles.append(query.fieldAsText(QStringLiteral("Title")));
    QCOMPARE(titles, (QStringList{"One", "Four"}));

    // The same statement without the doubling is not even valid.
    query.setStatement(QStringLiteral("SELECT Volume,Disk,Artist,Title FROM \"") + cat.path() +
                       QStringLiteral("\" WHERE Volume=\"") + live + u'"');
    // Left undoubled, the inner quote ends the literal early, and open fails.
    QVERIFY(!query.open());
}

void TestStatements::listFailureKeepsEntries()
{
    const test::TempCatalogue cat({{"A", "1", "a", "1"}});
    QVERIFY2(cat.isValid(), qPrintable(cat.error()));
    CatalogueQuery query;
    QStringList entries{QStringLiteral("kept")};
    // missing.db sits in the catalogue's own folder, which exists, so only the file is absent.
    const QString missing = cat.folder() + QStringLiteral("/missing.db");
    QVERIFY(!readVolumeList(query, missing, &entries));
    // The error text names the path that could not be read.
    QVERIFY2(query.errorString().contains(missing), qPrintable(query.errorString()));
    QVERIFY(!readDiskList(query, missing, QStringLiteral("A"), &entries));
    // After both failed reads the entries keep their earlier content.
    QCOMPARE(entries, QStringList{QStringLiteral("kept")});
}

QTEST_GUILESS_MAIN(TestStatements)
#include "tst_statements.moc"
