/*
 * Runs a loopback-only HTTP/1.1 server. One accept thread polls the listening socket together with
 * a wake pipe, gives each connection a slot or refuses it according to which process it comes
 * from, and starts one thread per admitted connection. That thread reads the request head within
 * its bounds and parses it, checks the secret with LoopbackGuard, reads a Content-Length body
 * under a second deadline, and then calls the handler with an HttpResponder. The responder writes
 * whole, head-only or chunked answers. m_connections, guarded by m_mutex, is shared by the accept
 * thread, the connection threads (in admitPeer) and stop(). reapFinished joins and closes finished
 * connections, and stop() shuts down, joins and closes whatever remains.
 */
#include "speechservice/HttpServer.h"

#include "speechservice/LoopbackGuard.h"
#include "speechservice/PeerProcess.h"

#include "platform/foundation/Text.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace speechservice {

// One accepted socket and the thread serving it, held both by m_connections and by that thread.
// The descriptor is closed only after the thread has been joined, by reapFinished or by stop().
struct HttpServer::Connection {
    int fd { -1 };
    std::thread thread;
    // Set by the serving thread as its last step; reapFinished joins and closes only connections
    // that have set it.
    std::atomic<bool> finished { false };
    // The peer's socket, when the kernel's table lists it.
    std::optional<std::uint64_t> inode;
    // True when the peer socket was found among the application process's open files, either at
    // accept or later in admitPeer. Such connections do not count toward the slots left to other
    // processes.
    bool fromApplication { false };
    // Another process's connection, once counted against it (0: a process not found).
    std::optional<pid_t> countedAgainst;
};

// Covers the statuses this server and its handler send; any other status gets "Unknown" rather
// than an empty phrase.
std::string_view reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return "Unknown";
    }
}

namespace {

// Every answer closes the connection and forbids caching. The caller adds the length or
// transfer-encoding line and the blank line that ends the head.
std::string statusHead(int status, std::string_view contentType)
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reasonPhrase(status)) + "\r\n";
    head += "Content-Type: ";
    head += contentType;
    head += "\r\nConnection: close\r\nCache-Control: no-store\r\n";
    return head;
}

// Strips spaces and tabs from both ends and a carriage return from the end, so " x \r" becomes
// "x".
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Closed covers both an orderly end of stream and a poll or recv error; only TimedOut gets an
// answer from the caller.
enum class ReadOutcome { Ok, Closed, TimedOut };

// Fills the request's method, path, query and fields from its head (the bytes before the
// blank line); the answer for a 400 when the head is malformed.
std::optional<const char*> parseRequestHead(std::string_view head, HttpRequest& request)
{
    // Without any CRLF the whole head is the request line, and the request has no fields.
    std::size_t lineEnd = head.find("\r\n");
    std::string_view requestLine = head.substr(0, lineEnd);
    std::size_t firstSpace = requestLine.find(' ');
    std::size_t lastSpace = requestLine.rfind(' ');
    // The method is taken from before the first space and the version from after the last one.
    // "GET / HTTP/1.1" gives spaces at 3 and 5. A line with a single space has firstSpace equal to
    // lastSpace and is refused.
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace || !requestLine.substr(lastSpace + 1).starts_with("HTTP/1."))
        return "malformed request line\n";
    request.method = std::string(requestLine.substr(0, firstSpace));
    std::string_view target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    // The query is everything after the first '?', kept undecoded; without a '?' it stays empty.
    std::size_t question = target.find('?');
    request.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos)
        request.query = std::string(target.substr(question + 1));
    std::string_view fields = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
    while (!fields.empty()) {
        std::size_t end = fields.find("\r\n");
        std::string_view line = fields.substr(0, end);
        fields = end == std::string_view::npos ? std::string_view() : fields.substr(end + 2);
        std::size_t colon = line.find(':');
        // One field without a colon, or with an empty name, rejects the whole request.
        if (colon == std::string_view::npos || colon == 0)
            return "malformed header field\n";
        std::string name = platform::text::toLowerASCII(std::string(line.substr(0, colon)));
        // Two Host fields name two servers: which one a guard reads and which one a proxy
        // or the handler reads could differ, so the request is not judged at all.
        if (name == "host" && request.headers.contains(name))
            return "more than one Host field\n";
        // A repeated field other than Host keeps its last value.
        request.headers[std::move(name)] = std::string(trimmed(line.substr(colon + 1)));
    }
    return std::nullopt;
}

}

