// `tarnwick --export` and `tarnwick --print` end to end: the built program runs without
// a display on a registered catalogue; every file it writes is read back by readers that
// share nothing with it (Python, LibreOffice, poppler), every print goes to the real CUPS
// queue PDF-Second. Refused command lines end with status 2, failed runs with status 1
// and leave nothing behind. No run changes the settings or the catalogue.
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "setup/PrinterList.h"
#include "support/ExportReaders.h"
#include "support/PdfReading.h"
#include "support/PrintServerProxy.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <csignal>

#include <sqlite3.h>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace tarnwick;

namespace {
// A text format read back by its reader, or PDF read by poppler.
enum class Kind { Text, Csv, Html, Excel, Word, Pdf };

// How a failing run's print server is reached.
enum class Server { Local, NotRunning, Silent };

// The spool folder the PDF-Second queue writes its PDFs into; tests list it before and after a run
// to find new jobs.
const QString kSecondQueueFolder = QStringLiteral("/var/spool/cups-pdf/SECOND");

// finished is false when the run was killed after 120 seconds; exitCode stays -1 then, or when the
// process crashed.
struct Outcome {
    bool finished = false;
    int exitCode = -1;
    QString errors;
    bool settingsKept = false;  // the settings files as they were, none added
    bool catalogueKept = false; // the catalogue's bytes as they were
};

// The catalogue of the tests: a few volumes with names that quote, letters beyond ASCII,
// and one volume that fills two pages.
QList<test::TrackRow> catalogueRows()
{
    // Volume, disk, artist and title per row; the names mix quotes and non-ASCII letters so
    // escaping and UTF-8 handling are both exercised.
    QList<test::TrackRow> rows = {
        {QStringLiteral("Rock"), QStringLiteral("1"), QStringLiteral("Mötley Wave"), QStringLiteral("Neon Nights")},
        {QStringLiteral("Rock"), QStringLiteral("1"), QStringLiteral("Anna Ångström"), QStringLiteral("Über Alles")},
        {QStringLiteral("Rock"), QStringLiteral("1"), QStringLiteral("Zoë Keys"), QStringLiteral("Quiet Storm")},
        {QStringLiteral("Rock"), QStringLiteral("2"), QStringLiteral("Chloé Durand"), QStringLiteral("L'été indien")},
        {QStringLiteral("Rock"), QStringLiteral("2"), QStringLiteral("Bartók Trio"), QStringLiteral("Allegro")},
        {QStringLiteral("Live \"Unplugged\""), QStringLiteral("1"), QStringLiteral("Ömer Şahin"),
         QStringLiteral("Canlı Kayıt")},
        {QStringLiteral("Live \"Unplugged\""), QStringLiteral("1"), QStringLiteral("Dire Tracks"),
         QStringLiteral("Acoustic Set")},
        // Read as text, this name would be a condition that also picks the volume Rock.
        {QStringLiteral("Jazz\" OR Volume=\"Rock"), QStringLiteral("1"), QStringLiteral("Κώστας Δήμου"),
         QStringLiteral("Blue Note")},
        {QStringLiteral("Jazz"), QStringLiteral("1"), QStringLiteral("Miles Ahead"), QStringLiteral("So What")},
    };
    // Zero-padded to three digits so byte order matches numeric order, "Big Artist 007" before
    // "Big Artist 010"; these 250 rows fill two PDF pages.
    for (int i = 0; i < 250; ++i)
        rows.append({QStringLiteral("Big"), QStringLiteral("1"),
                     QStringLiteral("Big Artist %1").arg(i, 3, 10, QChar(u'0')),
                     QStringLiteral("Song %1").arg(i, 3, 10, QChar(u'0'))});
    return rows;
}

QList<test::TrackRow> archiveRows()
{
    // A second, small catalogue with two volumes, used through --catalogue.
    return {{QStringLiteral("Old"), QStringLiteral("1"), QStringLiteral("Zarah Ost"), QStringLiteral("Shellac")},
            {QStringLiteral("Old"), QStringLiteral("2"), QStringLiteral("Édith Vale"), QStringLiteral("Wax Cylinder")},
            {QStringLiteral("Older"), QStringLiteral("1"), QStringLiteral("Alma Gray"), QStringLiteral("Gramophone")}};
}

// The track lines of the rows that pass, sorted as SQLite sorts texts (by their UTF-8
// bytes): by artist unless byTitleDescending.
QStringList trackLines(const QList<test::TrackRow>& rows, const std::function<bool(const test::TrackRow&)>& pass,
                       bool byTitleDescending = false)
{
    QList<test::TrackRow> chosen;
    // Keeps only the rows the filter passes, in catalogue order, before sorting.
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(chosen), pass);
    std::sort(chosen.begin(), chosen.end(), [&](const test::TrackRow& a, const test::TrackRow& b) {
        // Comparing UTF-8 bytes mirrors SQLite's default binary ordering, so "Zoë" sorts after
        // "Zarah" and letters beyond ASCII come after plain ones.
        return byTitleDescending ? a.title.toUtf8() > b.title.toUtf8() : a.artist.toUtf8() < b.artist.toUtf8();
    });
    QStringList lines;
    for (const test::TrackRow& row : chosen)
        lines.append(row.artist + QStringLiteral(" - ") + row.title);
    return lines;
}

// Gives the catalogue at path an index on Volume and all its other fields, then spoils
// the index's first page. SQLite lists the volumes from that index and fails ("database
// disk image is malformed"); a statement that reads the tracks, and its count, read the
// table itself (the index is no smaller than the table) and work. So a run that reads
// the volume list fails on this catalogue, and one that does not succeeds.
bool spoilVolumeIndex(const QString& path, QString* error)
{
    // Opens the file, finds its table and columns, builds the index, reads its root page and the
    // page size, closes the database, and only then overwrites that page through a plain file
    // write.
    sqlite3* db = nullptr;
    int root = 0;
    int pageSize = 0;
    bool made = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    QString table;
    QStringList fields;
    // Takes the first table in the schema; the test catalogues hold just one.
    if (made &&
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type='table'", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        table = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    st = nullptr;
    // Lists the table's column names, each wrapped in double quotes for the CREATE INDEX below.
    const QString columns = QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table);
    if (!table.isEmpty() && sqlite3_prepare_v2(db, columns.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW)
            fields.append(u'"' + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + u'"');
    }
    sqlite3_finalize(st);
    st = nullptr;
    // Volume is moved to the front so the index leads with it and SQLite chooses it to list
    // volumes.
    fields.removeAll(QStringLiteral("\"Volume\""));
    fields.prepend(QStringLiteral("\"Volume\""));
    const QString index = QStringLiteral("CREATE INDEX volumes ON \"%1\" (%2)").arg(table, fields.join(u','));
    // More than four columns are required; with every column in it, the index is no smaller than
    // the table.
    made = made && fields.size() > 4 &&
           sqlite3_exec(db, index.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db,
                              "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_schema "
                              "WHERE name='volumes'",
                              -1, &st, nullptr) == SQLITE_OK &&
           sqlite3_step(st) == SQLITE_ROW;
    if (made) {
        // The index's root page number, counted from 1, as stored in sqlite_schema.
        root = sqlite3_column_int(st, 0);
        pageSize = sqlite3_column_int(st, 1);
    }
    sqlite3_finalize(st);
    if (!made)
        *error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    if (!made)
        return false;
    QFile file(path);
    // Page n starts at byte (n - 1) * pageSize: root 3 with 4096-byte pages is overwritten from
    // byte 8192. Page 1 holds the schema itself, so a root below 2 is refused.
    if (root < 2 || pageSize <= 0 || !file.open(QIODevice::ReadWrite) || !file.seek(qint64(root - 1) * pageSize) ||
        file.write(QByteArray(pageSize, '\xff')) != pageSize) {
        *error = QStringLiteral("cannot spoil page %1 of %2").arg(root).arg(path);
        return false;
    }
    return true;
}

