#include "support/gui/GuiTestSupport.h"

#include "platform/foundation/Folders.h"
#include "platform/gtk/DesktopBackend.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

// GTK, WebKit and fontconfig keep process-wide caches that live until exit; leak checking
// would report them all. Only the desktop test programs turn it off.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace guitest {

namespace {

pid_t serverPid = -1;
std::string problem;

void stopServer()
{
    if (serverPid > 0) {
        ::kill(serverPid, SIGTERM);
        int status = 0;
        ::waitpid(serverPid, &status, 0);
        serverPid = -1;
    }
}

std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string paths = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= paths.size()) {
        std::size_t end = paths.find(':', start);
        if (end == std::string::npos)
            end = paths.size();
        std::string candidate = paths.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// Starts Xvfb, which picks a free display and writes its number to our pipe.
bool startServer()
{
    const std::string program = findProgram("Xvfb");
    if (program.empty()) {
        problem = "Xvfb is not installed";
        return false;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        problem = "no pipe";
        return false;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string displayFd = std::to_string(fds[1]);
    std::vector<std::string> arguments { program, "-displayfd", displayFd, "-screen", "0", "2560x2160x24", "-nolisten", "tcp", "-noreset" };
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&serverPid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        serverPid = -1;
        problem = "Xvfb could not be started";
        return false;
    }
    std::atexit(stopServer);

    // Bounded: a server that says nothing within ten seconds is given up.
    std::string number;
    pollfd waiting { fds[0], POLLIN, 0 };
    while (number.find('\n') == std::string::npos && ::poll(&waiting, 1, 10000) > 0) {
        char buffer[32];
        ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, std::size_t(got));
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    if (number.empty()) {
        stopServer();
        problem = "Xvfb did not report a display";
        return false;
    }
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

}

bool ensureDisplay()
{
    static const bool ready = [] {
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("GDK_BACKEND", "x11", 1);
        // Software drawing everywhere: the X server has no GPU behind it.
        ::setenv("GSK_RENDERER", "cairo", 1);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        ::setenv("GTK_A11Y", "none", 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);
        // The engine's helper processes cannot build their sandbox inside a container
        // where the tests run as root; this switch is for the tests only.
        ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
        if (!std::getenv("XDG_RUNTIME_DIR"))
            ::setenv("XDG_RUNTIME_DIR", platform::Folders::temporary().c_str(), 1);
        if (!startServer())
            return false;
        if (!platform::gtk::DesktopBackend::initialize()) {
            problem = "GTK could not open the display";
            return false;
        }
        return true;
    }();
    return ready;
}

const std::string& displayProblem()
{
    return problem;
}

}
