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
};

void TestPrintRun::initTestCase()
{
    // A port that nothing listens on: a print server that does not run. Set before
    // anything asks the print system, which reads it once.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(probe >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(probe);
    QVERIFY(bound);
    const quint16 port = ntohs(address.sin_port);
    qputenv("CUPS_SERVER", QByteArrayLiteral("127.0.0.1:") + QByteArray::number(port));
    QVERIFY(!printServerTakesConnections());
}

void TestPrintRun::stoppedServerIsNamed_data()
{
    QTest::addColumn<int>("printerIndex");
    QTest::newRow("default printer") << -1;
    QTest::newRow("a printer of the list") << 0;
}

void TestPrintRun::stoppedServerIsNamed()
{
    QFETCH(int, printerIndex);
    PrinterSession session;
    QString error;
    QVERIFY(!session.open(printerIndex, 297, 210, QStringLiteral("MP3-CD Tarnwick"), &error));
    QCOMPARE(error, QStringLiteral("The print server does not run or does not answer, so the printer cannot be "
                                   "reached. Nothing was printed."));
    QCOMPARE(session.phase(), PrinterSession::Phase::Done);
}

QTEST_MAIN(TestPrintRun)
#include "tst_printrun.moc"
