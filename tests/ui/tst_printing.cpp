// The Print command in the main window: no printer, a print server that never answers,
// and a real print run to the print-to-PDF queue of a running CUPS scheduler.
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "setup/PaperFormats.h"
#include "setup/PrinterList.h"
#include "support/ChildProcess.h"
#include "support/MainWindowFixture.h"
#include "support/PdfReading.h"
#include "support/PrintServerProxy.h"
#include "support/TestSupport.h"
#include "ui/Dialogs.h"
#include "ui/FormSupport.h"
#include "ui/MainFormU.h"
#include "ui/PagePreview.h"
#include "ui/PrintController.h"
#include "ui/prnselect.h"
#include "ui/unitprint.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>

using namespace tarnwick;

namespace {
constexpr const char* kListPrinters = "--list-printers";
constexpr const char* kPrintThroughServer = "--print-through-server";
constexpr const char* kPrintWithSilentServer = "--print-with-silent-server";

QList<test::TrackRow> rows(int count)
{
    QList<test::TrackRow> list;
    for (int i = 0; i < count; ++i)
        list.append({QStringLiteral("V1"), QStringLiteral("1"), QStringLiteral("Artist %1").arg(i, 4, 10, QChar(u'0')),
                     QStringLiteral("Title %1").arg(i, 4, 10, QChar(u'0'))});
    return list;
}

// How long the tools the tests run (lpstat, pdfinfo, pdftotext, pdftoppm) may take.
constexpr int kToolDeadlineMs = 20000;

// The texts of a page's track lines, in the order they were laid out.
QStringList lineTexts(const PageStore& store, int index)
{
    QStringList texts;
    for (const PageItem item : store.page(index)) {
        if (item.kind() == PageItem::Kind::Text)
            texts.append(item.text().toString());
    }
    return texts;
}

// Mean brightness (0..255) of an area of a picture, given in mm on a page drawn at dpi.
double brightness(const QImage& image, const QRectF& mm, double dpi)
{
    const double k = dpi / 25.4;
    const QRect area = QRectF(mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k).toRect() & image.rect();
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += qGray(image.pixel(x, y));
    return area.isEmpty() ? -1 : sum / (area.width() * area.height());
}

// Where the print-to-PDF queues "PDF" and "PDF-Second" put the files of their jobs, as
// tools/start-print-server.sh sets them up.
const QString kFirstQueueFolder = QStringLiteral("/var/spool/cups-pdf/ANONYMOUS");
const QString kSecondQueueFolder = QStringLiteral("/var/spool/cups-pdf/SECOND");

} // namespace

class TestPrinting : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void noPrinterShowsMessageOnly();
    void otherPaperNamesBothPapers();
    void silentPrintServerMeansNoPrinter();
    void printsRangeToPdfQueue();
    void secondStartDuringRunIsRefused();
    void failedPrintChangesNothing();
    void hungServerBeforeOk();
    void silentServerFromStartIsNamed_data();
    void silentServerFromStartIsNamed();
    void hungServerAtSubmission();
    void printsOnThePrinterChosenInTheSelection();

private:
    static int pdfQueue(QString* why);
    static QStringList printedFiles();
    static QString waitForNewFile(const QStringList& before);
    std::unique_ptr<TForm1> start(int records);
    std::unique_ptr<test::TempSettingsHome> m_home;
    std::unique_ptr<test::TempCatalogue> m_catalogue;
};

void TestPrinting::init()
{
    m_home = std::make_unique<test::TempSettingsHome>();
    ui::testing::setHeadless(true);
    QVERIFY(RegKey(RegRoot::LocalMachine, kProgramKey).writeBool(QStringLiteral("Beep"), false));
}

void TestPrinting::cleanup()
{
    TPrintForm::setExecHook({});
    ui::ModalHook<TPrinterSelect>::hook() = nullptr;
    ui::testing::takeMessages();
    ui::testing::setHeadless(false);
    m_catalogue.reset();
    m_home.reset();
}

