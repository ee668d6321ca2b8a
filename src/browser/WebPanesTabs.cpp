// The panes' tabs and the shared tool bar: back and forward through each pane's own
// history list, reload, choosing the current pane, opening a new tab in the first closed
// pane, the buttons' enabled and hidden states and deleting the histories. A history entry
// is an address, or the documents-folder path of a read-later copy; entries are recorded
// when a page of a pane has loaded and differs from the entry the pane shows.

#include "browser/WebPanes.h"

#include "browser/PaneControls.h"

#include "platform/foundation/Folders.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"
#include "platform/net/WebAddress.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <algorithm>

using namespace platform;

using browser::setTouchable;
using Tool = WebPanes::ToolBarButton;

namespace {

constexpr double kTabAnimationDuration = 0.3;

bool isTabOpen(const PaneState& pane)
{
    return pane.views().browserView && !pane.views().browserView->isHidden();
}

// Whether the two panes lie on one another (the same top, and the same left: panes side by
// side share their top and hide nothing of each other).
bool liesOn(const PaneState& pane, const PaneState& other)
{
    const Point at = pane.views().browserView ? pane.views().browserView->frame().origin : Point();
    const Point otherAt = other.views().browserView ? other.views().browserView->frame().origin : Point();
    return at.y == otherAt.y && at.x == otherAt.x;
}

void setButtonEnabled(const std::shared_ptr<Button>& button, bool enabled)
{
    if (button)
        button->setEnabled(enabled);
}

// The New Tab page shows with the documents folder as its address.
bool isNewTabPageEntry(const std::string& entry)
{
    return entry == net::URL::fileURL(Folders::documents(), true).absoluteString()
        || entry == net::URL::fileURL(Folders::documents(), false).absoluteString();
}

// The request a history entry loads: read-later copies are files in the documents folder,
// read afresh; anything else is an address. An entry naming a file outside the documents
// folder loads nothing.
std::optional<net::URLRequest> historyRequest(const std::string& entry)
{
    if (text::contains(entry, "lumorande_docs") && !text::contains(entry, "file:")) {
        auto inside = Folders::guardedPath(Folders::documents(), entry);
        if (!inside.ok() || inside.value() != entry)
            return std::nullopt;
        return browser::pageRequest(net::URL::fileURL(entry), net::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData, 60);
    }
    auto url = net::parseWebAddress(entry);
    if (!url)
        return std::nullopt;
    return browser::pageRequest(*url);
}

}

const std::shared_ptr<Button>& WebPanes::button(ToolBarButton which) const
{
    switch (which) {
    case Tool::Back:
        return m_views.browserBackButton;
    case Tool::Forward:
        return m_views.browserForwardButton;
    case Tool::Reload:
        return m_views.browserReloadButton;
    case Tool::AddFavorite:
        return m_views.browserAddFavoriteButton;
    case Tool::ShowLauncher:
        return m_views.browserShowLauncher;
    case Tool::NewURL:
        return m_views.browserNewURLButton;
    case Tool::ReadAloud:
        return m_views.readAloudButton;
    case Tool::Reader:
        return m_views.readerButton;
    case Tool::Feed:
        return m_views.RSSButton;
    case Tool::Search:
        return m_views.searchButton;
    case Tool::HaloMenu:
        return m_views.haloBrowserMenu;
    case Tool::HaloExtensions:
        break;
    }
    return m_views.haloExtensionsMenu;
}

void WebPanes::browserActions(const Button& pressed)
{
    const int current = m_currentPane;
    const bool allClosed = !isTabOpen(*pane(1)) && !isTabOpen(*pane(2)) && !isTabOpen(*pane(3));
    auto is = [this, &pressed](Tool which) { return button(which).get() == &pressed; };

    if (is(Tool::Back) && pressed.isEnabled()) {
        if (pane(current))
            browserBack(current);
    } else if (is(Tool::Forward) && pressed.isEnabled()) {
        if (pane(current))
            browserForward(current);
    } else if (is(Tool::Reload)) {
        if (pane(current))
            reload_webView(current);
    } else if (is(Tool::AddFavorite)) {
        if (!m_roles.window.isDeviceConnected())
            m_roles.window.noNetworkAlert();
        else if (pressed.isEnabled())
            m_roles.launcher.addNewIcon();
    } else if (is(Tool::ShowLauncher)) {
        if (allClosed)
            addNewTab();
        m_roles.launcher.toggleLauncher();
    } else if (is(Tool::NewURL)) {
        if (!m_roles.window.isDeviceConnected()) {
            m_roles.window.noNetworkAlert();
            return;
        }
        if (allClosed)
            addNewTab();
        m_roles.bars.showNewURLBar();
    }
}

