// The helpers that read PDF files back with poppler's tools and find the files of print
// jobs: on PDF files written here by Qt's PDF engine, on files that are no PDF or not yet
// whole, on tools that fail, crash or hang, and on a job printed to the queue PDF-Second.
#include "support/PdfReading.h"
#include "support/PrintServerProxy.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tarnwick;

namespace {
// How the file of the job waited for comes into the spool folder.
enum class Arrival { Whole, ListedBefore, Later, HeadFirst, Growing };

const QString kSecondQueueFolder = QStringLiteral("/var/spool/cups-pdf/SECOND");

// The texts of the fixture and where they are drawn, in points from the top left
// corner of an A4 page, in the order they are drawn.
struct Drawn {
    int page; // from 1
    QPointF baseline;
    QString text;
};

const QList<Drawn>& fixtureTexts()
{
    static const QList<Drawn> texts = {
        {1, QPointF(72, 700), QStringLiteral("Bottom line drawn earlier")},
        {1, QPointF(72, 100), QStringLiteral("Top line drawn later")},
        {1, QPointF(300, 400), QStringLiteral("Ünïcödé Ελληνικά")},
        {2, QPointF(100, 200), QStringLiteral("Second page")},
    };
    return texts;
}

// Two A4 pages at 72 dots an inch (one unit a point) with the fixture's texts, and a
// marker line on the first page when one is given.
bool writeFixture(const QString& path, const QString& marker = QString())
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    int page = 1;
    for (const Drawn& drawn : fixtureTexts()) {
        if (drawn.page != page) {
            writer.newPage();
            page = drawn.page;
        }
        if (page == 1 && !marker.isEmpty() && drawn.text.startsWith(QLatin1String("Top")))
            painter.drawText(QPointF(72, 50), marker);
        painter.drawText(drawn.baseline, drawn.text);
    }
    return painter.end();
}

bool writeBytes(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    return file.open(mode) && file.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

Q_DECLARE_METATYPE(Arrival)

class TestPdfReading : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void toolOutput_data();
    void toolOutput();
    void pageCount_data();
    void pageCount();
    void lines_data();
    void lines();
    void textOfPages();
    void words();
    void spoolFiles();
    void waitForPrinted_data();
    void waitForPrinted();
    void findsTheJobPrintedToTheQueue();

private:
    QTemporaryDir m_dir;
    QString m_pdf;      // the fixture
    QString m_notPdf;   // a text file named .pdf
    QString m_headOnly; // the first 64 bytes of the fixture
};

