// The catalogue writer: CSV reading, the catalogue file it writes, the command-line
// tool around it, and the bundled demo collection.
#include "catalogue/CatalogueQuery.h"
#include "core/settings/Registry.h"
#include "scan/CatalogueWriter.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <sqlite3.h>

using namespace tarnwick;
namespace cat = tarnwick::catalogue;

namespace {

// The header spells field names in mixed case (title, ARTIST, Volume, disk). The parser must match
// them without regard to case, which the "field twice" case relies on when a trailing lower-case
// volume collides with Volume. Rows built on it list title, artist, volume and disk first, in that
// order.
const QByteArray kHeader = "title,ARTIST,Volume,disk,FileName,Filesize,Duration,Bitrate,Frequency,Layer,"
                           "ID3Artist,ID3Title,ID3Album,ID3Year,ID3Comment";
// Four leading fields plus these eleven empty ones make 15, the header's count. Because the
// empties are unquoted, they read back as null and not as empty text.
const QByteArray kRest = ",,,,,,,,,,,"; // the eleven fields after title, artist, volume, disk

// Marks a null string so that expected rows can tell an unquoted empty field (null, shown as
// <null>) from a quoted empty one (empty text, shown as nothing between the bars).
QString shown(const QString& s)
{
    return s.isNull() ? QStringLiteral("<null>") : s;
}

// The status stays -1 when the tool never finished normally, so a test expecting 0 or a particular
// error code fails instead of reading a stale value.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

// Starts the built tool from the path baked in as TARNWICK_MAKECATALOGUE and waits at most 60
// seconds. On a timeout or crash it returns the default Run, with status -1 and no output. Both
// streams are decoded with the local 8-bit encoding.
Run runTool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(TARNWICK_MAKECATALOGUE), args);
    Run r;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.status = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Truncates any existing file and reports success only if the open works and every byte is
// written.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

} // namespace

// Every test gets a fresh temporary folder from init. The checks that list the folder's files rely
// on it starting empty.
class TestCatalogueWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void csvRead_data();
    void csvRead();
    void csvErrors_data();
    void csvErrors();
    void catalogueFile();
    void overwriting();
    void temporaryFileIsMarkedAndHeld();
    void generated();
    void generatedScripts_data();
    void generatedScripts();
    void tool();
    void toolErrors_data();
    void toolErrors();
    void toolRegisters();
    void demoCollection();

private:
    // Replaced before each test; replacing it destroys the previous QTemporaryDir, which removes
    // that folder and its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls init before every test function and before each data row, so data-driven tests
// also get a clean folder per row.
void TestCatalogueWriter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCatalogueWriter::csvRead_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("expected"); // Volume|Disk|Artist|Title of each record

    QTest::newRow("plain") << kHeader + "\nT,A,V,1" + kRest + "\n" << QStringList{"V|1|A|T"};
    // A quoted field may hold a comma, a doubled quote that reads as a single quote, and a line
    // break kept as is.
    QTest::newRow("quoted comma, quote, newline")
        << kHeader + "\n\"Hello, \"\"World\"\"\",\"Line\nbreak\",\"V\",1" + kRest + "\n"
        << QStringList{"V|1|Line\nbreak|Hello, \"World\""};
    // The UTF-8 byte order mark is skipped, CRLF line ends are accepted, and the last record is
    // read even without a final line end.
    QTest::newRow("CRLF, BOM, no final line end")
        << "\xEF\xBB\xBF" + kHeader + "\r\nT1,A,V,1" + kRest + "\r\nT2,Émilie,V,2" + kRest
        << QStringList{"V|1|A|T1", "V|2|Émilie|T2"};
    // Title is "" (empty text), artist is unquoted empty (null), volume is V, and disk is ""
    // (empty), giving "V||<null>|" in Volume|Disk|Artist|Title order.
    QTest::newRow("empty quoted is text, empty unquoted is null") << kHeader + "\n\"\",,V,\"\"" + kRest + "\n"
                                                                  << QStringList{"V||<null>|"};
    // Empty lines, including a lone CRLF, produce no records.
    QTest::newRow("blank lines skipped") << kHeader + "\n\nT,A,V,1" + kRest + "\n\r\n\n" << QStringList{"V|1|A|T"};
    QTest::newRow("header only") << kHeader + "\n" << QStringList{};
    QTest::newRow("non-Latin") << kHeader + "\n夜の散歩,山田 花子,Ночь,3" + kRest + "\n"
                               << QStringList{"Ночь|3|山田 花子|夜の散歩"};
}

