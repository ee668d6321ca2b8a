// The load filter itself, which runs its steps (LoadFilterSteps.h) in order, the page-load
// events and the page detection.
//
// Commands and the DOM-ready callback are acted on only for a pane's current web view;
// a retired one (whose delegate is cleared anyway) or any other web view gets nothing.

#include "browser/LoadFilter.h"

#include "browser/EveryPaneObserved.h"

#include "browser/LoadFilterSteps.h"

#include "browser/BrowserRules.h"
#include "browser/FeedProbe.h"
#include "browser/PaneControls.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/net/NetErrors.h"
#include "platform/net/URL.h"
#include "platform/net/URLResponse.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"

using namespace platform;

namespace {

// The wait before a stopped or failed load's status is checked; a newer stop on the same web view
// within this wait replaces the pending check.
constexpr double kLoadingStatusDelay = 0.3;
constexpr const char* kUntrustedCertificateTitle = "Tellora Alert";
constexpr const char* kUntrustedCertificateText = "The certificate of this page is not trusted, so the page was not opened.";
constexpr double kUntrustedCertificateNoticeTime = 5.0;
constexpr double kUnfoundHostNoticeTime = 5.0;
// Turns off the long-press callout on the page; it runs after each DOM load and after pane 3
// finishes.
constexpr const char* kCalloutOffScript = "document.documentElement.style.webkitTouchCallout='none';";

bool endsWithPDF(const std::optional<net::URLRequest>& request)
{
    return request && text::hasSuffix(request->url().absoluteString(), ".pdf");
}

}

// Subscribes to every pane's events when built; the tokens are kept in m_paneEvents for the
// filter's life.
LoadFilter::LoadFilter(ScreenPanes& panes, const ScreenDevice& device, ScreenNotices& notices, const LoadFilterRoles& roles)
    : m_panes(panes),
      m_device(device),
      m_notices(notices),
      m_roles(roles),
      m_paneEvents(observeEveryPane(m_panes, *this))
{
}

// A load asked for any pane, whichever it is, clears the offline-HTML flag.
void LoadFilter::paneLoadAsked(int, const std::string&)
{
    m_isOfflineHTML = false;
}

LoadFilter::~LoadFilter()
{
    // Drops every pending loading-status check aimed at this filter, so none is left waiting on it
    // after it is gone.
    RunLoop::main()->cancelPrevious(this);
}

void LoadFilter::expectBlankPage()
{
    m_isLoadingBlank = true;
}

// The script polls readyState every 10 ms until it is "loaded" or "complete", then posts the
// dom-loaded report once; because the timer is a global, a second injection into the same page
// starts no second poll.
const char* LoadFilter::domReadyPoller()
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

bool LoadFilter::webView_shouldStartLoadWithRequest_navigationType(
    WebView& webView, const net::URLRequest& request, WebViewNavigationType navigationType)
{
    // The web view may belong to no pane; load.pane is then null, the pane-only steps below are
    // skipped, and the load is allowed before the DOM-ready and page-admission steps.
    const int number = m_panes.paneNumberOf(webView);
    const loadfilter::Load load { webView, request, navigationType, request.url(), request.url().absoluteString(), number,
        m_panes.pane(number) };

    // Every load that is asked re-enables the add-favorite button, even one refused just after.
    if (auto addFavorite = m_roles.bars.addFavoriteButton())
        addFavorite->setEnabled(true);
    // While the halo menu shows or mail is being edited, every load is refused, commands included.
    if (m_roles.attention.isHaloMenuVisible() || m_roles.attention.isEditingMail())
        return false;
    if (!browser::admitsLoad(load.url))
        return false;
    // Order matters: edition commands are routed before any load is counted, and system commands
    // only after a clicked link has had its chance.
    if (browser::isEditionCommand(load.address))
        return routeCommand(load);
    if (browser::isStoreLink(load.url)) {
        Application::shared().openURL(load.address);
        return true;
    }

    // The count is raised before the preview and link steps, so loads those steps accept are
    // counted too.
    if (load.pane)
        load.pane->countLoadStarted();
    // The blank page loaded during a document preview is let through with no further rules.
    if (load.address == "about:blank" && m_roles.attention.isPreviewingDocument())
        return true;
    // A verdict from the clicked-link step ends the filter; without one, m_linkClickArmed is set
    // before the remaining rules run.
    if (auto verdict = followClickedLink(load))
        return *verdict;
    m_linkClickArmed = true;

    if (browser::isSystemCommand(load.address))
        return routeCommand(load);
    if (auto verdict = schemeRules(load))
        return *verdict;
    if (load.pane)
        noteNavigation(load);
    // A same-host fragment jump is allowed before the reader, back/forward button and DOM-ready
    // steps.
    if (loadfilter::isSameHostFragment(load))
        return true;
    // A pane in reader mode lets every load that reaches this step through.
    if (load.pane && m_roles.feeds.isReaderActivated(load.number))
        return true;
    m_roles.bars.updateBrowserBackForwardButtons();
    if (!load.pane)
        return true;
    // A verdict here ends the filter before admitPageLoad is asked.
    if (auto verdict = loadfilter::domReadyReport(load))
        return *verdict;
    return admitPageLoad(load);
}

