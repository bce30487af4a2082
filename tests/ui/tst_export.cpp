// Save Report As from the main window: the proposed name, the extension rule, the run of
// the last build's statement into the file, the page count and line numbers afterwards,
// the confirmation, and a file that cannot be written.
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "report/engine/PageStore.h"
#include "support/ExportReaders.h"
#include "support/FileSizeLimit.h"
#include "support/MainWindowFixture.h"
#include "support/PdfReading.h"
#include "support/TestSupport.h"
#include "ui/Dialogs.h"
#include "ui/MainFormU.h"
#include "ui/PagePreview.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace tarnwick;

namespace {

// Each test's registry writes go through this key, and init creates m_home before its first write
// here. The Beep, SortOnArtist, LineNumbering and NumberOfSpaces values the tests set are read
// back by the window they start afterwards.
RegKey programKey()
{
    return RegKey(RegRoot::LocalMachine, kProgramKey);
}

// Fields run volume, disk, artist, title, and the preview draws each row as "artist - title". Five
// rows on volumes 5 and 7, disks 1 and 2, carry quotes, a comma, markup signs and non-Latin
// scripts. Tests that count lines count on exactly these five.
QList<test::TrackRow> catalogueRows()
{
    return {
        {"5", "1", "Ärzte, Die", "Schrei nach \"Liebe\""},
        {"5", "2", "AC/DC", "Back <in> Black & Blue"},
        {"5", "2", "Björk", "Jóga"},
        {"7", "1", "Чайковский", "Лебединое озеро"},
        {"7", "1", "坂本龍一", "戦場のメリークリスマス"},
    };
}

// Catalogue rows that every format has to carry unchanged.
QList<test::TrackRow> awkwardRows()
{
    // All seven rows sit on volume 1, disk 1, so an unfiltered build lays out every one of them.
    // The Hebrew row is right-to-left, and pdfHoldsThePreviewPages leaves it out for that reason.
    return {
        {"1", "1", "Crosby, Stills, Nash & Young", "Suite: \"Judy\" Blue Eyes"},
        {"1", "1", "<b>Tag</b> & Co", "1 < 2 > 0 &amp; {braces} \\par"},
        {"1", "1", "Mötley Crüe", "Kickstart ñ"},
        {"1", "1", "Ελληνικά", "Σαββατόβραδο"},
        {"1", "1", "עברית", "שיר השירים"},
        {"1", "1", "Emoji 🎸", "𝄞 clef 😀"},
        {"1", "1", "O'Brien", "It's"},
    };
}

// The track lines the preview laid out, page after page, column after column.
QStringList previewLines(TForm1& w)
{
    QStringList lines;
    // Pages are walked from 0 up to pageCount, so lines from later pages follow earlier ones in
    // the result.
    for (int page = 0; page < w.pages().pageCount(); ++page) {
        for (const PageItem item : w.pages().page(page)) {
            // Only Text items count: items of any other kind are skipped, so the list holds just
            // the lines drawn as text.
            if (item.kind() == PageItem::Kind::Text)
                lines.append(item.text().toString());
        }
    }
    return lines;
}

// Reads the file as UTF-8 and splits it at '\n'. A line ending in "\r\n" keeps its '\r', so a CRLF
// file would not compare equal to previewLines.
QStringList fileLines(const QString& path)
{
    QFile file(path);
    // An unreadable file gives one marker line naming the path. A failed QCOMPARE then shows which
    // file it was, where an empty list would show nothing.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot read %1>").arg(path)};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // A final newline leaves one empty entry, which is dropped here. Example: "kept\n" splits to
    // ["kept", ""] and comes back as ["kept"]. Only that one trailing entry goes; blank lines
    // inside the file stay.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void chooseVolume(TForm1& w, const QString& volume, const QString& disk = {})
{
    // findText returns -1 for a volume the combo does not hold, and setCurrentIndex(-1) then
    // clears the choice rather than failing the test.
    const int v = w.ComboBox1->findText(volume);
    w.ComboBox1->setCurrentIndex(v);
    // The volume's handler runs before the disk is looked up, so the disk is searched in ComboBox3
    // as that handler left it. An empty disk leaves the disk choice as it is.
    w.ComboBox1Change();
    if (!disk.isEmpty()) {
        w.ComboBox3->setCurrentIndex(w.ComboBox3->findText(disk));
        w.ComboBox3Change();
    }
}

} // namespace

// init gives each test a fresh settings home, a fresh output folder and headless boxes. startBuilt
// runs one preview build, which the export commands need before they are enabled. Windows are
// local unique_ptrs, so each one is destroyed at the end of its test, before cleanup runs.
class TestExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void unavailableUntilTheFirstBuild();
    void proposedNames_data();
    void proposedNames();
    void extensionRule_data();
    void extensionRule();
    void runsTheLastBuildAgain();
    void everyFormatReadBack();
    void pdfHoldsThePreviewPages();
    void pdfNamesLinesWithoutAFont();
    void twoExportsInARow();
    void cancelledDialogDoesNothing();
    void existingFileIsReplacedOnlyWhenConfirmed();
    void unwritableFolder();
    void refusedStatementIsNotBlamedOnTheFile_data();
    void refusedStatementIsNotBlamedOnTheFile();
    void refusedBytesKeepTheOldFile_data();
    void refusedBytesKeepTheOldFile();

private:
    // moreRows are appended to catalogueRows, adding volumes that the fixed rows do not have.
    std::unique_ptr<TForm1> startBuilt(const QList<test::TrackRow>& moreRows = {});
    // Reset in cleanup after m_catalogue, so the catalogue goes before the settings home it was
    // made under.
    std::unique_ptr<test::TempSettingsHome> m_home;
    std::unique_ptr<test::TempCatalogue> m_catalogue;
    // Replaced in each init and not reset in cleanup. m_out dereferences it, so it is usable only
    // once init has run.
    std::unique_ptr<QTemporaryDir> m_dir;
    QTemporaryDir& m_out() { return *m_dir; }
};