QStringList filesIn(const QString& folder)
{
    // Every entry, hidden files and FIFOs included, so anything a run leaves behind shows up.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// Registers the enums so QTest columns and QFETCH can carry them.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Server)

class TestBatchCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void runFailures_data();
    void runFailures();
    void exports_data();
    void exports();
    void printsToQueue_data();
    void printsToQueue();
    void hungPrintServerFails();
    void timeoutStopsTheRun_data();
    void timeoutStopsTheRun();
    void printsOnThePaperChosen_data();
    void printsOnThePaperChosen();

private:
    // Runs the program in folder with the test's settings (or an empty settings folder),
    // without a display; checks that the settings and the catalogue stay as they were.
    Outcome runProgram(const QStringList& arguments, const QString& folder, bool registered = true,
                       const QString& printServer = QString(), qint64 fileSizeLimit = 0);
    QStringList expand(QStringList arguments) const;

    // Holds the settings home whose system.reg each run compares before and after.
    std::unique_ptr<test::TempSettingsHome> m_home;
    // The registered catalogue every run reads unless --catalogue names another.
    std::unique_ptr<test::TempCatalogue> m_catalogue;
    std::unique_ptr<QTemporaryDir> m_fixtures; // other catalogues and files that are none
    QTemporaryDir m_runtime;                   // XDG_RUNTIME_DIR where none is set
};

