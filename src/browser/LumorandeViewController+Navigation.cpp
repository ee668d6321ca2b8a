// Pane navigation the rest of the main screen calls: loading an address into pane 3 (a
// link held in pane 3 into pane 2), stopping a pane, clearing a pane to a blank page, the
// offline reset of all panes and pane 3's page buttons. Stopping and clearing detach the web view's delegate for the
// duration, so that no event of the stopped load reaches the controller.

#include "mainscreen/LumorandeViewController.h"

#include "browser/PaneControls.h"

#include "platform/foundation/Log.h"
#include "platform/net/URL.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"

using namespace platform;

// Loads into pane 3's existing web view without revealing the pane and without stopping the
// current load. An address that does not parse, or a pane without a web view, ends the call
// silently after the network check.
void LumorandeViewController::openURLInWindow(const std::string& url)
{
    if (!networkMonitor().isConnected()) {
        noNetworkAlert("");
        return;
    }
    auto address = net::URL::parse(url);
    PaneState* third = pane(3);
    if (!address || !third->webView)
        return;
    browser::beginLoad(*third);
    third->webView->loadRequest(browser::pageRequest(*address));
}

// Unlike openURLInWindow, this reveals a hidden pane 3 and shows its stop button even when there
// is no web view. The load counter and the DOM flag are reset after the quiet stop, so events of
// the new page count from zero.
void LumorandeViewController::openURLInNewWindow(const std::string& url)
{
    if (!networkMonitor().isConnected()) {
        noNetworkAlert("");
        return;
    }
    auto address = net::URL::parse(url);
    if (!address)
        return;
    PaneState* third = pane(3);
    if (third->browserView && third->browserView->isHidden())
        toggleBrowserView(3);
    browser::setHidden(third->webStop, false);
    if (!third->webView)
        return;
    browser::stopQuietly(*this, *third);
    third->DOMloaded = false;
    third->webViewLoads = 0;
    third->webView->loadRequest(browser::pageRequest(*address));
}

void LumorandeViewController::openLinkInAnotherPane(const std::string& url)
{
    // Only a link in pane 3 goes to pane 2; from any other pane the link opens in pane 3.
    if (shell.currentLumorandeViewId != 3) {
        openURLInNewWindow(url);
        return;
    }
    if (!networkMonitor().isConnected()) {
        noNetworkAlert("");
        return;
    }
    auto address = net::URL::parse(url);
    if (!address)
        return;
    PaneState& second = *pane(2);
    if (!browser::isPaneShown(second, 2))
        toggleBrowserView(2);
    browser::showBusy(second);
    browser::stopQuietly(*this, second);
    second.DOMloaded = false;
    second.webViewLoads = 0;
    second.lastRequest.reset();
    // The address field shows the parsed address in its absolute form, which is not always the
    // text that was passed in.
    second.currentURL = address->absoluteString();
    if (second.URLSearchInput)
        second.URLSearchInput->setText(second.currentURL);
    // Pane 2 gets a fresh web view for the page.
    delayedReset(2, browser::pageRequest(*address));
}

void LumorandeViewController::stop_webView(int number)
{
    PaneState* state = pane(number);
    if (!state)
        return;

    // A reader or translated page is reloaded instead of stopped, and the call returns early. Feed
    // and article detection, the button updates and the delegate detaching below are all skipped
    // in that case.
    if (state->isReaderActivated || state->isTranslated) {
        // The page comes back without the reader's or the translation's changes.
        browser::setHidden(state->title, false);
        browser::setHidden(state->webStop, true);
        if (state->activityInd)
            state->activityInd->stopAnimating();
        browser::setNetworkActivity(false);
        browser::setHidden(state->logoGoogle, true);
        if (state->webView)
            state->webView->reload();
        return;
    }

    // Feed detection is skipped while the pane already shows a feed.
    if (!state->isRSSActivated)
        detectRSSReader(number);
    detectArticle(number);
    updateBrowserBackForwardButtons();
    updateURLTextField();

    browser::setHidden(state->logoGoogle, true);
    state->webViewLoads = 0;
    browser::showResting(*state, 1);

    if (!state->webView)
        return;
    // The delegate is detached before stopLoading and put back at the end, so the events of the
    // stopped load never reach the controller. The title read and the address field update happen
    // while it is detached.
    state->webView->setDelegate({});
    state->webView->stopLoading();
    std::string title = browser::evaluate(*state, "document.title");
    browser::setTitle(*state, title);
    // A page with no title gets the URL search button shown in its place.
    if (title.empty())
        browser::setHidden(state->URLSearchButton, false);
    if (state->URLSearchInput) {
        auto request = state->webView->request();
        state->URLSearchInput->setText(request ? request->url().absoluteString() : std::string());
    }
    state->previousTitle.clear();
    hideCortain();
    state->webView->setDelegate(browser::webDelegate(*this));
}

void LumorandeViewController::loadBlankPage(int number)
{
    // The blank page is announced to the load filter before the pane is looked up, so the filter
    // is told even when the number matches no pane.
    loadFilter().expectBlankPage();
    PaneState* state = pane(number);
    if (!state)
        return;
    if (state->webView) {
        state->webView->setDelegate({});
        state->webView->stopLoading();
    }
    browser::setHidden(state->download, true);
    browser::showResting(*state, 1);
    state->webViewLoads = 0;
    state->isRSSActivated = false;
    state->isReaderActivated = false;
    if (urlBar().addressField())
        urlBar().addressField()->setText("");
    browser::setTitle(*state, "");
    if (state->webView)
        state->webView->setDelegate(browser::webDelegate(*this));
    // The reset carries no request, so the pane is left without a page to load.
    delayedReset(number, std::nullopt);
}

void LumorandeViewController::updateBrowsersUINoNetwork()
{
    // Only panes 2 and 3 are unhidden; pane 1's browser view is left as it is.
    for (int n : { 2, 3 })
        browser::setHidden(pane(n)->browserView, false);
    // Every pane stops with its delegate detached, so no stop event reaches the controller while
    // the panes are reset.
    for (int n = 1; n <= 3; ++n) {
        PaneState& state = *pane(n);
        if (state.webView) {
            state.webView->setDelegate({});
            state.webView->stopLoading();
        }
        browser::showResting(state, n);
        browser::setHidden(state.logoGoogle, true);
        if (state.webView)
            state.webView->setDelegate(browser::webDelegate(*this));
    }
}

void LumorandeViewController::updateBrowserBackForwardButtons()
{
    // Only pane 3's flags decide the three buttons. For example, a readable page with no feed and
    // the reader off shows the reader and read-aloud buttons and hides the feed button. Turning
    // the reader on hides the reader button, and hides read-aloud as well unless the page also has
    // a feed.
    const PaneState& third = *pane(3);
    bool reader = third.isReaderActivated;
    bool showRSS = third.isRSSable && !third.isReadable;
    bool showReader = third.isReadable && !reader;
    bool showReadAloud = third.isReadable && (third.isRSSable || !reader);
    browser::setHidden(browser.RSSButton, !showRSS);
    browser::setHidden(browser.readerButton, !showReader);
    browser::setHidden(browser.readAloudButton, !showReadAloud);
}
