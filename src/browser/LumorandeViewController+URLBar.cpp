// The URL bar and web search, and the routing of the main screen's text fields. Text typed
// into the shared URL bar loads in the current pane: what forms a URL (with "http://" put
// in front when it has no scheme) loads with a 60-second time-out, anything else becomes
// a search on the search engine's page, the text travelling as one escaped query value.
// The controller is the delegate of every text field of the main screen; this file routes
// their Return key and editing messages and owns the URL-bar side of them; the launcher
// moves out of the keyboard's way while one of its fields edits.

#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"

#include "browser/BrowserRules.h"
#include "browser/PageCommandGate.h"
#include "browser/PaneControls.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WebView.h"

#include <algorithm>

using namespace platform;

namespace {

constexpr double kBarAnimation = 0.3;
// Below the main view's lower edge: a bar parked any higher shows its top edge.
constexpr double kOffScreenY = 1005;
constexpr double kAddressTimeout = 60;
constexpr double kLauncherDownDelay = 0.1;

}

std::optional<net::URL> LumorandeViewController::addressForTypedText(const std::string& typed)
{
    return browser::typedAddress(typed);
}

std::string LumorandeViewController::searchPageAddress(const std::string& typed)
{
    return browser::searchPageAddress(typed);
}

// The pane whose own URL field this is, 0 for any other field.
static int paneOfURLField(LumorandeViewController& controller, const TextField& field)
{
    for (int n = 1; n <= 3; ++n) {
        if (controller.pane(n)->URLSearchInput.get() == &field)
            return n;
    }
    return 0;
}

// Whether the field is an icon's name in one of the launcher's rows.
static bool isIconName(LumorandeViewController& controller, const TextField& field)
{
    const auto& l = controller.launcher().views();
    for (auto* row : { &l.scribelsScrollView, &l.bookmarksScrollView, &l.RSSScrollView, &l.readLaterScrollView, &l.topScrollView,
             &l.searchScrollView, &l.historyScrollView }) {
        if (*row && field.isDescendantOfView(row->get()))
            return true;
    }
    return false;
}

static bool isIn(const TextField& field, const std::shared_ptr<ScrollView>& row)
{
    return row && field.isDescendantOfView(row.get());
}

// Once typing ends: the row of the selected segment comes back with the launcher's
// controls, and the screen behind the curtain answers again.
static void restoreScreenAfterTyping(LumorandeViewController& c)
{
    const int segment = c.launcher().views().launcherControl ? c.launcher().views().launcherControl->selectedSegmentIndex() : 0;
    const std::shared_ptr<ScrollView>* rows[] = { &c.launcher().views().bookmarksScrollView, &c.launcher().views().readLaterScrollView,
        &c.launcher().views().RSSScrollView, &c.launcher().views().topScrollView };
    if (segment >= 0 && segment < 4)
        browser::setHidden(*rows[segment], false);
    if (c.isPad())
        browser::setHidden(c.launcher().views().launcherURLSearchInput, false);
    browser::setHidden(c.launcher().views().closeIcon, false);
    browser::setHidden(c.launcher().views().resizeLauncherButton, false);
    if (c.views.mainToolBar)
        c.views.mainToolBar->setUserInteractionEnabled(true);
    for (int n = 1; n <= 3; ++n) {
        if (auto& paneField = c.pane(n)->URLSearchInput)
            paneField->setUserInteractionEnabled(true);
    }
    if (c.views.browsersRootView)
        c.views.browsersRootView->setUserInteractionEnabled(true);
}

// The launcher moves up over a results row that replaces its library rows.
static void beginLauncherSearch(LumorandeViewController& c)
{
    c.launcher().setTypingInField(false);
    c.launcher().setSearching(true);
    c.moveUpLauncherSearchResults();
    for (auto* row : { &c.launcher().views().bookmarksScrollView, &c.launcher().views().readLaterScrollView,
             &c.launcher().views().RSSScrollView, &c.launcher().views().scribelsScrollView, &c.launcher().views().topScrollView })
        browser::setHidden(*row, true);
    browser::setHidden(c.launcher().views().searchScrollView, false);
}

