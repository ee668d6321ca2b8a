/*
 * The constructor binds the listener to a port the kernel picks and starts the accepting thread.
 * Each accepted connection gets its own thread running serve, which answers request after request
 * on that connection. The accepting thread adds to the connection and thread lists under the
 * mutex, and the destructor walks them only after joining that thread. Serving threads read the
 * routes map without the lock.
 */
#pragma once

// A plain HTTP/1.1 server on 127.0.0.1 for the download benchmarks: every path answers
// with the body registered for it (Content-Length framing, keep-alive), written straight
// from memory so that the server costs the same whichever client reads. One thread per
// connection; stops and joins when destroyed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class LoopbackServer {
public:
    LoopbackServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // The braces leave the port at zero, so bind takes any free port; getsockname below reads
        // the chosen one back into m_port.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 64);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    ~LoopbackServer()
    {
        // Shutting the listener down makes the blocked accept4 fail, which ends acceptLoop.
        // Shutting each connection down then makes its recv return zero, so its thread ends. The
        // descriptors are closed only after every join, so no thread reads a closed or reused one.
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_acceptor.join();
        std::lock_guard lock(m_mutex);
        for (int fd : m_connections)
            ::shutdown(fd, SHUT_RDWR);
        for (std::thread& thread : m_threads)
            thread.join();
        for (int fd : m_connections)
            ::close(fd);
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Registers before the first request; the body is shared, never copied per answer.
    void route(const std::string& path, std::string body) { m_routes[path] = std::make_shared<const std::string>(std::move(body)); }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

    int connectionCount() const { return m_connectionCount; }

private:
    void acceptLoop()
    {
        while (!m_stopping) {
            int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            // Counts every connection ever accepted and never falls, so a client that reuses one
            // connection for all its requests leaves it at one.
            ++m_connectionCount;
            std::lock_guard lock(m_mutex);
            m_connections.push_back(fd);
            m_threads.emplace_back([this, fd] { serve(fd); });
        }
    }

    static bool sendAll(int fd, const char* data, std::size_t size)
    {
        while (size > 0) {
            // MSG_NOSIGNAL makes a send to a peer that has gone fail instead of raising SIGPIPE. A
            // partial send moves on by the bytes that were sent.
            ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            size -= std::size_t(sent);
        }
        return true;
    }

    void serve(int fd)
    {
        std::string pending;
        char buffer[16384];
        for (;;) {
            std::size_t end;
            // Only the head, up to the blank line, is parsed; any bytes after it stay in pending
            // as the start of the next request. A closed or failed connection ends the thread.
            while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
                ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0)
                    return;
                pending.append(buffer, std::size_t(got));
            }
            std::string head = pending.substr(0, end);
            pending.erase(0, end + 4);
            // The path lies between the first two spaces of the request line, and any query is cut
            // off: "GET /big?x=1 HTTP/1.1" gives "/big".
            std::size_t pathStart = head.find(' ') + 1;
            std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
            if (std::size_t query = path.find('?'); query != std::string::npos)
                path.resize(query);
            auto found = m_routes.find(path);
            // Unknown paths answer 404 with this one shared body.
            static const auto kMissing = std::make_shared<const std::string>("not here");
            const std::shared_ptr<const std::string>& body = found == m_routes.end() ? kMissing : found->second;
            std::string answer = std::string(found == m_routes.end() ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK")
                + "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(body->size()) + "\r\n\r\n";
            // A body under 64 KiB goes out in one send, joined to the head. A larger one is sent
            // straight from the shared string as a second send, so it is never copied.
            if (body->size() < 65536) {
                answer += *body;
                if (!sendAll(fd, answer.data(), answer.size()))
                    return;
            } else if (!sendAll(fd, answer.data(), answer.size()) || !sendAll(fd, body->data(), body->size())) {
                return;
            }
        }
    }

    int m_listener { -1 };
    int m_port { 0 };
    std::atomic<bool> m_stopping { false };
    std::atomic<int> m_connectionCount { 0 };
    std::map<std::string, std::shared_ptr<const std::string>> m_routes;
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<int> m_connections;
    std::vector<std::thread> m_threads;
};

}
