// The printer side of a print run when the print server is gone.
#include "report/PrintRun.h"

#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tarnwick;

class TestPrintRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void stoppedServerIsNamed_data();
    void stoppedServerIsNamed();
    void paperForTheQueue_data();
    void paperForTheQueue();
};

// Registers QueuePapers with the meta-type system so addColumn and QFETCH can carry it as a test
// column.
Q_DECLARE_METATYPE(tarnwick::QueuePapers)

void TestPrintRun::initTestCase()
{
    // A port that nothing listens on: a print server that does not run. Set before
    // anything asks the print system, which reads it once.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // Without a socket no free port can be found, so the whole test run stops here.
    QVERIFY(probe >= 0);
    // A zeroed address leaves the port at 0, so bind lets the kernel pick a free loopback port,
    // which getsockname then reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname takes the buffer size in and writes the real size back, so this must be a
    // variable.
    socklen_t length = sizeof address;
    const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(probe);
    QVERIFY(bound);
    const quint16 port = ntohs(address.sin_port);
    qputenv("CUPS_SERVER", QByteArrayLiteral("127.0.0.1:") + QByteArray::number(port));
    // Every later test assumes the server is unreachable, so this check guards that precondition.
    QVERIFY(!printServerTakesConnections());
}

void TestPrintRun::stoppedServerIsNamed_data()
{
    QTest::addColumn<int>("printerIndex");
    // -1 stands for the default printer, 0 for the first printer of the list.
    QTest::newRow("default printer") << -1;
    QTest::newRow("a printer of the list") << 0;
}

void TestPrintRun::stoppedServerIsNamed()
{
    QFETCH(int, printerIndex);
    PrinterSession session;
    QString error;
    // open must fail here and fill the error text that is checked next.
    QVERIFY(!session.open(printerIndex, 297, 210, QStringLiteral("MP3-CD Tarnwick"), &error));
    QCOMPARE(error, QStringLiteral("The print server does not run or does not answer, so the printer cannot be "
                                   "reached. Nothing was printed."));
    // A failed open still leaves the session in the Done phase.
    QCOMPARE(session.phase(), PrinterSession::Phase::Done);
}

