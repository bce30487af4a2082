// The paper format table, the sorted list of the setup dialog and the page information
// line of the report, for every stored code and in several locales.
#include "setup/PaperFormats.h"

#include "core/MainState.h"
#include "core/settings/StoredSettings.h"
#include "setup/PrinterList.h"
#include "setup/SettingsLoad.h"
#include "support/TestSupport.h"

#include <QTest>

#include <limits>

using namespace tarnwick;

// Registers ReportUnit with Qt's meta-type system so that units_data can declare a column of it
// and units can read it back with QFETCH.
Q_DECLARE_METATYPE(tarnwick::ReportUnit)

class TestPaperFormats : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyCode_data();
    void everyCode();
    void sortedList();
    void listEntries_data();
    void listEntries();
    void codesOutsideTheTable_data();
    void codesOutsideTheTable();
    void codesOutsideTheTableLoadAtStart_data();
    void codesOutsideTheTableLoadAtStart();
    void defaultAndCustomKeepThePage();
    void enginePaperSizesWithoutRow();
    void informationLine_data();
    void informationLine();
    void lineTurnsThePageToLandscape();
    void printerPaperSize_data();
    void printerPaperSize();
    void units_data();
    void units();
};

// One row per stored code, 0 to 26, each named by its code so that a failure names the code.
// Length and width are in mm, and the line is the text expected in the C locale, ending in a
// space.
void TestPaperFormats::everyCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("paperSize");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("width");
    QTest::addColumn<QString>("line");
    // The lambda keeps each row to one call: addRow formats "%d" with the code, so row 17 is
    // reported as "17".
    auto row = [](int code, int paperSize, double length, double width, const char* line) {
        QTest::addRow("%d", code) << code << paperSize << length << width << QString::fromUtf8(line);
    };
    row(0, paper::A3, 297, 420, "Paperformat: A3 (297x420 mm) ");
    row(1, paper::A4, 210, 297, "Paperformat: A4 (210x297 mm) ");
    row(2, paper::A4Small, 210, 297, "Paperformat: A4 Small (210x297 mm) ");
    row(3, paper::A5, 148, 210, "Paperformat: A5 (148x210 mm) ");
    row(4, paper::B4, 250, 354, "Paperformat: B4 (250x354 mm) ");
    row(5, paper::B5, 182, 257, "Paperformat: B5 (182x257 mm) ");
    row(6, paper::CSheet, 100, 100, "Paperformat: CSheet (100x100 mm) ");
    row(7, paper::Custom, 210, 297, "Paperformat: Custom (210x297 mm) "); // the template's own size
    row(8, paper::DSheet, 100, 100, "Paperformat: DSheet (100x100 mm) ");
    row(9, paper::ESheet, 100, 100, "Paperformat: ESheet (100x100 mm) ");
    row(10, paper::Env9, 98.43, 225.4, "Paperformat: ENV9 (98.43x225.4 mm) ");
    row(11, paper::Env10, 104.8, 241.3, "Paperformat: ENV10 (104.8x241.3 mm) ");
    row(12, paper::Env11, 114.3, 263.5, "Paperformat: ENV11 (114.3x263.5 mm) ");
    row(13, paper::Env12, 101.6, 279.4, "Paperformat: ENV12 (101.6x279.4 mm) ");
    row(14, paper::Env14, 127, 292.1, "Paperformat: ENV14 (127x292.1 mm) ");
    row(15, paper::Executive, 190.5, 254, "Paperformat: Executive (190.5x254 mm) ");
    row(16, paper::Folio, 215.9, 330.2, "Paperformat: Folio (215.9x330.2 mm) ");
    row(17, paper::Ledger, 431.8, 279.4, "Paperformat: Ledger (431.8x279.4 mm) ");
    row(18, paper::Legal, 215.9, 355.6, "Paperformat: Legal (215.9x355.6 mm) ");
    row(19, paper::Letter, 215.9, 279.4, "Paperformat: Letter (215.9x279.4 mm) ");
    row(20, paper::LetterSmall, 215.9, 279.4, "Paperformat: Letter Small (215.9x279.4 mm) ");
    row(21, paper::Note, 215.9, 279, "Paperformat: Note (215.9x279 mm) ");
    row(22, paper::Quarto, 215, 275, "Paperformat: Quarto (215x275 mm) ");
    row(23, paper::qr10X14, 254, 355.6, "Paperformat: qr10X14 (254x355.6 mm) ");
    row(24, paper::qr11X17, 279.4, 431.8, "Paperformat: qr11X17 (279.4x431.8 mm) ");
    row(25, paper::Statement, 139.7, 215.9, "Paperformat: Statement (139.7x215.9 mm) ");
    row(26, paper::Tabloid, 279.4, 431.8, "Paperformat: Tabloid (279.4x431.8 mm) ");
}

