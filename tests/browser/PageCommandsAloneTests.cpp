// Page commands built alone, against fakes of the roles the screen plays for them: each
// command asks the role it means (a table of commands and the requests they make), a
// script message counts only from a pane's current web view and only when the pane awaits
// it, a feed's entry opens in the pane beside its feed, and the micro-blog's share page
// opens beside what the person works on with the text it came from.

#include "support/FakePageCommandsRoles.h"
#include "support/TestSupport.h"

#include "browser/PageCommand.h"
#include "browser/PageCommandGate.h"
#include "browser/PageCommands.h"

#include "platform/headless/WebViewDouble.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;
using testsupport::FakePageCommandsRoles;

namespace {

struct AloneCommands {
    testsupport::VirtualTime time;
    FakePageCommandsRoles host;
    PageCommands commands { host, host, host.roles() };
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
        { "lumorande://translationFinished=2", { "translated 2", "translationFinished 2" } },
        { "lumorande://translationFinished=4", { "translated 1", "translationFinished 1", "readAloud 1" } },
        { "lumorande://ktalk::hello::EnglishGb", { "language EnglishUs", "speakRemotely hello EnglishGb" } },
        { "lumorande://kavatartalk::hi", { "language EnglishUs", "speakLocally hi" } },
        { "lumorande://kmemory", { "startMemoryMonitor" } },
        { "lumorande://kshowavatar", { "showAvatar" } },
        { "lumorande://khideavatar", { "hideAvatar" } },
        { "lumorande://kresumetts", { "pauseSpeech" } },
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
        const std::string target = std::to_string(c.target);
        EXPECT_EQ(a.host.asked,
            (std::vector<std::string> { "reader off " + target, "leaveFeedPage " + target, "translated " + target,
                "contextToolBarAnimation", "showSelectedTab " + target }));
        // The bar's buttons for the feed's page go.
        EXPECT_TRUE(a.host.readAloudBarButton->isHidden());
        EXPECT_TRUE(a.host.feedBarButton->isHidden());
        const PaneState& item = a.host.panes[static_cast<std::size_t>(c.target - 1)];
        EXPECT_EQ(item.currentURL(), "http://commands.test/entry");
        a.time.advance(1);
        auto request = a.host.web(c.target).request();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->url().absoluteString(), "http://commands.test/entry");
    }
}

TEST(PageCommandsAlone, AShownAvatarIsNotShownAgain)
{
    AloneCommands a;
    a.host.avatarShown = true;
    a.commands.processURL("lumorande://kshowavatar");
    EXPECT_TRUE(a.host.asked.empty());
}

TEST(PageCommandsAlone, TheSharePageOpensBesideTheWorkWithTheTextItCameFrom)
{
    struct Case {
        const char* name;
        int current;
        bool paneThreeHidden;
        bool editingDocument;
        bool sketching;
        const char* text;
        int target;
        const char* message;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        { "the selection, beside pane 1", 1, false, false, false, "", 2, "Selected words", {} },
        { "the page's own text wins", 1, false, false, false, "Own%20text", 2, "Own%20text", {} },
        { "beside pane 2", 2, false, false, false, "", 3, "Selected words", { "contextToolBarAnimation" } },
        { "a hidden pane 3 opens", 2, true, false, false, "", 3, "Selected words", { "toggleBrowserView 3", "contextToolBarAnimation" } },
        { "beside the document", 1, false, true, false, "", 3, "Selected words", { "endDocumentTyping", "contextToolBarAnimation" } },
        { "the sketch's link", 1, false, false, true, "", 2, "Lumorande Sketch: http://sketch.test/1 ", { "closeSketch" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AloneCommands a;
        a.host.current = c.current;
        a.host.selection = "Selected words";
        a.host.editingDocument = c.editingDocument;
        a.host.sketching = c.sketching;
        a.host.sketchLink = "http://sketch.test/1";
        a.host.panes[2].views().browserView->setHidden(c.paneThreeHidden);
        a.commands.shareShortLink("lumorande://shortenFinished", c.text, "http://short.test/x");
        EXPECT_EQ(a.host.asked, c.asked);
        const PaneState& share = a.host.panes[static_cast<std::size_t>(c.target - 1)];
        EXPECT_EQ(share.currentURL(), browser::microblogShareAddress(c.message, "http://short.test/x"));
        // The selection is shared once.
        EXPECT_EQ(a.host.selectedWebText(), "");
    }
}
