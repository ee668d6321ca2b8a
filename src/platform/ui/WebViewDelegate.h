#pragma once

// The web view's delegate: the one object told about a web view's navigations and loads.
// WebView.h states when each message comes; a delegate that does not care about a message
// keeps the default, which allows every navigation and ignores every event.

#include "platform/foundation/Error.h"
#include "platform/graphics/Geometry.h"
#include "platform/net/URLRequest.h"

#include <string>

namespace platform {

class WebView;

// The original platform's navigation types, with its numbering (callers compare numbers).
enum class WebViewNavigationType : int {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;

    // Asked before anything of a navigation is loaded; false drops the navigation without
    // any further message.
    virtual bool webView_shouldStartLoadWithRequest_navigationType(WebView&, const net::URLRequest&, WebViewNavigationType) { return true; }
    // A frame (the main frame or a sub-frame) began to load.
    virtual void webViewDidStartLoad(WebView&) { }
    // A frame finished loading: once per frame load.
    virtual void webViewDidFinishLoad(WebView&) { }
    // A frame load failed, or a started load was cancelled or superseded (-999).
    virtual void webView_didFailLoadWithError(WebView&, const Error&) { }
    // A script of the view's own world posted this text to the view's message handler.
    virtual void webView_didReceiveScriptMessage(WebView&, const std::string&) { }
    // The person asked for a menu at this point of the view (a secondary click); true when
    // the delegate shows a menu of its own there, which then stands in for the page's.
    virtual bool webView_showsOwnMenuAtPoint(WebView&, Point) { return false; }
};

}
