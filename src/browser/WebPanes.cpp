// The panes' web views. Panes 1 and 2 get a fresh web view for every top-level load the
// application starts, so that the previous page's memory goes at once; pane 3 keeps its
// web view (and the page history inside it). Also loading into pane 3, stopping and
// clearing panes, the process-wide user agent and the deletion of the shared cookies.
//
// Certificates are always verified: no request of the panes accepts an untrusted server,
// whatever its host. Every pane web view starts each page with the bundle's utility script
// (in the view's own script world), so that the calls the panes make into it (feed
// detection, find, zoom, the hold probes) find it in place. Stopping and clearing detach
// the web view's delegate for the duration, so that no event of the stopped load reaches
// the screen.

#include "browser/WebPanes.h"

#include "browser/InPageScripts.h"
#include "browser/PaneControls.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/CookieJar.h"
#include "platform/net/URL.h"
#include "platform/net/WebAddress.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/ActionRegistry.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"

#include <algorithm>
#include <utility>

using namespace platform;

namespace {

constexpr const char* kUserAgentKey = "UserAgent";

bool isPadIdiom()
{
    return Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad;
}

// Where a fresh web view of pane 1 or 2 starts, before the layout fits it.
Rect paneWebViewFrame(int number, bool pad, bool landscape)
{
    if (pad) {
        if (!landscape)
            return Rect(0, 44, 768, 980);
        return Rect(0, 44, 1024, number == 2 ? 660 : 704);
    }
    return landscape ? Rect(0, 44, 480, 276) : Rect(0, 44, 320, 436);
}

void registerUserAgent(const std::string& agent)
{
    UserDefaults::standard().registerDefaults({ { kUserAgentKey, Value(agent) } });
}

void setInteractive(const std::shared_ptr<View>& view)
{
    if (view)
        view->setUserInteractionEnabled(true);
}

}

WebPanes::WebPanes(const WebPanesRoles& roles, const InPageScripts& scripts) : m_roles(roles), m_scripts(scripts)
{
    // Each page a pane has loaded goes into the pane's history.
    for (auto& each : m_panes)
        m_paneEvents.push_back(each.events().observe(*this));
}

void WebPanes::paneLoadFinished(int number)
{
    addCurrentURLToHistory(number);
    // A screen reader hears that the page is there to read, with its title once the page
    // has told it.
    if (number >= 1 && number <= 3)
        m_loadToAnnounce[static_cast<std::size_t>(number - 1)] = true;
}

void WebPanes::paneTitleChanged(int number, const std::string& title)
{
    if (number < 1 || number > 3 || !std::exchange(m_loadToAnnounce[static_cast<std::size_t>(number - 1)], false))
        return;
    announceForAccessibility("Pane " + std::to_string(number) + " loaded" + (title.empty() ? std::string() : ": " + title));
}

PaneState* WebPanes::pane(int number)
{
    if (number < 1 || number > 3)
        return nullptr;
    return &m_panes[static_cast<std::size_t>(number - 1)];
}

const PaneState* WebPanes::pane(int number) const
{
    if (number < 1 || number > 3)
        return nullptr;
    return &m_panes[static_cast<std::size_t>(number - 1)];
}

int WebPanes::paneNumberOf(const WebView& webView) const
{
    for (int n = 1; n <= 3; ++n) {
        if (pane(n)->views().webView.get() == &webView)
            return n;
    }
    return 0;
}

void WebPanes::showCurrentPaneNumber()
{
    if (m_views.currentBrowserIdLabel)
        m_views.currentBrowserIdLabel->setText(format("%d", m_currentPane));
}

void WebPanes::connectWebViews(const std::weak_ptr<TextFieldDelegate>& addressFieldDelegate)
{
    for (auto& state : m_panes) {
        if (state.views().webView) {
            state.views().webView->setDelegate(m_roles.place.webViewDelegate());
            state.views().webView->setDocumentScripts(pageScripts());
        }
        if (state.views().URLSearchInput)
            state.views().URLSearchInput->setDelegate(addressFieldDelegate);
    }
}

