// The panes' load filter and page-load events. Every request a pane's web view is about
// to load is asked about here first: the filter refuses what its rules do not admit (see
// BrowserRules.h), hands the application's command URLs to processURL, opens mail and
// feed links, handles link clicks and keeps each pane's load bookkeeping (load counter,
// last top-level request, DOM-ready poller); its steps are declared in LoadFilterSteps.h.
// The load events then bring the pane's controls to rest, run the page detection scripts
// and turn some failures into a search, a notice or a feed probe.
//
// Commands and the DOM-ready callback are acted on only for a pane's current web view;
// a retired one (whose delegate is cleared anyway) or any other web view gets nothing.

#include "mainscreen/LumorandeViewController.h"

#include "browser/LoadFilterSteps.h"
#include "mainscreen/ControllerDelayedCall.h"

#include "browser/BrowserRules.h"
#include "browser/FeedProbe.h"
#include "browser/PageCommandGate.h"
#include "browser/PaneControls.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/net/NetErrors.h"
#include "platform/net/URL.h"
#include "platform/net/URLResponse.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"
#include "utilities/HTMLText.h"

using namespace platform;

namespace {

constexpr double kLoadingStatusDelay = 0.3;
constexpr const char* kUntrustedCertificateText = "The certificate of this page is not trusted, so the page was not opened.";
constexpr double kUntrustedCertificateNoticeTime = 5.0;
constexpr double kUnfoundHostNoticeTime = 5.0;
constexpr const char* kTouchCalloutScript = "document.documentElement.style.webkitTouchCallout='none';";

// The pane's controls come to rest a moment after its page stops loading or fails; a later
// stop moves the check on, and a frame of the same page withdraws it.
void checkLoadingStatusSoon(LumorandeViewController& c, WebView& webView)
{
    RunLoop::main()->cancelPrevious(&c, loadfilter::kLoadingStatusSelector, loadfilter::loadingStatusKey(webView));
    std::weak_ptr<Responder> weakView = webView.weak_from_this();
    afterDelay(c, kLoadingStatusDelay, loadfilter::kLoadingStatusSelector, loadfilter::loadingStatusKey(webView),
        [weakView](LumorandeViewController& self) {
            if (auto view = std::dynamic_pointer_cast<WebView>(weakView.lock()))
                self._loadingStatusChanged(*view);
        });
}

bool endsWithPDF(const std::optional<net::URLRequest>& request)
{
    return request && text::hasSuffix(request->url().absoluteString(), ".pdf");
}

}

const char* LumorandeViewController::domReadyPoller()
{
    // The report goes through the view's message handler, which only the view's own scripts
    // reach: a page or frame that navigates to the report's address is refused and counts for
    // nothing.
    return "if(!_SSWebViewDOMLoadTimer){var "
           "_SSWebViewDOMLoadTimer=setInterval(function(){if(/loaded|complete/"
           ".test(document.readyState)){clearInterval(_SSWebViewDOMLoadTimer);window.webkit.messageHandlers.tellora.postMessage('x-"
           "twwebview://dom-loaded')}},10);}";
}

// ---- Load filter ----

bool LumorandeViewController::webView_shouldStartLoadWithRequest_navigationType(
    WebView& webView, const net::URLRequest& request, WebViewNavigationType navigationType)
{
    const int number = paneNumberOf(webView);
    const loadfilter::Load load { webView, request, navigationType, request.url(), request.url().absoluteString(), number, pane(number) };

    if (browser.browserAddFavoriteButton)
        browser.browserAddFavoriteButton->setEnabled(true);
    if (halo().isMenuVisible() || sharing().isEditingMail())
        return false;
    if (!browser::admitsLoad(load.url))
        return false;
    if (browser::isEditionCommand(load.address))
        return loadfilter::routeCommand(*this, load);
    if (browser::isStoreLink(load.url)) {
        Application::shared().openURL(load.address);
        return true;
    }

    if (load.pane)
        load.pane->webViewLoads += 1;
    if (load.address == "about:blank" && documentEditor().isPreviewing())
        return true;
    if (auto verdict = loadfilter::followClickedLink(*this, load))
        return *verdict;
    browser.linkClickArmed = true;

    if (browser::isSystemCommand(load.address))
        return loadfilter::routeCommand(*this, load);
    if (auto verdict = loadfilter::schemeRules(*this, load))
        return *verdict;
    if (load.pane)
        loadfilter::noteNavigation(*this, load);
    if (loadfilter::isSameHostFragment(load))
        return true;
    if (load.pane && load.pane->isReaderActivated)
        return true;
    updateBrowserBackForwardButtons();
    if (!load.pane)
        return true;
    if (auto verdict = loadfilter::domReadyReport(*this, load))
        return *verdict;
    return loadfilter::admitPageLoad(*this, load);
}

