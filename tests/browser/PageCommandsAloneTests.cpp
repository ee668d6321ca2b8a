// Page commands built alone, against a fake of the screen around them: each command asks
// the screen for what it means (a table of commands and the requests they make), a script
// message counts only from a pane's current web view and only when the pane awaits it, and
// a feed's entry opens in the pane beside its feed.

#include "support/FakePageCommandsHost.h"
#include "support/TestSupport.h"

#include "browser/PageCommandGate.h"
#include "browser/PageCommands.h"

#include "platform/headless/WebViewDouble.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;
using testsupport::FakePageCommandsHost;

namespace {

struct AloneCommands {
    testsupport::VirtualTime time;
    FakePageCommandsHost host;
    PageCommands commands { host };
};

}

TEST(PageCommandsAlone, EachCommandAsksTheScreenForWhatItMeans)
{
    struct Case {
        const char* command;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        { "lumorande://TopSites", { "insertTopSites 2" } },
        { "lumorande://readerFinished=1", { "translateAfterClean 1" } },
        { "lumorande://readerFinished=3", { "readAloud 3" } },
        { "lumorande://readerFinished=5", { "reader on 2", "addCurrentPageToLibrary" } },
        { "lumorande://readerFinished=6", { "reader on 3" } },
        { "lumorande://translationFinished=2", { "translated 2" } },
        { "lumorande://translationFinished=4", { "translated 1", "readAloud 1" } },
        { "lumorande://ktalk::hello::EnglishGb", { "language EnglishUs", "speakRemotely hello EnglishGb" } },
        { "lumorande://kavatartalk::hi", { "language EnglishUs", "speakLocally hi" } },
        { "lumorande://kmemory", { "startMemoryMonitor" } },
        { "lumorande://tsFinished", { "translatePagesThatMustTranslate" } },
        { "lumorande://RSSitemDetail", { "notify Pane 2: This feed entry gives no web address to open." } },
        { "lumorande://nothing", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        AloneCommands a;
        a.host.current = 2;
        a.commands.processURL(c.command);
        EXPECT_EQ(a.host.asked, c.asked);
    }
}

TEST(PageCommandsAlone, AScriptMessageCountsOnlyFromACurrentPaneThatAwaitsIt)
{
    AloneCommands a;
    // Not awaited: nothing happens.
    a.commands.receiveScriptMessage(a.host.web(3), "lumorande://readerFinished=3");
    EXPECT_TRUE(a.host.asked.empty());

    a.commands.awaitCompletion(3, browser::PageCommandKind::ReaderFinished, 3);
    // A web view that is no pane's takes nothing, even for an awaited completion.
    auto stranger = headless::WebViewDouble::create(a.host.world, Rect(0, 0, 10, 10));
    a.commands.receiveScriptMessage(*stranger, "lumorande://readerFinished=3");
    // Another pane's view is not the awaiting pane.
    a.commands.receiveScriptMessage(a.host.web(1), "lumorande://readerFinished=3");
    EXPECT_TRUE(a.host.asked.empty());

    a.commands.receiveScriptMessage(a.host.web(3), "lumorande://readerFinished=3");
    EXPECT_EQ(a.host.asked, std::vector<std::string> { "readAloud 3" });
    // Used up: the same report again does nothing.
    a.commands.receiveScriptMessage(a.host.web(3), "lumorande://readerFinished=3");
    EXPECT_EQ(a.host.asked.size(), 1u);
    EXPECT_FALSE(a.commands.awaitsAnything(3));

    // The document's readiness is no command and needs no gate.
    a.commands.receiveScriptMessage(a.host.web(2), "x-twwebview://dom-loaded");
    EXPECT_EQ(a.host.asked.back(), "pageDOMLoaded 2");
}

TEST(PageCommandsAlone, AFeedEntryOpensInThePaneBesideItsFeed)
{
    struct Case {
        int feedPane;
        int target;
    };
    for (const Case c : { Case { 1, 2 }, Case { 2, 3 }, Case { 3, 2 } }) {
        SCOPED_TRACE(c.feedPane);
        AloneCommands a;
        a.commands.processURL("lumorande://RSSitemDetail::link::http://commands.test/entry::browser::" + std::to_string(c.feedPane));
        EXPECT_EQ(a.host.current, c.feedPane);
        EXPECT_EQ(a.host.asked,
            (std::vector<std::string> { "reader off " + std::to_string(c.target), "leaveFeedPage " + std::to_string(c.target),
                "translated " + std::to_string(c.target) }));
        const PaneState& item = a.host.panes[static_cast<std::size_t>(c.target - 1)];
        EXPECT_EQ(item.currentURL(), "http://commands.test/entry");
        a.time.advance(1);
        auto request = a.host.web(c.target).request();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->url().absoluteString(), "http://commands.test/entry");
    }
}
