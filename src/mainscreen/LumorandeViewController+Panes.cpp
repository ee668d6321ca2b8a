// The pane operations the shell calls: opening an address in pane 3, stopping pane 3,
// resetting a pane, the blank page and the offline state.
//
// NOTE: these are the plain forms of the pane navigation; fresh web views per load, the
// load filter, tabs and the pane layout land with the web panes and replace them.

#include "mainscreen/LumorandeViewController.h"

#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/WebView.h"

using namespace platform;

namespace {
constexpr double kPageTimeout = 60;
}

void LumorandeViewController::openURLInNewWindow(const std::string& url)
{
    if (!shell.isDeviceConnected) {
        noNetworkAlert();
        return;
    }
    auto address = net::URL::parse(url);
    if (!address)
        return;
    PaneState* third = pane(3);
    if (third->browserView && third->browserView->isHidden())
        third->browserView->setHidden(false);
    if (third->webStop)
        third->webStop->setHidden(false);
    if (!third->webView)
        return;
    if (third->webView->isLoading())
        third->webView->stopLoading();
    third->DOMloaded = false;
    third->webViewLoads = 0;
    net::URLRequest request(*address, net::URLRequestCachePolicy::UseProtocolCachePolicy, kPageTimeout);
    third->lastRequest = request;
    third->webView->loadRequest(request);
}

void LumorandeViewController::stop_webView3()
{
    PaneState* third = pane(3);
    if (third->webView)
        third->webView->stopLoading();
    if (third->activityInd)
        third->activityInd->stopAnimating();
    if (third->webStop)
        third->webStop->setHidden(true);
}

void LumorandeViewController::delayedReset(int number, const std::optional<net::URLRequest>& request)
{
    PaneState* state = pane(number);
    if (!state || !state->webView)
        return;
    state->webView->stopLoading();
    if (request)
        state->webView->loadRequest(*request);
}

void LumorandeViewController::loadBlankPage(int number)
{
    PaneState* state = pane(number);
    if (!state || !state->webView)
        return;
    if (auto blank = net::URL::parse("about:blank"))
        state->webView->loadRequest(net::URLRequest(*blank));
}

void LumorandeViewController::updateBrowsersUINoNetwork()
{
    for (auto& state : m_panes) {
        if (state.webView && state.webView->isLoading())
            state.webView->stopLoading();
        if (state.activityInd)
            state.activityInd->stopAnimating();
    }
}