// A stored code applied to the report's template page (A4 landscape), then the line.
void TestPaperFormats::everyCode()
{
    QFETCH(int, code);
    QFETCH(int, paperSize);
    QFETCH(double, length);
    QFETCH(double, width);
    QFETCH(QString, line);

    // The code, the engine paper size and the table row must lead to one another both ways, and
    // paperFormats() indexed by a code must give the entry holding that same code, so the table is
    // ordered by code.
    QCOMPARE(reportPaperSizeForCode(code), paperSize);
    QCOMPARE(rowOfReportPaperSize(paperSize), code);
    QCOMPARE(paperFormats()[code].code, code);
    // Custom has no fixed landscape size. Every other size gives QSizeF(width, length); for A4
    // that is QSizeF(297, 210).
    if (paperSize == paper::Custom)
        QVERIFY(!landscapeSize(paperSize));
    else
        QCOMPARE(landscapeSize(paperSize), std::optional<QSizeF>(QSizeF(width, length)));

    // A default-constructed PaperPage stands for the template page.
    PaperPage page;
    // The -1 start value proves that applyPaperFormatCode wrote the printer's size; it is no size
    // in the table.
    int printerPaperSize = -1;
    // Printer index 0 is one of the indexes for which the printer's size follows the page (see
    // printerPaperSize).
    applyPaperFormatCode(page, code, 0, &printerPaperSize);
    QCOMPARE(page.paperSize, paperSize);
    QCOMPARE(printerPaperSize, paperSize);
    QCOMPARE(page.length, length);
    QCOMPARE(page.width, width);
    // pageInformationLine can rewrite the page's sizes (see lineTurnsThePageToLandscape). The
    // checks before and after it show that a page already set from the table comes out of it
    // unchanged.
    QCOMPARE(pageInformationLine(page, QLocale::c()), line);
    QCOMPARE(page.length, length);
    QCOMPARE(page.width, width);
}

void TestPaperFormats::sortedList()
{
    // The list is in alphabetical order without regard to case, compared character by character.
    // ENV10 comes before ENV9 because '1' sorts before '9', and qr10X14 falls between Note and
    // Quarto. List names are written without spaces, so "A4Small" here corresponds to the line's
    // "A4 Small".
    const QStringList expected{"A3",     "A4",        "A4Small", "A5",     "B4",        "B5",     "CSheet",
                               "Custom", "DSheet",    "ENV10",   "ENV11",  "ENV12",     "ENV14",  "ENV9",
                               "ESheet", "Executive", "Folio",   "Ledger", "Legal",     "Letter", "LetterSmall",
                               "Note",   "qr10X14",   "qr11X17", "Quarto", "Statement", "Tabloid"};
    const QStringList list = paperList();
    QCOMPARE(list, expected);
    // Every entry leads to its own code, and the code back to the entry.
    for (int entry = 0; entry < list.size(); ++entry) {
        const int code = codeForListEntry(entry);
        QCOMPARE(code, rowOfListName(list[entry]));
        QCOMPARE(QString(paperFormats()[code].listName), list[entry]);
        QCOMPARE(listEntryOfCode(code), entry);
    }
}

