#pragma once

// What the steps of the panes' load filter share, one concern to a file: the scheme and
// host rules and the routing of command URLs (LoadFilterRules.cpp) and each pane's load
// bookkeeping (LoadFilterPanes.cpp). The filter itself,
// LoadFilter::webView_shouldStartLoadWithRequest_navigationType in LoadFilter.cpp, runs
// them in order.

#include "browser/LoadFilter.h"
#include "browser/PaneState.h"

#include "platform/foundation/Value.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/WebView.h"

#include <cstdint>
#include <string>

namespace loadfilter {

// The load in question.
struct Load {
    platform::WebView& webView;
    const platform::net::URLRequest& request;
    platform::WebViewNavigationType navigationType;
    const platform::net::URL& url;
    const std::string& address;
    int number;
    // Null for a web view that is no pane's.
    PaneState* pane;
};

// The load is the web view's own page, not one of its frames: only the page may open mail,
// feeds or new windows; a frame is whatever another site put there.
inline bool isMainFrame(const Load& load)
{
    const auto& mainDocument = load.request.mainDocumentURL();
    return !mainDocument || *mainDocument == load.url;
}

// A person asked for the load in the page itself (a click or a key, or an address the
// application loads for them): what opens mail, a feed or a new window. A page's script
// acting on its own never does, whatever it clicks.
inline bool isPersonsPageAct(const Load& load)
{
    return isMainFrame(load) && load.webView.navigationIsFromPerson();
}

// The delayed loading-status check of one web view, withdrawn while its page's frames load.
inline constexpr const char* kLoadingStatusSelector = "_loadingStatusChanged";
inline platform::Value loadingStatusKey(const platform::WebView& webView)
{
    return platform::Value(static_cast<long long>(reinterpret_cast<std::uintptr_t>(&webView)));
}

// A link to a place in a pane's page on the page's own host.
bool isSameHostFragment(const Load& load);
// The DOM-ready poller's report of a pane's page.
Verdict domReadyReport(const Load& load);

}
