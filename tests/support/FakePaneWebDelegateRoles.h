#pragma once

// FakePaneWebDelegateRoles: the features the panes' web-view delegate hands events to, one
// fake playing every role. Each call goes to one shared log as "role.operation argument",
// with the view it came from kept aside; the load question and the menu question answer
// from plain fields.

#include "browser/PaneWebDelegate.h"

#include "platform/foundation/Error.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"

#include <string>
#include <vector>

namespace testsupport {

class FakePaneWebDelegateRoles final : public PaneLoadEvents, public PaneScriptMessages, public PaneMenuRequests {
public:
    PaneWebDelegateRoles roles() { return PaneWebDelegateRoles::playedBy(*this); }

    bool webView_shouldStartLoadWithRequest_navigationType(
        platform::WebView& webView, const platform::net::URLRequest& request, platform::WebViewNavigationType navigationType) override
    {
        heard(webView, "loads.shouldStart " + std::to_string(int(navigationType)) + " " + request.url().absoluteString());
        return allowsLoads;
    }
    void webViewDidFinishLoad(platform::WebView& webView) override { heard(webView, "loads.didFinish"); }
    void webView_didFailLoadWithError(platform::WebView& webView, const platform::Error& error) override
    {
        heard(webView, "loads.didFail " + std::to_string(error.code()));
    }
    void receiveScriptMessage(platform::WebView& webView, const std::string& message) override
    {
        heard(webView, "scriptMessages.receive " + message);
    }
    bool showsOwnMenuAtPoint(platform::WebView& webView, platform::Point point) override
    {
        heard(webView, "menus.showsOwnMenu " + std::to_string(int(point.x)) + "," + std::to_string(int(point.y)));
        return showsOwnMenu;
    }

    bool allowsLoads { true };
    bool showsOwnMenu { false };
    std::vector<std::string> log;
    // The views the calls came from, in the same order.
    std::vector<const platform::WebView*> views;

private:
    void heard(platform::WebView& webView, std::string call)
    {
        log.push_back(std::move(call));
        views.push_back(&webView);
    }
};

}