std::unique_ptr<TForm1> TestPrinting::start(int records)
{
    m_catalogue = std::make_unique<test::TempCatalogue>(rows(records));
    auto window = test::startMainWindow(*m_catalogue);
    return window;
}

void TestPrinting::noPrinterShowsMessageOnly()
{
    auto w = start(10);
    QVERIFY(w);
    w->PreviewClick();
    QTRY_VERIFY(test::isIdle(*w));
    int dialogs = 0;
    TPrintForm::setExecHook([&](TPrintForm&) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    w->state().printerIndex = -2;
    w->PrintClick();
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().icon, QMessageBox::Critical);
    QCOMPARE(
        messages.first().text,
        QStringLiteral("You do not have a default printer defined.\n\nPlease install a printer in the printer setup "
                       "form or select a printer before printing a report."));
    QCOMPARE(dialogs, 0);
}

// A printer without the page's paper that takes no custom size: the notice names the
// page's paper and the one the printer prints on, with their sizes.
void TestPrinting::otherPaperNamesBothPapers()
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QueuePaper letter{"na_letter_8.5x11in", QStringLiteral("US Letter"), QSizeF(215.9, 279.4)};
    const QString notice =
        PrintController::paperNotice(QStringLiteral("Office"), paper::Executive, QSizeF(254, 190.5), letter);
    QLocale::setDefault(before);
    QCOMPARE(notice, QStringLiteral("The printer Office has no Executive paper (190,5 x 254 mm) and takes no paper of "
                                    "another size: it prints on US Letter (215,9 x 279,4 mm), so the inlay does not "
                                    "sit where the page setup places it."));
}

void TestPrinting::silentPrintServerMeansNoPrinter()
{
    // A server that takes connections and never says a word.
    test::SilentPrintServer server;
    QVERIFY(server.port() != 0);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), QStringLiteral("127.0.0.1:%1").arg(server.port()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kListPrinters)});
    QVERIFY(child.waitForStarted());
    const bool finished = child.waitForFinished(20000);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    QVERIFY2(finished, "the printer query held the process");
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    // "<printers> <first call ms> <second call ms>"
    const QStringList fields = out.split(u' ', Qt::SkipEmptyParts);
    QVERIFY2(fields.size() == 3, qPrintable(out));
    QCOMPARE(fields.at(0).toInt(), 0);
    QVERIFY2(fields.at(1).toInt() < kPrinterQueryTimeoutMs + 1000, qPrintable(out));
    QVERIFY2(fields.at(2).toInt() < 500, qPrintable(out)); // the stalled query is not waited for again
    QVERIFY(clock.elapsed() < 15000);
}

// The print-to-PDF queue of a running scheduler, or a reason to skip.
int TestPrinting::pdfQueue(QString* why)
{
    const QString scheduler = test::toolOutput(QStringLiteral("lpstat"), {QStringLiteral("-r")}, kToolDeadlineMs);
    if (!scheduler.contains(QLatin1String("scheduler is running"))) {
        *why = QStringLiteral("No CUPS scheduler runs here (tools/start-print-server.sh sets one up).");
        return -1;
    }
    const InstalledPrinters printers = installedPrinters();
    const int queue = int(printers.names.indexOf(QStringLiteral("PDF")));
    if (queue < 0)
        *why = QStringLiteral("The CUPS scheduler has no queue named PDF (tools/start-print-server.sh sets it up).");
    return queue;
}

// The PDF files of finished jobs of the queue.
QStringList TestPrinting::printedFiles()
{
    return test::spoolFiles(kFirstQueueFolder) + test::spoolFiles(kSecondQueueFolder);
}

// Waits for one new file among the queue's output, and for the queue to be empty.
QString TestPrinting::waitForNewFile(const QStringList& before)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        QStringList fresh = printedFiles();
        for (const QString& old : before)
            fresh.removeAll(old);
        if (!fresh.isEmpty() &&
            test::toolOutput(QStringLiteral("lpstat"), {QStringLiteral("-o")}, kToolDeadlineMs).isEmpty())
            return fresh.size() == 1 ? fresh.constFirst() : QStringLiteral("more than one: ") + fresh.join(u',');
        QTest::qWait(250);
    }
    return {};
}

