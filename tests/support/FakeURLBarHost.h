#pragma once

// FakeURLBarHost: the screen around the URL bar, as small as the bar needs it. Three panes,
// each a headless web view with its address line and title; a pane may show a feed. It
// records what the bar asks of the screen: the loads, in order, and each pane's feed,
// reader mode, translation and find bar being left, the panes brought into sight, the
// commands expected and the screen's touches and curtain; the launcher's typing flag is a
// plain field.

#include "browser/PaneState.h"
#include "browser/URLBar.h"

#include "support/FakeDevice.h"
#include "support/FakePaneViews.h"
#include "support/FakePanes.h"

#include "platform/headless/WebViewDouble.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class FakeURLBarHost final : public FakePanes, public FakeDevice, public URLBarHost {
public:
    FakeURLBarHost() : world(platform::headless::WebViewWorld::create())
    {
        for (auto& state : panes) {
            PaneViews views = basicPaneViews(world);
            views.URLSearchInput = std::make_shared<platform::TextField>();
            views.URLSearchButton = std::make_shared<platform::Button>();
            views.logoGoogle = std::make_shared<platform::ImageView>();
            state.attachViews(std::move(views));
        }
    }

    void setCurrentPane(int number) override { current = number; }
    double screenWidth() const override { return width; }
    void beginAddressTyping() override { typing = true; }
    void endAddressTyping() override { typing = false; }
    void leaveOfflinePage() override { record("offline page left"); }
    void stopQuietly(PaneState& state) override { record("stopped", state.number()); }
    // The pane announces the load asked as the screen's panes do (WebPanes::askLoad).
    void askLoad(int number, const std::optional<platform::net::URLRequest>& request) override
    {
        record("load asked", number);
        if (PaneState* state = pane(number))
            state->loadAsked(request ? std::optional<std::string>(request->url().absoluteString()) : std::nullopt);
        if (!request)
            return;
        loads.push_back(std::to_string(number) + " " + request->url().absoluteString());
        timeouts.push_back(request->timeoutInterval());
    }
    std::optional<std::string> shownFeed(int number) const override
    {
        auto found = feeds.find(number);
        return found == feeds.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void leaveFeedPage(int number) override
    {
        feeds.erase(number);
        record("feed left", number);
    }
    bool isTypingInLauncherField() const override { return launcherTyping; }
    void setTypingInLauncherField(bool typingNow) override { launcherTyping = typingNow; }
    void restoreAfterTyping() override { record("launcher restored"); }
    void showOnlyLauncherSearch() override { record("launcher search only"); }
    void showCortain() override { record("curtain shown"); }
    void setScreenInteractive(bool interactive) override { record(interactive ? "screen interactive" : "screen inert"); }
    void bringPaneIntoSight(int number) override { record("brought into sight", number); }
    void expectOwnCommandLoad(int number, const std::string& address) override { record("command expected " + address, number); }

    // Shows `address` in the pane as a page the view committed to.
    void show(int number, const std::string& address)
    {
        auto& state = *pane(number);
        state.setCurrentURL(address);
        state.views().webView->loadRequest(platform::net::URLRequest(*platform::net::URL::parse(address)));
    }

    std::shared_ptr<platform::headless::WebViewWorld> world;
    double width { 768 };
    bool typing { false };
    bool launcherTyping { false };
    std::map<int, std::string> feeds;
    std::vector<std::string> loads;
    std::vector<double> timeouts;
    std::vector<std::string> asked;

private:
    void record(const std::string& what, int number = 0) { asked.push_back(number ? what + " " + std::to_string(number) : what); }
};

}
