/*
 * Reads an exported report back with an outside program and turns it into lines for the tests to
 * compare. Text, CSV, HTML and Excel files go to a short Python script run by /usr/bin/python3
 * that prints JSON, and Word documents go to LibreOffice, which converts them to UTF-8 text. Each
 * reader runs as a child process with a deadline. childFailure turns a failed start, a timeout or
 * a nonzero exit into a message, and readBack picks the reader by format. A Reading carries either
 * the lines, along with the whole JSON answer in details for formats other than CSV, or a failure
 * text.
 */
#include "support/ExportReaders.h"

#include "support/ChildProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>

namespace tarnwick::test {

namespace {

// Debian's interpreter, whatever else is first on PATH; -I keeps PYTHON* variables and
// the user's site packages out.
const QString kPython = QStringLiteral("/usr/bin/python3");

// The file is decoded strictly as UTF-8, so invalid bytes end the script with an error. The piece
// after the final line end is dropped: "a\nb\n" gives ["a", "b"], and an empty file gives no
// lines.
const char* const kTextReader = R"PY(
import json, sys
data = open(sys.argv[1], 'rb').read()
text = data.decode('utf-8')
if text and not text.endswith('\n'):
    sys.exit('the last line has no line end')
print(json.dumps({'lines': text.split('\n')[:-1]}))
)PY";

// Opening with newline='' lets the csv module handle line ends inside quoted fields, and
// strict=True makes bad quoting an error instead of a guess.
const char* const kCsvReader = R"PY(
import csv, json, sys
with open(sys.argv[1], encoding='utf-8', newline='') as f:
    records = list(csv.reader(f, strict=True))
print(json.dumps({'records': records}))
)PY";

// Collects the text of every element of class "line", and what the page says about itself;
// reports end tags that do not close the element open at that point.
const char* const kHtmlReader = R"PY(
import html.parser, json, sys
VOID = {'area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr'}
class Reader(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.doctype = None; self.lang = None; self.charset = None
        self.title = ''; self.style = ''; self.lines = []; self.problems = []
        self.open = []; self.line = None; self.line_depth = 0
    def handle_decl(self, decl):
        self.doctype = decl
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'html': self.lang = a.get('lang')
        if tag == 'meta' and 'charset' in a: self.charset = a['charset']
        if tag in VOID: return
        self.open.append(tag)
        if 'line' in (a.get('class') or '').split():
            if self.line is not None: self.problems.append('a line inside a line')
            self.line = []; self.line_depth = len(self.open)
    def handle_endtag(self, tag):
        if tag in VOID: return
        if not self.open or self.open[-1] != tag:
            self.problems.append('</%s> while %s is open' % (tag, self.open[-1:] or 'nothing')); return
        if self.line is not None and len(self.open) == self.line_depth:
            self.lines.append(''.join(self.line)); self.line = None
        self.open.pop()
    def handle_data(self, data):
        top = self.open[-1] if self.open else None
        if self.line is not None: self.line.append(data)
        elif top == 'title': self.title += data
        elif top == 'style': self.style += data
        elif data.strip(): self.problems.append('text outside the lines: %r' % data)
reader = Reader()
reader.feed(open(sys.argv[1], 'rb').read().decode('utf-8'))
reader.close()
if reader.open: reader.problems.append('never closed: %s' % reader.open)
print(json.dumps({'lines': reader.lines, 'doctype': reader.doctype, 'lang': reader.lang,
                  'charset': reader.charset, 'title': reader.title, 'style': reader.style,
                  'problems': reader.problems}))
)PY";

// A value that is not a string comes through as an empty string.
QStringList toStrings(const QJsonArray& array)
{
    QStringList result;
    for (const QJsonValue& value : array)
        result.append(value.toString());
    return result;
}

// The checks run from the earliest failure to the latest. An empty result means success, which
// callers test with isEmpty.
QString childFailure(const char* what, const test::ChildResult& run)
{
    if (!run.started)
        return QStringLiteral("%1 could not be started: %2").arg(what, QString::fromUtf8(run.errors));
    if (!run.finished)
        return QStringLiteral("%1 did not end in time").arg(what);
    if (run.exitCode != 0)
        return QStringLiteral("%1 failed (exit code %2): %3")
            .arg(what)
            .arg(run.exitCode)
            .arg(QString::fromUtf8(run.transcript()));
    return QString();
}

// Every sheet's column A, in order; any cell that is not text is a failure.
const char* const kXlsReader = R"PY(
import json, sys
try:
    import xlrd
except ImportError as error:
    sys.exit("xlrd is missing for /usr/bin/python3 (Debian package python3-xlrd): %s" % error)
book = xlrd.open_workbook(sys.argv[1], ragged_rows=True)
lines = []
for sheet in book.sheets():
    for row in range(sheet.nrows):
        cells = sheet.row(row)
        if not cells:
            lines.append('')
            continue
        if cells[0].ctype not in (xlrd.XL_CELL_TEXT, xlrd.XL_CELL_EMPTY):
            sys.exit('row %d of %s holds no text' % (row + 1, sheet.name))
        lines.append(cells[0].value)