void TestCatalogueWriter::csvRead()
{
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, expected);
    QList<cat::Record> records;
    QString error;
    // The name passed here only prefixes error messages, as in "in.csv:2: ...".
    QVERIFY2(scan::parseCsv(csv, QStringLiteral("in.csv"), &records, &error), qPrintable(error));
    QStringList got;
    for (const cat::Record& r : std::as_const(records))
        got.append(
            QStringList{shown(r[cat::Volume]), shown(r[cat::Disk]), shown(r[cat::Artist]), shown(r[cat::Title])}.join(
                u'|'));
    QCOMPARE(got, expected);
    // What was read is what the catalogue holds.
    const QString path = m_dir->filePath(QStringLiteral("data.db"));
    // With overwrite off, the table is named after the file without its .db ending, so data.db
    // gives the table data.
    QVERIFY2(scan::writeRecords(path, records, false, &error), qPrintable(error));
    // test::sqliteRows joins columns with | and writes NULL as <null>, the same form as shown. One
    // expected list therefore checks both the parse and the stored values, including null versus
    // empty.
    QCOMPARE(test::sqliteRows(path, QStringLiteral("SELECT Volume, Disk, Artist, Title FROM data ORDER BY rowid")),
             expected);
}

void TestCatalogueWriter::csvErrors_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("message");

    // Messages start with file name and line number. Only the start is compared, so any detail
    // after it may vary.
    QTest::newRow("empty") << QByteArray() << "in.csv:1: the header line";
    QTest::newRow("fields missing") << QByteArray("Volume,Disk,Artist\nA,1,x\n")
                                    << "in.csv:1: the header lacks the field(s) Title, FileName";
    QTest::newRow("unknown field") << kHeader + ",Rating\n"
                                   << "in.csv:1: unknown field 'Rating'";
    QTest::newRow("field twice") << kHeader + ",volume\n"
                                 << "in.csv:1: field 'Volume' appears twice";
    QTest::newRow("ragged after a multi-line field") << kHeader + "\n\"two\nlines\",A,V,1" + kRest + "\nT,A,V\n"
                                                     << "in.csv:4: the row has 3 fields, the header 15";
    // 4 + 11 + 1 fields gives 16.
    QTest::newRow("too many fields") << kHeader + "\nT,A,V,1" + kRest + ",extra\n"
                                     << "in.csv:2: the row has 16 fields";
    QTest::newRow("unclosed quote") << kHeader + "\nT,A,V,1" + kRest + "\n\"open,A\n"
                                    << "in.csv:3: a quoted field is not closed";
    QTest::newRow("text after quote") << kHeader + "\n\"T\"x,A,V,1" + kRest + "\n"
                                      << "in.csv:2: unexpected text after a closing quote";
    // T, A, V, 1, f.mp3, 12kB and nine empties make 15 fields; only the size is at fault.
    QTest::newRow("filesize not a number") << kHeader + "\nT,A,V,1,f.mp3,12kB,,,,,,,,,\n"
                                           << "in.csv:2: Filesize '12kB' is not a whole number";
    // Row 3's artist holds a byte pair that is not valid UTF-8. The error comes from decoding, not
    // from the field count.
    QTest::newRow("invalid UTF-8") << kHeader + "\nT,A,V,1" + kRest + "\nT,\xC3\x28,V,1" + kRest + "\n"
                                   << "in.csv:3: the text is not valid UTF-8";
}

void TestCatalogueWriter::csvErrors()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, message);
    QList<cat::Record> records;
    QString error;
    QVERIFY(!scan::parseCsv(csv, QStringLiteral("in.csv"), &records, &error));
    // startsWith lets the parser add detail after the checked prefix.
    QVERIFY2(error.startsWith(message), qPrintable(error));
}