// Loops until every byte has been passed to the kernel and retries after a signal. MSG_NOSIGNAL
// turns a reader that has gone into a false return instead of SIGPIPE. The send deadline set at
// accept makes a stalled reader fail here as well.
bool HttpResponder::writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(std::size_t(sent));
    }
    return true;
}

bool HttpResponder::send(int status, std::string_view contentType, std::string_view body)
{
    std::string message = statusHead(status, contentType);
    message += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    message += body;
    return writeAll(message);
}

bool HttpResponder::sendHead(int status, std::string_view contentType, std::size_t length)
{
    return writeAll(statusHead(status, contentType) + "Content-Length: " + std::to_string(length) + "\r\n\r\n");
}

bool HttpResponder::beginChunked(int status, std::string_view contentType)
{
    return writeAll(statusHead(status, contentType) + "Transfer-Encoding: chunked\r\n\r\n");
}

// An empty piece is skipped, because a zero-size chunk would end the body; endChunked writes that
// one. The size is in hex, so 300 bytes go out as "12c\r\n", then the bytes, then CRLF.
bool HttpResponder::writeChunk(std::string_view bytes)
{
    if (bytes.empty())
        return true;
    // Twenty bytes hold the 16 hex digits of a 64-bit size, plus CRLF and the terminator.
    char size[20];
    int length = std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    std::string chunk(size, std::size_t(length));
    chunk += bytes;
    chunk += "\r\n";
    return writeAll(chunk);
}

bool HttpResponder::endChunked()
{
    return writeAll("0\r\n\r\n");
}

HttpServer::HttpServer(Handler handler) : m_handler(std::move(handler))
{
}

HttpServer::~HttpServer()
{
    stop();
}

// Binding loopback port 0 lets the kernel choose a free port, which getsockname then reads back as
// the result. On failure, descriptors already stored in members are closed later by stop(), which
// the destructor calls.
platform::Result<int> HttpServer::start()
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return platform::Error::fromErrno("socket", errno);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return platform::Error::fromErrno("bind", errno);
    if (::listen(m_listenFd, 64) != 0)
        return platform::Error::fromErrno("listen", errno);
    socklen_t length = sizeof address;
    if (::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return platform::Error::fromErrno("getsockname", errno);
    // The wake pipe lets stop() interrupt the accept thread's poll at once, rather than waiting
    // out its one-second timeout.
    if (::pipe2(m_wakeFds, O_CLOEXEC) != 0)
        return platform::Error::fromErrno("pipe", errno);
    m_port = int(ntohs(address.sin_port));
    // The accept thread starts only once the port and the pipe are in place.
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return m_port;
}

// Only the first call does the work, since m_stopping is exchanged. The order of steps matters.
// First the accept thread is woken and joined, so no connection is added while the list is taken.
// Then each socket is shut down, so a blocked recv or send returns. The threads are joined, and
// only then are descriptors closed, so no thread touches a closed or reused descriptor.
void HttpServer::stop()
{
    if (m_stopping.exchange(true))
        return;
    if (m_wakeFds[1] >= 0) {
        char byte = 1;
        (void)!::write(m_wakeFds[1], &byte, 1);
    }
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_mutex);
        // The list is swapped out under the lock, so the joins below run without m_mutex;
        // admitPeer on those threads needs it.
        connections.swap(m_connections);
        // A thread blocked reading or writing wakes up with an error.
        for (auto& connection : connections)
            ::shutdown(connection->fd, SHUT_RDWR);
    }
    for (auto& connection : connections) {
        if (connection->thread.joinable())
            connection->thread.join();
        ::close(connection->fd);
    }
    for (int& fd : m_wakeFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
}

// Collects finished connections under the lock and joins and closes them outside it. A thread that
// has set finished has only its return left, so the join is short.
void HttpServer::reapFinished()
{
    std::vector<std::shared_ptr<Connection>> done;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_connections, [&](const std::shared_ptr<Connection>& connection) {
            if (!connection->finished)
                return false;
            done.push_back(connection);
            return true;
        });
    }
    for (auto& connection : done) {
        connection->thread.join();
        ::close(connection->fd);
    }
}

