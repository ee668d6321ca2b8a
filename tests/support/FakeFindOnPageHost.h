#pragma once

// FakeFindOnPageHost: the screen around find on page, as small as the feature needs it.
// Three panes, each a headless web view on one scripted page per pane; the page answers
// each keyword's count as the test sets it in `counts`. It records the notices, the
// typing's ends, the panes' resizes, the offline pages left and the selections cleared
// the feature asks for; the launcher's typing flag is a plain field.

#include "browser/FindOnPage.h"
#include "browser/PaneState.h"
#include "browser/WebViewAdditions.h"

#include "screen/ScreenNotices.h"

#include "support/FakeDevice.h"
#include "support/FakePaneViews.h"
#include "support/FakePanes.h"

#include "platform/headless/WebViewDouble.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class FakeFindOnPageHost final : public FakePanes, public FakeDevice, public ScreenNotices, public FindOnPageHost {
public:
    // The script find on page sends to count a keyword's matches.
    static std::string countScript(const std::string& keyword) { return "JSL.setKW(" + browser::scriptStringLiteral(keyword) + ");"; }

    FakeFindOnPageHost() : world(platform::headless::WebViewWorld::create())
    {
        auto& page = world->pagesMatching("http://find.test/*");
        page.html = "<html><head><title>Found</title></head><body><p>text</p></body></html>";
        page.scriptHandler = [this](const platform::headless::ScriptCall& call) -> std::optional<platform::headless::ScriptReply> {
            for (const auto& [keyword, count] : counts) {
                if (call.script == countScript(keyword))
                    return platform::headless::ScriptReply(count);
            }
            return std::nullopt;
        };
        for (int number = 1; number <= 3; ++number) {
            PaneState& state = panes[static_cast<std::size_t>(number - 1)];
            PaneViews views = basicPaneViews(world);
            views.URLSearchToolBar = std::make_shared<platform::View>();
            views.URLSearchInput = std::make_shared<platform::TextField>();
            state.attachViews(std::move(views));
            state.views().webView->loadRequest(
                platform::net::URLRequest(*platform::net::URL::parse("http://find.test/page" + std::to_string(number))));
        }
    }

    void notify(const std::string& title, const std::string& text, double) override { notices.push_back(title + ": " + text); }
    void noNetworkAlert() override { }
    const std::string& utilitiesScript() const override { return utilities; }
    void endFindTyping() override { ++typingEnded; }
    void resizeWebViews() override { ++resizes; }
    bool isTypingInLauncherField() const override { return typing; }
    void setTypingInLauncherField(bool typingNow) override { typing = typingNow; }
    void leaveOfflinePage() override { ++offlinePagesLeft; }
    void clearSelectedWebText() override { ++selectionsCleared; }

    platform::headless::WebViewDouble& web(int number) { return paneWebDouble(panes[static_cast<std::size_t>(number - 1)]); }
    // How often the pane's page was asked to evaluate `script`.
    int evaluated(int number, const std::string& script) { return timesEvaluated(panes[static_cast<std::size_t>(number - 1)], script); }

    std::shared_ptr<platform::headless::WebViewWorld> world;
    std::map<std::string, std::string> counts;
    std::string utilities { "/* the find library */" };
    std::vector<std::string> notices;
    int typingEnded { 0 };
    int resizes { 0 };
    bool typing { false };
    int offlinePagesLeft { 0 };
    int selectionsCleared { 0 };
};

}
