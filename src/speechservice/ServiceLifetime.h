#pragma once

// The life of a local service process the application starts: it ends when the
// application's end of its standard input closes (the application has gone) or on SIGTERM
// or SIGINT, and a peer that goes away mid-answer never kills it (SIGPIPE is ignored).

#include <functional>

namespace speechservice {

class ServiceLifetime {
public:
    // Before any thread starts: the signals are blocked in every thread the process makes
    // and arrive through a descriptor instead.
    ServiceLifetime();
    ~ServiceLifetime();
    ServiceLifetime(const ServiceLifetime&) = delete;
    ServiceLifetime& operator=(const ServiceLifetime&) = delete;

    // Tells the application the service listens: the line "ready <port>".
    static void announceReady(int port);
    // Returns when the service should end; `idle` runs every `idleSeconds` meanwhile.
    void waitForEnd(int idleSeconds = 0, const std::function<void()>& idle = {});

private:
    int m_signalFd { -1 };
};

}
