/*
 * Tests the secret-service keychain store against a real keyring daemon on a private session bus.
 * PrivateSessionBus starts a dbus-daemon in a temporary folder, reads the address it prints and
 * points DBUS_SESSION_BUS_ADDRESS at it. startSecretService then starts gnome-keyring-daemon on
 * that bus and waits until it owns the secret service's name. Each use of the store runs in a
 * forked child through inChildProcess, which sends any failure back as text through a pipe. The
 * test first expects connect to fail before the service runs. It then adds items, rejects a
 * duplicate, removes an item, reads back over a fresh connection, and checks that the secret does
 * not lie in the keyring file as plain bytes.
 */
#include "platform/security/SecretServiceKeychainStore.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// The process environment, which PrivateSessionBus::environment copies and edits before each
// spawn, since posix_spawnp is given an explicit envp.
extern char** environ;

using namespace platform;

namespace {

// Splits PATH at each colon and reports whether any folder in it holds an executable named
// program; an unset PATH falls back to /usr/bin:/bin. An empty entry becomes "/" + program, so it
// checks the root folder.
bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    // The <= lets the loop visit the empty entry after a trailing colon. For "/usr/bin:" (size 9)
    // it checks "/usr/bin/x", then start is 9 and it checks "/x", then start becomes 10 and the
    // loop ends.
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        if (::access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Starts `arguments` with the given environment; stdin from `stdinFd` (or /dev/null),
// stdout to `stdoutFd` (or /dev/null), stderr to /dev/null.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment, int stdinFd = -1, int stdoutFd = -1)
{
    // File actions run in the child before exec, so the parent's descriptors are left untouched.
    // dup2 onto 0 or 1 works even though the pipes are opened with O_CLOEXEC, because the
    // descriptor dup2 makes does not carry the close-on-exec flag.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // argv and envp point into the caller's strings, so those vectors must outlive the
    // posix_spawnp call; the const_cast is there only to fit exec's signature.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (const auto& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp looks argv[0] up on PATH, the same lookup onPath checked. Any nonzero return
    // becomes -1, so callers only need to test pid > 0.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Retries waitpid when a signal interrupts it. It returns the exit code after a normal exit and -1
// when the child was ended by a signal.
int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `body` in a child process and returns what it reports (empty when all went well).
// The secret-service library keeps one session-bus connection per process and ends the
// process when that bus closes, so each use of a private bus gets a process of its own.
std::string inChildProcess(const std::function<std::string()>& body)
{
    // O_CLOEXEC keeps programs started later from inheriting the write end; such a copy would hold
    // the pipe open, and the parent's read loop would never see end of file.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return "pipe failed";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        // The child reports and leaves through _exit, which skips atexit handlers and static
        // destructors, so test-framework state copied by fork is not torn down a second time.
        std::string problem = body();
        (void)!::write(report[1], problem.data(), problem.size());
        ::_exit(problem.empty() ? 0 : 1);
    }
    ::close(report[1]);
    std::string problem;
    char buffer[512];
    // Reads until end of file, which arrives once the child's write end is closed at its exit.
    // EINTR is retried, and any other error stops the loop with what has been read so far.
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        problem.append(buffer, std::size_t(n));
    }
    ::close(report[0]);
    int code = waitFor(pid);
    // A child that crashes or exits nonzero without writing anything still counts as a failure.
    if (problem.empty() && code != 0)
        return "child process ended abnormally";
    return problem;
}

// A session bus of the test's own, without service activation, and on request a real
// secret service on it with an unlocked keyring in the test's folder.
class PrivateSessionBus {
public:
    // Removes what an earlier run left behind so the keyring starts empty. The run folder becomes
    // XDG_RUNTIME_DIR, which the XDG base directory rules expect to have mode 0700.
    PrivateSessionBus() : m_folder(Folders::temporary() + "/secret-service")
    {
        (void)FileManager::removeItem(m_folder);
        (void)FileManager::createDirectory(m_folder + "/run", Intermediates::Create);
        (void)FileManager::createDirectory(m_folder + "/data", Intermediates::Create);
        ::chmod((m_folder + "/run").c_str(), 0700);
        // The bus listens on a socket in the test folder and lets any client send to and own any
        // name. Because nothing can be started on demand, the first connect sees no secret service
        // until startSecretService runs one.
        std::string config = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:path="
            + m_folder
            + "/bus</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        // On any setup failure the constructor returns with m_address empty, and ready() reports
        // that.
        if (!FileManager::writeText(m_folder + "/bus.conf", config))
            return;
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        // --print-address=1 writes the address to descriptor 1, which here is the pipe's write
        // end. The parent closes its own copy, so the read loop ends if the daemon dies before
        // printing.
        m_busPid = spawn(
            { "dbus-daemon", "--nofork", "--config-file=" + m_folder + "/bus.conf", "--print-address=1" }, environment(), -1, out[1]);
        ::close(out[1]);
        // The daemon prints its address once it listens.
        char c;
        // Reads one byte at a time up to the newline, so m_address ends up holding the address
        // without the newline.
        while (m_busPid > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
            m_address.push_back(c);
        ::close(out[0]);
        // The old value is saved for the destructor to restore. setenv reaches children forked
        // later by inChildProcess, which is where the store finds the bus.
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            m_oldAddress = old;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
    }

    // Stops the keyring daemon before the bus it is connected to, then waits for each so that none
    // is left as a zombie. Finally it restores or clears the bus address.
    ~PrivateSessionBus()
    {
        for (pid_t pid : { m_keyringPid, m_busPid }) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                waitFor(pid);
            }
        }
        if (m_oldAddress)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", m_oldAddress->c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    bool ready() const { return !m_address.empty(); }
    const std::string& folder() const { return m_folder; }

