// The spreadsheet export, read back by two programs that share nothing with the writer:
// Python's xlrd (Debian's /usr/bin/python3 with python3-xlrd) and LibreOffice Calc run
// headless, converting every sheet to CSV. Every track line has to come back as it went
// in, in order, on the right sheet. A missing reader fails the test, it never skips.
#include "report/export/XlsWriter.h"

#include "support/FileSizeLimit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <optional>

using namespace tarnwick;

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");
constexpr qsizetype kRowsPerSheet = 65536;
constexpr qsizetype kCellUnits = 32767;

// Prints the workbook as JSON, [{"name": sheet, "rows": [[text, ...], ...]}, ...], with
// the cells each row really has; a cell that is not text stops it with an error.
const char kXlrdDump[] = R"(
import json, sys
try:
    import xlrd
except ImportError as error:
    sys.stderr.write("xlrd is missing for /usr/bin/python3 (Debian package python3-xlrd): %s\n" % error)
    sys.exit(3)
book = xlrd.open_workbook(sys.argv[1], ragged_rows=True)
sheets = []
for sheet in book.sheets():
    rows = []
    for r in range(sheet.nrows):
        cells = []
        for c in range(sheet.row_len(r)):
            cell = sheet.cell(r, c)
            if cell.ctype != xlrd.XL_CELL_TEXT:
                sys.stderr.write("%s row %d column %d is not text but of type %d\n" % (sheet.name, r, c, cell.ctype))
                sys.exit(4)
            cells.append(cell.value)
        rows.append(cells)
    sheets.append({"name": sheet.name, "rows": rows})
sys.stdout.write(json.dumps(sheets))
)";

struct SheetContent {
    QString name;
    QList<QStringList> rows;
};
using Book = QList<SheetContent>;

QStringList trickyLines()
{
    return {QStringLiteral("Artist, with comma - Title, too"),
            QStringLiteral("\"Quoted\" - 'single'"),
            QStringLiteral("Simon & Garfunkel - <The Boxer>"),
            QStringLiteral("C:\\Music\\track {live} [remix]"),
            QStringLiteral("   011 Artist - Title"),
            QStringLiteral("Sigur Rós - Hoppípolla / Édith Piaf - Non, je ne regrette rien"),
            QStringLiteral("Βαγγέλης Παπαθανασίου - Χορός"),
            QStringLiteral("Кино - Группа крови"),
            QStringLiteral("עומר אדם - תל אביב"),
            QStringLiteral("坂本龍一 - 戦場のメリークリスマス"),
            QStringLiteral("Daft Punk - Get Lucky \U0001F3B5 \U0001D11E"),
            QString(),
            QStringLiteral("Tab\tinside and a line\nbreak"),
            QString(300, QLatin1Char('L')) + QStringLiteral("ü"),
            QString()};
}

// Distinct lines of mixed scripts and lengths, with repeats, enough for many string records.
QStringList manyLines(int count)
{
    const QStringList tricky = trickyLines();
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (i % 5 == 4)
            lines.append(tricky[i % tricky.size()]);
        else
            lines.append(QStringLiteral("%1 %2 Καλλιτέχνης - Τραγούδι \U0001F3B6 %3")
                             .arg(i, 5, 10, QLatin1Char('0'))
                             .arg(tricky[i % tricky.size()].left(i % 40))
                             .arg(QString(i % 23, QLatin1Char('#'))));
    }
    return lines;
}

QByteArray writeToBuffer(XlsWriter& writer, const QStringList& lines)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writer.begin(buffer);
    for (const QString& line : lines)
        writer.line(line);
    QString error;
    if (!writer.finish(&error))
        qWarning("finish() failed on a buffer: %s", qPrintable(error));
    return buffer.data();
}

bool writeFile(const QString& path, const QStringList& lines, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    XlsWriter writer;
    writer.begin(file);
    for (const QString& line : lines)
        writer.line(line);
    return writer.finish(error);
}

// Children get the test's temporary folder as their home, so that nothing they keep lands
// anywhere else.
QProcessEnvironment childEnvironment(const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    environment.insert(QStringLiteral("TMPDIR"), home);
    return environment;
}

struct Run {
    bool ok = false;
    QByteArray output;
    QString failure;
};

