// The catalogue scanner: MP3 files read into catalogue records, the rescan that
// replaces one volume and disk, and the tarnwick-scan tool around it, on MP3 files the
// tests make (support/Mp3Files).
#include "catalogue/CatalogueChoice.h"
#include "catalogue/CatalogueQuery.h"
#include "core/settings/Registry.h"
#include "core/settings/StoredSettings.h"
#include "scan/CatalogueScanner.h"
#include "support/Mp3Files.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace tarnwick;
namespace cat = tarnwick::catalogue;

namespace {

// Columns in the order readsTrack compares them: Volume and Disk first, then the fields of the
// expected text with Filesize after FileName. The SELECT that uses this list returns one
// '|'-joined string per row.
const QString kColumns = QStringLiteral("Volume,Disk,Artist,Title,FileName,Filesize,Duration,Bitrate,Frequency,Layer,"
                                        "ID3Artist,ID3Title,ID3Album,ID3Year,ID3Comment");

// The statement that makes a catalogue table called name.
QByteArray tableSql(const char* name)
{
    // Fifteen columns, with Filesize the only INTEGER. The statement ends in ';' so that several
    // can be joined into one setup string. The name goes in unquoted, so callers pass names such
    // as "\"CAFÉ\"" with their own quotes.
    return QByteArray("CREATE TABLE ") + name +
           " (Volume TEXT, Disk TEXT, Artist TEXT, Title TEXT, FileName TEXT, Filesize INTEGER, Duration TEXT,"
           " Bitrate TEXT, Frequency TEXT, Layer TEXT, ID3Artist TEXT, ID3Title TEXT, ID3Album TEXT, ID3Year TEXT,"
           " ID3Comment TEXT);";
}

// Deleter for the unique_ptr in failures. Resetting it, or leaving the test early through a failed
// QCOMPARE, closes the other connection and so ends its open transaction.
struct SqliteClose {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

// Opens the file and runs sql, which may hold several statements separated by ';'. sqlite3_open
// creates a missing file. The result is true only if both the open and every statement succeed.
bool execSql(const QString& path, const QByteArray& sql)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // Closed even when the open failed, because sqlite3_open can hand back a handle on failure;
    // closing a null handle does nothing.
    sqlite3_close(db);
    return ok;
}

// Truncates whatever is there. Empty data leaves an empty file, which the "empty file" row and the
// zeros case of largeFiles rely on. A short write counts as failure.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// status stays -1 when the tool timed out or crashed; out and err are then empty.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

// Runs the tool at the build-given TARNWICK_SCAN path and waits up to 60 s. Standard output and
// error are kept apart because the tests check each on its own.
Run runScan(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(TARNWICK_SCAN), args);
    Run r;
    // A hung or crashed tool returns status -1, so every check on status fails instead of reading
    // a meaningless exit code.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.status = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Success needs a normal exit with code 0. The two channels are merged so that output carries the
// tool's error text for a QVERIFY2 message.
bool runTool(const QString& program, const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // Read even when the run failed, so that the failure can be shown.
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return ok;
}

// A file system image mounted read-only on a loop device while it lives.
class LoopMount {
public:
    // Creates the mount point, then mounts the image read-only through a loop device. This needs
    // root, which mediumLabel checks before it builds one.
    LoopMount(const QString& image, const QString& mountPoint) : m_mountPoint(mountPoint)
    {
        QDir().mkpath(mountPoint);
        m_mounted = runTool(QStringLiteral("mount"),
                            {QStringLiteral("-o"), QStringLiteral("loop,ro"), image, mountPoint}, &m_output);
    }
    // Unmounts only what was mounted. Because the object is a local, the image is released when
    // the test function ends.
    ~LoopMount()
    {
        if (m_mounted)
            runTool(QStringLiteral("umount"), {m_mountPoint});
    }
    bool mounted() const { return m_mounted; }
    QString output() const { return m_output; }

private:
    QString m_mountPoint;
    QString m_output;
    bool m_mounted = false;
};

} // namespace

// Each test function, and each data row, runs in a fresh temporary folder made by init. The tool
// is started as a separate process through runScan, while the scan functions are also called
// directly.
class TestCatalogueScanner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void durationText_data();
    void durationText();
    void readsTrack_data();
    void readsTrack();
    void scansFolder();
    void rescanReplaces();
    void writesTheTableTheProgramReads_data();
    void writesTheTableTheProgramReads();
    void failures_data();
    void failures();
    void registers_data();
    void registers();
    void commandLine_data();
    void commandLine();
    void unreadable();
    void mediumLabel_data();
    void mediumLabel();
    void cdImageLabel();
    void recoversCutOffWrite();
    void staleTemporariesRemoved_data();
    void staleTemporariesRemoved();
    void namesNotInUtf8();
    void foldersThatOverlap_data();
    void foldersThatOverlap();
    void largeFiles_data();
    void largeFiles();
    void stopsAtOnce_data();
    void stopsAtOnce();

private:
    // Replaced by init before every test function and every data row. The folder it replaces is
    // removed as it goes.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCatalogueScanner::init()
{
    // Assigning the new folder destroys the previous QTemporaryDir, which removes its folder.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCatalogueScanner::durationText_data()
{
    // Milliseconds become minutes and seconds, rounded to the nearest second with halves going up.
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0:00");
    // 2499 ms is 2.499 s, which gives 2 s; 2500 ms is exactly 2.5 s and rounds up to 3 s.
    QTest::newRow("rounds down") << qint64(2499) << QStringLiteral("0:02");
    QTest::newRow("rounds up") << qint64(2500) << QStringLiteral("0:03");
    // 59600 ms rounds to 60 s, which carries into the minutes as "1:00" rather than "0:60".
    QTest::newRow("up into the next minute") << qint64(59600) << QStringLiteral("1:00");
    // Minutes are not folded into hours: 4503000 ms is 4503 s, shown as 75 minutes 3 seconds.
    QTest::newRow("past an hour") << qint64((75 * 60 + 3) * 1000) << QStringLiteral("75:03");
}

void TestCatalogueScanner::durationText()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(scan::durationText(ms), text);
}

// One file in a folder of its own, scanned into a new catalogue and read back.
void TestCatalogueScanner::readsTrack_data()
{
    // name is relative to the scanned folder Singles and may hold subfolders; FileName stores it
    // in that same relative form.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("bitrate");
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<bool>("mono");
    QTest::addColumn<QStringList>("tags"); // artist, title, album, year, comment
    // expected leaves out Volume, Disk and Filesize; readsTrack puts "Singles|4|" in front and the
    // real file size after the third field.
    QTest::addColumn<QString>("expected"); // Artist|Title|FileName|Duration|Bitrate|Frequency|Layer|ID3...

    // 100 frames of 1152 samples at 44.1 kHz: 2.61 s.
    QTest::newRow("all tags") << QStringLiteral("Album/01.mp3") << 100 << 128 << 44100 << false
                              << QStringList{QStringLiteral("Åsa Lind"), QStringLiteral("Morning “Rain”"),
                                             QStringLiteral("Northern"), QStringLiteral("1999"),
                                             QStringLiteral("live take")}
                              << QStringLiteral("Åsa Lind|Morning “Rain”|Album/01.mp3|0:03|128|44100|3|Åsa Lind|"
                                                "Morning “Rain”|Northern|1999|live take");
    // The name is split at its first " - ": the artist is "Kalle Mäkinen" and the title keeps the
    // later " - Live". 100 frames at 48 kHz last 100×1152/48000 = 2.4 s, which rounds to 0:02.
    QTest::newRow("name gives artist and title")
        << QStringLiteral("a/b/Kalle Mäkinen - Winter Sparrows - Live.mp3") << 100 << 192 << 48000 << false
        << QStringList{}
        << QStringLiteral("Kalle Mäkinen|Winter Sparrows - Live|a/b/Kalle Mäkinen - Winter Sparrows - "
                          "Live.mp3|0:02|192|48000|3|<null>|<null>|<null>|<null>|<null>");
    // With no " - " in the name, Artist stays null and the title is the name without its
    // extension. The mono flag changes neither the bitrate nor the frequency shown.
    QTest::newRow("name without separator")
        << QStringLiteral("track07.mp3") << 100 << 128 << 44100 << true << QStringList{}
        << QStringLiteral("<null>|track07|track07.mp3|0:03|128|44100|3|<null>|"
                          "<null>|<null>|<null>|<null>");
    // A tag title wins over the title in the name. The empty tag artist leaves the artist to the
    // name, and empty tag fields are stored as null.
    QTest::newRow("tag title, name artist")
        << QStringLiteral("Name Artist - Name Title.mp3") << 100 << 128 << 44100 << false
        << QStringList{QString(), QStringLiteral("Tag Title"), QString(), QString(), QString()}
        << QStringLiteral("Name Artist|Tag Title|Name Artist - Name Title.mp3|0:03|128|44100|3|<null>|Tag "
                          "Title|<null>|<null>|<null>");
    // 144-byte frames of 36 ms: 1820 of them last 65.52 s.
    QTest::newRow("over a minute, upper-case extension")
        << QStringLiteral("LONG.MP3") << 1820 << 32 << 32000 << true << QStringList{}
        << QStringLiteral("<null>|LONG|LONG.MP3|1:06|32|32000|3|<null>|<null>|<null>|<null>|<null>");
}