// ---- Return key ----

std::optional<bool> LumorandeViewController::textFieldShouldReturn(TextField& field)
{
    launcher().setTypingInField(false);
    loadFilter().setShowingOfflineCopy(false);
    browser.returnKeyPressed = true;

    std::string typed = text::trimWhitespaceAndNewlines(field.text());
    field.setText(typed);

    const bool isLauncherSearch = launcher().views().launcherURLSearchInput.get() == &field;
    const int ownPane = paneOfURLField(*this, field);
    if (browser::isSystemCommand(typed)) {
        // Commands typed into a pane's own field (or the launcher's) go through that
        // pane's load filter like any page's.
        int target = isLauncherSearch ? 1 : ownPane;
        PaneState* state = pane(target);
        auto url = net::URL::parse(typed);
        if (state && state->webView && url) {
            browser::expectOwnCommandLoad(*state, url->absoluteString());
            state->webView->loadRequest(net::URLRequest(*url));
        }
        return true;
    }
    if (isLauncherSearch)
        return true;
    if (window.findOnPage.get() == &field) {
        cancelTypedFind(shell.currentLumorandeViewId, field.text());
        findOnPage_keywords(shell.currentLumorandeViewId, field.text());
        return true;
    }
    if (paneOfFindField(field)) {
        field.resignFirstResponder();
        return true;
    }

    const bool isURLBar = views.URLToolBarTextField.get() == &field;
    const int number = shell.currentLumorandeViewId;
    if (isURLBar && field.isFirstResponder() && pane(number)) {
        PaneState& state = *pane(number);
        hideURLKeyboard();
        if (state.URLSearchInput)
            state.URLSearchInput->setText(typed);
        closeSearchToolBar(finding.closeSearchToolBar[static_cast<std::size_t>(number - 1)].get());
        browser::showBusy(state);
        state.isReaderActivated = false;
        // A feed viewed before is left behind: the new page is examined for its own feed.
        state.isRSSActivated = false;
        browser.editingURLField = false;
        state.detectedLang = false;
        state.detectedRSS = false;
        state.detectedArticle = false;
        loadFilter().setShowingOfflineCopy(false);
        state.isTranslated = false;
        shell.currentLumorandeViewId = number;
        state.webViewLoads = 0;
        if (number != 1) {
            state.previousTitle.clear();
            browser::setTitle(state, "");
        }
        browser::stopQuietly(*this, state);
        state.lastRequest.reset();
        browser::setHidden(state.logoGoogle, true);
        if (typed.empty() && state.URLSearchInput)
            state.URLSearchInput->setText("about:blank");
        state.DOMloaded = false;
        state.webViewLoads = 0;

        bool blank = state.URLSearchInput ? state.URLSearchInput->text() == "about:blank" : typed.empty();
        if (blank) {
            browser::setHidden(state.URLSearchButton, false);
            if (number != 1)
                browser::setTitle(state, "");
            if (state.webView) {
                state.webView->setDelegate(browser::webDelegate(*this));
                state.webView->loadHTMLString_baseURL("", std::nullopt);
            }
        } else {
            browser::setHidden(state.URLSearchButton, true);
            auto address = addressForTypedText(typed);
            if (!address) {
                trySearchGoogle();
                return true;
            }
            state.currentURL = address->absoluteString();
            net::URLRequest request(*address, net::URLRequestCachePolicy::ReturnCacheDataElseLoad, kAddressTimeout);
            if (state.webView)
                state.webView->setDelegate(browser::webDelegate(*this));
            delayedReset(number, request);
        }
    } else if (!isURLBar && &field != documentEditor().titleField().get() && ownPane == 0 && isIconName(*this, field)) {
        renameIconFromField(field);
    }

    launcher().setTypingInField(false);
    if (views.browsersRootView)
        views.browsersRootView->setUserInteractionEnabled(true);
    if (views.mainToolBar)
        views.mainToolBar->setUserInteractionEnabled(true);
    field.resignFirstResponder();
    return true;
}

