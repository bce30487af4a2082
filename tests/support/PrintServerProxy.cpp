#include "support/PrintServerProxy.h"

#include "support/ChildProcess.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tarnwick::test {

bool isJobSubmission(quint16 operation)
{
    return operation == 0x0002 || operation == 0x0005 || operation == 0x0006;
}

namespace {
constexpr qsizetype kMaxHead = 64 * 1024;   // request line and headers
constexpr qsizetype kMaxLine = 1024;        // a chunk-size or trailer line
constexpr std::size_t kMaxConnections = 64; // more wait in the listen queue
constexpr std::size_t kReadSize = 16 * 1024;

// Follows the requests in what a client sends, one after another on a keep-alive connection:
// request line and headers up to the blank line, then a body of Content-Length bytes or in
// chunks. An IPP request is kept back until the first four bytes of its body (version,
// operation-id) tell its operation; a body too short for that goes through as it is.
class RequestStream {
public:
    enum class Verdict { More, Hold, Broken };
    // Asked once per request: with its operation, or nullopt when it is not an IPP request.
    // True holds the request.
    using Decide = std::function<bool(std::optional<quint16>)>;

    // Parses the buffer on from where the last call stopped.
    Verdict parse(const QByteArray& in, const Decide& decide);
    // Where the request being parsed begins in the buffer.
    qsizetype requestStart() const { return m_start; }
    // How many leading bytes of the buffer belong to requests that may go on.
    qsizetype passable() const { return m_undecided ? m_start : m_pos; }
    // The first n bytes were taken out of the buffer.
    void consumed(qsizetype n)
    {
        m_start = std::max<qsizetype>(0, m_start - n);
        m_pos -= n;
    }

private:
    enum class Phase { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer };
    void readHead(const QByteArray& head);
    bool takeBody(const QByteArray& in);
    void endRequest();

    Phase m_phase = Phase::Head;
    qsizetype m_start = 0;    // where the current request begins in the buffer
    qsizetype m_pos = 0;      // how far the buffer is parsed
    qint64 m_left = 0;        // bytes of the body or chunk still to come
    bool m_undecided = false; // an IPP request whose operation is not known yet
    QByteArray m_ipp;         // its first body bytes, up to 4
};

RequestStream::Verdict RequestStream::parse(const QByteArray& in, const Decide& decide)
{
    // Every pass moves m_pos on or returns, so the loop ends with the buffer.
    while (m_pos < in.size()) {
        switch (m_phase) {
        case Phase::Head: {
            const qsizetype end = in.indexOf("\r\n\r\n", m_pos);
            if (end < 0)
                return in.size() - m_pos > kMaxHead ? Verdict::Broken : Verdict::More;
            readHead(in.mid(m_pos, end - m_pos));
            m_pos = end + 4;
            if (!m_undecided && decide(std::nullopt))
                return Verdict::Hold;
            if (m_phase == Phase::Head)
                endRequest();
            break;
        }
        case Phase::Body:
        case Phase::ChunkData:
            if (takeBody(in) && decide(quint16(uchar(m_ipp[2]) << 8 | uchar(m_ipp[3]))))
                return Verdict::Hold;
            if (m_left == 0) {
                if (m_phase == Phase::Body)
                    endRequest();
                else
                    m_phase = Phase::ChunkEnd;
            }
            break;
        case Phase::ChunkEnd:
            if (in.size() - m_pos < 2)
                return Verdict::More;
            m_pos += 2;
            m_phase = Phase::ChunkSize;
            break;
        case Phase::ChunkSize:
        case Phase::Trailer: {
            const qsizetype eol = in.indexOf("\r\n", m_pos);
            if (eol < 0)
                return in.size() - m_pos > kMaxLine ? Verdict::Broken : Verdict::More;
            const QByteArray line = in.mid(m_pos, eol - m_pos);
            m_pos = eol + 2;
            if (m_phase == Phase::Trailer) {
                if (line.isEmpty())
                    endRequest();
                break;
            }
            const qsizetype extension = line.indexOf(';'); // chunk-size [; extension]
            bool ok = false;
            m_left = (extension < 0 ? line : line.left(extension)).trimmed().toLongLong(&ok, 16);
            if (!ok || m_left < 0)
                return Verdict::Broken;
            m_phase = m_left == 0 ? Phase::Trailer : Phase::ChunkData;
            break;
        }
        }
    }
    return Verdict::More;
}

void RequestStream::readHead(const QByteArray& head)
{
    qint64 length = 0;
    bool chunked = false;
    bool ipp = false;
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed().toLower();
        if (name == "content-length")
            length = value.toLongLong();
        else if (name == "transfer-encoding")
            chunked = value.contains("chunked");
        else if (name == "content-type")
            ipp = value.startsWith("application/ipp");
    }
    m_left = chunked ? 0 : std::max<qint64>(0, length);
    m_phase = chunked ? Phase::ChunkSize : m_left > 0 ? Phase::Body : Phase::Head;
    m_undecided = head.startsWith("POST ") && ipp && m_phase != Phase::Head;
}