void WebPanes::delayedReset(int number, const std::optional<net::URLRequest>& request)
{
    PaneState* state = pane(number);
    if (!state)
        return;

    if (number == 3) {
        if (request && state->views().webView)
            state->views().webView->loadRequest(*request);
        setInteractive(m_roles.place.panesArea());
        return;
    }

    platform::log(format("Memory before reset %d", m_roles.window.memoryAvailable()));
    if (!state->views().webView) {
        if (number == 1)
            setInteractive(m_roles.place.panesArea());
        return;
    }

    // The old web view lets go of its page first and tells the screen nothing more.
    std::shared_ptr<WebView> old = state->views().webView;
    const Rect oldFrame = old->frame();
    old->setDelegate({});
    if (old->isLoading())
        old->stopLoading();
    old->loadHTMLString_baseURL("", std::nullopt);
    cleanWebView(old);
    state->replaceWebView(nullptr);
    platform::log(format(number == 1 ? "Memory before reset13 %d" : "Memory after reset 2 %d", m_roles.window.memoryAvailable()));

    const bool pad = isPadIdiom();
    auto web = WebView::create(pad ? Rect(0, 44, 768, 980) : Rect(0, 44, 320, 436));
    if (!web) {
        platform::log("No web view could be made for the pane.");
        setInteractive(m_roles.place.panesArea());
        return;
    }
    Rect frame = paneWebViewFrame(number, pad, m_roles.window.isLandscape());
    // The page spans its pane on a screen wider than the device's. While the panes keep
    // fixed places, the new view takes the old one's place in its pane.
    if (m_roles.place.isFixedPaneMode())
        frame = oldFrame;
    else if (state->views().browserView)
        frame.size.width = std::max(frame.size.width, state->views().browserView->bounds().size.width);
    web->setFrame(frame);
    web->setAlpha(1.0);
    web->setAutoresizesSubviews(true);
    web->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // The colour is made from components of 155, which count as 1: opaque white.
    web->setBackgroundColor(Color::white());
    web->setClipsToBounds(false);
    web->setContentMode(ContentMode::ScaleToFill);
    web->setHidden(false);
    web->setMultipleTouchEnabled(false);
    web->setOpaque(true);
    web->setScalesPageToFit(true);
    if (number == 1)
        web->setDataDetectorTypes(DataDetectorTypeNone);
    web->setTag(0);
    web->setUserInteractionEnabled(true);
    web->setDelegate(m_roles.place.webViewDelegate());
    web->setDocumentScripts(pageScripts());
    setAccessibleName(*web, "Pane " + std::to_string(number));
    state->replaceWebView(web);

    prepareUIWebViews();
    if (state->views().browserView)
        state->views().browserView->addSubview(web);

    if (request) {
        web->loadRequest(*request);
    } else {
        // A blank page, so that the pane shows (and reports) "about:blank".
        web->loadHTMLString_baseURL("", std::nullopt);
        browser::setHidden(state->views().URLSearchButton, false);
        if (state->views().URLSearchInput)
            state->views().URLSearchInput->setText("about:blank");
        browser::setTitle(*state, "");
    }

    if (number == 2 && state->views().browserView && state->views().browserView->isHidden())
        browser::setHidden(state->views().title, true);

    setInteractive(m_roles.place.panesArea());
}

void WebPanes::cleanWebView(const std::shared_ptr<WebView>& webView)
{
    if (!webView)
        return;
    webView->setDelegate({});
    if (webView->isLoading())
        webView->stopLoading();
    webView->removeFromSuperview();
}

void WebPanes::prepareUIWebViews()
{
    for (auto& state : m_panes) {
        auto& web = state.views().webView;
        if (!web)
            continue;
        if (!web->subviews().empty())
            web->subviews().front()->setBackgroundColor(Color::darkGrayColor());
        // The scroll view's shadow images.
        for (auto& sub : web->subviews()) {
            if (!std::dynamic_pointer_cast<ScrollView>(sub))
                continue;
            for (auto& inner : sub->subviews()) {
                if (std::dynamic_pointer_cast<ImageView>(inner))
                    inner->setHidden(true);
            }
        }
    }
}

