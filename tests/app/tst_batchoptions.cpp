// The command line of the commands without a window, read into a request: the command,
// the format from --format or the file's extension, the tracks, the printer settings;
// and the command lines refused, with their reasons.
#include "app/BatchOptions.h"

#include <QTest>

using namespace tarnwick;
using batch::Command;
using batch::FileFormat;
using batch::Request;

// Registers Request with Qt's meta-type system, which QTest::addColumn<Request> and QFETCH need in
// order to store and read rows of that type.
Q_DECLARE_METATYPE(tarnwick::batch::Request)

namespace {
// Builds the expected request for an export. Every other field keeps Request's default, so a row
// that sets nothing more also checks that the parser leaves volume, disk, sql, printer, copies,
// pages and timeout at their defaults.
Request exporting(const QString& file, FileFormat format)
{
    Request r;
    r.command = Command::Export;
    r.file = file;
    r.format = format;
    return r;
}

// Expected request for a print. Only the command is set, so the printer settings compared are
// Request's defaults unless a row overwrites them.
Request printing()
{
    Request r;
    r.command = Command::Print;
    return r;
}

// Renders every field of a request on one line for failure messages, because the equality check in
// accepted() alone would not show which field differs.
QString describe(const Request& r)
{
    // An unset optional prints as "-" and a set one prints in brackets, so a value set to an empty
    // string ("[]") can be told apart from one never given.
    const auto opt = [](const std::optional<QString>& v) { return v ? u'[' + *v + u']' : QStringLiteral("-"); };
    // Each single-argument arg() fills the lowest remaining placeholder, and the five-argument
    // call fills the next five at once. Traced: command, file and format take %1 to %3, volume to
    // printer take %4 to %8, then copies %9, firstPage %10, lastPage %11 and timeout %12.
    return QStringLiteral("command %1 file [%2] format %3 volume %4 disk %5 sql %6 catalogue %7 printer %8 copies "
                          "%9 pages %10-%11 timeout %12")
        .arg(int(r.command))
        .arg(r.file)
        .arg(int(r.format))
        .arg(opt(r.volume), opt(r.disk), opt(r.sql), opt(r.catalogue), opt(r.printer))
        .arg(r.copies)
        .arg(r.firstPage)
        .arg(r.lastPage)
        .arg(r.timeoutSeconds);
}
} // namespace

// Two data-driven tests: accepted() checks the request produced for each valid command line, and
// refused() checks that each invalid one produces no request and gives the expected reason.
class TestBatchOptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
};