// The paper a job asks for: the queue's own paper of the page's size (its sizes are
// whole points), else the exact size where the queue takes custom sizes, else the
// paper it will print on, said so.
void TestPrintRun::paperForTheQueue_data()
{
    QTest::addColumn<QSizeF>("pageMm"); // as the page stands: landscape
    QTest::addColumn<QueuePapers>("offered");
    QTest::addColumn<QByteArray>("media");
    QTest::addColumn<QByteArray>("pageSize");
    QTest::addColumn<bool>("exact");

    // The queue's papers as a PPD in whole points gives them.
    const QueuePaper a4{"iso_a4_210x297mm", QStringLiteral("A4"), QSizeF(209.9, 297.04)};
    const QueuePaper a5{"iso_a5_148x210mm", QStringLiteral("A5"), QSizeF(148.52, 209.9)};
    const QueuePaper b4{"iso_b4_250x353mm", QStringLiteral("B4 (ISO)"), QSizeF(249.77, 352.78)};
    const QueuePaper letter{"na_letter_8.5x11in", QStringLiteral("US Letter"), QSizeF(215.9, 279.4)};
    const QueuePaper executive{"na_executive_7.25x10.5in", QStringLiteral("Executive"), QSizeF(184.15, 266.7)};
    QueuePapers custom;
    custom.named = {a4, a5, b4, letter, executive};
    custom.takesCustomSizes = true;
    custom.smallestCustomMm = QSizeF(12.7, 12.7);
    custom.largestCustomMm = QSizeF(3527.78, 3527.78);
    custom.defaultPaper = a4;
    // fixed differs from custom only in refusing custom sizes.
    QueuePapers fixed = custom;
    fixed.takesCustomSizes = false;
    QueuePapers smallCustom = custom;
    // The 220 x 300 mm limit is too small for a 431.8 x 279.4 mm page, so that page cannot go on a
    // custom size.
    smallCustom.largestCustomMm = QSizeF(220, 300);

    // The page is landscape, but A4 is listed portrait, so a match ignores orientation; a queue's
    // own paper leaves pageSize empty.
    QTest::newRow("A4: the queue's own") << QSizeF(297, 210) << custom << QByteArray("iso_a4_210x297mm") << QByteArray()
                                         << true;
    QTest::newRow("Letter: the queue's own")
        << QSizeF(279.4, 215.9) << custom << QByteArray("na_letter_8.5x11in") << QByteArray() << true;
    // 254 x 190.5 mm is far from Executive's 266.7 x 184.15, so the exact size is asked for, short
    // side first.
    QTest::newRow("Executive of 7.5 x 10 in: custom")
        << QSizeF(254, 190.5) << custom << QByteArray("Custom.190.5x254mm") << QByteArray("Custom.190.5x254mm") << true;
    // 354 against the queue's 352.78 is about 1.2 mm, beyond what counts as the same paper.
    QTest::newRow("B4 1.2 mm longer than the queue's: custom")
        << QSizeF(354, 250) << custom << QByteArray("Custom.250x354mm") << QByteArray("Custom.250x354mm") << true;
    QTest::newRow("A5 0.5 mm narrower than the queue's: custom")
        << QSizeF(210, 148) << custom << QByteArray("Custom.148x210mm") << QByteArray("Custom.148x210mm") << true;
    // Sizes are written as given, with no padding: 98.43, not 98.430.
    QTest::newRow("ENV9, odd millimetres: custom")
        << QSizeF(225.4, 98.43) << custom << QByteArray("Custom.98.43x225.4mm") << QByteArray("Custom.98.43x225.4mm")
        << true;
    // Letter, A4 and B4 all hold 190.5 x 254 mm; Letter has the least area, so it is chosen, and
    // exact turns false.
    QTest::newRow("no custom sizes: the smallest paper that holds it")
        << QSizeF(254, 190.5) << fixed << QByteArray("na_letter_8.5x11in") << QByteArray() << false;
    QTest::newRow("no custom sizes, none holds it: the default paper")
        << QSizeF(431.8, 279.4) << fixed << QByteArray("iso_a4_210x297mm") << QByteArray() << false;
    QTest::newRow("larger than its custom sizes: the default paper")
        << QSizeF(431.8, 279.4) << smallCustom << QByteArray("iso_a4_210x297mm") << QByteArray() << false;
    QueuePapers noDefault = fixed;
    noDefault.defaultPaper = {};
    // Without a default, the largest listed paper, B4, is chosen.
    QTest::newRow("none holds it, no default: the largest paper")
        << QSizeF(431.8, 279.4) << noDefault << QByteArray("iso_b4_250x353mm") << QByteArray() << false;
    // An empty QueuePapers still yields an exact custom size.
    QTest::newRow("a queue that tells nothing: custom")
        << QSizeF(354, 250) << QueuePapers() << QByteArray("Custom.250x354mm") << QByteArray("Custom.250x354mm")
        << true;
}

void TestPrintRun::paperForTheQueue()
{
    QFETCH(QSizeF, pageMm);
    QFETCH(QueuePapers, offered);
    QFETCH(QByteArray, media);
    QFETCH(QByteArray, pageSize);
    QFETCH(bool, exact);
    const JobPaper paper = choosePaper(pageMm, offered);
    QCOMPARE(paper.media, media);
    QCOMPARE(paper.pageSize, pageSize);
    QCOMPARE(paper.exact, exact);
    // In every row the paper printed on is the one asked for.
    QCOMPARE(paper.printsOn.media, media);
}

QTEST_MAIN(TestPrintRun)
#include "tst_printrun.moc"
