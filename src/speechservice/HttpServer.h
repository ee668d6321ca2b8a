#pragma once

// HttpServer: the speech service's small HTTP/1.1 server. It listens on 127.0.0.1 only,
// on a port the system picks, and serves each connection on a thread of its own: one
// request per connection, then the connection closes. Requests are bounded (head and
// body sizes, the number of connections at once, one deadline for the whole request
// however slowly it trickles in, and one for each send to a reader that stops reading);
// what breaks a bound is answered with an error status and never reaches the handler.
// With a secret required, a request that lacks it or names another Host is refused
// before its body is read (LoopbackGuard).

#include "platform/foundation/Result.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace speechservice {

struct HttpRequest {
    std::string method;
    std::string path;
    std::string query;
    // Names in lower case.
    std::map<std::string, std::string> headers;
    std::string body;
};

// The answering side of one connection; written by the handler on the connection's thread.
class HttpResponder {
public:
    explicit HttpResponder(int fd) : m_fd(fd) { }

    // A whole answer with a Content-Length.
    bool send(int status, std::string_view contentType, std::string_view body);
    // The head of an answer of `length` bytes, without the body (HEAD).
    bool sendHead(int status, std::string_view contentType, std::size_t length);
    // An answer sent in pieces as they become known (chunked transfer).
    bool beginChunked(int status, std::string_view contentType);
    bool writeChunk(std::string_view bytes);
    bool endChunked();

private:
    bool writeAll(std::string_view bytes);
    int m_fd;
};

class HttpServer {
public:
    using Handler = std::function<void(const HttpRequest&, HttpResponder&)>;

    static constexpr std::size_t kMaxHeadBytes = 16 * 1024;
    static constexpr std::size_t kMaxBodyBytes = 192 * 1024;
    static constexpr std::size_t kMaxConnections = 32;
    struct Deadlines {
        // For receiving the whole request, from the moment it is accepted.
        std::chrono::milliseconds request { 10000 };
        // For each send to pass some bytes to the reader.
        std::chrono::milliseconds send { 10000 };
    };

    explicit HttpServer(Handler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Every request must then carry this secret and name this server's own address
    // (before start()).
    void requireSecret(std::string secret) { m_secret = std::move(secret); }
    void setDeadlines(Deadlines deadlines) { m_deadlines = deadlines; }
    // Binds 127.0.0.1 on a free port and starts accepting; answers the port.
    platform::Result<int> start();
    // Stops accepting, ends every open connection and waits for their threads.
    void stop();

private:
    struct Connection;
    void acceptLoop();
    void serve(const std::shared_ptr<Connection>& connection);
    void reapFinished();

    Handler m_handler;
    std::optional<std::string> m_secret;
    Deadlines m_deadlines;
    int m_port { 0 };
    int m_listenFd { -1 };
    int m_wakeFds[2] { -1, -1 };
    std::thread m_acceptThread;
    std::atomic<bool> m_stopping { false };
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Connection>> m_connections;
};

// The usual reason phrase of a status.
std::string_view reasonPhrase(int status);

}