void TestPdfReading::initTestCase()
{
    for (const char* tool : {"pdftotext", "pdfinfo"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP("poppler-utils (pdftotext, pdfinfo) are not installed: run tools/install-deps.sh");
    }
    QVERIFY(m_dir.isValid());
    m_pdf = m_dir.filePath(QStringLiteral("fixture.pdf"));
    QVERIFY(writeFixture(m_pdf));
    m_notPdf = m_dir.filePath(QStringLiteral("notes.pdf"));
    QVERIFY(writeBytes(m_notPdf, "Pages: 3\nTop line drawn later\n"));
    m_headOnly = m_dir.filePath(QStringLiteral("head.pdf"));
    QVERIFY(writeBytes(m_headOnly, readBytes(m_pdf).left(64)));
}

// The output comes whatever the exit code; a crash, a tool that does not start and one
// that is stopped at the deadline give -1, the last one also no output.
void TestPdfReading::toolOutput_data()
{
    QTest::addColumn<QString>("script"); // for sh -c; null: a program that is not there
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("success, UTF-8") << QStringLiteral("printf 'Zoë\\nline 2'") << 10000 << QStringLiteral("Zoë\nline 2")
                                    << 0;
    QTest::newRow("failure keeps its output")
        << QStringLiteral("printf partial; echo trouble >&2; exit 3") << 10000 << QStringLiteral("partial") << 3;
    QTest::newRow("crash") << QStringLiteral("printf before; kill -SEGV $$") << 10000 << QStringLiteral("before") << -1;
    QTest::newRow("past the deadline") << QStringLiteral("printf early; exec sleep 30") << 500 << QString() << -1;
    QTest::newRow("no such program") << QString() << 10000 << QString() << -1;
}

void TestPdfReading::toolOutput()
{
    QFETCH(QString, script);
    QFETCH(int, timeoutMs);
    QFETCH(QString, output);
    QFETCH(int, exitCode);
    const QString program = script.isNull() ? m_dir.filePath(QStringLiteral("missing-tool")) : QStringLiteral("sh");
    const QStringList arguments = script.isNull() ? QStringList() : QStringList{QStringLiteral("-c"), script};
    int code = 12345;
    QCOMPARE(test::toolOutput(program, arguments, timeoutMs, &code), output);
    QCOMPARE(code, exitCode);
    const test::ChildResult run = test::runTool(program, arguments, timeoutMs);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(QString::fromUtf8(run.output), output);
}

void TestPdfReading::pageCount_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("pages");
    QTest::newRow("two pages") << QStringLiteral("fixture.pdf") << 2;
    QTest::newRow("text that says Pages") << QStringLiteral("notes.pdf") << -1;
    QTest::newRow("the start of a PDF") << QStringLiteral("head.pdf") << -1;
    QTest::newRow("no file") << QStringLiteral("missing.pdf") << -1;
}

void TestPdfReading::pageCount()
{
    QFETCH(QString, file);
    QFETCH(int, pages);
    QCOMPARE(test::pdfPageCount(m_dir.filePath(file)), pages);
}

void TestPdfReading::lines_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("raw");
    QTest::addColumn<QStringList>("lines");

    const QString bottom = QStringLiteral("Bottom line drawn earlier");
    const QString top = QStringLiteral("Top line drawn later");
    const QString unicode = QStringLiteral("Ünïcödé Ελληνικά");
    const QString second = QStringLiteral("Second page");
    QTest::newRow("page 1, as drawn") << QStringLiteral("fixture.pdf") << 1 << true
                                      << QStringList{bottom, top, unicode};
    QTest::newRow("page 1, in reading order")
        << QStringLiteral("fixture.pdf") << 1 << false << QStringList{top, unicode, bottom};
    QTest::newRow("page 2") << QStringLiteral("fixture.pdf") << 2 << true << QStringList{second};
    QTest::newRow("all pages, no page breaks")
        << QStringLiteral("fixture.pdf") << 0 << true << QStringList{bottom, top, unicode, second};
    QTest::newRow("no PDF") << QStringLiteral("notes.pdf") << 0 << true
                            << QStringList{QStringLiteral("<pdftotext cannot read %1>").arg(m_notPdf)};
    QTest::newRow("a page past the last") << QStringLiteral("fixture.pdf") << 3 << true
                                          << QStringList{QStringLiteral("<pdftotext cannot read %1>").arg(m_pdf)};
}

void TestPdfReading::lines()
{
    QFETCH(QString, file);
    QFETCH(int, page);
    QFETCH(bool, raw);
    QFETCH(QStringList, lines);
    const QString path = m_dir.filePath(file);
    QCOMPARE(test::pdfLines(path, {.page = page, .raw = raw}), lines);
    QCOMPARE(test::pdfLines(path, {.page = page, .raw = raw}, test::LineBlanks::Kept), lines);
}

