// The URL bar built alone, against a fake of the screen around it: typed text loads as an
// address, a search or a blank page in the current pane, after the pane has left its feed,
// reader mode, translation and find bar; the address line names the pane's page but never a
// local one nor over the person's typing; the bar opens over the pane's address and parks.

#include "support/FakeURLBarHost.h"
#include "support/TestSupport.h"

#include "browser/URLBar.h"

#include "platform/foundation/Settings.h"
#include "platform/ui/ActionRegistry.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using testsupport::FakeURLBarHost;

namespace {

struct AloneURLBar {
    AloneURLBar()
    {
        Settings::set("browser.search_host", "search.test");
        auto& views = bar.outletsForBinding();
        views.URLToolBar = std::make_shared<Toolbar>(Rect(0, 1005, 768, 44));
        views.URLToolBarTextField = std::make_shared<TextField>();
        views.URLToolBarGoogleSearchBar = std::make_shared<SearchBar>();
    }
    ~AloneURLBar() { Settings::reset(); }

    const std::shared_ptr<TextField>& field() { return bar.outletsForBinding().URLToolBarTextField; }
    TextField& ownField(int pane) { return *host.pane(pane)->views().URLSearchInput; }
    // The bar takes its fields' editing, and the panes' own fields', as the screen wires it.
    void connectFields()
    {
        bar.connectFields();
        for (int pane = 1; pane <= 3; ++pane)
            ownField(pane).setDelegate(bar.fieldDelegate());
    }
    bool wasAsked(const std::string& what) const { return std::find(host.asked.begin(), host.asked.end(), what) != host.asked.end(); }

    testsupport::VirtualTime time;
    FakeURLBarHost host;
    URLBar bar { host, host, host };
};

}