void TestCatalogueWriter::catalogueFile()
{
    cat::Record r;
    r[cat::Volume] = QStringLiteral("V");
    // The spaces around the number must be trimmed, since the stored value is checked to be the
    // integer 4200000.
    r[cat::Filesize] = QStringLiteral(" 4200000 ");
    r[cat::Title] = QStringLiteral("");
    // Only the final .db is dropped for the table name; the space and the inner dot stay, giving
    // table "Music Box.v1".
    const QString path = m_dir->filePath(QStringLiteral("Music Box.v1.db"));
    QString error;
    // Writing the same record twice must yield two identical rows.
    QVERIFY2(scan::writeRecords(path, {r, r}, false, &error), qPrintable(error));

    // The schema holds exactly one object, the table, so the writer creates no index or other
    // table.
    QCOMPARE(test::sqliteRows(path, QStringLiteral("SELECT type, name FROM sqlite_schema")),
             QStringList{QStringLiteral("table|Music Box.v1")});
    // The column order follows cat::fieldNames(). Filesize is the one INTEGER column and the rest
    // are TEXT.
    QStringList columns;
    for (const QString& name : cat::fieldNames())
        columns.append(name +
                       (name == QLatin1String("Filesize") ? QStringLiteral("|INTEGER") : QStringLiteral("|TEXT")));
    QCOMPARE(test::sqliteRows(path, QStringLiteral("SELECT name, type FROM pragma_table_info('Music Box.v1')")),
             columns);
    QCOMPARE(test::sqliteRows(path, QStringLiteral("SELECT Volume, Artist, Title, typeof(Filesize), Filesize FROM "
                                                   "\"Music Box.v1\"")),
             QStringList(2, QStringLiteral("V|<null>||integer|4200000")));
    // The finished catalogue must be readable by other users.
    QVERIFY(QFileInfo(path).permissions() & QFileDevice::ReadOther);
    // Hidden files are listed too, so a leftover temporary file would show up here.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Music Box.v1.db"});

    // A record that cannot be written leaves no file behind.
    r[cat::Filesize] = QStringLiteral("big");
    const QString failed = m_dir->filePath(QStringLiteral("failed.db"));
    QVERIFY(!scan::writeRecords(failed, {r}, false, &error));
    QVERIFY2(error.contains(QLatin1String("Filesize 'big'")), qPrintable(error));
    // Neither failed.db nor its temporary file remains; only the earlier catalogue is there.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Music Box.v1.db"});
}

// Without overwrite, an existing file of any content is refused and left byte-for-byte intact.
// With overwrite, it is replaced and no side file is left.
void TestCatalogueWriter::overwriting()
{
    const QString path = m_dir->filePath(QStringLiteral("data.db"));
    QVERIFY(writeFile(path, "precious"));
    cat::Record r;
    r[cat::Volume] = QStringLiteral("V");
    QString error;
    QVERIFY(!scan::writeRecords(path, {r}, false, &error));
    QVERIFY2(error.contains(path) && error.contains(QLatin1String("already exists")), qPrintable(error));
    // test::fileDigest is compared to the hex SHA-256 of the original bytes, proving the refusal
    // wrote nothing.
    QCOMPARE(test::fileDigest(path), QCryptographicHash::hash("precious", QCryptographicHash::Sha256).toHex());
    QVERIFY2(scan::writeRecords(path, {r}, true, &error), qPrintable(error));
    QCOMPARE(test::sqliteRows(path, QStringLiteral("SELECT Volume FROM data")), QStringList{"V"});
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"data.db"});
}

// While a catalogue is written its temporary file lies beside it, named with the writer's
// own mark, and the cleanup of files left by writers that were cut off passes it over: the
// writer holds it. The commit leaves the catalogue alone.
void TestCatalogueWriter::temporaryFileIsMarkedAndHeld()
{
    const QString path = m_dir->filePath(QStringLiteral("data.db"));
    cat::Record r;
    r[cat::Volume] = QStringLiteral("V");
    // The writer is driven in order: begin(overwrite), add for each record, then commit.
    // writeRecords goes through the same stages.
    scan::Writer writer(path);
    QVERIFY2(writer.begin(false), qPrintable(writer.errorString()));
    QVERIFY2(writer.add(r), qPrintable(writer.errorString()));
    const QStringList during = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(during.size(), 1);
    // The temporary file is the target name plus ".tarnwick-", six letters or digits, and
    // ".partial". The mark must stay in this form for removeStaleTemporaries to find it.
    QVERIFY2(QRegularExpression(QStringLiteral("^data\\.db\\.tarnwick-[A-Za-z0-9]{6}\\.partial$"))
                 .match(during.first())
                 .hasMatch(),
             qPrintable(during.first()));
    // removeStaleTemporaries returns how many files it removed. It must be 0 here because the live
    // writer holds its file.
    QCOMPARE(scan::removeStaleTemporaries(path), 0);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), during);
    // Commit moves the temporary file onto data.db, leaving only the catalogue.
    QVERIFY2(writer.commit(), qPrintable(writer.errorString()));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"data.db"});
    QCOMPARE(test::sqliteRows(path, QStringLiteral("SELECT Volume FROM data")), QStringList{"V"});
}