// Skips every test when the poppler tools are missing, then registers the test catalogue under the
// sibling key and writes the fixture files that the failing runs point at.
void TestBatchCommand::initTestCase()
{
    for (const char* tool : {"pdftotext", "pdfinfo"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP("poppler-utils (pdftotext, pdfinfo) are not installed: run tools/install-deps.sh");
    }
    m_home = std::make_unique<test::TempSettingsHome>();
    m_catalogue = std::make_unique<test::TempCatalogue>(catalogueRows());
    QVERIFY2(m_catalogue->isValid(), qPrintable(m_catalogue->error()));
    RegKey sibling(RegRoot::LocalMachine, kSiblingKey);
    // The trailing slash makes the folder and the file name join into the catalogue path.
    QVERIFY(sibling.writeString(QStringLiteral("LastDatabasePath"), m_catalogue->folder() + u'/'));
    QVERIFY(sibling.writeString(QStringLiteral("LastDatabase"), QStringLiteral("data.db")));

    m_fixtures = std::make_unique<QTemporaryDir>();
    QVERIFY(m_fixtures->isValid());
    QString error;
    QVERIFY2(test::writeCatalogue(m_fixtures->filePath(QStringLiteral("archive.db")), archiveRows(), &error),
             qPrintable(error));
    const QString spoilt = m_fixtures->filePath(QStringLiteral("spoilt.db"));
    // Holds the same rows as archive.db, so its tracks are still expected wherever the volume list
    // is not read.
    QVERIFY2(test::writeCatalogue(spoilt, archiveRows(), &error), qPrintable(error));
    QVERIFY2(spoilVolumeIndex(spoilt, &error), qPrintable(error));
    QFile corrupt(m_fixtures->filePath(QStringLiteral("corrupt.db")));
    QVERIFY(corrupt.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' with no SQLite header, so opening it fails with "not a database".
    QVERIFY(corrupt.write(QByteArray(4096, 'x')) == 4096);
    corrupt.close();
    // An SQLite file whose one table has none of the catalogue's fields.
    sqlite3* db = nullptr;
    // A valid SQLite file with none of the catalogue's fields, for the "no catalogue" case.
    const bool made =
        sqlite3_open(QFile::encodeName(m_fixtures->filePath(QStringLiteral("recipes.db"))).constData(), &db) ==
            SQLITE_OK &&
        sqlite3_exec(db, "CREATE TABLE recipes (Name TEXT, Minutes INTEGER); INSERT INTO recipes VALUES ('Soup', 20)",
                     nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    QVERIFY(made);
    // A directory named like a text file, so an export to it must fail and leave it empty.
    QVERIFY(QDir(m_fixtures->path()).mkdir(QStringLiteral("folder.txt")));
    // A named pipe that nothing reads: an export must not replace it with a plain file.
    QCOMPARE(::mkfifo(QFile::encodeName(m_fixtures->filePath(QStringLiteral("pipe.txt"))).constData(), 0644), 0);
}

// Replaces the placeholders in each argument with the real catalogue path and fixtures folder, so
// test rows can be written before those paths are known.
QStringList TestBatchCommand::expand(QStringList arguments) const
{
    for (QString& argument : arguments) {
        argument.replace(QStringLiteral("%CATALOGUE%"), m_catalogue->path());
        argument.replace(QStringLiteral("%FIXTURES%"), m_fixtures->path());
    }
    return arguments;
}

// Records digests first, starts the program with a cleaned environment in folder, waits at most
// two minutes and then checks that no settings or catalogue bytes changed.
Outcome TestBatchCommand::runProgram(const QStringList& arguments, const QString& folder, bool registered,
                                     const QString& printServer, qint64 fileSizeLimit)
{
    const QString systemReg = m_home->settingsFolder() + QStringLiteral("/system.reg");
    // Digests taken before the start are compared after exit for settingsKept and catalogueKept.
    const QByteArray settingsBefore = test::fileDigest(systemReg);
    const QByteArray catalogueBefore = test::fileDigest(m_catalogue->path());
    // A fresh config home for unregistered runs; it must still be empty after the run.
    QTemporaryDir emptyHome;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing the display variables makes the program run without any display; CUPS_SERVER is
    // dropped so only a printServer given here is used.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "CUPS_SERVER"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), registered ? m_home->configHome() : emptyHome.path());
    if (!printServer.isEmpty())
        environment.insert(QStringLiteral("CUPS_SERVER"), printServer);
    // Without one, Qt says so on standard error, where the program's own words go.
    if (!environment.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder);
    // Only a positive limit changes the child; 0 leaves the inherited file size limit.
    if (fileSizeLimit > 0) {
        // A disk that is full after that many bytes of a file.
        program.setChildProcessModifier([fileSizeLimit] {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = rlim_t(fileSizeLimit);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    program.start(QStringLiteral(TARNWICK_EXE), arguments);
    Outcome outcome;
    // 120000 ms; a run still going then is killed and waited for, so no child outlives the test.
    outcome.finished = program.waitForFinished(120000);
    if (!outcome.finished) {
        program.kill();
        program.waitForFinished();
    }
    // A crash or kill yields -1, so no test can read it as success.
    outcome.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    outcome.errors = QString::fromLocal8Bit(program.readAllStandardError());

    // Kept means the same system.reg bytes, no other file in the settings folder, and nothing
    // written into the empty home.
    outcome.settingsKept = test::fileDigest(systemReg) == settingsBefore &&
                           filesIn(m_home->settingsFolder()) == QStringList{QStringLiteral("system.reg")} &&
                           filesIn(emptyHome.path()).isEmpty();
    // The catalogue must keep its bytes even for statements such as DELETE or DROP.
    outcome.catalogueKept = test::fileDigest(m_catalogue->path()) == catalogueBefore;
    return outcome;
}

// Command lines refused before anything runs: status 2, the reason and the usage line,
// no file. The options themselves are tested in tst_batchoptions; these show that the
// program refuses them, also without a display.
void TestBatchCommand::usageErrors_data()
{
    // message is a text that standard error must contain next to the usage line.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // The program refuses an unknown extension and lists the formats it can write.
    QTest::newRow("unknown extension") << QStringList{QStringLiteral("--export"), QStringLiteral("inlay.rtf")}
                                       << QStringLiteral("txt, csv, html, xls, doc or pdf");
    QTest::newRow("--disk alone") << QStringList{QStringLiteral("--export"), QStringLiteral("inlay.pdf"),
                                                 QStringLiteral("--disk"), QStringLiteral("1")}
                                  << QStringLiteral("--disk needs --volume");
    QTest::newRow("--sql and --volume") << QStringList{QStringLiteral("--print"), QStringLiteral("--volume"),
                                                       QStringLiteral("Rock"), QStringLiteral("--sql"),
                                                       QStringLiteral("SELECT * FROM \"%CATALOGUE%\"")}
                                        << QStringLiteral("--sql and --volume do not go together");
    // 100 lies just past the allowed 1 to 99.
    QTest::newRow("--copies 100") << QStringList{QStringLiteral("--print"), QStringLiteral("--copies"),
                                                 QStringLiteral("100")}
                                  << QStringLiteral("--copies '100' is not a whole number from 1 to 99");
    QTest::newRow("--catalogue without a command")
        << QStringList{QStringLiteral("--catalogue"), QStringLiteral("%CATALOGUE%")}
        << QStringLiteral("--catalogue goes with --export, --print or --pdf");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--export"), QStringLiteral("inlay.pdf"),
                                                   QStringLiteral("--colour")}
                                    << QStringLiteral("Unknown option 'colour'");
}

void TestBatchCommand::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QTemporaryDir out;
    // Each refusal runs in its own empty folder, which must still be empty afterwards.
    const Outcome outcome = runProgram(expand(arguments), out.path());
    QVERIFY(outcome.finished);
    // On failure the message shows the status and standard error together.
    QVERIFY2(outcome.exitCode == 2, qPrintable(QStringLiteral("%1: %2").arg(outcome.exitCode).arg(outcome.errors)));
    QVERIFY2(outcome.errors.contains(message), qPrintable(outcome.errors));
    QVERIFY2(outcome.errors.contains(QStringLiteral("usage: tarnwick")), qPrintable(outcome.errors));
    QVERIFY(outcome.settingsKept);
    QCOMPARE(filesIn(out.path()), QStringList());
}

// Runs that fail: status 1, one paragraph that says why, nothing left in the folder.
void TestBatchCommand::runFailures_data()
{
    // Each row gives the arguments, whether the catalogue is registered, how the print server is
    // reached, a file size limit (0 for none), whether the queue must exist, and the texts
    // expected.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("registered"); // false: no catalogue key, no data.db in the folder
    QTest::addColumn<Server>("server");
    QTest::addColumn<qint64>("fileSizeLimit");
    QTest::addColumn<bool>("needsQueue");     // a print that gets as far as the queue PDF-Second
    QTest::addColumn<QStringList>("message"); // texts it holds; "!text": a text it must not hold

    const QString nothingWritten = QStringLiteral("Nothing was written.");
    const QString nothingPrinted = QStringLiteral("Nothing was printed.");
    const QStringList txt{QStringLiteral("--export"), QStringLiteral("inlay.txt")};
    const QStringList pdf{QStringLiteral("--export"), QStringLiteral("inlay.pdf")};
    const QStringList print{QStringLiteral("--print"), QStringLiteral("--printer"), QStringLiteral("PDF-Second")};
    // Builds --catalogue with a file from the fixtures folder, expanded later by expand.
    const auto catalogue = [](const char* file) {
        return QStringList{QStringLiteral("--catalogue"), QStringLiteral("%FIXTURES%/") + QLatin1String(file)};
    };
    const auto sql = [](const QString& statement) { return QStringList{QStringLiteral("--sql"), statement}; };
    // A statement that is valid but matches no track.
    const QString noTracks = QStringLiteral("SELECT * FROM \"%CATALOGUE%\" WHERE Artist=\"Nobody\"");

    // missing.db is never created, so opening it fails.
    QTest::newRow("missing catalogue") << txt + catalogue("missing.db") << true << Server::Local << qint64(0) << false
                                       << QStringList{QStringLiteral("Cannot open the catalogue"),
                                                      QStringLiteral("missing.db"), nothingWritten};
    // Unregistered runs look for data.db in the working folder, which is empty here.
    QTest::newRow("nothing registered, no data.db here")
        << pdf << false << Server::Local << qint64(0) << false
        << QStringList{QStringLiteral("Cannot open the catalogue"), QStringLiteral("data.db"), nothingWritten};
    QTest::newRow("corrupt file") << pdf + catalogue("corrupt.db") << true << Server::Local << qint64(0) << false
                                  << QStringList{QStringLiteral("corrupt.db"), QStringLiteral("not a database")};
    QTest::newRow("no catalogue") << txt + catalogue("recipes.db") << true << Server::Local << qint64(0) << false
                                  << QStringList{QStringLiteral("recipes.db"), nothingWritten};
    QTest::newRow("statement that writes")
        << txt + sql(QStringLiteral("DELETE FROM \"%CATALOGUE%\"")) << true << Server::Local << qint64(0) << false
        << QStringList{QStringLiteral("The statement could not be run: not authorized"), nothingWritten};
    QTest::newRow("statement that drops")
        << pdf + sql(QStringLiteral("DROP TABLE data")) << true << Server::Local << qint64(0) << false
        << QStringList{QStringLiteral("The statement could not be run"), nothingWritten};
    QTest::newRow("statement with a typo")
        << pdf + sql(QStringLiteral("SELEKT * FROM \"%CATALOGUE%\"")) << true << Server::Local << qint64(0) << false
        << QStringList{QStringLiteral("The statement could not be run"), QStringLiteral("syntax error")};
    // The statement returns a Title column but no Artist; the message must name the field and must
    // not take the form of a write failure.
    QTest::newRow("statement without the artist")
        << txt + sql(QStringLiteral("SELECT Title FROM \"%CATALOGUE%\"")) << true << Server::Local << qint64(0) << false
        << QStringList{QStringLiteral("Field 'Artist' not found. Nothing was written."),
                       QStringLiteral("!could not be written")};
    // The text case also checks that the message repeats the statement's condition.
    QTest::newRow("statement with no tracks, text")
        << txt + sql(noTracks) << true << Server::Local << qint64(0) << false
        << QStringList{QStringLiteral("Records Found: 0"), nothingWritten, QStringLiteral("Artist=\"Nobody\"")};
    QTest::newRow("statement with no tracks, pdf") << pdf + sql(noTracks) << true << Server::Local << qint64(0) << false
                                                   << QStringList{QStringLiteral("Records Found: 0"), nothingWritten};
    // The message lists the volumes that do exist.
    QTest::newRow("unknown volume") << pdf + QStringList{QStringLiteral("--volume"), QStringLiteral("Blues")} << true
                                    << Server::Local << qint64(0) << false
                                    << QStringList{QStringLiteral("has no volume 'Blues'"),
                                                   QStringLiteral("'Live \"Unplugged\"'"), QStringLiteral("'Rock'"),
                                                   nothingWritten};
    // The volume list is not a pattern: a prefix of a name is no volume.
    QTest::newRow("part of a volume's name")
        << txt + QStringList{QStringLiteral("--volume"), QStringLiteral("Live")} << true << Server::Local << qint64(0)
        << false << QStringList{QStringLiteral("has no volume 'Live'")};
    // The volume list is read to check the volume asked for (and only then: see exports).
    QTest::newRow("a volume of a catalogue whose volume list cannot be read")
        << txt + catalogue("spoilt.db") + QStringList{QStringLiteral("--volume"), QStringLiteral("Old")} << true
        << Server::Local << qint64(0) << false
        << QStringList{QStringLiteral("spoilt.db"), QStringLiteral("malformed"), nothingWritten};
    // Rock has disks 1 and 2, which the message lists.
    QTest::newRow("unknown disk") << txt + QStringList{QStringLiteral("--volume"), QStringLiteral("Rock"),
                                                       QStringLiteral("--disk"), QStringLiteral("9")}
                                  << true << Server::Local << qint64(0) << false
                                  << QStringList{QStringLiteral("has no disk '9'"), QStringLiteral("'1', '2'")};
    // The subfolder no does not exist in the run's folder.
    QTest::newRow("folder missing") << QStringList{QStringLiteral("--export"), QStringLiteral("no/inlay.csv")} << true
                                    << Server::Local << qint64(0) << false
                                    << QStringList{QStringLiteral("Cannot create the file no/inlay.csv"),
                                                   nothingWritten};
    QTest::newRow("pdf into a missing folder")
        << QStringList{QStringLiteral("--pdf"), QStringLiteral("no/inlay.pdf")} << true << Server::Local << qint64(0)
        << false << QStringList{QStringLiteral("no/inlay.pdf"), nothingWritten};
    QTest::newRow("a folder as the file")
        << QStringList{QStringLiteral("--export"), QStringLiteral("%FIXTURES%/folder.txt")} << true << Server::Local
        << qint64(0) << false << QStringList{QStringLiteral("folder.txt"), nothingWritten};
    for (const char* format : {"txt", "pdf"}) {
        // pipe.txt is a FIFO that nothing reads; writing to it would block, so the program must
        // refuse it.
        QTest::addRow("a pipe as the file, %s", format)
            << QStringList{QStringLiteral("--export"), QStringLiteral("%FIXTURES%/pipe.txt"),
                           QStringLiteral("--format"), QString::fromLatin1(format)}
            << true << Server::Local << qint64(0) << false
            << QStringList{QStringLiteral("pipe.txt"), QStringLiteral("it is not a plain file"), nothingWritten};
    }
    // The whole file or none: the disk is full after a few bytes of it.
    for (const char* file : {"inlay.txt", "inlay.csv", "inlay.html", "inlay.xls", "inlay.doc", "inlay.pdf"}) {
        // 600 bytes is less than any of these files needs, so each write stops partway and the
        // partial file must be removed.
        QTest::addRow("full disk, %s", file)
            << QStringList{QStringLiteral("--export"), QString::fromLatin1(file)} << true << Server::Local
            << qint64(600) << false << QStringList{QString::fromLatin1(file), nothingWritten};
    }
    // No server listens on the chosen free port, so the connection is refused.
    QTest::newRow("print server not running")
        << print << true << Server::NotRunning << qint64(0) << false
        << QStringList{QString::fromLatin1(kPrintServerSilent).replace(QStringLiteral("\n\n"), QStringLiteral(" "))};
    QTest::newRow("print server that never answers")
        << print << true << Server::Silent << qint64(0) << false
        << QStringList{QString::fromLatin1(kPrintServerSilent).replace(QStringLiteral("\n\n"), QStringLiteral(" "))};
    // Reaching this refusal requires the printer list, so the real queue must exist.
    QTest::newRow("unknown printer") << QStringList{QStringLiteral("--print"), QStringLiteral("--printer"),
                                                    QStringLiteral("Nowhere")}
                                     << true << Server::Local << qint64(0) << true
                                     << QStringList{QStringLiteral("There is no printer 'Nowhere'"),
                                                    QStringLiteral("'PDF-Second'"), nothingPrinted};
    QTest::newRow("print with no tracks") << print + sql(noTracks) << true << Server::Local << qint64(0) << true
                                          << QStringList{QStringLiteral("Records Found: 0"), nothingPrinted};
    // Rock fits on one page, so the range 1-2 must be refused before anything is sent.
    QTest::newRow("pages beyond the last")
        << print + QStringList{QStringLiteral("--volume"), QStringLiteral("Rock"), QStringLiteral("--pages"),
                               QStringLiteral("1-2")}
        << true << Server::Local << qint64(0) << true
        << QStringList{QStringLiteral("The inlay has 1 page, so there is no page 2"), nothingPrinted};
}

void TestBatchCommand::runFailures()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, registered);
    QFETCH(Server, server);
    QFETCH(qint64, fileSizeLimit);
    QFETCH(bool, needsQueue);
    QFETCH(QStringList, message);
    // Rows that need the real queue are skipped with the reason when PDF-Second is missing.
    if (needsQueue) {
        if (const QString why = test::printQueueMissing(QStringLiteral("PDF-Second")); !why.isEmpty())
            QSKIP(qPrintable(why));
    }
    QString address;
    std::unique_ptr<test::SilentPrintServer> silent;
    if (server == Server::NotRunning) {
        // A port with no listener, so the program's connection is refused.
        const int port = test::unusedPort();
        QVERIFY(port > 0);
        address = QStringLiteral("127.0.0.1:%1").arg(port);
    } else if (server == Server::Silent) {
        // A server that accepts connections but never answers; the program has to give up on its
        // own.
        silent = std::make_unique<test::SilentPrintServer>();
        QVERIFY(silent->port() != 0);
        address = silent->address();
    }
    // Listings taken before the run, so any file the run adds can be noticed.
    const QStringList fixturesBefore = filesIn(m_fixtures->path());
    const QStringList spoolBefore = test::spoolFiles(kSecondQueueFolder);

    QTemporaryDir out;
    const Outcome outcome = runProgram(expand(arguments), out.path(), registered, address, fileSizeLimit);
    QVERIFY(outcome.finished);
    QVERIFY2(outcome.exitCode == 1, qPrintable(QStringLiteral("%1: %2").arg(outcome.exitCode).arg(outcome.errors)));
    for (const QString& expected : message) {
        if (expected.startsWith(u'!')) // a text that must not appear
            QVERIFY2(!outcome.errors.contains(expected.mid(1)), qPrintable(outcome.errors));
        else
            QVERIFY2(outcome.errors.contains(expected),
                     qPrintable(QStringLiteral("\"%1\" not in: %2").arg(expected, outcome.errors)));
    }
    // One paragraph; and neither the settings nor the catalogue were touched.
    QVERIFY2(outcome.errors.trimmed().count(u'\n') == 0, qPrintable(outcome.errors));
    // A failed run must not be taken for a refused command line.
    QVERIFY2(!outcome.errors.contains(QStringLiteral("usage:")), qPrintable(outcome.errors));
    QVERIFY(outcome.settingsKept);
    QVERIFY(outcome.catalogueKept);
    QCOMPARE(filesIn(out.path()), QStringList());
    QCOMPARE(filesIn(m_fixtures->path()), fixturesBefore);
    // The directory named folder.txt must still be empty.
    QCOMPARE(filesIn(m_fixtures->path() + QStringLiteral("/folder.txt")), QStringList());
    const QFileInfo pipe(m_fixtures->filePath(QStringLiteral("pipe.txt")));
    // The pipe must still exist and still not be a plain file.
    QVERIFY(pipe.exists() && !pipe.isFile());
    if (needsQueue) {
        // Whatever other tests print meanwhile, no job of this catalogue's tracks appears.
        QTest::qWait(1000);
        QStringList fresh = test::spoolFiles(kSecondQueueFolder);
        // Files already there before the run are skipped; every new one is read with pdftotext.
        for (const QString& file : fresh) {
            // A file still being written counts with what pdftotext reads of it so far.
            if (!spoolBefore.contains(file))
                QVERIFY2(!test::toolOutput(QStringLiteral("pdftotext"), {file, QStringLiteral("-")})
                              .simplified()
                              .contains(QStringLiteral("Anna Ångström")),
                         qPrintable(file));
        }
    }
}

// Each format written from the real program, with each way of choosing the tracks, read
// back line by line.
void TestBatchCommand::exports_data()
{
    // pages is checked only for PDF rows and is 0 elsewhere.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("pages"); // PDF

    const QList<test::TrackRow> rows = catalogueRows();
    const auto volume = [](const QString& name) {
        return [name](const test::TrackRow& r) { return r.volume == name; };
    };
    // Every catalogue row sorted by artist, the order the start statement yields.
    const QStringList all = trackLines(rows, [](const test::TrackRow&) { return true; });
    const QStringList rock = trackLines(rows, volume(QStringLiteral("Rock")));
    const QStringList rock2 =
        trackLines(rows, [](const test::TrackRow& r) { return r.volume == QStringLiteral("Rock") && r.disk == "2"; });
    const QStringList rock1 =
        trackLines(rows, [](const test::TrackRow& r) { return r.volume == QStringLiteral("Rock") && r.disk == "1"; });
    const QStringList live = trackLines(rows, volume(QStringLiteral("Live \"Unplugged\"")));
    const QStringList jazzQuoted = trackLines(rows, volume(QStringLiteral("Jazz\" OR Volume=\"Rock")));
    const QStringList big = trackLines(rows, volume(QStringLiteral("Big")));
    // Guards the expectations themselves: the quoted volume has two rows.
    QCOMPARE(live.size(), 2);
    // Only the one Jazz row matches the odd volume name exactly; no Rock row is expected.
    QCOMPARE(jazzQuoted, QStringList{QStringLiteral("Κώστας Δήμου - Blue Note")});

    const auto exportTo = [](const QString& file) { return QStringList{QStringLiteral("--export"), file}; };
    const auto choose = [](const QString& volumeName, const QString& disk = QString()) {
        QStringList arguments{QStringLiteral("--volume"), volumeName};
        if (!disk.isEmpty())
            arguments << QStringLiteral("--disk") << disk;
        return arguments;
    };

    QTest::newRow("txt, the start statement")
        << exportTo(QStringLiteral("inlay.txt")) << QStringLiteral("inlay.txt") << Kind::Text << all << 0;
    QTest::newRow("csv, a volume with quotes")
        << exportTo(QStringLiteral("inlay.csv")) + choose(QStringLiteral("Live \"Unplugged\""))
        << QStringLiteral("inlay.csv") << Kind::Csv << live << 0;
    QTest::newRow("html, a volume that reads like a condition")
        << exportTo(QStringLiteral("inlay.html")) + choose(QStringLiteral("Jazz\" OR Volume=\"Rock"))
        << QStringLiteral("inlay.html") << Kind::Html << jazzQuoted << 0;
    QTest::newRow("HTM in capitals, a volume") << exportTo(QStringLiteral("INLAY.HTM")) + choose(QStringLiteral("Rock"))
                                               << QStringLiteral("INLAY.HTM") << Kind::Html << rock << 0;
    QTest::newRow("xls, a volume and a disk")
        << exportTo(QStringLiteral("inlay.xls")) + choose(QStringLiteral("Rock"), QStringLiteral("2"))
        << QStringLiteral("inlay.xls") << Kind::Excel << rock2 << 0;
    // trackLines with byTitleDescending set reproduces the statement's ORDER BY Title DESC.
    QTest::newRow("doc, the user's statement")
        << exportTo(QStringLiteral("inlay.doc")) +
               QStringList{QStringLiteral("--sql"),
                           QStringLiteral("SELECT Artist, Title FROM \"%CATALOGUE%\" WHERE Volume=\"Rock\" ORDER BY "
                                          "Title DESC")}
        << QStringLiteral("inlay.doc") << Kind::Word << trackLines(rows, volume(QStringLiteral("Rock")), true) << 0;
    // .out is not a known extension, so --format must decide the format.
    QTest::newRow("--format over the name, volume and disk")
        << exportTo(QStringLiteral("inlay.out")) + QStringList{QStringLiteral("--format"), QStringLiteral("csv")} +
               choose(QStringLiteral("Rock"), QStringLiteral("1"))
        << QStringLiteral("inlay.out") << Kind::Csv << rock1 << 0;
    // The three archive rows fit on one PDF page.
    QTest::newRow("pdf, another catalogue")
        << exportTo(QStringLiteral("inlay.pdf")) +
               QStringList{QStringLiteral("--catalogue"), QStringLiteral("%FIXTURES%/archive.db")}
        << QStringLiteral("inlay.pdf") << Kind::Pdf
        << trackLines(archiveRows(), [](const test::TrackRow&) { return true; }) << 1;
    QTest::newRow("txt, a volume of another catalogue")
        << exportTo(QStringLiteral("old.txt")) +
               QStringList{QStringLiteral("--catalogue"), QStringLiteral("%FIXTURES%/archive.db")} +
               choose(QStringLiteral("Old"))
        << QStringLiteral("old.txt") << Kind::Text << trackLines(archiveRows(), volume(QStringLiteral("Old"))) << 0;
    // Without --volume the volume list is not read: the catalogue whose list cannot be
    // read (see runFailures) gives its tracks.
    const QStringList spoilt{QStringLiteral("--catalogue"), QStringLiteral("%FIXTURES%/spoilt.db")};
    const QStringList archive = trackLines(archiveRows(), [](const test::TrackRow&) { return true; });
    // These rows succeed on spoilt.db because no volume is asked for and so its index is never
    // used.
    QTest::newRow("txt, no volume list read") << exportTo(QStringLiteral("spoilt.txt")) + spoilt
                                              << QStringLiteral("spoilt.txt") << Kind::Text << archive << 0;
    QTest::newRow("--pdf, no volume list read")
        << QStringList{QStringLiteral("--pdf"), QStringLiteral("spoilt.pdf")} + spoilt << QStringLiteral("spoilt.pdf")
        << Kind::Pdf << archive << 1;
    // The 250 Big rows fill two PDF pages.
    QTest::newRow("--pdf, a volume of two pages")
        << QStringList{QStringLiteral("--pdf"), QStringLiteral("big.pdf")} + choose(QStringLiteral("Big"))
        << QStringLiteral("big.pdf") << Kind::Pdf << big << 2;
    // All catalogue rows, Big included, also give two pages.
    QTest::newRow("pdf, the start statement")
        << exportTo(QStringLiteral("all.pdf")) << QStringLiteral("all.pdf") << Kind::Pdf << all << 2;
    // A run that ends well within 600 seconds must behave as if no timeout were set.
    QTest::newRow("txt, a volume, a timeout that does not run out")
        << exportTo(QStringLiteral("rock.txt")) + choose(QStringLiteral("Rock")) +
               QStringList{QStringLiteral("--timeout"), QStringLiteral("600")}
        << QStringLiteral("rock.txt") << Kind::Text << rock << 0;
}

// Runs the export, checks status 0 and the untouched settings and catalogue, then reads the file
// back with the reader for its kind.
void TestBatchCommand::exports()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(Kind, kind);
    QFETCH(QStringList, lines);
    QFETCH(int, pages);

    QTemporaryDir out;
    const Outcome outcome = runProgram(expand(arguments), out.path());
    QVERIFY(outcome.finished);
    QVERIFY2(outcome.exitCode == 0, qPrintable(QStringLiteral("%1: %2").arg(outcome.exitCode).arg(outcome.errors)));
    QVERIFY(outcome.settingsKept);
    QVERIFY(outcome.catalogueKept);
    // The folder must hold only the written file.
    QCOMPARE(filesIn(out.path()), QStringList{file}); // no temporary file left beside it

    const QString path = out.filePath(file);
    if (kind == Kind::Pdf) {
        QCOMPARE(test::pdfPageCount(path), pages);
        // PDF lines come from pdftotext in raw mode, compared in order.
        QCOMPARE(test::pdfLines(path, {.raw = true}), lines);
        return;
    }
    QTemporaryDir readerFolder;
    // Maps the test's kind to the format the reader expects; every non-PDF kind not listed first
    // falls to Word.
    const ExportFormat format = kind == Kind::Text    ? ExportFormat::Text
                                : kind == Kind::Csv   ? ExportFormat::Csv
                                : kind == Kind::Html  ? ExportFormat::Html
                                : kind == Kind::Excel ? ExportFormat::Excel
                                                      : ExportFormat::Word;
    // Reads the file through an outside reader in its own scratch folder; a non-empty failure
    // names what went wrong.
    const test::Reading reading = test::readBack(format, path, readerFolder.path());
    QVERIFY2(reading.failure.isEmpty(), qPrintable(reading.failure));
    QCOMPARE(reading.lines, lines);
}

// Printing to the real queue PDF-Second: the pages the inlay has, in their copies, each
// with the track lines of the same page of the PDF export; the stored printer when no
// queue is named.
void TestBatchCommand::printsToQueue_data()
{
    // printedPages lists, for each page of the printed job in order, which inlay page it should
    // show.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("storePrinter");       // store PDF-Second as the printer choice
    QTest::addColumn<QList<int>>("printedPages"); // which inlay page each printed page shows

    const QStringList big{QStringLiteral("--volume"), QStringLiteral("Big")};
    // Two copies of a two-page inlay come out as pages 1, 2, 1, 2.
    QTest::newRow("every page, two copies")
        << QStringList{QStringLiteral("--print"), QStringLiteral("--printer"), QStringLiteral("PDF-Second"),
                       QStringLiteral("--copies"), QStringLiteral("2")} +
               big
        << false << QList<int>{1, 2, 1, 2};
    // No --printer is given, so the program must use the stored printer; only page 2 is printed.
    QTest::newRow("page 2, the stored printer")
        << QStringList{QStringLiteral("--print"), QStringLiteral("--pages"), QStringLiteral("2-2")} + big << true
        << QList<int>{2};
}

void TestBatchCommand::printsToQueue()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, storePrinter);
    QFETCH(QList<int>, printedPages);
    if (const QString why = test::printQueueMissing(QStringLiteral("PDF-Second")); !why.isEmpty())
        QSKIP(qPrintable(why));

    // The stored printer is an index into the installed printer list, so the index of PDF-Second
    // is written.
    RegKey program(RegRoot::LocalMachine, kProgramKey);
    if (storePrinter) {
        const InstalledPrinters printers = installedPrinters();
        const int index = int(printers.names.indexOf(QStringLiteral("PDF-Second")));
        QVERIFY2(index >= 0, qPrintable(printers.names.join(u',')));
        QVERIFY(program.writeInteger(QStringLiteral("Printer"), index));
    }

    // The pages of the inlay, as the PDF export lays them out.
    QTemporaryDir out;
    // Exports the same volume to PDF to learn which lines lie on which page.
    const Outcome exported = runProgram(QStringList{QStringLiteral("--export"), QStringLiteral("big.pdf"),
                                                    QStringLiteral("--volume"), QStringLiteral("Big")},
                                        out.path());
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.errors));
    const QString reference = out.filePath(QStringLiteral("big.pdf"));
    QCOMPARE(test::pdfPageCount(reference), 2);
    const QList<QStringList> inlayPages{test::pdfLines(reference, {.page = 1, .raw = true}),
                                        test::pdfLines(reference, {.page = 2, .raw = true})};
    // Page 1 holds 196 of the Big lines and page 2 the other 54.
    QCOMPARE(inlayPages[0].size(), 196);
    QCOMPARE(inlayPages[1].size(), 250 - 196);

    const QStringList before = test::spoolFiles(kSecondQueueFolder);
    // The print run uses the same folder, which must still hold only the reference PDF afterwards.
    const Outcome printed = runProgram(arguments, out.path());
    QVERIFY(printed.finished);
    QVERIFY2(printed.exitCode == 0, qPrintable(QStringLiteral("%1: %2").arg(printed.exitCode).arg(printed.errors)));
    QVERIFY(printed.settingsKept);
    QCOMPARE(filesIn(out.path()), QStringList{QStringLiteral("big.pdf")});

    // Waits for a new spool file containing "Big Artist 2"; in byte order page 1 holds artists 000
    // to 195, so that text appears only on page 2, which every row prints.
    const QString pdf = test::waitForPrinted(kSecondQueueFolder, before, QStringLiteral("Big Artist 2"));
    QVERIFY2(!pdf.isEmpty(), "no job of the inlay came out of the queue PDF-Second within a minute");
    // The spooled file's name carries the job title.
    QVERIFY2(QFileInfo(pdf).fileName().contains(QLatin1String("Tarnwick")), qPrintable(pdf));
    // The job has exactly as many pages as listed, so copies and page ranges are both checked.
    QCOMPARE(test::pdfPageCount(pdf), printedPages.size());
    // Every printed page holds exactly the lines of its inlay page.
    for (int i = 0; i < printedPages.size(); ++i) {
        // In reading order: the print server places the words anew.
        const QString text = test::pdfText(pdf, {.page = i + 1}).simplified();
        for (int page = 1; page <= 2; ++page) {
            for (const QString& line : inlayPages.at(page - 1)) {
                // Each line of both inlay pages must appear on this printed page exactly when that
                // page is the one expected there.
                const bool belongs = page == printedPages.at(i);
                QVERIFY2(text.contains(line) == belongs,
                         qPrintable(QStringLiteral("%1 %2 on printed page %3")
                                        .arg(line, belongs ? QStringLiteral("missing") : QStringLiteral("wrongly"))
                                        .arg(i + 1)));
            }
        }
    }
}