// Each row holds the options without the program name, and the Request the parser must return for
// them, compared field by field through operator==.
void TestBatchOptions::accepted_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Request>("expected");

    // With no options the parser must still return a request, equal to a default-constructed
    // Request, and not an error.
    QTest::newRow("nothing: the window") << QStringList() << Request();
    // --help must not be refused as unknown. It yields the same default request as no options at
    // all.
    QTest::newRow("--help is the window's: Qt shows it") << QStringList{QStringLiteral("--help")} << Request();

    // The extension decides, without regard to case; "htm" is the window's HTML extension.
    const QList<std::pair<QString, FileFormat>> byName = {
        {QStringLiteral("inlay.TXT"), FileFormat::Text},     {QStringLiteral("inlay.csv"), FileFormat::Csv},
        {QStringLiteral("inlay.htm"), FileFormat::Html},     {QStringLiteral("inlay.Html"), FileFormat::Html},
        {QStringLiteral("inlay.xls"), FileFormat::Excel},    {QStringLiteral("inlay.doc"), FileFormat::Word},
        {QStringLiteral("out.d/inlay.pDf"), FileFormat::Pdf}};
    // One row per file name, named after the file. The path prefix "out.d/" checks that the
    // extension is read from the last part of the path.
    for (const auto& [file, format] : byName)
        QTest::addRow("--export %s", qPrintable(file))
            << QStringList{QStringLiteral("--export"), file} << exporting(file, format);
    // --format wins over the extension, and names a file that has none.
    QTest::newRow("--format over the extension") << QStringList{QStringLiteral("--export"), QStringLiteral("inlay.pdf"),
                                                                QStringLiteral("--format"), QStringLiteral("TXT")}
                                                 << exporting(QStringLiteral("inlay.pdf"), FileFormat::Text);
    // Both the "--option=value" form and option order are checked here: --format comes before
    // --export and still applies to it.
    QTest::newRow("--format for a name without extension")
        << QStringList{QStringLiteral("--format=doc"), QStringLiteral("--export=inlay")}
        << exporting(QStringLiteral("inlay"), FileFormat::Word);
    // --pdf takes the file name as its value and sets the Pdf format whatever the extension says,
    // here ".txt".
    QTest::newRow("--pdf is an export as PDF") << QStringList{QStringLiteral("--pdf"), QStringLiteral("inlay.txt")}
                                               << exporting(QStringLiteral("inlay.txt"), FileFormat::Pdf);

    // The data options come before --export here, so the parser must accept them in any order. The
    // quotes, ampersand and apostrophes in the volume name must arrive unchanged.
    Request chosen = exporting(QStringLiteral("a.csv"), FileFormat::Csv);
    chosen.volume = QStringLiteral("Live \"Unplugged\" & 'more'");
    chosen.disk = QStringLiteral("2");
    chosen.catalogue = QStringLiteral("music/archive.db");
    QTest::newRow("volume with quotes, disk, catalogue") << QStringList{QStringLiteral("--volume"),
                                                                        QStringLiteral("Live \"Unplugged\" & 'more'"),
                                                                        QStringLiteral("--disk=2"),
                                                                        QStringLiteral("--catalogue"),
                                                                        QStringLiteral("music/archive.db"),
                                                                        QStringLiteral("--export"),
                                                                        QStringLiteral("a.csv")}
                                                         << chosen;
    // The statement is passed as the argument through *statement.sql, so the argument and the
    // expected value are the same string, double quotes included.
    Request statement = exporting(QStringLiteral("a.pdf"), FileFormat::Pdf);
    statement.sql = QStringLiteral("SELECT * FROM \"data.db\" WHERE Artist=\"A\"");
    QTest::newRow("--sql with --pdf") << QStringList{QStringLiteral("--pdf"), QStringLiteral("a.pdf"),
                                                     QStringLiteral("--sql"), *statement.sql}
                                      << statement;

    // A bare --print must leave copies, pages, printer and timeout at their defaults.
    QTest::newRow("--print") << QStringList{QStringLiteral("--print")} << printing();
    // 99 copies is the largest count accepted; refused_data() refuses 100.
    Request everything = printing();
    everything.printer = QStringLiteral("PDF-Second");
    everything.copies = 99;
    everything.firstPage = 2;
    everything.lastPage = 3;
    everything.volume = QStringLiteral("Rock");
    QTest::newRow("--print with printer, copies, pages, volume")
        << QStringList{QStringLiteral("--print"),  QStringLiteral("--printer"), QStringLiteral("PDF-Second"),
                       QStringLiteral("--copies"), QStringLiteral("99"),        QStringLiteral("--pages"),
                       QStringLiteral("2-3"),      QStringLiteral("--volume"),  QStringLiteral("Rock")}
        << everything;
    // Used by the "--pages N" row below: a single page number becomes a range whose first and last
    // page are equal. One copy is the lowest count accepted.
    Request onePage = printing();
    onePage.copies = 1;
    onePage.firstPage = 4;
    onePage.lastPage = 4;
    // The timeout is accepted with --export as well as with --print.
    Request bounded = exporting(QStringLiteral("f.txt"), FileFormat::Text);
    bounded.timeoutSeconds = 30;
    QTest::newRow("--timeout with --export") << QStringList{QStringLiteral("--export"), QStringLiteral("f.txt"),
                                                            QStringLiteral("--timeout"), QStringLiteral("30")}
                                             << bounded;
    // 86400 seconds is the upper bound of the timeout; refused_data() refuses 86401.
    Request boundedPrint = printing();
    boundedPrint.timeoutSeconds = 86400;
    QTest::newRow("--timeout=86400 with --print")
        << QStringList{QStringLiteral("--print"), QStringLiteral("--timeout=86400")} << boundedPrint;
    // "--pages=4" must give firstPage 4 and lastPage 4, and "--copies=1" must set copies to 1.
    QTest::newRow("--pages N is page N alone")
        << QStringList{QStringLiteral("--print"), QStringLiteral("--pages=4"), QStringLiteral("--copies=1")} << onePage;
}

// The rows hold only options, so "tarnwick" is put in front of them as the first element, where
// the program name goes in the list passed to parseArguments.
void TestBatchOptions::accepted()
{
    QFETCH(QStringList, arguments);
    QFETCH(Request, expected);
    const batch::Parsed parsed = batch::parseArguments(QStringList{QStringLiteral("tarnwick")} + arguments);
    // A missing request fails the row and shows the parser's error as the message.
    QVERIFY2(parsed.request, qPrintable(parsed.error));
    // On a mismatch both requests are printed through describe(), so the differing field shows up
    // in the log.
    QVERIFY2(*parsed.request == expected,
             qPrintable(QStringLiteral("got %1\nnot %2").arg(describe(*parsed.request), describe(expected))));
}

