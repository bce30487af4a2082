// From a folder of MP3 files to a printed inlay, as a user's script does it: the real
// tarnwick-scan reads generated MP3 files into a new catalogue and registers it; the real
// tarnwick then finds that catalogue by itself, writes the inlay as PDF and prints it to
// the CUPS queue PDF-Second. Poppler reads both documents back.
#include "support/Mp3Files.h"
#include "support/PdfReading.h"
#include "support/PrintServerProxy.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace tarnwick;

namespace {
const QString kSecondQueueFolder = QStringLiteral("/var/spool/cups-pdf/SECOND");

struct Track {
    QString artist;
    QString title;
    bool tagged = true; // false: the file's name "Artist - Title.mp3" says it
};

struct Ran {
    bool finished = false;
    int exitCode = -1;
    QString transcript;
};

Ran runIn(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(); // with the test's settings
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    p.setProcessEnvironment(environment);
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    Ran ran;
    ran.finished = p.waitForFinished(120000);
    if (!ran.finished) {
        p.kill();
        p.waitForFinished();
    }
    ran.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    ran.transcript = QString::fromLocal8Bit(p.readAll());
    return ran;
}

} // namespace

class TestBatchScan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void exportsScannedFolder();
    void printsScannedFolder();

private:
    std::unique_ptr<test::TempSettingsHome> m_home;
    QTemporaryDir m_music;
    QTemporaryDir m_catalogueFolder;
    QTemporaryDir m_work;       // the current folder of the runs: no data.db to fall back on
    QStringList m_lines;        // "Artist - Title" of every file, in the order of the artists
    QList<QStringList> m_pages; // the lines of each page of the exported PDF
};

void TestBatchScan::initTestCase()
{
    for (const char* tool : {"pdftotext", "pdfinfo"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP("poppler-utils (pdftotext, pdfinfo) are not installed: run tools/install-deps.sh");
    }
    m_home = std::make_unique<test::TempSettingsHome>();

    QList<Track> tracks = {
        {QStringLiteral("Ólafía Brekkan"), QStringLiteral("Hljóð í nótt")},
        {QStringLiteral("Zoë O'Hara"), QStringLiteral("Don't Look Back")},
        {QStringLiteral("Ночной Экспресс"), QStringLiteral("Звезда над рекой")},
        {QStringLiteral("Δέσποινα Ρήγα"), QStringLiteral("Θάλασσα")},
        {QStringLiteral("The \"Quoted\" Band"), QStringLiteral("Say \"Yes\"")},
        {QStringLiteral("Łucja Żak"), QStringLiteral("Środa w deszczu")},
        {QStringLiteral("Åsa Fjell"), QStringLiteral("Über den Berg")},
        {QStringLiteral("Untagged Duo"), QStringLiteral("From The Name"), false},
    };
    // Enough for a second page: 196 lines fill the first.
    for (int i = 0; i < 220; ++i)
        tracks.append({QStringLiteral("Filler Artist %1").arg(i, 3, 10, QChar(u'0')),
                       QStringLiteral("Track %1").arg(i, 3, 10, QChar(u'0'))});

    const QString folder = m_music.filePath(QStringLiteral("Weekend Mix"));
    for (int i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks.at(i);
        const QString name = t.tagged ? QStringLiteral("%1.mp3").arg(i, 3, 10, QChar(u'0'))
                                      : QStringLiteral("%1 - %2.mp3").arg(t.artist, t.title);
        const QString path = folder + u'/' + name;
        test::Mp3Tags tags;
        if (t.tagged) {
            tags.artist = t.artist;
            tags.title = t.title;
        }
        QVERIFY2(test::writeMp3(path, 20, 128, 44100, false, tags), qPrintable(path));
    }
    std::sort(tracks.begin(), tracks.end(),
              [](const Track& a, const Track& b) { return a.artist.toUtf8() < b.artist.toUtf8(); });
    for (const Track& t : std::as_const(tracks))
        m_lines.append(t.artist + QStringLiteral(" - ") + t.title);

    const Ran scan =
        runIn(QStringLiteral(TARNWICK_SCAN),
              {QStringLiteral("--register"), folder, m_catalogueFolder.filePath(QStringLiteral("collection.db"))},
              m_work.path());
    QVERIFY2(scan.finished && scan.exitCode == 0, qPrintable(scan.transcript));
}

// Without --catalogue the program takes the catalogue the scan registered.
void TestBatchScan::exportsScannedFolder()
{
    const Ran exported =
        runIn(QStringLiteral(TARNWICK_EXE), {QStringLiteral("--export"), QStringLiteral("out.pdf")}, m_work.path());
    QVERIFY2(exported.finished && exported.exitCode == 0, qPrintable(exported.transcript));
    const QString pdf = m_work.filePath(QStringLiteral("out.pdf"));
    QCOMPARE(test::pdfPageCount(pdf), 2);
    // The lines of each page in the order they were drawn.
    m_pages = {test::pdfLines(pdf, {.page = 1, .raw = true}), test::pdfLines(pdf, {.page = 2, .raw = true})};
    QCOMPARE(m_pages[0].size(), 196);
    QCOMPARE(m_pages[0] + m_pages[1], m_lines);
}

void TestBatchScan::printsScannedFolder()
{
    if (const QString why = test::printQueueMissing(QStringLiteral("PDF-Second")); !why.isEmpty())
        QSKIP(qPrintable(why));
    QCOMPARE(m_pages.size(), 2); // from the export

    const QStringList before = test::spoolFiles(kSecondQueueFolder);
    const Ran printed =
        runIn(QStringLiteral(TARNWICK_EXE),
              {QStringLiteral("--print"), QStringLiteral("--printer"), QStringLiteral("PDF-Second")}, m_work.path());
    QVERIFY2(printed.finished && printed.exitCode == 0, qPrintable(printed.transcript));

    const QString pdf = test::waitForPrinted(kSecondQueueFolder, before, QStringLiteral("Ólafía Brekkan"));
    QVERIFY2(!pdf.isEmpty(), "the inlay did not come out of the queue PDF-Second within a minute");
    QCOMPARE(test::pdfPageCount(pdf), 2);
    for (int page = 1; page <= 2; ++page) {
        // In reading order, blanks and line ends made single blanks.
        const QString text = test::pdfText(pdf, {.page = page}).simplified();
        for (int other = 1; other <= 2; ++other) {
            for (const QString& line : m_pages.at(other - 1)) {
                QVERIFY2(text.contains(line) == (page == other),
                         qPrintable(QStringLiteral("%1: printed page %2").arg(line).arg(page)));
            }
        }
    }
}

QTEST_MAIN(TestBatchScan)
#include "tst_batchscan.moc"
