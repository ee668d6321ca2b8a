// Pane navigation and tabs: the shared tool bar's buttons, back and forward through each
// pane's own history list, reload, choosing the current pane, opening a new tab in the
// first closed pane and deleting the histories. A history entry is an address, or the
// documents-folder path of a read-later copy; entries are recorded when a page of a pane
// has loaded and differs from the entry the pane shows.

#include "mainscreen/LumorandeViewController.h"

#include "browser/PaneControls.h"

#include "platform/foundation/Folders.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

using namespace platform;

using browser::setTouchable;

namespace {

// Seconds taken by the tab-selection animation in showSelectedTab.
constexpr double kTabAnimationDuration = 0.3;

// A pane counts as open only when it has a browser view and that view is not hidden. A pane
// without a view counts as closed.
bool isOpen(const PaneState& pane)
{
    return pane.browserView && !pane.browserView->isHidden();
}

// A missing view reports 0, so it compares equal to a pane lying at the very top in the overlap
// checks of showSelectedTab.
double topOf(const PaneState& pane)
{
    return pane.browserView ? pane.browserView->frame().origin.y : 0;
}

// Null buttons are skipped, so the button lists below may hold views that were never made.
template<typename ViewType>
void setEnabled(const std::shared_ptr<ViewType>& button, bool enabled)
{
    if (button)
        button->setEnabled(enabled);
}

// The New Tab page shows with the documents folder as its address.
bool isNewTabPageEntry(const std::string& entry)
{
    // Both strings that fileURL builds for the documents folder, with the flag true and with it
    // false, are taken as the New Tab page.
    return entry == net::URL::fileURL(Folders::documents(), true).absoluteString()
        || entry == net::URL::fileURL(Folders::documents(), false).absoluteString();
}

// The request a history entry loads: read-later copies are files in the documents folder,
// read afresh; anything else is an address. An entry naming a file outside the documents
// folder loads nothing.
std::optional<net::URLRequest> historyRequest(const std::string& entry)
{
    // A bare path is accepted only when guardedPath returns exactly the same string. A path that
    // resolves elsewhere under the documents folder, or escapes it, is refused even if it contains
    // the folder name. Copies load with caches ignored and a 60-second limit.
    if (text::contains(entry, "lumorande_docs") && !text::contains(entry, "file:")) {
        auto inside = Folders::guardedPath(Folders::documents(), entry);
        if (!inside.ok() || inside.value() != entry)
            return std::nullopt;
        return browser::pageRequest(net::URL::fileURL(entry), net::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData, 60);
    }
    auto url = net::URL::parse(entry);
    if (!url)
        return std::nullopt;
    return browser::pageRequest(*url);
}

}

void LumorandeViewController::browserActions(const Button& button)
{
    int current = shell.currentLumorandeViewId;
    bool allClosed = !isOpen(*pane(1)) && !isOpen(*pane(2)) && !isOpen(*pane(3));
    // Buttons are told apart by identity, comparing the pressed object with the toolbar's own
    // pointers.
    auto is = [&button](const std::shared_ptr<Button>& candidate) { return candidate.get() == &button; };

    // Back and forward act only while their button is enabled. Reload acts whatever its state.
    if (is(browser.browserBackButton) && button.isEnabled()) {
        if (pane(current))
            browserBack(current);
    } else if (is(browser.browserForwardButton) && button.isEnabled()) {
        if (pane(current))
            browserForward(current);
    } else if (is(browser.browserReloadButton)) {
        if (pane(current))
            reload_webView(current);
    } else if (is(browser.browserAddFavoriteButton)) {
        if (!networkMonitor().isConnected())
            noNetworkAlert("");
        else if (button.isEnabled())
            addNewIcon();
    } else if (is(browser.browserShowLauncher)) {
        // With every pane closed, a tab is opened first so the launcher and the address bar have a
        // pane to work on. The address bar also needs the network and stops early without it.
        if (allClosed)
            addNewTab();
        toggleLauncher();
    } else if (is(browser.browserNewURLButton)) {
        if (!networkMonitor().isConnected()) {
            noNetworkAlert("");
            return;
        }
        if (allClosed)
            addNewTab();
        showNewURLBar();
    }
}