// Each row gives a command line that must be refused and a piece of text the error must contain.
// The test does not compare the whole message.
void TestBatchOptions::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");

    const QString pdf = QStringLiteral("inlay.pdf");
    // The error for a file whose format cannot be found from its name must contain this list of
    // format names.
    const QString formats = QStringLiteral("txt, csv, html, xls, doc");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")}
                                    << QStringLiteral("Unknown option 'bogus'");
    QTest::newRow("--export without a file")
        << QStringList{QStringLiteral("--export")} << QStringLiteral("Missing value after '--export'");
    // A second bare argument after the export file is refused and named in the message.
    QTest::newRow("argument left over") << QStringList{QStringLiteral("--export"), pdf, QStringLiteral("data.db")}
                                        << QStringLiteral("unexpected argument 'data.db'");
    QTest::newRow("--export and --print") << QStringList{QStringLiteral("--export"), pdf, QStringLiteral("--print")}
                                          << QStringLiteral("do not go together");
    QTest::newRow("--pdf and --export") << QStringList{QStringLiteral("--pdf"), pdf, QStringLiteral("--export"), pdf}
                                        << QStringLiteral("do not go together");
    // An unknown extension, no extension at all, and a dot only in the folder name all give the
    // same error with the format list.
    QTest::newRow("unknown extension") << QStringList{QStringLiteral("--export"), QStringLiteral("inlay.rtf")}
                                       << formats;
    QTest::newRow("no extension") << QStringList{QStringLiteral("--export"), QStringLiteral("inlay")} << formats;
    QTest::newRow("dot in the folder only")
        << QStringList{QStringLiteral("--export"), QStringLiteral("out.pdf/inlay")} << formats;
    // An unknown --format value is quoted back in the message, followed by the list of accepted
    // names.
    QTest::newRow("unknown --format") << QStringList{QStringLiteral("--export"), pdf, QStringLiteral("--format"),
                                                     QStringLiteral("rtf")}
                                      << QStringLiteral("--format 'rtf' is not one of txt, csv, html, xls, doc");
    // --format is refused without --export, and also next to --pdf, which fixes the format itself.
    QTest::newRow("--format alone") << QStringList{QStringLiteral("--format"), QStringLiteral("pdf")}
                                    << QStringLiteral("--format goes with --export");
    QTest::newRow("--format with --pdf") << QStringList{QStringLiteral("--pdf"), pdf, QStringLiteral("--format"),
                                                        QStringLiteral("pdf")}
                                         << QStringLiteral("--format goes with --export");
    // Each printer setting is refused unless --print is given, whether --export, --pdf or no
    // command is present.
    QTest::newRow("--printer without --print")
        << QStringList{QStringLiteral("--export"), pdf, QStringLiteral("--printer"), QStringLiteral("PDF")}
        << QStringLiteral("--printer goes with --print");
    QTest::newRow("--copies without --print")
        << QStringList{QStringLiteral("--copies"), QStringLiteral("2")} << QStringLiteral("--copies goes with --print");
    QTest::newRow("--pages without --print")
        << QStringList{QStringLiteral("--pdf"), pdf, QStringLiteral("--pages"), QStringLiteral("1-2")}
        << QStringLiteral("--pages goes with --print");
    // The values cover both bounds, text, a fraction and a negative number. A value of one space
    // gets "needs a value" instead of the range message, so a value of only whitespace counts as
    // missing.
    for (const char* copies : {"0", "100", "two", "1.5", "-1", " "}) {
        QTest::addRow("--copies '%s'", copies)
            << QStringList{QStringLiteral("--print"), QStringLiteral("--copies"), QString::fromLatin1(copies)}
            << (qstrcmp(copies, " ") == 0 ? QStringLiteral("--copies needs a value")
                                          : QStringLiteral("--copies '%1' is not a whole number from 1 to 99")
                                                .arg(QString::fromLatin1(copies)));
    }
    // Refused ranges: reversed (3-2), starting at page 0, a bare 0, letters, an open end at either
    // side, and three parts.
    for (const char* pages : {"3-2", "0-1", "0", "a-b", "1-", "-2", "1-2-3"}) {
        QTest::addRow("--pages '%s'", pages)
            << QStringList{QStringLiteral("--print"), QStringLiteral("--pages"), QString::fromLatin1(pages)}
            << QStringLiteral("--pages '%1' is not a page range").arg(QString::fromLatin1(pages));
    }
    // --disk is refused without --volume, even when a command is given.
    QTest::newRow("--disk without --volume")
        << QStringList{QStringLiteral("--export"), pdf, QStringLiteral("--disk"), QStringLiteral("1")}
        << QStringLiteral("--disk needs --volume");
    // --sql and --volume exclude each other in either order. In the next row a valid --disk is
    // present too, and the conflict between --sql and --volume is still reported.
    QTest::newRow("--sql with --volume") << QStringList{QStringLiteral("--print"), QStringLiteral("--sql"),
                                                        QStringLiteral("SELECT 1"), QStringLiteral("--volume"),
                                                        QStringLiteral("Rock")}
                                         << QStringLiteral("--sql and --volume do not go together");
    QTest::newRow("--sql with --volume and --disk")
        << QStringList{QStringLiteral("--pdf"),    pdf,
                       QStringLiteral("--volume"), QStringLiteral("Rock"),
                       QStringLiteral("--disk"),   QStringLiteral("1"),
                       QStringLiteral("--sql"),    QStringLiteral("SELECT 1")}
        << QStringLiteral("--sql and --volume do not go together");
    // Zero, negative, one past 86400, a fraction, text and a number with a unit suffix are all
    // refused with the range message.
    for (const char* timeout : {"0", "-1", "86401", "1.5", "soon", "5s"}) {
        QTest::addRow("--timeout '%s'", timeout)
            << QStringList{QStringLiteral("--pdf"), pdf, QStringLiteral("--timeout"), QString::fromLatin1(timeout)}
            << QStringLiteral("--timeout '%1' is not a whole number of seconds from 1 to 86400")
                   .arg(QString::fromLatin1(timeout));
    }
    // Giving --timeout twice is refused, even with two valid values.
    QTest::newRow("--timeout twice") << QStringList{QStringLiteral("--pdf"), pdf, QStringLiteral("--timeout=1"),
                                                    QStringLiteral("--timeout=2")}
                                     << QStringLiteral("--timeout is given more than once");
    // Each data option, given with the value "x" and no command, is refused with a message naming
    // the three commands.
    for (const char* option : {"--volume", "--disk", "--sql", "--catalogue", "--timeout"}) {
        QTest::addRow("%s without a command", option)
            << QStringList{QString::fromLatin1(option), QStringLiteral("x")}
            << QStringLiteral("%1 goes with --export, --print or --pdf").arg(QString::fromLatin1(option));
    }
    // A repeated --volume is refused instead of letting the second value replace the first. The
    // next row checks the same for a repeated --export.
    QTest::newRow("--volume twice") << QStringList{QStringLiteral("--pdf"),    pdf,
                                                   QStringLiteral("--volume"), QStringLiteral("A"),
                                                   QStringLiteral("--volume"), QStringLiteral("B")}
                                    << QStringLiteral("--volume is given more than once");
    QTest::newRow("--export twice") << QStringList{QStringLiteral("--export"), pdf, QStringLiteral("--export"),
                                                   QStringLiteral("b.txt")}
                                    << QStringLiteral("--export is given more than once");
    // A null QString as the file name is refused as an empty value. The next row refuses a
    // statement of two spaces, so whitespace counts as empty for --sql.
    QTest::newRow("empty file name") << QStringList{QStringLiteral("--export"), QString()}
                                     << QStringLiteral("--export needs a value that is not empty");
    QTest::newRow("empty statement") << QStringList{QStringLiteral("--pdf"), pdf, QStringLiteral("--sql"),
                                                    QStringLiteral("  ")}
                                     << QStringLiteral("--sql needs a value that is not empty");
}

// Runs the refused rows with the same program name in front as accepted().
void TestBatchOptions::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    const batch::Parsed parsed = batch::parseArguments(QStringList{QStringLiteral("tarnwick")} + arguments);
    // If a request was returned anyway, it is printed. value_or only supplies something to
    // describe and is not reached on success.
    QVERIFY2(!parsed.request, qPrintable(describe(parsed.request.value_or(Request()))));
    // Only a substring is checked, so wording around the reason may change without breaking the
    // test.
    QVERIFY2(parsed.error.contains(reason), qPrintable(parsed.error));
}

// Runs the test without a GUI application object, so no display is needed.
QTEST_GUILESS_MAIN(TestBatchOptions)
#include "tst_batchoptions.moc"