void TestCatalogueWriter::generated()
{
    // generatedRecord is deterministic: the same index, track count and volume count give the same
    // fields on every call.
    QCOMPARE(scan::generatedRecord(123, 1000, 10).fields, scan::generatedRecord(123, 1000, 10).fields);
    const QString path = m_dir->filePath(QStringLiteral("gen.db"));
    QString error;
    QVERIFY2(scan::writeGenerated(path, 1000, 10, false, &error), qPrintable(error));
    // 1000 tracks over 10 volumes give names zero-padded to three digits ("Volume 001" to "Volume
    // 010") and disks 1 to 4.
    QCOMPARE(test::sqliteRows(path, QStringLiteral("SELECT count(*), count(DISTINCT Volume), min(Volume), max(Volume), "
                                                   "min(Disk), max(Disk) FROM gen")),
             QStringList{QStringLiteral("1000|10|Volume 001|Volume 010|1|4")});
    const QStringList artists = test::sqliteRows(path, QStringLiteral("SELECT DISTINCT Artist FROM gen"));
    // The check allows from 8 to 10 distinct artists.
    QVERIFY2(artists.size() >= 8 && artists.size() <= 10, qPrintable(artists.join(u',')));
    // A text value's length in characters differs from its length in bytes only when it holds a
    // character outside ASCII, so a nonzero count proves some artist has one.
    const QStringList accented =
        test::sqliteRows(path, QStringLiteral("SELECT count(*) FROM gen WHERE "
                                              "length(Artist) <> length(CAST(Artist AS BLOB))"));
    QVERIFY2(accented.value(0).toInt() > 0, "no artist with a letter outside ASCII");
}

// The scripts of made-up catalogues: the share of tracks whose artist and title are
// written in each script (by their letters), in hundredths.
void TestCatalogueWriter::generatedScripts_data()
{
    // The enum travels as an int and is cast back in the test.
    QTest::addColumn<int>("scripts");
    // Each list matches the kinds below in order and sums to 100.
    QTest::addColumn<QList<int>>("percent"); // Latin, Japanese, Hebrew, Arabic, Cyrillic
    QTest::newRow("latin") << int(scan::GeneratedScripts::Latin) << QList<int>{100, 0, 0, 0, 0};
    QTest::newRow("japanese") << int(scan::GeneratedScripts::Japanese) << QList<int>{0, 100, 0, 0, 0};
    QTest::newRow("mixed") << int(scan::GeneratedScripts::Mixed) << QList<int>{60, 10, 10, 10, 10};
}

void TestCatalogueWriter::generatedScripts()
{
    QFETCH(int, scripts);
    QFETCH(QList<int>, percent);
    // Japanese counts any of Han, Hiragana or Katakana as one kind.
    const QList<QList<QChar::Script>> kinds = {{QChar::Script_Latin},
                                               {QChar::Script_Han, QChar::Script_Hiragana, QChar::Script_Katakana},
                                               {QChar::Script_Hebrew},
                                               {QChar::Script_Arabic},
                                               {QChar::Script_Cyrillic}};
    constexpr int kTracks = 20000;
    QList<int> counts(kinds.size(), 0);
    for (qint64 i = 0; i < kTracks; ++i) {
        // 20000 tracks spread over 100 volumes.
        const cat::Record r = scan::generatedRecord(i, kTracks, 100, scan::GeneratedScripts(scripts));
        const QString text = r[cat::Artist] + r[cat::Title];
        int kind = -1;
        for (const QChar c : text) {
            // The loop condition skips non-letters such as spaces and digits. Letters outside all
            // five kinds are ignored too.
            for (int k = 0; k < kinds.size() && c.isLetter(); ++k) {
                if (kinds[k].contains(c.script())) {
                    QVERIFY2(kind < 0 || kind == k, qPrintable(text)); // one script a track
                    kind = k;
                }
            }
        }
        // Every track must contain at least one letter of a listed kind.
        QVERIFY2(kind >= 0, qPrintable(text));
        ++counts[kind];
    }
    for (int k = 0; k < kinds.size(); ++k) {
        const double share = 100.0 * counts[k] / kTracks;
        // Mixed scripts go by artist (about 200 here): a few hundredths either way.
        QVERIFY2(std::abs(share - percent[k]) <= (percent[k] % 100 ? 5 : 0),
                 qPrintable(QStringLiteral("script %1: %2%").arg(k).arg(share)));
    }
}

