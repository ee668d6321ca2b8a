#include "support/gui/GuiTestSupport.h"

#include "platform/foundation/Folders.h"
#include "platform/gtk/DesktopBackend.h"
#include "support/FreshStateForEachTest.h"

#include <fcntl.h>
#include <gio/gio.h>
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
bool accessible = false;
bool displayOpened = false;
std::vector<pid_t> busPids;

std::string findProgram(const std::string& name);

void stopServer()
{
    if (serverPid > 0) {
        ::kill(serverPid, SIGTERM);
        int status = 0;
        ::waitpid(serverPid, &status, 0);
        serverPid = -1;
    }
}

void stopBuses()
{
    // The accessibility bus first: it ends its own bus daemon, and then the session bus.
    for (auto it = busPids.rbegin(); it != busPids.rend(); ++it) {
        ::kill(*it, SIGTERM);
        int status = 0;
        ::waitpid(*it, &status, 0);
    }
    busPids.clear();
}

// Starts a program with its output to `outputFd` (or nowhere); its pid, or -1.
pid_t spawn(const std::vector<std::string>& command, int outputFd)
{
    std::vector<std::string> arguments = command;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, arguments.front().c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Waits (ten seconds at most) until the launcher answers on the session bus where the
// accessibility bus is: GTK asks as it starts, and an answer from a launcher the bus
// started for that question would be a second bus.
bool accessibilityBusAnnounced()
{
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(std::getenv("DBUS_SESSION_BUS_ADDRESS"),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION), nullptr,
        nullptr, nullptr);
    if (!bus)
        return false;
    bool owned = false;
    for (int waited = 0; !owned && waited < 200; ++waited) {
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", "org.a11y.Bus"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
        if (reply) {
            gboolean has = FALSE;
            g_variant_get(reply, "(b)", &has);
            g_variant_unref(reply);
            owned = has;
        }
        if (!owned)
            ::usleep(50000);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return owned;
}

// A session bus of our own: the daemon prints its address on our pipe.
bool startSessionBus()
{
    const std::string program = findProgram("dbus-daemon");
    if (program.empty()) {
        problem = "dbus-daemon is not installed";
        return false;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        problem = "no pipe";
        return false;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const pid_t pid = spawn({ program, "--session", "--nofork", "--print-address=1" }, fds[1]);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        problem = "dbus-daemon could not be started";
        return false;
    }
    busPids.push_back(pid);
    std::string address;
    pollfd waiting { fds[0], POLLIN, 0 };
    while (address.find('\n') == std::string::npos && ::poll(&waiting, 1, 10000) > 0) {
        char buffer[256];
        ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        address.append(buffer, std::size_t(got));
    }
    ::close(fds[0]);
    address = address.substr(0, address.find('\n'));
    if (address.empty()) {
        problem = "dbus-daemon did not report its address";
        return false;
    }
    testsupport::setProcessEnvironment("DBUS_SESSION_BUS_ADDRESS", address);
    return true;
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
    argv.reserve(arguments.size() + 1);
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
    testsupport::setProcessEnvironment("DISPLAY", ":" + number);
    return true;
}

}

bool ensureDisplay()
{
    static const bool ready = [] {
        testsupport::setProcessEnvironment("WAYLAND_DISPLAY", std::nullopt);
        testsupport::setProcessEnvironment("GDK_BACKEND", "x11");
        // Software drawing everywhere: the X server has no GPU behind it.
        testsupport::setProcessEnvironment("GSK_RENDERER", "cairo");
        testsupport::setProcessEnvironment("LIBGL_ALWAYS_SOFTWARE", "1");
        if (accessible) {
            testsupport::setProcessEnvironment("GTK_A11Y", "atspi");
            testsupport::setProcessEnvironment("GSETTINGS_BACKEND", "memory");
        } else {
            testsupport::setProcessEnvironment("GTK_A11Y", "none");
            testsupport::setProcessEnvironment("NO_AT_BRIDGE", "1");
        }
        displayOpened = true;
        // The engine's helper processes cannot build their sandbox inside a container
        // where the tests run as root; this switch is for the tests only.
        testsupport::setProcessEnvironment("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1");
        if (!std::getenv("XDG_RUNTIME_DIR"))
            testsupport::setProcessEnvironment("XDG_RUNTIME_DIR", platform::Folders::temporary());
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

bool useAccessibilityBus()
{
    static const bool ready = [] {
        if (displayOpened) {
            problem = "GTK started without the accessibility bus (run this suite in a process of its own)";
            return false;
        }
        const std::string launcher = "/usr/libexec/at-spi-bus-launcher";
        if (::access(launcher.c_str(), X_OK) != 0) {
            problem = "at-spi2-core is not installed";
            return false;
        }
        // The accessibility bus's socket goes in the runtime folder: one of our own, so that
        // a bus of another test (or of the desktop) is never taken for ours, nor ours for it.
        std::string runtime = platform::Folders::temporary() + "/tellora-a11y-XXXXXX";
        if (!::mkdtemp(runtime.data())) {
            problem = "no runtime folder for the accessibility bus";
            return false;
        }
        testsupport::setProcessEnvironment("XDG_RUNTIME_DIR", runtime);
        std::atexit(stopBuses);
        if (!startSessionBus())
            return false;
        // The launcher starts the accessibility bus and answers where it is on the session
        // bus; GTK asks it as it starts (and the session bus would start it on that call).
        const pid_t pid = spawn({ launcher, "--launch-immediately" }, -1);
        if (pid < 0) {
            problem = "the accessibility bus could not be started";
            return false;
        }
        busPids.push_back(pid);
        if (!accessibilityBusAnnounced()) {
            problem = "the accessibility bus was not announced on the session bus";
            return false;
        }
        accessible = true;
        return true;
    }();
    return ready && ensureDisplay();
}

}
