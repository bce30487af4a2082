// The export writers over awkward track lines: each format is read back by a reader that
// shares nothing with them (Debian's Python with its csv module and html.parser, plain
// UTF-8 decoding, LibreOffice for the RTF document), and every line must come back as it
// went in, in order. Devices that refuse bytes make finish() fail with their reason.
#include "report/export/ExportWriter.h"
#include "support/ChildProcess.h"
#include "support/ExportReaders.h"
#include "support/FileSizeLimit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace tarnwick;
using tarnwick::test::Reading;
using tarnwick::test::readWithLibreOffice;
using tarnwick::test::readWithPython;

namespace {

// Checks every writer that makeExportWriter() returns through the same sequence: begin(device),
// one line() per track line, then finish(error), whose false result carries the device's reason.
// write() drives that sequence, document() collects the output in a QBuffer, and
// writeAndReadBack() writes a real temporary file and passes it to an outside reader, returning a
// Reading whose failure text is empty on success. trickyLines() and manyLines() supply lines with
// separators, markup, escape characters, non-Latin scripts, blanks and an empty line.
// LimitedDevice and a file size limit on the process make devices refuse bytes partway through.
// Byte-exact checks pin the CSV records and RTF escapes, and a count of writes bounds how often a
// writer reaches the device.
QStringList trickyLines()
{
    return {
        QStringLiteral("001 ABBA - Waterloo"),
        QStringLiteral("Crosby, Stills, Nash & Young - Suite: Judy Blue Eyes"),
        QStringLiteral("Dr. \"Hook\" - Sylvia's Mother"),
        QStringLiteral("<b>not bold</b> & <script>x</script> -> 1 < 2 > 0 &amp;"),
        QStringLiteral("C:\\Music\\{braces} \\par {\\b not bold} \\u233? }{"),
        QStringLiteral("   011 Artist - Title"),
        QStringLiteral("  two  inner   blanks and trailing  "),
        QStringLiteral("Café Tacvba - Eres / Mötley Crüe - Kickstart / Niño"),
        QStringLiteral("Ελληνικά - Σαββατόβραδο"),
        QStringLiteral("Кино - Группа крови"),
        QStringLiteral("עברית - שיר השירים"),
        QStringLiteral("坂本龍一 - 戦場のメリークリスマス"),
        QStringLiteral("Emoji 🎸 - 𝄞 clef 😀"),
        QString(),
        QStringLiteral("Tab\tseparated - non-breaking\u00a0space"),
        QStringLiteral("\"quoted whole line\""),
        QStringLiteral(",leading comma and trailing,"),
        QStringLiteral("last line"),
    };
}

// Enough lines to cross many chunk boundaries: the fixture numbered, with every seventh
// line left as it is (so also the empty line and the leading blanks).
QStringList manyLines(int count)
{
    // With the 18 tricky lines: i = 13 gives "000013 " followed by the empty line, i = 49 keeps
    // the empty line itself (49 % 18 = 13, 49 % 7 = 0), and i = 77 keeps the leading blanks (77 %
    // 18 = 5).
    const QStringList tricky = trickyLines();
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString& line = tricky.at(i % tricky.size());
        // Each number is padded with zeros to six digits, so every count up to 999999 keeps the
        // same width.
        lines.append(i % 7 == 0 ? line : QStringLiteral("%1 ").arg(i, 6, 10, QLatin1Char('0')) + line);
    }
    return lines;
}

// Line breaks inside a track line: only formats that can carry them.
QStringList lineBreakLines()
{
    // CRLF, a lone LF and a lone CR, each inside a single line.
    return {QStringLiteral("before"), QStringLiteral("two\r\nlines"), QStringLiteral("lone\nLF"),
            QStringLiteral("lone\rCR"), QStringLiteral("after")};
}

bool write(ExportFormat format, const QStringList& lines, QIODevice& device, QString* error)
{
    // begin() and line() report nothing; only finish() tells whether the device took every byte.
    const std::unique_ptr<ExportWriter> writer = makeExportWriter(format);
    writer->begin(device);
    for (const QString& line : lines)
        writer->line(line);
    return writer->finish(error);
}

