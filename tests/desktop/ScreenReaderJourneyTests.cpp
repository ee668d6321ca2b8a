// A session by the keyboard alone, heard through the screen reader itself: it runs on the
// test's own accessibility bus with no speech device, and what it would say is read from
// its debug log. Each stop must be said in words a person understands: a stop that is
// silent, or one the screen reader can only name by a toolkit class ("GtkFixed"), fails.

#include "DesktopJourney.h"

#include "peers/OriginServer.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/ToolTip.h"

#include <gio/gio.h>

#include <fstream>
#include <iostream>
#include <regex>

using namespace platform;

namespace journey {

namespace {

std::string screenReaderScript()
{
    const std::string source = __FILE__;
    return source.substr(0, source.rfind('/')) + "/run_screen_reader.py";
}

// The words of each "SPEECH OUTPUT" line of the log from `offset` on; `offset` moves past
// the lines read.
std::vector<std::string> spokenSince(const std::string& log, std::streamoff& offset)
{
    std::vector<std::string> said;
    std::ifstream in(log);
    in.seekg(offset);
    std::string line;
    static const std::string mark = "SPEECH OUTPUT: '";
    while (std::getline(in, line)) {
        // A line still being written is read again when it is whole.
        if (in.eof())
            break;
        offset = in.tellg();
        const auto at = line.find(mark);
        if (at == std::string::npos)
            continue;
        const auto end = line.rfind('\'');
        if (end > at + mark.size())
            said.push_back(line.substr(at + mark.size(), end - at - mark.size()));
        else
            said.emplace_back();
    }
    return said;
}

// A toolkit's class name said for a control that has no name of its own.
bool namesAClass(const std::string& said)
{
    static const std::regex className(R"(\b(Gtk|Gdk|WebKit|Webkit)[A-Z][A-Za-z]+\b)");
    return std::regex_search(said, className);
}

}

class ScreenReaderJourney : public DesktopJourney {
protected:
    void SetUp() override
    {
        if (!guitest::useAccessibilityBus())
            GTEST_SKIP() << "no accessibility bus: " << guitest::displayProblem();
        if (::access("/usr/bin/orca", X_OK) != 0)
            GTEST_SKIP() << "the screen reader is not installed (scripts/setup installs it)";
        DesktopJourney::SetUp();
        if (HasFatalFailure())
            return;
        server = std::make_unique<peers::OriginServer>();
        server->route("/orca",
            peers::Answer::text(
                "<html><head><title>Orca page</title></head><body><p>A page to find the word orca in.</p></body></html>", "text/html"));
        startScreenReader();
    }

    void TearDown() override
    {
        if (reader) {
            g_subprocess_force_exit(reader);
            g_subprocess_wait(reader, nullptr, nullptr);
            g_object_unref(reader);
            reader = nullptr;
        }
        if (HasFailure())
            std::cerr << "what the screen reader said:\n" << heard << std::flush;
        server.reset();
        DesktopJourney::TearDown();
    }

    void startScreenReader()
    {
        const std::string folder = Folders::temporary() + "/screen-reader";
        ASSERT_TRUE(FileManager::createDirectory(folder + "/preferences", Intermediates::Create).ok());
        log = folder + "/speech.log";
        const char* argv[] = { "/usr/bin/python3", nullptr, nullptr, nullptr, nullptr };
        const std::string script = screenReaderScript();
        const std::string preferences = folder + "/preferences";
        argv[1] = script.c_str();
        argv[2] = preferences.c_str();
        argv[3] = log.c_str();
        GError* error = nullptr;
        reader = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_SILENCE, &error);
        ASSERT_TRUE(reader) << "the screen reader starts: " << (error ? error->message : "");
        // It greets, then says the window and the control with the keyboard.
        expectSaid("the start", {}, [](const std::string& said) { return said.find("push button") != std::string::npos; });
    }

    // Presses `keys` (one chord) and waits until the screen reader says something for which
    // `heardIt` holds; fails when it stays silent, says something else, or names a class.
    // What it said, from the key on.
    std::vector<std::string> expectSaid(
        const std::string& step, const std::vector<std::string>& keys, const std::function<bool(const std::string&)>& heardIt)
    {
        std::vector<std::string> said;
        // What came before the key is the step before's.
        (void)spokenSince(log, offset);
        if (!keys.empty())
            guitest::pressKeys(keys);
        bool found = false;
        waitFor([&] {
            for (auto& line : spokenSince(log, offset)) {
                heard.append("  [").append(step).append("] ").append(line).append("\n");
                EXPECT_FALSE(namesAClass(line)) << step << ": the screen reader names a class: '" << line << "'";
                found = found || heardIt(line);
                said.push_back(std::move(line));
            }
            return found;
        });
        if (!found) {
            std::string lines;
            for (const auto& line : said)
                lines += " '" + line + "'";
            ADD_FAILURE() << step << ": the screen reader is silent or says something else:" << (lines.empty() ? " nothing" : lines);
        }
        return said;
    }

