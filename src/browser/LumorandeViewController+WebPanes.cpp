// The three web panes' web views. Panes 1 and 2 get a fresh web view for every top-level
// load the application starts, so that the previous page's memory goes at once; pane 3
// keeps its web view (and the page history inside it). Also the process-wide user agent
// and the deletion of the shared cookies.
//
// Certificates are always verified: no request of the panes accepts an untrusted server,
// whatever its host. Every pane web view starts each page with the bundle's utility script
// (in the view's own script world), so that the calls the panes make into it (feed
// detection, find, zoom, the hold probes) find it in place.

#include "mainscreen/LumorandeViewController.h"

#include "browser/PaneControls.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/CookieJar.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"

#include <algorithm>

using namespace platform;

namespace {

constexpr const char* kUserAgentKey = "UserAgent";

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

}

int LumorandeViewController::paneNumberOf(const WebView& webView) const
{
    for (int n = 1; n <= 3; ++n) {
        if (pane(n)->webView.get() == &webView)
            return n;
    }
    return 0;
}

void LumorandeViewController::delayedReset(int number, const std::optional<net::URLRequest>& request)
{
    PaneState* state = pane(number);
    if (!state)
        return;

    if (number == 3) {
        if (request && state->webView)
            state->webView->loadRequest(*request);
        if (paneLayout().views().browsersRootView)
            paneLayout().views().browsersRootView->setUserInteractionEnabled(true);
        return;
    }

    platform::log(format("Memory before reset %d", memoryAvailable()));
    if (!state->webView) {
        if (number == 1 && paneLayout().views().browsersRootView)
            paneLayout().views().browsersRootView->setUserInteractionEnabled(true);
        return;
    }

    // The old web view lets go of its page first and tells the controller nothing more.
    std::shared_ptr<WebView> old = state->webView;
    old->setDelegate({});
    if (old->isLoading())
        old->stopLoading();
    old->loadHTMLString_baseURL("", std::nullopt);
    cleanWebView(old);
    state->webView.reset();
    platform::log(format(number == 1 ? "Memory before reset13 %d" : "Memory after reset 2 %d", memoryAvailable()));

    auto web = WebView::create(isPad() ? Rect(0, 44, 768, 980) : Rect(0, 44, 320, 436));
    if (!web) {
        platform::log("No web view could be made for the pane.");
        if (paneLayout().views().browsersRootView)
            paneLayout().views().browsersRootView->setUserInteractionEnabled(true);
        return;
    }
    Rect frame = paneWebViewFrame(number, isPad(), screenWindow().isLandscape());
    // The page spans its pane on a screen wider than the device's.
    if (state->browserView && !paneLayout().isTriViewActive())
        frame.size.width = std::max(frame.size.width, state->browserView->bounds().size.width);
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
    web->setDelegate(browser::webDelegate(*this));
    web->setDocumentScripts(pageScripts());
    state->webView = web;

    prepareUIWebViews();
    if (state->browserView)
        state->browserView->addSubview(web);

    if (request) {
        web->loadRequest(*request);
    } else {
        // A blank page, so that the pane shows (and reports) "about:blank".
        web->loadHTMLString_baseURL("", std::nullopt);
        browser::setHidden(state->URLSearchButton, false);
        if (state->URLSearchInput)
            state->URLSearchInput->setText("about:blank");
        browser::setTitle(*state, "");
    }

    if (number == 2 && state->browserView && state->browserView->isHidden())
        browser::setHidden(state->title, true);

    if (paneLayout().views().browsersRootView)
        paneLayout().views().browsersRootView->setUserInteractionEnabled(true);
}

void LumorandeViewController::cleanWebView(const std::shared_ptr<WebView>& webView)
{
    if (!webView)
        return;
    webView->setDelegate({});
    if (webView->isLoading())
        webView->stopLoading();
    webView->removeFromSuperview();
}

void LumorandeViewController::prepareUIWebViews()
{
    // The private web-view setting of the original is left out: the stand-in web view
    // has none, and nothing depends on it.
    for (int n = 1; n <= 3; ++n) {
        auto& web = pane(n)->webView;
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

const char* LumorandeViewController::desktopUserAgent()
{
    return "Mozilla/5.0 (Macintosh; U; Intel Mac OS X 10_6_7; en-us) AppleWebKit/533.20.25 (KHTML, like Gecko) Version/5.0.4 "
           "Safari/533.20.27";
}

std::string LumorandeViewController::deviceUserAgent()
{
    const char* device = isPad()
        ? "Mozilla/5.0 (iPad; U; CPU OS 3_2 like Mac OS X; en-us) AppleWebKit/531.21.10 (KHTML, like Gecko) Version/4.0.4 Mobile/7B334b "
          "Safari/531.21.10"
        : "Mozilla/5.0 (iPhone; U; CPU like Mac OS X; en) AppleWebKit/420+ (KHTML, like Gecko) Version/3.0 Mobile/1C25 Safari/419.3";
    return format("%@ Safari/525.20", device);
}

void LumorandeViewController::activateDesktopAgent()
{
    registerUserAgent(desktopUserAgent());
}

void LumorandeViewController::deactivateDesktopAgent()
{
    registerUserAgent(deviceUserAgent());
}

void LumorandeViewController::delCookies()
{
    // One store for the application and its pages: clearing it clears the pages' cookies
    // too, also those the pages set a moment ago.
    net::CookieJar::shared().removeAll();
    popupToastNotification_desc_displaytime(kTellAlertTitle, "Web Browser Cookies deleted", 5.0);
}

void LumorandeViewController::unloadWebview(std::shared_ptr<WebView>& webView)
{
    cleanWebView(webView);
    webView.reset();
    // The original made a spare web view here and kept nothing of it; nothing calls this.
}

std::vector<std::string> LumorandeViewController::pageScripts() const
{
    if (inPageScripts().utilsJS().empty())
        return {};
    return { inPageScripts().utilsJS() };
}

void LumorandeViewController::hideBrowserButtons(int)
{
}
void LumorandeViewController::showBrowserButtons(int)
{
}
void LumorandeViewController::updateButtons()
{
}
void LumorandeViewController::updateTabs()
{
}
void LumorandeViewController::showSearchToolbar()
{
}
void LumorandeViewController::readerWebsite1_Thread()
{
}

void LumorandeViewController::connectWebPanes()
{
    auto self = sharedAs<LumorandeViewController>();
    std::weak_ptr<TextFieldDelegate> fieldDelegate = std::static_pointer_cast<TextFieldDelegate>(self);
    for (int n = 1; n <= 3; ++n) {
        PaneState& state = *pane(n);
        if (state.webView) {
            state.webView->setDelegate(browser::webDelegate(*this));
            state.webView->setDocumentScripts(pageScripts());
        }
        if (state.URLSearchInput)
            state.URLSearchInput->setDelegate(fieldDelegate);
    }
    for (auto* field : { &urlBar().outletsForBinding().URLToolBarTextField, &launcher().outletsForBinding().launcherURLSearchInput,
             &documentEditor().outletsForBinding().scribelTitle }) {
        if (*field)
            (*field)->setDelegate(fieldDelegate);
    }
    urlBar().connectSearchField(std::static_pointer_cast<SearchBarDelegate>(self));
    findOnPage().connectFields(fieldDelegate);
}