print(json.dumps({'lines': lines}))
)PY";

} // namespace

Reading readWithPython(ExportFormat format, const QString& path)
{
    Reading reading;
    // A missing interpreter is reported as a failure, not run, so the message can say what to
    // install.
    if (!QFileInfo(kPython).isExecutable()) {
        reading.failure = QStringLiteral("%1 is needed to read the exports back: install the python3 package "
                                         "(tools/install-deps.sh)")
                              .arg(kPython);
        return reading;
    }
    // Any format other than CSV, HTML and Excel is read as plain text.
    const char* script = format == ExportFormat::Csv     ? kCsvReader
                         : format == ExportFormat::Html  ? kHtmlReader
                         : format == ExportFormat::Excel ? kXlsReader
                                                         : kTextReader;
    // With -c the script is passed as text, and the path that follows becomes sys.argv[1]. The
    // deadline is 60 seconds.
    const test::ChildResult run =
        test::runWithDeadline(kPython, {QStringLiteral("-I"), QStringLiteral("-c"), QString::fromUtf8(script), path},
                              QProcessEnvironment::systemEnvironment(), 60000);
    reading.failure = childFailure("Python", run);
    if (!reading.failure.isEmpty())
        return reading;
    QJsonParseError parseError;
    // Output that is not a JSON object gives an empty object here; only a parse error is reported.
    const QJsonObject result = QJsonDocument::fromJson(run.output, &parseError).object();
    if (parseError.error != QJsonParseError::NoError) {
        reading.failure = QStringLiteral("the reader's answer is no JSON: ") + parseError.errorString();
        return reading;
    }
    // Each CSV record must hold exactly one field. An unquoted "a,b" gives two fields and the
    // failure "record 1 has 2 fields: a|b"; the record number is the count of lines accepted so
    // far plus one.
    if (format == ExportFormat::Csv) {
        const QJsonArray records = result.value(QStringLiteral("records")).toArray();
        for (const QJsonValue& record : records) {
            const QStringList fields = toStrings(record.toArray());
            if (fields.size() != 1) {
                reading.failure = QStringLiteral("record %1 has %2 fields: %3")
                                      .arg(reading.lines.size() + 1)
                                      .arg(fields.size())
                                      .arg(fields.join(QLatin1Char('|')));
                return reading;
            }
            reading.lines.append(fields.constFirst());
        }
    } else {
        reading.lines = toStrings(result.value(QStringLiteral("lines")).toArray());
        // The whole answer is kept, so HTML checks can look at doctype, lang, charset, title,
        // style and problems.
        reading.details = result;
    }
    return reading;
}

// LibreOffice converts the document to UTF-8 text, one paragraph a line, with a profile
// and a home of its own inside workDir so that it writes nowhere else.
Reading readWithLibreOffice(const QString& path, const QString& workDir)
{
    Reading reading;
    // The executable is searched for on PATH.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        reading.failure = QStringLiteral("LibreOffice (soffice) is needed to read the RTF document back: install "
                                         "libreoffice-writer-nogui (tools/install-deps.sh)");
        return reading;
    }
    const QString outDir = workDir + QStringLiteral("/converted");
    // -env:UserInstallation takes a file URL, so the profile directory is passed as one.
    const QString profile = QUrl::fromLocalFile(workDir + QStringLiteral("/profile")).toString();
    // Its caches and desktop settings go into workDir as well.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString home = workDir + QStringLiteral("/home");
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    // The memory backend keeps GSettings from being written anywhere on disk.
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    // The deadline is 180 seconds.
    const test::ChildResult run =
        test::runWithDeadline(soffice,
                              {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                               QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                               QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"), outDir, path},
                              environment, 180000);
    reading.failure = childFailure("LibreOffice", run);
    if (!reading.failure.isEmpty())
        return reading;
    // The converted file is named after everything before the path's last dot, so "a.b.rtf"
    // becomes converted/a.b.txt.
    QFile converted(outDir + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral(".txt"));
    if (!converted.open(QIODevice::ReadOnly)) {
        reading.failure = QStringLiteral("LibreOffice wrote no text: %1").arg(QString::fromUtf8(run.transcript()));
        return reading;
    }
    QString text = QString::fromUtf8(converted.readAll());
    if (text.startsWith(QChar(0xfeff))) // LibreOffice's own byte order mark
        text.remove(0, 1);
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) {
        reading.failure = QStringLiteral("LibreOffice's text has no final line end");
        return reading;
    }
    // Splitting text that ends in '\n' leaves an empty last piece, which is removed: "a\nb\n"
    // gives ["a", "b"], and empty text gives no lines.
    reading.lines = text.split(QLatin1Char('\n'));
    reading.lines.removeLast();
    return reading;
}

Reading readBack(ExportFormat format, const QString& path, const QString& workDir)
{
    // Word documents go to LibreOffice; every other format goes to Python.
    return format == ExportFormat::Word ? readWithLibreOffice(path, workDir) : readWithPython(format, path);
}

} // namespace tarnwick::test
