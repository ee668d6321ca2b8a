#include "peers/PeerSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

namespace peers {

namespace {

void setTimeouts(int fd)
{
    // 10000 ms becomes {10 s, 0 µs}. These kernel time-outs bound every blocking send and recv,
    // including those made inside SSL. TCP_NODELAY sends small writes at once.
    timeval tv { kIoTimeoutMs / 1000, (kIoTimeoutMs % 1000) * 1000 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool waitReadable(int fd, int timeoutMs)
{
    pollfd p { fd, POLLIN, 0 };
    for (;;) {
        int n = ::poll(&p, 1, timeoutMs);
        // Retries after an interrupting signal. It is true only when the descriptor is ready; a
        // time-out (0) or an error gives false.
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0;
    }
}

}

PeerConnection::PeerConnection(int fd, SSL_CTX* tls) : m_fd(fd)
{
    // TLS writes go through write(2), which would raise SIGPIPE when a client hangs up
    // (as it does on an untrusted certificate); the test process ignores it.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
    setTimeouts(fd);
    if (tls) {
        // The SSL object uses the same descriptor; close and reset free it before closing that
        // descriptor.
        m_ssl = SSL_new(tls);
        SSL_set_fd(m_ssl, fd);
    }
}

PeerConnection::~PeerConnection()
{
    close();
}

bool PeerConnection::handshake()
{
    if (!m_ssl)
        return true;
    return SSL_accept(m_ssl) == 1;
}

long PeerConnection::readSome(char* buffer, std::size_t size, int timeoutMs)
{
    if (m_fd < 0)
        return -1;
    if (m_ssl) {
        // SSL may already hold decrypted bytes that poll cannot see, so the wait happens only when
        // none are pending; otherwise a buffered record would sit until the time-out.
        if (SSL_pending(m_ssl) == 0 && !waitReadable(m_fd, timeoutMs))
            return 0;
        int n = SSL_read(m_ssl, buffer, static_cast<int>(size));
        if (n > 0)
            return n;
        int reason = SSL_get_error(m_ssl, n);
        // A clean TLS close reads as end-of-stream (0), and any other failure gives -1. A time-out
        // also returns 0, so callers cannot tell it from the end.
        return reason == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    if (!waitReadable(m_fd, timeoutMs))
        return 0;
    for (;;) {
        ssize_t n = ::recv(m_fd, buffer, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

bool PeerConnection::writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (m_fd < 0)
            return false;
        long n;
        if (m_ssl) {
            n = SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size()));
        } else {
            // MSG_NOSIGNAL keeps a hung-up client from raising SIGPIPE on a plain socket; EINTR
            // retries the same slice.
            n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
        }
        // A partial write loops on the remainder, while 0 or a negative result gives up.
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void PeerConnection::reset()
{
    if (m_fd < 0)
        return;
    // Lingering with a zero time-out makes close send a reset and discard unsent data. The SSL
    // object is freed without a shutdown, so no TLS close message is sent.
    linger hard { 1, 0 };
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    if (m_ssl) {
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    ::close(m_fd);
    m_fd = -1;
}

void PeerConnection::close()
{
    if (m_ssl) {
        // The TLS close message goes first, then SHUT_WR sends FIN before the descriptor is
        // closed.
        SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    if (m_fd >= 0) {
        ::shutdown(m_fd, SHUT_WR);
        ::close(m_fd);
        m_fd = -1;
    }
}

Listener::Listener()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname then reads back the port it chose.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // If any step fails, the socket is closed, ok() becomes false and port() stays 0.
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_fd, 64) != 0
        || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close();
        return;
    }
    m_port = ntohs(address.sin_port);
}

Listener::~Listener()
{
    close();
}

int Listener::accept(int timeoutMs)
{
    if (m_fd < 0 || !waitReadable(m_fd, timeoutMs))
        return -1;
    // Can still return -1 when accept4 itself fails after poll reported a client.
    return ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
}

void Listener::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void ConnectionRegistry::add(int fd)
{
    std::lock_guard lock(m_mutex);
    m_fds.insert(fd);
}

void ConnectionRegistry::remove(int fd)
{
    std::lock_guard lock(m_mutex);
    m_fds.erase(fd);
}

void ConnectionRegistry::shutdownAll()
{
    std::lock_guard lock(m_mutex);
    // SHUT_RDWR makes a blocked recv in a worker return without closing the descriptor, which its
    // PeerConnection still owns.
    for (int fd : m_fds)
        ::shutdown(fd, SHUT_RDWR);
}

// Names under the reserved "test" domain stand for this machine, so that a test can name
// an origin that the client does not recognise as a loopback address.
bool isTestName(const std::string& host)
{
    // "a.test" qualifies, but ".test" and "test" do not (the size must exceed 5). The match is
    // case-sensitive.
    return host.size() > 5 && host.compare(host.size() - 5, 5, ".test") == 0;
}

bool isLoopbackHost(const std::string& host)
{
    if (host == "localhost" || host == "::1" || isTestName(host))
        return true;
    in_addr address {};
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

int connectLoopback(const std::string& host, int port)
{
    if (!isLoopbackHost(host) || port <= 0 || port > 65535)
        return -1;
    int fd;
    if (host == "::1") {
        fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 address {};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        address.sin6_port = htons(static_cast<std::uint16_t>(port));
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return setTimeouts(fd), fd;
    } else {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, host == "localhost" || isTestName(host) ? "127.0.0.1" : host.c_str(), &address.sin_addr);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return setTimeouts(fd), fd;
    }
    if (fd >= 0)
        ::close(fd);
    return -1;
}

void relay(PeerConnection& client, int upstream, const std::atomic<bool>& stop)
{
    char buffer[16384];
    // Each round waits at most 100 ms; the idle limit ends a silent tunnel.
    int idleMs = 0;
    while (!stop && idleMs < kIoTimeoutMs) {
        pollfd fds[2] = { { client.fd(), POLLIN, 0 }, { upstream, POLLIN, 0 } };
        // Each poll waits at most 100 ms. An empty round, or one interrupted by a signal, adds 100
        // to idleMs, so with kIoTimeoutMs at 10000 the tunnel ends after 100 silent rounds in a
        // row.
        int n = ::poll(fds, 2, 100);
        if (n < 0 && errno != EINTR)
            return;
        if (n <= 0) {
            idleMs += 100;
            continue;
        }
        idleMs = 0;
        if (fds[0].revents) {
            // The time-out is 0 because poll has already reported the client readable; end, error
            // or nothing read all end the relay.
            long got = client.readSome(buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            // A short send to upstream also ends the relay.
            if (::send(upstream, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) != got)
                return;
        }
        if (fds[1].revents) {
            ssize_t got = ::recv(upstream, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            if (!client.writeAll(std::string_view(buffer, static_cast<std::size_t>(got))))
                return;
        }
    }
}

}