// Each page ends with a form feed; a file pdftotext cannot read gives no text.
void TestPdfReading::textOfPages()
{
    const QString all = test::pdfText(m_pdf);
    QCOMPARE(all.count(u'\f'), 2);
    const QString first = all.section(u'\f', 0, 0);
    QVERIFY2(first.contains(QStringLiteral("Top line drawn later")), qPrintable(all));
    QVERIFY2(!first.contains(QStringLiteral("Second page")), qPrintable(all));
    QVERIFY2(all.section(u'\f', 1, 1).contains(QStringLiteral("Second page")), qPrintable(all));

    const QString page2 = test::pdfText(m_pdf, {.page = 2});
    QCOMPARE(page2.trimmed(), QStringLiteral("Second page"));
    QCOMPARE(test::pdfText(m_notPdf), QString());
    QCOMPARE(test::pdfText(m_headOnly), QString());
}

// Word boxes in points from the top left corner, page by page.
void TestPdfReading::words()
{
    const QList<test::PdfWordPage> pages = test::pdfWords(m_pdf);
    QCOMPARE(pages.size(), 2);
    for (const test::PdfWordPage& page : pages) {
        QVERIFY2(std::abs(page.size.width() - 595.28) < 1 && std::abs(page.size.height() - 841.89) < 1,
                 qPrintable(QStringLiteral("%1 x %2").arg(page.size.width()).arg(page.size.height())));
    }
    for (const Drawn& drawn : fixtureTexts()) {
        const QString first = drawn.text.section(u' ', 0, 0);
        const auto& words = pages.at(drawn.page - 1).words;
        const auto word =
            std::find_if(words.begin(), words.end(), [&](const test::PdfWord& w) { return w.text == first; });
        QVERIFY2(word != words.end(), qPrintable(first));
        const QRectF box = word->box;
        QVERIFY2(std::abs(box.left() - drawn.baseline.x()) < 1.5 && box.top() < drawn.baseline.y() &&
                     box.bottom() > drawn.baseline.y() - 1 && box.height() < 20,
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                .arg(first)
                                .arg(box.left())
                                .arg(box.top())
                                .arg(box.width())
                                .arg(box.height())));
    }
    int total = 0;
    for (const test::PdfWordPage& page : pages)
        total += int(page.words.size());
    QCOMPARE(total, 4 + 4 + 2 + 2);
    QVERIFY(test::pdfWords(m_notPdf).isEmpty());
}

// Only the PDF files, as full paths sorted by name.
void TestPdfReading::spoolFiles()
{
    QTemporaryDir spool;
    QVERIFY(writeBytes(spool.filePath(QStringLiteral("b-job.pdf")), "x"));
    QVERIFY(writeBytes(spool.filePath(QStringLiteral("a-job.pdf")), "x"));
    QVERIFY(writeBytes(spool.filePath(QStringLiteral("a-job.log")), "x"));
    QVERIFY(QDir(spool.path()).mkdir(QStringLiteral("folder.pdf")));
    QCOMPARE(test::spoolFiles(spool.path()),
             (QStringList{spool.filePath(QStringLiteral("a-job.pdf")), spool.filePath(QStringLiteral("b-job.pdf"))}));
    QCOMPARE(test::spoolFiles(spool.filePath(QStringLiteral("none"))), QStringList());
}

// A file counts when it is new, whole and holds the marker; files that come later
// (other jobs, or this job still being written) are waited for.
void TestPdfReading::waitForPrinted_data()
{
    QTest::addColumn<Arrival>("arrival");
    QTest::addColumn<QString>("marker"); // in the job's text
    QTest::addColumn<bool>("found");

    const QString marker = QStringLiteral("Job 17 of Zoë");
    QTest::newRow("a new file") << Arrival::Whole << marker << true;
    QTest::newRow("a file that comes later") << Arrival::Later << marker << true;
    // The head does not read as a PDF.
    QTest::newRow("a file written in two goes") << Arrival::HeadFirst << marker << true;
    // Readable all along, with blank lines added after its end.
    QTest::newRow("a file still growing") << Arrival::Growing << marker << true;
    QTest::newRow("another job's file") << Arrival::Whole << QStringLiteral("Job 18 of Zoë") << false;
    QTest::newRow("a file that was there before") << Arrival::ListedBefore << marker << false;
}

