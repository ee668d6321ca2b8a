#pragma once

// The steps of the panes' load filter, one concern to a file: the scheme and host rules
// (+LoadFilterRules.cpp), the routing of command URLs (+LoadFilterCommands.cpp) and each
// pane's load bookkeeping (+LoadFilterPanes.cpp). The filter itself,
// webView_shouldStartLoadWithRequest_navigationType in +LoadFilter.cpp, runs them in order.
// A step that settles the load returns whether it may go ahead; one that leaves it to the
// next step returns nothing.

#include "mainscreen/LumorandeViewController.h"

#include "platform/foundation/Value.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/WebView.h"

#include <cstdint>
#include <optional>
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

using Verdict = std::optional<bool>;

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

// ---- Command routing ----

// A command URL is acted on when the pane takes it from where it comes; it is never loaded.
bool routeCommand(LumorandeViewController& c, const Load& load);

// ---- Scheme and host rules ----

// The blank page the panes load themselves, mail links and feed links.
Verdict schemeRules(LumorandeViewController& c, const Load& load);
// A link to a place in a pane's page on the page's own host.
bool isSameHostFragment(const Load& load);
// The DOM-ready poller's report of a pane's page.
Verdict domReadyReport(LumorandeViewController& c, const Load& load);

// ---- Per-pane bookkeeping ----

// A link the user clicked in a pane: a new-window link, a link within the site, an anchor.
Verdict followClickedLink(LumorandeViewController& c, const Load& load);
// The pane's state for the kind of navigation (form, back and forward, reload, other).
void noteNavigation(LumorandeViewController& c, const Load& load);
// A load that goes ahead in a pane: a frame of the page accepted before, or a new page whose
// bookkeeping starts here.
bool admitPageLoad(LumorandeViewController& c, const Load& load);

}