Run run(const QString& program, const QStringList& arguments, const QString& home, int deadlineMs)
{
    Run result;
    QProcess process;
    process.setProcessEnvironment(childEnvironment(home));
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        result.failure = program + QStringLiteral(" could not be started: ") + process.errorString();
        return result;
    }
    if (!process.waitForFinished(deadlineMs)) {
        process.kill();
        process.waitForFinished();
        result.failure = program + QStringLiteral(" did not end within %1 s").arg(deadlineMs / 1000);
        return result;
    }
    result.output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        result.failure = program + QStringLiteral(" failed (exit code %1): ").arg(process.exitCode()) +
                         QString::fromUtf8(process.readAllStandardError());
        return result;
    }
    result.ok = true;
    return result;
}

bool readWithXlrd(const QString& path, const QString& home, Book* book, QString* failure)
{
    if (!QFile::exists(kPython)) {
        *failure = QStringLiteral("%1 is missing: install Debian's python3 and python3-xlrd").arg(kPython);
        return false;
    }
    // -I: the system's own modules only, whatever the environment says.
    const Run result =
        run(kPython, {QStringLiteral("-I"), QStringLiteral("-c"), QString::fromLatin1(kXlrdDump), path}, home, 120000);
    if (!result.ok) {
        *failure = result.failure;
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(result.output, &parseError);
    if (!document.isArray()) {
        *failure = QStringLiteral("xlrd's output is no JSON list: ") + parseError.errorString();
        return false;
    }
    book->clear();
    for (const QJsonValue& sheetValue : document.array()) {
        const QJsonObject sheet = sheetValue.toObject();
        SheetContent content;
        content.name = sheet.value(QStringLiteral("name")).toString();
        for (const QJsonValue& rowValue : sheet.value(QStringLiteral("rows")).toArray()) {
            QStringList row;
            for (const QJsonValue& cell : rowValue.toArray())
                row.append(cell.toString());
            content.rows.append(row);
        }
        book->append(content);
    }
    return true;
}

// Comma-separated values with double quotes around fields and doubled quotes inside.
QList<QStringList> parseCsv(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field.append(c);
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field.append(c);
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row.append(field);
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            row.append(field);
            rows.append(row);
            row.clear();
            field.clear();
        } else if (c != QLatin1Char('\r')) {
            field.append(c);
        }
    }
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) {
        row.append(field);
        rows.append(row);
    }
    return rows;
}

QString expectedSheetName(qsizetype index)
{
    return index == 0 ? QStringLiteral("Inlay") : QStringLiteral("Inlay %1").arg(index + 1);
}

qsizetype expectedSheetCount(qsizetype lines)
{
    return std::max<qsizetype>(1, (lines + kRowsPerSheet - 1) / kRowsPerSheet);
}

// LibreOffice converts every sheet (the 12th CSV option, -1) into "<name>-<sheet>.csv",
// UTF-8, all text cells quoted.
bool readWithLibreOffice(const QString& path, qsizetype sheets, const QString& home, Book* book, QString* failure)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        *failure = QStringLiteral("soffice is not on PATH: install LibreOffice Calc (libreoffice-calc-nogui)");
        return false;
    }
    const QString profile = home + QStringLiteral("/lo-profile");
    const QString outDir = home + QStringLiteral("/csv");
    QDir().mkpath(outDir);
    const Run result =
        run(soffice,
            {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
             QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
             QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,false,false,false,-1"),
             QStringLiteral("--outdir"), outDir, path},
            home, 240000);
    if (!result.ok) {
        *failure = result.failure;
        return false;
    }
    const QStringList written = QDir(outDir).entryList({QStringLiteral("*.csv")}, QDir::Files);
    if (written.size() != sheets) {
        *failure = QStringLiteral("LibreOffice wrote %1 sheets, not %2: %3")
                       .arg(written.size())
                       .arg(sheets)
                       .arg(written.join(QStringLiteral(", ")));
        return false;
    }
    book->clear();
    const QString base = QFileInfo(path).completeBaseName();
    for (qsizetype i = 0; i < sheets; ++i) {
        const QString name = expectedSheetName(i);
        QFile csv(outDir + QLatin1Char('/') + base + QLatin1Char('-') + name + QStringLiteral(".csv"));
        if (!csv.open(QIODevice::ReadOnly)) {
            *failure =
                QStringLiteral("no sheet %1 from LibreOffice (%2)").arg(name, written.join(QStringLiteral(", ")));
            return false;
        }
        // Rows come padded to the width of the sheet, and an empty sheet as one blank line:
        // empty fields at the end of a row and empty rows at the end go.
        QList<QStringList> rows = parseCsv(QString::fromUtf8(csv.readAll()));
        for (QStringList& row : rows) {
            while (!row.isEmpty() && row.last().isEmpty())
                row.removeLast();
        }
        while (!rows.isEmpty() && rows.last().isEmpty())
            rows.removeLast();
        book->append({name, rows});
    }
    return true;
}

