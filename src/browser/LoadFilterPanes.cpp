// The load filter's bookkeeping of each pane: what a clicked link does to the pane (a new
// window's link opens in it afresh, a link within the site reloads it, an anchor stays in
// the page), the pane's state for each kind of navigation, and the record of the page a
// pane accepted (its last top-level request, the load counter, the detection flags).

#include "browser/LoadFilterSteps.h"

#include "browser/BrowserRules.h"
#include "browser/PaneControls.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/net/WebAddress.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using namespace platform;

using loadfilter::Load;
using loadfilter::Verdict;

void LoadFilter::hidePageButtons()
{
    browser::setHidden(m_roles.bars.feedButton(), true);
    browser::setHidden(m_roles.bars.readerButton(), true);
    browser::setHidden(m_roles.bars.readAloudButton(), true);
}

// A "newwindow:" link opens its target in the same pane, from a clean slate. Only web
// addresses: a page never makes the application itself open a file or anything else.
bool LoadFilter::openNewWindowLink(const Load& load)
{
    PaneState& state = *load.pane;
    WebView& webView = load.webView;
    std::string target = unescape(load.url.resourceSpecifier()).value_or(std::string());
    std::optional<net::URL> resolved;
    if (auto base = m_roles.panes.baseurl(webView); base && net::URL::parse(*base))
        resolved = net::parseWebAddress(target, *net::URL::parse(*base));
    else
        resolved = net::parseWebAddress(target);
    if (resolved && !resolved->isHTTPFamily()) {
        platform::log(format("Refused a new window for %@", resolved->scheme()));
        return false;
    }
    webView.setDelegate({});
    if (webView.isLoading())
        webView.stopLoading();
    browser::setHidden(state.views().webStop, false);
    if (state.views().activityInd)
        state.views().activityInd->startAnimating();
    browser::setNetworkActivity(true);
    if (load.number == 1 || browser::isPaneShown(state, load.number))
        browser::setHidden(state.views().title, true);
    browser::setHidden(state.views().haloBrowserMenuButton, true);
    browser::setHidden(state.views().logoGoogle, true);
    m_roles.commands.setPaneTranslated(load.number, true);
    state.prepareForLoad(target);
    m_roles.feeds.setReaderActivated(load.number, false);
    m_roles.feeds.setRSSActivated(load.number, false);
    webView.setDelegate(m_roles.panes.webDelegate());
    if (load.number == 3)
        m_roles.panes.setCurrentPane(3);
    if (resolved)
        m_roles.panes.delayedReset(load.number, browser::pageRequest(*resolved));
    return true;
}

// A link to a web page: within the site the pane loads it afresh itself; elsewhere the pane
// forgets its page and lets the load go on.
Verdict LoadFilter::followPageLink(const Load& load)
{
    PaneState& state = *load.pane;
    WebView& webView = load.webView;
    const std::string& S = load.address;
    // The page shown is the one the view committed to: its address says the site without
    // asking the page, whose scripts may be busy.
    auto shown = webView.request();
    std::string site = shown ? browser::siteName(shown->url().host()) : std::string();
    platform::log(format("Hostname : %@", site));
    platform::log(format("URL target : %@", S));
    bool sameSite = !site.empty() && text::contains(text::toLowerASCII(load.url.host()), site);
    bool anchored = text::contains(S, "#");
    if (sameSite) {
        state.setCurrentURL(S);
        m_roles.feeds.setReaderActivated(load.number, false);
        browser::showBusy(state);
        state.forgetAcceptedRequest();
        state.forgetLoads();
        webView.setDelegate({});
        if (webView.isLoading())
            webView.stopLoading();
        webView.setDelegate(m_roles.panes.webDelegate());
        webView.loadRequest(browser::pageRequest(load.url));
        return false;
    }
    if (anchored) {
        if (!text::hasSuffix(S, "/#"))
            return true; // An anchor in the page.
        browser::showResting(state, 1);
        return false;
    }
    if (load.number == 1 && m_roles.feeds.isReaderActivated(1)) {
        m_roles.feeds.setReaderActivated(1, false);
        m_isOfflineHTML = false;
        browser::showBusy(state);
        m_roles.panes.stopQuietly(state);
        state.prepareForLoad();
        m_roles.panes.delayedReset(1, browser::pageRequest(load.url));
        return false;
    }
    state.setCurrentURL(S);
    hidePageButtons();
    platform::log("Navigation Type: UIWebViewNavigationTypeLinkClicked");
    m_isOfflineHTML = false;
    m_roles.feeds.setReaderActivated(load.number, false);
    m_roles.commands.setPaneTranslated(load.number, false);
    browser::setHidden(state.views().logoGoogle, true);
    browser::showBusy(state);
    state.prepareForLoad();
    return std::nullopt;
}