void TestCatalogueScanner::readsTrack()
{
    QFETCH(QString, name);
    QFETCH(int, frames);
    QFETCH(int, bitrate);
    QFETCH(int, sampleRate);
    QFETCH(bool, mono);
    QFETCH(QStringList, tags);
    QFETCH(QString, expected);

    const QString folder = m_dir->filePath(QStringLiteral("Singles"));
    const QString path = folder + u'/' + name;
    test::Mp3Tags t;
    // The row lists the tags as artist, title, album, year, comment; the Mp3Tags initializer takes
    // the comment before the year and the year as a number, hence the reordering and toUInt.
    if (!tags.isEmpty())
        t = {tags[0], tags[1], tags[2], tags[4], tags[3].toUInt()};
    QVERIFY(test::writeMp3(path, frames, bitrate, sampleRate, mono, t));

    const QString db = m_dir->filePath(QStringLiteral("data.db"));
    scan::ScanResult result;
    QString error;
    QList<qint64> progress;
    scan::ScanCallbacks callbacks;
    callbacks.progress = [&](qint64 done, qint64 toGo) { progress << done << toGo; };
    // The volume "Singles" and the disk "4" come from this call rather than from the folder.
    QVERIFY2(scan::scanIntoCatalogue({{folder, QStringLiteral("Singles"), QStringLiteral("4")}}, db, callbacks, &result,
                                     &error),
             qPrintable(error));
    QCOMPARE(result.recordsWritten, 1);
    // One progress call for one file: 1 done, 0 to go.
    QCOMPARE(progress, (QList<qint64>{1, 0}));
    const QStringList rows = test::sqliteRows(db, QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM data"));
    QCOMPARE(rows.size(), 1);
    const QString size = QString::number(QFileInfo(path).size());
    // Builds Volume|Disk, then Artist|Title|FileName (fields 0 to 2 of expected), then the actual
    // file size, then every field from Duration on (section 3 to the end).
    QCOMPARE(rows.first(), QStringLiteral("Singles|4|") + expected.section(u'|', 0, 2) + u'|' + size + u'|' +
                               expected.section(u'|', 3));
    // Filesize is a number, every other field text.
    QCOMPARE(test::sqliteRows(db, QStringLiteral("SELECT typeof(Filesize), typeof(Bitrate), typeof(Disk) FROM data")),
             QStringList{QStringLiteral("integer|text|text")});
}

// The tool on a folder: volume from its name, disk 1, every MP3 below it in order,
// a file that only bears the name, a link to nothing and a loop of links skipped and
// reported each with its own reason, other
// files not looked at.
void TestCatalogueScanner::scansFolder()
{
    // Five names end in .mp3: two real tracks, a text file, a dangling link and a self-link.
    // cover.jpg is not counted at all, which gives "Scanned 5" and 3 skipped.
    const QString folder = m_dir->filePath(QStringLiteral("Jazz"));
    QVERIFY(test::writeMp3(folder + QStringLiteral("/cd/B - Two.mp3"), 50, 128, 44100, false));
    QVERIFY(test::writeMp3(folder + QStringLiteral("/A - One.mp3"), 50, 128, 44100, false));
    QVERIFY(writeFile(folder + QStringLiteral("/notes.mp3"), "just some text, no audio\n"));
    QVERIFY(writeFile(folder + QStringLiteral("/cover.jpg"), QByteArray(2000, '\xFF')));
    // An absolute link to a file in the test folder that is never created.
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("moved.mp3")), folder + QStringLiteral("/cd/gone.mp3")));
    // A relative link named loop.mp3 that points to itself.
    QVERIFY(QFile::link(QStringLiteral("loop.mp3"), folder + QStringLiteral("/loop.mp3")));
    const QString db = m_dir->filePath(QStringLiteral("music.db"));

    const Run r = runScan({folder, db});
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err.contains(QStringLiteral("notes.mp3: holds no MPEG audio")), qPrintable(r.err));
    QVERIFY2(r.err.contains(folder + QStringLiteral("/cd/gone.mp3: is a link to nothing ('") +
                            m_dir->filePath(QStringLiteral("moved.mp3")) + QStringLiteral("' does not exist)")),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(folder +
                            QStringLiteral("/loop.mp3: is a link that never reaches a file: the links lead "
                                           "round in a loop ('") +
                            folder + QStringLiteral("/loop.mp3')")),
             qPrintable(r.err));
    QVERIFY2(!r.err.contains(QStringLiteral("cover.jpg")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("Scanned 5, 0 to go")), qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("2 tracks written")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("(0 replaced, 3 files skipped)")), qPrintable(r.out));
    // The table is named music after music.db. Volume Jazz and disk 1 are the defaults taken from
    // the folder. The query has no ORDER BY, so the check also depends on the order the rows come
    // back in.
    QCOMPARE(test::sqliteRows(db, QStringLiteral("SELECT Volume, Disk, Artist, Title, FileName FROM music")),
             (QStringList{QStringLiteral("Jazz|1|A|One|A - One.mp3"), QStringLiteral("Jazz|1|B|Two|cd/B - Two.mp3")}));
}

// Scanning a volume and disk again replaces exactly its records; other disks of the
// volume and other volumes stay.
void TestCatalogueScanner::rescanReplaces()
{
    const QString db = m_dir->filePath(QStringLiteral("data.db"));
    QList<cat::Record> old;
    // Two records on Jazz disk 1 that the rescan must replace; Jazz disk 2 and Rock disk 1 must
    // survive it.
    for (const auto& [volume, disk, title] :
         {std::tuple{"Jazz", "1", "old one"}, std::tuple{"Jazz", "1", "old two"}, std::tuple{"Jazz", "2", "other disk"},
          std::tuple{"Rock", "1", "other"}}) {
        cat::Record rec;
        rec[cat::Volume] = QString::fromUtf8(volume);
        rec[cat::Disk] = QString::fromUtf8(disk);
        rec[cat::Title] = QString::fromUtf8(title);
        old.append(rec);
    }
    QString error;
    QVERIFY2(scan::writeRecords(db, old, false, &error), qPrintable(error));

    const QString folder = m_dir->filePath(QStringLiteral("incoming"));
    QVERIFY(test::writeMp3(folder + QStringLiteral("/X - New.mp3"), 50, 128, 44100, false));
    // Volume and disk are given explicitly, so the folder name "incoming" plays no part.
    const QStringList args = {
        QStringLiteral("--volume"), QStringLiteral("Jazz"), QStringLiteral("--disk"), QStringLiteral("1"), folder, db};
    const QStringList expected = {QStringLiteral("Jazz|1|New"), QStringLiteral("Jazz|2|other disk"),
                                  QStringLiteral("Rock|1|other")};
    const QString sql = QStringLiteral("SELECT Volume, Disk, Title FROM data ORDER BY Volume, Disk, Title");
    Run r = runScan(args);
    QCOMPARE(r.status, 0);
    // "2 replaced" counts the two old Jazz/1 records.
    QVERIFY2(r.out.contains(QStringLiteral("1 track written")) && r.out.contains(QStringLiteral("2 replaced")),
             qPrintable(r.out));
    QCOMPARE(test::sqliteRows(db, sql), expected);
    // The same scan again changes nothing.
    r = runScan(args);
    QCOMPARE(r.status, 0);
    QCOMPARE(test::sqliteRows(db, sql), expected);
}