QByteArray document(ExportFormat format, const QStringList& lines)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QString error;
    // A failure is only warned about, so the byte comparison in the calling test is what fails.
    if (!write(format, lines, buffer, &error))
        qWarning("writing to a buffer failed: %s", qPrintable(error));
    return buffer.data();
}

Reading writeAndReadBack(ExportFormat format, const QStringList& lines, const QTemporaryDir& dir)
{
    // The file is named "inlay" plus the format's extension, which is how htmlPage() reopens
    // inlay.htm.
    const QString path = dir.filePath(QStringLiteral("inlay") + exportExtension(format));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {{}, {}, file.errorString()};
    QString error;
    const bool written = write(format, lines, file, &error);
    // The file is closed first, so the reader sees every byte.
    file.close();
    if (!written)
        return {{}, {}, QStringLiteral("writing failed: ") + error};
    // The Word format is read by readWithLibreOffice(), which is given the temporary directory as
    // well; every other format goes to readWithPython().
    return format == ExportFormat::Word ? readWithLibreOffice(path, dir.path()) : readWithPython(format, path);
}

// A device that takes `capacity` bytes, part of a write when that is all that fits, and
// then refuses with a reason of its own; it counts its writes.
class LimitedDevice : public QIODevice {
public:
    static constexpr const char* kReason = "the test device is full";

    explicit LimitedDevice(qint64 capacity) : m_capacity(capacity)
    {
        // Unbuffered, so each write reaches writeData() directly and writes counts the writer's
        // own calls.
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    QByteArray taken;
    int writes = 0;
    int writesAfterRefusal = 0;

protected:
    // Write-only device: any read fails.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        ++writes;
        // Once the device has refused, every later write fails and is counted, so a test can check
        // that the writer stopped.
        if (m_refused) {
            ++writesAfterRefusal;
            return -1;
        }
        // For example, with capacity 10 and 8 bytes taken, a 5-byte write takes 2 and returns 2;
        // the next write finds no room and is refused.
        const qint64 taking = qMin(size, m_capacity - taken.size());
        // Also covers a capacity of 0, where the very first write is refused.
        if (taking <= 0) {
            m_refused = true;
            setErrorString(QString::fromLatin1(kReason));
            return -1;
        }
        taken.append(data, taking);
        return taking;
    }

private:
    qint64 m_capacity;
    bool m_refused = false;
};

// Excel is not in this list, though formatName() names it.
const QList<ExportFormat> kFormats = {ExportFormat::Text, ExportFormat::Csv, ExportFormat::Html, ExportFormat::Word};

const char* formatName(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Text: return "text";
    case ExportFormat::Csv: return "csv";
    case ExportFormat::Html: return "html";
    case ExportFormat::Excel: return "excel";
    case ExportFormat::Word: return "rtf";
    }
    return "?";
}

} // namespace

// Lets ExportFormat serve as a QTest column type and a QFETCH type.
Q_DECLARE_METATYPE(ExportFormat)

class TestExportWriters : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void factory_data();
    void factory();
    void readBack_data();
    void readBack();
    void htmlPage();
    void csvRecords_data();
    void csvRecords();
    void rtfEscapes_data();
    void rtfEscapes();
    void refusedBytes_data();
    void refusedBytes();
    void realFileRefuses_data();
    void realFileRefuses();
    void writesInLargeChunks_data();
    void writesInLargeChunks();
};

// Text ends the line with LF. CSV quotes "a,b" because of the comma and ends the record with CRLF.
// HTML and RTF begin with their document headers.
void TestExportWriters::factory_data()
{
    QTest::addColumn<ExportFormat>("format");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QByteArray>("start"); // of the document holding the line "a,b"

    QTest::newRow("text") << ExportFormat::Text << ".txt" << QByteArray("a,b\n");
    QTest::newRow("csv") << ExportFormat::Csv << ".csv" << QByteArray("\"a,b\"\r\n");
    QTest::newRow("html") << ExportFormat::Html << ".htm" << QByteArray("<!DOCTYPE html>\n");
    // ExportFormat::Word writes RTF under the .doc extension.
    QTest::newRow("rtf") << ExportFormat::Word << ".doc" << QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0");
}

