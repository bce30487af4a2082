// The saved statements in sql.ini: the rules of profile files, the order of the
// section, rewriting in one step, and where the file lives.
#include "catalogue/SavedStatements.h"
#include "core/settings/Registry.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tarnwick;

namespace {
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}
} // namespace

class TestSavedStatements : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void readsProfileFileRules_data();
    void readsProfileFileRules();
    void writeReplacesInPlaceAndAppendsNewNames();
    void writeKeepsOtherLinesAndMakesTheSection();
    void rewriteKeepsOnlyTheStatementsAndRemovesAnEmptyFile();
    void failedWriteLeavesTheFileAsItWas();
    void unwritableFileIsNamed();
    void readOnlyFileIsNotWritten();
    void namesThatWouldNotReadBackAreRefused_data();
    void namesThatWouldNotReadBackAreRefused();
    void statementsReadBackAsSaved_data();
    void statementsReadBackAsSaved();
    void saveRemovesOnlyItsOwnStaleTemporaries();
    void place_data();
    void place();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestSavedStatements::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("sql.ini"));
}

void TestSavedStatements::readsProfileFileRules_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("expected"); // name, statement, name, statement...

    QTest::newRow("no file") << QByteArray() << QStringList();
    QTest::newRow("file order, first = splits") << QByteArray("[Queries]\nB=SELECT * FROM t WHERE a=1\nA=SELECT 2\n")
                                                << QStringList{"B", "SELECT * FROM t WHERE a=1", "A", "SELECT 2"};
    QTest::newRow("section in any case, blanks around")
        << QByteArray("[queries]\n  One  =  SELECT 1  \r\n") << QStringList{"One", "SELECT 1"};
    QTest::newRow("quoted values lose their quotes")
        << QByteArray("[Queries]\nd=\"SELECT \"\"x\"\"\"\ns='SELECT 1'\nhalf=\"SELECT 2\n")
        << QStringList{"d", "SELECT \"\"x\"\"", "s", "SELECT 1", "half", "\"SELECT 2"};
    QTest::newRow("empty statements skipped, comments and other sections ignored")
        << QByteArray("; saved\n[Other]\nX=SELECT 9\n[Queries]\nEmpty=\n;Y=SELECT 8\nZ=SELECT 7\n")
        << QStringList{"Z", "SELECT 7"};
    QTest::newRow("a repeated name reads the first statement")
        << QByteArray("[Queries]\nq=first\nQ=second\n") << QStringList{"q", "first", "Q", "first"};
    QTest::newRow("a line in a Latin code page")
        << QByteArray("[Queries]\nCaf\xe9=SELECT 1\n") << QStringList{QStringLiteral("Caf\u00e9"), "SELECT 1"};
    QTest::newRow("a repeated name in other case beyond ASCII")
        << QByteArray("[Queries]\n\xc3\x84rger=first\nx=SELECT 2\n\xc3\xa4RGER=second\n")
        << QStringList{QStringLiteral("\u00c4rger"), "first", "x", "SELECT 2", QStringLiteral("\u00e4RGER"), "first"};
}

void TestSavedStatements::readsProfileFileRules()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, expected);
    if (!file.isEmpty())
        writeAll(m_path, file);
    QStringList got;
    for (const SavedStatement& s : SavedStatementsFile(m_path).read())
        got << s.name << s.statement;
    QCOMPARE(got, expected);
}

// Saving twice under one name, also in another letter case, leaves one entry holding
// the second statement, in its place and spelling; new names come at the end.
void TestSavedStatements::writeReplacesInPlaceAndAppendsNewNames()
{
    SavedStatementsFile file(m_path);
    QString error;
    QVERIFY2(file.write(QStringLiteral("My New Query"), QStringLiteral("SELECT 1"), &error), qPrintable(error));
    QVERIFY(file.write(QStringLiteral("Second"), QStringLiteral("SELECT 2 WHERE a=\"b\""), &error));
    QVERIFY(file.write(QStringLiteral("MY NEW QUERY"), QStringLiteral("SELECT 3"), &error));
    QVERIFY(file.write(QStringLiteral("Third"), QStringLiteral("SELECT *\nFROM t\r\nWHERE x=1"), &error));
    QCOMPARE(file.read(), (QList<SavedStatement>{{"My New Query", "SELECT 3"},
                                                 {"Second", "SELECT 2 WHERE a=\"b\""},
                                                 {"Third", "SELECT * FROM t WHERE x=1"}}));
    QCOMPARE(readAll(m_path), QByteArray("[Queries]\nMy New Query=SELECT 3\nSecond=SELECT 2 WHERE a=\"b\"\n"
                                         "Third=SELECT * FROM t WHERE x=1\n"));
}