// A list entry (its place in the sorted list) and a code (its table row) differ, for example ENV10
// at entry 9 but code 11, and Quarto at entry 24 but code 22. An unknown name gives -1 for both,
// and -1 then leads to the Default paper and the info name "Default".
void TestPaperFormats::listEntries_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("paperSize");
    QTest::addColumn<QString>("info");
    QTest::newRow("ENV10") << "ENV10" << 9 << 11 << int(paper::Env10) << "ENV10";
    QTest::newRow("qr10X14") << "qr10X14" << 22 << 23 << int(paper::qr10X14) << "qr10X14";
    QTest::newRow("Quarto") << "Quarto" << 24 << 22 << int(paper::Quarto) << "Quarto";
    QTest::newRow("LetterSmall") << "LetterSmall" << 20 << 20 << int(paper::LetterSmall) << "Letter Small";
    QTest::newRow("Custom") << "Custom" << 7 << 7 << int(paper::Custom) << "Custom";
    QTest::newRow("unknown name") << "A6" << -1 << -1 << int(paper::Default) << "Default";
    // "A4 Small" is the line's name for code 2, not its list name, so looking it up by list name
    // finds nothing.
    QTest::newRow("info name is no list name") << "A4 Small" << -1 << -1 << int(paper::Default) << "Default";
}

void TestPaperFormats::listEntries()
{
    QFETCH(QString, name);
    QFETCH(int, entry);
    QFETCH(int, code);
    QFETCH(int, paperSize);
    QFETCH(QString, info);
    // The chain starts from the name. An unknown name makes indexOf return -1, and the rest of the
    // chain must then carry that -1 through to Default.
    QCOMPARE(rowOfListName(name), code);
    QCOMPARE(paperList().indexOf(name), entry);
    QCOMPARE(codeForListEntry(entry), code);
    QCOMPARE(reportPaperSizeForCode(code), paperSize);
    QCOMPARE(infoName(paperSize), info);
}

void TestPaperFormats::codesOutsideTheTable_data()
{
    // The codes just past the table, far past it, just below it, and the lowest int, whose
    // negation overflows.
    QTest::addColumn<int>("code");
    QTest::newRow("27") << 27;
    QTest::newRow("100") << 100;
    QTest::newRow("-1") << -1;
    QTest::newRow("lowest int") << std::numeric_limits<int>::min();
}

void TestPaperFormats::codesOutsideTheTable()
{
    QFETCH(int, code);
    QCOMPARE(reportPaperSizeForCode(code), int(paper::Default));
    QCOMPARE(listEntryOfCode(code), -1);
    PaperPage page;
    // Letter is the start value, so the Default that follows proves the printer's size was
    // overwritten. Index 1 is a printer the size follows.
    int printerPaperSize = paper::Letter;
    applyPaperFormatCode(page, code, 1, &printerPaperSize);
    QCOMPARE(page.paperSize, int(paper::Default));
    QCOMPARE(printerPaperSize, int(paper::Default));
    QCOMPARE(pageInformationLine(page, QLocale::c()), QStringLiteral("Paperformat: Default (210x297 mm) "));
    // A code outside the table leaves the template's 210 x 297 mm, and the line names the paper
    // Default.
    QCOMPARE(page.length, 210.0);
    QCOMPARE(page.width, 297.0);
}

void TestPaperFormats::codesOutsideTheTableLoadAtStart_data()
{
    // The same codes, this time stored in the settings file rather than passed directly.
    codesOutsideTheTable_data();
}

// A stored code outside the table, such as the -1 that the page setup stores for the
// Default paper, loads as Default at start: it is no problem to report, and the page
// keeps the template's size.
void TestPaperFormats::codesOutsideTheTableLoadAtStart()
{
    QFETCH(int, code);
    // The settings home is temporary, so only the file written here is read. The dword holds the
    // code's bit pattern as eight hex digits: -1 becomes ffffffff, 27 becomes 0000001b, and the
    // lowest int becomes 80000000. The check that follows requires that pattern to load as the
    // same signed int.
    const test::TempSettingsHome home;
    home.writeFile(QStringLiteral("system.reg"),
                   "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick]\n\"PaperFormat\"=dword:" +
                       QByteArray::number(quint32(code), 16).rightJustified(8, '0') + '\n');
    // This empties the problem list first, so the check at the end sees only problems raised by
    // this load.
    registry::takeProblems();

    const StoredSettings stored = loadStoredSettings();
    QCOMPARE(stored.paperFormat, std::optional<int>(code));
    MainState state;
    // Laser is the only printer on offer, so applying the settings has a printer to use.
    applyStoredSettings(state, stored, InstalledPrinters{{QStringLiteral("Laser")}, QStringLiteral("Laser")});
    QCOMPARE(state.reportPaperSize, int(paper::Default));
    QCOMPARE(refreshPageInformation(state), QStringLiteral("Paperformat: Default (210x297 mm) "));
    QCOMPARE(registry::takeProblems(), QList<RegProblem>());
}