// A catalogue that already exists is written in the table the program reads from it:
// the one named after the file (as written, else without case), else its only table; a
// file without any table gets the one named after it. The program then sees the old and
// the new volumes.
void TestCatalogueScanner::writesTheTableTheProgramReads_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<QByteArray>("setup"); // "sql:..." statements, "bytes:..." file content
    QTest::addColumn<QString>("table");    // the one written
    QTest::addColumn<QStringList>("rows"); // every table's "table|Volume|Disk|Title" afterwards
    QTest::addColumn<QStringList>("volumes");

    const QStringList both{QStringLiteral("All Volumes"), QStringLiteral("Jazz"), QStringLiteral("Rock")};
    // mymusic.db holds only the table data, so data is the table written, and its Rock row stays.
    QTest::newRow("copied under another name: its only table")
        << QStringLiteral("mymusic.db")
        << "sql:" + tableSql("data") + "INSERT INTO data (Volume, Disk, Title) VALUES ('Rock', '1', 'kept')"
        << QStringLiteral("data") << QStringList{QStringLiteral("data|Jazz|1|One"), QStringLiteral("data|Rock|1|kept")}
        << both;
    // MyMusic matches the file name mymusic without regard to case and is chosen over data; data
    // keeps its Pop row untouched.
    QTest::newRow("named after the file in other case, beside another")
        << QStringLiteral("mymusic.db")
        << "sql:" + tableSql("data") + tableSql("MyMusic") +
               "INSERT INTO data (Volume, Disk, Title) VALUES ('Pop', '1', 'other');"
               "INSERT INTO MyMusic (Volume, Disk, Title) VALUES ('Rock', '1', 'kept')"
        << QStringLiteral("MyMusic")
        << QStringList{QStringLiteral("data|Pop|1|other"), QStringLiteral("MyMusic|Jazz|1|One"),
                       QStringLiteral("MyMusic|Rock|1|kept")}
        << both;
    // SQLite folds only ASCII letters in names: "CAFÉ" and "café" are two tables, both
    // named after café.db without regard to case. The one written as the file is named
    // is the table, whichever was made first.
    QTest::newRow("named after the file in two cases, the other one first")
        << QStringLiteral("café.db")
        << "sql:" + tableSql("\"CAFÉ\"") + tableSql("\"café\"") +
               "INSERT INTO \"CAFÉ\" (Volume, Disk, Title) VALUES ('Pop', '1', 'other');"
               "INSERT INTO \"café\" (Volume, Disk, Title) VALUES ('Rock', '1', 'kept')"
        << QStringLiteral("café")
        << QStringList{QStringLiteral("CAFÉ|Pop|1|other"), QStringLiteral("café|Jazz|1|One"),
                       QStringLiteral("café|Rock|1|kept")}
        << both;
    QTest::newRow("named after the file in two cases, the other one last")
        << QStringLiteral("café.db")
        << "sql:" + tableSql("\"café\"") + tableSql("\"CAFÉ\"") +
               "INSERT INTO \"CAFÉ\" (Volume, Disk, Title) VALUES ('Pop', '1', 'other');"
               "INSERT INTO \"café\" (Volume, Disk, Title) VALUES ('Rock', '1', 'kept')"
        << QStringLiteral("café")
        << QStringList{QStringLiteral("café|Jazz|1|One"), QStringLiteral("café|Rock|1|kept"),
                       QStringLiteral("CAFÉ|Pop|1|other")}
        << both;
    // The columns are in reverse order with an extra Rating field. The check in
    // writesTheTableTheProgramReads that follows the tool run proves each value went to its named
    // field.
    QTest::newRow("only table, its fields in another order and one more")
        << QStringLiteral("mymusic.db")
        << QByteArray("sql:CREATE TABLE tracks (Rating INTEGER, ID3Comment TEXT, ID3Year TEXT, ID3Album TEXT,"
                      " ID3Title TEXT, ID3Artist TEXT, Layer TEXT, Frequency TEXT, Bitrate TEXT, Duration TEXT,"
                      " Filesize INTEGER, FileName TEXT, Title TEXT, Artist TEXT, Disk TEXT, Volume TEXT);"
                      "INSERT INTO tracks (Volume, Disk, Title) VALUES ('Rock', '1', 'kept')")
        << QStringLiteral("tracks")
        << QStringList{QStringLiteral("tracks|Jazz|1|One"), QStringLiteral("tracks|Rock|1|kept")} << both;
    // A zero-byte file has no tables, so a table named after the file, "new", is made. The program
    // then lists only the new volume.
    QTest::newRow("empty file") << QStringLiteral("new.db") << QByteArray("bytes:") << QStringLiteral("new")
                                << QStringList{QStringLiteral("new|Jazz|1|One")}
                                << QStringList{QStringLiteral("All Volumes"), QStringLiteral("Jazz")};
    QTest::newRow("database without a table") << QStringLiteral("new.db") << QByteArray("sql:PRAGMA user_version = 7")
                                              << QStringLiteral("new") << QStringList{QStringLiteral("new|Jazz|1|One")}
                                              << QStringList{QStringLiteral("All Volumes"), QStringLiteral("Jazz")};
}

void TestCatalogueScanner::writesTheTableTheProgramReads()
{
    QFETCH(QString, catalogue);
    QFETCH(QByteArray, setup);
    QFETCH(QString, table);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, volumes);
    const QString db = m_dir->filePath(catalogue);
    // The prefixes "sql:" (4 characters) and "bytes:" (6) are stripped before use.
    if (setup.startsWith("sql:"))
        QVERIFY(execSql(db, setup.mid(4)));
    else
        QVERIFY(writeFile(db, setup.mid(6)));
    const QString folder = m_dir->filePath(QStringLiteral("Jazz"));
    QVERIFY(test::writeMp3(folder + QStringLiteral("/A - One.mp3"), 20, 128, 44100, false));

    const Run r = runScan({folder, db});
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.contains(QStringLiteral("1 track written")), qPrintable(r.out));
    QStringList found;
    // Every table in creation order (rowid of sqlite_schema), each dumped as
    // "table|Volume|Disk|Title". Names are put in double quotes so that "CAFÉ" and "my music" can
    // be read.
    for (const QString& t : test::sqliteRows(db, QStringLiteral("SELECT name FROM sqlite_schema ORDER BY rowid")))
        found << test::sqliteRows(
            db, QStringLiteral("SELECT '%1', Volume, Disk, Title FROM \"%1\" ORDER BY Volume").arg(t));
    QCOMPARE(found, rows);
    // Every field in its place, whatever the order of the table's fields.
    QCOMPARE(
        test::sqliteRows(db, QStringLiteral("SELECT Artist, FileName, Filesize, Bitrate, Layer FROM \"%1\" "
                                            "WHERE Volume = 'Jazz'")
                                 .arg(table)),
        QStringList{
            QStringLiteral("A|A - One.mp3|%1|128|3").arg(QFileInfo(folder + QStringLiteral("/A - One.mp3")).size())});

    // CatalogueChoice opens the catalogue the way the main program does. Its entries start with
    // "All Volumes", followed by the volumes found.
    CatalogueQuery query;
    QString active;
    CatalogueChoice choice(query, active);
    QStringList entries;
    QString error;
    QVERIFY2(choice.switchTo(db, &entries, &error), qPrintable(error));
    QCOMPARE(entries, volumes);
}