void HttpServer::acceptLoop()
{
    while (!m_stopping) {
        pollfd fds[2] = { { m_listenFd, POLLIN, 0 }, { m_wakeFds[0], POLLIN, 0 } };
        // The one-second timeout lets finished connections be reaped even when no new connection
        // arrives.
        int ready = ::poll(fds, 2, 1000);
        reapFinished();
        // EINTR simply loops; any other poll error ends accepting for good.
        if (ready < 0 && errno != EINTR)
            return;
        if (m_stopping || (fds[1].revents & POLLIN))
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const auto sendMs = m_deadlines.send.count();
        // The millisecond deadline is split into seconds and microseconds: 10000 ms gives 10 s and
        // 0 µs, and 2500 ms gives 2 s and 500000 µs.
        timeval sendTimeout { time_t(sendMs / 1000), suseconds_t(sendMs % 1000 * 1000) };
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        // Only the application's own files are read here; which other process a
        // connection is from is found on the connection's thread.
        connection->inode = PeerProcess::socketInode(fd);
        // Only the application process's fd folder is read on this thread, so the common case is
        // decided by looking at a single process.
        connection->fromApplication = connection->inode && PeerProcess::holds(m_applicationProcess, *connection->inode);
        std::unique_lock lock(m_mutex);
        const auto others = std::size_t(std::count_if(
            m_connections.begin(), m_connections.end(), [](const std::shared_ptr<Connection>& open) { return !open->fromApplication; }));
        // With 32 slots in all and 16 reserved, a connection not known to be the application's
        // fits only while fewer than 16 such connections are open. One from the application fits
        // while fewer than 32 connections of any kind are open.
        const bool room
            = m_connections.size() < kMaxConnections && (connection->fromApplication || others < kMaxConnections - kReservedForApplication);
        if (!room) {
            lock.unlock();
            // The refusal is sent with the lock released, because the send may wait up to the send
            // deadline.
            refuseAsBusy(fd);
            continue;
        }
        m_connections.push_back(connection);
        // The thread keeps its own reference to the Connection, so the Connection stays alive for
        // as long as the thread uses it.
        connection->thread = std::thread([this, connection] {
            if (connection->fromApplication || admitPeer(*connection))
                serve(connection);
            else
                HttpResponder(connection->fd).send(503, "text/plain", "busy\n");
            // Set last, so the reaper joins only threads with nothing left to do; the descriptor
            // stays open for the reaper to close.
            connection->finished = true;
        });
    }
}

void HttpServer::refuseAsBusy(int fd)
{
    HttpResponder(fd).send(503, "text/plain", "busy\n");
    ::close(fd);
}

// Runs on the connection's thread, because holderOf reads every process's open files. A connection
// whose holder turns out to be the application is marked as the application's. Any other
// connection is counted against its holder's pid. Connections whose holder cannot be found are all
// counted against pid 0, so they share one limit. With 4 connections already counted against a
// pid, a fifth from that pid is refused.
bool HttpServer::admitPeer(Connection& connection)
{
    std::optional<pid_t> holder = connection.inode ? PeerProcess::holderOf(*connection.inode) : std::nullopt;
    std::lock_guard lock(m_mutex);
    if (holder == m_applicationProcess) {
        connection.fromApplication = true;
        return true;
    }
    const pid_t peer = holder.value_or(0);
    const auto held = std::count_if(m_connections.begin(), m_connections.end(),
        [peer](const std::shared_ptr<Connection>& open) { return open->countedAgainst == peer; });
    if (std::size_t(held) >= kMaxConnectionsPerPeer)
        return false;
    // The connection is counted only once it is admitted, so a refused one takes no share while
    // its 503 goes out.
    connection.countedAgainst = peer;
    return true;
}