// Takes the body bytes at hand; true when they complete the operation of an IPP request.
bool RequestStream::takeBody(const QByteArray& in)
{
    const qsizetype n = qsizetype(std::min<qint64>(m_left, in.size() - m_pos));
    if (m_undecided)
        m_ipp.append(in.mid(m_pos, std::min<qsizetype>(n, 4 - m_ipp.size())));
    m_pos += n;
    m_left -= n;
    if (!m_undecided || m_ipp.size() < 4)
        return false;
    m_undecided = false;
    return true;
}

void RequestStream::endRequest()
{
    m_phase = Phase::Head;
    m_undecided = false;
    m_ipp.clear();
    m_start = m_pos;
}

// Sends what the socket takes now; false when the peer is gone.
bool sendSome(int fd, QByteArray& pending)
{
    if (pending.isEmpty())
        return true;
    const ssize_t n = ::send(fd, pending.constData(), std::size_t(pending.size()), MSG_NOSIGNAL);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    pending.remove(0, qsizetype(n));
    return true;
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}
} // namespace

// The thread behind both servers: a listening socket on 127.0.0.1, and per client the
// scheduler's connection it is passed on to. What a held client sends is read and dropped.
class LoopbackPrintServer {
public:
    // scheduler empty: a silent server.
    explicit LoopbackPrintServer(const QString& scheduler);
    ~LoopbackPrintServer();

    quint16 port() const { return m_port; }
    std::atomic<bool> holdEverything{false};

    int connections() const
    {
        const std::lock_guard lock(m_mutex);
        return m_connectionCount;
    }
    int heldSubmissions() const
    {
        const std::lock_guard lock(m_mutex);
        return m_heldSubmissions;
    }
    int heldRequests() const
    {
        const std::lock_guard lock(m_mutex);
        return m_heldRequests;
    }
    QList<quint16> operations() const
    {
        const std::lock_guard lock(m_mutex);
        return m_operations;
    }
    bool waitForHeld(int count, int timeoutMs) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_heldRequests >= count; });
    }

private:
    struct Connection {
        int client = -1;
        int server = -1; // -1 when silent, or after the scheduler closed it
        bool held = false;
        QByteArray fromClient; // not decided yet
        QByteArray toServer;
        QByteArray toClient;
        RequestStream requests;
    };
    void run();
    void accept();
    bool serve(Connection& c, short clientEvents, short serverEvents);
    bool decide(std::optional<quint16> operation);
    int connectToScheduler() const;

    bool m_silent = true;
    QByteArray m_unixPath;
    quint16 m_schedulerPort = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    quint16 m_port = 0;
    std::list<Connection> m_open; // the thread's own

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    int m_connectionCount = 0;
    int m_heldSubmissions = 0;
    int m_heldRequests = 0;
    QList<quint16> m_operations;
    std::thread m_thread;
};

