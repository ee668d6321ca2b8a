// The web panes built alone, against a fake of the screen around them, over headless web
// views: a load into pane 1 or 2 gets a fresh web view that reports to the screen and starts
// with the page scripts, while pane 3 loads in place; a pane is prepared before a page from
// another pane goes into it; the current pane follows the tabs and the tool bar acts on it;
// each new page in a pane goes into its history and tells the screen, and going back loads
// the entry before it.

#include "support/FakePaneViews.h"
#include "support/FakeWebPanesRoles.h"
#include "support/TestSupport.h"

#include "browser/InPageScripts.h"
#include "browser/WebPanes.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/headless/WebViewDouble.h"
#include "platform/headless/WebViewWorld.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace platform;
using testsupport::FakeWebPanesRoles;

namespace {

net::URLRequest pageAt(const std::string& address)
{
    return net::URLRequest(*net::URL::parse(address));
}

// Three open panes side by side, each with its address line, over one scripted world that
// is also where fresh web views come from.
struct AlonePanes {
    AlonePanes()
    {
        DeviceInfo::setIdiom(DeviceIdiom::Tablet);
        Device::current().reset();
        for (int number = 1; number <= 3; ++number) {
            PaneState& state = *panes.pane(number);
            PaneViews views = testsupport::basicPaneViews(world);
            views.browserView->setFrame(Rect((number - 1) * 300, 44, 300, 900));
            views.browserView->addSubview(views.webView);
            views.URLSearchInput = std::make_shared<TextField>();
            views.URLSearchButton = Button::create(ButtonType::Custom);
            roles.area->addSubview(views.browserView);
            state.attachViews(std::move(views));
        }
        panes.connectWebViews({});
    }

    // The page the pane's web view has, once the loads under way are in.
    std::string shownIn(int number)
    {
        time.advance(1);
        auto request = panes.pane(number)->views().webView->request();
        return request ? request->url().absoluteString() : std::string();
    }

    // The pane's page loads, as the application loads it, and is in.
    void loadAndFinish(int number, const std::string& address)
    {
        panes.pane(number)->views().webView->loadRequest(pageAt(address));
        time.advance(1);
        panes.pane(number)->finishedLoading();
    }

    // Every request any web view of the world sent, view by view.
    std::vector<std::string> requestsSent() const
    {
        std::vector<std::string> sent;
        for (const auto& view : world->views()) {
            for (const auto& url : view->requestURLs())
                sent.push_back(url);
        }
        return sent;
    }

    testsupport::VirtualTime time;
    std::shared_ptr<headless::WebViewWorld> world { headless::WebViewWorld::create() };
    std::unique_ptr<headless::WebViewWorld::Installation> installed { world->install() };
    FakeWebPanesRoles roles;
    InPageScripts scripts { InPageScripts::load() };
    WebPanes panes { roles.roles(), scripts };
};

}

TEST(WebPanesAlone, ALoadGivesPanes1And2AFreshWebViewAndPane3LoadsInPlace)
{
    const struct {
        int pane;
        std::optional<std::string> address;
        bool fixedPanes;
        bool freshView;
        const char* shown;
    } cases[] = {
        { 1, "http://one.test/", false, true, "http://one.test/" },
        { 2, "http://two.test/", true, true, "http://two.test/" },
        { 2, std::nullopt, false, true, "about:blank" },
        { 3, "http://three.test/", false, false, "http://three.test/" },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.pane);
        AlonePanes alone;
        alone.roles.fixedPanes = each.fixedPanes;
        const PaneViews& paneViews = alone.panes.pane(each.pane)->views();
        std::shared_ptr<WebView> old = paneViews.webView;
        const Rect oldFrame = old->frame();
        alone.roles.area->setUserInteractionEnabled(false);

        alone.panes.delayedReset(each.pane, each.address ? std::optional(pageAt(*each.address)) : std::nullopt);

        EXPECT_EQ(paneViews.webView != old, each.freshView);
        EXPECT_EQ(alone.shownIn(each.pane), each.shown);
        // The screen's area takes touches again, whatever the pane.
        EXPECT_TRUE(alone.roles.area->isUserInteractionEnabled());
        if (!each.freshView)
            continue;
        // The old view hears nothing more and leaves the pane; the new one is in its place,
        // reports to the screen and starts each page with the utilities.
        EXPECT_EQ(old->delegate(), nullptr);
        EXPECT_EQ(old->superview(), nullptr);
        EXPECT_EQ(paneViews.webView->superview(), paneViews.browserView);
        EXPECT_EQ(paneViews.webView->delegate(), alone.roles.delegate);
        ASSERT_FALSE(alone.panes.pageScripts().empty());
        EXPECT_EQ(paneViews.webView->documentScripts(), alone.panes.pageScripts());
        // While the panes keep fixed places, the new view takes the old one's frame; otherwise
        // it spans at least its pane.
        if (each.fixedPanes)
            EXPECT_EQ(paneViews.webView->frame(), oldFrame);
        else
            EXPECT_GE(paneViews.webView->frame().width(), paneViews.browserView->bounds().width());
        if (!each.address) {
            EXPECT_EQ(paneViews.URLSearchInput->text(), "about:blank");
            EXPECT_FALSE(paneViews.URLSearchButton->isHidden());
        }
    }
}