// Shared by back and forward: it moves the pane's history index one step, then loads the entry
// found there.
static void goThroughHistory(LumorandeViewController& controller, int number, bool forward)
{
    PaneState* state = controller.pane(number);
    if (!state)
        return;
    if (!controller.networkMonitor().isConnected()) {
        controller.noNetworkAlert("");
        return;
    }
    auto& history = state->history;
    int count = static_cast<int>(history.size());
    // Forward clamps to the last entry. With three entries and index 2, the index becomes 3, is
    // clamped back to 2, and the same entry loads again. An empty history keeps index 0.
    if (forward) {
        ++state->historyIdx;
        if (count == 0)
            state->historyIdx = 0;
        else if (state->historyIdx >= count)
            state->historyIdx = count - 1;
    } else {
        // Back never goes below 0, so at the first entry it loads that entry again.
        state->historyIdx = std::max(state->historyIdx - 1, 0);
    }
    // Reached only with an empty history, where index 0 names no entry.
    if (state->historyIdx >= count)
        return;
    // Held as a copy, so it stays valid whatever later calls do to the history list.
    const std::string entry = history[static_cast<std::size_t>(state->historyIdx)];
    // The New Tab page is made afresh, not read from its folder.
    if (isNewTabPageEntry(entry)) {
        state->isReaderActivated = false;
        state->isRSSActivated = false;
        controller.showSelectedTab(number);
        controller.insertHTMLTopVisits(number);
        return;
    }
    // An entry no request can be made of leaves the pane as it is, not waiting for a load.
    auto request = historyRequest(entry);
    if (!request) {
        platform::log("A history entry cannot be opened.");
        return;
    }

    browser::showBusy(*state);
    if (forward)
        platform::log(format(number == 2 ? " FORWARD URL2: %@" : " FORWARD URL: %@", entry));
    else
        platform::log(format(" BACK URL: %@", entry));
    state->currentURL = entry;
    // The pane's address line names the page it goes to, as it does for a typed address;
    // offline copies keep their local path out of sight.
    if (state->URLSearchInput && !text::contains(entry, "file:") && !text::contains(entry, "lumorande"))
        state->URLSearchInput->setText(entry);
    // Exactly one of the two direction flags is set for the load that follows, and the reader and
    // feed modes are left.
    state->isGoingBack = !forward;
    state->isGoingForward = forward;
    state->isReaderActivated = false;
    state->isRSSActivated = false;
    controller.showSelectedTab(number);
    // The load itself is handed to delayedReset with the request built from the entry.
    controller.delayedReset(number, *request);
}

void LumorandeViewController::browserBack(int number)
{
    goThroughHistory(*this, number, false);
}

void LumorandeViewController::browserForward(int number)
{
    goThroughHistory(*this, number, true);
}

void LumorandeViewController::addCurrentURLToHistory(int number)
{
    PaneState* state = pane(number);
    if (!state || !state->webView)
        return;
    auto request = state->webView->request();
    if (!request)
        return;
    const net::URL& url = request->url();
    // The scheme is lowercased, so "HTTPS" is recorded just as "https" is. Any scheme other than
    // http, https and file, such as about:, is never recorded.
    std::string scheme = text::toLowerASCII(url.scheme());
    // Files are kept as file URLs: a bare path is no address a later step could open.
    std::string entry = url.absoluteString();
    if (scheme != "http" && scheme != "https" && scheme != "file")
        return;
    auto& history = state->history;
    // A load of the entry the pane already shows adds nothing. A reload or a back step therefore
    // leaves the list as it is.
    if (!history.empty() && state->historyIdx < static_cast<int>(history.size())
        && history[static_cast<std::size_t>(state->historyIdx)] == entry)
        return;
    // A new page after going back replaces the entries ahead of it.
    if (!history.empty() && state->historyIdx + 1 < static_cast<int>(history.size()))
        history.resize(static_cast<std::size_t>(state->historyIdx) + 1);
    history.push_back(entry);
    state->historyIdx = static_cast<int>(history.size()) - 1;
    updateHistory();
}