// ---- Web search ----

void LumorandeViewController::trySearchGoogle()
{
    std::string typed;
    auto& searchBar = browser.URLToolBarGoogleSearchBar;
    if (searchBar && searchBar->isFirstResponder())
        typed = searchBar->text();
    else if (views.URLToolBarTextField)
        typed = views.URLToolBarTextField->text();
    if (searchBar)
        searchBar->resignFirstResponder();

    std::string address = searchPageAddress(typed);
    auto url = net::URL::parse(address);
    PaneState* state = pane(shell.currentLumorandeViewId);
    if (!state || !url)
        return;
    state->currentURL = address;
    state->DOMloaded = false;
    state->webViewLoads = 0;
    delayedReset(shell.currentLumorandeViewId, net::URLRequest(*url));
}

void LumorandeViewController::searchBarSearchButtonClicked(SearchBar& searchBar)
{
    if (browser.URLToolBarGoogleSearchBar.get() != &searchBar)
        return;
    hideURLKeyboard();
    trySearchGoogle();
}

// ---- The bar ----

void LumorandeViewController::showNewURLBar()
{
    launcher().setTypingInField(true);
    if (launcher().isVisible())
        hideLauncher(true);
    if (views.URLToolBarTextField)
        views.URLToolBarTextField->setText("");
    showCortain();
    browser::setHidden(views.URLToolBar, false);
    // The bar opens on the pane's address, all of it selected: what is typed replaces it.
    updateURLTextField();
    if (auto& field = views.URLToolBarTextField) {
        field->becomeFirstResponder();
        field->setSelectedRange({ 0, text::utf16Length(field->text()) });
    }

    auto bar = views.URLToolBar;
    if (!bar)
        return;
    Rect frame = bar->frame();
    bool landscape = screenWindow().isLandscape();
    if (isPad()) {
        frame.origin.y = landscape ? 354 : 696;
    } else {
        frame.origin.x = 0;
        frame.origin.y = landscape ? 96 : 200;
        // Across the screen, which a wide window makes wider than the phone's.
        frame.size.width = std::max(landscape ? 480.0 : 320.0, view() ? view()->bounds().size.width : 0.0);
    }
    Animation::animate(kBarAnimation, [bar, frame] { bar->setFrame(frame); });
}

void LumorandeViewController::newURL(int number)
{
    showSelectedTab(number);
    showNewURLBar();
}

static void slideAway(const std::shared_ptr<View>& bar)
{
    if (!bar)
        return;
    Rect frame = bar->frame();
    frame.origin.y = kOffScreenY;
    Animation::animate(kBarAnimation, [bar, frame] { bar->setFrame(frame); });
}

void LumorandeViewController::hideURLKeyboard()
{
    hideCortain();
    launcher().setTypingInField(false);
    slideAway(views.URLToolBar);
}

void LumorandeViewController::hideSearchKeyboard()
{
    hideCortain();
    launcher().setTypingInField(false);
    slideAway(browser.searchToolBar);
    finding.previousKeywords.clear();
}

