#pragma once

// The paper formats the page setup offers, the report engine's paper sizes behind them
// and the information line the report prints about its page.
//
// A paper format is stored as its code (the setting PaperFormat), which is the row of
// the format table. The setup dialog lists the formats sorted by name; the report
// engine knows them by its own paper size values.

#include <QLatin1String>
#include <QLocale>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace tarnwick {

namespace paper {

// The report engine's paper sizes.
enum ReportPaperSize : int {
    Default = 0,
    Letter = 1,
    LetterSmall = 2,
    Tabloid = 3,
    Ledger = 4,
    Legal = 5,
    Statement = 6,
    Executive = 7,
    A3 = 8,
    A4 = 9,
    A4Small = 10,
    A5 = 11,
    B4 = 12,
    B5 = 13,
    Folio = 14,
    Quarto = 15,
    qr10X14 = 16,
    qr11X17 = 17,
    Note = 18,
    Env9 = 19,
    Env10 = 20,
    Env11 = 21,
    Env12 = 22,
    Env14 = 23,
    CSheet = 24,
    DSheet = 25,
    ESheet = 26,
    Custom = 27,
};

} // namespace paper

// One row of the format table. Lengths are in millimetres for a landscape page:
// length is the vertical side, width the horizontal one. Custom has no size of its own
// (hasSize false) and leaves the page as it is.
struct PaperFormat {
    int code;
    QLatin1String listName; // as the setup dialog lists it
    QLatin1String infoName; // as the page information line names it
    int reportPaperSize;
    bool hasSize;
    double length;
    double width;
};

constexpr int kPaperFormatCount = 27;

// The format table, row = code.
std::span<const PaperFormat, kPaperFormatCount> paperFormats();

// The report paper size of a stored code; any code outside the table gives Default.
int reportPaperSizeForCode(int code);

// The landscape size of a report paper size in millimetres: width() is the page's
// width (horizontal), height() its length (vertical). None for Default, Custom and
// values the engine does not know.
std::optional<QSizeF> landscapeSize(int reportPaperSize);

// The name the information line gives a report paper size: "Default" for Default and
// for values the engine does not know.
QString infoName(int reportPaperSize);

// The list names sorted without regard to case, as the setup dialog lists them.
QStringList paperList();

// The code of a list name (exact spelling) or of a report paper size, -1 if none.
int rowOfListName(const QString& listName);
int rowOfReportPaperSize(int reportPaperSize);

// The code the setup dialog stores for entry `entry` of paperList(), -1 when no entry
// is selected (entry -1 or out of range); and the entry that shows a stored code.
int codeForListEntry(int entry);
int listEntryOfCode(int code);

enum ReportUnit { MM, Inches, Pixels, Characters, Native };

// " mm", " inches", ... as it follows a number in a line of text.
QString unitLineWord(ReportUnit unit);
// "mm", "inches", ... as a label shows it.
QString unitLabel(ReportUnit unit);

// The report page as the page setup sees it.
struct PaperPage {
    int paperSize = paper::A4;
    double length = 210;
    double width = 297;
    ReportUnit unit = MM;
};

// Gives the page the paper size of a stored code and, unless it is Default or Custom,
// that size's landscape length and width. The printer's paper size (if given) follows,
// except for printer index -2, which leaves it untouched.
void applyPaperFormatCode(PaperPage& page, int code, int printerIndex, int* printerPaperSize);

// Turns the page to landscape: length and width from the table, Default and Custom
// keep theirs.
void setLandscape(PaperPage& page);

// A number the way the information line writes it: at most 15 significant digits, no
// trailing zeros, the locale's decimal separator and no group separators.
QString pageNumberText(double value, const QLocale& locale);

// "Paperformat: A4 (210x297 mm) " for the page as it is, then turns it to landscape.
QString pageInformationLine(PaperPage& page, const QLocale& locale);

} // namespace tarnwick