// A print server that takes the printer list and then never takes the job: the run
// gives up with the window's message and status 1, rather than hanging.
void TestBatchCommand::hungPrintServerFails()
{
    // Without a queue name this only checks that printing can be tested at all.
    if (const QString why = test::printQueueMissing(); !why.isEmpty())
        QSKIP(qPrintable(why));
    // A proxy in front of the print server that passes the printer list but holds the job
    // submission.
    test::HangingPrintServerProxy proxy;
    QVERIFY(proxy.port() != 0);
    QTemporaryDir out;
    QElapsedTimer clock;
    clock.start();
    // Printer PDF is reached through the proxy, which is given as CUPS_SERVER.
    const Outcome outcome = runProgram({QStringLiteral("--print"), QStringLiteral("--printer"), QStringLiteral("PDF"),
                                        QStringLiteral("--volume"), QStringLiteral("Rock")},
                                       out.path(), true, proxy.address());
    QVERIFY(outcome.finished);
    QVERIFY2(outcome.exitCode == 1, qPrintable(QStringLiteral("%1: %2").arg(outcome.exitCode).arg(outcome.errors)));
    QVERIFY2(outcome.errors.contains(QStringLiteral(
                 "The print server did not take the print job within 5 seconds; it may not be printed.")),
             qPrintable(outcome.errors));
    // The run must end well within 30 seconds, far below the two-minute kill.
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    // Exactly one submission reached the proxy and was held, so the run did try to print once.
    QCOMPARE(proxy.heldSubmissions(), 1);
}

