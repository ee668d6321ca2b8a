#pragma once

// PaneWebDelegate: the delegate of the panes' web views. It owns no state of its own: each
// event goes straight to the feature that owns it, through a small role that feature plays
// (loads to the load filter, script messages to the in-page commands, a secondary click to
// the page gestures). A view's start of load stays the default no-op. The views hold it by
// weak pointer; whoever makes it keeps the roles alive for as long as it lives.

#include "platform/graphics/Geometry.h"
#include "platform/ui/WebViewDelegate.h"

#include <string>

// The loads of a pane's web view: whether one may start, and how it ended (LoadFilter).
class PaneLoadEvents {
public:
    virtual ~PaneLoadEvents() = default;

    virtual bool webView_shouldStartLoadWithRequest_navigationType(
        platform::WebView& webView, const platform::net::URLRequest& request, platform::WebViewNavigationType navigationType)
        = 0;
    virtual void webViewDidFinishLoad(platform::WebView& webView) = 0;
    virtual void webView_didFailLoadWithError(platform::WebView& webView, const platform::Error& error) = 0;
};

// What the bundle scripts post to a pane's web view (PageCommands).
class PaneScriptMessages {
public:
    virtual ~PaneScriptMessages() = default;

    virtual void receiveScriptMessage(platform::WebView& webView, const std::string& message) = 0;
};

// A secondary click on a pane's page; true when a menu of the application's own stands in
// for the page's (PageGestures).
class PaneMenuRequests {
public:
    virtual ~PaneMenuRequests() = default;

    virtual bool showsOwnMenuAtPoint(platform::WebView& webView, platform::Point point) = 0;
};

// The roles together, as the delegate is made with them; they outlive it.
struct PaneWebDelegateRoles {
    PaneLoadEvents& loads;
    PaneScriptMessages& scriptMessages;
    PaneMenuRequests& menus;

    template<typename Player>
    static PaneWebDelegateRoles playedBy(Player& player)
    {
        return { player, player, player };
    }
};

class PaneWebDelegate final : public platform::WebViewDelegate {
public:
    explicit PaneWebDelegate(const PaneWebDelegateRoles& roles) : m_roles(roles) { }

    bool webView_shouldStartLoadWithRequest_navigationType(
        platform::WebView& webView, const platform::net::URLRequest& request, platform::WebViewNavigationType navigationType) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webView_didFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;
    void webView_didReceiveScriptMessage(platform::WebView& webView, const std::string& message) override;
    bool webView_showsOwnMenuAtPoint(platform::WebView& webView, platform::Point point) override;

private:
    PaneWebDelegateRoles m_roles;
};