std::vector<std::string> WebPanes::pageScripts() const
{
    if (m_scripts.utilsJS().empty())
        return {};
    return { m_scripts.utilsJS() };
}

const char* WebPanes::desktopUserAgent()
{
    return "Mozilla/5.0 (Macintosh; U; Intel Mac OS X 10_6_7; en-us) AppleWebKit/533.20.25 (KHTML, like Gecko) Version/5.0.4 "
           "Safari/533.20.27";
}

// The identity of the device the panes run on. Here that is the desktop itself, whose
// identity is the platform's own agent, the one the panes send from the start: going back
// to it after the translation page keeps the session on one agent, where an old tablet's
// would have sites serve their old mobile pages for the rest of the session.
std::string WebPanes::deviceUserAgent()
{
    return WebView::defaultUserAgent();
}

void WebPanes::activateDesktopAgent()
{
    registerUserAgent(desktopUserAgent());
}

void WebPanes::deactivateDesktopAgent()
{
    registerUserAgent(deviceUserAgent());
}

void WebPanes::delCookies()
{
    // One store for the application and its pages: clearing it clears the pages' cookies
    // too, also those the pages set a moment ago.
    net::CookieJar::shared().removeAll();
    m_roles.window.notify("Tellora Alert", "Web Browser Cookies deleted", 5.0);
}

void WebPanes::askLoad(int number, const std::optional<net::URLRequest>& request)
{
    PaneState* state = pane(number);
    if (!state)
        return;
    state->loadAsked(request ? std::optional<std::string>(request->url().absoluteString()) : std::nullopt);
    stopQuietly(*state);
    if (!request) {
        if (state->views().webView)
            state->views().webView->loadHTMLString_baseURL("", std::nullopt);
        return;
    }
    delayedReset(number, request);
}

void WebPanes::stopQuietly(PaneState& state)
{
    if (!state.views().webView)
        return;
    state.views().webView->setDelegate({});
    if (state.views().webView->isLoading())
        state.views().webView->stopLoading();
    state.views().webView->setDelegate(m_roles.place.webViewDelegate());
}

void WebPanes::openURLInWindow(const std::string& url)
{
    if (!m_roles.window.isDeviceConnected()) {
        m_roles.window.noNetworkAlert();
        return;
    }
    auto address = net::parseWebAddress(url);
    PaneState& third = *pane(3);
    if (!address || !third.views().webView)
        return;
    browser::beginLoad(third);
    third.views().webView->loadRequest(browser::pageRequest(*address));
}

void WebPanes::openURLInNewWindow(const std::string& url)
{
    if (!m_roles.window.isDeviceConnected()) {
        m_roles.window.noNetworkAlert();
        return;
    }
    auto address = net::parseWebAddress(url);
    if (!address)
        return;
    PaneState& third = *pane(3);
    if (third.views().browserView && third.views().browserView->isHidden())
        m_roles.place.toggleBrowserView(3);
    browser::setHidden(third.views().webStop, false);
    if (!third.views().webView)
        return;
    stopQuietly(third);
    third.prepareForLoad();
    third.views().webView->loadRequest(browser::pageRequest(*address));
}

void WebPanes::openLinkInAnotherPane(const std::string& url)
{
    if (m_currentPane != 3) {
        openURLInNewWindow(url);
        return;
    }
    if (!m_roles.window.isDeviceConnected()) {
        m_roles.window.noNetworkAlert();
        return;
    }
    auto address = net::parseWebAddress(url);
    if (!address)
        return;
    PaneState& second = *pane(2);
    if (!browser::isPaneShown(second, 2))
        m_roles.place.toggleBrowserView(2);
    browser::showBusy(second);
    stopQuietly(second);
    second.prepareForLoad(address->absoluteString());
    if (second.views().URLSearchInput)
        second.views().URLSearchInput->setText(second.currentURL());
    // Pane 2 gets a fresh web view for the page.
    delayedReset(2, browser::pageRequest(*address));
}