// --timeout for runs that nobody watches: a statement that never ends is stopped when
// the time is up, with status 124 and a message that names the option; no file is left
// and one that was there keeps its bytes; nothing reaches the printer.
void TestBatchCommand::timeoutStopsTheRun_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("existing"); // a file in the folder before the run, or empty
    QTest::addColumn<bool>("needsQueue");
    QTest::addColumn<QString>("nothingDone");

    // A recursive statement with no end that produces a single unnamed column.
    const QString counting =
        QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x FROM c");
    // The same endless recursion, but with Artist and Title columns, so rows pass as tracks until
    // the timeout stops the run.
    const QString endlessTracks = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                                                 "SELECT 'Artist ' || x AS Artist, 'Title ' || x AS Title FROM c");
    // A one-second timeout, far below the two-minute limit in runProgram.
    const QStringList oneSecond{QStringLiteral("--timeout"), QStringLiteral("1")};
    const QString written = QStringLiteral("Nothing was written.");
    QTest::newRow("txt, a statement that counts for ever")
        << QStringList{QStringLiteral("--export"), QStringLiteral("f.txt"), QStringLiteral("--sql"), counting} +
               oneSecond
        << QString() << false << written;
    QTest::newRow("csv over an existing file, tracks without end")
        << QStringList{QStringLiteral("--export"), QStringLiteral("f.csv"), QStringLiteral("--sql"), endlessTracks} +
               oneSecond
        << QStringLiteral("f.csv") << false << written;
    QTest::newRow("--pdf over an existing file, tracks without end")
        << QStringList{QStringLiteral("--pdf"), QStringLiteral("f.pdf"), QStringLiteral("--sql"), endlessTracks} +
               oneSecond
        << QStringLiteral("f.pdf") << false << written;
    QTest::newRow("--print, tracks without end")
        << QStringList{QStringLiteral("--print"), QStringLiteral("--printer"), QStringLiteral("PDF-Second"),
                       QStringLiteral("--sql"), endlessTracks} +
               oneSecond
        << QString() << true << QStringLiteral("Nothing was printed.");
}