void WebPanes::goThroughHistory(int number, bool forward)
{
    PaneState* state = pane(number);
    if (!state)
        return;
    if (!m_roles.window.isDeviceConnected()) {
        m_roles.window.noNetworkAlert();
        return;
    }
    PaneHistory& history = state->history();
    const int from = history.index();
    if (forward)
        history.forward();
    else
        history.back();
    if (!history.current())
        return;
    const std::string entry = *history.current();
    if (showKeptFormAnswer(number, entry, from))
        return;
    // The New Tab page is made afresh, not read from its folder.
    if (isNewTabPageEntry(entry)) {
        m_roles.pageModes.setReaderActivated(number, false);
        m_roles.pageModes.setRSSActivated(number, false);
        showSelectedTab(number);
        m_roles.launcher.insertHTMLTopVisits(number);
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
    state->setCurrentURL(entry);
    // The pane's address line names the page it goes to, as it does for a typed address;
    // offline copies keep their local path out of sight.
    if (state->views().URLSearchInput && !text::contains(entry, "file:") && !text::contains(entry, "lumorande"))
        state->views().URLSearchInput->setText(entry);
    state->startGoingThroughHistory(forward);
    m_roles.pageModes.setReaderActivated(number, false);
    m_roles.pageModes.setRSSActivated(number, false);
    showSelectedTab(number);
    delayedReset(number, *request);
}

void WebPanes::browserBack(int number)
{
    goThroughHistory(number, false);
}

void WebPanes::browserForward(int number)
{
    goThroughHistory(number, true);
}

void WebPanes::addCurrentURLToHistory(int number)
{
    PaneState* state = pane(number);
    if (!state || !state->views().webView)
        return;
    auto request = state->views().webView->request();
    if (!request)
        return;
    const net::URL& url = request->url();
    const std::string scheme = text::toLowerASCII(url.scheme());
    // Files are kept as file URLs: a bare path is no address a later step could open.
    std::string entry = url.absoluteString();
    if (scheme != "http" && scheme != "https" && scheme != "file")
        return;
    PaneHistory& history = state->history();
    if (!history.push(entry))
        return;
    keepFormAnswer(number, history.size() - 1, entry);
    m_roles.loads.historyChanged();
}

// ---- The answers to forms ----

namespace {

// More than this is no page worth holding in memory for a step back.
constexpr std::size_t kMostKeptAnswerBytes = 4 * 1024 * 1024;
constexpr const char* kDoctypeScript = "document.doctype ? '<!DOCTYPE ' + document.doctype.name + '>' : ''";
constexpr const char* kMarkupScript = "document.documentElement.outerHTML";
constexpr const char* kKeptAnswerNotice = "This page answered a form. It is shown as it was; the form was not sent again.";
constexpr const char* kUnkeptAnswerNotice
    = "This page answered a form and was not kept, so it is not shown again: sending the form again is up to you.";

bool isFormPost(const std::optional<net::URLRequest>& request, const std::string& entry)
{
    return request && text::toUpper(request->httpMethod()) == "POST" && request->url().absoluteString() == entry;
}

}

void WebPanes::keepFormAnswer(int number, std::size_t historyIndex, const std::string& entry)
{
    PaneState* state = pane(number);
    if (!state)
        return;
    auto& answers = m_formAnswers[static_cast<std::size_t>(number - 1)];
    // Whatever was kept at or beyond this place belonged to pages no longer in the history.
    answers.erase(answers.lower_bound(historyIndex), answers.end());
    if (!isFormPost(state->lastRequest(), entry))
        return;
    // Remembered at once, its page filled in when the page answers: a busy page is never
    // waited on, and an answer for a place the history has since given up is dropped.
    answers[historyIndex] = FormAnswer { entry, std::string() };
    if (!state->views().webView)
        return;
    auto keep = [this, number, historyIndex, entry, owner = std::weak_ptr<const void>(m_roles.place.webViewDelegate())](
                    bool doctype, const std::string& text) {
        if (owner.expired())
            return;
        auto& kept = m_formAnswers[static_cast<std::size_t>(number - 1)];
        auto found = kept.find(historyIndex);
        if (found == kept.end() || found->second.entry != entry)
            return;
        std::string& html = found->second.html;
        // An answer too large to keep is remembered as one, without its page.
        if (!doctype && text.size() <= kMostKeptAnswerBytes)
            html = text;
        else if (doctype && !html.empty())
            html.insert(0, text);
    };
    // Answers come in the order asked: the markup, then its doctype.
    state->views().webView->evaluateJavaScript_completionHandler(kMarkupScript, [keep](const std::string& text) { keep(false, text); });
    state->views().webView->evaluateJavaScript_completionHandler(kDoctypeScript, [keep](const std::string& text) { keep(true, text); });
}

bool WebPanes::keepsFormAnswer(int number, int historyIndex) const
{
    if (!pane(number) || historyIndex < 0)
        return false;
    const auto& answers = m_formAnswers[static_cast<std::size_t>(number - 1)];
    auto kept = answers.find(static_cast<std::size_t>(historyIndex));
    return kept != answers.end() && !kept->second.html.empty();
}

bool WebPanes::showKeptFormAnswer(int number, const std::string& entry, int from)
{
    PaneState& state = *pane(number);
    const auto& answers = m_formAnswers[static_cast<std::size_t>(number - 1)];
    auto kept = answers.find(static_cast<std::size_t>(state.historyIdx()));
    if (kept == answers.end() || kept->second.entry != entry)
        return false;
    if (kept->second.html.empty() || !state.views().webView) {
        // The pane stays on the page it shows.
        state.history().returnTo(from);
        m_roles.window.notify(browser::paneNoticeTitle(number), kUnkeptAnswerNotice, 5.0);
        updateBrowserBackForwardButtons();
        return true;
    }
    platform::log(format(" KEPT FORM ANSWER: %@", entry));
    state.setCurrentURL(entry);
    if (state.views().URLSearchInput)
        state.views().URLSearchInput->setText(entry);
    state.historyStepArrived();
    m_roles.pageModes.setReaderActivated(number, false);
    m_roles.pageModes.setRSSActivated(number, false);
    showSelectedTab(number);
    browser::beginLoad(state);
    state.views().webView->loadHTMLString_baseURL(kept->second.html, net::URL::parse(entry));
    m_roles.window.notify(browser::paneNoticeTitle(number), kKeptAnswerNotice, 5.0);
    return true;
}

void WebPanes::reload_webView(int number)
{
    PaneState* state = pane(number);
    if (!state)
        return;
    if (m_roles.pageModes.isReaderActivated(number)) {
        if (state->views().webView)
            state->views().webView->reload();
        return;
    }
    if (!m_roles.window.isDeviceConnected()) {
        m_roles.window.noNetworkAlert();
        return;
    }
    showSelectedTab(number);
    if (state->views().webView) {
        state->views().webView->setDelegate({});
        if (state->views().webView->isLoading())
            state->views().webView->stopLoading();
    }
    state->prepareForLoad();
    browser::setHidden(state->views().logoGoogle, true);
    if (m_roles.launcher.isTypingInLauncherField()) {
        m_roles.launcher.setTypingInLauncherField(false);
        if (state->views().URLSearchInput)
            state->views().URLSearchInput->resignFirstResponder();
    }
    browser::showBusy(*state);
    browser::setTitle(*state, "");
    m_roles.pageModes.setRSSActivated(number, false);
    m_roles.pageModes.setPaneTranslated(number, false);
    if (state->views().webView)
        state->views().webView->setDelegate(m_roles.place.webViewDelegate());
    if (state->views().webView && state->views().webView->request()) {
        state->startReloading();
        state->views().webView->reload();
    } else {
        // Nothing was ever loaded here, so nothing is fetched again: the pane rests.
        browser::showResting(*state, number);
    }
    browser::setHidden(button(Tool::Reader), true);
}

void WebPanes::showSelectedTab(int number)
{
    PaneState& first = *pane(1);
    PaneState& second = *pane(2);
    PaneState& third = *pane(3);
    if (!isTabOpen(first) && !isTabOpen(second) && !isTabOpen(third)) {
        for (auto& state : m_panes) {
            if (state.views().selTab)
                state.views().selTab->setAlpha(0);
        }
        return;
    }

    Animation::beginAnimations();
    Animation::setAnimationDuration(kTabAnimationDuration);
    Animation::setAnimationCurve(AnimationCurve::EaseInOut);
    if (!pane(number)) {
        Animation::commitAnimations();
        return;
    }
    platform::log("web bar " + std::to_string(number));
    m_currentPane = number;

    const auto dragHandle = m_roles.place.secondPaneDragHandle();
    if (number == 1) {
        setTouchable(first.views().browserView, true);
        browser::setHidden(first.views().barbkg, false);
        browser::setHidden(first.views().webView, false);
    } else if (number == 2) {
        browser::setHidden(second.views().barbkg, false);
        browser::setHidden(dragHandle, false);
        browser::setHidden(second.views().webView, false);
        setTouchable(second.views().browserView, true);
    }

    // A pane lying exactly on top of another hides the one behind it.
    if (number == 2) {
        if (!liesOn(first, second)) {
            browser::setHidden(first.views().barbkg, false);
            browser::setHidden(m_roles.place.paneBackground(1), false);
        } else {
            browser::setHidden(first.views().barbkg, true);
            browser::setHidden(m_roles.place.paneBackground(1), true);
            browser::setHidden(first.views().webView, true);
            setTouchable(first.views().browserView, false);
            if (liesOn(second, third))
                browser::setHidden(third.views().webView, true);
        }
    } else if (number == 3 && liesOn(second, third)) {
        setTouchable(second.views().browserView, false);
        if (liesOn(first, second)) {
            browser::setHidden(m_roles.place.paneBackground(1), true);
            browser::setHidden(first.views().webView, true);
            setTouchable(first.views().browserView, false);
        } else {
            browser::setHidden(first.views().barbkg, false);
            setTouchable(first.views().browserView, true);
        }
        browser::setHidden(m_roles.place.paneBackground(1), true);
        browser::setHidden(second.views().barbkg, true);
        browser::setHidden(dragHandle, true);
        browser::setHidden(m_roles.place.paneBackground(2), true);
        browser::setHidden(second.views().webView, true);
        browser::setHidden(third.views().webView, false);
    }

    const bool allOpen = isTabOpen(first) && isTabOpen(second) && isTabOpen(third);
    for (int n = 1; n <= 3; ++n) {
        const PaneViews& paneViews = pane(n)->views();
        const bool chosen = n == number;
        if (paneViews.title)
            paneViews.title->setAlpha(chosen ? 0.85 : 0.55);
        if (paneViews.selTab)
            paneViews.selTab->setAlpha(chosen ? 1 : 0);
        browser::setHidden(paneViews.closeTabButton, !chosen);
        browser::setHidden(paneViews.addTabButton, allOpen || !chosen);
    }
    updateBrowserBackForwardButtons();
    Animation::commitAnimations();
}

void WebPanes::addNewTab()
{
    browser::setHidden(button(Tool::ReadAloud), true);
    browser::setHidden(button(Tool::Reader), true);
    browser::setHidden(button(Tool::Feed), true);
    enableBrowserButtons();
    for (int n = 1; n <= 3; ++n) {
        PaneState& state = *pane(n);
        if (!state.views().browserView || !state.views().browserView->isHidden())
            continue;
        state.startLoadingTopPage();
        m_roles.place.toggleBrowserView(n);
        return;
    }
}

void WebPanes::enableBrowserButtons()
{
    for (Tool which : { Tool::Forward, Tool::Back, Tool::Reload, Tool::AddFavorite, Tool::ShowLauncher, Tool::NewURL, Tool::HaloExtensions,
             Tool::ReadAloud, Tool::Reader, Tool::Search, Tool::Feed, Tool::HaloMenu })
        setButtonEnabled(button(which), true);
}

void WebPanes::disableBrowserButtons()
{
    m_currentPane = 1;
    for (auto& state : m_panes)
        browser::setHidden(state.views().closeTabButton, true);
    for (Tool which : { Tool::ReadAloud, Tool::Reader, Tool::Search, Tool::Feed, Tool::Forward, Tool::Back, Tool::Reload, Tool::AddFavorite,
             Tool::HaloMenu })
        setButtonEnabled(button(which), false);
}

void WebPanes::enableBrowsersMainToolBar()
{
    setTouchable(m_views.browsersMainToolbar, true);
}

void WebPanes::disableBrowsersMainToolBar()
{
    setTouchable(m_views.browsersMainToolbar, false);
}

void WebPanes::updateBrowserBackForwardButtons()
{
    const PaneState& third = *pane(3);
    const bool reader = m_roles.pageModes.isReaderActivated(3);
    const bool showRSS = third.isRSSable() && !third.isReadable();
    const bool showReader = third.isReadable() && !reader;
    const bool showReadAloud = third.isReadable() && (third.isRSSable() || !reader);
    browser::setHidden(button(Tool::Feed), !showRSS);
    browser::setHidden(button(Tool::Reader), !showReader);
    browser::setHidden(button(Tool::ReadAloud), !showReadAloud);
}

void WebPanes::delHistory()
{
    for (auto& state : m_panes)
        state.history().clear();
    for (auto& answers : m_formAnswers)
        answers.clear();
    updateBrowserBackForwardButtons();
    m_roles.window.notify("Tellora Alert", "Web Browser History deleted", 5.0);
}
