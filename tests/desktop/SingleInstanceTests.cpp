/*
 * Checks that tellora runs once per home. The bus name is derived from the home folder. A windowed
 * second start hands its address to a first instance that has been stopped, over a session bus
 * private to the test. A headless second start is refused by the library lock. The helpers spawn
 * the binary with posix_spawnp, drop the inherited session bus address so that only the test's bus
 * can be found, and poll against deadlines. PrivateBus has to exist before any instance is
 * spawned, because its address goes into their environment, and its destructor stops the daemon.
 */
#include "support/gui/GuiTestSupport.h"

#include "app/LibraryLock.h"
#include "peers/OriginServer.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/gtk/SingleInstance.h"
#include "support/TestSupport.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Starts arguments[0], looked up on the PATH, with stdin from /dev/null and with out and err, when
// given, duplicated onto descriptors 1 and 2. Returns -1 when the spawn fails. The argv and envp
// pointers point into the caller's strings and into the local copy, both of which live until
// posix_spawnp returns.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment, int out = -1, int err = -1)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        // rfind at position 0 is a prefix test, so only the inherited bus address is dropped and
        // an address given in extraEnvironment is the only one the child sees.
        if (text.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0)
            environment.push_back(text);
    }
    for (const auto& extra : extraEnvironment)
        environment.push_back(extra);
    std::vector<char*> argv, envp;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&actions, out, 1);
    if (err >= 0)
        posix_spawn_file_actions_adddup2(&actions, err, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status, or -1 when the process had not ended within the time.
int waitForExit(pid_t pid, double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// A session bus of the test's own, so that instances find one another only here.
class PrivateBus {
public:
    PrivateBus()
    {
        folder = platform::Folders::temporary() + "/bus";
        (void)platform::FileManager::createDirectory(folder, platform::Intermediates::Create);
        // The bus listens on a socket inside the test's folder, accepts EXTERNAL authentication
        // and lets any client own any name, so instances can register their ids.
        const std::string config
            = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>session</type><listen>unix:path="
            + folder
            + "/socket</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        if (!platform::FileManager::writeText(folder + "/bus.conf", config).ok())
            return;
        int out[2];
        // Both pipe ends are close-on-exec. The copy that dup2 puts on the daemon's stdout is not,
        // so only the daemon holds the write end.
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        pid = spawn({ "dbus-daemon", "--nofork", "--config-file=" + folder + "/bus.conf", "--print-address=1" }, {}, out[1]);
        ::close(out[1]);
        char c;
        // Takes the first line the daemon prints, its address, one byte at a time. On any failure
        // the address stays empty, and the test asserts against that.
        while (pid > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
            address.push_back(c);
        ::close(out[0]);
    }
    ~PrivateBus()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            waitForExit(pid, 10);
        }
    }
    // Opens a fresh connection on each call and asks the bus daemon NameHasOwner, waiting at most
    // 5 seconds. A failed connection or call counts as not owned.
    bool ownerOf(const std::string& name) const
    {
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION), nullptr,
            nullptr, nullptr);
        if (!connection)
            return false;
        GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        bool owned = false;
        if (reply) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        g_object_unref(connection);
        return owned;
    }

    std::string folder;
    std::string address;
    pid_t pid { -1 };
};

bool eventually(const std::function<bool()>& done, double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        if (done())
            return true;
        // Polls every 100 ms. The last check after the deadline still counts a condition that came
        // true during the final sleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

}

TEST(SingleInstance, NamesOneInstancePerHome)
{
    // An empty home gives the plain id, and a trailing slash does not change the id.
    EXPECT_EQ(platform::gtk::SingleInstance::idForHome(""), "org.tellora.Tellora");
    const auto a = platform::gtk::SingleInstance::idForHome("/tmp/one");
    EXPECT_EQ(a, platform::gtk::SingleInstance::idForHome("/tmp/one/"));
    EXPECT_NE(a, platform::gtk::SingleInstance::idForHome("/tmp/two"));
    EXPECT_TRUE(g_application_id_is_valid(a.c_str())) << a;
}