// Errors end the tool with a message and leave the catalogue exactly as it was.
void TestCatalogueScanner::failures_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("catalogue");
    // "sql:..." statements, "bytes:..." file content; "reader:" and "writer:" before "sql:"
    // keep the catalogue open in a transaction that reads or writes while the tool runs.
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<QString>("message");

    // %d stands for the test folder and is filled in by failures in folder, catalogue and message.
    QTest::newRow("missing folder") << QStringLiteral("%d/nowhere") << QStringLiteral("%d/data.db")
                                    << QByteArray("sql:CREATE TABLE data (Volume TEXT)")
                                    << QStringLiteral("The folder '%d/nowhere' does not exist");
    // The folder argument names an MP3 file that failures always creates.
    QTest::newRow("a file for the folder")
        << QStringLiteral("%d/Jazz/A - One.mp3") << QStringLiteral("%d/data.db") << "sql:" + tableSql("data")
        << QStringLiteral("'%d/Jazz/A - One.mp3' is not a folder");
    // failures puts only broken.mp3, which holds no audio, in Empty. The existing Empty/1 row must
    // survive the failed scan.
    QTest::newRow("no track in the folder")
        << QStringLiteral("%d/Empty") << QStringLiteral("%d/data.db")
        << "sql:" + tableSql("data") + "INSERT INTO data (Volume, Disk) VALUES ('Empty', '1')"
        << QStringLiteral("No MP3 track could be read under '%d/Empty' (volume 'Empty', disk '1')");
    // "my music" is quoted because of its space; the message lists the table names in the order
    // they were created.
    QTest::newRow("several tables, none named after the file")
        << QStringLiteral("%d/Jazz") << QStringLiteral("%d/mymusic.db")
        << "sql:" + tableSql("data") + tableSql("old") + tableSql("\"my music\"")
        << QStringLiteral("The catalogue '%d/mymusic.db' holds the tables 'data', 'old' and 'my music' but none "
                          "named 'mymusic'");
    // The lower-case volume column counts as Volume, since Volume, Disk and Title are all missing
    // from the list of lacking fields.
    QTest::newRow("its only table is no catalogue table")
        << QStringLiteral("%d/Jazz") << QStringLiteral("%d/mymusic.db")
        << QByteArray("sql:CREATE TABLE settings (Name TEXT, volume TEXT, Disk TEXT, Title TEXT, Value TEXT)")
        << QStringLiteral("The table 'settings' of the catalogue '%d/mymusic.db' is no catalogue table: it lacks "
                          "the fields Artist, FileName, Filesize, Duration, Bitrate, Frequency, Layer, ID3Artist, "
                          "ID3Title, ID3Album, ID3Year, ID3Comment");
    // Only Filesize is missing; the ';' after it in the message is part of what is checked.
    QTest::newRow("its table lacks a field")
        << QStringLiteral("%d/Jazz") << QStringLiteral("%d/data.db")
        << QByteArray("sql:CREATE TABLE data (Volume TEXT, Disk TEXT, Artist TEXT, Title TEXT, FileName TEXT,"
                      " Duration TEXT, Bitrate TEXT, Frequency TEXT, Layer TEXT, ID3Artist TEXT, ID3Title TEXT,"
                      " ID3Album TEXT, ID3Year TEXT, ID3Comment TEXT)")
        << QStringLiteral("The table 'data' of the catalogue '%d/data.db' is no catalogue table: it lacks the field "
                          "Filesize;");
    // The tool waits a while for the other program, then gives up.
    QTest::newRow("another program reads it")
        << QStringLiteral("%d/Jazz") << QStringLiteral("%d/data.db")
        << "reader:sql:" + tableSql("data") + "INSERT INTO data (Volume, Disk) VALUES ('Jazz', '1')"
        << QStringLiteral("Cannot complete the catalogue '%d/data.db': another program is using it (database is "
                          "locked)");
    // BEGIN IMMEDIATE takes the write lock at once, so the tool fails when it tries to write.
    QTest::newRow("another program writes it")
        << QStringLiteral("%d/Jazz") << QStringLiteral("%d/data.db")
        << "writer:sql:" + tableSql("data") + "INSERT INTO data (Volume, Disk) VALUES ('Jazz', '1')"
        << QStringLiteral("Cannot write the catalogue '%d/data.db': another program is using it (database is "
                          "locked)");
    // No setup, so no file exists before the run, and none may exist after it.
    QTest::newRow("catalogue folder missing")
        << QStringLiteral("%d/Jazz") << QStringLiteral("%d/none/data.db") << QByteArray()
        << QStringLiteral("Cannot create the catalogue '%d/none/data.db'");
    // Long enough that SQLite reads a header from it; the expected text is SQLite's own error
    // message.
    QTest::newRow("catalogue is no database")
        << QStringLiteral("%d/Jazz") << QStringLiteral("%d/data.db")
        << QByteArray("bytes:this is a text file, not a catalogue, and long enough to be looked at")
        << QStringLiteral("file is not a database");
    // The old records are removed before the new ones go in: the insert breaks a rule of
    // this table, and the removal must be undone with it.
    QTest::newRow("insert fails after the removal")
        << QStringLiteral("%d/Jazz") << QStringLiteral("%d/data.db")
        << QByteArray("sql:CREATE TABLE data (Volume TEXT, Disk TEXT, Artist TEXT CHECK (Artist IS NULL), Title TEXT,"
                      " FileName TEXT, Filesize INTEGER, Duration TEXT, Bitrate TEXT, Frequency TEXT, Layer TEXT,"
                      " ID3Artist TEXT, ID3Title TEXT, ID3Album TEXT, ID3Year TEXT, ID3Comment TEXT);"
                      "INSERT INTO data (Volume, Disk, Title) VALUES ('Jazz', '1', 'kept')")
        << QStringLiteral("Cannot write record 1");
}

void TestCatalogueScanner::failures()
{
    QFETCH(QString, folder);
    QFETCH(QString, catalogue);
    QFETCH(QByteArray, setup);
    QFETCH(QString, message);
    const QString d = m_dir->path();
    folder.replace(QLatin1String("%d"), d);
    catalogue.replace(QLatin1String("%d"), d);
    message.replace(QLatin1String("%d"), d);
    // Created for every row, whichever folder the row scans.
    QVERIFY(test::writeMp3(d + QStringLiteral("/Jazz/A - One.mp3"), 20, 128, 44100, false));
    QVERIFY(QDir().mkpath(d + QStringLiteral("/Empty")));
    QVERIFY(writeFile(d + QStringLiteral("/Empty/broken.mp3"), "no audio"));
    // "reader:" and "writer:" are 7 characters long; left(6) keeps the word without its colon for
    // the comparison below.
    const QByteArray holder = setup.startsWith("reader:") || setup.startsWith("writer:") ? setup.left(6) : QByteArray();
    if (!holder.isEmpty())
        setup = setup.mid(7);
    if (setup.startsWith("sql:"))
        QVERIFY(execSql(catalogue, setup.mid(4)));
    else if (setup.startsWith("bytes:"))
        QVERIFY(writeFile(catalogue, setup.mid(6)));
    // A digest of the file's bytes, so "not changed" means identical down to the byte.
    const bool existed = QFile::exists(catalogue);
    const QByteArray before = existed ? test::fileDigest(catalogue) : QByteArray();
    std::unique_ptr<sqlite3, SqliteClose> other;
    if (!holder.isEmpty()) {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(catalogue).constData(), &db), SQLITE_OK);
        other.reset(db);
        // Reader: BEGIN followed by a SELECT leaves a read transaction open. Writer: BEGIN
        // IMMEDIATE takes the write lock without any statement.
        const char* sql = holder == "reader" ? "BEGIN; SELECT count(*) FROM data" : "BEGIN IMMEDIATE";
        QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    }

    const Run r = runScan({folder, catalogue});
    // Closes the other connection as soon as the tool ends, before any check can return early.
    other.reset();
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("the catalogue was not changed")), qPrintable(r.err));
    QCOMPARE(QFile::exists(catalogue), existed);
    if (existed)
        QCOMPARE(test::fileDigest(catalogue), before);
    // Counts the files whose names begin with the catalogue's name, hidden ones included. Only the
    // catalogue itself may be there, so no journal or temporary file is left; when the folder is
    // missing, the list is empty.
    QCOMPARE(QDir(QFileInfo(catalogue).absolutePath())
                 .entryList({QFileInfo(catalogue).fileName() + u'*'}, QDir::Files | QDir::Hidden)
                 .size(),
             existed ? 1 : 0);
}