TEST(URLBarAlone, TypedTextLoadsAnAddressASearchOrABlankPageInTheCurrentPane)
{
    struct Case {
        const char* typed;
        URLBar::TypedText result;
        std::vector<std::string> loads;
        std::string address;
    };
    const Case cases[] = {
        { "example.org/tides", URLBar::TypedText::Loaded, { "2 http://example.org/tides" }, "http://example.org/tides" },
        { "https://example.org/", URLBar::TypedText::Loaded, { "2 https://example.org/" }, "https://example.org/" },
        // Text that forms no address is searched for as one value.
        { "high tide & low", URLBar::TypedText::Searched, { "2 http://search.test/m/search?q=high%20tide%20%26%20low" },
            "http://search.test/m/search?q=high%20tide%20%26%20low" },
        // Nothing typed: the pane goes blank in place and nothing is requested.
        { "", URLBar::TypedText::Loaded, {}, "http://before.test/" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        AloneURLBar u;
        u.host.current = 2;
        u.host.show(2, "http://before.test/");
        u.host.feeds[2] = "http://before.test/feed.rss";
        u.time.advance(1);
        u.field()->setText(c.typed);

        EXPECT_EQ(u.bar.loadTypedText(c.typed), c.result);
        EXPECT_EQ(u.host.loads, c.loads);
        EXPECT_EQ(u.host.pane(2)->currentURL(), c.address);
        EXPECT_EQ(u.host.pane(2)->webViewLoads(), 0);
        EXPECT_FALSE(u.host.pane(2)->lastRequest());
        // The bar asks the pane and nothing else: the pane announces the load asked and
        // those who mark it reset themselves (Panes.APageAskedForLeavesWhatMarkedThePageBefore).
        EXPECT_EQ(u.host.asked, (std::vector<std::string> { "load asked 2" }));
        if (c.result == URLBar::TypedText::Loaded && !c.loads.empty()) {
            EXPECT_EQ(u.host.timeouts, (std::vector<double> { 60.0 })) << "a typed address waits a minute";
        }
    }
}

TEST(URLBarAlone, TheAddressLineNamesThePanesPageButNeverALocalOneNorOverTyping)
{
    struct Case {
        const char* shown;
        const char* feed;
        bool typing;
        const char* line;
    };
    const Case cases[] = {
        { "http://site.test/page", nullptr, false, "http://site.test/page" },
        // A feed page is named by its feed.
        { "http://site.test/page", "http://site.test/news.rss", false, "http://site.test/news.rss" },
        // Offline copies and the application's own pages keep their address out of sight.
        { "file:///tmp/copy.html", nullptr, false, "kept" },
        { "lumorande://TopSites", nullptr, false, "kept" },
        // What the person is typing stays theirs.
        { "http://site.test/page", nullptr, true, "kept" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        AloneURLBar u;
        u.host.current = 3;
        u.host.show(3, c.shown);
        if (c.feed)
            u.host.feeds[3] = c.feed;
        u.time.advance(1);
        u.field()->setText("kept");
        if (c.typing)
            u.field()->becomeFirstResponder();

        u.bar.updateURLTextField();
        EXPECT_EQ(u.field()->text(), c.line);
    }
}

TEST(URLBarAlone, TheBarOpensOverThePanesAddressAllSelectedAndParksAgain)
{
    struct Case {
        bool pad;
        bool landscape;
        double y;
        double width;
    };
    const Case cases[] = {
        { true, false, 696, 768 },
        { true, true, 354, 768 },
        // A phone's bar spans the window, however wide it is.
        { false, false, 200, 1024 },
        { false, true, 96, 1024 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pad ? "tablet" : "phone") + (c.landscape ? " landscape" : " portrait"));
        AloneURLBar u;
        u.host.pad = c.pad;
        u.host.landscape = c.landscape;
        u.host.width = 1024;
        u.host.show(1, "http://site.test/page");
        u.time.advance(1);

        u.bar.showNewURLBar();
        u.time.advance(1);
        EXPECT_TRUE(u.host.typing);
        EXPECT_TRUE(u.bar.isOpen());
        EXPECT_EQ(u.field()->text(), "http://site.test/page");
        EXPECT_EQ(u.field()->selectedRange().length, u.field()->text().size());
        EXPECT_EQ(u.bar.addressBar()->frame().origin.y, c.y);
        EXPECT_EQ(u.bar.addressBar()->frame().size.width, c.width);

        // The bar's close button, by the name its control gives the action.
        ActionRegistry actions;
        u.bar.registerActions(actions);
        actions.find("hideURLKeyboard")(InterfaceObject {});
        u.time.advance(1);
        EXPECT_FALSE(u.host.typing);
        EXPECT_FALSE(u.bar.isOpen());
        EXPECT_FALSE(u.field()->isFirstResponder()) << "the parked bar takes no typing";
    }
}

TEST(URLBarAlone, TheSearchFieldParksTheBarAndSearchesItsTextInTheCurrentPane)
{
    AloneURLBar u;
    u.host.current = 3;
    auto search = u.bar.outletsForBinding().URLToolBarGoogleSearchBar;
    search->setText("spring tide");
    search->becomeFirstResponder();

    SearchBar other;
    u.bar.searchBarSearchButtonClicked(other);
    EXPECT_TRUE(u.host.loads.empty()) << "another search field is not the bar's";

    u.bar.searchBarSearchButtonClicked(*search);
    EXPECT_EQ(u.host.loads, (std::vector<std::string> { "3 http://search.test/m/search?q=spring%20tide" }));
    EXPECT_TRUE(u.wasAsked("brought into sight 3")) << "the results come into sight";
    EXPECT_EQ(u.host.pane(3)->currentURL(), "http://search.test/m/search?q=spring%20tide");
    EXPECT_FALSE(search->isFirstResponder());
}

TEST(URLBarAlone, ReturnInTheBarsFieldLoadsInTheCurrentPaneBroughtIntoSight)
{
    struct Case {
        const char* typed;
        std::vector<std::string> loads;
        bool broughtIntoSight;
    };
    const Case cases[] = {
        { "  example.org/tides ", { "2 http://example.org/tides" }, true },
        // Nothing typed blanks the pane where it is.
        { "   ", {}, false },
        // A command typed into the bar runs nowhere.
        { "lumorande://TopSites", {}, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        AloneURLBar u;
        u.connectFields();
        u.host.current = 2;
        ASSERT_TRUE(u.field()->becomeFirstResponder());
        u.field()->setText(c.typed);

        EXPECT_TRUE(u.field()->pressReturn());
        EXPECT_EQ(u.host.loads, c.loads);
        EXPECT_EQ(u.wasAsked("brought into sight 2"), c.broughtIntoSight);
        EXPECT_TRUE(std::none_of(
            u.host.asked.begin(), u.host.asked.end(), [](const std::string& asked) { return asked.rfind("command", 0) == 0; }));
        EXPECT_FALSE(u.host.launcherTyping);
        // The screen takes touches again once the field lets go; a command keeps the field.
        EXPECT_EQ(u.host.asked.back(), u.field()->isFirstResponder() ? "offline page left" : "screen interactive");
    }
}

TEST(URLBarAlone, ReturnInAPanesOwnFieldWithACommandLoadsItThroughThatPane)
{
    AloneURLBar u;
    u.connectFields();
    u.host.current = 1;
    TextField& own = u.ownField(2);
    ASSERT_TRUE(own.becomeFirstResponder());
    own.setText(" lumorande://topsites ");

    EXPECT_TRUE(own.pressReturn());
    u.time.advance(0.1);
    EXPECT_EQ(own.text(), "lumorande://topsites");
    EXPECT_TRUE(u.wasAsked("command expected lumorande://topsites 2"));
    EXPECT_EQ(testsupport::paneWebDouble(*u.host.pane(2)).requestURLs(), (std::vector<std::string> { "lumorande://topsites" }));
    EXPECT_TRUE(testsupport::paneWebDouble(*u.host.pane(1)).requestURLs().empty());
    EXPECT_TRUE(u.host.loads.empty()) << "the bar's own load path is not taken";

    // Anything else typed there only lets the field go.
    own.setText("example.org");
    ASSERT_TRUE(own.becomeFirstResponder());
    own.pressReturn();
    EXPECT_FALSE(own.isFirstResponder());
    EXPECT_TRUE(u.host.loads.empty());
    EXPECT_TRUE(u.wasAsked("screen interactive"));
}

TEST(URLBarAlone, TheTabletsBarFieldStopsPaneOneBehindTheCurtainAPanesFieldShowsItsPageAgain)
{
    AloneURLBar u;
    u.connectFields();
    u.host.current = 3;
    u.host.show(1, "http://site.test/one");
    u.time.advance(1);

    ASSERT_TRUE(u.field()->becomeFirstResponder());
    EXPECT_TRUE(u.host.launcherTyping);
    EXPECT_EQ(u.host.asked, (std::vector<std::string> { "stopped 1", "launcher search only", "screen inert", "curtain shown" }));
    for (int pane = 1; pane <= 3; ++pane)
        EXPECT_FALSE(u.ownField(pane).isUserInteractionEnabled());
    u.field()->resignFirstResponder();
    EXPECT_FALSE(u.host.launcherTyping);
    EXPECT_EQ(u.host.asked.back(), "launcher restored");

    // Pane 1's own field: a blank page's address goes while typed, and left empty the
    // field names the page again; pane 1 becomes the current pane and leaves its feed.
    u.host.asked.clear();
    TextField& own = u.ownField(1);
    own.setText("about:blank");
    ASSERT_TRUE(own.becomeFirstResponder());
    EXPECT_EQ(own.text(), "");
    EXPECT_TRUE(u.host.asked.empty()) << "a pane's field leaves the screen as it is";
    own.resignFirstResponder();
    EXPECT_EQ(own.text(), "http://site.test/one");
    EXPECT_EQ(u.host.current, 1);
    EXPECT_EQ(u.host.asked, (std::vector<std::string> { "feed left 1", "launcher restored" }));
}

TEST(URLBarAlone, ThePhoneEditsOnlyTheBarsOwnField)
{
    AloneURLBar u;
    u.connectFields();
    u.host.pad = false;
    EXPECT_FALSE(u.ownField(2).becomeFirstResponder());
    EXPECT_TRUE(u.field()->becomeFirstResponder());
    EXPECT_FALSE(u.host.launcherTyping) << "the phone's keyboard leaves the launcher's typing alone";
    EXPECT_TRUE(u.host.asked.empty());
}