// A second `tellora URL` hands the address to the instance that runs and ends, even while
// the first is too busy to answer anything; the first opens it once it can.
TEST(SingleInstance, ASecondStartHandsItsAddressToTheFirstEvenWhenItIsBusy)
{
    REQUIRE_DISPLAY();
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0)
        GTEST_SKIP() << "no session bus daemon installed";
    PrivateBus bus;
    ASSERT_FALSE(bus.address.empty());
    peers::OriginServer server;
    server.route("/handed", peers::Answer::text("<html><body>handed over</body></html>", "text/html"));
    const std::string home = platform::Folders::temporary() + "/instance-home";
    const std::vector<std::string> environment { "DBUS_SESSION_BUS_ADDRESS=" + bus.address, "ASAN_OPTIONS=detect_leaks=0" };

    pid_t first = spawn({ TELLORA_BINARY, "--home", home }, environment);
    ASSERT_GT(first, 0);
    const std::string id = platform::gtk::SingleInstance::idForHome(home);
    // Generous, because a sanitizer build can be slow to start up.
    ASSERT_TRUE(eventually([&] { return bus.ownerOf(id); }, 90)) << "the first instance registers";

    // On a loaded two-processor machine the first instance, a sanitizer build starting the
    // engine's processes, has taken close to a minute to load what it was handed.
    // The first stops answering: its lock still keeps the library to itself.
    ::kill(first, SIGSTOP);
    // Started while the first is SIGSTOPped, so the handover must not wait for the first to
    // answer.
    pid_t second = spawn({ TELLORA_BINARY, "--home", home, server.url("/handed") }, environment);
    ASSERT_GT(second, 0);
    const int secondEnded = waitForExit(second, 60);
    EXPECT_EQ(secondEnded, 0) << "the second start hands over and ends";
    // A second that is still running after 60 seconds is killed, so it does not outlive the test.
    if (secondEnded < 0)
        ::kill(second, SIGKILL);
    ::kill(first, SIGCONT);
    EXPECT_TRUE(eventually(
        [&] {
            for (const auto& request : server.requests()) {
                if (request.path() == "/handed")
                    return true;
            }
            return false;
        },
        120))
        << "the first instance opened the address";

    ::kill(first, SIGTERM);
    // The first is given 30 seconds to end on SIGTERM before SIGKILL.
    if (waitForExit(first, 30) < 0) {
        ::kill(first, SIGKILL);
        waitForExit(first, 10);
    }
}

// Without a window to hand over to, a second start on the same library says that it is in
// use and ends; a first that was killed leaves the library free for the next start.
TEST(SingleInstance, ASecondHeadlessStartOnTheSameLibrarySaysItIsInUse)
{
    const std::string home = platform::Folders::temporary() + "/headless-instance-home";
    const std::vector<std::string> environment { "ASAN_OPTIONS=detect_leaks=0" };
    pid_t first = spawn({ TELLORA_BINARY, "--headless", "--home", home }, environment);
    ASSERT_GT(first, 0);
    // Read the lock's file rather than try the lock: a try that held it for a moment would
    // make the first start find its library in use.
    ASSERT_TRUE(eventually(
        [&] {
            std::ifstream lockFile(app::LibraryLock::fileIn(home + "/Documents"));
            std::string holder;
            // The lock file's first line holds the holder's process id. Matching it against first
            // shows that this start, and not an earlier one, holds the lock.
            return std::getline(lockFile, holder) && holder == std::to_string(first);
        },
        90))
        << "the first start takes the library";

    int err[2];
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    // stderr goes into the pipe so the refusal can be read. --exit-after 60 bounds the run if the
    // second were not refused.
    pid_t second = spawn({ TELLORA_BINARY, "--headless", "--exit-after", "60", "--home", home }, environment, -1, err[1]);
    ::close(err[1]);
    ASSERT_GT(second, 0);
    const int secondEnded = waitForExit(second, 30);
    if (secondEnded < 0)
        ::kill(second, SIGKILL);
    std::string said;
    char buffer[4096];
    // Reads until end of file, which comes once the second has ended, since the parent closed its
    // own write end.
    for (ssize_t got; (got = ::read(err[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, std::size_t(got));
    ::close(err[0]);
    EXPECT_EQ(secondEnded, 1);
    EXPECT_NE(said.find("is in use by another running tellora (process " + std::to_string(first) + ")"), std::string::npos) << said;

    ::kill(first, SIGKILL);
    waitForExit(first, 30);
    pid_t third = spawn({ TELLORA_BINARY, "--headless", "--exit-after", "0.5", "--home", home }, environment);
    ASSERT_GT(third, 0);
    EXPECT_EQ(waitForExit(third, 60), 0) << "the library is free again";
}