Verdict LoadFilter::followClickedLink(const Load& load)
{
    const std::string& scheme = load.url.scheme();
    bool clickable = scheme == "http" || scheme == "https" || scheme == "newwindow";
    if (!load.pane || !m_linkClickArmed || !clickable || load.navigationType != WebViewNavigationType::LinkClicked)
        return std::nullopt;
    // The pane loads a clicked link again as its own: only a person's click in the page
    // itself gets that, never a script's or a frame's, which stay the page's navigations.
    if (!loadfilter::isPersonsPageAct(load))
        return scheme == "newwindow" ? Verdict(false) : std::nullopt;
    hidePageButtons();
    if (!m_device.isDeviceConnected()) {
        // Offline: the alert, and the page stays as it is.
        m_notices.noNetworkAlert();
        return false;
    }
    m_linkClickArmed = false;
    if (scheme != "newwindow")
        return followPageLink(load);
    if (!openNewWindowLink(load))
        return false;
    return std::nullopt;
}

void LoadFilter::noteNavigation(const Load& load)
{
    PaneState& state = *load.pane;
    const std::string& S = load.address;
    switch (load.navigationType) {
    case WebViewNavigationType::LinkClicked:
        hidePageButtons();
        break;
    case WebViewNavigationType::FormSubmitted:
    case WebViewNavigationType::FormResubmitted:
    case WebViewNavigationType::Other:
        platform::log(format("Navigation Type: UIWebViewNavigationTypeOther %d", static_cast<int>(load.navigationType)));
        if (!state.isLoadingTopPage() && !text::hasSuffix(S, ".pdf") && load.url.isFileURL()
            && !m_roles.feeds.isRSSActivated(load.number)) {
            // An offline copy is being opened.
            m_roles.feeds.setReaderActivated(load.number, true);
            m_isOfflineHTML = true;
            if (state.views().activityInd)
                state.views().activityInd->stopAnimating();
            browser::setNetworkActivity(false);
            if (browser::isPaneShown(state, load.number))
                browser::setHidden(state.views().title, false);
            browser::setHidden(state.views().haloBrowserMenuButton, false);
            browser::setHidden(state.views().webStop, true);
        }
        if (state.isLoadingTopPage()) {
            m_roles.bars.setURLBarText("");
            state.stopLoadingTopPage();
        }
        if (load.navigationType == WebViewNavigationType::FormSubmitted)
            state.setCurrentURL(S);
        break;
    case WebViewNavigationType::BackForward:
        state.forgetLoads();
        platform::log("Navigation Type: UIWebViewNavigationTypeBackForward ");
        break;
    case WebViewNavigationType::Reload:
        state.prepareForLoad();
        platform::log(
            load.number == 3 ? "Navigation Type: UIWebViewNavigationTypeReload3" : "Navigation Type: UIWebViewNavigationTypeReload");
        break;
    }
}

bool LoadFilter::admitPageLoad(const Load& load)
{
    PaneState& state = *load.pane;
    const auto& mainDocument = load.request.mainDocumentURL();
    if (state.lastRequest() && mainDocument && *mainDocument == state.lastRequest()->url()) {
        // A frame or resource of the page already accepted.
        RunLoop::main()->cancelPrevious(this, loadfilter::kLoadingStatusSelector, loadfilter::loadingStatusKey(load.webView));
        return true;
    }

    state.acceptPage(load.request);
    browser::setHidden(m_roles.bars.readerButton(), true);
    if (!m_roles.feeds.isRSSActivated(load.number)) {
        browser::setHidden(m_roles.bars.feedButton(), true);
        browser::setHidden(m_roles.bars.readAloudButton(), true);
    }
    browser::setHidden(state.views().logoGoogle, true);
    return true;
}