    // Starts the keyring daemon, unlocked with a password from its input, and waits until
    // it owns the secret service's name on the bus.
    bool startSecretService()
    {
        // The password reaches the daemon's standard input through a pipe. Closing the write end
        // after its 13 bytes gives the daemon end of input.
        int in[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return false;
        m_keyringPid = spawn({ "gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets" }, environment(), in[0]);
        ::close(in[0]);
        (void)!::write(in[1], "test-password", 13);
        ::close(in[1]);
        if (m_keyringPid <= 0)
            return false;
        // gdbus wait exits with 0 once the name is owned on the session bus, or gives up after 30
        // seconds.
        pid_t waiter = spawn({ "gdbus", "wait", "--session", "--timeout", "30", "org.freedesktop.secrets" }, environment());
        return waiter > 0 && waitFor(waiter) == 0;
    }

private:
    // Copies the environment but drops the three variables it sets, so that each appears once with
    // the test's values. rfind(prefix, 0) returns 0 only when the entry starts with that prefix.
    std::vector<std::string> environment() const
    {
        std::vector<std::string> entries;
        for (char** entry = environ; *entry; ++entry) {
            std::string text = *entry;
            if (text.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) && text.rfind("XDG_DATA_HOME=", 0) && text.rfind("XDG_RUNTIME_DIR=", 0))
                entries.push_back(text);
        }
        // The keyring daemon keeps its keyrings under XDG_DATA_HOME, which is why the test reads
        // data/keyrings/login.keyring.
        entries.push_back("XDG_DATA_HOME=" + m_folder + "/data");
        entries.push_back("XDG_RUNTIME_DIR=" + m_folder + "/run");
        // dbus-daemon itself is spawned before m_address is set, so it gets no address entry.
        if (!m_address.empty())
            entries.push_back("DBUS_SESSION_BUS_ADDRESS=" + m_address);
        return entries;
    }

    std::string m_folder;
    std::string m_address;
    // An empty optional means the variable was unset before, and the destructor then unsets it.
    std::optional<std::string> m_oldAddress;
    // -1 means not started; the destructor only signals positive pids.
    pid_t m_busPid { -1 };
    pid_t m_keyringPid { -1 };
};

// Matches on service and account. returnData asks find to return the item's data, which the
// read-back compares.
KeychainQuery queryFor(std::string service, std::string account)
{
    KeychainQuery query;
    query.match.service = std::move(service);
    query.match.account = std::move(account);
    query.returnData = true;
    return query;
}

KeychainItem itemFor(std::string service, std::string account, std::string password)
{
    KeychainItem item;
    item.attributes.service = std::move(service);
    item.attributes.account = std::move(account);
    item.data = Data(password.begin(), password.end());
    return item;
}

TEST(SecretServiceKeychainStore, KeepsItemsInARealSecretServiceAndIsAbsentWithoutOne)
{
    if (!onPath("dbus-daemon") || !onPath("gnome-keyring-daemon") || !onPath("gdbus"))
        GTEST_SKIP() << "no session bus daemon or secret service installed";
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.ready());

    // A bus without a secret service: no store, so the caller falls back to the file.
    EXPECT_EQ(inChildProcess([] { return SecretServiceKeychainStore::connect(30) ? "a store without a secret service" : ""; }), "");

    ASSERT_TRUE(bus.startSecretService());
    // The same service and account give errSecDuplicateItem even with a different password. The
    // read-back then confirms that the first password was kept.
    EXPECT_EQ(inChildProcess([]() -> std::string {
        auto store = SecretServiceKeychainStore::connect(30);
        if (!store)
            return "no store with a secret service";
        if (store->add(itemFor("Pinboard", "ann", "hunter2-secret")) != errSecSuccess)
            return "add failed";
        if (store->add(itemFor("Pinboard", "ann", "again")) != errSecDuplicateItem)
            return "duplicate accepted";
        if (store->add(itemFor("Tumblr", "bob", "second-secret")) != errSecSuccess)
            return "second add failed";
        if (store->remove(queryFor("Tumblr", "bob")) != errSecSuccess)
            return "remove failed";
        return "";
    }),
        "");
    // A fresh connection reads what the service keeps.
    EXPECT_EQ(inChildProcess([]() -> std::string {
        auto store = SecretServiceKeychainStore::connect(30);
        if (!store)
            return "no store on reconnect";
        // The || stops at a failed status, so at(0) is reached only after a successful find.
        auto found = store->find(queryFor("Pinboard", "ann"));
        if (found.status != errSecSuccess
            || found.items.at(0).data != Data { 'h', 'u', 'n', 't', 'e', 'r', '2', '-', 's', 'e', 'c', 'r', 'e', 't' })
            return "stored password not found";
        if (store->find(queryFor("Tumblr", "bob")).status != errSecItemNotFound)
            return "removed item found";
        return "";
    }),
        "");

    // The secret must not appear as plain bytes in the keyring file; std::search returns end()
    // when it is absent.
    auto keyring = FileManager::readData(bus.folder() + "/data/keyrings/login.keyring");
    ASSERT_TRUE(keyring);
    std::string_view secret = "hunter2-secret";
    EXPECT_EQ(std::search(keyring->begin(), keyring->end(), secret.begin(), secret.end()), keyring->end());
}

}
