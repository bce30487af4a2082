// The print servers that hang, tried with real clients against the real scheduler: the CUPS
// command-line tools, hand-made HTTP/IPP requests, and Qt in a child process.
#include "support/ChildProcess.h"
#include "support/PrintServerProxy.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

using namespace tarnwick;

namespace {
// The first argument that makes main run as a child in place of the tests; runSelf passes it and
// main compares it with argv[1].
constexpr const char* kListPrinters = "--list-printers";
constexpr const char* kPrintOnePage = "--print-one-page";

// IPP operation-ids, written as two bytes after the version by ippRequest and compared with the
// list of operations the proxy recorded.
constexpr quint16 kGetPrinterAttributes = 0x000B;
constexpr quint16 kPrintJob = 0x0002;
constexpr quint16 kCreateJob = 0x0005;
constexpr quint16 kSendDocument = 0x0006;

// Long enough for a client that is not held to be done; a held one is killed after it.
constexpr int kHangMs = 3000;

// Drops CUPS_SERVER so the environment the tests run in names no other server besides the one
// given with -h.
QProcessEnvironment plainEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("CUPS_SERVER"));
    return environment;
}

// An IPP request for the PDF queue: operation attributes only, no document.
QByteArray ippRequest(quint16 operation)
{
    QByteArray body;
    // Appends a value as two bytes, high byte first; bits above 16 are lost. For example, 0x000B
    // appends 00 0B, and the name "printer-uri" appends 00 0B before its 11 bytes.
    const auto number = [&](qsizetype value) { body.append(char(value >> 8 & 0xff)).append(char(value & 0xff)); };
    // Each attribute is written as its tag byte, name length, name, value length and value. The
    // built body comes to 154 bytes: 9 bytes of header, then attributes of 28, 34, 44 and 38
    // bytes, then the end tag.
    const auto attribute = [&](char tag, const QByteArray& name, const QByteArray& value) {
        body.append(tag);
        number(name.size());
        body.append(name);
        number(value.size());
        body.append(value);
    };
    body.append('\x02').append('\x00'); // version 2.0
    number(operation);
    body.append(QByteArray("\0\0\0\x07", 4)); // request-id
    body.append('\x01');                      // operation attributes
    attribute('\x47', "attributes-charset", "utf-8");
    attribute('\x48', "attributes-natural-language", "en");
    attribute('\x45', "printer-uri", "ipp://localhost/printers/PDF");
    attribute('\x42', "requesting-user-name", "tarnwick-test");
    body.append('\x03'); // end of attributes
    return body;
}

// Length sends the body under Content-Length. Chunked sends it as one chunk. SmallChunks sends it
// in chunks of 3 bytes.
enum class Framing { Length, Chunked, SmallChunks };

QByteArray httpPost(const QByteArray& body, Framing framing)
{
    // The head has no blank line yet; each framing below adds its own header and the blank line.
    QByteArray request = "POST /printers/PDF HTTP/1.1\r\nHost: localhost:631\r\nContent-Type: application/ipp\r\n";
    if (framing == Framing::Length)
        return request + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    request += "Transfer-Encoding: chunked\r\n\r\n";
    // Chunks of 3 bytes split the version and operation-id over two chunks.
    const qsizetype size = framing == Framing::SmallChunks ? 3 : body.size();
    for (qsizetype at = 0; at < body.size(); at += size) {
        const QByteArray chunk = body.mid(at, size);
        // Chunk sizes are in hex. Only the first chunk carries the extension ";x=y", which a
        // reader of the chunk framing has to skip.
        request += QByteArray::number(chunk.size(), 16) + (at == 0 ? ";x=y" : "") + "\r\n" + chunk + "\r\n";
    }
    // A zero-size chunk with no trailers ends the body. An empty body would send only this.
    return request + "0\r\n\r\n";
}

