/*
 * Tests that the URL opener passes on only well-formed http and https addresses to its installed
 * handler. It also tests that splitCommand breaks a command line into arguments without shell
 * rules other than double quotes. Finally it checks that a program started by launchProcess gets
 * no blocked signals and does not ignore SIGPIPE, whatever the caller's own signal state.
 */
#include "platform/foundation/Folders.h"
#include "platform/services/ProcessLauncher.h"
#include "platform/services/URLOpener.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <csignal>
#include <fstream>
#include <map>
#include <optional>
#include <string>

using namespace platform;

TEST(URLOpener, HandsOverOnlyWebAddresses)
{
    // Scheme case does not matter, and user info and a port are allowed. Other schemes, a missing
    // "//" or host, a space, a newline and the empty string are all refused.
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {
        { "http://example.com/", true },
        { "HTTPS://example.com/path?q=1#top", true },
        { "https://user@example.com:8443", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "tellora4s:http://example.com", false },
        { "mailto:someone@example.com", false },
        { "http:/example.com", false },
        { "http://", false },
        { "https:///path", false },
        { "http://example.com/a b", false },
        { "http://example.com/\nsecond", false },
        { "", false },
    };
    std::vector<std::string> opened;
    // The handler records each address it is given and reports success, so openURL's result shows
    // only whether the address was accepted.
    URLOpener::setHandler([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(URLOpener::canOpenURL(c.url), c.opens) << c.url;
        // openURL agrees with canOpenURL for every case, and the handler is reached only for
        // accepted addresses, in table order.
        EXPECT_EQ(URLOpener::openURL(c.url), c.opens) << c.url;
        if (c.opens)
            expected.push_back(c.url);
    }
    EXPECT_EQ(opened, expected);
    URLOpener::setHandler({});
}

TEST(ProcessLauncher, SplitsCommandsWithoutAShell)
{
    EXPECT_EQ(splitCommand("xdg-open"), std::vector<std::string> { "xdg-open" });
    EXPECT_EQ(splitCommand("  mail-client  --compose \"%f\" "), (std::vector<std::string> { "mail-client", "--compose", "%f" }));
    EXPECT_EQ(
        splitCommand("run \"two words\" $(rm -rf x) ;ls"), (std::vector<std::string> { "run", "two words", "$(rm", "-rf", "x)", ";ls" }));
    // A pair of empty quotes gives an empty argument rather than nothing.
    EXPECT_EQ(splitCommand("a \"\""), (std::vector<std::string> { "a", "" }));
    EXPECT_TRUE(splitCommand("").empty());
    // An empty argument list fails, and so does a program that does not exist, both reported by
    // the launch call itself.
    EXPECT_FALSE(launchProcess({}).ok());
    EXPECT_FALSE(launchProcess({ "/nonexistent/program" }).ok());
}

// The application blocks its termination signals for its run loop and ignores SIGPIPE; a
// program it starts must get a shell's signal state, or it could not be ended with SIGTERM.
TEST(URLOpener, AStartedProgramGetsTheSignalStateAShellWouldGiveIt)
{
    // Blocks SIGTERM in this thread and ignores SIGPIPE, putting the test in the same signal state
    // as the application.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    auto previousPipe = std::signal(SIGPIPE, SIG_IGN);

    const std::string report = platform::Folders::temporary() + "/signal-state";
    std::optional<Result<int>> status;
    // The child shell copies its own blocked and ignored signal masks from /proc/self/status into
    // the report file.
    auto started = launchProcess({ "sh", "-c", "grep -E '^Sig(Blk|Ign)' /proc/self/status > '" + report + "'" },
        [&](Result<int> exited) { status = std::move(exited); });
    // The caller's state is restored just after the launch returns, so the child's state must
    // already have been set up during the launch.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    std::signal(SIGPIPE, previousPipe);
    ASSERT_TRUE(started.ok());
    ASSERT_TRUE(testsupport::runUntil([&] { return status.has_value(); }));
    ASSERT_TRUE(status->ok());

    std::ifstream file(report);
    std::string line;
    std::map<std::string, unsigned long long> masks;
    while (std::getline(file, line))
        masks[line.substr(0, 6)] = std::stoull(line.substr(line.find_first_not_of(" \t", 7)), nullptr, 16);
    ASSERT_EQ(masks.size(), 2u);
    EXPECT_EQ(masks["SigBlk"], 0u);
    // Bit SIGPIPE - 1 of the ignored mask is SIGPIPE's own bit, so only that signal is checked.
    EXPECT_EQ(masks["SigIgn"] & (1ull << (SIGPIPE - 1)), 0u);
}