void TestExport::init()
{
    m_home = std::make_unique<test::TempSettingsHome>();
    m_dir = std::make_unique<QTemporaryDir>();
    // While headless, the tests read boxes through takeMessages and answer dialogs through
    // queueFileName and queueAnswer.
    ui::testing::setHeadless(true);
    // These take calls drain leftovers from the previous test, so each test counts only its own
    // messages, dialogs and problems.
    ui::testing::takeMessages();
    ui::testing::takeSaveDialogs();
    registry::takeProblems();
    QVERIFY(programKey().writeBool(QStringLiteral("Beep"), false));
    // With SortOnArtist off, the order of preview lines is the one the expected lists in the tests
    // spell out.
    QVERIFY(programKey().writeBool(QStringLiteral("SortOnArtist"), false));
}

void TestExport::cleanup()
{
    ui::testing::setHeadless(false);
    m_catalogue.reset();
    m_home.reset();
}

// Returns null if the window cannot start or the build does not go idle within 10 seconds. Callers
// QVERIFY the result before using it.
std::unique_ptr<TForm1> TestExport::startBuilt(const QList<test::TrackRow>& moreRows)
{
    m_catalogue = std::make_unique<test::TempCatalogue>(catalogueRows() + moreRows);
    auto w = test::startMainWindow(*m_catalogue);
    if (!w)
        return w;
    w->PreviewClick();
    if (!QTest::qWaitFor([&] { return test::isIdle(*w); }, 10000))
        return nullptr;
    // Drains whatever the build reported, so a test's first takeMessages sees only what the export
    // produced.
    ui::testing::takeMessages();
    return w;
}