void TestCatalogueScanner::registers_data()
{
    QTest::addColumn<QByteArray>("settings"); // system.reg before the scan; empty: none

    // A REGEDIT4 header and the catalogue program's key. The rows append their values below it.
    const QByteArray sibling = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Varnhold\\Dravlin]\n";
    QTest::newRow("no settings yet") << QByteArray();
    QTest::newRow("older values") << sibling + "\"LastDatabase\"=\"old.db\"\n\"LastDatabasePath\"=\"/old/\"\n";
    // The last value of the key is a hex line that asks for a continuation: the values
    // the scan wrote below it were taken in by it, and the program opened ./data.db.
    QTest::newRow("after a continuation left open") << sibling + "\"Blob\"=hex:01,02,\\\n";
    // An open continuation followed by a further key and value that must stay in system.reg.
    QTest::newRow("continuation left open before the next key")
        << sibling + "\"Blob\"=hex:01,02,\\\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick]\n\"Left\"=dword:00000007\n";
}

// --register leaves the catalogue program's key where the main program looks for it,
// and says so only when the main program will find it there.
void TestCatalogueScanner::registers()
{
    QFETCH(QByteArray, settings);
    // Settings home for this test; system.reg is placed in it before the tool runs when the row
    // supplies one.
    test::TempSettingsHome home;
    if (!settings.isEmpty())
        home.writeFile(QStringLiteral("system.reg"), settings);
    QVERIFY(test::writeMp3(m_dir->filePath(QStringLiteral("Pop/A - One.mp3")), 20, 128, 44100, false));
    const Run r = runScan({QStringLiteral("--register"), m_dir->filePath(QStringLiteral("Pop")),
                           m_dir->filePath(QStringLiteral("cat.db"))});
    QCOMPARE(r.status, 0);
    // The registration line must be the last thing on standard output.
    QVERIFY2(r.out.endsWith(QStringLiteral("\nRegistered: tarnwick opens ") +
                            m_dir->filePath(QStringLiteral("cat.db")) + QStringLiteral(" when it next starts\n")),
             qPrintable(r.out));
    const RegKey key(RegRoot::LocalMachine, QStringLiteral("Software\\Varnhold\\Dravlin"));
    // The folder is stored with a trailing slash and the file name on its own; siblingLastDatabase
    // joins the two into the full path.
    QCOMPARE(key.readString(QStringLiteral("LastDatabasePath")), std::optional<QString>(m_dir->path() + u'/'));
    QCOMPARE(key.readString(QStringLiteral("LastDatabase")), std::optional<QString>(QStringLiteral("cat.db")));
    QCOMPARE(siblingLastDatabase(), std::optional<QString>(m_dir->filePath(QStringLiteral("cat.db"))));
    // What was there stays.
    for (const QByteArray& line : settings.split('\n')) {
        if (!line.contains("LastDatabase"))
            QVERIFY2(home.readFile(QStringLiteral("system.reg")).contains(line), line.constData());
    }
}

// What the command line asks for, or why it is refused (status 2, nothing written).
void TestCatalogueScanner::commandLine_data()
{
    // %f and %c are replaced in commandLine. Every row checks that no catalogue is created.
    QTest::addColumn<QStringList>("args"); // %f: a folder of MP3 files, %c: the catalogue
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QString f = QStringLiteral("%f");
    const QString c = QStringLiteral("%c");
    // Only the version line on standard output, nothing on error, status 0.
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                             << QStringLiteral("tarnwick-scan " TARNWICK_VERSION "\n") << QString();
    // --version anywhere wins over the other arguments, and nothing is scanned.
    QTest::newRow("version among other arguments")
        << QStringList{f, QStringLiteral("--version"), c} << 0 << QStringLiteral("tarnwick-scan " TARNWICK_VERSION "\n")
        << QString();
    QTest::newRow("volume twice") << QStringList{QStringLiteral("--volume"),
                                                 QStringLiteral("A"),
                                                 QStringLiteral("--volume"),
                                                 QStringLiteral("B"),
                                                 f,
                                                 c}
                                  << 2 << QString() << QStringLiteral("--volume is given more than once");
    QTest::newRow("disk twice") << QStringList{QStringLiteral("--disk"), QStringLiteral("2"), f,
                                               QStringLiteral("--disk"), QStringLiteral("2"), c}
                                << 2 << QString() << QStringLiteral("--disk is given more than once");
    QTest::newRow("register twice") << QStringList{QStringLiteral("--register"), f, QStringLiteral("--register"), c}
                                    << 2 << QString() << QStringLiteral("--register is given more than once");
    // --volumes is rejected rather than taken as --volume.
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--volumes"), QStringLiteral("A"), f, c} << 2
                                    << QString() << QStringLiteral("unknown option --volumes");
}

void TestCatalogueScanner::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    test::TempSettingsHome home;
    const QString folder = m_dir->filePath(QStringLiteral("Pop"));
    const QString db = m_dir->filePath(QStringLiteral("cat.db"));
    QVERIFY(test::writeMp3(folder + QStringLiteral("/A - One.mp3"), 20, 128, 44100, false));
    args.replaceInStrings(QStringLiteral("%f"), folder);
    args.replaceInStrings(QStringLiteral("%c"), db);

    const Run r = runScan(args);
    QCOMPARE(r.status, status);
    QCOMPARE(r.out, out);
    // A refusal starts with "tarnwick-scan: ", the reason and a blank line, followed by a usage
    // text that mentions --version.
    if (status == 2) {
        QVERIFY2(r.err.startsWith(QStringLiteral("tarnwick-scan: ") + err + QStringLiteral("\n\nUsage:")),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("--version")), qPrintable(r.err));
    } else {
        QCOMPARE(r.err, err);
    }
    // No catalogue file and no registry value after any row: a version request or a refusal writes
    // nothing.
    QVERIFY(!QFile::exists(db));
    const RegKey key(RegRoot::LocalMachine, QStringLiteral("Software\\Varnhold\\Dravlin"));
    QCOMPARE(key.readString(QStringLiteral("LastDatabase")), std::optional<QString>());
}