// A connection to 127.0.0.1:port with Nagle off, so that single bytes leave one by one.
class Connection {
public:
    // When connect or TCP_NODELAY fails the socket is closed and m_fd becomes -1. A failed
    // socket() already gives -1, so callers only need to check that fd() is at least 0.
    explicit Connection(quint16 port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const int on = 1;
        if (m_fd >= 0 && (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                          ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Connection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Copies are deleted because the object owns the descriptor and its destructor closes it; two
    // copies would close the same descriptor twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// When byteByByte is true, each byte goes in its own send call. Otherwise all the data goes in one
// call. A short send is not retried; it counts as failure. MSG_NOSIGNAL turns a closed peer into
// an error instead of a SIGPIPE. Empty data sends nothing and returns true.
bool sendAll(int fd, const QByteArray& data, bool byteByByte)
{
    const qsizetype step = byteByByte ? 1 : data.size();
    for (qsizetype at = 0; at < data.size(); at += step) {
        const qsizetype n = std::min(step, data.size() - at);
        if (::send(fd, data.constData() + at, std::size_t(n), MSG_NOSIGNAL) != n)
            return false;
    }
    return true;
}

// Reads one whole response (the scheduler gives them with Content-Length) and returns its
// status line; empty when nothing more came for quietMs.
QByteArray readResponse(int fd, int quietMs)
{
    QByteArray received;
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        // The header ends at the first blank line. Until it has come, the loop only reads more.
        const qsizetype head = received.indexOf("\r\n\r\n");
        if (head >= 0) {
            // The match runs only on the header, and the pattern needs a line break in front, so
            // the status line itself can never match.
            const QRegularExpressionMatch length = QRegularExpression(QStringLiteral("\r\nContent-Length: *(\\d+)"),
                                                                      QRegularExpression::CaseInsensitiveOption)
                                                       .match(QString::fromLatin1(received.left(head)));
            // This text is never a status line, so a compare against "HTTP/1.1 200 OK" fails and
            // shows the header that came.
            if (!length.hasMatch())
                return "no Content-Length in: " + received.left(head);
            // The response is whole once the bytes after the blank line reach the length; any
            // bytes past the body are dropped with received.
            if (received.size() >= head + 4 + length.captured(1).toLongLong())
                return received.left(received.indexOf("\r\n"));
        }
        char buffer[4096];
        // The wait of quietMs starts again for each read, so a response that keeps coming may take
        // longer than quietMs in all. A timeout or a poll error gives an empty result.
        if (::poll(&p, 1, quietMs) <= 0)
            return {};
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // A return of 0 means the peer closed, and a negative one an error; both give an empty
        // result, as a silence would.
        if (n <= 0)
            return {};
        received.append(buffer, qsizetype(n));
    }
}
} // namespace

// Tests that need the scheduler skip with m_missing. The silent-server test and the unused-port
// test run without it.
class TestPrintServerProxy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void lpstatAnswersThroughProxy_data();
    void lpstatAnswersThroughProxy();
    void lpHangsAtJobSubmission();
    void silentServerHoldsEvenTheQuery();
    void holdEverythingHoldsQueriesUntilSwitchedOff();
    void followsRequestsOnKeepAliveConnection_data();
    void followsRequestsOnKeepAliveConnection();
    void closingEndsTheClientsWait_data();
    void closingEndsTheClientsWait();
    void qtListsPrintersThroughProxy();
    void qtPrintHangsAtPainterEnd();
    void unusedPortRefusesConnections();

private:
    QString m_missing; // why the tests that need the scheduler cannot run; empty when they can
    QTemporaryDir m_dir;
    // The text file that lp submits to the queue PDF.
    QString m_file;
};

void TestPrintServerProxy::initTestCase()
{
    // The missing scheduler is recorded instead of skipped here, so the tests that need no
    // scheduler still run.
    m_missing = test::printQueueMissing();
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("page.txt"));
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("One line that never reaches the printer.\n");
}

void TestPrintServerProxy::lpstatAnswersThroughProxy_data()
{
    QTest::addColumn<QString>("scheduler");
    QTest::newRow("tcp") << QStringLiteral("127.0.0.1:631");
    QTest::newRow("unix socket") << QStringLiteral("/run/cups/cups.sock");
}

// The proxy forwards to the scheduler named in the data row, either as host:port or as a path to
// its Unix socket.
void TestPrintServerProxy::lpstatAnswersThroughProxy()
{
    QFETCH(QString, scheduler);
    if (!m_missing.isEmpty())
        QSKIP(qPrintable(m_missing));
    // Only a scheduler given as a path is checked for existence; the TCP address is tried as it
    // is.
    if (scheduler.startsWith(u'/') && !QFile::exists(scheduler))
        QSKIP(qPrintable(QStringLiteral("The scheduler has no socket at %1").arg(scheduler)));
    test::HangingPrintServerProxy proxy(scheduler);
    QVERIFY(proxy.port() != 0);
    const test::ChildResult lpstat = test::runWithDeadline(
        QStringLiteral("lpstat"), {QStringLiteral("-h"), proxy.address(), QStringLiteral("-p"), QStringLiteral("PDF")},
        plainEnvironment(), 20000);
    QVERIFY2(lpstat.finished, "lpstat was held");
    QVERIFY2(lpstat.exitCode == 0, lpstat.errors.constData());
    QVERIFY2(lpstat.output.startsWith("printer PDF "), lpstat.output.constData());
    QVERIFY(proxy.connections() >= 1);
    QVERIFY(!proxy.operations().isEmpty()); // it went through the proxy
    // A query alone must never be held, so the proxy counts no held request.
    QCOMPARE(proxy.heldRequests(), 0);
}

