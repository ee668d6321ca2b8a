/*
 * Serves a single HTTP redirect from a loopback port chosen by the kernel, at a path made from 16
 * random bytes. start() binds the listener and registers it on the current run loop. The shared
 * State then accepts connections, buffers each request up to a blank line, and answers it. Only a
 * request that comes from a socket owned by this process's user and asks for the exact path gets a
 * 302 to the target, and only the first such request; later ones get 410. Run-loop callbacks hold
 * weak pointers, so once the LoopbackRedirect and its State are gone they do nothing.
 */
#include "utilities/LoopbackRedirect.h"

#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"
#include "platform/security/Digest.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

using namespace platform;

namespace {

// What one request may send before it is answered or dropped.
constexpr std::size_t kMostRequestBytes = 8192;
// Connections kept open at once; a further one closes the oldest.
constexpr std::size_t kMostConnections = 4;

// The user owning the TCP socket at `local` connected to `remote` (both on 127.0.0.1),
// read from the kernel's table of sockets; nothing when none is listed.
std::optional<uid_t> ownerOfLoopbackSocket(const sockaddr_in& local, const sockaddr_in& remote)
{
    // The columns read, in order, are slot, local address, remote address, state, queues, timer,
    // retransmits and uid. Only the IPv4 table is read.
    std::ifstream table("/proc/net/tcp");
    char wantedLocal[32];
    char wantedRemote[32];
    // The table prints each address as the host-order value of its network-order bytes.
    std::snprintf(wantedLocal, sizeof wantedLocal, "%08X:%04X", local.sin_addr.s_addr, ntohs(local.sin_port));
    std::snprintf(wantedRemote, sizeof wantedRemote, "%08X:%04X", remote.sin_addr.s_addr, ntohs(remote.sin_port));
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, localAddress, remoteAddress, state, queues, timer, retransmits;
        long uid = -1;
        fields >> slot >> localAddress >> remoteAddress >> state >> queues >> timer >> retransmits >> uid;
        // `fields` stays true only when all eight columns were read.
        if (fields && localAddress == wantedLocal && remoteAddress == wantedRemote && uid >= 0)
            return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}

}

// Owned through a shared pointer, so callbacks can hold weak references to it.
struct LoopbackRedirect::State : std::enable_shared_from_this<State> {
    struct Connection {
        int fd { -1 };
        RunLoop::SourceId source { 0 };
        std::string received;
        bool fromThisUser { false };
    };

    std::shared_ptr<RunLoop> loop;
    int listener { -1 };
    RunLoop::SourceId listening { 0 };
    std::string path;
    std::string address;
    std::string target;
    // Set once a 302 has been sent; the redirect is never served twice.
    bool taken { false };
    // Keys grow with each accept, so begin() is always the oldest connection.
    std::map<std::uint64_t, Connection> connections;
    std::uint64_t nextConnection { 1 };

    ~State()
    {
        for (auto& [number, connection] : connections)
            close(connection);
        if (listening)
            loop->removeFdSource(listening);
        if (listener >= 0)
            ::close(listener);
    }

    void close(Connection& connection)
    {
        if (connection.source)
            loop->removeFdSource(connection.source);
        ::close(connection.fd);
        connection.source = 0;
    }