void TestExportWriters::factory()
{
    QFETCH(ExportFormat, format);
    QFETCH(QString, extension);
    QFETCH(QByteArray, start);
    QCOMPARE(exportExtension(format), extension);
    const QByteArray bytes = document(format, {QStringLiteral("a,b")});
    // On failure, the first 80 bytes are shown.
    QVERIFY2(bytes.startsWith(start), bytes.left(80).constData());
}

void TestExportWriters::readBack_data()
{
    QTest::addColumn<ExportFormat>("format");
    QTest::addColumn<QStringList>("lines");
    // Four formats with two rows each, plus the two line-break rows below, make 10 rows.
    for (ExportFormat format : kFormats) {
        QTest::addRow("%s, tricky lines", formatName(format)) << format << trickyLines();
        QTest::addRow("%s, 20000 lines", formatName(format)) << format << manyLines(20000);
    }
    QTest::addRow("csv, line breaks in lines") << ExportFormat::Csv << lineBreakLines();
    QTest::addRow("html, line breaks in lines") << ExportFormat::Html << lineBreakLines();
}

void TestExportWriters::readBack()
{
    QFETCH(ExportFormat, format);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Reading reading = writeAndReadBack(format, lines, dir);
    QVERIFY2(reading.failure.isEmpty(), qPrintable(reading.failure));
    // The sizes are compared first, so a lost or split line shows up as a count.
    QCOMPARE(reading.lines.size(), lines.size());
    QCOMPARE(reading.lines, lines);
}

// The page as a parser sees it: a declared UTF-8 HTML5 document whose line elements keep
// their blanks as plain spaces, with the style rule that shows them unchanged.
void TestExportWriters::htmlPage()
{
    // The line-break lines follow the tricky ones, so reading.lines.at(5) is still the sixth
    // tricky line.
    const QStringList lines = trickyLines() + lineBreakLines();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Reading reading = writeAndReadBack(ExportFormat::Html, lines, dir);
    QVERIFY2(reading.failure.isEmpty(), qPrintable(reading.failure));
    const QJsonObject& page = reading.details;
    // The reader's list of parse problems must be empty, and it is printed as JSON on failure.
    QVERIFY2(page.value(QStringLiteral("problems")).toArray().isEmpty(),
             QJsonDocument(page.value(QStringLiteral("problems")).toArray()).toJson().constData());
    QCOMPARE(page.value(QStringLiteral("doctype")).toString().toLower(), QStringLiteral("doctype html"));
    QVERIFY(!page.value(QStringLiteral("lang")).toString().isEmpty());
    QCOMPARE(page.value(QStringLiteral("charset")).toString().toLower(), QStringLiteral("utf-8"));
    QVERIFY(!page.value(QStringLiteral("title")).toString().trimmed().isEmpty());
    QFile file(dir.filePath(QStringLiteral("inlay.htm")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The charset must be declared within the first 1024 bytes; a browser reads a CR as LF.
    QVERIFY(bytes.left(1024).contains("<meta charset=\"utf-8\">"));
    QVERIFY(!bytes.contains('\r'));

    const QString style = page.value(QStringLiteral("style")).toString();
    // The closing [;}] makes pre the whole value, so pre-wrap or pre-line would not match.
    static const QRegularExpression pre(QStringLiteral(R"(\.line\s*\{[^}]*white-space\s*:\s*pre\s*[;}])"));
    QVERIFY2(pre.match(style).hasMatch(), qPrintable(style));
    // Leading blanks come back as the plain spaces they were.
    QCOMPARE(reading.lines.at(5), QStringLiteral("   011 Artist - Title"));
}

// Judging by the rows, a field is quoted when it holds a comma, a quote or a line break, is empty,
// or has leading blanks. Quotes are doubled, every record ends with CRLF, and no byte order mark
// is written.
void TestExportWriters::csvRecords_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("plain") << QStringList{"Abba - SOS", "Queen"} << QByteArray("Abba - SOS\r\nQueen\r\n");
    QTest::newRow("comma") << QStringList{"a,b"} << QByteArray("\"a,b\"\r\n");
    QTest::newRow("quotes doubled") << QStringList{"say \"hi\""} << QByteArray("\"say \"\"hi\"\"\"\r\n");
    QTest::newRow("only a quote") << QStringList{"\""} << QByteArray("\"\"\"\"\r\n");
    QTest::newRow("line breaks") << QStringList{"a\r\nb", "c\nd"} << QByteArray("\"a\r\nb\"\r\n\"c\nd\"\r\n");
    // The empty line is written as "" so that it is a record of its own and not a bare CRLF.
    QTest::newRow("empty line") << QStringList{"x", "", "y"} << QByteArray("x\r\n\"\"\r\ny\r\n");
    QTest::newRow("leading blanks") << QStringList{"   011 A - B"} << QByteArray("\"   011 A - B\"\r\n");
    // An apostrophe and an ampersand alone do not cause quoting.
    QTest::newRow("apostrophe and ampersand")
        << QStringList{"Rock 'n' Roll & more"} << QByteArray("Rock 'n' Roll & more\r\n");
    QTest::newRow("UTF-8, no byte order mark") << QStringList{"é😀"} << QByteArray("\xc3\xa9\xf0\x9f\x98\x80\r\n");
}

void TestExportWriters::csvRecords()
{
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, bytes);
    QCOMPARE(document(ExportFormat::Csv, lines), bytes);
}