// A file or folder the scanning user may not read is reported and skipped; the rest is
// written. Root reads everything, so as root the tool runs as the user nobody.
void TestCatalogueScanner::unreadable()
{
    // As root every file could be read, so the tool is run as uid and gid 65534 instead.
    const bool asRoot = ::geteuid() == 0;
    // Under /tmp, so that nobody can reach it (the test's own folder lies below folders
    // only its owner may enter).
    QTemporaryDir dir(QDir::tempPath() == QLatin1String("/tmp") ? QDir::tempPath() + QStringLiteral("/scan-XXXXXX")
                                                                : QStringLiteral("/tmp/scan-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString cd = dir.filePath(QStringLiteral("CD"));
    QVERIFY(test::writeMp3(cd + QStringLiteral("/A - One.mp3"), 20, 128, 44100, false));
    QVERIFY(test::writeMp3(cd + QStringLiteral("/B - Two.mp3"), 20, 128, 44100, false));
    QVERIFY(test::writeMp3(cd + QStringLiteral("/locked/C - Three.mp3"), 20, 128, 44100, false));
    QVERIFY(test::writeMp3(cd + QStringLiteral("/open/D - Four.mp3"), 20, 128, 44100, false));
    // rwx for the owner, r-x for group and others: anyone may list and enter.
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                     QFile::ReadOther | QFile::ExeOther;
    for (const QString& folder : QStringList{dir.path(), cd, cd + QStringLiteral("/open")})
        QVERIFY(QFile::setPermissions(folder, all));
    // Readable by the owner and by others, so both the test user and user 65534 can read it.
    QVERIFY(QFile::setPermissions(cd + QStringLiteral("/A - One.mp3"), QFile::ReadOwner | QFile::ReadOther));
    QVERIFY(QFile::setPermissions(cd + QStringLiteral("/open/D - Four.mp3"), QFile::ReadOwner | QFile::ReadOther));
    // No permissions at all: unreadable for the test user and for 65534 alike.
    QVERIFY(QFile::setPermissions(cd + QStringLiteral("/B - Two.mp3"), {}));
    // A folder nobody can list, so C - Three.mp3 inside it is never seen.
    QVERIFY(QFile::setPermissions(cd + QStringLiteral("/locked"), {}));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    // Others may also write here, so user 65534 can create the catalogue.
    QVERIFY(QFile::setPermissions(out, all | QFile::WriteOther | QFile::WriteGroup));
    const QString db = out + QStringLiteral("/data.db");

    QProcess p;
    // setpriv switches real and effective ids to 65534 and drops supplementary groups before
    // running the tool.
    if (asRoot)
        p.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                            QStringLiteral("--clear-groups"), QStringLiteral(TARNWICK_SCAN), cd, db});
    else
        p.start(QStringLiteral(TARNWICK_SCAN), {cd, db});
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    // Put the folder back so that it can be removed.
    QFile::setPermissions(cd + QStringLiteral("/locked"), all);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY2(err.contains(cd + QStringLiteral("/B - Two.mp3: cannot be read")), qPrintable(err));
    QVERIFY2(err.contains(cd + QStringLiteral("/locked: the folder cannot be read (permission denied)")),
             qPrintable(err));
    // One file (B - Two) and one folder (locked) skipped; A and D are written.
    QVERIFY2(QString::fromLocal8Bit(p.readAllStandardOutput())
                 .contains(QStringLiteral("(0 replaced, 1 file and 1 folder skipped)")),
             qPrintable(err));
    QCOMPARE(test::sqliteRows(db, QStringLiteral("SELECT Volume, Artist, Title FROM data ORDER BY Artist")),
             (QStringList{QStringLiteral("CD|A|One"), QStringLiteral("CD|D|Four")}));
}

// Without --volume the tracks of a mounted medium are filed under its label, read from
// the file system itself where no device manager names it; a folder that is not where
// a medium is mounted, or a medium without a label, gives its own name.
void TestCatalogueScanner::mediumLabel_data()
{
    QTest::addColumn<QString>("label");    // empty: none
    QTest::addColumn<QString>("scanned");  // below the mount point
    QTest::addColumn<QString>("expected"); // the volume

    // At the mount point itself, the label names the volume.
    QTest::newRow("medium with a label") << QStringLiteral("Jazz & Blues") << QString()
                                         << QStringLiteral("Jazz & Blues");
    // No label: the mount point folder's own name, media, is used.
    QTest::newRow("medium without a label") << QString() << QString() << QStringLiteral("media");
    // A subfolder of a labelled medium takes its own name, Live.
    QTest::newRow("folder on a labelled medium")
        << QStringLiteral("Jazz & Blues") << QStringLiteral("Live") << QStringLiteral("Live");
}

void TestCatalogueScanner::mediumLabel()
{
    QFETCH(QString, label);
    QFETCH(QString, scanned);
    QFETCH(QString, expected);
    if (::geteuid() != 0)
        QSKIP("Mounting a file system image needs root");

    const QString content = m_dir->filePath(QStringLiteral("content"));
    QVERIFY(test::writeMp3(content + QStringLiteral("/Live/A - One.mp3"), 20, 128, 44100, false));
    // An ext2 image: the kernel here may lack ISO 9660, and the label is read the same
    // way for both (the CD image's label is checked below without mounting it).
    const QString image = m_dir->filePath(QStringLiteral("medium.img"));
    QFile f(image);
    // An 8 MiB file that mkfs.ext2 turns into a file system.
    QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(8 * 1024 * 1024));
    f.close();
    // -d fills the image from content; -L is added only when the row has a label.
    QStringList args{QStringLiteral("-q"), QStringLiteral("-d"), content};
    if (!label.isEmpty())
        args << QStringLiteral("-L") << label;
    QString output;
    QVERIFY2(runTool(QStringLiteral("mkfs.ext2"), args << image, &output), qPrintable(output));
    const QString mountPoint = m_dir->filePath(QStringLiteral("media"));
    // Unmounted when mount goes out of scope at the end of the function.
    const LoopMount mount(image, mountPoint);
    QVERIFY2(mount.mounted(), qPrintable(mount.output()));

    const QString folder = scanned.isEmpty() ? mountPoint : mountPoint + u'/' + scanned;
    // defaultVolume and the tool are checked to agree on the same volume name.
    QCOMPARE(scan::defaultVolume(folder), expected);
    const QString db = m_dir->filePath(QStringLiteral("data.db"));
    const Run r = runScan({folder, db});
    QCOMPARE(r.status, 0);
    QCOMPARE(test::sqliteRows(db, QStringLiteral("SELECT DISTINCT Volume FROM data")), QStringList{expected});
}

// The label of a CD image as mkisofs writes it, read from the image's header.
void TestCatalogueScanner::cdImageLabel()
{
    const QString content = m_dir->filePath(QStringLiteral("content"));
    QVERIFY(test::writeMp3(content + QStringLiteral("/A - One.mp3"), 20, 128, 44100, false));
    const QString image = m_dir->filePath(QStringLiteral("cd.iso"));
    QString output;
    // xorriso in mkisofs mode; -V sets the volume label that fileSystemLabel reads.
    QVERIFY2(runTool(QStringLiteral("xorriso"),
                     {QStringLiteral("-as"), QStringLiteral("mkisofs"), QStringLiteral("-quiet"), QStringLiteral("-V"),
                      QStringLiteral("JAZZ_2024"), QStringLiteral("-o"), image, content},
                     &output),
             qPrintable(output));
    QCOMPARE(scan::fileSystemLabel(image), QStringLiteral("JAZZ_2024"));
    // A file that is not an image, and a missing file, both give an empty label.
    QCOMPARE(scan::fileSystemLabel(content + QStringLiteral("/A - One.mp3")), QString());
    QCOMPARE(scan::fileSystemLabel(m_dir->filePath(QStringLiteral("missing.iso"))), QString());
}