// ---- Page-load events ----

void LumorandeViewController::webViewDidFinishLoad(WebView& webView)
{
    const int number = paneNumberOf(webView);
    PaneState* state = pane(number);
    if (state)
        state->webViewLoads -= 1;
    if (documentEditor().isPreviewing()) {
        documentEditor().endPreviewing();
        return;
    }
    if (!state)
        return;
    if (state->webViewLoads < 4)
        _WEBLoaded(webView);

    browser::setTitle(*state, webView.stringByEvaluatingJavaScriptFromString("document.title"));
    auto committed = webView.request();
    if (committed && committed->url().absoluteString() == "about:blank")
        return;
    if (state->isRSSActivated || (committed && browser::isWebmailPage(committed->url()))) {
        _DOMLoaded(webView);
        return;
    }

    checkLoadingStatusSoon(*this, webView);

    if (!state->testedDOM) {
        state->testedDOM = true;
        state->isGoingBack = false;
        state->isGoingForward = false;
        webView.stringByEvaluatingJavaScriptFromString(domReadyPoller());
    }
}

void LumorandeViewController::_WEBLoaded(WebView& webView)
{
    platform::log("WebLoaded------Detecting RSS/Article");
    const int number = paneNumberOf(webView);
    PaneState* state = pane(number);
    if (!state)
        return;
    if (!state->isRSSActivated)
        detectRSSReader(number);
    detectArticle(number);
    if (!state->detectedLang && !state->isRSSActivated && !state->isReaderActivated)
        detectLang(number);
    addCurrentURLToHistory(number);
    updateBrowserBackForwardButtons();
    browser::setHidden(views.frontalCortain, true);
    browser::showResting(*state, number);
}

void LumorandeViewController::_loadingStatusChanged(WebView& webView)
{
    if (!webView.isLoading())
        _finishedLoading(webView);
}

void LumorandeViewController::_finishedLoading(WebView&)
{
    // Whatever web view finished, pane 3 is the one brought up to date.
    PaneState& third = *pane(3);
    third.isGoingBack = false;
    third.isGoingForward = false;
    browser::evaluate(third, kTouchCalloutScript);
    browser::setTitle(third, browser::evaluate(third, "document.title"));
    platform::log("WebView 3  Finished!");
    if (third.webView && endsWithPDF(third.webView->request()))
        browser::setTitle(third, third.webView->request()->url().lastPathComponent());
}