void LumorandeViewController::reload_webView(int number)
{
    PaneState* state = pane(number);
    if (!state)
        return;
    // A pane in reader mode simply reloads its current document. That happens with no network
    // check and none of the state reset below.
    if (state->isReaderActivated) {
        if (state->webView)
            state->webView->reload();
        return;
    }
    if (!networkMonitor().isConnected()) {
        noNetworkAlert("");
        return;
    }
    showSelectedTab(number);
    state->webViewLoads = 0;
    state->DOMloaded = false;
    if (state->webView) {
        // The delegate is detached before stopping and attached again only after the pane's flags
        // are reset, so the stop and the reset happen with no delegate set.
        state->webView->setDelegate({});
        if (state->webView->isLoading())
            state->webView->stopLoading();
    }
    state->lastRequest.reset();
    browser::setHidden(state->logoGoogle, true);
    if (launcher().isTypingInField()) {
        launcher().setTypingInField(false);
        if (state->URLSearchInput)
            state->URLSearchInput->resignFirstResponder();
    }
    browser::showBusy(*state);
    state->titleGrabbed = false;
    browser::setTitle(*state, "");
    state->isRSSActivated = false;
    state->isTranslated = false;
    if (state->webView)
        state->webView->setDelegate(browser::webDelegate(*this));
    // A web view that never loaded has no request to repeat.
    if (state->webView && state->webView->request()) {
        state->isReloading = true;
        state->webView->reload();
    } else {
        // Nothing was ever loaded here, so nothing is fetched again: the pane rests.
        browser::showResting(*state, number);
    }
    browser::setHidden(browser.readerButton, true);
}

void LumorandeViewController::loadBlankPagePressed()
{
    hideCortain();
    if (urlBar().addressField())
        urlBar().addressField()->resignFirstResponder();
    loadBlankPage(shell.currentLumorandeViewId);
    launcher().setTypingInField(false);
}

void LumorandeViewController::showSelectedTab(int number)
{
    PaneState& first = *pane(1);
    PaneState& second = *pane(2);
    PaneState& third = *pane(3);
    // With every pane closed, only the selection markers are hidden. The current pane stays as it
    // is and no animation starts.
    if (!isOpen(first) && !isOpen(second) && !isOpen(third)) {
        for (int n = 1; n <= 3; ++n) {
            if (pane(n)->selTab)
                pane(n)->selTab->setAlpha(0);
        }
        return;
    }

    // The animation block opens before the pane check, so the early return below must still commit
    // it.
    Animation::beginAnimations();
    Animation::setAnimationDuration(kTabAnimationDuration);
    Animation::setAnimationCurve(AnimationCurve::EaseInOut);
    if (!pane(number)) {
        Animation::commitAnimations();
        return;
    }
    platform::log("web bar " + std::to_string(number));
    // Recording the chosen pane here makes it the target of the tool bar's back, forward and
    // reload.
    shell.currentLumorandeViewId = number;

    if (number == 1) {
        setTouchable(first.browserView, true);
        browser::setHidden(first.barbkg, false);
        browser::setHidden(first.webView, false);
    } else if (number == 2) {
        browser::setHidden(second.barbkg, false);
        browser::setHidden(paneLayout().views().dragButton2, false);
        browser::setHidden(second.webView, false);
        setTouchable(second.browserView, true);
    }

    // A pane lying exactly on top of another hides the one behind it.
    if (number == 2) {
        if (topOf(first) != topOf(second)) {
            browser::setHidden(first.barbkg, false);
            browser::setHidden(paneLayout().views().webViewBkg1, false);
        } else {
            browser::setHidden(first.barbkg, true);
            browser::setHidden(paneLayout().views().webViewBkg1, true);
            browser::setHidden(first.webView, true);
            setTouchable(first.browserView, false);
            if (topOf(second) == topOf(third))
                browser::setHidden(third.webView, true);
        }
    } else if (number == 3 && topOf(second) == topOf(third)) {
        setTouchable(second.browserView, false);
        if (topOf(first) == topOf(second)) {
            browser::setHidden(paneLayout().views().webViewBkg1, true);
            browser::setHidden(first.webView, true);
            setTouchable(first.browserView, false);
        } else {
            browser::setHidden(first.barbkg, false);
            setTouchable(first.browserView, true);
        }
        browser::setHidden(paneLayout().views().webViewBkg1, true);
        browser::setHidden(second.barbkg, true);
        browser::setHidden(paneLayout().views().dragButton2, true);
        browser::setHidden(paneLayout().views().webViewBkg2, true);
        browser::setHidden(second.webView, true);
        browser::setHidden(third.webView, false);
    }

    // The add-tab button shows only on the chosen pane, and only while some pane is still closed.
    bool allOpen = isOpen(first) && isOpen(second) && isOpen(third);
    for (int n = 1; n <= 3; ++n) {
        PaneState& state = *pane(n);
        bool chosen = n == number;
        if (state.title)
            state.title->setAlpha(chosen ? 0.85 : 0.55);
        if (state.selTab)
            state.selTab->setAlpha(chosen ? 1 : 0);
        browser::setHidden(state.closeTabButton, !chosen);
        browser::setHidden(state.addTabButton, allOpen || !chosen);
    }
    updateBrowserBackForwardButtons();
    Animation::commitAnimations();
}

