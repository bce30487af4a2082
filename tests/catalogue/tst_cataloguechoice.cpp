// The window's catalogue choice without the window: switching catalogues, the lists and
// the composed statement follow the active database.
#include "catalogue/CatalogueChoice.h"
#include "catalogue/CatalogueQuery.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace tarnwick;

// Each test builds a CatalogueQuery and a string for the active path, hands both to a
// CatalogueChoice and checks afterwards what the choice did to them.
class TestCatalogueChoice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void switchKeepsOldCatalogueWhenNewOneIsRefused_data();
    void switchKeepsOldCatalogueWhenNewOneIsRefused();
    void listsAndStatementFollowTheActiveCatalogue();
    void volumesInTheBackground_data();
    void volumesInTheBackground();
};

void TestCatalogueChoice::switchKeepsOldCatalogueWhenNewOneIsRefused_data()
{
    // An empty value writes no file, so the switch goes to a path that does not exist.
    QTest::addColumn<QByteArray>("content"); // of the file switched to; empty: no file
    QTest::newRow("missing file") << QByteArray();
    QTest::newRow("not a database") << QByteArray("this is no catalogue at all, just some text\n");
    // "other" is a marker, not content: the test makes a real SQLite file whose one table has none
    // of the catalogue's fields.
    QTest::newRow("a database of something else") << QByteArray("other");
}