void TestPdfReading::waitForPrinted()
{
    QFETCH(Arrival, arrival);
    QFETCH(QString, marker);
    QFETCH(bool, found);

    QTemporaryDir spool;
    QVERIFY(spool.isValid());
    const QString job = m_dir.filePath(QStringLiteral("job.pdf"));
    QVERIFY(writeFixture(job, marker));
    const QByteArray bytes = readBytes(job);
    QVERIFY(bytes.size() > 1000);
    // Files of other jobs, listed before or not, that do not hold the marker.
    QVERIFY(QFile::copy(m_pdf, spool.filePath(QStringLiteral("older.pdf"))));
    const QString target = spool.filePath(QStringLiteral("job.pdf"));
    if (arrival == Arrival::ListedBefore)
        QVERIFY(writeBytes(target, bytes));
    const QStringList before = test::spoolFiles(spool.path());
    QVERIFY(QFile::copy(m_pdf, spool.filePath(QStringLiteral("other.pdf"))));

    bool whole = false; // the file is as it stays
    int steps = 0;
    QTimer writer;
    switch (arrival) {
    case Arrival::Whole: whole = writeBytes(target, bytes); break;
    case Arrival::ListedBefore: whole = true; break;
    case Arrival::Later:
        writer.setSingleShot(true);
        connect(&writer, &QTimer::timeout, this, [&] { whole = writeBytes(target, bytes); });
        writer.start(1200);
        break;
    case Arrival::HeadFirst:
        QVERIFY(writeBytes(target, bytes.left(64)));
        writer.setSingleShot(true);
        connect(&writer, &QTimer::timeout, this, [&] { whole = writeBytes(target, bytes.mid(64), QIODevice::Append); });
        writer.start(1500);
        break;
    case Arrival::Growing:
        QVERIFY(writeBytes(target, bytes));
        connect(&writer, &QTimer::timeout, this, [&] {
            QVERIFY(writeBytes(target, QByteArray(20, '\n'), QIODevice::Append));
            if (++steps == 10) {
                writer.stop();
                whole = true;
            }
        });
        writer.start(100);
        break;
    }
    const QString printed = test::waitForPrinted(spool.path(), before, QStringLiteral("Job 17 of Zoë"), 4000);
    if (found) {
        QCOMPARE(printed, target);
        QVERIFY(whole); // not taken while it was missing, incomplete or growing
    } else {
        QCOMPARE(printed, QString());
    }
}

// A job printed to the queue PDF-Second comes back as its file, whole.
void TestPdfReading::findsTheJobPrintedToTheQueue()
{
    if (const QString why = test::printQueueMissing(QStringLiteral("PDF-Second")); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString marker = QStringLiteral("Proof %1").arg(QCoreApplication::applicationPid());
    const QString job = m_dir.filePath(QStringLiteral("proof.pdf"));
    QVERIFY(writeFixture(job, marker));
    const QStringList before = test::spoolFiles(kSecondQueueFolder);
    int code = -1;
    const QString said =
        test::toolOutput(QStringLiteral("lp"),
                         {QStringLiteral("-h"), QStringLiteral("127.0.0.1:631"), QStringLiteral("-d"),
                          QStringLiteral("PDF-Second"), QStringLiteral("-t"), QStringLiteral("Proof"), job},
                         20000, &code);
    QVERIFY2(code == 0, qPrintable(said));
    const QString printed = test::waitForPrinted(kSecondQueueFolder, before, marker);
    QVERIFY2(!printed.isEmpty(), "the job did not come out of the queue PDF-Second within a minute");
    QVERIFY2(printed.startsWith(kSecondQueueFolder + u'/'), qPrintable(printed));
    QCOMPARE(test::pdfPageCount(printed), 2);
    QVERIFY(test::pdfText(printed, {.page = 2}).contains(QStringLiteral("Second page")));
}

QTEST_MAIN(TestPdfReading)
#include "tst_pdfreading.moc"