// Pages 2 and 3 of a build with a picture, in two copies: every printed page holds
// exactly the track lines of the same preview page, and none gets the picture, which
// belongs to preview page 1.
void TestPrinting::printsRangeToPdfQueue()
{
    QString why;
    const int queue = pdfQueue(&why);
    if (queue < 0)
        QSKIP(qPrintable(why));

    // 400 lines: 98 on the picture page, 196 on a full page.
    auto w = start(400);
    QVERIFY(w);
    QImage picture(60, 60, QImage::Format_RGB32);
    picture.fill(QColor(20, 20, 70));
    const QString picturePath = m_catalogue->folder() + QStringLiteral("/back.png");
    QVERIFY(picture.save(picturePath));
    w->state().backgroundPicturePath = picturePath;
    w->PreviewClick();
    QTRY_VERIFY(test::isIdle(*w));
    QCOMPARE(w->pages().pageCount(), 3);
    const QStringList page2 = lineTexts(w->pages(), 1);
    const QStringList page3 = lineTexts(w->pages(), 2);
    QCOMPARE(page2.size(), 196);
    QCOMPARE(page3.size(), 400 - 98 - 196);
    w->LastPage1Click();
    w->state().printerIndex = queue;

    const QStringList before = printedFiles();
    int dialogs = 0;
    TPrintForm::setExecHook([&](TPrintForm& form) {
        ++dialogs;
        form.setItemIndex(1);
        form.edtPageFrom->setValue(2);
        form.edtPageTo->setValue(3);
        form.edtCopies->setValue(2);
        form.BitBtn1Click();
        return form.result();
    });
    w->PrintClick();
    QCOMPARE(dialogs, 1);
    QVERIFY2(ui::testing::takeMessages().isEmpty(), "the print run reported a problem");
    QCOMPARE(w->state().pageCount, 3);
    QCOMPARE(w->pages().pageCount(), 3);
    QCOMPARE(w->StaticText2->text(), QStringLiteral("Page 1 of 3"));
    QVERIFY(test::isIdle(*w));
    QVERIFY2(w->windowTitle().startsWith(QStringLiteral("Olvenar CD - Tarnwick ")), qPrintable(w->windowTitle()));

    const QString pdf = waitForNewFile(before);
    QVERIFY2(pdf.endsWith(QLatin1String(".pdf")) && QFileInfo::exists(pdf), qPrintable(pdf));
    // The job carries the report's title, which the queue puts into the file name.
    QVERIFY2(QFileInfo(pdf).fileName().contains(QLatin1String("Tarnwick")), qPrintable(pdf));
    QCOMPARE(test::pdfPageCount(pdf, kToolDeadlineMs), 4);

    auto pageText = [&](int page) {
        return test::pdfText(pdf, {.page = page, .raw = true, .timeoutMs = kToolDeadlineMs}).simplified();
    };
    const QStringList all = lineTexts(w->pages(), 0) + page2 + page3;
    for (int copy = 0; copy < 2; ++copy) {
        const QList<std::pair<QString, QStringList>> printed = {{pageText(1 + copy * 2), page2},
                                                                {pageText(2 + copy * 2), page3}};
        for (const auto& [text, lines] : printed) {
            for (const QString& line : all) {
                const bool belongs = lines.contains(line);
                QVERIFY2(
                    text.contains(line.simplified()) == belongs,
                    qPrintable(QStringLiteral("%1 %2 on the printed page").arg(line, belongs ? "missing" : "wrongly")));
            }
        }
    }

    QTemporaryDir images;
    QVERIFY(images.isValid());
    const QString prefix = images.filePath(QStringLiteral("page"));
    test::runTool(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"), pdf, prefix}, kToolDeadlineMs);
    for (int page = 1; page <= 4; ++page) {
        const QImage printedPage(prefix + QStringLiteral("-%1.png").arg(page));
        QVERIFY(!printedPage.isNull());
        // No dark picture anywhere: the page is white paper with text.
        QVERIFY2(brightness(printedPage, QRectF(0, 0, 297, 297), 30) > 170, qPrintable(QString::number(page)));
    }
}

// OK again, a second Print, or a Preview while a print run lasts start nothing: the
// run prints its pages once and the window ends idle.
void TestPrinting::secondStartDuringRunIsRefused()
{
    QString why;
    const int queue = pdfQueue(&why);
    if (queue < 0)
        QSKIP(qPrintable(why));
    auto w = start(2000);
    QVERIFY(w);
    w->PreviewClick();
    QTRY_VERIFY(test::isIdle(*w));
    const int pages = w->state().pageCount;
    QVERIFY(pages >= 5);
    w->state().printerIndex = queue;

    const QStringList before = printedFiles();
    int dialogs = 0;
    int tries = 0;
    TPrintForm::setExecHook([&](TPrintForm& form) {
        ++dialogs;
        // While the run lays its pages out, press everything that could start another.
        QTimer poke;
        QObject::connect(&poke, &QTimer::timeout, &form, [&] {
            ++tries;
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
            form.BitBtn1Click();
            w->PrintClick();
            w->PreviewClick();
        });
        poke.start(1);
        form.BitBtn1Click();
        poke.stop();
        return form.result();
    });
    w->PrintClick();
    QCOMPARE(dialogs, 1);
    QVERIFY2(tries > 0, "the run gave the window no chance to act");
    QVERIFY(ui::testing::takeMessages().isEmpty());
    QVERIFY(test::isIdle(*w));
    QCOMPARE(w->state().pageCount, pages);

    const QString pdf = waitForNewFile(before);
    QVERIFY2(pdf.endsWith(QLatin1String(".pdf")), qPrintable(pdf));
    QCOMPARE(test::pdfPageCount(pdf, kToolDeadlineMs), pages);
}

// A printer that cannot be used gets a message; there is no beep, and the page count,
// the page shown and the dialog stay as they were.
void TestPrinting::failedPrintChangesNothing()
{
    auto w = start(500);
    QVERIFY(w);
    QVERIFY(RegKey(RegRoot::LocalMachine, kProgramKey).writeBool(QStringLiteral("Beep"), true));
    w->state().beep = true;
    w->PreviewClick();
    QTRY_VERIFY(test::isIdle(*w));
    w->LastPage1Click();
    QCOMPARE(w->QRPreview1->pageNumber(), 3);
    w->state().printerIndex = 9999; // no such entry in the list of printers
    bool stillOpen = false;
    TPrintForm::setExecHook([&](TPrintForm& form) {
        form.BitBtn1Click();
        stillOpen = form.result() != QDialog::Accepted;
        return form.result();
    });
    w->PrintClick();
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().icon, QMessageBox::Critical);
    QCOMPARE(messages.first().text, QStringLiteral("The selected printer is not available."));
    QVERIFY(stillOpen);
    QCOMPARE(w->state().pageCount, 3);
    QCOMPARE(w->QRPreview1->pageNumber(), 3);
    QCOMPARE(w->StaticText2->text(), QStringLiteral("Page 3 of 3"));
    QVERIFY(test::isIdle(*w));
    QVERIFY2(w->windowTitle().startsWith(QStringLiteral("Olvenar CD - Tarnwick ")), qPrintable(w->windowTitle()));
}

