/*
 * Turns the program's command line into a Request, or into the reason it is refused. setUpParser
 * declares the options to a QCommandLineParser. readOptions then takes each value option at most
 * once into a table kept in the order of kValueOptions, settles the command from --export, --print
 * or --pdf, refuses options that do not belong to that command, and checks copies, pages, timeout
 * and the volume, disk and sql combinations; the first problem found is the one reported.
 * parseArguments runs both over a plain argument list, and namesCommandOption spots a windowless
 * command in the raw arguments before Qt is set up.
 */
#include "app/BatchOptions.h"

#include "report/PrintRun.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>

#include <array>

namespace tarnwick::batch {

namespace {
// The option names without dashes; option() adds the "--" for messages, and kValueOptions repeats
// the names of those that take a value.
const QString kExport = QStringLiteral("export");
const QString kFormat = QStringLiteral("format");
const QString kPrint = QStringLiteral("print");
const QString kPrinter = QStringLiteral("printer");
const QString kCopies = QStringLiteral("copies");
const QString kPages = QStringLiteral("pages");
const QString kVolume = QStringLiteral("volume");
const QString kDisk = QStringLiteral("disk");
const QString kSql = QStringLiteral("sql");
const QString kCatalogue = QStringLiteral("catalogue");
const QString kPdf = QStringLiteral("pdf");
const QString kTimeout = QStringLiteral("timeout");

// The options that take a value, in the order of the help text.
constexpr std::array<const char*, 11> kValueOptions = {"export", "format", "printer",   "copies", "pages",  "pdf",
                                                       "volume", "disk",   "catalogue", "sql",    "timeout"};

// Pairs one --format name, which is also a file extension, with the format it selects.
struct FormatName {
    const char* name;
    FileFormat format;
};
// --format's names, which are also the extensions; "htm" is the one the window adds.
constexpr std::array<FormatName, 7> kFormatNames = {{{"txt", FileFormat::Text},
                                                     {"csv", FileFormat::Csv},
                                                     {"html", FileFormat::Html},
                                                     {"htm", FileFormat::Html},
                                                     {"xls", FileFormat::Excel},
                                                     {"doc", FileFormat::Word},
                                                     {"pdf", FileFormat::Pdf}}};

// Gives the option as typed, for messages: "copies" becomes "--copies".
QString option(const QString& name)
{
    return QStringLiteral("--") + name;
}

// Every refusal in readOptions and parseArguments goes through here, so a refused Parsed always
// has no request.
Parsed refused(const QString& reason)
{
    return {std::nullopt, reason};
}

// The one value of an option given at most once; empty when not given.
std::optional<QString> single(const QCommandLineParser& parser, const QString& name, QString* error)
{
    // values() lists every occurrence, so "--copies 2 --copies 3" yields two values and is refused
    // rather than one silently winning.
    const QStringList values = parser.values(name);
    if (values.isEmpty())
        return std::nullopt;
    if (values.size() > 1) {
        *error = QStringLiteral("%1 is given more than once").arg(option(name));
        return std::nullopt;
    }
    // A value of only spaces is refused, but a value that is not blank is returned untrimmed; the
    // numeric options trim it themselves before converting.
    if (values.constFirst().trimmed().isEmpty()) {
        *error = QStringLiteral("%1 needs a value that is not empty").arg(option(name));
        return std::nullopt;
    }
    return values.constFirst();
}

// "N" or "FROM-TO", pages from 1.
bool readPages(const QString& text, int* first, int* last)
{
    // At most nine digits on each side keeps toInt below the int limit; spaces are allowed around
    // the numbers and the dash, so " 2 - 3 " gives 2 and 3, and "4" gives 4 and 4.
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,9})\\s*(?:-\\s*(\\d{1,9})\\s*)?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    *first = match.captured(1).toInt();
    *last = match.hasCaptured(2) ? match.captured(2).toInt() : *first;
    // Rejects page 0 and reversed ranges: "0-5" and "3-2" both fail. The outputs may already be
    // written when this fails, which readOptions ignores because it then refuses.
    return *first >= 1 && *first <= *last;
}
} // namespace

