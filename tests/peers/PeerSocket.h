#pragma once

// Sockets for the loopback test servers: a listener on 127.0.0.1 with an ephemeral port,
// and one accepted connection, plain or TLS, whose reads and writes are bounded in time.
// Nothing here ever talks to an address outside the loopback range.

#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace peers {

// Milliseconds any single read or write may block before the peer gives up.
inline constexpr int kIoTimeoutMs = 10000;

class PeerConnection {
public:
    PeerConnection(int fd, SSL_CTX* tls);
    ~PeerConnection();
    PeerConnection(const PeerConnection&) = delete;
    PeerConnection& operator=(const PeerConnection&) = delete;

    int fd() const { return m_fd; }
    // TLS only: the server handshake; false when the client gave up (an untrusted
    // certificate ends here).
    bool handshake();
    // Up to `size` bytes; 0 at the end or on a time-out, -1 on an error.
    long readSome(char* buffer, std::size_t size, int timeoutMs = kIoTimeoutMs);
    bool writeAll(std::string_view bytes);
    // Closes with a TCP reset instead of an orderly end.
    void reset();
    void close();

private:
    int m_fd;
    SSL* m_ssl { nullptr };
};

// A socket listening on 127.0.0.1 (port 0: the system picks one).
class Listener {
public:
    Listener();
    ~Listener();
    bool ok() const { return m_fd >= 0; }
    int port() const { return m_port; }
    // Waits up to `timeoutMs` for a client; -1 when none came.
    int accept(int timeoutMs);
    void close();

private:
    int m_fd { -1 };
    int m_port { 0 };
};

// Descriptors of live connections, so that stop() can wake every blocked thread.
class ConnectionRegistry {
public:
    void add(int fd);
    void remove(int fd);
    void shutdownAll();

private:
    std::mutex m_mutex;
    std::set<int> m_fds;
};

// Opens a TCP connection to a loopback address only (a name under ".test" is this
// machine); -1 for any other address.
int connectLoopback(const std::string& host, int port);
bool isLoopbackHost(const std::string& host);

// Copies bytes both ways between a client and an upstream descriptor until either side
// ends, `stop` is set or nothing moved for kIoTimeoutMs.
void relay(PeerConnection& client, int upstream, const std::atomic<bool>& stop);

}
