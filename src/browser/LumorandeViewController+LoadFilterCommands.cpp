// The load filter's routing of command URLs: the application's command URLs a pane's web
// view is about to load go to processURL when the pane takes them from where they come
// (PageCommandGate.h); they are never loaded.

#include "browser/LoadFilterSteps.h"

#include "browser/PageCommandGate.h"

using namespace platform;

namespace {

// Where a command URL that a pane's web view is about to load comes from.
browser::CommandOrigin navigationOrigin(
    const PaneState& pane, WebView& webView, const net::URLRequest& request, WebViewNavigationType navigationType)
{
    browser::CommandOrigin origin;
    origin.route = browser::CommandRoute::Navigation;
    origin.mainFrame = !request.mainDocumentURL() || *request.mainDocumentURL() == request.url();
    origin.linkClicked = navigationType == WebViewNavigationType::LinkClicked;
    // The feed page is an HTML string loaded without a base address.
    auto shown = webView.request();
    origin.onFeedPage = pane.isRSSActivated && shown && shown->url().absoluteString() == "about:blank";
    return origin;
}

}

namespace loadfilter {

bool routeCommand(LumorandeViewController& c, const Load& load)
{
    if (load.pane
        && browser::takesCommand(*load.pane, load.address, navigationOrigin(*load.pane, load.webView, load.request, load.navigationType)))
        c.processURL(load.address);
    return false;
}

}