TEST(WebPanesAlone, ALinkHeldInPane3IsPreparedAndLoadedInPane2)
{
    AlonePanes alone;
    alone.panes.setCurrentLumorandeViewId(3);
    PaneState& second = *alone.panes.pane(2);
    second.views().browserView->setHidden(true);
    std::shared_ptr<WebView> old = second.views().webView;

    alone.panes.openLinkInAnotherPane("http://linked.test/page");

    // The hidden pane is opened, takes the address at once and loads it on a fresh view.
    EXPECT_EQ(alone.roles.log, std::vector<std::string> { "toggleBrowserView 2" });
    EXPECT_EQ(second.currentURL(), "http://linked.test/page");
    EXPECT_EQ(second.views().URLSearchInput->text(), "http://linked.test/page");
    EXPECT_NE(second.views().webView, old);
    EXPECT_EQ(alone.shownIn(2), "http://linked.test/page");
    EXPECT_EQ(alone.shownIn(3), "");
}

TEST(WebPanesAlone, OfflineNothingLoadsAndThePersonIsTold)
{
    AlonePanes alone;
    alone.roles.connected = false;
    alone.panes.setCurrentLumorandeViewId(3);

    alone.panes.openLinkInAnotherPane("http://linked.test/");
    alone.panes.openURLInWindow("http://window.test/");
    alone.panes.reload_webView(1);

    EXPECT_EQ(alone.roles.timesHeard("noNetworkAlert"), 3);
    EXPECT_TRUE(alone.requestsSent().empty());
}

TEST(WebPanesAlone, AReloadClearsThePanesModesAndTheLauncherField)
{
    AlonePanes alone;
    alone.loadAndFinish(1, "http://page.test/");
    alone.roles.feedMode[0] = true;
    alone.roles.translated[0] = true;
    alone.roles.typingInLauncher = true;
    const auto before = alone.requestsSent().size();

    alone.panes.reload_webView(1);
    alone.time.advance(1);

    EXPECT_FALSE(alone.roles.feedMode[0]);
    EXPECT_FALSE(alone.roles.translated[0]);
    EXPECT_FALSE(alone.roles.typingInLauncher);
    EXPECT_EQ(alone.panes.currentLumorandeViewId(), 1);
    ASSERT_EQ(alone.requestsSent().size(), before + 1);
    EXPECT_EQ(alone.requestsSent().back(), "http://page.test/");
}