void TestSavedStatements::writeKeepsOtherLinesAndMakesTheSection()
{
    writeAll(m_path, "; my notes\r\n[Other]\r\nkeep=this\r\n");
    SavedStatementsFile file(m_path);
    QString error;
    QVERIFY(file.write(QStringLiteral("Q"), QStringLiteral("SELECT 1"), &error));
    QCOMPARE(readAll(m_path), QByteArray("; my notes\r\n[Other]\r\nkeep=this\r\n\r\n[Queries]\r\nQ=SELECT 1\r\n"));

    writeAll(m_path, "[Queries]\nA=1\n\n[Later]\nx=y\n");
    QVERIFY(file.write(QStringLiteral("B"), QStringLiteral("2"), &error));
    QCOMPARE(readAll(m_path), QByteArray("[Queries]\nA=1\nB=2\n\n[Later]\nx=y\n"));
}

// After a deletion the file is written anew with the remaining statements in grid
// order, and replaces the old one in one step; when none is left it is gone.
void TestSavedStatements::rewriteKeepsOnlyTheStatementsAndRemovesAnEmptyFile()
{
    writeAll(m_path, "; old\n[Queries]\nA=1\nB=2\nC=3\n");
    SavedStatementsFile file(m_path);
    QString error;
    QVERIFY(file.rewrite({{"C", "3"}, {"A", "1"}}, &error));
    QCOMPARE(readAll(m_path), QByteArray("[Queries]\nC=3\nA=1\n"));
    QVERIFY(file.rewrite({}, &error));
    QVERIFY(!QFile::exists(m_path));
    QVERIFY(file.rewrite({}, &error)); // nothing to remove
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A full disk while the statements are rewritten: the old file stays whole (the old
// way deleted it first and lost every statement).
void TestSavedStatements::failedWriteLeavesTheFileAsItWas()
{
    QByteArray old = "[Queries]\n";
    for (int i = 0; i < 50; ++i)
        old += "Query " + QByteArray::number(i) + "=SELECT Artist, Title FROM t WHERE Volume='" +
               QByteArray::number(i) + "'\n";
    writeAll(m_path, old);
    QList<SavedStatement> left = SavedStatementsFile(m_path).read();
    left.removeFirst();
    left.append({QStringLiteral("Long"), QString(8000, u'x')});
    QString error;
    {
        test::FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        QVERIFY(!SavedStatementsFile(m_path).rewrite(left, &error));
    }
    QCOMPARE(readAll(m_path), old);
    QVERIFY2(error.contains(m_path), qPrintable(error));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"sql.ini"});
}

void TestSavedStatements::unwritableFileIsNamed()
{
    // A folder cannot be written to that is a file.
    const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
    writeAll(blocker, "x");
    const QString path = blocker + QStringLiteral("/sql.ini");
    QString error;
    QVERIFY(!SavedStatementsFile(path).write(QStringLiteral("Q"), QStringLiteral("SELECT 1"), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(unableToWriteMessage(path), QStringLiteral("Unable to write to ") + path);
    QVERIFY(SavedStatementsFile(path).read().isEmpty());
}

// Save on a sql.ini that its user made read-only (root included) does not replace it:
// it fails with the reason, and so do deleting a statement and deleting the last one.
void TestSavedStatements::readOnlyFileIsNotWritten()
{
    const QByteArray before = "[Queries]\nA=SELECT 1\n";
    writeAll(m_path, before);
    const auto readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(m_path, readOnly));
    SavedStatementsFile file(m_path);
    QString error;
    QVERIFY(!file.write(QStringLiteral("B"), QStringLiteral("SELECT 2"), &error));
    QVERIFY2(error.contains(m_path) && error.contains(QLatin1String("read-only")), qPrintable(error));
    error.clear();
    QVERIFY(!file.rewrite({{"B", "SELECT 2"}}, &error));
    QVERIFY2(error.contains(QLatin1String("read-only")), qPrintable(error));
    error.clear();
    QVERIFY(!file.rewrite({}, &error));
    QVERIFY2(error.contains(QLatin1String("read-only")), qPrintable(error));
    QCOMPARE(readAll(m_path), before);
    QCOMPARE(QFile::permissions(m_path) & QFileDevice::Permissions(0x7077), readOnly);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"sql.ini"});
}