void TestPaperFormats::defaultAndCustomKeepThePage()
{
    // 7 is Custom and 27 lies outside the table, so it means Default. Neither replaces the page's
    // sizes, although the page starts as Letter. A null pointer for the printer's size is accepted
    // here.
    for (int code : {7, 27}) {
        PaperPage page{paper::Letter, 123.4, 56.7, MM};
        applyPaperFormatCode(page, code, 0, nullptr);
        QCOMPARE(page.length, 123.4);
        QCOMPARE(page.width, 56.7);
        // For Custom and Default the line shows the page as it is, even with the length larger
        // than the width, and leaves the page unchanged.
        const QString expected = code == 7 ? QStringLiteral("Paperformat: Custom (123.4x56.7 mm) ")
                                           : QStringLiteral("Paperformat: Default (123.4x56.7 mm) ");
        QCOMPARE(pageInformationLine(page, QLocale::c()), expected);
        QCOMPARE(page.length, 123.4);
        QCOMPARE(page.width, 56.7);
    }
    // List entries run from 0 to kPaperFormatCount - 1; both neighbours outside that range give
    // -1.
    QCOMPARE(codeForListEntry(-1), -1);
    QCOMPARE(codeForListEntry(kPaperFormatCount), -1);
}

void TestPaperFormats::enginePaperSizesWithoutRow()
{
    // Engine sizes with no table row are Default itself, 28 and -3. Each is named Default, has no
    // landscape size, and keeps its page, including the 100 mm length.
    for (int size : {int(paper::Default), 28, -3}) {
        QCOMPARE(rowOfReportPaperSize(size), -1);
        QVERIFY(!landscapeSize(size));
        QCOMPARE(infoName(size), QStringLiteral("Default"));
        PaperPage page{size, 100, 200, MM};
        QCOMPARE(pageInformationLine(page, QLocale::c()), QStringLiteral("Paperformat: Default (100x200 mm) "));
        QCOMPARE(page.length, 100.0);
    }
}

// Numbers take the locale's decimal separator but never a group separator, drop a zero fraction,
// and keep at most 15 significant digits. So 0.1 + 0.2, stored as 0.30000000000000004, shows as
// 0.3, and 2/3 shows as 0.666666666666667.
void TestPaperFormats::informationLine_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("paperSize");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("width");
    QTest::addColumn<QString>("line");
    const QLocale c = QLocale::c();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const int custom = paper::Custom;
    QTest::newRow("C, Letter") << c << int(paper::Letter) << 215.9 << 279.4 << "Paperformat: Letter (215.9x279.4 mm) ";
    QTest::newRow("English, Letter") << english << int(paper::Letter) << 215.9 << 279.4
                                     << "Paperformat: Letter (215.9x279.4 mm) ";
    QTest::newRow("German, Letter") << german << int(paper::Letter) << 215.9 << 279.4
                                    << "Paperformat: Letter (215,9x279,4 mm) ";
    QTest::newRow("German, whole numbers")
        << german << int(paper::A4) << 210.0 << 297.0 << "Paperformat: A4 (210x297 mm) ";
    QTest::newRow("German, no group separator")
        << german << custom << 1234.5 << 20000.0 << "Paperformat: Custom (1234,5x20000 mm) ";
    QTest::newRow("English, no group separator")
        << english << custom << 1234.5 << 20000.0 << "Paperformat: Custom (1234.5x20000 mm) ";
    QTest::newRow("15 significant digits")
        << c << custom << 0.1 + 0.2 << 1.0 / 3 << "Paperformat: Custom (0.3x0.333333333333333 mm) ";
    QTest::newRow("German, 15 significant digits")
        << german << custom << 2.0 / 3 << 100.25 << "Paperformat: Custom (0,666666666666667x100,25 mm) ";
    // Digits stay 0 to 9 in the Arabic locale; only the decimal separator comes from it, so the
    // expected line builds it from the same locale.
    QTest::newRow("Arabic digits stay Latin")
        << QLocale(QLocale::Arabic, QLocale::Egypt) << custom << 12.5 << 7.0
        << QString(QStringLiteral("Paperformat: Custom (12") + QLocale(QLocale::Arabic, QLocale::Egypt).decimalPoint() +
                   QStringLiteral("5x7 mm) "));
}