    void accept()
    {
        sockaddr_in peer {};
        socklen_t length = sizeof peer;
        // Accepted sockets are non-blocking, so recv() in read() returns EAGAIN rather than
        // waiting.
        const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Dropping the oldest before adding keeps at most four connections open.
        if (connections.size() >= kMostConnections) {
            close(connections.begin()->second);
            connections.erase(connections.begin());
        }
        sockaddr_in own {};
        socklen_t ownLength = sizeof own;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownLength);
        // When the owner lookup finds nothing, the comparison is false and the request is answered
        // 403.
        Connection connection;
        connection.fd = fd;
        // The peer's socket is listed with its own address first.
        connection.fromThisUser = ownerOfLoopbackSocket(peer, own) == ::getuid();
        const std::uint64_t number = nextConnection++;
        // The callback holds the connection's number rather than a reference, because the entry
        // may be erased before the event arrives.
        connection.source = loop->addFdSource(fd, RunLoop::Readable, [weak = weak_from_this(), number](unsigned) {
            if (auto self = weak.lock())
                self->read(number);
        });
        connections.emplace(number, std::move(connection));
    }

    void read(std::uint64_t number)
    {
        auto found = connections.find(number);
        if (found == connections.end())
            return;
        Connection& connection = found->second;
        char buffer[2048];
        // One recv() per readable event; the run loop calls again while more is waiting.
        const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (got > 0)
            connection.received.append(buffer, static_cast<std::size_t>(got));
        const bool complete = connection.received.find("\r\n\r\n") != std::string::npos;
        // A closed peer, an error, or 8192 bytes without a blank line all fall through to close.
        // Only a request whose headers are complete is answered.
        if (got > 0 && !complete && connection.received.size() < kMostRequestBytes)
            return;
        if (complete)
            answer(connection);
        close(connection);
        connections.erase(found);
    }

    void answer(const Connection& connection)
    {
        std::string response;
        // rfind(wanted, 0) is a prefix test, so the request line must begin exactly "GET <path>
        // HTTP/1."; a query string after the path gets 404.
        const std::string wanted = "GET " + path + " HTTP/1.";
        if (!connection.fromThisUser)
            response = "HTTP/1.1 403 Forbidden\r\n";
        else if (connection.received.rfind(wanted, 0) != 0)
            response = "HTTP/1.1 404 Not Found\r\n";
        else if (taken)
            response = "HTTP/1.1 410 Gone\r\n";
        else {
            // Marked taken when the 302 is built, whatever send() then manages.
            taken = true;
            response = "HTTP/1.1 302 Found\r\nLocation: " + target + "\r\nReferrer-Policy: no-referrer\r\n";
        }
        response += "Cache-Control: no-store\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        // A few hundred bytes into a fresh loopback socket: they fit its buffer whole.
        (void)::send(connection.fd, response.data(), response.size(), MSG_NOSIGNAL);
    }
};

Result<std::unique_ptr<LoopbackRedirect>> LoopbackRedirect::start(std::string target)
{
    // The target goes straight into the Location header, so a line break there would split the
    // response.
    if (target.find_first_of("\r\n") != std::string::npos)
        return Error::withDescription("A redirect target may not hold a line break.");
    auto state = std::make_shared<State>();
    state->loop = RunLoop::current();
    state->target = std::move(target);
    Data random = TRY(secureRandomBytes(16));
    state->path = "/" + hexString(random);
    // On the failing returns below, the listener is closed by ~State when `state` goes.
    state->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (state->listener < 0)
        return Error::fromErrno("socket", errno);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // sin_port stays 0, so the kernel picks a free port, which getsockname() reads back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(state->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(state->listener, 8) != 0
        || ::getsockname(state->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return Error::fromErrno("listen on 127.0.0.1", errno);
    state->address = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + state->path;
    // Holds only a weak pointer, so destroying the LoopbackRedirect destroys State and its
    // listener.
    state->listening = state->loop->addFdSource(state->listener, RunLoop::Readable, [weak = std::weak_ptr<State>(state)](unsigned) {
        if (auto self = weak.lock())
            self->accept();
    });
    return std::unique_ptr<LoopbackRedirect>(new LoopbackRedirect(std::move(state)));
}

LoopbackRedirect::LoopbackRedirect(std::shared_ptr<State> state) : m_state(std::move(state))
{
}

LoopbackRedirect::~LoopbackRedirect() = default;

const std::string& LoopbackRedirect::address() const
{
    return m_state->address;
}

bool LoopbackRedirect::wasTaken() const
{
    // True once a matching request has received the 302.
    return m_state->taken;
}