    std::vector<std::string> expectSaid(const std::string& step, const std::vector<std::string>& keys, const std::string& words)
    {
        return expectSaid(step, keys, [&](const std::string& said) { return said.find(words) != std::string::npos; });
    }

    // The name a halo item is said by.
    static std::string nameOf(const View& item)
    {
        const auto said = accessibilityOf(item);
        return said && !said->name.empty() ? said->name : toolTipOf(item);
    }

    std::unique_ptr<peers::OriginServer> server;
    GSubprocess* reader { nullptr };
    std::string log;
    std::streamoff offset { 0 };
    // Everything said, for a failure's message.
    std::string heard;
};

TEST_F(ScreenReaderJourney, EveryStopOfAKeyboardSessionIsSaid)
{
    // An address opened from the URL bar: its field, then the page's arrival.
    expectSaid("Ctrl+L", { "Control_L", "l" }, "Address");
    const std::string address = server->url("/orca");
    for (char ch : address)
        guitest::pressKeys(keysFor(ch));
    expectSaid("an address opened", { "Return" }, "loaded: Orca page");

    // Tab: the next control, by its name and role.
    std::string control;
    expectSaid("Tab", { "Tab" }, [&](const std::string& said) {
        const bool named = said.find("push button") != std::string::npos;
        if (named)
            control = said;
        return named;
    });

    // A letter typed on a button goes nowhere: not into the document's title, which has no
    // focus.
    const std::string title = documentTitle();
    expectSaid("Q on a button", { "q" }, "q");
    ASSERT_TRUE(waitFor([&] { return AnimationClock::settled(); }));
    EXPECT_EQ(documentTitle(), title) << "the key stays with the focused button";

    // The halo: the keyboard goes to its first item, arrows along the ring, and Escape
    // gives the keyboard back to the control it came from.
    expectSaid("Shift+F10", { "Shift_L", "F10" }, [&](const std::string& said) {
        const auto items = haloItems();
        return !items.empty() && said.find(nameOf(*items.front())) == 0;
    });
    expectSaid("Down in the halo", { "Down" }, [&](const std::string& said) {
        const auto items = haloItems();
        return items.size() > 1 && said.find(nameOf(*items[1])) == 0;
    });
    expectSaid("Escape from the halo", { "Escape" }, control);

    // The launcher: its search field takes the keyboard, and Escape gives it back.
    expectSaid("Ctrl+O", { "Control_L", "o" }, "Launcher search");
    expectSaid("Escape from the launcher", { "Escape" }, control);

    // A notice: the page kept in the library (the launcher shows where it went, a while).
    expectSaid("Ctrl+D", { "Control_L", "d" }, "added to your favorites");
    ASSERT_TRUE(waitFor([&] { return !isLauncherShown() && AnimationClock::settled(); })) << "the launcher shows the kept page and goes";

    // Find: the field, then the count as the screen shows it.
    expectSaid("Ctrl+F", { "Control_L", "f" }, "Find on page");
    for (char ch : std::string("orc"))
        guitest::pressKeys(keysFor(ch));
    expectSaid("a word found", { "a" }, "Matches: 1/1");
    expectSaid("Escape from the find bar", { "Escape" }, control);

    // The document, by F6: it is named by its title. F6 again goes back to pane 3, past the
    // folded panes 2 and 1 a person cannot see.
    expectSaid("F6 to the document", { "F6" }, "Document: ");
    for (const auto& said : expectSaid("F6 past the folded panes", { "F6" }, "Pane 3")) {
        EXPECT_NE(said.rfind("Pane 2", 0), 0u) << "F6 stops on folded pane 2: " << said;
        EXPECT_NE(said.rfind("Pane 1", 0), 0u) << "F6 stops on folded pane 1: " << said;
    }

    // Pane 3's grip: Down moves the pane's top, and the pane's new share is said.
    auto grip = named("dragBrowser3");
    ASSERT_TRUE(grip);
    (void)spokenSince(log, offset);
    RunLoop::main()->post([&] { moveAccessibilityFocus(*grip); });
    expectSaid("the grip", {}, "Resize pane 3");
    expectSaid("Down on the grip", { "Down" }, "Pane 3 takes");
}

}