void TestSavedStatements::namesThatWouldNotReadBackAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("refusal"); // a part of the message; empty: saved, read back as readName
    QTest::addColumn<QString>("readName");

    const QString sql = QStringLiteral("SELECT 1");
    QTest::newRow("empty") << QString() << sql << "You did not specify a name for your query." << QString();
    QTest::newRow("blanks only") << QStringLiteral("   ") << sql << "You did not specify a name for your query."
                                 << QString();
    QTest::newRow("comment") << QStringLiteral(";later") << sql << "cannot start with \";\"" << QString();
    QTest::newRow("comment after blanks") << QStringLiteral("  ; x") << sql << "cannot start with \";\"" << QString();
    QTest::newRow("section") << QStringLiteral("[Other]") << QStringLiteral("SELECT [x]") << "cannot start with \"[\""
                             << QString();
    QTest::newRow("equals sign") << QStringLiteral("a=b") << sql << "cannot hold \"=\"" << QString();
    QTest::newRow("tab") << QStringLiteral("a\tb") << sql << "control characters" << QString();
    QTest::newRow("line break") << QStringLiteral("a\nb") << sql << "control characters" << QString();
    QTest::newRow("no statement") << QStringLiteral("Q") << QStringLiteral(" \n ") << "There is no statement to save."
                                  << QString();
    QTest::newRow("plain") << QStringLiteral("My New Query") << sql << QString() << QStringLiteral("My New Query");
    QTest::newRow("blanks around") << QStringLiteral("  padded  ") << sql << QString() << QStringLiteral("padded");
    QTest::newRow("; and [ inside") << QStringLiteral("a;b [c]") << sql << QString() << QStringLiteral("a;b [c]");
    QTest::newRow("quotes") << QStringLiteral("\"q\" 'r'") << sql << QString() << QStringLiteral("\"q\" 'r'");
    QTest::newRow("non-Latin") << QStringLiteral("\u6771\u4eac \u00c6r\u00f8") << sql << QString()
                               << QStringLiteral("\u6771\u4eac \u00c6r\u00f8");
}

// A name that the file would not give back (a comment line, a line without a name, a
// name cut at its "=") is refused with the reason and nothing is written; any other
// name is saved and listed again.
void TestSavedStatements::namesThatWouldNotReadBackAreRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, statement);
    QFETCH(QString, refusal);
    QFETCH(QString, readName);
    const QByteArray before = "[Queries]\nKept=SELECT 0\n";
    writeAll(m_path, before);
    SavedStatementsFile file(m_path);
    QString error;
    const bool saved = file.write(name, statement, &error);
    QCOMPARE(SavedStatementsFile::problemWith(name, statement), error);
    if (!refusal.isEmpty()) {
        QVERIFY(!saved);
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QCOMPARE(readAll(m_path), before);
        return;
    }
    QVERIFY2(saved, qPrintable(error));
    QCOMPARE(file.read(), (QList<SavedStatement>{{"Kept", "SELECT 0"}, {readName, statement}}));
}

void TestSavedStatements::statementsReadBackAsSaved_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QByteArray>("line"); // as sql.ini holds it

    QTest::newRow("plain") << QStringLiteral("SELECT * FROM t") << QByteArray("Q=SELECT * FROM t");
    QTest::newRow("quotes inside") << QStringLiteral("SELECT \"a\" FROM t WHERE b='c'")
                                   << QByteArray("Q=SELECT \"a\" FROM t WHERE b='c'");
    QTest::newRow("wholly in single quotes") << QStringLiteral("'a' || 'b'") << QByteArray("Q=\"'a' || 'b'\"");
    QTest::newRow("wholly in double quotes") << QStringLiteral("\"Artist\" FROM \"t\"")
                                             << QByteArray("Q=\"\"Artist\" FROM \"t\"\"");
    QTest::newRow("a quoted literal") << QStringLiteral("'x'") << QByteArray("Q=\"'x'\"");
    QTest::newRow("opening quote only") << QStringLiteral("\"SELECT 2") << QByteArray("Q=\"SELECT 2");
}