TEST(WebPanesAlone, TheCurrentPaneFollowsTheTabsAndTheToolBarActsOnIt)
{
    AlonePanes alone;
    alone.panes.showSelectedTab(2);
    EXPECT_EQ(alone.panes.currentLumorandeViewId(), 2);
    // No such pane, or no tab open: the current pane stays.
    alone.panes.showSelectedTab(4);
    EXPECT_EQ(alone.panes.currentLumorandeViewId(), 2);
    for (int number = 1; number <= 3; ++number)
        alone.panes.pane(number)->views().browserView->setHidden(true);
    alone.panes.showSelectedTab(3);
    EXPECT_EQ(alone.panes.currentLumorandeViewId(), 2);
    for (int number = 1; number <= 3; ++number)
        alone.panes.pane(number)->views().browserView->setHidden(false);

    // The blank page goes into the current pane, and only there.
    alone.loadAndFinish(2, "http://two.test/");
    alone.loadAndFinish(3, "http://three.test/");
    alone.roles.URLBar->setText("http://two.test/");
    alone.panes.loadBlankPagePressed();
    EXPECT_EQ(alone.shownIn(2), "about:blank");
    EXPECT_EQ(alone.shownIn(3), "http://three.test/");
    EXPECT_EQ(alone.roles.URLBar->text(), "");
    EXPECT_EQ(alone.roles.timesHeard("expectBlankPage"), 1);

    // The tool bar's reload reloads the current pane.
    auto reload = Button::create(ButtonType::Custom);
    alone.panes.outletsForBinding().browserReloadButton = reload;
    alone.panes.showSelectedTab(3);
    const auto before = alone.requestsSent().size();
    alone.panes.browserActions(*reload);
    alone.time.advance(1);
    ASSERT_EQ(alone.requestsSent().size(), before + 1);
    EXPECT_EQ(alone.requestsSent().back(), "http://three.test/");
}

TEST(WebPanesAlone, EachNewPageGoesIntoItsPanesHistoryAndTellsTheScreen)
{
    AlonePanes alone;
    alone.loadAndFinish(1, "http://a.test/");
    alone.loadAndFinish(1, "http://b.test/");
    // The same page again, and a page that is no address, add nothing.
    alone.panes.pane(1)->finishedLoading();
    alone.panes.pane(1)->views().webView->loadHTMLString_baseURL("", std::nullopt);
    alone.time.advance(1);
    alone.panes.pane(1)->finishedLoading();
    // Another pane keeps its own history.
    alone.loadAndFinish(2, "http://c.test/");

    EXPECT_EQ(alone.panes.pane(1)->history().entries(), (std::vector<std::string> { "http://a.test/", "http://b.test/" }));
    EXPECT_EQ(alone.panes.pane(2)->history().entries(), std::vector<std::string> { "http://c.test/" });
    EXPECT_EQ(alone.roles.timesHeard("historyChanged"), 3);
}

// An entry kept as the web wrote it (a space, a letter, brackets, a bar or a caret) opens,
// escaped as browsers escape it.
TEST(WebPanesAlone, GoingBackOpensAnEntryWrittenAsTheWebWritesIt)
{
    const std::pair<const char*, const char*> entries[] = {
        { "http://a.test/my page.html", "http://a.test/my%20page.html" },
        { "http://a.test/caf\u00e9", "http://a.test/caf%C3%A9" },
        { "http://a.test/d.html?tag[]=x|y^", "http://a.test/d.html?tag%5B%5D=x%7Cy%5E" },
    };
    for (const auto& [entry, opened] : entries) {
        SCOPED_TRACE(entry);
        AlonePanes alone;
        alone.panes.pane(1)->history().push(entry);
        alone.loadAndFinish(1, "http://b.test/");
        alone.panes.browserBack(1);
        EXPECT_EQ(alone.shownIn(1), opened);
    }
}

TEST(WebPanesAlone, GoingBackLoadsTheEntryBeforeOutOfTheReader)
{
    AlonePanes alone;
    alone.loadAndFinish(1, "http://a.test/");
    alone.loadAndFinish(1, "http://b.test/");
    alone.roles.readerMode[0] = true;
    alone.roles.feedMode[0] = true;
    std::shared_ptr<WebView> old = alone.panes.pane(1)->views().webView;

    alone.panes.browserBack(1);

    EXPECT_EQ(alone.panes.pane(1)->history().index(), 0);
    EXPECT_NE(alone.panes.pane(1)->views().webView, old);
    EXPECT_EQ(alone.shownIn(1), "http://a.test/");
    EXPECT_FALSE(alone.roles.readerMode[0]);
    EXPECT_FALSE(alone.roles.feedMode[0]);
    EXPECT_EQ(alone.panes.currentLumorandeViewId(), 1);

    // Offline the pane stays where it is.
    alone.roles.connected = false;
    alone.panes.browserForward(1);
    EXPECT_EQ(alone.panes.pane(1)->history().index(), 0);
    EXPECT_EQ(alone.roles.timesHeard("noNetworkAlert"), 1);
}