// ---- Page-load events ----

// The pane's controls come to rest a moment after its page stops loading or fails; a later
// stop moves the check on, and a frame of the same page withdraws it.
void LoadFilter::checkLoadingStatusSoon(WebView& webView)
{
    // Only the pending check for this same web view is cancelled (keyed by loadingStatusKey), so
    // the panes' checks never cancel each other.
    RunLoop::main()->cancelPrevious(this, loadfilter::kLoadingStatusSelector, loadfilter::loadingStatusKey(webView));
    // Weak captures: if the filter or the web view is gone by the time the delay ends, the check
    // does nothing.
    std::weak_ptr<LoadFilter> weak = weak_from_this();
    std::weak_ptr<Responder> weakView = webView.weak_from_this();
    RunLoop::main()->performAfter(
        kLoadingStatusDelay, weak, loadfilter::kLoadingStatusSelector, loadfilter::loadingStatusKey(webView), [weak, weakView] {
            auto self = weak.lock();
            if (auto view = std::dynamic_pointer_cast<WebView>(weakView.lock()); self && view)
                self->_loadingStatusChanged(*view);
        });
}

void LoadFilter::askPage(WebView& webView, const std::string& script, PageAnswer answered)
{
    std::weak_ptr<LoadFilter> weak = weak_from_this();
    std::weak_ptr<Responder> weakView = webView.weak_from_this();
    webView.evaluateJavaScript_completionHandler(script, [weak, weakView, answered = std::move(answered)](const std::string& answer) {
        auto self = weak.lock();
        auto view = std::dynamic_pointer_cast<WebView>(weakView.lock());
        if (!self || !view)
            return;
        // The answer is handed on only while the view is still its pane's current web view; an
        // answer from a replaced view is dropped.
        PaneState* state = self->m_panes.pane(self->m_panes.paneNumberOf(*view));
        if (state && state->views().webView == view)
            answered(*state, *view, answer);
    });
}

void LoadFilter::webViewDidFinishLoad(WebView& webView)
{
    const int number = m_panes.paneNumberOf(webView);
    PaneState* state = m_panes.pane(number);
    // The finish is counted before the preview check, so a preview's finish is counted too.
    if (state)
        state->countLoadFinished();
    // The finish of a document preview only ends the preview; no pane work follows.
    if (m_roles.attention.isPreviewingDocument()) {
        m_roles.attention.endDocumentPreview();
        return;
    }
    if (!state)
        return;
    // Feed and article detection runs only while the pane's load count is below 4.
    if (state->webViewLoads() < 4)
        _WEBLoaded(webView);

    askPage(webView, "document.title", [](PaneState& pane, WebView&, const std::string& title) { browser::setTitle(pane, title); });
    auto committed = webView.request();
    showPageAddress(number, *state, committed);
    // about:blank stops here, once its title and address are handled, with no status check or DOM
    // poll.
    if (committed && committed->url().absoluteString() == "about:blank")
        return;
    // Feed panes and webmail pages are taken as DOM-loaded at once instead of being polled.
    if (m_roles.feeds.isRSSActivated(number) || (committed && browser::isWebmailPage(committed->url()))) {
        _DOMLoaded(webView);
        return;
    }

    checkLoadingStatusSoon(webView);

    // Only a pane that has not tested its DOM yet gets the poller; the mark is set first, so a
    // second finish before the report arrives injects nothing more.
    if (!state->testedDOM()) {
        state->markDOMTested();
        state->historyStepArrived();
        webView.evaluateJavaScript_completionHandler(domReadyPoller(), nullptr);
    }
}

