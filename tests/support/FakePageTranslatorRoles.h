#pragma once

// FakePageTranslatorRoles: the screen around page translation, as small as the feature
// needs it, playing every role and the window. Three panes, each a headless web view on a scripted page whose text is
// `bodyText`; the pane's gate is a number per pane. It records the notices, the alerts,
// the panes read aloud and the screen's turns the translator asks for.

#include "browser/PageTranslator.h"
#include "browser/PaneState.h"

#include "support/FakePaneViews.h"
#include "support/FakePanes.h"

#include "platform/headless/WebViewDouble.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class FakePageTranslatorRoles final : public FakePanes, public PageTranslatorAllRoles, public WebPanesWindow {
public:
    FakePageTranslatorRoles() : world(platform::headless::WebViewWorld::create())
    {
        auto& page = world->pagesMatching("http://site.test/*");
        page.html = "<html><body><p>Guten Morgen</p></body></html>";
        page.scriptHandler = [this](const platform::headless::ScriptCall& call) -> std::optional<platform::headless::ScriptReply> {
            if (call.script == "document.body.innerText")
                return platform::headless::ScriptReply(bodyText);
            return std::nullopt;
        };
        for (int number = 1; number <= 3; ++number) {
            PaneState& state = panes[static_cast<std::size_t>(number - 1)];
            PaneViews views = basicPaneViews(world);
            views.activityInd = std::make_shared<platform::ActivityIndicator>();
            views.webStop = platform::Button::create(platform::ButtonType::Custom);
            state.attachViews(std::move(views));
            state.views().webView->loadRequest(
                platform::net::URLRequest(*platform::net::URL::parse("http://site.test/page" + std::to_string(number))));
        }
    }

    PageTranslatorRoles roles() { return PageTranslatorRoles::playedBy(*this); }

    void setCurrentPane(int number) override { current = number; }
    bool isDeviceConnected() const override { return connected; }
    void noNetworkAlert() override { notices.emplace_back("not connected"); }
    void notify(const std::string& title, const std::string& text, double) override { notices.push_back(title + ": " + text); }
    bool isPad() const override { return true; }
    bool isLandscape() const override { return false; }
    std::string documentText() const override { return document; }
    void readAloud(int number) override { panesReadAloud.push_back(number); }
    void openPaneThree() override { ++paneThreeOpened; }
    void loadInPaneThree(const std::string& address) override { paneThreeLoads.push_back(address); }
    void setDesktopAgent(bool desktop) override { desktopAgentTurns.push_back(desktop); }
    void awaitTranslationEnd(int number, int command) override { awaitedEnds[number] = command; }
    bool awaitsTranslationEnd(int number) const override { return awaitedEnds.contains(number); }
    void awaitReadyToTranslate(int number) override { readyAwaited.insert(number); }
    void setReaderActivated(int number, bool activated) override
    {
        if (activated)
            readerOrFeed.insert(number);
        else
            readerOrFeed.erase(number);
    }
    bool showsReaderOrFeed(int number) const override { return readerOrFeed.contains(number); }

    platform::headless::WebViewDouble& web(int number) { return paneWebDouble(panes[static_cast<std::size_t>(number - 1)]); }
    // How often the pane's page was asked to evaluate `script`.
    int evaluated(int number, const std::string& script) { return timesEvaluated(panes[static_cast<std::size_t>(number - 1)], script); }

    std::shared_ptr<platform::headless::WebViewWorld> world;
    std::string bodyText { "Guten Morgen" };
    std::string document;
    bool connected { true };
    std::set<int> readerOrFeed;

    std::vector<std::string> notices;
    std::vector<int> panesReadAloud;
    int paneThreeOpened { 0 };
    std::vector<std::string> paneThreeLoads;
    std::vector<bool> desktopAgentTurns;
    // The pane's gate: the command whose end it awaits.
    std::map<int, int> awaitedEnds;
    std::set<int> readyAwaited;
};

}