namespace {

// The entries of a folder, sorted.
QStringList entriesOf(const QString& folder)
{
    // Hidden and system entries are included, so leftover journals or temporary files starting
    // with a dot are counted too.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Records of volumes Jazz (disk 1) and Rock written to a new catalogue at path.
bool writeOldRecords(const QString& path)
{
    // Jazz/1 "old one" and Rock/1 "other", written to a new catalogue; no error text is kept.
    QList<cat::Record> old;
    for (const auto& [volume, title] : {std::pair{"Jazz", "old one"}, std::pair{"Rock", "other"}}) {
        cat::Record rec;
        rec[cat::Volume] = QString::fromUtf8(volume);
        rec[cat::Disk] = QStringLiteral("1");
        rec[cat::Title] = QString::fromUtf8(title);
        old.append(rec);
    }
    return scan::writeRecords(path, old, false, nullptr);
}

} // namespace

// A scan killed during its commit left the catalogue part-written with a hot journal. The
// next scan rolls that write back as it opens the catalogue (it may write), and then
// writes its own: the records of the volumes it did not scan are whole.
void TestCatalogueScanner::recoversCutOffWrite()
{
    // The source catalogue lives in its own folder, so cut holds only what the copy and the scan
    // leave behind.
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("source"))));
    const QString source = m_dir->filePath(QStringLiteral("source/data.db"));
    QVERIFY(writeOldRecords(source));
    const QString cut = m_dir->filePath(QStringLiteral("cut"));
    QVERIFY(QDir().mkpath(cut));
    const QString db = cut + QStringLiteral("/data.db");
    QString error;
    QVERIFY2(test::copyWithCutOffWrite(source, db, &error), qPrintable(error));
    const QString folder = m_dir->filePath(QStringLiteral("incoming"));
    QVERIFY(test::writeMp3(folder + QStringLiteral("/X - New.mp3"), 20, 128, 44100, false));

    // Replaces volume Jazz; "(1 replaced" counts its single old record.
    const Run r = runScan({QStringLiteral("--volume"), QStringLiteral("Jazz"), folder, db});
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.contains(QStringLiteral("1 track written")) && r.out.contains(QStringLiteral("(1 replaced")),
             qPrintable(r.out));
    QCOMPARE(test::sqliteRows(db, QStringLiteral("SELECT Volume, Title FROM data ORDER BY Volume")),
             (QStringList{QStringLiteral("Jazz|New"), QStringLiteral("Rock|other")}));
    // Only the table data exists afterwards.
    QCOMPARE(test::sqliteRows(db, QStringLiteral("SELECT name FROM sqlite_schema")), QStringList{"data"});
    // The hot journal is gone: data.db is the only entry in cut.
    QCOMPARE(entriesOf(cut), QStringList{QStringLiteral("data.db")});
}

// A scan killed while it wrote a new catalogue left its temporary file beside it; the next
// scan removes it, and only it: files the user named alike stay, and so does the file of a
// writer still at work (it holds a lock on it).
void TestCatalogueScanner::staleTemporariesRemoved_data()
{
    QTest::addColumn<bool>("existing"); // the catalogue exists (the scan replaces a volume)
    QTest::newRow("new catalogue") << false;
    QTest::newRow("existing catalogue") << true;
}

void TestCatalogueScanner::staleTemporariesRemoved()
{
    QFETCH(bool, existing);
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QString db = out + QStringLiteral("/data.db");
    if (existing)
        QVERIFY(writeOldRecords(db));
    // Left alone: names with another suffix, a 5-character or extended middle part, another
    // catalogue's name, and Live99, which is locked during the scan.
    const QStringList kept{QStringLiteral("data.db.2024v1"),
                           QStringLiteral("data.db.bak001"),
                           QStringLiteral("data.db.old123"),
                           QStringLiteral("data.db.tarnwick-Ab12C.partial"),
                           QStringLiteral("data.db.tarnwick-Ab12Cd.partial.mine"),
                           QStringLiteral("data.db.tarnwick-Live99.partial"),
                           QStringLiteral("other.db.tarnwick-Ab12Cd.partial")};
    // Ab12Cd and zz99ZZ, both with six letters or digits between "tarnwick-" and ".partial", are
    // unlocked and must be removed. Every file starts with the SQLite header text.
    for (const QString& name : kept + QStringList{QStringLiteral("data.db.tarnwick-Ab12Cd.partial"),
                                                  QStringLiteral("data.db.tarnwick-zz99ZZ.partial")})
        QVERIFY(writeFile(out + u'/' + name, "SQLite format 3"));
    // Opened read-only, which is enough for flock. The exclusive lock stands in for a writer still
    // at work and is held until close after the scan.
    const int live = ::open(QFile::encodeName(out + QStringLiteral("/data.db.tarnwick-Live99.partial")).constData(),
                            O_RDONLY | O_CLOEXEC);
    QVERIFY(live >= 0);
    QCOMPARE(::flock(live, LOCK_EX | LOCK_NB), 0);
    const QString folder = m_dir->filePath(QStringLiteral("Jazz"));
    QVERIFY(test::writeMp3(folder + QStringLiteral("/A - One.mp3"), 20, 128, 44100, false));

    const Run r = runScan({folder, db});
    ::close(live);
    QCOMPARE(r.status, 0);
    // Sorted, because entriesOf returns the names in sorted order.
    QStringList expected = kept + QStringList{QStringLiteral("data.db")};
    expected.sort();
    QCOMPARE(entriesOf(out), expected);
}

// Files and folders named in an older encoding (Latin-1 bytes, not UTF-8) are read; their
// names are stored and shown as Latin-1.
void TestCatalogueScanner::namesNotInUtf8()
{
    const QString folder = m_dir->filePath(QStringLiteral("Latin"));
    // Raw bytes of the path, so that names can be built that are not valid UTF-8.
    const QByteArray root = QFile::encodeName(folder);
    QVERIFY(test::writeMp3(folder + QStringLiteral("/a.mp3"), 20, 128, 44100, false));
    QVERIFY(test::writeMp3(folder + QStringLiteral("/b/01.mp3"), 20, 128, 44100, false));
    // Renames by bytes with ::rename, since Qt's file functions cannot produce these names.
    const auto rename = [&root](const char* from, const char* to) {
        return ::rename(QByteArray(root + from).constData(), QByteArray(root + to).constData()) == 0;
    };
    QVERIFY(rename("/a.mp3", "/Caf\xe9 - Latin1.mp3"));
    // The literal is split after \xe9 because a hex escape takes every following hex digit:
    // "\xe9e" would be a single escape.
    QVERIFY(rename("/b", "/Ann\xe9"
                         "e"));
    const QString db = m_dir->filePath(QStringLiteral("data.db"));
    // QTemporaryDir cannot remove what Qt cannot name: the test removes them itself.
    const auto removeNames = qScopeGuard([&root] {
        ::unlink(QByteArray(root + "/Caf\xe9 - Latin1.mp3").constData());
        ::unlink(QByteArray(root + "/Ann\xe9"
                                   "e/01.mp3")
                     .constData());
        ::rmdir(QByteArray(root + "/Ann\xe9"
                                  "e")
                    .constData());
    });

    const Run r = runScan({folder, db});
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.contains(QStringLiteral("2 tracks written")) &&
                 r.out.contains(QStringLiteral("(0 replaced, 0 files skipped)")),
             qPrintable(r.out));
    // The folder name appears in FileName as UTF-8 "Année". The track 01.mp3 has no " - ", so its
    // Artist is null.
    QCOMPARE(test::sqliteRows(db, QStringLiteral("SELECT FileName, Artist, Title FROM data ORDER BY FileName")),
             (QStringList{QStringLiteral("Année/01.mp3|<null>|01"), QStringLiteral("Café - Latin1.mp3|Café|Latin1")}));
}

// The same folder given twice, or a folder with one of its subfolders, would file its
// tracks twice: refused before anything is read.
void TestCatalogueScanner::foldersThatOverlap_data()
{
    QTest::addColumn<QStringList>("folders"); // %d: the test folder
    QTest::addColumn<QString>("message");     // empty: scanned

    // Two identical folder arguments.
    QTest::newRow("the same folder twice")
        << QStringList{"%d/Jazz", "%d/Jazz"}
        << QStringLiteral("The folders '%d/Jazz' and '%d/Jazz' are the same folder: give each folder once");
    // A trailing slash does not make the folder a different one; the message shows the path
    // without it.
    QTest::newRow("once with a slash at the end")
        << QStringList{"%d/Jazz/", "%d/Jazz"}
        << QStringLiteral("The folders '%d/Jazz' and '%d/Jazz' are the same folder: give each folder once");
    // link resolves to Jazz, and the two count as the same folder.
    QTest::newRow("once through a link")
        << QStringList{"%d/Jazz", "%d/link"}
        << QStringLiteral("The folders '%d/Jazz' and '%d/link' are the same folder: give each folder once");
    QTest::newRow("a folder and its subfolder")
        << QStringList{"%d/Jazz", "%d/Jazz/cd"}
        << QStringLiteral("The folder '%d/Jazz/cd' lies inside '%d/Jazz', which is read with all its subfolders: "
                          "give only one of them");
    // The nesting is found through the link, whichever order the folders come in.
    QTest::newRow("a subfolder through a link, and its folder")
        << QStringList{"%d/link/cd", "%d/Jazz"} << QStringLiteral("The folder '%d/link/cd' lies inside '%d/Jazz'");
    // Jazz2 begins with "Jazz" but lies outside it, so both are scanned, each under its own
    // volume.
    QTest::newRow("folders whose names begin alike") << QStringList{"%d/Jazz", "%d/Jazz2"} << QString();
}

