#pragma once

// Print servers that hang, for tests that prove the program never freezes on one.
//
// libcups reads CUPS_SERVER when it first connects, so the code under test runs in a child
// process whose environment points at one of these servers:
//
//     test::HangingPrintServerProxy proxy;
//     QVERIFY(proxy.port() != 0);
//     const test::ChildResult child =
//         test::runSelf("--print-one-page", test::printServerEnvironment(proxy.address()), 8000);
//     QCOMPARE(proxy.heldSubmissions(), 1);
//
// (runSelf and printServerEnvironment are in support/ChildProcess.h.) Both servers listen on
// 127.0.0.1 only and run on their own thread, so the test's thread may block meanwhile.

#include <QList>
#include <QString>

#include <memory>

namespace tarnwick::test {

class LoopbackPrintServer;

// The IPP operations that hand a job to the scheduler: Print-Job, Create-Job, Send-Document.
bool isJobSubmission(quint16 operation);

// Takes every connection and never says a word, like a print server that hangs before it
// answers anything: listing printers or making a QPrinter waits on it.
class SilentPrintServer {
public:
    SilentPrintServer();
    ~SilentPrintServer();
    SilentPrintServer(const SilentPrintServer&) = delete;
    SilentPrintServer& operator=(const SilentPrintServer&) = delete;

    quint16 port() const;    // 0 when it could not listen
    QString address() const; // "127.0.0.1:<port>", for CUPS_SERVER or lpstat -h
    int connections() const; // connections taken so far

private:
    std::unique_ptr<LoopbackPrintServer> m_server;
};

// Passes every connection on to the real scheduler, byte for byte both ways, until a client
// sends a request that submits a job. That request, and all the client sends after it, never
// reach the scheduler (no job is made), so no answer comes back: the client's socket stays
// open and the client waits as it would on a server that hangs at submission. Other
// requests, also those before it on the same keep-alive connection, pass through.
//
// Only plain HTTP is understood (no TLS upgrade), which is what libcups speaks to a local
// scheduler. Stops and closes all its sockets when destroyed.
class HangingPrintServerProxy {
public:
    // scheduler: "127.0.0.1:<port>" (or "localhost:<port>") or the path of the scheduler's
    // Unix socket, e.g. "/run/cups/cups.sock".
    explicit HangingPrintServerProxy(const QString& scheduler = QStringLiteral("127.0.0.1:631"));
    ~HangingPrintServerProxy();
    HangingPrintServerProxy(const HangingPrintServerProxy&) = delete;
    HangingPrintServerProxy& operator=(const HangingPrintServerProxy&) = delete;

    quint16 port() const; // 0 when it could not listen or the scheduler address is not local
    QString address() const;

    // From now on also hold every other request (those already passed on are not taken back),
    // or go back to holding job submissions only.
    void setHoldEverything(bool hold);

    int connections() const;
    int heldSubmissions() const;       // job submissions held
    int heldRequests() const;          // all requests held, submissions included
    QList<quint16> operations() const; // IPP operations seen, passed on or held, in order
    // Waits until at least count requests are held; false when timeoutMs ran out first.
    bool waitForHeld(int count, int timeoutMs) const;

private:
    std::unique_ptr<LoopbackPrintServer> m_server;
};

// A local port that nothing listens on: one the system just gave out and took back; -1
// when none could be had. For a print server that does not run.
int unusedPort();

// Empty when the local scheduler (127.0.0.1:631) answers and has the queue, otherwise why
// not, for QSKIP.
QString printQueueMissing(const QString& queue = QStringLiteral("PDF"));

} // namespace tarnwick::test