void TestBatchCommand::timeoutStopsTheRun()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, existing);
    QFETCH(bool, needsQueue);
    QFETCH(QString, nothingDone);
    if (needsQueue) {
        if (const QString why = test::printQueueMissing(QStringLiteral("PDF-Second")); !why.isEmpty())
            QSKIP(qPrintable(why));
    }
    QTemporaryDir out;
    // Known bytes for the existing file, which must survive the stopped run unchanged.
    const QByteArray before("what an earlier run wrote\n");
    if (!existing.isEmpty()) {
        QFile file(out.filePath(existing));
        // Only rows that name an existing file get it, in the run's own folder.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(before) == before.size());
    }
    const QStringList spoolBefore = test::spoolFiles(kSecondQueueFolder);

    const Outcome outcome = runProgram(arguments, out.path());
    QVERIFY2(outcome.finished, "the run was not stopped");
    // 124 is the status expected for a run stopped by --timeout, distinct from 1 for failures and
    // 2 for refused command lines.
    QVERIFY2(outcome.exitCode == 124, qPrintable(QStringLiteral("%1: %2").arg(outcome.exitCode).arg(outcome.errors)));
    QVERIFY2(outcome.errors.contains(QStringLiteral("Stopped after 1 second (--timeout)")), qPrintable(outcome.errors));
    QVERIFY2(outcome.errors.contains(nothingDone), qPrintable(outcome.errors));
    // The message must be one paragraph, as for other failed runs.
    QVERIFY2(outcome.errors.trimmed().count(u'\n') == 0, qPrintable(outcome.errors));
    QVERIFY(outcome.settingsKept);
    QVERIFY(outcome.catalogueKept);
    // A row without an existing file expects an empty folder; otherwise exactly that file with its
    // old bytes.
    if (existing.isEmpty()) {
        QCOMPARE(filesIn(out.path()), QStringList());
    } else {
        QCOMPARE(filesIn(out.path()), QStringList{existing});
        QFile file(out.filePath(existing));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }
    if (needsQueue) {
        QTest::qWait(1000);
        // Any new spool file must not contain the first endless track, "Artist 1 - Title 1".
        for (const QString& file : test::spoolFiles(kSecondQueueFolder)) {
            if (!spoolBefore.contains(file))
                QVERIFY2(!test::toolOutput(QStringLiteral("pdftotext"), {file, QStringLiteral("-")})
                              .contains(QStringLiteral("Artist 1 - Title 1")),
                         qPrintable(file));
        }
    }
}