// The pane's address line names the page the pane shows, whichever way it got there (a
// link, a form, a feed's entry); a feed page names its feed. Offline copies and the
// application's own pages keep their local or command address out of sight, and what the
// person is typing into the line stays theirs.
void LoadFilter::showPageAddress(int number, PaneState& state, const std::optional<net::URLRequest>& committed)
{
    auto& line = state.views().URLSearchInput;
    // A missing line, or one that has the keyboard, is left as it is.
    if (!line || line->isFirstResponder())
        return;
    // A feed pane shows its feed's address, and leaves the line alone when that is empty.
    if (m_roles.feeds.isRSSActivated(number)) {
        if (!m_roles.feeds.RSSfeeds(number).empty())
            line->setText(m_roles.feeds.RSSfeeds(number));
        return;
    }
    if (!committed)
        return;
    const net::URL& shown = committed->url();
    // about:blank and addresses outside the HTTP family (offline files, commands) leave the line
    // as it was.
    if (shown.absoluteString() == "about:blank" || !shown.isHTTPFamily())
        return;
    line->setText(shown.absoluteString());
}

void LoadFilter::_WEBLoaded(WebView& webView)
{
    platform::log("WebLoaded------Detecting RSS/Article");
    const int number = m_panes.paneNumberOf(webView);
    PaneState* state = m_panes.pane(number);
    if (!state)
        return;
    // A pane already showing a feed is not probed for one again; article detection runs either
    // way.
    if (!m_roles.feeds.isRSSActivated(number))
        detectRSSReader(number);
    detectArticle(number);
    // The page's language is asked by the translator, which hears the load end.
    state->finishedLoading();
    m_roles.bars.updateBrowserBackForwardButtons();
    m_roles.attention.hideFrontalWhiteCortain();
    browser::showResting(*state, number);
}

void LoadFilter::_loadingStatusChanged(WebView& webView)
{
    // If the view has started another load during the delay, nothing happens here, and that load's
    // stop schedules a fresh check.
    if (!webView.isLoading())
        _finishedLoading(webView);
}

void LoadFilter::_finishedLoading(WebView&)
{
    // Whatever web view finished, pane 3 is the one brought up to date.
    PaneState& third = *m_panes.pane(3);
    // Pane 3 is dereferenced without a check, so it must exist whenever a load finishes.
    third.historyStepArrived();
    platform::log("WebView 3  Finished!");
    // Without a web view, pane 3's title is emptied and no script runs.
    if (!third.views().webView) {
        browser::setTitle(third, "");
        return;
    }
    third.views().webView->evaluateJavaScript_completionHandler(kCalloutOffScript, nullptr);
    askPage(*third.views().webView, "document.title", [](PaneState& pane, WebView& view, const std::string& title) {
        // A PDF is named by its file, whatever its document says.
        browser::setTitle(pane, endsWithPDF(view.request()) ? view.request()->url().lastPathComponent() : title);
    });
}

void LoadFilter::_DOMLoaded(WebView& webView)
{
    const int number = m_panes.paneNumberOf(webView);
    PaneState* state = m_panes.pane(number);
    // A view that belongs to no pane still refreshes the back/forward buttons and the panes'
    // layout.
    if (!state) {
        m_roles.bars.updateBrowserBackForwardButtons();
        m_roles.panes.resizeWebViews();
        return;
    }
    static const char* const loggedTexts[]
        = { "_DOM Loaded WebView 1  Finished!", "_DOM Loaded WebView 2  Finished!", "_DOM Loaded WebView 3 Finished!" };
    // Indexed by number - 1, so number must be 1, 2 or 3 here.
    platform::log(loggedTexts[number - 1]);
    state->markDOMLoaded();

    browser::setHidden(state->views().logoGoogle, true);
    // The page's title names the pane; a PDF shown as itself is named by its file.
    const bool namedByFile = !m_roles.attention.isTypingInLauncher() && !m_roles.feeds.isReaderActivated(number)
        && !m_roles.feeds.isRSSActivated(number) && endsWithPDF(webView.request());
    askPage(webView, "document.title", [namedByFile](PaneState& pane, WebView& view, const std::string& title) {
        browser::setTitle(pane, namedByFile && view.request() ? view.request()->url().lastPathComponent() : title);
    });
    webView.evaluateJavaScript_completionHandler(kCalloutOffScript, nullptr);
    // While the launcher is being typed in, only the title and callout are done.
    if (m_roles.attention.isTypingInLauncher())
        return;

    // Reader mode: the detected language is forgotten, the loading indicators stop, the title
    // shows when the pane is shown, and pane 1's halo menu button shows; no relayout follows.
    if (m_roles.feeds.isReaderActivated(number)) {
        state->forgetDetectedLanguage();
        browser::setHidden(state->views().logoGoogle, true);
        // Only panes 1 and 2 skip feed and article detection; pane 3 keeps it.
        if (number != 3)
            state->skipFeedAndArticleDetection();
        browser::setHidden(state->views().webStop, true);
        if (state->views().activityInd)
            state->views().activityInd->stopAnimating();
        browser::setNetworkActivity(false);
        if (browser::isPaneShown(*state, number))
            browser::setHidden(state->views().title, false);
        if (number == 1)
            browser::setHidden(state->views().haloBrowserMenuButton, false);
        return;
    }
    // Feed mode stops the same indicators, but shows the halo menu button for panes 1 and 2
    // instead of pane 1 only.
    if (m_roles.feeds.isRSSActivated(number)) {
        browser::setHidden(state->views().webStop, true);
        if (state->views().activityInd)
            state->views().activityInd->stopAnimating();
        browser::setNetworkActivity(false);
        if (browser::isPaneShown(*state, number))
            browser::setHidden(state->views().title, false);
        if (number != 3)
            browser::setHidden(state->views().haloBrowserMenuButton, false);
        if (number == 1)
            platform::log(format("RSS feed:%@", m_roles.feeds.RSSfeeds(number)));
        return;
    }
    // Without a connection, the buttons and the layout are not refreshed.
    if (!m_device.isDeviceConnected())
        return;
    m_roles.bars.updateBrowserBackForwardButtons();
    m_roles.panes.resizeWebViews();
}