LoopbackPrintServer::LoopbackPrintServer(const QString& scheduler)
{
    m_silent = scheduler.isEmpty();
    if (scheduler.startsWith(u'/')) {
        m_unixPath = scheduler.toLocal8Bit();
        if (m_unixPath.size() >= qsizetype(sizeof(sockaddr_un::sun_path)))
            return;
    } else if (!m_silent) {
        const qsizetype colon = scheduler.lastIndexOf(u':');
        const QString host = scheduler.left(colon);
        bool ok = false;
        m_schedulerPort = colon > 0 ? scheduler.mid(colon + 1).toUShort(&ok) : 0;
        if (!ok || m_schedulerPort == 0 || (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost")))
            return; // loopback only
    }

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listen, 64) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        closeFd(m_listen);
        return;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

LoopbackPrintServer::~LoopbackPrintServer()
{
    if (m_thread.joinable()) {
        const char stop = 's';
        while (::write(m_wake[1], &stop, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    closeFd(m_wake[0]);
    closeFd(m_wake[1]);
}

void LoopbackPrintServer::run()
{
    std::vector<pollfd> fds;
    for (;;) {
        fds.clear();
        fds.push_back({m_wake[0], POLLIN, 0});
        fds.push_back({m_open.size() < kMaxConnections ? m_listen : -1, POLLIN, 0});
        for (const Connection& c : m_open) {
            // Read from one side only while what came from it has gone on to the other.
            fds.push_back(
                {c.client, short((c.toServer.isEmpty() ? POLLIN : 0) | (c.toClient.isEmpty() ? 0 : POLLOUT)), 0});
            fds.push_back(
                {c.server, short((c.toClient.isEmpty() ? POLLIN : 0) | (c.toServer.isEmpty() ? 0 : POLLOUT)), 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents != 0)
            break; // told to stop
        std::size_t i = 2;
        for (auto it = m_open.begin(); it != m_open.end(); i += 2) {
            if (serve(*it, fds[i].revents, fds[i + 1].revents)) {
                ++it;
            } else {
                closeFd(it->client);
                closeFd(it->server);
                it = m_open.erase(it);
            }
        }
        if (fds[1].revents & POLLIN)
            accept();
    }
    for (Connection& c : m_open) {
        closeFd(c.client);
        closeFd(c.server);
    }
    m_open.clear();
    closeFd(m_listen);
}

void LoopbackPrintServer::accept()
{
    Connection c;
    c.client = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (c.client < 0)
        return;
    c.held = m_silent;
    if (!m_silent) {
        c.server = connectToScheduler();
        if (c.server < 0) {
            closeFd(c.client); // the client sees the connection close: no scheduler, no hang
            return;
        }
    }
    {
        const std::lock_guard lock(m_mutex);
        ++m_connectionCount;
    }
    m_open.push_back(std::move(c));
}

// One round of poll results for a connection; false when it is over.
bool LoopbackPrintServer::serve(Connection& c, short clientEvents, short serverEvents)
{
    char buffer[kReadSize];
    if (clientEvents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = ::recv(c.client, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false; // the client went away
        if (n > 0 && !c.held) {
            c.fromClient.append(buffer, qsizetype(n));
            switch (c.requests.parse(c.fromClient, [this](std::optional<quint16> op) { return decide(op); })) {
            case RequestStream::Verdict::Broken: return false;
            case RequestStream::Verdict::Hold:
                // The requests before this one still go on; this one and all after it never
                // reach the scheduler.
                c.held = true;
                c.toServer.append(c.fromClient.left(c.requests.requestStart()));
                c.fromClient.clear();
                break;
            case RequestStream::Verdict::More: {
                const qsizetype passable = c.requests.passable();
                c.toServer.append(c.fromClient.left(passable));
                c.fromClient.remove(0, passable);
                c.requests.consumed(passable);
                break;
            }
            }
        }
    }
    if (c.server >= 0 && (serverEvents & (POLLIN | POLLHUP | POLLERR))) {
        const ssize_t n = ::recv(c.server, buffer, sizeof buffer, 0);
        if (n > 0)
            c.toClient.append(buffer, qsizetype(n));
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            closeFd(c.server); // what it sent still goes to the client, then the connection ends
    }
    if (!sendSome(c.client, c.toClient) || (c.server >= 0 && !sendSome(c.server, c.toServer)))
        return false;
    return c.held || c.server >= 0 || !c.toClient.isEmpty();
}

bool LoopbackPrintServer::decide(std::optional<quint16> operation)
{
    const bool submission = operation && isJobSubmission(*operation);
    const bool hold = submission || holdEverything;
    const std::lock_guard lock(m_mutex);
    if (operation)
        m_operations.append(*operation);
    if (hold) {
        ++m_heldRequests;
        m_heldSubmissions += submission ? 1 : 0;
        m_changed.notify_all();
    }
    return hold;
}

int LoopbackPrintServer::connectToScheduler() const
{
    int fd = -1;
    int result = -1;
    if (!m_unixPath.isEmpty()) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, m_unixPath.constData(), std::size_t(m_unixPath.size()));
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0)
            result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_schedulerPort);
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0)
            result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // A local connect is done or refused at once; afterwards the socket must not block.
    if (result != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        closeFd(fd);
        return -1;
    }
    return fd;
}

SilentPrintServer::SilentPrintServer() : m_server(std::make_unique<LoopbackPrintServer>(QString())) {}
SilentPrintServer::~SilentPrintServer() = default;
quint16 SilentPrintServer::port() const
{
    return m_server->port();
}
QString SilentPrintServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}
int SilentPrintServer::connections() const
{
    return m_server->connections();
}

HangingPrintServerProxy::HangingPrintServerProxy(const QString& scheduler)
    : m_server(std::make_unique<LoopbackPrintServer>(scheduler))
{
}
HangingPrintServerProxy::~HangingPrintServerProxy() = default;
quint16 HangingPrintServerProxy::port() const
{
    return m_server->port();
}
QString HangingPrintServerProxy::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}
void HangingPrintServerProxy::setHoldEverything(bool hold)
{
    m_server->holdEverything = hold;
}
int HangingPrintServerProxy::connections() const
{
    return m_server->connections();
}
int HangingPrintServerProxy::heldSubmissions() const
{
    return m_server->heldSubmissions();
}
int HangingPrintServerProxy::heldRequests() const
{
    return m_server->heldRequests();
}
QList<quint16> HangingPrintServerProxy::operations() const
{
    return m_server->operations();
}
bool HangingPrintServerProxy::waitForHeld(int count, int timeoutMs) const
{
    return m_server->waitForHeld(count, timeoutMs);
}

int unusedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

QString printQueueMissing(const QString& queue)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("CUPS_SERVER"));
    const ChildResult lpstat = runWithDeadline(
        QStringLiteral("lpstat"), {QStringLiteral("-h"), QStringLiteral("127.0.0.1:631"), QStringLiteral("-p"), queue},
        environment, 10000);
    const QString setUp = QStringLiteral(" (tools/start-print-server.sh sets one up)");
    if (!lpstat.started)
        return QStringLiteral("lpstat cannot be run: the CUPS client tools are missing");
    if (!lpstat.finished)
        return QStringLiteral("The CUPS scheduler on 127.0.0.1:631 did not answer lpstat in 10 s");
    if (lpstat.exitCode != 0)
        return QStringLiteral("No CUPS scheduler with a queue named %1 answers on 127.0.0.1:631").arg(queue) + setUp +
               QStringLiteral(": ") + QString::fromLocal8Bit(lpstat.errors).trimmed();
    return {};
}

} // namespace tarnwick::test