// Before any build the Save Report As menu is disabled, and Ctrl+H opens no dialog. After one
// build, Ctrl+H opens the HTML dialog.
void TestExport::unavailableUntilTheFirstBuild()
{
    m_catalogue = std::make_unique<test::TempCatalogue>(catalogueRows());
    auto w = test::startMainWindow(*m_catalogue);
    QVERIFY(w);
    QVERIFY(!w->SaveReportAs1->menuAction()->isEnabled());
    QTest::keyClick(w->edtSQL, Qt::Key_H, Qt::ControlModifier); // HTML-File's shortcut
    QVERIFY(ui::testing::takeSaveDialogs().isEmpty());
    w->PreviewClick();
    QTRY_VERIFY(test::isIdle(*w));
    QVERIFY(w->SaveReportAs1->menuAction()->isEnabled());
    QTest::keyClick(w->edtSQL, Qt::Key_H, Qt::ControlModifier);
    const QList<ui::SaveFileOptions> asked = ui::testing::takeSaveDialogs();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().title, QStringLiteral("Save Report"));
    // filterEntry counts from 1 over the filter's pairs: Text is 1, CSV is 2, HTML is 3.
    // proposedNames sees 1 for Textfile1 for the same reason.
    QCOMPARE(asked.first().filterEntry, 3);
    QCOMPARE(asked.first().filter, QStringLiteral("Textfiles (*.txt)|*.txt|CSV-Files (*.csv)|*.csv|HTML-Files "
                                                  "(*.htm, *.html)|*.html;*.htm|Excel-files (*.xls)|*.xls|Word-files "
                                                  "(*.doc)|*.doc|PDF-Files (*.pdf)|*.pdf"));
}

// With no volume chosen the name is "All Volumes". Otherwise it is "Volume" + volume, plus "Disk"
// + disk when a disk is chosen. Slashes and backslashes become '-' while a colon stays. Example:
// "C:\Live" with disk "1\2" gives "VolumeC:-LiveDisk1-2".
void TestExport::proposedNames_data()
{
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QString>("disk");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("all volumes") << ""
                                 << ""
                                 << "All Volumes";
    QTest::newRow("a volume, all disks") << "5"
                                         << ""
                                         << "Volume5";
    QTest::newRow("a volume and a disk") << "5"
                                         << "2"
                                         << "Volume5Disk2";
    // Values that hold path separators give a name in the folder the dialog shows.
    QTest::newRow("a volume with a slash") << "AC/DC"
                                           << ""
                                           << "VolumeAC-DC";
    QTest::newRow("a volume and a disk with backslashes") << "C:\\Live"
                                                          << "1\\2"
                                                          << "VolumeC:-LiveDisk1-2";
}

// The extra rows add the volumes "AC/DC" and "C:\Live", so chooseVolume can find them. An empty
// volume skips the choice, and the window's starting selection yields "All Volumes".
void TestExport::proposedNames()
{
    QFETCH(QString, volume);
    QFETCH(QString, disk);
    QFETCH(QString, proposed);
    auto w = startBuilt({{"AC/DC", "1", "AC/DC", "Thunderstruck"}, {"C:\\Live", "1\\2", "Band", "Song"}});
    QVERIFY(w);
    if (!volume.isEmpty())
        chooseVolume(*w, volume, disk);
    // Nothing is queued for this first trigger, so the dialog is only recorded and then cancelled;
    // it writes no file.
    w->Textfile1->trigger();
    const QList<ui::SaveFileOptions> asked = ui::testing::takeSaveDialogs();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().fileName, proposed);
    QCOMPARE(asked.first().filterEntry, 1);

    // Taken as proposed, in the folder the dialog shows, the file is saved there.
    const QString path = m_out().filePath(proposed + QStringLiteral(".txt"));
    // The queued name has no extension, so the saved file gains ".txt" from the extension rule.
    ui::testing::queueFileName(m_out().filePath(proposed));
    w->Textfile1->trigger();
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text, QStringLiteral("Report saved as ") + QDir::toNativeSeparators(path));
    // Exactly one file is in the folder, which shows that the first, cancelled trigger wrote
    // nothing.
    QCOMPARE(QDir(m_out().path()).entryList(QDir::Files), QStringList{proposed + QStringLiteral(".txt")});
}

// A name typed without an extension gets the command's extension; HTML gets ".htm", not ".html". A
// typed extension is kept even when it belongs to another format, and the content still follows
// the command.
void TestExport::extensionRule_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("HTML without extension") << "HTMLFile1"
                                            << "inlay"
                                            << "inlay.htm";
    QTest::newRow("text typed as .csv") << "Textfile1"
                                        << "inlay.csv"
                                        << "inlay.csv";
    QTest::newRow("Word") << "WordFile1"
                          << "inlay"
                          << "inlay.doc";
    QTest::newRow("Excel") << "ExcelFile1"
                           << "inlay"
                           << "inlay.xls";
    QTest::newRow("CSV") << "CSVFile1"
                         << "inlay"
                         << "inlay.csv";
    QTest::newRow("PDF") << "PDFFile1"
                         << "inlay"
                         << "inlay.pdf";
    QTest::newRow("PDF typed as .txt") << "PDFFile1"
                                       << "inlay.txt"
                                       << "inlay.txt";
}

