/*
 * Keeps the service process running until its end is due: the constructor turns SIGTERM and SIGINT
 * into readable events on a descriptor, and waitForEnd polls that descriptor together with
 * standard input and runs the idle callback after each quiet timeout.
 */
#include "speechservice/ServiceLifetime.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace speechservice {

ServiceLifetime::ServiceLifetime()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    m_signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
    std::signal(SIGPIPE, SIG_IGN);
}

ServiceLifetime::~ServiceLifetime()
{
    if (m_signalFd >= 0)
        ::close(m_signalFd);
}

void ServiceLifetime::announceReady(int port)
{
    std::printf("ready %d\n", port);
    std::fflush(stdout);
}

void ServiceLifetime::waitForEnd(int idleSeconds, const std::function<void()>& idle)
{
    // Without an idle callback, or with idleSeconds of zero or less, poll waits forever (-1); 30
    // seconds becomes 30000 milliseconds.
    const int timeout = idleSeconds > 0 && idle ? idleSeconds * 1000 : -1;
    for (;;) {
        pollfd fds[2] = { { STDIN_FILENO, POLLIN, 0 }, { m_signalFd, POLLIN, 0 } };
        int ready = ::poll(fds, 2, timeout);
        if (ready == 0) {
            idle();
            continue;
        }
        // A failed poll is simply tried again.
        if (ready < 0)
            continue;
        if (fds[1].revents & POLLIN)
            return;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[256];
            // Whatever the application writes is read and dropped; only a read that returns end or
            // an error ends the wait.
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                return;
        }
    }
}

}