// OK in the print dialog with the print server hanging: the window stays live while
// the printer is asked (QPrinter asks the server when it is made), and the user gets a
// message within a few seconds.
void TestPrinting::hungServerBeforeOk()
{
    test::SilentPrintServer server;
    QVERIFY(server.port() != 0);
    const test::ChildResult child =
        test::runSelf(QString::fromLatin1(kPrintThroughServer), test::printServerEnvironment(server.address()), 60000);
    QVERIFY2(child.finished && child.exitCode == 0, child.transcript().constData());
    QVERIFY2(child.said("message: The print server does not answer (no reply within 5 seconds). Nothing was printed."),
             child.transcript().constData());
    QVERIFY2(child.said("pages: 3"), child.transcript().constData());
    QVERIFY2(child.said("live: yes"), child.transcript().constData());
    QVERIFY(server.connections() >= 1);
}

// The server answers until the job is handed over, then hangs: the pages are painted,
// the window stays live, and the user is told that the job was not taken.
void TestPrinting::hungServerAtSubmission()
{
    if (const QString why = test::printQueueMissing(); !why.isEmpty())
        QSKIP(qPrintable(why));
    test::HangingPrintServerProxy proxy;
    QVERIFY(proxy.port() != 0);
    const test::ChildResult child =
        test::runSelf(QString::fromLatin1(kPrintThroughServer), test::printServerEnvironment(proxy.address()), 60000);
    QVERIFY2(child.finished && child.exitCode == 0, child.transcript().constData());
    QVERIFY2(child.said("message: The print server did not take the print job within 5 seconds; it may not be "
                        "printed."),
             child.transcript().constData());
    QVERIFY2(child.said("pages: 3"), child.transcript().constData());
    QVERIFY2(child.said("live: yes"), child.transcript().constData());
    QCOMPARE(proxy.heldSubmissions(), 1);
}

