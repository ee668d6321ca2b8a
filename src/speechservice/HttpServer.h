#pragma once

// HttpServer: the speech service's small HTTP/1.1 server. It listens on 127.0.0.1 only,
// on a port the system picks, and serves each connection on a thread of its own: one
// request per connection, then the connection closes. Requests are bounded (head and
// body sizes, a deadline for the head and one for the body however slowly they trickle
// in, and one for each send to a reader that stops reading); what breaks a bound is
// answered with an error status and never reaches the handler. With a secret required, a
// request that lacks it or names another Host is refused before its body is read
// (LoopbackGuard).
//
// Connections are counted per local process (PeerProcess): the application the service
// serves may use every slot, and some are kept for it alone; any other process holds only
// a few at once. So another process that opens connections and sends nothing, or sends
// slowly, can never leave the application without a slot.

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
#include <unistd.h>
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
    // Connections at once, in all; of those, the ones only the application may take; and
    // the most any other process holds at once.
    static constexpr std::size_t kMaxConnections = 32;
    static constexpr std::size_t kReservedForApplication = 16;
    static constexpr std::size_t kMaxConnectionsPerPeer = 4;
    struct Deadlines {
        // For receiving the request's head, from the moment it is accepted.
        std::chrono::milliseconds head { 5000 };
        // For receiving its body, from the end of the head.
        std::chrono::milliseconds body { 10000 };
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
    // The process whose connections are the application's (before start()): a service
    // names the process that started it; a server inside a process serves that process.
    void setApplicationProcess(pid_t pid) { m_applicationProcess = pid; }
    // Binds 127.0.0.1 on a free port and starts accepting; answers the port.
    platform::Result<int> start();
    // Stops accepting, ends every open connection and waits for their threads.
    void stop();

private:
    struct Connection;
    void acceptLoop();
    void serve(const std::shared_ptr<Connection>& connection);
    void reapFinished();
    void refuseAsBusy(int fd);
    // Whether another connection of the connection's process fits; counts it in when so.
    bool admitPeer(Connection& connection);

    Handler m_handler;
    std::optional<std::string> m_secret;
    Deadlines m_deadlines;
    pid_t m_applicationProcess { ::getpid() };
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
