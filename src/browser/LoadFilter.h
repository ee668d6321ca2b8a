#pragma once

// LoadFilter: the panes' load filter and page-load events. Every request a pane's web view
// is about to load is asked about here first: the filter refuses what its rules do not
// admit (see BrowserRules.h), hands the application's command URLs to the screen, opens
// mail and feed links, handles link clicks and keeps each pane's load bookkeeping (load
// counter, last top-level request, DOM-ready poller). The load events then bring the
// pane's controls to rest, run the page detection scripts and turn some failures into a
// search, a notice or a feed probe. What it needs of the rest of the screen comes through
// the roles of LoadFilterRoles.h; the panes' state is PaneState. Main thread only.

#include "browser/LoadFilterRoles.h"
#include "browser/PaneEvents.h"
#include "browser/PaneWebDelegate.h"
#include "screen/ScreenDevice.h"
#include "screen/ScreenNotices.h"
#include "screen/ScreenPanes.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FeedProbe;
struct PaneState;

namespace platform {
class Error;
class WebView;
enum class WebViewNavigationType : int;
namespace net {
class URLRequest;
class URLResponse;
}
}

namespace loadfilter {
struct Load;
// A step that settles the load says whether it may go ahead; one that leaves it to the
// next step says nothing.
using Verdict = std::optional<bool>;
}

class LoadFilter final : public PaneLoadEvents, public PaneObserver, public std::enable_shared_from_this<LoadFilter> {
public:
    LoadFilter(ScreenPanes& panes, const ScreenDevice& device, ScreenNotices& notices, const LoadFilterRoles& roles);
    ~LoadFilter() override;
    LoadFilter(const LoadFilter&) = delete;
    LoadFilter& operator=(const LoadFilter&) = delete;

    // The filter: whether the web view may load the request.
    bool webView_shouldStartLoadWithRequest_navigationType(
        platform::WebView& webView, const platform::net::URLRequest& request, platform::WebViewNavigationType navigationType) override;

    // Page-load events.
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webView_didFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;
    // The page at `address` in pane `number` failed because its host is unknown.
    void pageHostNotFound(int number, const std::string& address);
    void _WEBLoaded(platform::WebView& webView); // NOLINT(bugprone-reserved-identifier)
    void _loadingStatusChanged(platform::WebView& webView);
    void _finishedLoading(platform::WebView& webView);
    void _DOMLoaded(platform::WebView& webView); // NOLINT(bugprone-reserved-identifier)
    // The feed probe's answer for a page that failed.
    void connection_didReceiveResponse(const platform::net::URLResponse& response);

    // Page detection.
    void detectRSSReader(int pane);
    void detectArticle(int pane);
    // The page script that reports when the document is ready.
    static const char* domReadyPoller();

    // The application is about to load the blank page into a pane; it passes once.
    void expectBlankPage();
    // The panes show an offline copy of a read-later page rather than a live one.
    bool isOfflineHTML() const { return m_isOfflineHTML; }
    void setOfflineHTML(bool offline) { m_isOfflineHTML = offline; }
    // Link clicks get their own handling (armed by the first request that passes), and
    // the blank page the application loads is expected.
    bool linkClickArmed() const { return m_linkClickArmed; }
    bool isLoadingBlank() const { return m_isLoadingBlank; }

private:
    // A page asked for is no offline copy.
    void paneLoadAsked(int pane, const std::string& address) override;
    // Command routing and the scheme and host rules (LoadFilterRules.cpp).
    bool routeCommand(const loadfilter::Load& load);
    loadfilter::Verdict schemeRules(const loadfilter::Load& load);
    void composeMail(const loadfilter::Load& load);

    // Each pane's bookkeeping (LoadFilterPanes.cpp).
    loadfilter::Verdict followClickedLink(const loadfilter::Load& load);
    bool openNewWindowLink(const loadfilter::Load& load);
    loadfilter::Verdict followPageLink(const loadfilter::Load& load);
    void noteNavigation(const loadfilter::Load& load);
    bool admitPageLoad(const loadfilter::Load& load);
    void hidePageButtons();

    // The pane's address line follows the page it shows.
    void showPageAddress(int number, PaneState& state, const std::optional<platform::net::URLRequest>& committed);
    // The pane's controls come to rest a moment after its page stops loading or fails.
    void checkLoadingStatusSoon(platform::WebView& webView);
    // Asks a pane's page without waiting on it (a busy page would hold the window). The
    // answer is taken only while the filter lives and the web view is still its pane's and
    // shows the document asked; a later document drops it.
    using PageAnswer = std::function<void(PaneState& pane, platform::WebView& webView, const std::string& answer)>;
    void askPage(platform::WebView& webView, const std::string& script, PageAnswer answered);

    ScreenPanes& m_panes;
    const ScreenDevice& m_device;
    ScreenNotices& m_notices;
    LoadFilterRoles m_roles;
    // Link clicks get their own handling only while this is set; the first request that
    // passes the filter's bookkeeping sets it.
    bool m_linkClickArmed { false };
    bool m_isLoadingBlank { false };
    bool m_isOfflineHTML { false };
    // The running feed probe of a failed load, if any.
    std::shared_ptr<FeedProbe> m_feedConnection;
    // Per pane, the host of a typed address that could not be found, while the search made
    // of it runs.
    std::array<std::string, 3> m_unfoundHost;
    std::vector<platform::ObserverToken> m_paneEvents;
};
