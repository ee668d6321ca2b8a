// tellora-translate: the application's own translation service, on Apertium and CLD2. The
// application starts it when its translation host setting says "local", writes the
// configuration on its standard input (see TranslateServiceConfig) and waits for the line
// "ready <port>" on its standard output. The service listens on 127.0.0.1 only and ends
// when its standard input ends (the application has gone), or on SIGTERM or SIGINT.
//
// Exit statuses: 2 bad configuration, 4 no port.

#include "translateservice/ApertiumPipeline.h"
#include "translateservice/PairCatalog.h"
#include "translateservice/TranslateServiceConfig.h"
#include "translateservice/TranslationService.h"

#include "speechservice/HttpServer.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

using namespace translateservice;

namespace {

int fail(int status, const std::string& what)
{
    std::fprintf(stderr, "tellora-translate: %s\n", what.c_str());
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

    auto config = TranslateServiceConfig::read(stdin);
    if (!config.ok())
        return fail(2, "bad configuration: " + config.error().localizedDescription());
    const std::string modesFolder = config.value().modesFolder.empty() ? PairCatalog::kDefaultModesFolder : config.value().modesFolder;
    PairCatalog catalog = PairCatalog::scan(modesFolder);
    if (catalog.pairs().empty())
        std::fprintf(stderr, "tellora-translate: no Apertium language pair is installed in %s\n", modesFolder.c_str());

    TranslationService service(
        config.value().secret, std::move(catalog), ApertiumPipeline(config.value().apertiumProgram, config.value().modesFolder));
    speechservice::HttpServer server([&service](const speechservice::HttpRequest& request, speechservice::HttpResponder& responder) {
        service.handle(request, responder);
    });
    auto port = server.start();
    if (!port.ok())
        return fail(4, "cannot listen: " + port.error().localizedDescription());
    service.setPort(port.value());
    std::printf("ready %d\n", port.value());
    std::fflush(stdout);

    for (;;) {
        pollfd fds[2] = { { STDIN_FILENO, POLLIN, 0 }, { signalFd, POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents & POLLIN)
            break;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[256];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                break;
        }
    }
    server.stop();
    return 0;
}
