// The application's entry: read the command line, place the folders, build the window,
// the application delegate and the main screen from the main interface, launch, then hand
// control to the main run loop until a signal or --exit-after ends it; the application
// then resigns, goes to the background and terminates as it would on the device.
//
// There is one running process per library (LibraryLock): a later start hands its
// addresses and files to it and ends, or says that the library is in use when the one
// that runs has no window to take them. Addresses and files, given on the command line or
// handed over by the desktop, reach the application delegate's URL hand-over.

#include "app/CommandLine.h"
#include "app/DesktopEntry.h"
#include "app/DesktopModule.h"
#include "app/LibraryLock.h"

#include "mainscreen/LumorandeAppDelegate.h"
#include "mainscreen/MainInterface.h"
#include "mainscreen/StartupPreparation.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/headless/WebViewWorld.h"
#include "platform/ui/Application.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/signalfd.h>
#include <thread>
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

int sayTheLibraryIsInUse(const std::string& folder, pid_t holder)
{
    std::string who = holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string();
    std::fprintf(stderr,
        "tellora: the library in %s is in use by another running tellora%s; end that one first, or start with another --home.\n",
        folder.c_str(), who.c_str());
    return 1;
}

// Takes the library for this process, or hands this start's addresses and files to the
// process that has it. Answers the exit status when this process is to end instead of
// running. Only a holder that is still starting (its lock taken, its name on the bus not
// yet) is waited for, and not for long; a holder that runs but is busy takes the hand-over
// from the bus once it can.
std::optional<int> takeTheLibrary(std::optional<app::LibraryLock>& lock, app::DesktopFrontEnd* desktop, const std::string& home,
    const std::vector<std::string>& handedOver)
{
    using HandOvers = app::LibraryLock::HandOvers;
    const std::string folder = platform::Folders::documents();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        auto taken = app::LibraryLock::take(folder, desktop ? HandOvers::Heard : HandOvers::NotHeard);
        if (!taken.ok()) {
            // Where no lock file can be made, nothing could tell a second start either.
            platform::log("The library's lock could not be taken: " + taken.error().localizedDescription());
            return std::nullopt;
        }
        if (taken.value().isHeld()) {
            lock.emplace(std::move(taken).value());
            return std::nullopt;
        }
        const app::LibraryLock::Holder holder = *taken.value().otherHolder();
        if (desktop && holder.handOvers == HandOvers::Heard) {
            switch (desktop->handOver(home, handedOver)) {
            case app::DesktopFrontEnd::HandOver::Sent:
                return 0;
            case app::DesktopFrontEnd::HandOver::Failed:
                std::fprintf(stderr, "tellora: the running instance could not be reached\n");
                return 1;
            case app::DesktopFrontEnd::HandOver::NobodyListening:
                break;
            }
        } else if (holder.pid > 0 || !desktop) {
            return sayTheLibraryIsInUse(folder, holder.pid);
        }
        if (std::chrono::steady_clock::now() >= giveUp)
            return sayTheLibraryIsInUse(folder, holder.pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}

int main(int argc, char** argv)
{
    // Requests run with the network library's signals off, and the local services are fed
    // through pipes: a peer or service that hangs up mid-write must give the writer an
    // error, not end the application.
    std::signal(SIGPIPE, SIG_IGN);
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

    if (line.printDesktopEntry) {
        std::error_code failed;
        auto executable = std::filesystem::canonical("/proc/self/exe", failed);
        std::fputs(app::desktopEntry(failed ? std::string(argv[0]) : executable.string()).c_str(), stdout);
        return 0;
    }

    platform::DeviceInfo::setIdiom(line.idiom == "phone" ? platform::DeviceIdiom::Phone : platform::DeviceIdiom::Tablet);

    std::vector<std::string> handedOver;
    handedOver.reserve(line.open.size());
    for (const auto& argument : line.open)
        handedOver.push_back(app::uriForArgument(argument));

    platform::RunLoop::makeCurrentThreadMain();
    auto loop = platform::RunLoop::main();

    // With a display the window and the web panes are real; without one (or with
    // --headless) the panes show the headless web, where pages load nothing. The desktop
    // libraries are loaded only for a window.
    std::unique_ptr<app::DesktopFrontEnd> desktop;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hasDisplay = (x11 && *x11) || (wayland && *wayland);
    if (!line.headless && hasDisplay)
        desktop = app::loadDesktopFrontEnd();
    std::optional<app::LibraryLock> libraryLock;
    if (auto exitStatus = takeTheLibrary(libraryLock, desktop.get(), line.home, handedOver))
        return *exitStatus;
    // What a start that was killed left behind (a partial MP3, a preview) goes now.
    platform::Folders::removeAbandonedTemporaryFolders();
    if (desktop) {
        if (!desktop->becomePrimaryInstance(line.home))
            platform::log("Another process has this library's name on the desktop bus; what is handed over goes to it.");
        desktop->start();
        // The window's first frame shows the launch picture.
        mainscreen::prepareInBackground(mainscreen::LaunchPicture::Prepare);
    }
    auto web = std::make_shared<platform::headless::WebViewWorld>();
    std::unique_ptr<platform::headless::WebViewWorld::Installation> webInstallation;
    if (!desktop)
        webInstallation = web->install();

    auto delegate = mainscreen::loadMainInterface();
    if (!delegate) {
        std::fprintf(stderr, "tellora: %s\n", delegate.error().localizedDescription().c_str());
        return 1;
    }
    auto& application = platform::Application::shared();
    application.launch();
    auto showWindows = [&application, &desktop] {
        if (!desktop)
            return;
        if (auto key = application.keyWindow())
            desktop->show(key);
        else
            for (const auto& window : application.windows())
                desktop->show(window);
    };
    showWindows();
    const bool windowShown = desktop && (application.keyWindow() || !application.windows().empty());
    auto openAll = [&application](const std::vector<std::string>& uris) {
        for (const auto& uri : uris)
            application.openURL(uri);
    };
    if (desktop) {
        // Handed over from outside the loop's turns; taken on the next turn.
        desktop->setOpenHandler([&](const std::vector<std::string>& uris) {
            loop->post([&openAll, &showWindows, uris] {
                openAll(uris);
                showWindows();
            });
        });
        desktop->setActivateHandler([&] { loop->post(showWindows); });
    }
    if (!handedOver.empty())
        loop->post([&openAll, handedOver] { openAll(handedOver); });

    int signals = blockTerminationSignals();
    if (signals >= 0) {
        loop->addFdSource(signals, platform::RunLoop::Readable, [signals, loop](unsigned) {
            signalfd_siginfo info;
            while (::read(signals, &info, sizeof info) == sizeof info) { }
            platform::log("Terminating on signal.");
            loop->stop();
        });
    }
    // Start-up milestones, one line each, for anyone timing the start (bench/StartupBench).
    loop->post([] { platform::log("Main loop running."); });
    platform::Timer firstFrameWatch;
    if (windowShown) {
        firstFrameWatch.start(
            0.002, platform::RunLoop::Repeats::Yes,
            [&desktop, &firstFrameWatch] {
                if (desktop->framesDrawn() == 0)
                    return;
                platform::log("First frame drawn.");
                firstFrameWatch.stop();
            },
            loop);
    }

    platform::Timer exitTimer;
    if (line.exitAfterSeconds)
        exitTimer.start(
            *line.exitAfterSeconds, platform::RunLoop::Repeats::No, [loop] { loop->stop(); }, loop);

    if (desktop)
        desktop->run();
    else
        loop->run();
    application.enterBackground();
    application.terminate();
    mainscreen::finishPreparation();
    if (signals >= 0)
        ::close(signals);
    return 0;
}