void TestPrintServerProxy::lpHangsAtJobSubmission()
{
    if (!m_missing.isEmpty())
        QSKIP(qPrintable(m_missing));
    test::HangingPrintServerProxy proxy;
    QVERIFY(proxy.port() != 0);
    const test::ChildResult lp = test::runWithDeadline(
        QStringLiteral("lp"),
        {QStringLiteral("-h"), proxy.address(), QStringLiteral("-d"), QStringLiteral("PDF"), m_file},
        plainEnvironment(), kHangMs);
    QVERIFY2(lp.started, lp.errors.constData());
    QVERIFY2(!lp.finished, lp.transcript().constData());
    QCOMPARE(proxy.heldSubmissions(), 1);
    QCOMPARE(proxy.heldRequests(), 1);
    // lp asks about the queue first; that passes, then its Create-Job is held.
    const QList<quint16> operations = proxy.operations();
    QVERIFY(operations.size() >= 2);
    QCOMPARE(operations.last(), kCreateJob);
    QCOMPARE(operations.count(kCreateJob), 1);
}

// A server that never answers holds even lpstat's query, so this test needs no scheduler behind
// it.
void TestPrintServerProxy::silentServerHoldsEvenTheQuery()
{
    test::SilentPrintServer server;
    QVERIFY(server.port() != 0);
    const test::ChildResult lpstat = test::runWithDeadline(
        QStringLiteral("lpstat"), {QStringLiteral("-h"), server.address(), QStringLiteral("-p"), QStringLiteral("PDF")},
        plainEnvironment(), kHangMs);
    // If lpstat does not start there is nothing to hold, so the test is skipped instead of failed.
    if (!lpstat.started)
        QSKIP("lpstat cannot be run: the CUPS client tools are missing");
    QVERIFY2(!lpstat.finished, lpstat.transcript().constData());
    QVERIFY(server.connections() >= 1); // it asked this server (and may have tried again)
}

void TestPrintServerProxy::holdEverythingHoldsQueriesUntilSwitchedOff()
{
    if (!m_missing.isEmpty())
        QSKIP(qPrintable(m_missing));
    test::HangingPrintServerProxy proxy;
    QVERIFY(proxy.port() != 0);
    const QStringList arguments{QStringLiteral("-h"), proxy.address(), QStringLiteral("-p"), QStringLiteral("PDF")};
    // With everything held, lpstat's first request is held even though it is no submission.
    proxy.setHoldEverything(true);
    const test::ChildResult held =
        test::runWithDeadline(QStringLiteral("lpstat"), arguments, plainEnvironment(), kHangMs);
    QVERIFY(!held.finished);
    QCOMPARE(proxy.heldRequests(), 1);
    QCOMPARE(proxy.heldSubmissions(), 0);

    proxy.setHoldEverything(false);
    const test::ChildResult answered =
        test::runWithDeadline(QStringLiteral("lpstat"), arguments, plainEnvironment(), 20000);
    QVERIFY2(answered.finished && answered.exitCode == 0, answered.errors.constData());
    QVERIFY2(answered.output.startsWith("printer PDF "), answered.output.constData());
    // The count stays at 1: switching off does not lower it, and the answered run adds no held
    // request.
    QCOMPARE(proxy.heldRequests(), 1);
}