void WebPanes::stop_webView(int number)
{
    PaneState* state = pane(number);
    if (!state)
        return;

    if (m_roles.pageModes.isReaderActivated(number) || m_roles.pageModes.isPaneTranslated(number)) {
        // The page comes back without the reader's or the translation's changes.
        browser::setHidden(state->views().title, false);
        browser::setHidden(state->views().webStop, true);
        if (state->views().activityInd)
            state->views().activityInd->stopAnimating();
        browser::setNetworkActivity(false);
        browser::setHidden(state->views().logoGoogle, true);
        if (state->views().webView)
            state->views().webView->reload();
        return;
    }

    if (!m_roles.pageModes.isRSSActivated(number))
        m_roles.loads.detectRSSReader(number);
    m_roles.loads.detectArticle(number);
    updateBrowserBackForwardButtons();
    m_roles.bars.updateURLTextField();

    browser::setHidden(state->views().logoGoogle, true);
    state->forgetLoads();
    browser::showResting(*state, 1);

    if (!state->views().webView)
        return;
    state->views().webView->setDelegate({});
    state->views().webView->stopLoading();
    browser::setTitleFromPage(*state, m_roles.place.webViewDelegate(), [state](const std::string& title) {
        if (title.empty())
            browser::setHidden(state->views().URLSearchButton, false);
    });
    if (state->views().URLSearchInput) {
        auto request = state->views().webView->request();
        state->views().URLSearchInput->setText(request ? request->url().absoluteString() : std::string());
    }
    m_roles.window.hideCortain();
    state->views().webView->setDelegate(m_roles.place.webViewDelegate());
}

void WebPanes::loadBlankPage(int number)
{
    m_roles.loads.expectBlankPage();
    PaneState* state = pane(number);
    if (!state)
        return;
    if (state->views().webView) {
        state->views().webView->setDelegate({});
        state->views().webView->stopLoading();
    }
    browser::setHidden(state->views().download, true);
    browser::showResting(*state, 1);
    state->forgetLoads();
    m_roles.pageModes.setRSSActivated(number, false);
    m_roles.pageModes.setReaderActivated(number, false);
    if (auto field = m_roles.bars.URLBarField())
        field->setText("");
    browser::setTitle(*state, "");
    if (state->views().webView)
        state->views().webView->setDelegate(m_roles.place.webViewDelegate());
    delayedReset(number, std::nullopt);
}

void WebPanes::loadBlankPagePressed()
{
    m_roles.window.hideCortain();
    if (auto field = m_roles.bars.URLBarField())
        field->resignFirstResponder();
    loadBlankPage(m_currentPane);
    m_roles.launcher.setTypingInLauncherField(false);
}

void WebPanes::updateBrowsersUINoNetwork()
{
    for (int n : { 2, 3 })
        browser::setHidden(pane(n)->views().browserView, false);
    for (int n = 1; n <= 3; ++n) {
        PaneState& state = *pane(n);
        if (state.views().webView) {
            state.views().webView->setDelegate({});
            state.views().webView->stopLoading();
        }
        browser::showResting(state, n);
        browser::setHidden(state.views().logoGoogle, true);
        if (state.views().webView)
            state.views().webView->setDelegate(m_roles.place.webViewDelegate());
    }
}

void WebPanes::registerActions(ActionRegistry& registry)
{
    registry.add("stop_webView1", m_lifetime, [this] { stop_webView1(); });
    registry.add("stop_webView2", m_lifetime, [this] { stop_webView2(); });
    registry.add("stop_webView3", m_lifetime, [this] { stop_webView3(); });
    registry.add("addNewTab", m_lifetime, [this] { addNewTab(); });
    registry.add("loadBlankPagePressed", m_lifetime, [this] { loadBlankPagePressed(); });
    registry.addForSender<Button>("browserActions", m_lifetime, [this](Button& sender) { browserActions(sender); });
}