void TestExport::extensionRule()
{
    QFETCH(QString, command);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    auto w = startBuilt();
    QVERIFY(w);
    ui::testing::queueFileName(m_out().filePath(typed));
    w->findChild<QAction*>(command)->trigger();
    const QString path = m_out().filePath(written);
    QVERIFY2(QFile::exists(path), qPrintable(path));
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text, QStringLiteral("Report saved as ") + QDir::toNativeSeparators(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Sixteen bytes cover the longest prefix checked here, "<!DOCTYPE", which is nine bytes.
    const QByteArray head = file.read(16);
    // The format follows the command, not the name.
    if (command == QLatin1String("Textfile1"))
        QCOMPARE(fileLines(path), previewLines(*w));
    else if (command == QLatin1String("WordFile1"))
        QVERIFY(head.startsWith("{\\rtf1"));
    else if (command == QLatin1String("ExcelFile1"))
        QVERIFY(head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
    else if (command == QLatin1String("HTMLFile1"))
        QVERIFY(head.startsWith("<!DOCTYPE"));
    else if (command == QLatin1String("PDFFile1"))
        QCOMPARE(test::pdfLines(path, {.raw = true}, test::LineBlanks::Kept), previewLines(*w));
    QFile::remove(path);
}

// The export runs the statement of the last build, not the text that edtSQL holds when the export
// is triggered.
void TestExport::runsTheLastBuildAgain()
{
    auto w = startBuilt();
    QVERIFY(w);
    const QStringList expected{"AC/DC - Back <in> Black & Blue", "Björk - Jóga", "Ärzte, Die - Schrei nach \"Liebe\"",
                               "Чайковский - Лебединое озеро", "坂本龍一 - 戦場のメリークリスマス"};
    QCOMPARE(previewLines(*w), expected);
    // A statement typed after the build is not what the export runs.
    w->edtSQL->setText(QStringLiteral("SELECT * FROM \"nowhere\""));
    ui::testing::queueFileName(m_out().filePath(QStringLiteral("all.txt")));
    w->Textfile1->trigger();
    QCOMPARE(fileLines(m_out().filePath(QStringLiteral("all.txt"))), expected);
}

// The PDF file holds the preview's pages: as many, each with the track lines of the same
// preview page in the same order, characters beyond ASCII and markup signs included;
// the page count and the page shown stay.
void TestExport::pdfHoldsThePreviewPages()
{
    // Lines pdftotext reads back as they are (all but the right-to-left one, whose words
    // it gives in the order they stand on the page), then enough for three pages.
    QList<test::TrackRow> rows = catalogueRows();
    // isRightToLeft picks out the Hebrew row only, so 5 + 6 rows remain before the numbered ones
    // are added.
    for (const test::TrackRow& row : awkwardRows()) {
        if (!row.artist.isRightToLeft())
            rows.append(row);
    }
    // Numbers are zero-padded to three digits, "Artist 000" to "Artist 449". With the 11 other
    // rows that makes 461 lines, which the preview spreads over three pages.
    for (int i = 0; i < 450; ++i)
        rows.append({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Artist %1").arg(i, 3, 10, QChar(u'0')),
                     QStringLiteral("Title %1").arg(i, 3, 10, QChar(u'0'))});
    m_catalogue = std::make_unique<test::TempCatalogue>(rows);
    auto w = test::startMainWindow(*m_catalogue);
    QVERIFY(w);
    w->PreviewClick();
    QTRY_VERIFY(test::isIdle(*w));
    const int pages = w->pages().pageCount();
    QCOMPARE(pages, 3);
    // The last page is shown before the export, so the checks at the end prove the export kept the
    // page shown.
    w->LastPage1Click();
    const QString pageField = w->StaticText2->text();
    const QString path = m_out().filePath(QStringLiteral("inlay.pdf"));
    ui::testing::queueFileName(path);
    w->PDFFile1->trigger();
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    // The emoji line has no face among the suite's fonts: the message says so after the name.
    QVERIFY2(messages.first().text.startsWith(QStringLiteral("Report saved as ") + QDir::toNativeSeparators(path) +
                                              QStringLiteral("\n\nNote: 1 track line holds")),
             qPrintable(messages.first().text));
    QCOMPARE(test::pdfPageCount(path), pages);
    for (int page = 0; page < pages; ++page) {
        QStringList lines;
        for (const PageItem item : w->pages().page(page)) {
            if (item.kind() == PageItem::Kind::Text)
                lines.append(item.text().toString());
        }
        QVERIFY(!lines.isEmpty());
        // In the order they were drawn, each line as it is.
        QCOMPARE(test::pdfLines(path, {.page = page + 1, .raw = true}, test::LineBlanks::Kept), lines);
    }
    QCOMPARE(w->state().pageCount, pages);
    QCOMPARE(w->StaticText2->text(), pageField);
    // pageNumber counts from 1, so the last of three pages is 3.
    QCOMPARE(w->QRPreview1->pageNumber(), pages);
    QVERIFY(test::isIdle(*w));
}

// On the suite's fonts no face has Hangul: the saved file draws the Korean line as the
// preview's boxes, and the message after saving says so and names the line.
void TestExport::pdfNamesLinesWithoutAFont()
{
    QList<test::TrackRow> rows = catalogueRows();
    // The Hangul row is the one line that no font of the suite can draw.
    rows.append({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("아이유"), QStringLiteral("좋은 날")});
    m_catalogue = std::make_unique<test::TempCatalogue>(rows);
    auto w = test::startMainWindow(*m_catalogue);
    QVERIFY(w);
    w->PreviewClick();
    QTRY_VERIFY(test::isIdle(*w));
    const QString path = m_out().filePath(QStringLiteral("boxes.pdf"));
    ui::testing::queueFileName(path);
    w->PDFFile1->trigger();
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    const QString text = messages.first().text;
    QVERIFY2(text.startsWith(QStringLiteral("Report saved as ") + QDir::toNativeSeparators(path) +
                             QStringLiteral("\n\nNote: 1 track line holds characters that no installed font has")),
             qPrintable(text));
    // The note names the line in its preview form, "artist - title".
    QVERIFY2(text.contains(QStringLiteral("아이유 - 좋은 날")), qPrintable(text));
    QVERIFY(QFileInfo(path).size() > 0);
}

// Each of the five files, read back by a reader that shares nothing with the program,
// holds every track line of the inlay unchanged and in order; with leading blanks and
// line numbers too.
void TestExport::everyFormatReadBack()
{
    // With numbering on and NumberOfSpaces 2, each line starts with two blanks and a three-digit
    // number. Example: the first line starts "  001 ".
    QVERIFY(programKey().writeBool(QStringLiteral("LineNumbering"), true));
    QVERIFY(programKey().writeInteger(QStringLiteral("NumberOfSpaces"), 2));
    m_catalogue = std::make_unique<test::TempCatalogue>(awkwardRows());
    auto w = test::startMainWindow(*m_catalogue);
    QVERIFY(w);
    w->PreviewClick();
    QTRY_VERIFY(test::isIdle(*w));
    const QStringList expected = previewLines(*w);
    QCOMPARE(expected.size(), awkwardRows().size());
    QVERIFY2(expected.first().startsWith(QStringLiteral("  001 ")), qPrintable(expected.first()));
    // The five formats are read back here. PDF is checked page by page in pdfHoldsThePreviewPages.
    const struct {
        const char* command;
        ExportFormat format;
    } commands[] = {{"Textfile1", ExportFormat::Text},
                    {"CSVFile1", ExportFormat::Csv},
                    {"HTMLFile1", ExportFormat::Html},
                    {"ExcelFile1", ExportFormat::Excel},
                    {"WordFile1", ExportFormat::Word}};
    for (const auto& c : commands) {
        // All five files share the base name "inlay" and differ only in extension, so no replace
        // question comes and each export yields one message.
        const QString path = m_out().filePath(QStringLiteral("inlay") + exportExtension(c.format));
        ui::testing::queueFileName(path);
        w->findChild<QAction*>(QLatin1String(c.command))->trigger();
        QCOMPARE(ui::testing::takeMessages().size(), 1);
        // The output folder is passed along with the file's path. A non-empty failure names the
        // reader's problem, and the command is prefixed to it in the check.
        const test::Reading reading = test::readBack(c.format, path, m_out().path());
        QVERIFY2(reading.failure.isEmpty(), qPrintable(QLatin1String(c.command) + u' ' + reading.failure));
        QCOMPARE(reading.lines, expected);
    }
}

void TestExport::twoExportsInARow()
{
    // NumberOfSpaces is not written here, and the first line is expected to start "001 " with no
    // leading blanks.
    QVERIFY(programKey().writeBool(QStringLiteral("LineNumbering"), true));
    auto w = startBuilt();
    QVERIFY(w);
    const int pages = w->state().pageCount;
    const QString pageField = w->StaticText2->text();
    for (const char* name : {"one.txt", "two.txt"}) {
        ui::testing::queueFileName(m_out().filePath(QLatin1String(name)));
        w->Textfile1->trigger();
        const QStringList lines = fileLines(m_out().filePath(QLatin1String(name)));
        // Five lines, one per catalogueRows row. The second file again runs "001" to "005", so
        // numbering restarts with each export.
        QCOMPARE(lines.size(), 5);
        QVERIFY2(lines.first().startsWith(QStringLiteral("001 ")), qPrintable(lines.first()));
        QVERIFY2(lines.last().startsWith(QStringLiteral("005 ")), qPrintable(lines.last()));
        QCOMPARE(w->state().pageCount, pages);
        QCOMPARE(w->StaticText2->text(), pageField);
    }
    QVERIFY(test::isIdle(*w));
}

void TestExport::cancelledDialogDoesNothing()
{
    auto w = startBuilt();
    QVERIFY(w);
    w->WordFile1->trigger(); // nothing queued: the dialog is cancelled
    QVERIFY(ui::testing::takeMessages().isEmpty());
    QVERIFY(QDir(m_out().path()).isEmpty());
}

// The question comes for the name with its extension: "inlay" typed, "inlay.txt" there.
void TestExport::existingFileIsReplacedOnlyWhenConfirmed()
{
    auto w = startBuilt();
    QVERIFY(w);
    const QString path = m_out().filePath(QStringLiteral("inlay.txt"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("kept\n");
    }
    // "inlay" is typed while "inlay.txt" exists. The question is asked about the name after the
    // extension is added.
    ui::testing::queueFileName(m_out().filePath(QStringLiteral("inlay")));
    // Answering No keeps the old file's single line; the only message is the question itself.
    ui::testing::queueAnswer(QMessageBox::No);
    w->Textfile1->trigger();
    QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text,
             QDir::toNativeSeparators(path) + QStringLiteral(" already exists.\nDo you want to replace it?"));
    QCOMPARE(fileLines(path), QStringList{QStringLiteral("kept")});

    ui::testing::queueFileName(m_out().filePath(QStringLiteral("inlay")));
    ui::testing::queueAnswer(QMessageBox::Yes);
    w->Textfile1->trigger();
    messages = ui::testing::takeMessages();
    // Two messages come this time, the question and then the save message; only the last one is
    // compared.
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.last().text, QStringLiteral("Report saved as ") + QDir::toNativeSeparators(path));
    QCOMPARE(fileLines(path), previewLines(*w));
}

void TestExport::unwritableFolder()
{
    auto w = startBuilt();
    QVERIFY(w);
    // Neither subfolder exists, and the export does not create them, so no file appears at the
    // path.
    const QString path = m_out().filePath(QStringLiteral("missing/folder/inlay.txt"));
    ui::testing::queueFileName(path);
    w->Textfile1->trigger();
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().icon, QMessageBox::Critical);
    QVERIFY2(messages.first().text.contains(QDir::toNativeSeparators(path)), qPrintable(messages.first().text));
    QVERIFY(!QFile::exists(path));
}