// A print server that never answered: Print says so, rather than that no printer is
// installed, and opens no dialog.
void TestPrinting::silentServerFromStartIsNamed_data()
{
    QTest::addColumn<bool>("running");
    QTest::newRow("server that never answers") << true;
    // Nothing listens: that lists no printers either, which is no proof that none are
    // installed.
    QTest::newRow("server that does not run") << false;
}

void TestPrinting::silentServerFromStartIsNamed()
{
    QFETCH(bool, running);
    QString address;
    std::unique_ptr<test::SilentPrintServer> server;
    if (running) {
        server = std::make_unique<test::SilentPrintServer>();
        QVERIFY(server->port() != 0);
        address = server->address();
    } else {
        const int port = test::unusedPort();
        QVERIFY(port > 0);
        address = QStringLiteral("127.0.0.1:%1").arg(port);
    }
    const test::ChildResult child =
        test::runSelf(QString::fromLatin1(kPrintWithSilentServer), test::printServerEnvironment(address), 60000);
    QVERIFY2(child.finished && child.exitCode == 0, child.transcript().constData());
    QVERIFY2(child.said("message: " + QByteArray(kPrintServerSilent).replace('\n', ' ')),
             child.transcript().constData());
    QVERIFY2(child.said("dialogs: 0"), child.transcript().constData());
}