void TestExportWriters::rtfEscapes_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("paragraph"); // between the line break before it and \par

    QTest::newRow("ascii") << "Abba - SOS" << QByteArray("Abba - SOS");
    QTest::newRow("backslash and braces") << "a\\b{c}" << QByteArray("a\\\\b\\{c\\}");
    QTest::newRow("latin-1") << "é" << QByteArray("\\u233?");
    QTest::newRow("euro, outside code page 1252's ASCII") << "€" << QByteArray("\\u8364?");
    QTest::newRow("CJK below 0x8000") << "中" << QByteArray("\\u20013?");
    QTest::newRow("above 0x7fff is negative") << "한" << QByteArray("\\u-10916?");
    QTest::newRow("beyond the BMP as a surrogate pair") << "😀" << QByteArray("\\u-10179?\\u-8704?");
    QTest::newRow("digit after an escape") << "é1" << QByteArray("\\u233?1");
    // The first blank stays plain, and each further one is wrapped in braces as a group of its
    // own.
    QTest::newRow("leading blanks") << "   011 x" << QByteArray(" { }{ }011 x");
    // A tab becomes the \tab control word, ended by the space that follows it.
    QTest::newRow("tab") << "a\tb" << QByteArray("a\\tab b");
    // CRLF and a lone LF both become \line.
    QTest::newRow("line break") << "a\r\nb\nc" << QByteArray("a\\line b\\line c");
}

void TestExportWriters::rtfEscapes()
{
    QFETCH(QString, line);
    QFETCH(QByteArray, paragraph);
    const QByteArray bytes = document(ExportFormat::Word, {line});
    QVERIFY2(bytes.contains("\\uc1"), bytes.constData());
    QVERIFY2(bytes.contains("{\\fonttbl{\\f0"), bytes.constData());
    QVERIFY2(bytes.contains(QByteArray('\n' + paragraph + "\\par\n")), bytes.constData());
    QVERIFY(bytes.endsWith("}\n"));
    // Every byte must be below 0x80, which holds only because every non-ASCII character is
    // escaped.
    for (char c : bytes)
        QVERIFY2(static_cast<unsigned char>(c) < 0x80, "an RTF document is 7-bit");
}

// A capacity of -1 becomes the size of the whole document minus one, so only the final byte is
// refused.
void TestExportWriters::refusedBytes_data()
{
    QTest::addColumn<ExportFormat>("format");
    QTest::addColumn<int>("lines");
    QTest::addColumn<qint64>("capacity"); // -1: one byte short of the whole document

    for (ExportFormat format : kFormats) {
        const char* name = formatName(format);
        QTest::addRow("%s, nothing taken", name) << format << 10 << qint64(0);
        QTest::addRow("%s, refused in the middle", name) << format << 20000 << qint64(300000);
        QTest::addRow("%s, last byte refused, small", name) << format << 3 << qint64(-1);
        QTest::addRow("%s, last byte refused, large", name) << format << 20000 << qint64(-1);
    }
}