// An export after a build whose statement the engine refused runs it again: the message
// says the statement failed, not the file, and no file is left behind.
void TestExport::refusedStatementIsNotBlamedOnTheFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name");
    QTest::newRow("text") << "Textfile1"
                          << "x.txt";
    QTest::newRow("word processor") << "WordFile1"
                                    << "x.doc";
    QTest::newRow("PDF") << "PDFFile1"
                         << "x.pdf";
}

void TestExport::refusedStatementIsNotBlamedOnTheFile()
{
    QFETCH(QString, command);
    QFETCH(QString, name);
    auto w = startBuilt();
    QVERIFY(w);
    // Two quoted names in a row are not valid SQL, so the engine refuses the statement. %1 is the
    // catalogue's path.
    w->edtSQL->setText(QStringLiteral("SELECT * FROM \"%1\" WHERE \"Quoted\" \"Quoted\"").arg(m_catalogue->path()));
    w->PreviewClick();
    QTRY_VERIFY(test::isIdle(*w));
    QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    // The refusal text comes from the engine and is kept as it is, so it can be matched word for
    // word in the export's message.
    const QString refusal = messages.first().text; // the engine's own words, as the preview shows them
    QVERIFY2(refusal.contains(QStringLiteral("syntax error")), qPrintable(refusal));

    const QString path = m_out().filePath(name);
    ui::testing::queueFileName(path);
    w->findChild<QAction*>(command)->trigger();
    messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().icon, QMessageBox::Critical);
    QCOMPARE(messages.first().text, QStringLiteral("The statement could not be run: ") + refusal);
    // The folder stays empty, so no file is created or left behind by the failed export.
    QVERIFY(QDir(m_out().path()).isEmpty());
}

