// The window's catalogue choice without the window: switching catalogues, the lists and
// the composed statement follow the active database.
#include "catalogue/CatalogueChoice.h"
#include "catalogue/CatalogueQuery.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTest>

#include <sqlite3.h>

using namespace tarnwick;

class TestCatalogueChoice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void switchKeepsOldCatalogueWhenNewOneIsRefused_data();
    void switchKeepsOldCatalogueWhenNewOneIsRefused();
    void listsAndStatementFollowTheActiveCatalogue();
};

void TestCatalogueChoice::switchKeepsOldCatalogueWhenNewOneIsRefused_data()
{
    QTest::addColumn<QByteArray>("content"); // of the file switched to; empty: no file
    QTest::newRow("missing file") << QByteArray();
    QTest::newRow("not a database") << QByteArray("this is no catalogue at all, just some text\n");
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
    QVERIFY2(choice.switchTo(first.path(), &entries, &error), qPrintable(error));
    QCOMPARE(active, first.path());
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
    QStringList untouched{QStringLiteral("keep")};
    QVERIFY(!choice.switchTo(broken, &untouched, &error));
    QVERIFY2(error.contains(broken), qPrintable(error));
    QCOMPARE(active, first.path());
    QCOMPARE(query.databaseFolder(), first.folder());
    QCOMPARE(untouched, QStringList({"keep"}));
    QVERIFY(choice.volumes(&entries, &error)); // the old catalogue still reads
}

void TestCatalogueChoice::listsAndStatementFollowTheActiveCatalogue()
{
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
    QCOMPARE(choice.composed(pick), QStringLiteral("SELECT Volume,Disk,Artist,Title FROM \"") + catalogue.path() +
                                        QStringLiteral("\" WHERE Volume=\"B\" ORDER BY Artist"));
}

QTEST_MAIN(TestCatalogueChoice)
#include "tst_cataloguechoice.moc"