void TestPrintServerProxy::followsRequestsOnKeepAliveConnection_data()
{
    QTest::addColumn<bool>("getFirst");
    QTest::addColumn<Framing>("framing");
    QTest::addColumn<bool>("byteByByte");
    // The IPP operation of the second POST, sent after the first query is answered.
    QTest::addColumn<quint16>("second");
    QTest::addColumn<bool>("held");

    QTest::newRow("length: two queries") << false << Framing::Length << false << kGetPrinterAttributes << false;
    QTest::newRow("length: query, Create-Job") << false << Framing::Length << false << kCreateJob << true;
    // Send-Document is held here even though no Create-Job came before it on this connection.
    QTest::newRow("length, bytes one by one: query, Send-Document")
        << false << Framing::Length << true << kSendDocument << true;
    QTest::newRow("chunked: query, Create-Job") << false << Framing::Chunked << false << kCreateJob << true;
    QTest::newRow("small chunks, bytes one by one: two queries")
        << false << Framing::SmallChunks << true << kGetPrinterAttributes << false;
    QTest::newRow("small chunks, bytes one by one: query, Print-Job")
        << false << Framing::SmallChunks << true << kPrintJob << true;
    QTest::newRow("GET of the PPD first: query, Create-Job") << true << Framing::Length << false << kCreateJob << true;
    QTest::newRow("GET of the PPD first: two queries")
        << true << Framing::Chunked << false << kGetPrinterAttributes << false;
}

// Requests one after another on one keep-alive connection, each sent when the last one is
// answered (the scheduler takes no pipelined requests): each one's operation is found, the
// queries are answered by the scheduler, a job submission is held.
void TestPrintServerProxy::followsRequestsOnKeepAliveConnection()
{
    QFETCH(bool, getFirst);
    QFETCH(Framing, framing);
    QFETCH(bool, byteByByte);
    QFETCH(quint16, second);
    QFETCH(bool, held);
    if (!m_missing.isEmpty())
        QSKIP(qPrintable(m_missing));
    test::HangingPrintServerProxy proxy;
    QVERIFY(proxy.port() != 0);
    // All requests go over this one connection, so the proxy has to find the start of each request
    // after the end of the last one.
    const Connection connection(proxy.port());
    const int fd = connection.fd();
    QVERIFY(fd >= 0);

    if (getFirst) {
        QVERIFY(sendAll(fd, "GET /printers/PDF.ppd HTTP/1.1\r\nHost: localhost:631\r\n\r\n", byteByByte));
        // The GET of the PPD is answered and adds no operation; the list checked below holds the
        // two IPP operations only.
        QCOMPARE(readResponse(fd, 10000), QByteArray("HTTP/1.1 200 OK"));
    }
    QVERIFY(sendAll(fd, httpPost(ippRequest(kGetPrinterAttributes), framing), byteByByte));
    QCOMPARE(readResponse(fd, 10000), QByteArray("HTTP/1.1 200 OK"));
    QVERIFY(sendAll(fd, httpPost(ippRequest(second), framing), byteByByte));
    // A held request stays unanswered: here for a second.
    QCOMPARE(readResponse(fd, held ? 1000 : 10000), held ? QByteArray() : QByteArray("HTTP/1.1 200 OK"));
    // Both requests are recorded, the held one included, in the order they were sent.
    QCOMPARE(proxy.operations(), (QList<quint16>{kGetPrinterAttributes, second}));
    QCOMPARE(proxy.heldSubmissions(), held ? 1 : 0);
    QCOMPARE(proxy.heldRequests(), held ? 1 : 0);
}

void TestPrintServerProxy::closingEndsTheClientsWait_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("proxy holding lp's submission") << false;
    QTest::newRow("silent server holding lpstat") << true;
}

// Destroying a server closes the connections it holds: the client stops waiting and fails.
void TestPrintServerProxy::closingEndsTheClientsWait()
{
    QFETCH(bool, silent);
    if (!m_missing.isEmpty())
        QSKIP(qPrintable(m_missing));
    // The servers are held in unique_ptr so that reset can destroy them while the client still
    // runs.
    std::unique_ptr<test::HangingPrintServerProxy> proxy;
    std::unique_ptr<test::SilentPrintServer> server;
    QProcess client;
    client.setProcessEnvironment(plainEnvironment());
    if (silent) {
        server = std::make_unique<test::SilentPrintServer>();
        client.start(QStringLiteral("lpstat"),
                     {QStringLiteral("-h"), server->address(), QStringLiteral("-p"), QStringLiteral("PDF")});
        QVERIFY(client.waitForStarted());
        // lpstat is held as soon as it has connected, because the silent server answers nothing.
        QTRY_VERIFY_WITH_TIMEOUT(server->connections() >= 1, 10000);
    } else {
        proxy = std::make_unique<test::HangingPrintServerProxy>();
        client.start(QStringLiteral("lp"),
                     {QStringLiteral("-h"), proxy->address(), QStringLiteral("-d"), QStringLiteral("PDF"), m_file});
        QVERIFY(client.waitForStarted());
        // Waits until the proxy holds lp's submission, so the close below hits a client that is
        // waiting.
        QVERIFY(proxy->waitForHeld(1, 10000));
    }
    QVERIFY(!client.waitForFinished(500)); // still waiting
    // Resetting the pointer of the case not taken is a no-op, so both lines can run in every case.
    proxy.reset();
    server.reset();
    const bool finished = client.waitForFinished(20000);
    // A client that still waits is killed, so the failure below does not leave a process behind.
    if (!finished)
        client.kill();
    QVERIFY2(finished, "the client still waits after the server closed");
    QVERIFY(client.exitCode() != 0);
    // Reaps the client after a kill; after a normal end it returns at once.
    client.waitForFinished();
}