void HttpServer::serve(const std::shared_ptr<Connection>& connection)
{
    const int fd = connection->fd;
    HttpResponder responder(fd);
    std::string received;
    char buffer[8192];
    // One deadline for the head and one for the body: a sender that trickles a byte at a
    // time does not hold its slot any longer than one that sends nothing.
    auto deadline = std::chrono::steady_clock::now() + m_deadlines.head;
    // Waits at most the time left to the current deadline, appends what one recv returns, and
    // retries only on EINTR. A peer that closes, a recv error and a poll error all come back as
    // Closed.
    auto readMore = [&]() -> ReadOutcome {
        ssize_t count;
        do {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return ReadOutcome::TimedOut;
            pollfd readable { fd, POLLIN, 0 };
            int ready = ::poll(&readable, 1, int(left));
            if (ready == 0)
                return ReadOutcome::TimedOut;
            // A poll failure is turned into -1, so the loop's errno check retries on EINTR just as
            // it does for recv.
            count = ready < 0 ? -1 : ::recv(fd, buffer, sizeof buffer, 0);
        } while (count < 0 && errno == EINTR);
        if (count <= 0)
            return ReadOutcome::Closed;
        received.append(buffer, std::size_t(count));
        return ReadOutcome::Ok;
    };

    std::size_t headEnd;
    // The head ends at the first blank line; bytes already received past it are the start of the
    // body and stay in received.
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
        // Checked before each read, so received may exceed kMaxHeadBytes by up to one 8192-byte
        // buffer before it is refused.
        if (received.size() > kMaxHeadBytes) {
            responder.send(431, "text/plain", "request head too large\n");
            return;
        }
        ReadOutcome outcome = readMore();
        if (outcome == ReadOutcome::TimedOut)
            responder.send(408, "text/plain", "request timeout\n");
        if (outcome != ReadOutcome::Ok)
            return;
    }
    // The blank line may arrive in the same read that crosses the limit, so the head's own length
    // is checked again here.
    if (headEnd > kMaxHeadBytes) {
        responder.send(431, "text/plain", "request head too large\n");
        return;
    }

    HttpRequest request;
    if (auto problem = parseRequestHead(std::string_view(received.data(), headEnd), request)) {
        responder.send(400, "text/plain", *problem);
        return;
    }

    // The guard runs before Content-Length is read, so a request that fails it is never waited on
    // for a body and never buffers one.
    if (m_secret) {
        auto field = [&](const char* name) -> std::optional<std::string_view> {
            // Names are lowered to match the parsed keys, since kSecretHeader is written in mixed
            // case.
            auto found = request.headers.find(platform::text::toLowerASCII(name));
            if (found == request.headers.end())
                return std::nullopt;
            return std::string_view(found->second);
        };
        if (LoopbackGuard(*m_secret, m_port).admit(field("host"), field(LoopbackGuard::kSecretHeader))
            != LoopbackGuard::Verdict::Admitted) {
            responder.send(403, "text/plain", "forbidden\n");
            return;
        }
    }

    std::size_t bodyLength = 0;
    // Chunked request bodies are never read: any Transfer-Encoding gets 411, so the body length
    // always comes from Content-Length.
    if (request.headers.contains("transfer-encoding")) {
        responder.send(411, "text/plain", "a body needs a Content-Length\n");
        return;
    }
    if (auto length = request.headers.find("content-length"); length != request.headers.end()) {
        const std::string& text = length->second;
        // Only a whole value of decimal digits counts. "12" gives 12, while "12x", "-1", an empty
        // value, or a value beyond size_t's range gets 400.
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bodyLength, 10);
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
            responder.send(400, "text/plain", "malformed Content-Length\n");
            return;
        }
    }
    if (bodyLength > kMaxBodyBytes) {
        responder.send(413, "text/plain", "request body too large\n");
        return;
    }
    // The 100 Continue line is sent only when the client asked for it and the body is not already
    // fully received. headEnd + 4 skips the blank line.
    if (auto expect = request.headers.find("expect"); expect != request.headers.end()
        && platform::text::toLowerASCII(expect->second) == "100-continue" && received.size() - headEnd - 4 < bodyLength) {
        std::string_view interim = "HTTP/1.1 100 Continue\r\n\r\n";
        if (::send(fd, interim.data(), interim.size(), MSG_NOSIGNAL) < 0)
            return;
    }
    // The body's deadline starts now, after any interim answer, separately from the head's
    // deadline.
    deadline = std::chrono::steady_clock::now() + m_deadlines.body;
    while (received.size() - headEnd - 4 < bodyLength) {
        ReadOutcome outcome = readMore();
        if (outcome == ReadOutcome::TimedOut)
            responder.send(408, "text/plain", "request timeout\n");
        if (outcome != ReadOutcome::Ok)
            return;
    }
    // Bytes past the declared length are dropped, since a connection carries only one request.
    request.body = received.substr(headEnd + 4, bodyLength);
    // After the handler returns, the write side is half-closed so the client sees the end of the
    // answer. The descriptor itself is closed by the reaper or by stop().
    m_handler(request, responder);
    ::shutdown(fd, SHUT_WR);
}

}