// The help texts take their limits from kMostCopies, kLongestTimeout and kTimedOutStatus, so they
// stay in step with the checks in readOptions.
void setUpParser(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Prints the track lists of an MP3 collection as CD jewel-case inlays.\n"
                       "Without --export, --print or --pdf it opens its window."));
    parser.addHelpOption();
    parser.addVersionOption();
    // Options given a value name here take a value; --print takes none. readOptions reads values
    // only for the names in kValueOptions, so a value option added here must be added there as
    // well.
    parser.addOptions({
        {kExport, QStringLiteral("Writes the inlay to <file> (no window), exits."), QStringLiteral("file")},
        {kFormat, QStringLiteral("Format for --export: txt csv html xls doc pdf."), QStringLiteral("format")},
        {kPrint, QStringLiteral("Prints the inlay (no window), exits.")},
        {kPrinter, QStringLiteral("Print queue for --print (else the stored one)."), QStringLiteral("name")},
        {kCopies, QStringLiteral("Copies for --print, 1 to %1.").arg(kMostCopies), QStringLiteral("n")},
        {kPages, QStringLiteral("Pages for --print, e.g. 2-3 (else all)."), QStringLiteral("from-to")},
        {kPdf, QStringLiteral("Same as --export <file> --format pdf."), QStringLiteral("file")},
        {kVolume, QStringLiteral("Only the tracks of this volume."), QStringLiteral("volume")},
        {kDisk, QStringLiteral("With --volume: only this disk of it."), QStringLiteral("disk")},
        {kCatalogue, QStringLiteral("Catalogue file (else the registered one)."), QStringLiteral("path")},
        {kSql, QStringLiteral("The tracks this statement selects."), QStringLiteral("statement")},
        {kTimeout,
         QStringLiteral("Stops the statement and the layout after <seconds> (1 to %1): nothing is "
                        "written or printed, exit status %2.")
             .arg(kLongestTimeout)
             .arg(kTimedOutStatus),
         QStringLiteral("seconds")},
    });
}

Parsed readOptions(const QCommandLineParser& parser)
{
    // A bare word such as a file name without --export is refused, naming the first one.
    if (!parser.positionalArguments().isEmpty())
        return refused(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().constFirst()));

    Request request;
    QString error;
    // values[i] holds the value of kValueOptions[i]; the loop stops at the first repeated or blank
    // option.
    std::optional<QString> values[kValueOptions.size()];
    for (std::size_t i = 0; i < kValueOptions.size(); ++i) {
        values[i] = single(parser, QString::fromLatin1(kValueOptions[i]), &error);
        // single returns nothing both when the option is absent and when it is refused, so only
        // the error text tells the two apart.
        if (!error.isEmpty())
            return refused(error);
    }
    // Looks a value up by option name; it may only be called with names in kValueOptions, since
    // any other name reaches Q_UNREACHABLE.
    const auto value = [&](const QString& name) -> const std::optional<QString>& {
        for (std::size_t i = 0; i < kValueOptions.size(); ++i) {
            if (name == QLatin1StringView(kValueOptions[i]))
                return values[i];
        }
        Q_UNREACHABLE();
    };

    const bool exporting = parser.isSet(kExport);
    const bool printing = parser.isSet(kPrint);
    const bool pdf = parser.isSet(kPdf);
    // At most one of the three commands: "--export a.csv --pdf b.pdf" is refused.
    if (int(exporting) + int(printing) + int(pdf) > 1)
        return refused(QStringLiteral("--export, --print and --pdf do not go together: give one of them"));

    if (exporting) {
        request.command = Command::Export;
        // isSet on a value option means parse accepted a value and single accepted it too, so the
        // optional holds a value here.
        request.file = *value(kExport);
        std::optional<FileFormat> format;
        // An explicit --format wins over the extension: "--export list.dat --format csv" writes
        // CSV.
        if (const std::optional<QString>& named = value(kFormat)) {
            format = formatNamed(*named);
            if (!format)
                return refused(
                    QStringLiteral("--format '%1' is not one of txt, csv, html, xls, doc and pdf").arg(*named));
        } else {
            // Without --format the extension decides, ignoring case: "list.HTM" gives Html, while
            // "list" with no dot is refused.
            format = formatOfFile(request.file);
            if (!format)
                return refused(QStringLiteral("the format of '%1' is not known from its name: name the file .txt, "
                                              ".csv, .htm, .html, .xls, .doc or .pdf, or give --format txt, csv, "
                                              "html, xls, doc or pdf")
                                   .arg(request.file));
        }
        request.format = *format;
    } else if (pdf) {
        request.command = Command::Export;
        request.file = *value(kPdf);
        request.format = FileFormat::Pdf;
    } else if (printing) {
        request.command = Command::Print;
    }

    if (value(kFormat) && !exporting)
        return refused(QStringLiteral("--format goes with --export"));
    // --printer, --copies and --pages are refused unless --print is given, including with --export
    // and --pdf.
    for (const QString& name : {kPrinter, kCopies, kPages}) {
        if (value(name) && !printing)
            return refused(QStringLiteral("%1 goes with --print").arg(option(name)));
    }
    // With no command the track, catalogue and timeout options would have nothing to act on, so
    // each of them is refused.
    if (request.command == Command::Window) {
        for (const QString& name : {kVolume, kDisk, kSql, kCatalogue, kTimeout}) {
            if (value(name))
                return refused(QStringLiteral("%1 goes with --export, --print or --pdf").arg(option(name)));
        }
    }

    request.printer = value(kPrinter);
    if (const std::optional<QString>& copies = value(kCopies)) {
        bool ok = false;
        // The value is trimmed before conversion: "3 " is accepted, while "3x", "0" and anything
        // above kMostCopies are refused.
        request.copies = copies->trimmed().toInt(&ok);
        if (!ok || request.copies < 1 || request.copies > kMostCopies)
            return refused(
                QStringLiteral("--copies '%1' is not a whole number from 1 to %2").arg(*copies).arg(kMostCopies));
    }
    if (const std::optional<QString>& pages = value(kPages)) {
        // Writes straight into the request; when --pages is absent, firstPage and lastPage stay 0
        // and 0, which means all pages.
        if (!readPages(*pages, &request.firstPage, &request.lastPage))
            return refused(QStringLiteral("--pages '%1' is not a page range FROM-TO (pages from 1, FROM not after TO)")
                               .arg(*pages));
    }

    if (const std::optional<QString>& timeout = value(kTimeout)) {
        bool ok = false;
        // Converted like --copies; when --timeout is absent, the default of 0 means no limit.
        request.timeoutSeconds = timeout->trimmed().toInt(&ok);
        if (!ok || request.timeoutSeconds < 1 || request.timeoutSeconds > kLongestTimeout)
            return refused(QStringLiteral("--timeout '%1' is not a whole number of seconds from 1 to %2")
                               .arg(*timeout)
                               .arg(kLongestTimeout));
    }

    request.volume = value(kVolume);
    request.disk = value(kDisk);
    request.sql = value(kSql);
    request.catalogue = value(kCatalogue);
    // These checks come after all values are read, so a bare --disk is refused here even when
    // every value on its own was valid.
    if (request.disk && !request.volume)
        return refused(QStringLiteral("--disk needs --volume: a disk is one of a volume's"));
    if (request.sql && request.volume)
        return refused(QStringLiteral("--sql and --volume do not go together: the statement chooses the tracks"));
    // Success always carries an empty error.
    return {request, QString()};
}