void LumorandeViewController::updateURLTextField()
{
    PaneState* state = pane(shell.currentLumorandeViewId);
    if (!state)
        return;
    platform::log(format("currentURL1: %@", state->currentURL));
    auto& bar = views.URLToolBarTextField;
    // What the person is typing into the bar is theirs: a page or the welcome that
    // finishes meanwhile does not overwrite it.
    if (!bar || bar->isFirstResponder())
        return;
    if (state->isRSSActivated) {
        bar->setText(state->RSSfeeds);
        return;
    }
    auto isLocal = [](const std::string& address) { return text::contains(address, "file:") || text::contains(address, "lumorande:"); };
    // Offline copies and the application's own pages never show their local or command
    // address.
    if (isLocal(state->currentURL))
        return;
    std::optional<net::URLRequest> request = state->webView ? state->webView->request() : std::nullopt;
    std::string shown = request ? request->url().absoluteString() : state->currentURL;
    bar->setText(isLocal(shown) ? state->currentURL : shown);
}

std::optional<std::string> LumorandeViewController::baseurl(WebView& webView)
{
    if (!paneNumberOf(webView))
        return std::nullopt;
    std::string href = webView.stringByEvaluatingJavaScriptFromString("location.href");
    if (href.empty())
        return std::nullopt;
    return href;
}

void LumorandeViewController::main_newURL_Search_Begin()
{
    browser.editingURLField = true;
}

void LumorandeViewController::hideKeyboard()
{
    launcher().setTypingInField(false);
    for (int n = 1; n <= 3; ++n) {
        auto& field = pane(n)->URLSearchInput;
        if (field && field->isEditing()) {
            field->resignFirstResponder();
            return;
        }
    }
}

void LumorandeViewController::searchToolBarDone()
{
    hideSearchKeyboard();
    if (PaneState* state = pane(shell.currentLumorandeViewId))
        browser::evaluate(*state, "JSL.close();");
    if (finding.sharedControl && finding.sharedControl->numberOfSegments() > 1)
        finding.sharedControl->setTitle("0/0", 1);
    if (window.findOnPage)
        window.findOnPage->resignFirstResponder();
    // The panes go back to where they were before the search.
    Animation::beginAnimations();
    Animation::setAnimationDuration(kBarAnimation);
    for (int number = 1; number <= 3; ++number) {
        PaneState* state = pane(number);
        if (!state || !state->framesBeforeFind)
            continue;
        if (state->browserView)
            state->browserView->setFrame(state->framesBeforeFind->first);
        if (state->webView)
            state->webView->setFrame(state->framesBeforeFind->second);
        state->framesBeforeFind.reset();
    }
    Animation::commitAnimations();
    resizeWebViews();
}

// ---- Editing ----

std::optional<bool> LumorandeViewController::textFieldShouldBeginEditing(TextField& field)
{
    if (&field == window.findOnPage.get()) {
        beginFindOnPage();
        return true;
    }
    if (isIn(field, launcher().views().topScrollView) || isIn(field, launcher().views().searchScrollView))
        return false;
    if (!isPad())
        return &field == documentEditor().titleField().get() || &field == views.URLToolBarTextField.get()
            || &field == launcher().views().launcherURLSearchInput.get();
    return true;
}

void LumorandeViewController::textFieldDidBeginEditing(TextField& field)
{
    // The launcher's search is the same on every device: its results row shows as typed.
    if (&field == launcher().views().launcherURLSearchInput.get() && !launcher().isTypingInField()) {
        beginLauncherSearch(*this);
        return;
    }
    if (!isPad() || launcher().isTypingInField())
        return;
    launcher().setTypingInField(true);

    if (isIconName(*this, field)) {
        // The top-visits row's names never edit; the bookmarks and documents rows stay
        // where they are while the launcher fills the screen.
        if (isIn(field, launcher().views().topScrollView))
            return;
        const bool bigRow = isIn(field, launcher().views().bookmarksScrollView) || isIn(field, launcher().views().scribelsScrollView);
        if (!bigRow || !launcher().isMaximized())
            moveUpLauncherWithKeyboard();
        return;
    }
    if (int own = paneOfURLField(*this, field)) {
        if (field.text() == "about:blank")
            field.setText("");
        (void)own;
        return;
    }
    if (&field == documentEditor().titleField().get() || &field == window.findOnPage.get() || paneOfFindField(field))
        return;

    // The URL bar: pane 1 stops and comes to rest, and the rest of the screen goes inert
    // behind the curtain while the address is typed.
    PaneState& first = *pane(1);
    browser::stopQuietly(*this, first);
    browser::showResting(first, 1);
    browser::setTitle(first, browser::evaluate(first, "document.title"));
    for (auto* row : { &launcher().views().bookmarksScrollView, &launcher().views().readLaterScrollView, &launcher().views().RSSScrollView,
             &launcher().views().scribelsScrollView, &launcher().views().topScrollView, &launcher().views().searchScrollView })
        browser::setHidden(*row, true);
    browser::setHidden(launcher().views().launcherControl, true);
    browser::setHidden(launcher().views().launcherURLSearchInput, false);
    if (views.mainToolBar)
        views.mainToolBar->setUserInteractionEnabled(false);
    for (int n = 1; n <= 3; ++n) {
        if (auto& own = pane(n)->URLSearchInput)
            own->setUserInteractionEnabled(false);
    }
    if (views.browsersRootView)
        views.browsersRootView->setUserInteractionEnabled(false);
    showCortain();
}

