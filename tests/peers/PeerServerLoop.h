#pragma once

// PeerServerLoop: the accepting side every loopback test server shares. It listens on
// 127.0.0.1 from construction, accepts on a thread of its own once started, and serves
// each connection on a worker thread of its own, up to a limit. stop() wakes every
// connection still blocked on its socket and joins all the threads.

#include "peers/PeerSocket.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace peers {

class PeerServerLoop {
public:
    // Runs on the connection's worker thread; `connectionNumber` is 1 for the first
    // connection accepted. It calls finished(fd) once it is done with the descriptor.
    using Serve = std::function<void(int fd, int connectionNumber)>;

    PeerServerLoop() = default;
    ~PeerServerLoop();
    PeerServerLoop(const PeerServerLoop&) = delete;
    PeerServerLoop& operator=(const PeerServerLoop&) = delete;

    // Starts accepting, at most `maxConnections` connections in all. Call once, when
    // everything `serve` uses is ready.
    void start(int maxConnections, Serve serve);
    // Only the first call acts. `wake` runs once stopping() is set and before the workers
    // are joined, for workers that wait on something other than their socket.
    void stop(const std::function<void()>& wake = {});

    int port() const { return m_listener.port(); }
    int connectionCount() const;
    const std::atomic<bool>& stopping() const { return m_stopping; }
    // The server no longer uses `fd`: stop() need not wake it.
    void finished(int fd) { m_registry.remove(fd); }

private:
    void acceptLoop(int maxConnections);

    Listener m_listener;
    ConnectionRegistry m_registry;
    std::atomic<bool> m_stopping { false };
    mutable std::mutex m_mutex;
    int m_connections { 0 };
    std::vector<std::thread> m_workers;
    Serve m_serve;
    std::thread m_acceptThread;
};

}
