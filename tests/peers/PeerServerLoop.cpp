/*
 * Runs the accept thread and the per-connection workers. start stores the serve callback and
 * launches acceptLoop, which registers each accepted descriptor and spawns a worker under m_mutex;
 * stop undoes this in reverse order.
 */
#include "peers/PeerServerLoop.h"

#include <unistd.h>

namespace peers {

PeerServerLoop::~PeerServerLoop()
{
    stop();
}

void PeerServerLoop::start(int maxConnections, Serve serve)
{
    m_serve = std::move(serve);
    m_acceptThread = std::thread([this, maxConnections] { acceptLoop(maxConnections); });
}

void PeerServerLoop::stop(const std::function<void()>& wake)
{
    // exchange lets only the first call act, so the destructor's call after an explicit stop does
    // nothing.
    if (m_stopping.exchange(true))
        return;
    if (wake)
        wake();
    // The accept thread is joined first, so no worker can be added after the swap below.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    // Shutting down live sockets makes blocked workers return before they are joined.
    m_registry.shutdownAll();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        workers.swap(m_workers);
    }
    for (auto& worker : workers)
        worker.join();
    m_listener.close();
}

int PeerServerLoop::connectionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_connections;
}

void PeerServerLoop::acceptLoop(int maxConnections)
{
    while (!m_stopping) {
        int fd = m_listener.accept(100);
        if (fd < 0)
            continue;
        std::lock_guard lock(m_mutex);
        // m_stopping is checked again under the lock, so a client accepted during stop is closed
        // without being served.
        if (m_connections >= maxConnections || m_stopping) {
            ::close(fd);
            continue;
        }
        int number = ++m_connections;
        m_registry.add(fd);
        // The loop joins every worker before it is destroyed.
        m_workers.emplace_back([this, fd, number] { m_serve(fd, number); });
    }
}

}
