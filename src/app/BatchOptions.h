#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <string_view>

class QCommandLineParser;

namespace tarnwick::batch {

// What a start of the program does: open the window, or make an inlay from the command
// line without one.
enum class Command { Window, Export, Print };

// The formats of File > Save Report As.
enum class FileFormat { Text, Csv, Html, Excel, Word, Pdf };

// The command line read: the command and its settings, each checked on its own (whether
// the catalogue, the volume or the printer exist is for the run to find out).
struct Request {
    Command command = Command::Window;

    // Export: the file, written in format.
    QString file;
    FileFormat format = FileFormat::Pdf;

    // Which tracks: a volume (and one of its disks), or the user's statement, or neither
    // (the statement a start puts into the SQL box).
    std::optional<QString> volume;
    std::optional<QString> disk;
    std::optional<QString> sql;
    // The catalogue file; otherwise the one the catalogue key names, or data.db.
    std::optional<QString> catalogue;

    // Print: the queue (otherwise the stored printer choice), copies, the pages (from 1;
    // 0 and 0: all).
    std::optional<QString> printer;
    int copies = 1;
    int firstPage = 0;
    int lastPage = 0;

    // The longest the statement and the layout may take, seconds; 0: no limit.
    int timeoutSeconds = 0;

    friend bool operator==(const Request&, const Request&) = default;
};

// A command line read, or refused: request is empty then, and error says why.
struct Parsed {
    std::optional<Request> request;
    QString error;
};

// The parser of the program's command line: description, --help, --version and the
// program's own options.
void setUpParser(QCommandLineParser& parser);

// The request of a command line that parser has parsed (QCommandLineParser::parse
// succeeded), or why it is refused: an argument that is no option, options that do not
// go together, a value that cannot be meant.
Parsed readOptions(const QCommandLineParser& parser);

// setUpParser, parse and readOptions over a whole argument list (the program first).
// --help and --version are read as the window's command: the caller shows them.
Parsed parseArguments(const QStringList& arguments);

// The format named by --format ("txt", "csv", "htm" or "html", "xls", "doc", "pdf",
// without regard to case), or of a file by its extension.
std::optional<FileFormat> formatNamed(QStringView name);
std::optional<FileFormat> formatOfFile(const QString& path);

// The exit status of a command stopped by --timeout (as timeout(1) has it).
inline constexpr int kTimedOutStatus = 124;
// The longest --timeout, seconds (a day).
inline constexpr int kLongestTimeout = 86400;

// The line that follows a refusal.
QString usageLine();

// Whether one raw argument is an option of a command that opens no window (or that is
// refused without one): such a start needs no display.
bool namesCommandOption(std::string_view argument);

} // namespace tarnwick::batch