// Opens the first pane whose view exists but is hidden, marking it to load its top page. When no
// pane qualifies, only the buttons change.
void LumorandeViewController::addNewTab()
{
    browser::setHidden(browser.readAloudButton, true);
    browser::setHidden(browser.readerButton, true);
    browser::setHidden(browser.RSSButton, true);
    enableBrowserButtons();
    for (int n = 1; n <= 3; ++n) {
        PaneState& state = *pane(n);
        if (!state.browserView || !state.browserView->isHidden())
            continue;
        state.isLoadingTopPage = true;
        toggleBrowserView(n);
        return;
    }
}

void LumorandeViewController::enableBrowserButtons()
{
    for (const auto& button : { browser.browserForwardButton, browser.browserBackButton, browser.browserReloadButton,
             browser.browserAddFavoriteButton, browser.browserShowLauncher, browser.browserNewURLButton, browser.haloExtensionsMenu,
             browser.readAloudButton, browser.readerButton, browser.searchButton, browser.RSSButton, browser.haloBrowserMenu })
        setEnabled(button, true);
}

// The current pane is reset to 1. The launcher, address-bar and extensions buttons are not in this
// list, so they stay enabled.
void LumorandeViewController::disableBrowserButtons()
{
    shell.currentLumorandeViewId = 1;
    for (int n = 1; n <= 3; ++n)
        browser::setHidden(pane(n)->closeTabButton, true);
    for (const auto& button :
        { browser.readAloudButton, browser.readerButton, browser.searchButton, browser.RSSButton, browser.browserForwardButton,
            browser.browserBackButton, browser.browserReloadButton, browser.browserAddFavoriteButton, browser.haloBrowserMenu })
        setEnabled(button, false);
}

// endReadLaterCopy calls this after a delay, once a read-later copy has finished.
void LumorandeViewController::enableBrowsersMainToolBar()
{
    setTouchable(browser.browsersMainToolbar, true);
}

void LumorandeViewController::disableBrowsersMainToolBar()
{
    setTouchable(browser.browsersMainToolbar, false);
}

// Every pane's history is emptied and its index set back to 0, the state goThroughHistory treats
// as having nothing to load.
void LumorandeViewController::delHistory()
{
    for (int n = 1; n <= 3; ++n) {
        pane(n)->history.clear();
        pane(n)->historyIdx = 0;
    }
    updateBrowserBackForwardButtons();
    popupToastNotification_desc_displaytime(kTellAlertTitle, "Web Browser History deleted", 5.0);
}