void TestCatalogueWriter::tool()
{
    const QString csv = m_dir->filePath(QStringLiteral("in.csv"));
    const QString db = m_dir->filePath(QStringLiteral("tracks.db"));
    QVERIFY(writeFile(csv, kHeader + "\nT1,A,V,1" + kRest + "\nT2,B,V,2" + kRest + "\n"));
    // The tool takes the input CSV and then the output file. The output file's name, tracks.db,
    // gives the table tracks.
    Run r = runTool({csv, db});
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.contains(QLatin1String("2 tracks")), qPrintable(r.out));
    CatalogueQuery query;
    // The catalogue's file path stands in the FROM clause, quoted. Opening the query must find
    // both rows the tool wrote.
    query.setStatement(QStringLiteral("SELECT Title FROM \"%1\" ORDER BY Disk").arg(db));
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    QCOMPARE(query.recordCount(), 2);

    // An existing catalogue is kept unless --force is given.
    const QByteArray before = test::fileDigest(db);
    QVERIFY(writeFile(csv, kHeader + "\nT3,C,W,1" + kRest + "\n"));
    r = runTool({csv, db});
    // Any nonzero status counts as refusal, and the error output must name the catalogue.
    QVERIFY(r.status != 0);
    QVERIFY2(r.err.contains(db), qPrintable(r.err));
    QCOMPARE(test::fileDigest(db), before);
    r = runTool({QStringLiteral("--force"), csv, db});
    QCOMPARE(r.status, 0);
    // With --force the old table is replaced, not appended to, so only T3 remains.
    QCOMPARE(test::sqliteRows(db, QStringLiteral("SELECT Title FROM tracks")), QStringList{"T3"});

    const QString gen = m_dir->filePath(QStringLiteral("gen.db"));
    // --generate takes the track count and --volumes the volume count; the table is named gen
    // after the file.
    r = runTool(
        {QStringLiteral("--generate"), QStringLiteral("500"), QStringLiteral("--volumes"), QStringLiteral("5"), gen});
    QCOMPARE(r.status, 0);
    QCOMPARE(test::sqliteRows(gen, QStringLiteral("SELECT count(*), count(DISTINCT Volume) FROM gen")),
             QStringList{"500|5"});
}

void TestCatalogueWriter::toolErrors_data()
{
    QTest::addColumn<QStringList>("args"); // %d: the test folder
    QTest::addColumn<QByteArray>("csv");   // written to %d/in.csv when not empty
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("status");

    // Input faults (missing file, bad CSV) exit with 1. Usage faults exit with 2 and are reported
    // before any input is read.
    QTest::newRow("missing input") << QStringList{"%d/none.csv", "%d/out.db"} << QByteArray() << "%d/none.csv" << 1;
    QTest::newRow("ragged row") << QStringList{"%d/in.csv", "%d/out.db"} << kHeader + "\nT,A,V,1" + kRest + "\nT\n"
                                << "%d/in.csv:3: the row has 1 fields" << 1;
    QTest::newRow("bad header") << QStringList{"%d/in.csv", "%d/out.db"} << QByteArray("Volume,Disk\n")
                                << "%d/in.csv:1: the header lacks" << 1;
    QTest::newRow("no output") << QStringList{"%d/in.csv"} << QByteArray() << "Usage" << 2;
    QTest::newRow("unknown option") << QStringList{"--fast", "%d/in.csv", "%d/out.db"} << QByteArray()
                                    << "unknown option --fast" << 2;
    QTest::newRow("generate without volumes")
        << QStringList{"--generate", "10", "%d/out.db"} << QByteArray() << "--generate needs --volumes" << 2;
    QTest::newRow("generate zero") << QStringList{"--generate", "0", "--volumes", "1", "%d/out.db"} << QByteArray()
                                   << "positive whole number" << 2;
}