namespace {
// The child of silentServerFromStartIsNamed: the window starts with the server silent
// and the user asks to print.
int printWithSilentServer()
{
    test::TempSettingsHome home;
    ui::testing::setHeadless(true);
    test::TempCatalogue catalogue(rows(20));
    auto w = test::startMainWindow(catalogue);
    if (!w)
        return 3;
    w->PreviewClick();
    QElapsedTimer wait;
    wait.start();
    while (!test::isIdle(*w) && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ui::testing::takeMessages();
    int dialogs = 0;
    TPrintForm::setExecHook([&](TPrintForm&) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    w->PrintClick();
    for (const ui::Message& m : ui::testing::takeMessages())
        test::childSays(("message: " + QString(m.text).replace(u'\n', u' ')).toUtf8().constData());
    test::childSays(QStringLiteral("dialogs: %1").arg(dialogs).toUtf8().constData());
    std::_Exit(0);
}

// The child of the hung-server tests: a window with a built preview prints all pages
// on the default printer of the server in CUPS_SERVER, and reports the messages, the
// page count afterwards, and whether the window handled its messages at least every
// 100 ms throughout (a generous bound is checked: no stretch of a second or more).
int printThroughServer()
{
    test::TempSettingsHome home;
    ui::testing::setHeadless(true);
    RegKey(RegRoot::LocalMachine, kProgramKey).writeBool(QStringLiteral("Beep"), false);
    test::TempCatalogue catalogue(rows(450));
    auto w = test::startMainWindow(catalogue);
    if (!w)
        return 3;
    w->PreviewClick();
    QElapsedTimer wait;
    wait.start();
    while (!test::isIdle(*w) && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    w->state().printerIndex = -1; // the default printer, whatever the start found
    ui::testing::takeMessages();

    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (sinceTick.isValid())
            longest = std::max(longest, sinceTick.elapsed());
        sinceTick.start();
    });
    TPrintForm::setExecHook([&](TPrintForm& form) {
        ticker.start(10);
        form.BitBtn1Click();
        ticker.stop();
        return form.result();
    });
    w->PrintClick();
    for (const ui::Message& m : ui::testing::takeMessages())
        test::childSays(("message: " + m.text).toUtf8().constData());
    test::childSays(QStringLiteral("pages: %1").arg(w->state().pageCount).toUtf8().constData());
    test::childSays(QStringLiteral("longest: %1").arg(longest).toUtf8().constData());
    test::childSays(longest < 1000 ? "live: yes" : "live: no");
    // A thread of the run may still wait inside the print system: leave at once.
    std::_Exit(0);
}
} // namespace

// The printer chosen in the printer selection is the one the next print goes to: the
// second queue, not the default one.
void TestPrinting::printsOnThePrinterChosenInTheSelection()
{
    if (!QPrinterInfo::availablePrinterNames().contains(QStringLiteral("PDF-Second")))
        QSKIP("The queue PDF-Second is missing: run tools/start-print-server.sh");
    auto w = start(30);
    QVERIFY(w);
    w->PreviewClick();
    QTRY_VERIFY(test::isIdle(*w));
    QCOMPARE(w->StaticText6->text(), QStringLiteral("PDF")); // the default printer at start

    ui::ModalHook<TPrinterSelect>::hook() = [](TPrinterSelect& form) {
        const QList<QListWidgetItem*> second =
            form.AllPrinters->findItems(QStringLiteral("PDF-Second"), Qt::MatchExactly);
        if (second.size() == 1)
            form.AllPrinters->setCurrentItem(second.first());
        form.BitBtn1->click();
        return form.result();
    };
    w->Setup->click();
    ui::ModalHook<TPrinterSelect>::hook() = nullptr;
    QCOMPARE(w->StaticText6->text(), QStringLiteral(" PDF-Second"));
    QCOMPARE(QPrinterInfo::availablePrinterNames().value(w->state().printerIndex), QStringLiteral("PDF-Second"));
    QCOMPARE(RegKey(RegRoot::LocalMachine, kProgramKey).readInteger(QStringLiteral("Printer")),
             std::optional<qint32>(w->state().printerIndex));

    const QStringList before = printedFiles();
    TPrintForm::setExecHook([](TPrintForm& form) {
        form.BitBtn1Click();
        return form.result();
    });
    w->PrintClick();
    QVERIFY2(ui::testing::takeMessages().isEmpty(), "the print run reported a problem");
    const QString pdf = waitForNewFile(before);
    QVERIFY2(pdf.startsWith(kSecondQueueFolder + u'/'), qPrintable(pdf));
}

int main(int argc, char* argv[])
{
    if (argc > 1 && qstrcmp(argv[1], kPrintWithSilentServer) == 0) {
        QApplication app(argc, argv);
        return printWithSilentServer();
    }
    if (argc > 1 && qstrcmp(argv[1], kPrintThroughServer) == 0) {
        QApplication app(argc, argv);
        return printThroughServer();
    }
    if (argc > 1 && qstrcmp(argv[1], kListPrinters) == 0) {
        // The child of silentPrintServerMeansNoPrinter: asks twice and reports.
        QGuiApplication app(argc, argv);
        QElapsedTimer clock;
        clock.start();
        const InstalledPrinters printers = installedPrinters();
        const qint64 first = clock.restart();
        installedPrinters();
        const qint64 second = clock.elapsed();
        std::printf("%d %lld %lld\n", int(printers.names.size()), qint64(first), qint64(second));
        std::fflush(stdout);
        // The stalled query's thread still waits inside the print system: leave at once.
        std::_Exit(0);
    }
    QApplication app(argc, argv);
    TestPrinting test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_printing.moc"
