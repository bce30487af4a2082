/*
 * Keeps the fixed table of paper formats and looks entries up by stored code, by report paper
 * size, by exact list name and by position in the name-sorted list. That sorted order is worked
 * out once and shared by paperList, codeForListEntry and listEntryOfCode. setLandscape,
 * applyPaperFormatCode and pageInformationLine change a PaperPage in place, taking the table's
 * landscape length and width. Numbers are written with C digits and the locale's decimal
 * separator.
 */
#include "setup/PaperFormats.h"

#include <algorithm>
#include <array>

namespace tarnwick {

namespace {

using L1 = QLatin1String;

// Rows must stay in code order: reportPaperSizeForCode indexes the table by code, while the
// lookups return the row's code field. The fields run code, listName, infoName, reportPaperSize,
// hasSize, length, width, so A4 is 210 long and 297 wide.
constexpr std::array<PaperFormat, kPaperFormatCount> kFormats{{
    {0, L1("A3"), L1("A3"), paper::A3, true, 297, 420},
    {1, L1("A4"), L1("A4"), paper::A4, true, 210, 297},
    {2, L1("A4Small"), L1("A4 Small"), paper::A4Small, true, 210, 297},
    {3, L1("A5"), L1("A5"), paper::A5, true, 148, 210},
    {4, L1("B4"), L1("B4"), paper::B4, true, 250, 354},
    {5, L1("B5"), L1("B5"), paper::B5, true, 182, 257},
    {6, L1("CSheet"), L1("CSheet"), paper::CSheet, true, 100, 100},
    {7, L1("Custom"), L1("Custom"), paper::Custom, false, 0, 0},
    {8, L1("DSheet"), L1("DSheet"), paper::DSheet, true, 100, 100},
    {9, L1("ESheet"), L1("ESheet"), paper::ESheet, true, 100, 100},
    {10, L1("ENV9"), L1("ENV9"), paper::Env9, true, 98.43, 225.4},
    {11, L1("ENV10"), L1("ENV10"), paper::Env10, true, 104.8, 241.3},
    {12, L1("ENV11"), L1("ENV11"), paper::Env11, true, 114.3, 263.5},
    {13, L1("ENV12"), L1("ENV12"), paper::Env12, true, 101.6, 279.4},
    {14, L1("ENV14"), L1("ENV14"), paper::Env14, true, 127, 292.1},
    {15, L1("Executive"), L1("Executive"), paper::Executive, true, 190.5, 254},
    {16, L1("Folio"), L1("Folio"), paper::Folio, true, 215.9, 330.2},
    {17, L1("Ledger"), L1("Ledger"), paper::Ledger, true, 431.8, 279.4},
    {18, L1("Legal"), L1("Legal"), paper::Legal, true, 215.9, 355.6},
    {19, L1("Letter"), L1("Letter"), paper::Letter, true, 215.9, 279.4},
    {20, L1("LetterSmall"), L1("Letter Small"), paper::LetterSmall, true, 215.9, 279.4},
    {21, L1("Note"), L1("Note"), paper::Note, true, 215.9, 279},
    {22, L1("Quarto"), L1("Quarto"), paper::Quarto, true, 215, 275},
    {23, L1("qr10X14"), L1("qr10X14"), paper::qr10X14, true, 254, 355.6},
    {24, L1("qr11X17"), L1("qr11X17"), paper::qr11X17, true, 279.4, 431.8},
    {25, L1("Statement"), L1("Statement"), paper::Statement, true, 139.7, 215.9},
    {26, L1("Tabloid"), L1("Tabloid"), paper::Tabloid, true, 279.4, 431.8},
}};

// Codes in the order of the sorted list, worked out once.
const std::array<int, kPaperFormatCount>& sortedCodes()
{
    // A function-local static, so the sort runs once, on the first call. Because the comparison
    // ignores case, "qr10X14" sorts among the Q entries, before "Quarto".
    static const std::array<int, kPaperFormatCount> codes = [] {
        std::array<int, kPaperFormatCount> result{};
        for (int i = 0; i < kPaperFormatCount; ++i)
            result[i] = i;
        std::sort(result.begin(), result.end(), [](int a, int b) {
            return kFormats[a].listName.compare(kFormats[b].listName, Qt::CaseInsensitive) < 0;
        });
        return result;
    }();
    return codes;
}

const PaperFormat* formatOfReportPaperSize(int reportPaperSize)
{
    const int row = rowOfReportPaperSize(reportPaperSize);
    // Default (0) has no row, so it gives nullptr, like any value the table lacks.
    return row < 0 ? nullptr : &kFormats[row];
}

} // namespace

std::span<const PaperFormat, kPaperFormatCount> paperFormats()
{
    return kFormats;
}

int reportPaperSizeForCode(int code)
{
    // Default has no table row, so landscapeSize and infoName treat a bad code like Default.
    if (code < 0 || code >= kPaperFormatCount)
        return paper::Default;
    return kFormats[code].reportPaperSize;
}

std::optional<QSizeF> landscapeSize(int reportPaperSize)
{
    const PaperFormat* format = formatOfReportPaperSize(reportPaperSize);
    // Custom is found in the table but has hasSize false, so it also gives no size.
    if (!format || !format->hasSize)
        return std::nullopt;
    // QSizeF takes width first, so width() is the horizontal side and height() the length.
    return QSizeF(format->width, format->length);
}

QString infoName(int reportPaperSize)
{
    const PaperFormat* format = formatOfReportPaperSize(reportPaperSize);
    return format ? QString(format->infoName) : QStringLiteral("Default");
}

QStringList paperList()
{
    QStringList list;
    list.reserve(kPaperFormatCount);
    for (int code : sortedCodes())
        list.append(kFormats[code].listName);
    return list;
}

int rowOfListName(const QString& listName)
{
    for (const PaperFormat& format : kFormats) {
        // Exact, case-sensitive comparison: "a4" finds nothing, even though the list is sorted
        // without regard to case.
        if (listName == format.listName)
            return format.code;
    }
    return -1;
}

int rowOfReportPaperSize(int reportPaperSize)
{
    for (const PaperFormat& format : kFormats) {
        if (format.reportPaperSize == reportPaperSize)
            return format.code;
    }
    return -1;
}

int codeForListEntry(int entry)
{
    if (entry < 0 || entry >= kPaperFormatCount)
        return -1;
    // Entry 0 is the first name in the sorted list, not code 0.
    return sortedCodes()[entry];
}

int listEntryOfCode(int code)
{
    const auto& codes = sortedCodes();
    const auto it = std::find(codes.begin(), codes.end(), code);
    // A code outside 0 to 26 is not among the sorted codes, so it gives -1.
    return it == codes.end() ? -1 : int(it - codes.begin());
}

QString unitLineWord(ReportUnit unit)
{
    return u' ' + unitLabel(unit);
}

QString unitLabel(ReportUnit unit)
{
    switch (unit) {
    case MM: return QStringLiteral("mm");
    case Inches: return QStringLiteral("inches");
    case Pixels: return QStringLiteral("pixels");
    case Characters: return QStringLiteral("characters");
    case Native: return QStringLiteral("native");
    }
    // Reached only for a value outside the enumerators.
    return QString();
}

void applyPaperFormatCode(PaperPage& page, int code, int printerIndex, int* printerPaperSize)
{
    page.paperSize = reportPaperSizeForCode(code);
    // Runs after paperSize is set, so it reads the new size. Default and Custom keep the page's
    // current length and width.
    setLandscape(page);
    // -2 is the printer value for "none chosen"; a null pointer also skips the update.
    if (printerIndex != -2 && printerPaperSize)
        *printerPaperSize = page.paperSize;
}

void setLandscape(PaperPage& page)
{
    if (const std::optional<QSizeF> size = landscapeSize(page.paperSize)) {
        page.length = size->height();
        page.width = size->width();
    }
}

QString pageNumberText(double value, const QLocale& locale)
{
    // Digits in C form; only the decimal separator is the locale's.
    QString text = QString::number(value, 'g', 15);
    // 'g' with 15 digits drops trailing zeros: 297.0 gives "297" and 98.43 gives "98.43", which
    // becomes "98,43" where the comma is the separator.
    const qsizetype dot = text.indexOf(u'.');
    if (dot >= 0)
        text.replace(dot, 1, locale.decimalPoint());
    return text;
}

QString pageInformationLine(PaperPage& page, const QLocale& locale)
{
    const QString line = QStringLiteral("Paperformat: ") + infoName(page.paperSize) + QStringLiteral(" (") +
                         pageNumberText(page.length, locale) + u'x' + pageNumberText(page.width, locale) +
                         unitLineWord(page.unit) + QStringLiteral(") ");
    // The line is built before the turn, so it shows the old sides: a page 297 long and 210 wide
    // reads "(297x210 mm)" and is left at 210 by 297.
    setLandscape(page);
    return line;
}

} // namespace tarnwick