Parsed parseArguments(const QStringList& arguments)
{
    QCommandLineParser parser;
    setUpParser(parser);
    // An unknown option or a value option with no value fails here with Qt's own text; --help and
    // --version are left as the window command for the caller.
    if (!parser.parse(arguments))
        return refused(parser.errorText());
    return readOptions(parser);
}

std::optional<FileFormat> formatNamed(QStringView name)
{
    // Linear, case-insensitive search: "HTML", "html" and "htm" all give Html.
    for (const FormatName& entry : kFormatNames) {
        if (name.compare(QLatin1StringView(entry.name), Qt::CaseInsensitive) == 0)
            return entry.format;
    }
    return std::nullopt;
}

std::optional<FileFormat> formatOfFile(const QString& path)
{
    // suffix() takes what follows the last dot, so "a.tar.csv" gives "csv"; a name with no dot has
    // an empty suffix and no format.
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty())
        return std::nullopt;
    return formatNamed(suffix);
}

QString usageLine()
{
    return QStringLiteral("usage: tarnwick [Qt options] [--export FILE [--format F] | --print [--printer NAME] "
                          "[--copies N] [--pages FROM-TO] | --pdf FILE] [--volume V [--disk D] | --sql STATEMENT] "
                          "[--catalogue PATH] [--timeout SECONDS]  (tarnwick --help lists them)");
}

// Matches only long forms starting with "--", cutting any "=value": "--pdf=out.pdf" matches as
// "pdf". Options such as --printer or --volume count too, so their refusal is also reached without
// opening a window.
bool namesCommandOption(std::string_view argument)
{
    if (!argument.starts_with("--"))
        return false;
    argument.remove_prefix(2);
    if (const std::size_t equals = argument.find('='); equals != std::string_view::npos)
        argument = argument.substr(0, equals);
    // --print is the one flag not listed in kValueOptions, so it is checked on its own.
    if (argument == "print")
        return true;
    for (const char* name : kValueOptions) {
        if (argument == name)
            return true;
    }
    return false;
}

} // namespace tarnwick::batch
