#include "platform/services/ProcessLauncher.h"
#include "platform/services/URLOpener.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(URLOpener, HandsOverOnlyWebAddresses)
{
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
    URLOpener::setHandler([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(URLOpener::canOpenURL(c.url), c.opens) << c.url;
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
    EXPECT_EQ(splitCommand("a \"\""), (std::vector<std::string> { "a", "" }));
    EXPECT_TRUE(splitCommand("").empty());
    EXPECT_FALSE(launchProcess({}).ok());
    EXPECT_FALSE(launchProcess({ "/nonexistent/program" }).ok());
}
