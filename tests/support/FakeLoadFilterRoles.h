/*
 * Stands in for everything the load filter needs from the screen, inside one object, so roles()
 * hands out the same object for all six roles. The constructor gives each of the three panes a
 * headless web view in a shared world, plus the bar controls the filter touches, and sets one
 * FilterDelegate on all of them. attach() points that delegate at a filter through a weak pointer,
 * so until a filter is attached, and after it is destroyed, loads go ahead unfiltered. A test
 * drives a pane with load(), sets the query fields beforehand, and reads what the filter asked for
 * from the recording fields.
 */
#pragma once

// FakeLoadFilterRoles: the screen around the panes' load filter, in every role it asks of
// it. Three panes, each a headless web view in one scripted world with its own address
// line, controls and title, whose delegate hands every question and event to the filter
// the test attaches (as the screen does); the browser bar's buttons; each pane's feed and
// reader mode. It records the notices, the composers, the searches and command URLs handed
// on, the feeds read and the panes started afresh.

#include "browser/LoadFilter.h"
#include "browser/PaneState.h"

#include "screen/ScreenNotices.h"

#include "support/FakeDevice.h"
#include "support/FakePaneViews.h"
#include "support/FakePanes.h"

#include "platform/headless/WebViewDouble.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebViewDelegate.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// The panes array and the current pane come from FakePanes, and the device answers come from
// FakeDevice.
class FakeLoadFilterRoles final : public FakePanes,
                                  public FakeDevice,
                                  public ScreenNotices,
                                  public LoadFilterPanes,
                                  public LoadFilterBars,
                                  public LoadFilterAttention,
                                  public LoadFilterNotices,
                                  public LoadFilterFeeds,
                                  public LoadFilterCommands {
public:
    // The panes' web views ask the filter, as the screen's delegate does.
    class FilterDelegate final : public platform::WebViewDelegate {
    public:
        // With no live filter, every load is allowed. Otherwise the filter's answer decides
        // whether the web view loads.
        bool webView_shouldStartLoadWithRequest_navigationType(
            platform::WebView& webView, const platform::net::URLRequest& request, platform::WebViewNavigationType type) override
        {
            auto filter = m_filter.lock();
            return !filter || filter->webView_shouldStartLoadWithRequest_navigationType(webView, request, type);
        }
        // When no filter is attached, finished and failed loads are simply dropped.
        void webViewDidFinishLoad(platform::WebView& webView) override
        {
            if (auto filter = m_filter.lock())
                filter->webViewDidFinishLoad(webView);
        }
        void webView_didFailLoadWithError(platform::WebView& webView, const platform::Error& error) override
        {
            if (auto filter = m_filter.lock())
                filter->webView_didFailLoadWithError(webView, error);
        }
        // Only this one script message reaches _DOMLoaded. Any other message is ignored, and so is
        // every message when no filter is attached.
        void webView_didReceiveScriptMessage(platform::WebView& webView, const std::string& message) override
        {
            if (auto filter = m_filter.lock(); filter && message == "x-twwebview://dom-loaded")
                filter->_DOMLoaded(webView);
        }
        // A weak pointer leaves the filter's lifetime to the test's shared pointer.
        std::weak_ptr<LoadFilter> m_filter;
    };

    // world is initialised before the body runs, and delegate by its default member initialiser,
    // so both exist when the panes are built.
    FakeLoadFilterRoles() : world(platform::headless::WebViewWorld::create())
    {
        for (int number = 1; number <= 3; ++number) {
            PaneState& state = panes[static_cast<std::size_t>(number - 1)];
            PaneViews views = basicPaneViews(world);
            // These controls are added to the basic pane views before attachViews, so the filter
            // finds them on every pane.
            views.URLSearchInput = std::make_shared<platform::TextField>();
            views.activityInd = std::make_shared<platform::ActivityIndicator>();
            views.webStop = platform::Button::create(platform::ButtonType::Custom);
            views.URLSearchButton = platform::Button::create(platform::ButtonType::Custom);
            views.haloBrowserMenuButton = platform::Button::create(platform::ButtonType::Custom);
            views.logoGoogle = std::make_shared<platform::ImageView>();
            // views is moved in here, so only state.views() may be used after this line.
            state.attachViews(std::move(views));
            state.views().webView->setDelegate(delegate);
        }
    }

    // The six references are all this object, one per role the filter asks for.
    LoadFilterRoles roles() { return { *this, *this, *this, *this, *this, *this }; }
    // The filter the panes' web views ask from now on.
    void attach(const std::shared_ptr<LoadFilter>& filter) { delegate->m_filter = filter; }

    // The pane loads the address as the application loads it for a person.
    void load(int number, const std::string& address)
    {
        web(number).loadRequest(platform::net::URLRequest(*platform::net::URL::parse(address)));
    }
    // Reaches the headless double behind the pane's web view, which tests use to script the pane
    // and to read its request.
    platform::headless::WebViewDouble& web(int number) { return paneWebDouble(*pane(number)); }
    // The address the pane's web view shows.
    std::string shownURL(int number)
    {
        // Answers an empty string while the pane has made no request yet.
        auto request = web(number).request();
        return request ? request->url().absoluteString() : std::string();
    }

    // Writes the inherited current pane, so later queries on the current pane follow the filter's
    // choice.
    void setCurrentPane(int number) override { current = number; }
    // Hands out the same delegate, so any web view the filter gives it to also reports to the
    // attached filter.
    std::weak_ptr<platform::WebViewDelegate> webDelegate() override { return delegate; }
    // Stops the load only while one is running, and records nothing.
    void stopQuietly(PaneState& state) override
    {
        if (state.views().webView && state.views().webView->isLoading())
            state.views().webView->stopLoading();
    }
    // Nothing is actually reset; the call is only recorded as "number address", for example "2 "
    // followed by the request's address.
    void delayedReset(int number, const platform::net::URLRequest& request) override
    {
        resets.push_back(std::to_string(number) + " " + request.url().absoluteString());
    }
    // Answers an empty optional when the web view has no request.
    std::optional<std::string> baseurl(platform::WebView& webView) override
    {
        auto request = webView.request();
        return request ? std::optional<std::string>(request->url().absoluteString()) : std::nullopt;
    }
    // Returns a reference to the field, so the text lives as long as this fake.
    const std::string& utilitiesScript() const override { return utilities; }

    // Only the latest text is kept.
    void setURLBarText(const std::string& text) override { URLBarText = text; }
    std::optional<std::string> URLBarHost() override { return typedHost; }
    std::shared_ptr<platform::Button> feedButton() override { return feed; }
    std::shared_ptr<platform::Button> readerButton() override { return reader; }
    std::shared_ptr<platform::Button> readAloudButton() override { return readAloud; }
    // Each call is counted rather than logged, like noNetworkAlerts below.
    void updateBrowsersUINoNetwork() override { ++offlineBars; }

    bool isHaloMenuVisible() const override { return haloMenuVisible; }
    bool isEditingMail() const override { return editingMail; }
    bool isPreviewingDocument() const override { return previewing; }
    // Clears previewing, so the next isPreviewingDocument answers false.
    void endDocumentPreview() override { previewing = false; }

    void noNetworkAlert() override { ++noNetworkAlerts; }
    // Recorded as "title: text"; the seconds are dropped.
    void notify(const std::string& title, const std::string& text, double) override { notices.push_back(title + ": " + text); }
    // Kept in composers, which also holds each composer for as long as the fake lives.
    void presentMailComposer(const std::shared_ptr<platform::MailComposeViewController>& composer) override
    {
        composers.push_back(composer);
    }

    bool isRSSActivated(int number) const override { return flag(feedMode, number); }
    void setRSSActivated(int number, bool activated) override { setFlag(feedMode, number, activated); }
    // A number outside 1 to 3 answers an empty string, the same as a pane with no feed.
    std::string RSSfeeds(int number) const override
    {
        return number >= 1 && number <= 3 ? feeds[static_cast<std::size_t>(number - 1)] : "";
    }
    void setRSSfeeds(int number, const std::string& address) override
    {
        if (number >= 1 && number <= 3)
            feeds[static_cast<std::size_t>(number - 1)] = address;
    }
    void readRSS(int number) override { feedsRead.push_back(number); }
    bool isReaderActivated(int number) const override { return flag(readerMode, number); }
    void setReaderActivated(int number, bool activated) override { setFlag(readerMode, number, activated); }

    // All arguments are ignored. The answer is commandsTaken, which starts true.
    bool takesCommand(int, std::string_view, const browser::CommandOrigin&) override { return commandsTaken; }
    void processURL(const std::string& address) override { commands.push_back(address); }
    void trySearchGoogle() override { ++searches; }

    std::shared_ptr<platform::headless::WebViewWorld> world;
    std::shared_ptr<FilterDelegate> delegate { std::make_shared<FilterDelegate>() };
    std::shared_ptr<platform::Button> feed { platform::Button::create(platform::ButtonType::Custom) };
    std::shared_ptr<platform::Button> reader { platform::Button::create(platform::ButtonType::Custom) };
    std::shared_ptr<platform::Button> readAloud { platform::Button::create(platform::ButtonType::Custom) };

    std::string utilities { "/* the utilities */" };
    std::optional<std::string> typedHost;
    bool haloMenuVisible { false };
    bool editingMail { false };
    bool previewing { false };
    // Set this to false to make takesCommand decline every command.
    bool commandsTaken { true };
    std::array<bool, 3> feedMode {};
    std::array<bool, 3> readerMode {};
    std::array<std::string, 3> feeds;

    std::vector<std::string> resets;
    std::string URLBarText;
    int offlineBars { 0 };
    int noNetworkAlerts { 0 };
    std::vector<std::string> notices;
    std::vector<std::shared_ptr<platform::MailComposeViewController>> composers;
    std::vector<int> feedsRead;
    std::vector<std::string> commands;
    int searches { 0 };

private:
    // A number outside 1 to 3 answers false, and setFlag ignores it, which keeps the index in
    // range. For example, pane 3 maps to index 2.
    static bool flag(const std::array<bool, 3>& flags, int number)
    {
        return number >= 1 && number <= 3 && flags[static_cast<std::size_t>(number - 1)];
    }
    static void setFlag(std::array<bool, 3>& flags, int number, bool value)
    {
        if (number >= 1 && number <= 3)
            flags[static_cast<std::size_t>(number - 1)] = value;
    }
};

}