QString shown(const QString& text)
{
    QString result;
    for (const QChar c : text.left(60)) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            result.append(c);
        else
            result.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
    }
    return text.size() > 60 ? result + QStringLiteral("...(%1 units)").arg(text.size()) : result;
}

// Empty when book holds lines: sheet after sheet of 65,536 rows, one row per line, each
// row the line in column A, or in A, B, ... when it is longer than a cell. A reader that
// drops empty text cells (LibreOffice keeps no empty strings) shows an empty line as an
// empty row and none at the end of a sheet.
QString difference(const QStringList& lines, const Book& book, bool emptyTextDropped)
{
    const qsizetype sheets = expectedSheetCount(lines.size());
    if (book.size() != sheets)
        return QStringLiteral("%1 sheets instead of %2").arg(book.size()).arg(sheets);
    for (qsizetype s = 0; s < sheets; ++s) {
        const SheetContent& sheet = book[s];
        if (sheet.name != expectedSheetName(s))
            return QStringLiteral("sheet %1 is called \"%2\"").arg(s + 1).arg(sheet.name);
        QStringList expected = lines.mid(s * kRowsPerSheet, kRowsPerSheet);
        if (emptyTextDropped) {
            while (!expected.isEmpty() && expected.last().isEmpty())
                expected.removeLast();
        }
        for (qsizetype r = 0; r < std::min(expected.size(), sheet.rows.size()); ++r) {
            const QStringList& row = sheet.rows[r];
            const QString& line = expected[r];
            const QString where = QStringLiteral("%1, row %2: ").arg(sheet.name).arg(r + 1);
            if (row.join(QString()) != line)
                return where + QStringLiteral("\"%1\" instead of \"%2\"")
                                   .arg(shown(row.join(QStringLiteral("|"))), shown(line));
            if (line.size() <= kCellUnits && row.size() > 1)
                return where + QStringLiteral("a short line spread over %1 cells").arg(row.size());
            for (const QString& cell : row) {
                if (cell.size() > kCellUnits)
                    return where + QStringLiteral("a cell of %1 units").arg(cell.size());
            }
        }
        if (sheet.rows.size() != expected.size())
            return QStringLiteral("%1 has %2 rows instead of %3")
                .arg(sheet.name)
                .arg(sheet.rows.size())
                .arg(expected.size());
    }
    return QString();
}

quint32 headerWord(const QString& path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return 0;
    const QByteArray bytes = file.read(4);
    if (bytes.size() != 4)
        return 0;
    return quint32(quint8(bytes[0])) | quint32(quint8(bytes[1])) << 8 | quint32(quint8(bytes[2])) << 16 |
           quint32(quint8(bytes[3])) << 24;
}

} // namespace

class TestXlsWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readersGetEveryLine_data();
    void readersGetEveryLine();
    void linesPastTheFirstSheet();
    void writerStartedAgainForgetsTheLastFile();
    void refusedBytes_data();
    void refusedBytes();
    void lineLongerThanARow();
};

void TestXlsWriter::readersGetEveryLine_data()
{
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("tricky lines") << trickyLines();
    QTest::newRow("no lines") << QStringList();
    QTest::newRow("one empty line") << QStringList{QString()};
    // Some 90 KB of strings: the shared string table goes on in many CONTINUE records,
    // with strings in one byte and in two bytes a character and repeated lines.
    QTest::newRow("3,000 lines") << manyLines(3000);
    // The first record has room for 4,106 UTF-16 units of the first string: after "a" that
    // ends between the two halves of a pair, which must not be torn apart.
    const QString notes = QString(QStringLiteral("\U0001F3B5")).repeated(5000);
    QTest::newRow("surrogate pairs across string records")
        << QStringList{QStringLiteral("a") + notes, QStringLiteral("bc") + notes};
    // 32,767 units in a cell: a cut there would fall inside the pair.
    QTest::newRow("line longer than a cell")
        << QStringList{QStringLiteral("before"),
                       QString(32766, QLatin1Char('y')) + QStringLiteral("\U0001F3B5") + QString(7000, QChar(0x05D0)),
                       QStringLiteral("after")};
}