void LumorandeViewController::_DOMLoaded(WebView& webView)
{
    const int number = paneNumberOf(webView);
    PaneState* state = pane(number);
    if (!state) {
        updateBrowserBackForwardButtons();
        resizeWebViews();
        return;
    }
    static const char* const loggedTexts[]
        = { "_DOM Loaded WebView 1  Finished!", "_DOM Loaded WebView 2  Finished!", "_DOM Loaded WebView 3 Finished!" };
    platform::log(loggedTexts[number - 1]);
    state->DOMloaded = true;

    browser::setHidden(state->logoGoogle, true);
    browser::setTitle(*state, webView.stringByEvaluatingJavaScriptFromString("document.title"));
    webView.stringByEvaluatingJavaScriptFromString(kTouchCalloutScript);
    if (launcher().isTypingInField())
        return;

    bool isPDF = endsWithPDF(webView.request());
    if (state->isReaderActivated) {
        if (!isPDF)
            browser::setTitle(*state, webView.stringByEvaluatingJavaScriptFromString("document.title"));
        state->detectedLang = false;
        browser::setHidden(state->logoGoogle, true);
        if (number != 3) {
            state->detectedRSS = true;
            state->detectedArticle = true;
        }
        browser::setHidden(state->webStop, true);
        if (state->activityInd)
            state->activityInd->stopAnimating();
        browser::setNetworkActivity(false);
        if (browser::isPaneShown(*state, number))
            browser::setHidden(state->title, false);
        if (number == 1)
            browser::setHidden(state->haloBrowserMenuButton, false);
        return;
    }
    if (state->isRSSActivated) {
        browser::setHidden(state->webStop, true);
        if (state->activityInd)
            state->activityInd->stopAnimating();
        browser::setNetworkActivity(false);
        if (browser::isPaneShown(*state, number))
            browser::setHidden(state->title, false);
        if (number != 3)
            browser::setHidden(state->haloBrowserMenuButton, false);
        if (number == 1)
            platform::log(format("RSS feed:%@", state->RSSfeeds));
        return;
    }
    if (!state->title || state->title->text() != "about:blank")
        browser::setTitle(*state, webView.stringByEvaluatingJavaScriptFromString("document.title"));
    if (isPDF)
        browser::setTitle(*state, webView.request()->url().lastPathComponent());
    if (!shell.isDeviceConnected)
        return;
    updateBrowserBackForwardButtons();
    resizeWebViews();
}

void LumorandeViewController::webView_didFailLoadWithError(WebView& webView, const Error& error)
{
    checkLoadingStatusSoon(*this, webView);

    const long code = error.code();
    platform::log(format("Webview ERROR, %d", code));
    const int number = paneNumberOf(webView);
    PaneState* state = pane(number);
    if (state) {
        shell.currentLumorandeViewId = number;
        state->webViewLoads = 0;
    }

    const std::string failing
        = error.userInfo().contains(kURLErrorFailingURLStringKey) && error.userInfo().at(kURLErrorFailingURLStringKey).isString()
        ? error.userInfo().at(kURLErrorFailingURLStringKey).asString()
        : std::string();
    switch (code) {
    case -1003: {
        // Only the page's own address counts: a frame or resource of the page whose host
        // is unknown must not replace the page the person is reading.
        if (!state)
            return;
        bool topLevel = !state->lastRequest || failing.empty() || failing == state->lastRequest->url().absoluteString();
        if (topLevel)
            pageHostNotFound(number, failing.empty() && state->lastRequest ? state->lastRequest->url().absoluteString() : failing);
        return;
    }
    case -1009:
        if (!shell.isDeviceConnected) {
            updateBrowsersUINoNetwork();
            return;
        }
        for (int n = 1; n <= 3; ++n) {
            PaneState& each = *pane(n);
            browser::setHidden(each.logoGoogle, true);
            browser::showResting(each, n == 2 ? 2 : 1);
            browser::setTitle(each, "");
            browser::setHidden(each.URLSearchButton, false);
        }
        return;
    case -1202:
        // Never accepted: the person is told why the page stays away.
        popupToastNotification_desc_displaytime(kTellAlertTitle, kUntrustedCertificateText, kUntrustedCertificateNoticeTime);
        if (state)
            browser::showResting(*state, number);
        return;
    case -999:
    case -1001:
    case 101:
        platform::log("Webview error -999...-1001");
        return;
    default:
        break;
    }

    if (!state)
        return;
    // The address that failed is the one probed for a feed, not the page shown before it.
    std::string probed = failing;
    if (state->isReloading)
        probed = state->currentURL;
    else if (probed.empty() && state->historyIdx >= 0 && static_cast<std::size_t>(state->historyIdx) < state->history.size())
        probed = state->history[static_cast<std::size_t>(state->historyIdx)];
    state->isReloading = false;
    if (!probed.empty()) {
        auto address = net::URL::parse(probed);
        std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
        if (browser.feedConnection)
            browser.feedConnection->cancel();
        browser.feedConnection = address ? FeedProbe::start(browser::pageRequest(*address),
                                     [weak](const net::URLResponse& response) {
                                         if (auto self = weak.lock())
                                             self->connection_didReceiveResponse(response);
                                     })
                                         : nullptr;
        if (!browser.feedConnection)
            platform::log("Failure to create URL connection.");
    }
    browser::showResting(*state, number);
}