void TestExportWriters::refusedBytes()
{
    QFETCH(ExportFormat, format);
    QFETCH(int, lines);
    QFETCH(qint64, capacity);
    const QStringList text = manyLines(lines);
    const QByteArray whole = document(format, text);
    // For the -1 rows, the full document is written to a buffer first to learn its size.
    LimitedDevice device(capacity < 0 ? whole.size() - 1 : capacity);
    QString error;
    QVERIFY(!write(format, text, device, &error));
    // The error must be exactly the device's own reason, passed through unchanged.
    QCOMPARE(error, QString::fromLatin1(LimitedDevice::kReason));
    // The writer must stop at the first refusal.
    QCOMPARE(device.writesAfterRefusal, 0);
    // The bytes the device took must be a prefix of the full document, so partial writes were
    // continued and not repeated or skipped.
    QVERIFY(whole.startsWith(device.taken));
}

void TestExportWriters::realFileRefuses_data()
{
    QTest::addColumn<ExportFormat>("format");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("readOnly"); // a file opened for reading only instead of a full disk
    for (ExportFormat format : kFormats) {
        const char* name = formatName(format);
        // About 8 KB: the file's own buffer holds it until finish() flushes the file.
        QTest::addRow("%s, too large in the file's buffer", name) << format << 200 << false;
        QTest::addRow("%s, too large while written", name) << format << 20000 << false;
        QTest::addRow("%s, opened read-only", name) << format << 10 << true;
    }
}

// Real files: the kernel's file size limit refuses bytes as a full disk would.
void TestExportWriters::realFileRefuses()
{
    QFETCH(ExportFormat, format);
    QFETCH(int, lines);
    QFETCH(bool, readOnly);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("inlay") + exportExtension(format)));
    QString error;
    if (readOnly) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!write(format, manyLines(lines), file, &error));
        QVERIFY2(error.contains(QStringLiteral("not open for writing")), qPrintable(error));
        // Nothing reached the file.
        QCOMPARE(file.size(), qint64(0));
        return;
    }
    const QByteArray whole = document(format, manyLines(lines));
    // Guards the fixture: 200 lines must make a document between 4096 and 16384 bytes, larger than
    // the limit set below but small enough for the file's own buffer.
    QVERIFY(lines > 200 || (whole.size() > 4096 && whole.size() < 16384));
    QVERIFY(file.open(QIODevice::WriteOnly));
    {
        // The limit is scoped to this block and the file is closed inside it, so the refused flush
        // happens under the limit and the size is checked after it is lifted.
        test::FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        QVERIFY(!write(format, manyLines(lines), file, &error));
        // The kernel's reason, not a file's "unknown error" after a part was written.
        QCOMPARE(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
        file.close();
    }
    // The file holds exactly the 4096 bytes that the limit let through.
    QCOMPARE(file.size(), qint64(4096));
}

void TestExportWriters::writesInLargeChunks_data()
{
    QTest::addColumn<ExportFormat>("format");
    for (ExportFormat format : kFormats)
        QTest::addRow("%s", formatName(format)) << format;
}

// 20,000 lines reach the device in a few large writes, not one per line.
void TestExportWriters::writesInLargeChunks()
{
    QFETCH(ExportFormat, format);
    const QStringList lines = manyLines(20000);
    // With unlimited capacity the device never refuses; it only records and counts.
    LimitedDevice device(std::numeric_limits<qint64>::max());
    QString error;
    QVERIFY2(write(format, lines, device, &error), qPrintable(error));
    QCOMPARE(device.taken, document(format, lines));
    // For example, 1,000,000 bytes allow at most 1000000 / 65536 + 2 = 15 + 2 = 17 writes.
    QVERIFY2(device.writes <= device.taken.size() / (64 * 1024) + 2,
             qPrintable(QStringLiteral("%1 writes for %2 bytes").arg(device.writes).arg(device.taken.size())));
}

QTEST_GUILESS_MAIN(TestExportWriters)
#include "tst_exportwriters.moc"
