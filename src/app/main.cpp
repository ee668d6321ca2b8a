// The application's entry: read the command line, place the folders, then hand control
// to the main run loop until a signal or --exit-after ends it.

#include "app/CommandLine.h"

#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"

#include <sys/signalfd.h>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// SIGINT and SIGTERM arrive as a readable descriptor so the loop ends cleanly.
int blockTerminationSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    return signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
}

}

int main(int argc, char** argv)
{
    auto parsed = app::CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed) {
        std::fprintf(stderr, "tellora: %s\n%s", parsed.error().localizedDescription().c_str(), app::CommandLine::usage());
        return 2;
    }
    const app::CommandLine& line = parsed.value();
    if (line.showHelp) {
        std::fputs(app::CommandLine::usage(), stdout);
        return 0;
    }
    if (!line.home.empty())
        platform::Folders::setRoot(line.home);
    for (const auto& [key, value] : line.settings)
        platform::Settings::set(key, value);

    platform::RunLoop::makeCurrentThreadMain();
    auto loop = platform::RunLoop::main();

    int signals = blockTerminationSignals();
    if (signals >= 0) {
        loop->addFdSource(signals, platform::RunLoop::Readable, [signals, loop](unsigned) {
            signalfd_siginfo info;
            while (::read(signals, &info, sizeof info) == sizeof info) { }
            platform::log("Terminating on signal.");
            loop->stop();
        });
    }
    platform::Timer exitTimer;
    if (line.exitAfterSeconds)
        exitTimer.start(*line.exitAfterSeconds, platform::RunLoop::Repeats::No, [loop] { loop->stop(); }, loop);

    loop->run();
    if (signals >= 0)
        ::close(signals);
    return 0;
}