// A statement that is itself wholly enclosed in quotes is stored inside one more pair,
// which reading takes off: it loads as it was saved (it lost its own quotes before).
void TestSavedStatements::statementsReadBackAsSaved()
{
    QFETCH(QString, statement);
    QFETCH(QByteArray, line);
    SavedStatementsFile file(m_path);
    QString error;
    QVERIFY2(file.write(QStringLiteral("Q"), statement, &error), qPrintable(error));
    QCOMPARE(readAll(m_path), "[Queries]\n" + line + '\n');
    QCOMPARE(file.read(), (QList<SavedStatement>{{"Q", statement}}));
    // Written anew after a deletion, the same.
    QVERIFY(file.rewrite({{"Q", statement}}, &error));
    QCOMPARE(readAll(m_path), "[Queries]\n" + line + '\n');
}

// A save killed while it wrote leaves its temporary, which the next save removes; files
// of other names beside sql.ini are the user's and stay.
void TestSavedStatements::saveRemovesOnlyItsOwnStaleTemporaries()
{
    writeAll(m_path, "[Queries]\nA=SELECT 1\n");
    const QStringList left{QStringLiteral(".sql.ini.tarnwick-Ab3dE9.partial"),
                           QStringLiteral(".sql.ini.tarnwick-000000.partial")};
    const QStringList kept{QStringLiteral("sql.ini.bak001"), QStringLiteral("sql.ini.old123"),
                           QStringLiteral("sql.ini.tmp-Ab3dE9"), QStringLiteral(".sql.ini.tarnwick-Ab3dE9.part"),
                           QStringLiteral(".other.ini.tarnwick-Ab3dE9.partial")};
    const QDateTime minuteAgo = QDateTime::currentDateTime().addSecs(-60);
    for (const QString& name : left + kept) {
        writeAll(m_dir->filePath(name), name.toUtf8());
        QFile file(m_dir->filePath(name));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(minuteAgo, QFileDevice::FileModificationTime));
    }
    QString error;
    QVERIFY2(SavedStatementsFile(m_path).write(QStringLiteral("B"), QStringLiteral("SELECT 2"), &error),
             qPrintable(error));
    QStringList expected = kept;
    expected << QStringLiteral("sql.ini");
    expected.sort();
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    for (const QString& name : kept)
        QCOMPARE(readAll(m_dir->filePath(name)), name.toUtf8());
}

void TestSavedStatements::place_data()
{
    QTest::addColumn<QString>("programFolder"); // %d: a folder of the test's own
    QTest::addColumn<bool>("beside");

    QTest::newRow("folder that can be written") << QStringLiteral("%d/portable") << true;
    QTest::newRow("read-only folder holding sql.ini") << QStringLiteral("%d/kept") << true;
    QTest::newRow("installed with the system") << QStringLiteral("/usr/bin") << false;
    QTest::newRow("missing folder") << QStringLiteral("%d/nowhere") << false;
}

// Beside a program kept in a folder of its own; in the settings folder for a program
// installed with the system, even when the user (root) could write there.
void TestSavedStatements::place()
{
    QFETCH(QString, programFolder);
    QFETCH(bool, beside);
    programFolder.replace(QLatin1String("%d"), m_dir->path());
    QDir().mkpath(m_dir->filePath(QStringLiteral("portable")));
    QDir().mkpath(m_dir->filePath(QStringLiteral("kept")));
    writeAll(m_dir->filePath(QStringLiteral("kept/sql.ini")), "[Queries]\n");
    QVERIFY(QFile::setPermissions(m_dir->filePath(QStringLiteral("kept")), QFile::ReadOwner | QFile::ExeOwner));
    const QString path = SavedStatementsFile::pathForProgramIn(programFolder);
    QFile::setPermissions(m_dir->filePath(QStringLiteral("kept")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(path, beside ? QDir(programFolder).filePath(QStringLiteral("sql.ini"))
                          : QDir(registry::settingsFolder()).filePath(QStringLiteral("sql.ini")));
    // The test program itself lies in a build tree.
    QCOMPARE(SavedStatementsFile::defaultPath(), QDir(QCoreApplication::applicationDirPath()).filePath("sql.ini"));
}

QTEST_GUILESS_MAIN(TestSavedStatements)
#include "tst_savedstatements.moc"