void TestXlsWriter::readersGetEveryLine()
{
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("inlay.xls"));
    QString error;
    QVERIFY2(writeFile(path, lines, &error), qPrintable(error));

    Book book;
    QVERIFY2(readWithXlrd(path, dir.path(), &book, &error), qPrintable(error));
    error = difference(lines, book, false);
    QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("xlrd: ") + error));

    QVERIFY2(readWithLibreOffice(path, 1, dir.path(), &book, &error), qPrintable(error));
    error = difference(lines, book, true);
    QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("LibreOffice: ") + error));
}

// 70,000 lines: 65,536 on "Inlay", the rest on "Inlay 2". At some 9 MB the file needs
// more FAT sectors than the header lists, so its DIFAT is read as well.
void TestXlsWriter::linesPastTheFirstSheet()
{
    const QStringList lines = manyLines(70000);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("inlay.xls"));
    QString error;
    QVERIFY2(writeFile(path, lines, &error), qPrintable(error));
    QVERIFY2(headerWord(path, 0x48) > 0, "the file is meant to be large enough for DIFAT sectors");

    Book book;
    QVERIFY2(readWithXlrd(path, dir.path(), &book, &error), qPrintable(error));
    error = difference(lines, book, false);
    QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("xlrd: ") + error));

    QVERIFY2(readWithLibreOffice(path, 2, dir.path(), &book, &error), qPrintable(error));
    error = difference(lines, book, true);
    QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("LibreOffice: ") + error));
}

void TestXlsWriter::writerStartedAgainForgetsTheLastFile()
{
    const QStringList second = {QStringLiteral("Ελληνικά"), QStringLiteral("plain")};
    XlsWriter fresh;
    const QByteArray expected = writeToBuffer(fresh, second);
    QVERIFY(!expected.isEmpty());

    XlsWriter reused;
    writeToBuffer(reused, manyLines(70000));
    QCOMPARE(writeToBuffer(reused, second), expected);
}

void TestXlsWriter::refusedBytes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("limit"); // bytes the file may grow to; 0: no limit

    XlsWriter writer;
    const qint64 size = writeToBuffer(writer, manyLines(3000)).size();
    QTest::newRow("full device") << QStringLiteral("/dev/full") << qint64(0);
    QTest::newRow("cut in the header") << QString() << qint64(100);
    QTest::newRow("cut in the workbook") << QString() << size / 2;
    QTest::newRow("cut in the last sector") << QString() << size - 100;
}

void TestXlsWriter::refusedBytes()
{
    QFETCH(QString, path);
    QFETCH(qint64, limit);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (path.isEmpty())
        path = dir.filePath(QStringLiteral("inlay.xls"));

    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    std::optional<test::FileSizeLimit> sizeLimit;
    if (limit > 0) {
        sizeLimit.emplace(rlim_t(limit));
        QVERIFY(sizeLimit->ok());
    }
    XlsWriter writer;
    writer.begin(file);
    for (const QString& line : manyLines(3000))
        writer.line(line);
    QString error;
    const bool finished = writer.finish(&error);
    const QString reason = file.errorString();
    file.close();
    sizeLimit.reset();

    QVERIFY(!finished);
    QVERIFY(!error.isEmpty());
    QCOMPARE(error, reason);
}

// A row has 256 cells of 32,767 units: a longer line is refused rather than cut.
void TestXlsWriter::lineLongerThanARow()
{
    XlsWriter writer;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writer.begin(buffer);
    writer.line(QStringLiteral("first"));
    writer.line(QString(256 * kCellUnits + 1, QLatin1Char('x')));
    QString error;
    QVERIFY(!writer.finish(&error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestXlsWriter)
#include "tst_xlswriter.moc"