// A disk that takes only part of the file: the reason is shown with the file's name, no
// confirmation follows, and a file of the same name keeps what it held.
void TestExport::refusedBytesKeepTheOldFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name");
    // Each limit, in bytes, is below the size of the file that format produces for the five rows.
    QTest::addColumn<int>("limit");
    QTest::newRow("text") << "Textfile1"
                          << "inlay.txt" << 64;
    QTest::newRow("CSV") << "CSVFile1"
                         << "inlay.csv" << 64;
    QTest::newRow("HTML") << "HTMLFile1"
                          << "inlay.htm" << 300;
    QTest::newRow("spreadsheet") << "ExcelFile1"
                                 << "inlay.xls" << 3000;
    QTest::newRow("word processor") << "WordFile1"
                                    << "inlay.doc" << 100;
    QTest::newRow("PDF") << "PDFFile1"
                         << "inlay.pdf" << 1000;
}

void TestExport::refusedBytesKeepTheOldFile()
{
    QFETCH(QString, command);
    QFETCH(QString, name);
    QFETCH(int, limit);
    auto w = startBuilt();
    QVERIFY(w);
    const QString path = m_out().filePath(name);
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("what the file held before\n");
    }
    ui::testing::queueFileName(path);
    // Yes is queued to the replace question, so the old file is kept despite the consent given.
    ui::testing::queueAnswer(QMessageBox::Yes); // replace it
    {
        // The braces end sizeLimit's lifetime before fileLines reads the file.
        test::FileSizeLimit sizeLimit{rlim_t(limit)}; // the inlay's file is longer
        QVERIFY(sizeLimit.ok());
        w->findChild<QAction*>(command)->trigger();
    }
    QList<ui::Message> messages = ui::testing::takeMessages();
    // Two messages: the replace question answered Yes, and then the error. No save confirmation
    // follows.
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.first().icon, QMessageBox::Question);
    messages.removeFirst();
    QCOMPARE(messages.first().icon, QMessageBox::Critical);
    QVERIFY2(messages.first().text.contains(QDir::toNativeSeparators(path)), qPrintable(messages.first().text));
    // strerror(EFBIG) is the system's text for a file that is too large. The message has to carry
    // it as well as the path.
    QVERIFY2(messages.first().text.contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
             qPrintable(messages.first().text));
    // The old file still holds its one line, though replacing it was confirmed.
    QCOMPARE(fileLines(path), QStringList{QStringLiteral("what the file held before")});
    QVERIFY(test::isIdle(*w));
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