void TestCatalogueScanner::foldersThatOverlap()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, message);
    const QString d = m_dir->path();
    QVERIFY(test::writeMp3(d + QStringLiteral("/Jazz/A - One.mp3"), 20, 128, 44100, false));
    QVERIFY(test::writeMp3(d + QStringLiteral("/Jazz/cd/B - Two.mp3"), 20, 128, 44100, false));
    QVERIFY(test::writeMp3(d + QStringLiteral("/Jazz2/C - Three.mp3"), 20, 128, 44100, false));
    // link points to Jazz by its absolute path.
    QVERIFY(QFile::link(d + QStringLiteral("/Jazz"), d + QStringLiteral("/link")));
    const QString db = d + QStringLiteral("/data.db");

    // replaceInStrings changes folders in place and returns it, so the catalogue is appended as
    // the last argument.
    const Run r = runScan(folders.replaceInStrings(QStringLiteral("%d"), d) << db);
    if (message.isEmpty()) {
        QCOMPARE(r.status, 0);
        QCOMPARE(test::sqliteRows(db, QStringLiteral("SELECT Volume, FileName FROM data ORDER BY Volume, FileName")),
                 (QStringList{QStringLiteral("Jazz|A - One.mp3"), QStringLiteral("Jazz|cd/B - Two.mp3"),
                              QStringLiteral("Jazz2|C - Three.mp3")}));
        return;
    }
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(message.replace(QLatin1String("%d"), d)), qPrintable(r.err));
    // Refused before any catalogue file is created.
    QVERIFY(!QFile::exists(db));
}

// Large files named .mp3 (sparse: they take no room) are read at their head and tail only:
// one without a frame there is skipped, one whose frames are all at its start is read, the
// tags at both ends are found.
void TestCatalogueScanner::largeFiles_data()
{
    QTest::addColumn<QString>("content");  // zeros, frames then zeros, tags at both ends
    QTest::addColumn<QString>("expected"); // Artist|Title|Filesize|Duration|Bitrate; empty: skipped

    // 3 << 30 is 3221225472 bytes (3 GiB), above the largest signed 32-bit value.
    const QString size = QString::number(3LL << 30);
    QTest::newRow("zeros") << "zeros" << QString();
    QTest::newRow("frames, then zeros") << "frames" << QStringLiteral("B|Big|%1|0:03|128").arg(size);
    QTest::newRow("tags at both ends") << "tags" << QStringLiteral("Tail Artist|Head Title|%1|0:03|128").arg(size);
}

void TestCatalogueScanner::largeFiles()
{
    QFETCH(QString, content);
    QFETCH(QString, expected);
    const QString folder = m_dir->filePath(QStringLiteral("Large"));
    QVERIFY(test::writeMp3(folder + QStringLiteral("/A - Small.mp3"), 20, 128, 44100, false));
    const QString big = folder + QStringLiteral("/B - Big.mp3");
    const qint64 size = 3LL << 30;
    // An empty file that the resize below extends to 3 GiB of zeros.
    if (content == QLatin1String("zeros"))
        QVERIFY(writeFile(big, QByteArray()));
    else if (content == QLatin1String("frames"))
        QVERIFY(test::writeMp3(big, 100, 128, 44100, false));
    else
        QVERIFY(test::writeMp3(big, 100, 128, 44100, false, {{}, QStringLiteral("Head Title"), {}, {}, 0}));
    QFile file(big);
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (content == QLatin1String("tags")) {
        // An ID3v1 tag in the last 128 bytes: title, artist, album, year, comment, genre.
        QByteArray tag("TAG");
        tag += QByteArray(30, '\0') + QByteArray("Tail Artist").leftJustified(30, '\0') + QByteArray(30 + 4 + 30, '\0');
        tag += char(255);
        // Places the tag so that it ends exactly at 3 GiB; the resize after it then changes
        // nothing for this row.
        QVERIFY(file.resize(size - tag.size()) && file.seek(size - tag.size()) && file.write(tag) == tag.size());
    }
    // Grows the file to 3 GiB, leaving a sparse tail of zeros after the frames.
    QVERIFY(file.resize(size));
    file.close();
    const QString db = m_dir->filePath(QStringLiteral("data.db"));

    const Run r = runScan({folder, db});
    QCOMPARE(r.status, 0);
    const QStringList rows = test::sqliteRows(
        db,
        QStringLiteral("SELECT Artist, Title, Filesize, Duration, Bitrate FROM data WHERE FileName = 'B - Big.mp3'"));
    if (expected.isEmpty()) {
        QVERIFY2(r.err.contains(big + QStringLiteral(": holds no MPEG audio")), qPrintable(r.err));
        QCOMPARE(rows, QStringList());
    } else {
        // The duration comes from the 100 frames at the start (2.61 s gives 0:03), the title from
        // the head tag and the artist from the tail tag.
        QCOMPARE(rows, QStringList{expected});
    }
    // The small file is written in every row, whether or not the big one is skipped.
    QCOMPARE(test::sqliteRows(db, QStringLiteral("SELECT count(*) FROM data WHERE FileName = 'A - Small.mp3'")),
             QStringList{"1"});
}

// A stop asked for (Ctrl+C) ends the scan before the next file, and the catalogue stays
// as it was, without a temporary file beside it.
void TestCatalogueScanner::stopsAtOnce_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("new catalogue") << false;
    QTest::newRow("existing catalogue") << true;
}

void TestCatalogueScanner::stopsAtOnce()
{
    QFETCH(bool, existing);
    const QString folder = m_dir->filePath(QStringLiteral("Jazz"));
    for (const QString& name : {QStringLiteral("A - One"), QStringLiteral("B - Two"), QStringLiteral("C - Three")})
        QVERIFY(test::writeMp3(folder + u'/' + name + QStringLiteral(".mp3"), 20, 128, 44100, false));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QString db = out + QStringLiteral("/data.db");
    if (existing)
        QVERIFY(writeOldRecords(db));
    const QByteArray before = existing ? test::fileDigest(db) : QByteArray();

    // Counts progress reports, one for each file.
    int filesDone = 0;
    scan::ScanCallbacks callbacks;
    callbacks.progress = [&](qint64, qint64) { ++filesDone; };
    // A stop is asked for as soon as the first file has been reported, so the scan must end before
    // the second.
    callbacks.stopRequested = [&] { return filesDone >= 1; };
    scan::ScanResult result;
    QString error;
    QVERIFY(!scan::scanIntoCatalogue({{folder, QStringLiteral("Jazz"), QStringLiteral("1")}}, db, callbacks, &result,
                                     &error));
    QCOMPARE(error, scan::scanStoppedMessage());
    QCOMPARE(filesDone, 1);
    // With no prior catalogue the out folder stays empty; otherwise only data.db remains, with no
    // temporary file beside it.
    QCOMPARE(entriesOf(out), existing ? QStringList{QStringLiteral("data.db")} : QStringList());
    if (existing)
        QCOMPARE(test::fileDigest(db), before);
}

// Builds main with a GUI-less application object to run every test function of this class.
QTEST_GUILESS_MAIN(TestCatalogueScanner)
#include "tst_cataloguescanner.moc"