std::optional<bool> LumorandeViewController::textFieldShouldEndEditing(TextField&)
{
    launcher().setTypingInField(false);
    return true;
}

void LumorandeViewController::textFieldDidEndEditing(TextField& field)
{
    launcher().setTypingInField(false);
    const int own = paneOfURLField(*this, field);
    // A name field left without Return gets its stored name back.
    const bool iconName = own == 0 && &field != launcher().views().launcherURLSearchInput.get() && isIconName(*this, field);
    if (!browser.returnKeyPressed && iconName)
        restoreIconNames(field);
    if (iconName && isPad()) {
        // Renamed or not, the launcher goes back down once the keyboard is away, also for a
        // name in a row without a table of its own (the history), where restoring does nothing.
        afterDelay(*this, kLauncherDownDelay, "moveDownLauncherDimissKeyboard",
            [](LumorandeViewController& self) { self.moveDownLauncherDimissKeyboard(); });
    }
    browser.returnKeyPressed = false;

    if (&field == window.findOnPage.get()) {
        // The find bar goes and the page's marks with it.
        searchToolBarDone();
        return;
    }
    if (paneOfFindField(field))
        return;
    if (&field == launcher().views().launcherURLSearchInput.get()) {
        // The search ends with the launcher back down, its rows shown again; it stays open.
        browser::setHidden(launcher().views().noResultsLabel, true);
        moveDownLauncherDimissKeyboard();
        restoreScreenAfterTyping(*this);
        return;
    }
    if (PaneState* state = pane(own)) {
        browser::setTitle(*state, browser::evaluate(*state, "document.title"));
        if (field.text().empty() && state->webView && state->webView->request())
            field.setText(state->webView->request()->url().absoluteString());
        state->isRSSActivated = false;
        if (own == 1)
            shell.currentLumorandeViewId = 1;
    } else if (&field == documentEditor().titleField().get()) {
        field.resignFirstResponder();
        RunLoop::main()->cancelPrevious(this, "saveScribel", Value());
        saveScribel();
        return;
    }

    restoreScreenAfterTyping(*this);
    launcher().setTypingInField(false);
}

std::optional<bool> LumorandeViewController::textFieldShouldClear(TextField& field)
{
    if (&field == window.findOnPage.get()) {
        findOnPage_keywords(shell.currentLumorandeViewId, "");
        halo().clearSelectedWebText();
        return true;
    }
    if (int number = paneOfFindField(field)) {
        findOnPage_keywords(number, "");
        return true;
    }
    if (&field == launcher().views().launcherURLSearchInput.get() && launcher().views().searchScrollView) {
        auto results = launcher().views().searchScrollView->subviews();
        for (auto& icon : results)
            icon->removeFromSuperview();
    }
    return true;
}
