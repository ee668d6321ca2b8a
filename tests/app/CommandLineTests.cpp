/*
 * Checks how the app reads its command line, how it turns an argument into a URI, and the desktop
 * entry text built from an executable path. Each test calls the app functions directly. The
 * desktop entry test sets one setting before building the entry and removes it right after, so the
 * extra scheme appears only in that entry.
 */
#include "app/CommandLine.h"
#include "app/DesktopEntry.h"

#include "platform/foundation/Settings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

TEST(CommandLine, ReadsOptionsAndTheAddressesAndFilesToOpen)
{
    struct Case {
        std::vector<std::string> arguments;
        bool ok;
        std::vector<std::string> open;
        bool desktopEntry;
    };
    // "--home" takes the next argument as its value, so "/tmp/h" is not opened, and "--home" with
    // nothing after it fails.
    const Case cases[] = {
        { {}, true, {}, false },
        { { "https://example.org/a" }, true, { "https://example.org/a" }, false },
        { { "--home", "/tmp/h", "notes.md", "tellora4s://example.org" }, true, { "notes.md", "tellora4s://example.org" }, false },
        { { "--desktop-entry" }, true, {}, true },
        { { "--unknown" }, false, {}, false },
        { { "-x" }, false, {}, false },
        { { "--home" }, false, {}, false },
    };
    for (const auto& c : cases) {
        auto parsed = app::CommandLine::parse(c.arguments);
        // The ASSERT stops the test on a wrong outcome, so a failed parse is never read through
        // value().
        ASSERT_EQ(parsed.ok(), c.ok) << (c.arguments.empty() ? "" : c.arguments.front());
        if (!c.ok)
            continue;
        EXPECT_EQ(parsed.value().open, c.open);
        EXPECT_EQ(parsed.value().printDesktopEntry, c.desktopEntry);
    }
}

TEST(CommandLine, TurnsAddressesAndFilesIntoURIs)
{
    // With a null buffer, getcwd allocates the string itself, which is why it is released with
    // std::free below.
    char* cwd = ::getcwd(nullptr, 0);
    EXPECT_EQ(app::uriForArgument("notes.md"), std::string("file://") + cwd + "/notes.md");
    std::free(cwd);
    EXPECT_EQ(app::uriForArgument("/tmp/a b.txt"), "file:///tmp/a%20b.txt");
    EXPECT_EQ(app::uriForArgument("https://example.org/x?y=1"), "https://example.org/x?y=1");
    EXPECT_EQ(app::uriForArgument("tellora4s://example.org/page"), "tellora4s://example.org/page");
}

TEST(DesktopEntry, RegistersTheSchemesAndDocumentTypes)
{
    platform::Settings::set("cloudstore.app_key", "abc123");
    const std::string entry = app::desktopEntry("/opt/Tellora Builds/tellora");
    platform::Settings::remove("cloudstore.app_key");
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(entry.find("\nExec=\"/opt/Tellora Builds/tellora\" %U\n"), std::string::npos) << entry;
    std::string mimeTypes;
    const auto start = entry.find("\nMimeType=");
    ASSERT_NE(start, std::string::npos);
    // 10 is the length of "\nMimeType=", so the substring is that key's value up to the next
    // newline.
    mimeTypes = entry.substr(start + 10, entry.find('\n', start + 1) - start - 10);
    // Each name is matched with its semicolon, so "x-scheme-handler/tellora4s;" does not satisfy a
    // check for "x-scheme-handler/tellora;".
    for (const char* wanted : { "x-scheme-handler/tellora;", "x-scheme-handler/tellora4s;", "x-scheme-handler/cs-abc123;", "text/plain;",
             "text/html;", "text/markdown;" })
        EXPECT_NE(mimeTypes.find(wanted), std::string::npos) << wanted << " in " << mimeTypes;
    // Each scheme once, though the bundle and the settings may both name it.
    const auto schemes = app::registeredSchemes();
    // A scheme listed twice would count 2 here and fail.
    for (const auto& scheme : schemes)
        EXPECT_EQ(std::count(schemes.begin(), schemes.end(), scheme), 1) << scheme;
}