void TestPaperFormats::informationLine()
{
    QFETCH(QLocale, locale);
    QFETCH(int, paperSize);
    QFETCH(double, length);
    QFETCH(double, width);
    QFETCH(QString, line);
    // The page is built directly, with no table code applied, so only the formatting is tested.
    PaperPage page{paperSize, length, width, MM};
    QCOMPARE(pageInformationLine(page, locale), line);
}

// The line shows the page as it is; the page is landscape after it.
void TestPaperFormats::lineTurnsThePageToLandscape()
{
    // An A4 page given as 297 long and 210 wide is shown as it stands. The call then swaps the
    // sizes, so the second call shows 210x297.
    PaperPage page{paper::A4, 297, 210, MM};
    QCOMPARE(pageInformationLine(page, QLocale::c()), QStringLiteral("Paperformat: A4 (297x210 mm) "));
    QCOMPARE(page.length, 210.0);
    QCOMPARE(page.width, 297.0);
    QCOMPARE(pageInformationLine(page, QLocale::c()), QStringLiteral("Paperformat: A4 (210x297 mm) "));

    // The same sizes on a Custom page are not swapped.
    PaperPage custom{paper::Custom, 297, 210, MM};
    pageInformationLine(custom, QLocale::c());
    QCOMPARE(custom.length, 297.0);
    QCOMPARE(custom.width, 210.0);
}

void TestPaperFormats::printerPaperSize_data()
{
    // Index -2 leaves the printer's size as it was; -1 and any index from 0 upward make it follow
    // the page.
    QTest::addColumn<int>("printerIndex");
    QTest::addColumn<bool>("follows");
    QTest::newRow("no printer chosen (-2)") << -2 << false;
    QTest::newRow("default printer (-1)") << -1 << true;
    QTest::newRow("first printer") << 0 << true;
    QTest::newRow("third printer") << 2 << true;
}

void TestPaperFormats::printerPaperSize()
{
    QFETCH(int, printerIndex);
    QFETCH(bool, follows);
    // 12345 is no paper size, so finding it afterwards proves the printer's size was not touched.
    const int untouched = 12345;
    // The codes cover a table size, Custom, Letter and a code outside the table, for which the
    // expected size is Default.
    for (int code : {1, 7, 19, 100}) {
        int printerPaperSize = untouched;
        PaperPage page;
        applyPaperFormatCode(page, code, printerIndex, &printerPaperSize);
        QCOMPARE(printerPaperSize, follows ? reportPaperSizeForCode(code) : untouched);
        // The page takes the code's size whatever the printer index.
        QCOMPARE(page.paperSize, reportPaperSizeForCode(code));
    }
}

void TestPaperFormats::units_data()
{
    QTest::addColumn<ReportUnit>("unit");
    QTest::addColumn<QString>("label");
    QTest::newRow("mm") << MM << "mm";
    QTest::newRow("inches") << Inches << "inches";
    QTest::newRow("pixels") << Pixels << "pixels";
    QTest::newRow("characters") << Characters << "characters";
    QTest::newRow("native") << Native << "native";
}

void TestPaperFormats::units()
{
    QFETCH(ReportUnit, unit);
    QFETCH(QString, label);
    QCOMPARE(unitLabel(unit), label);
    // The word in the line is the label with one leading space.
    QCOMPARE(unitLineWord(unit), QString(u' ' + label));
    // A Custom page keeps 8.5 x 11, so the line shows the numbers in whatever unit is given, with
    // no conversion.
    PaperPage page{paper::Custom, 8.5, 11, unit};
    const QString line = QStringLiteral("Paperformat: Custom (8.5x11 ") + label + QStringLiteral(") ");
    QCOMPARE(pageInformationLine(page, QLocale::c()), line);
}

// The tests run without an application object.
QTEST_APPLESS_MAIN(TestPaperFormats)
#include "tst_paperformats.moc"