void TestPrintServerProxy::qtListsPrintersThroughProxy()
{
    if (!m_missing.isEmpty())
        QSKIP(qPrintable(m_missing));
    test::HangingPrintServerProxy proxy;
    QVERIFY(proxy.port() != 0);
    // The child is this program with kListPrinters, given the environment that
    // printServerEnvironment builds from the proxy's address.
    const test::ChildResult child =
        test::runSelf(QString::fromLatin1(kListPrinters), test::printServerEnvironment(proxy.address()), 30000);
    QVERIFY2(child.finished && child.exitCode == 0, child.errors.constData());
    QVERIFY2(child.said("PDF"), child.output.constData());
    QVERIFY(!proxy.operations().isEmpty());
    QCOMPARE(proxy.heldRequests(), 0);
}

void TestPrintServerProxy::qtPrintHangsAtPainterEnd()
{
    if (!m_missing.isEmpty())
        QSKIP(qPrintable(m_missing));
    test::HangingPrintServerProxy proxy;
    QVERIFY(proxy.port() != 0);
    // Making the printer and drawing the page go through; ending the page submits the job.
    const test::ChildResult child =
        test::runSelf(QString::fromLatin1(kPrintOnePage), test::printServerEnvironment(proxy.address()), 5000);
    QVERIFY2(child.started, child.errors.constData());
    QVERIFY2(!child.finished, child.transcript().constData());
    // "ending page" comes before painter.end(), and "page ended" after it, so the two messages
    // show that the hang is inside painter.end().
    QVERIFY2(child.said("ending page"), child.transcript().constData());
    QVERIFY(!child.said("page ended"));
    QCOMPARE(proxy.heldSubmissions(), 1);
    // The last operation the proxy saw is the held submission.
    QVERIFY(test::isJobSubmission(proxy.operations().last()));
}

// A print server that does not run: a connection to the port is refused at once.
void TestPrintServerProxy::unusedPortRefusesConnections()
{
    const int port = test::unusedPort();
    QVERIFY(port > 0 && port < 65536);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // errno is saved before close, which may change it.
    const int error = errno;
    ::close(fd);
    QCOMPARE(connected, -1);
    QCOMPARE(error, ECONNREFUSED);
}

int main(int argc, char* argv[])
{
    // The child modes are checked before QTest is set up, so a child never runs the tests.
    if (argc > 1 && qstrcmp(argv[1], kListPrinters) == 0) {
        // QPrinterInfo and QPrinter are used under a QGuiApplication.
        QGuiApplication app(argc, argv);
        for (const QString& name : QPrinterInfo::availablePrinterNames())
            test::childSays(name.toUtf8().constData());
        return 0;
    }
    if (argc > 1 && qstrcmp(argv[1], kPrintOnePage) == 0) {
        QGuiApplication app(argc, argv);
        // If there is no printer named PDF, the printer gets another name, and the check below
        // ends the child with its own exit code.
        QPrinter printer(QPrinterInfo::printerInfo(QStringLiteral("PDF")));
        if (printer.printerName() != QLatin1String("PDF")) {
            test::childSays("no printer PDF");
            return 2;
        }
        printer.setDocName(QStringLiteral("tarnwick proxy test"));
        QPainter painter;
        if (!painter.begin(&printer)) {
            test::childSays("cannot begin");
            return 3;
        }
        painter.drawText(QPointF(100, 100), QStringLiteral("One page"));
        test::childSays("ending page");
        painter.end();
        test::childSays("page ended");
        return 0;
    }
    // The tests themselves run under a QCoreApplication; only the child modes use a
    // QGuiApplication.
    QCoreApplication app(argc, argv);
    TestPrintServerProxy test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_printserverproxy.moc"