void LumorandeViewController::pageHostNotFound(int number, const std::string& address)
{
    PaneState& state = *pane(number);
    auto url = net::URL::parse(address);
    std::string host = url && !url->host().empty() ? url->host() : address;
    const bool wasSearch = text::toLowerASCII(host) == text::toLowerASCII(browser::searchEngineHost());
    // An address the person typed is searched for instead, once; the search page that
    // cannot be found itself, or any other page, ends here, or the pane would search forever.
    std::optional<net::URL> typed = views.URLToolBarTextField ? addressForTypedText(views.URLToolBarTextField->text()) : std::nullopt;
    if (!wasSearch && typed && text::toLowerASCII(typed->host()) == text::toLowerASCII(host)) {
        state.unfoundHost = host;
        trySearchGoogle();
        return;
    }
    if (wasSearch && !state.unfoundHost.empty())
        host = state.unfoundHost;
    state.unfoundHost.clear();
    browser::showResting(state, number);
    browser::setHidden(state.logoGoogle, true);
    popupToastNotification_desc_displaytime(
        browser::paneNoticeTitle(number), format("The page could not be opened: %@ cannot be found.", host), kUnfoundHostNoticeTime);
}

void LumorandeViewController::connection_didReceiveResponse(const net::URLResponse& response)
{
    platform::log(format("Response MIMEtype %@", response.mimeType()));
    int status = response.statusCode();
    bool ok = response.isHTTP() && status >= 200 && status <= 299;
    const std::string& type = response.mimeType();
    if (ok && (type == "application/atom+xml" || type == "application/rss+xml")) {
        platform::log("It's a RSS feed URL!");
        int number = shell.currentLumorandeViewId;
        if (PaneState* state = pane(number)) {
            state->RSSfeeds = state->currentURL;
            readRSS(number);
        }
        return;
    }
    platform::log("ERROR RSS DETECTION ");
}

// ---- Page detection ----

void LumorandeViewController::detectRSSReader(int number)
{
    PaneState* state = pane(number);
    if (!state)
        return;
    state->isRSSable = false;
    state->RSSfeeds = browser::evaluate(*state, "getRSSfeed()");
    platform::log(format("RSSfeeds: %@", state->RSSfeeds));
    if (!state->RSSfeeds.empty() && !text::hasSuffix(state->RSSfeeds, "/")) {
        state->isRSSable = true;
        browser::setHidden(browser.RSSButton, false);
    }
    state->detectedRSS = true;
}

void LumorandeViewController::detectArticle(int)
{
    // Pane 3's page is the one examined, whichever pane asked.
    PaneState& third = *pane(3);
    platform::log("Detecting article");
    third.isReadable = false;
    if (third.isRSSActivated) {
        third.detectedArticle = true;
        third.isReadable = true;
        return;
    }
    if (third.webView && endsWithPDF(third.webView->request())) {
        browser::setHidden(browser.readerButton, true);
        browser::setHidden(browser.readAloudButton, true);
        third.detectedArticle = true;
        return;
    }
    if (!scripts.utilsJS.empty())
        browser::evaluate(third, scripts.utilsJS);
    std::string answer = browser::evaluate(third, "isArticle()");
    platform::log(format("isArticle?: %@", answer));
    if (answer != "false") {
        third.detectedArticle = true;
        third.isReadable = true;
    }
}