void LoadFilter::webView_didFailLoadWithError(WebView& webView, const Error& error)
{
    // Scheduled first, so the controls come to rest whichever branch returns below.
    checkLoadingStatusSoon(webView);

    const long code = error.code();
    platform::log(format("Webview ERROR, %d", code));
    const int number = m_panes.paneNumberOf(webView);
    PaneState* state = m_panes.pane(number);
    if (state) {
        // The failing pane becomes the current pane before its failure is recorded; the feed
        // probe's answer later goes to the current pane.
        m_roles.panes.setCurrentPane(number);
        state->loadFailed(code);
    }

    // Empty when the error's info holds no failing address or holds one that is not a string.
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
        const auto& accepted = state->lastRequest();
        bool topLevel = !accepted || failing.empty() || failing == accepted->url().absoluteString();
        if (topLevel)
            pageHostNotFound(number, failing.empty() && accepted ? accepted->url().absoluteString() : failing);
        return;
    }
    case -1009:
        // With no device connection the no-network interface shows; otherwise every pane goes to
        // rest with an empty title and its search button shown.
        if (!m_device.isDeviceConnected()) {
            m_roles.bars.updateBrowsersUINoNetwork();
            return;
        }
        for (int n = 1; n <= 3; ++n) {
            PaneState& each = *m_panes.pane(n);
            browser::setHidden(each.views().logoGoogle, true);
            // Pane 3 is put to rest with the number 1, as pane 1 is.
            browser::showResting(each, n == 2 ? 2 : 1);
            browser::setTitle(each, "");
            browser::setHidden(each.views().URLSearchButton, false);
        }
        return;
    case -1202:
        // Never accepted: the person is told why the page stays away.
        m_notices.notify(kUntrustedCertificateTitle, kUntrustedCertificateText, kUntrustedCertificateNoticeTime);
        // The pane, if any, comes to rest without a feed probe.
        if (state)
            browser::showResting(*state, number);
        return;
    // These codes are only logged; the failure is already recorded, but no probe starts and the
    // pane is not put to rest.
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
    // A reload probes the pane's current address; otherwise an empty failing address falls back to
    // the history's current entry.
    if (state->isReloading())
        probed = state->currentURL();
    else if (probed.empty() && state->history().current())
        probed = *state->history().current();
    state->reloadEnded();
    if (!probed.empty()) {
        auto address = net::URL::parse(probed);
        std::weak_ptr<LoadFilter> weak = weak_from_this();
        // Only one probe runs at a time; a pending probe is cancelled before a new one starts.
        if (m_feedConnection)
            m_feedConnection->cancel();
        // An address that does not parse leaves no connection, which is only logged.
        m_feedConnection = address ? FeedProbe::start(browser::pageRequest(*address),
                               [weak](const net::URLResponse& response) {
                                   if (auto self = weak.lock())
                                       self->connection_didReceiveResponse(response);
                               })
                                   : nullptr;
        if (!m_feedConnection)
            platform::log("Failure to create URL connection.");
    }
    browser::showResting(*state, number);
}