// The page setup's paper is the paper of the printed page, also where the queue has
// no paper of that size (Executive of 7.5 x 10 in) or one a little off (its B4 is
// 352.8 mm long, its A5 148.5 mm wide): the job asks for the exact size. The queue's
// own Letter is asked for by its name.
void TestBatchCommand::printsOnThePaperChosen_data()
{
    // paperFormat is the number written to the PaperFormat setting; each row names the paper
    // expected for it.
    QTest::addColumn<int>("paperFormat");
    QTest::addColumn<QSizeF>("paperMm"); // short side first
    // Sizes in millimetres with the short side first, so orientation does not matter.
    QTest::newRow("Executive") << 15 << QSizeF(190.5, 254);
    QTest::newRow("B4") << 4 << QSizeF(250, 354);
    QTest::newRow("A5") << 3 << QSizeF(148, 210);
    QTest::newRow("Letter") << 19 << QSizeF(215.9, 279.4);
}

void TestBatchCommand::printsOnThePaperChosen()
{
    QFETCH(int, paperFormat);
    QFETCH(QSizeF, paperMm);
    if (const QString why = test::printQueueMissing(QStringLiteral("PDF-Second")); !why.isEmpty())
        QSKIP(qPrintable(why));
    RegKey program(RegRoot::LocalMachine, kProgramKey);
    QVERIFY(program.writeInteger(QStringLiteral("PaperFormat"), paperFormat));
    // Writes 1 back when the test ends, also when a check returns early.
    const auto backToA4 = qScopeGuard([&] { program.writeInteger(QStringLiteral("PaperFormat"), 1); });

    QTemporaryDir out;
    const QStringList before = test::spoolFiles(kSecondQueueFolder);
    const Outcome printed =
        runProgram({QStringLiteral("--print"), QStringLiteral("--printer"), QStringLiteral("PDF-Second"),
                    QStringLiteral("--volume"), QStringLiteral("Rock")},
                   out.path());
    QVERIFY(printed.finished);
    QVERIFY2(printed.exitCode == 0, qPrintable(QStringLiteral("%1: %2").arg(printed.exitCode).arg(printed.errors)));
    // Any text on standard error fails the test, even with status 0.
    QVERIFY2(printed.errors.isEmpty(), qPrintable(printed.errors)); // no word of another paper
    // Waits for a new spool file holding a Rock artist; Rock fits on one page.
    const QString pdf = test::waitForPrinted(kSecondQueueFolder, before, QStringLiteral("Anna Ångström"));
    QVERIFY2(!pdf.isEmpty(), "no job of the inlay came out of the queue PDF-Second within a minute");
    const QList<test::PdfWordPage> pages = test::pdfWords(pdf);
    QCOMPARE(pages.size(), 1);
    const QSizeF points = pages.first().size;
    // Points to millimetres at 72 points and 25.4 mm per inch: 612 x 792 pt gives 215.9 x 279.4
    // mm. min and max put the short side first.
    const QSizeF mm(std::min(points.width(), points.height()) * 25.4 / 72,
                    std::max(points.width(), points.height()) * 25.4 / 72);
    // Each side may be off by at most 0.1 mm, so a queue paper a little off, such as a B4 352.8 mm
    // long, fails against 354.
    QVERIFY2(std::abs(mm.width() - paperMm.width()) <= 0.1 && std::abs(mm.height() - paperMm.height()) <= 0.1,
             qPrintable(QStringLiteral("printed on %1 x %2 mm, not %3 x %4 mm")
                            .arg(mm.width())
                            .arg(mm.height())
                            .arg(paperMm.width())
                            .arg(paperMm.height())));
}

// Provides main, which creates the application object and runs every private slot of
// TestBatchCommand.
QTEST_MAIN(TestBatchCommand)
#include "tst_batchcommand.moc"
