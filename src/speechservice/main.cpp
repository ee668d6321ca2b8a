// tellora-speech: the application's own speech platform. The application starts it when
// its speech host setting says "local", writes the configuration on its standard input
// (see ServiceConfig) and waits for the line "ready <port>" on its standard output. The
// service listens on 127.0.0.1 only and ends when its standard input ends (the
// application has gone), or on SIGTERM or SIGINT, removing the sounds it made.
//
// Exit statuses: 2 bad configuration, 3 the synthesiser cannot start, 4 no port.

#include "speechservice/HttpServer.h"
#include "speechservice/PlatformService.h"
#include "speechservice/ServiceConfig.h"
#include "speechservice/SoundStore.h"
#include "speechservice/Synthesizer.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

using namespace speechservice;

namespace {

int fail(int status, const std::string& what)
{
    std::fprintf(stderr, "tellora-speech: %s\n", what.c_str());
    return status;
}

}

int main()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Blocked before any thread starts, so every thread leaves them to the descriptor.
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
    std::signal(SIGPIPE, SIG_IGN);

    auto config = ServiceConfig::read(stdin);
    if (!config.ok())
        return fail(2, "bad configuration: " + config.error().localizedDescription());
    ::mkdir(config.value().soundsFolder.c_str(), 0700);

    Synthesizer synthesizer;
    if (auto started = synthesizer.start(); !started.ok())
        return fail(3, "cannot start: " + started.error().localizedDescription());
    SoundStore sounds(config.value().soundsFolder);
    PlatformService service(config.value(), sounds, synthesizer);
    HttpServer server([&service](const HttpRequest& request, HttpResponder& responder) { service.handle(request, responder); });
    server.requireSecret(config.value().secret);
    auto port = server.start();
    if (!port.ok())
        return fail(4, "cannot listen: " + port.error().localizedDescription());
    service.setPort(port.value());
    std::printf("ready %d\n", port.value());
    std::fflush(stdout);

    for (;;) {
        pollfd fds[2] = { { STDIN_FILENO, POLLIN, 0 }, { signalFd, POLLIN, 0 } };
        int ready = ::poll(fds, 2, 60 * 1000);
        if (ready == 0) {
            sounds.sweep();
            continue;
        }
        if (ready < 0)
            continue;
        if (fds[1].revents & POLLIN)
            break;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[256];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                break;
        }
    }

    service.stopping();
    synthesizer.stop();
    sounds.removeAll();
    server.stop();
    return 0;
}