void TestCatalogueWriter::toolErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, csv);
    QFETCH(QString, message);
    QFETCH(int, status);
    // An empty csv writes no in.csv, so "missing input" and the usage cases run against a folder
    // with no input file.
    if (!csv.isEmpty())
        QVERIFY(writeFile(m_dir->filePath(QStringLiteral("in.csv")), csv));
    for (QString& a : args)
        a.replace(QLatin1String("%d"), m_dir->path());
    const Run r = runTool(args);
    QCOMPARE(r.status, status);
    // The placeholder is replaced in the expected message as well, so path-bearing messages match.
    QVERIFY2(r.err.contains(QString(message).replace(QLatin1String("%d"), m_dir->path())), qPrintable(r.err));
    // No failing run leaves out.db behind.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("out.db"))));
}

// --register leaves the catalogue program's key where the main program looks for it.
void TestCatalogueWriter::toolRegisters()
{
    // Settings are redirected to a temporary home for the test's duration, so the key read below
    // comes from there.
    test::TempSettingsHome home;
    const QString db = m_dir->filePath(QStringLiteral("data.db"));
    const Run r = runTool({QStringLiteral("--register"), QStringLiteral("--generate"), QStringLiteral("200"),
                           QStringLiteral("--volumes"), QStringLiteral("2"), db});
    QCOMPARE(r.status, 0);
    const RegKey key(RegRoot::LocalMachine, QStringLiteral("Software\\Varnhold\\Dravlin"));
    // The folder is stored with a trailing slash, and the file name is stored separately.
    QCOMPARE(key.readString(QStringLiteral("LastDatabasePath")), std::optional<QString>(m_dir->path() + u'/'));
    QCOMPARE(key.readString(QStringLiteral("LastDatabase")), std::optional<QString>(QStringLiteral("data.db")));
    // Registering must leave a system.reg file in the temporary settings folder.
    QVERIFY(QFile::exists(home.settingsFolder() + QStringLiteral("/system.reg")));
}

// The bundled demo collection reads and holds the awkward cases it is there to show.
void TestCatalogueWriter::demoCollection()
{
    QList<cat::Record> records;
    QString error;
    // readCsv reads from a file path, where parseCsv takes bytes.
    QVERIFY2(scan::readCsv(QStringLiteral(TARNWICK_DEMO_CSV), &records, &error), qPrintable(error));
    // The bounds keep the demo within about 300 to 400 tracks.
    QVERIFY(records.size() >= 300 && records.size() <= 400);
    QSet<QString> volumes;
    QSet<QString> disks;
    QSet<QString> artists;
    int emptyTitles = 0;
    int noArtist = 0;
    for (const cat::Record& r : std::as_const(records)) {
        volumes.insert(r[cat::Volume]);
        disks.insert(r[cat::Disk]);
        artists.insert(r[cat::Artist]);
        // isEmpty counts null titles as well as empty ones; the artist count below counts only
        // nulls.
        emptyTitles += r[cat::Title].isEmpty() ? 1 : 0;
        noArtist += r[cat::Artist].isNull() ? 1 : 0;
    }
    QVERIFY(volumes.size() >= 4 && volumes.size() <= 5);
    // Disks must be exactly 1 to 4, no more and no fewer.
    QCOMPARE(disks, (QSet<QString>{"1", "2", "3", "4"}));
    QVERIFY(volumes.contains(QStringLiteral("Live \"Unplugged\"")));
    // The first three names differ only in case, so the demo exercises case-sensitive grouping;
    // the rest cover accented, Cyrillic and Japanese text.
    for (const char* name : {"The Quiet Foxes", "the Quiet Foxes", "THE QUIET FOXES", "Émilie Château", "Ørjan Sæther",
                             "Дарья Котова", "山田 花子"})
        QVERIFY2(artists.contains(QString::fromUtf8(name)), name);
    QVERIFY(emptyTitles > 0);
    QVERIFY(noArtist > 0);
    // Keeps the bundled file under 40 KiB.
    QVERIFY(QFileInfo(QStringLiteral(TARNWICK_DEMO_CSV)).size() < 40 * 1024);
}

// Runs the tests under a QCoreApplication with no GUI. The moc include is needed because this
// Q_OBJECT class is declared in the .cpp file.
QTEST_GUILESS_MAIN(TestCatalogueWriter)
#include "tst_cataloguewriter.moc"