void LoadFilter::pageHostNotFound(int number, const std::string& address)
{
    PaneState& state = *m_panes.pane(number);
    auto url = net::URL::parse(address);
    // The host compared is the URL's, or the whole address when it has none, so "nosuch" is
    // compared as "nosuch".
    std::string host = url && !url->host().empty() ? url->host() : address;
    const bool wasSearch = text::toLowerASCII(host) == text::toLowerASCII(browser::searchEngineHost());
    // An address the person typed is searched for instead, once; the search page that
    // cannot be found itself, or any other page, ends here, or the pane would search forever.
    std::optional<std::string> typedHost = m_roles.bars.URLBarHost();
    // The typed host is kept per pane so that a failure of the search itself can name it: when
    // typing "nosuch" fails, a search runs, and if the search host is not found either, the notice
    // names "nosuch".
    if (!wasSearch && typedHost && text::toLowerASCII(*typedHost) == text::toLowerASCII(host)) {
        m_unfoundHost[static_cast<std::size_t>(number - 1)] = host;
        m_roles.commands.trySearchGoogle();
        return;
    }
    std::string& unfound = m_unfoundHost[static_cast<std::size_t>(number - 1)];
    if (wasSearch && !unfound.empty())
        host = unfound;
    // Cleared either way, so the pane's next failure starts afresh.
    unfound.clear();
    browser::showResting(state, number);
    browser::setHidden(state.views().logoGoogle, true);
    m_notices.notify(
        browser::paneNoticeTitle(number), format("The page could not be opened: %@ cannot be found.", host), kUnfoundHostNoticeTime);
}

void LoadFilter::connection_didReceiveResponse(const net::URLResponse& response)
{
    platform::log(format("Response MIMEtype %@", response.mimeType()));
    int status = response.statusCode();
    // Only a 2xx HTTP answer with an Atom or RSS MIME type counts as a feed; anything else is
    // logged as a failed detection.
    bool ok = response.isHTTP() && status >= 200 && status <= 299;
    const std::string& type = response.mimeType();
    if (ok && (type == "application/atom+xml" || type == "application/rss+xml")) {
        platform::log("It's a RSS feed URL!");
        // The probe carries no pane, so the feed goes to whichever pane is current when the answer
        // comes.
        int number = m_panes.currentPane();
        if (PaneState* state = m_panes.pane(number)) {
            m_roles.feeds.setRSSfeeds(number, state->currentURL());
            m_roles.feeds.readRSS(number);
        }
        return;
    }
    platform::log("ERROR RSS DETECTION ");
}

// ---- Page detection ----

void LoadFilter::detectRSSReader(int number)
{
    PaneState* state = m_panes.pane(number);
    if (!state)
        return;
    state->startFeedDetection();
    // Runs only while the filter lives (askPage), so it may use it.
    auto take = [this, number](PaneState& pane, const std::string& RSSfeeds) {
        m_roles.feeds.setRSSfeeds(number, RSSfeeds);
        platform::log(format("RSSfeeds: %@", RSSfeeds));
        const bool found = !RSSfeeds.empty() && !text::hasSuffix(RSSfeeds, "/");
        pane.feedDetected(found);
        if (found)
            browser::setHidden(m_roles.bars.feedButton(), false);
    };
    // Without a web view, the pane is told at once that there is no feed.
    if (!state->views().webView) {
        take(*state, {});
        return;
    }
    askPage(
        *state->views().webView, "getRSSfeed()", [take](PaneState& pane, WebView&, const std::string& RSSfeeds) { take(pane, RSSfeeds); });
}

void LoadFilter::detectArticle(int)
{
    // Pane 3's page is the one examined, whichever pane asked.
    PaneState& third = *m_panes.pane(3);
    platform::log("Detecting article");
    third.startArticleDetection();
    // A feed in pane 3 counts as an article without asking the page.
    if (m_roles.feeds.isRSSActivated(3)) {
        third.articleDetected(true);
        return;
    }
    // For a PDF, the reader and read-aloud buttons are hidden and the page is not an article.
    if (third.views().webView && endsWithPDF(third.views().webView->request())) {
        browser::setHidden(m_roles.bars.readerButton(), true);
        browser::setHidden(m_roles.bars.readAloudButton(), true);
        third.articleDetected(false);
        return;
    }
    auto take = [](PaneState& pane, const std::string& answer) {
        platform::log(format("isArticle?: %@", answer));
        // Any answer other than "false" counts as an article, an empty one included; on "false",
        // articleDetected is not called at all.
        if (answer != "false")
            pane.articleDetected(true);
    };
    if (!third.views().webView) {
        take(third, {});
        return;
    }
    // The utilities define isArticle; the page answers in the order it was asked.
    if (!m_roles.panes.utilitiesScript().empty())
        third.views().webView->evaluateJavaScript_completionHandler(m_roles.panes.utilitiesScript(), nullptr);
    askPage(*third.views().webView, "isArticle()", [take](PaneState& pane, WebView&, const std::string& answer) { take(pane, answer); });
}