void TestCatalogueChoice::switchKeepsOldCatalogueWhenNewOneIsRefused()
{
    QFETCH(QByteArray, content);
    const test::TempCatalogue first({{"A", "1", "x", "y"}});
    QVERIFY(first.isValid());
    CatalogueQuery query;
    QString active;
    CatalogueChoice choice(query, active);
    QStringList entries;
    QString error;
    // The active string starts empty and holds the catalogue's path after the switch, so the
    // choice writes into the string it was given.
    QVERIFY2(choice.switchTo(first.path(), &entries, &error), qPrintable(error));
    QCOMPARE(active, first.path());
    // The list opens with the "All Volumes" entry, then the volume names read from the catalogue.
    QCOMPARE(entries, QStringList({"All Volumes", "A"}));

    QTemporaryDir other;
    const QString broken = other.filePath(QStringLiteral("data.db"));
    if (content == "other") {
        sqlite3* db = nullptr;
        QVERIFY(sqlite3_open(QFile::encodeName(broken).constData(), &db) == SQLITE_OK);
        QVERIFY(sqlite3_exec(db, "CREATE TABLE data(x); INSERT INTO data VALUES(1)", nullptr, nullptr, nullptr) ==
                SQLITE_OK);
        sqlite3_close(db);
    } else if (!content.isEmpty()) {
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Pre-filled so that the test can see a refused switch leaves the caller's list as it was.
    QStringList untouched{QStringLiteral("keep")};
    QVERIFY(!choice.switchTo(broken, &untouched, &error));
    QVERIFY2(error.contains(broken), qPrintable(error));
    QCOMPARE(active, first.path());
    QCOMPARE(query.databaseFolder(), first.folder());
    QCOMPARE(untouched, QStringList({"keep"}));
    QVERIFY(choice.volumes(&entries, &error)); // the old catalogue still reads

    // Without its volume list (a run that needs none) the file is refused all the same,
    // in the same words, and the active catalogue stays.
    QString unlisted;
    // With a null list pointer the file is still checked and refused.
    QVERIFY(!choice.switchTo(broken, nullptr, &unlisted));
    QCOMPARE(unlisted, error);
    QCOMPARE(active, first.path());
    QCOMPARE(query.databaseFolder(), first.folder());
    QVERIFY2(choice.switchTo(first.path(), nullptr, &error), qPrintable(error));
    // readable() reports on the catalogue now active, here the first one again.
    QVERIFY2(choice.readable(&error), qPrintable(error));
}

void TestCatalogueChoice::listsAndStatementFollowTheActiveCatalogue()
{
    // The quotes in the volume name must not break the disk lookup; its disks come back in order
    // 1, 2 although written as 2, 1.
    const test::TempCatalogue catalogue(
        {{"Live \"Unplugged\"", "2", "a", "t"}, {"Live \"Unplugged\"", "1", "b", "t"}, {"B", "1", "c", "t"}});
    CatalogueQuery query;
    QString active = catalogue.path();
    CatalogueChoice choice(query, active);
    QCOMPARE(choice.caption(), QStringLiteral(" [Active Database: ") + catalogue.path() + u']');
    QStringList disks;
    QString error;
    QVERIFY2(choice.disks(QStringLiteral("Live \"Unplugged\""), &disks, &error), qPrintable(error));
    QCOMPARE(disks, QStringList({"All Disks", "1", "2"}));
    statements::Choice pick;
    pick.allVolumes = false;
    pick.volume = QStringLiteral("B");
    // Only the chosen volume's clause appears: pick.volume becomes a double-quoted literal and the
    // catalogue path the double-quoted table name.
    QCOMPARE(choice.composed(pick), QStringLiteral("SELECT Volume,Disk,Artist,Title FROM \"") + catalogue.path() +
                                        QStringLiteral("\" WHERE Volume=\"B\" ORDER BY Artist"));
}

// The volume list read in the background gives what volumes() gives; a catalogue that
// cannot be read is refused at once, before any record is waited for, with the same
// message as volumes().
void TestCatalogueChoice::volumesInTheBackground_data()
{
    // "missing" and "other" are markers for a path with no file and for a SQLite file without the
    // catalogue's fields; any other text is written as the file.
    QTest::addColumn<QByteArray>("content"); // of the catalogue; empty: tracks
    QTest::newRow("tracks") << QByteArray();
    QTest::newRow("missing file") << QByteArray("missing");
    QTest::newRow("not a database") << QByteArray("this is no catalogue at all, just some text\n");
    QTest::newRow("no Volume field") << QByteArray("other");
}

void TestCatalogueChoice::volumesInTheBackground()
{
    QFETCH(QByteArray, content);
    QList<test::TrackRow> rows;
    // 3000 records over volumes V000 to V249 (i % 250, three digits): 250 distinct names, twelve
    // records each, so the list has 250 names plus the "All Volumes" entry, 251 in all.
    for (int i = 0; i < 3000; ++i)
        rows.append({QStringLiteral("V%1").arg(i % 250, 3, 10, QChar(u'0')), QStringLiteral("1"), "a", "t"});
    const test::TempCatalogue catalogue(rows);
    QVERIFY(catalogue.isValid());
    QString path = catalogue.path();
    QTemporaryDir other;
    if (content == "missing") {
        path = other.filePath(QStringLiteral("gone.db"));
    } else if (content == "other") {
        path = other.filePath(QStringLiteral("data.db"));
        sqlite3* db = nullptr;
        QVERIFY(sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK);
        QVERIFY(sqlite3_exec(db, "CREATE TABLE data(x); INSERT INTO data VALUES(1)", nullptr, nullptr, nullptr) ==
                SQLITE_OK);
        sqlite3_close(db);
    } else if (!content.isEmpty()) {
        path = other.filePath(QStringLiteral("data.db"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    CatalogueQuery query;
    QString active = path;
    CatalogueChoice choice(query, active);
    QStringList expected;
    QString expectedError;
    // The synchronous list and its error are the reference the background read is compared with.
    const bool readable = choice.volumes(&expected, &expectedError);
    QCOMPARE(readable, content.isEmpty());

    QString error;
    // startVolumes succeeds only for a readable catalogue and then leaves a read pending; a
    // refused one gives volumes()'s message at once with nothing pending.
    QCOMPARE(choice.startVolumes(&error), readable);
    QCOMPARE(choice.volumesPending(), readable);
    QCOMPARE(error, expectedError);
    if (!readable) {
        QVERIFY2(error.contains(path), qPrintable(error));
        return;
    }
    QStringList entries;
    // takeVolumes hands over the background list and clears the pending state, as the check after
    // it shows.
    QVERIFY(choice.takeVolumes(&entries, &error));
    QCOMPARE(entries.size(), 251);
    QCOMPARE(entries, expected);
    QVERIFY(!choice.volumesPending());
}

QTEST_MAIN(TestCatalogueChoice)
#include "tst_cataloguechoice.moc"
