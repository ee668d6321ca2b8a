/*
 * Drives the shared URL bar. showNewURLBar fills its address field from the current pane and
 * animates the bar up to a spot chosen by device and orientation. hideURLKeyboard animates it down
 * to a parked height below the main view instead of hiding it, which is why isOpen reads the bar's
 * height. loadTypedText parks the bar, marks the current pane busy and asks the host for a blank
 * page, the typed address or, through trySearchGoogle, a search page.
 */
#include "browser/URLBar.h"

#include "browser/BrowserRules.h"
#include "browser/PaneControls.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/ActionRegistry.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WebView.h"

#include <algorithm>

using namespace platform;

namespace {

constexpr double kURLBarAnimation = 0.3;
// Below the main view's lower edge: a bar parked any higher shows its top edge.
constexpr double kURLBarParkedY = 1005;
// Seconds a typed address may take before its request times out.
constexpr double kAddressTimeout = 60;

}

URLBar::URLBar(ScreenPanes& panes, const ScreenDevice& device, URLBarHost& host) : m_panes(panes), m_device(device), m_host(host)
{
}

URLBar::~URLBar() = default;

void URLBar::showNewURLBar()
{
    m_host.beginAddressTyping();
    auto field = m_views.URLToolBarTextField;
    // Clearing first matters because updateURLTextField leaves the field untouched for a local or
    // command address, so such a page opens the bar on an empty field rather than an earlier
    // address.
    if (field)
        field->setText("");
    auto bar = m_views.URLToolBar;
    browser::setHidden(bar, false);
    // The bar opens on the pane's address, all of it selected: what is typed replaces it.
    updateURLTextField();
    if (field) {
        // The keyboard is taken only after the fill, since updateURLTextField skips a field that
        // is already first responder; the selection spans the whole text in UTF-16 units, e.g. {0,
        // 18} for an 18-unit address.
        field->becomeFirstResponder();
        field->setSelectedRange({ 0, text::utf16Length(field->text()) });
    }

    if (!bar)
        return;
    Rect frame = bar->frame();
    const bool landscape = m_device.isLandscape();
    // On the phone the bar also moves to the left edge and is at least 480 wide in landscape or
    // 320 in portrait; a 568-wide landscape screen gives 568.
    if (m_device.isPad()) {
        frame.origin.y = landscape ? 354 : 696;
    } else {
        frame.origin.x = 0;
        frame.origin.y = landscape ? 96 : 200;
        // Across the screen, which a wide window makes wider than the phone's.
        frame.size.width = std::max(landscape ? 480.0 : 320.0, m_host.screenWidth());
    }
    Animation::animate(kURLBarAnimation, [bar, frame] { bar->setFrame(frame); });
}

void URLBar::hideURLKeyboard()
{
    m_host.endAddressTyping();
    // The parked bar takes no more typing: what is typed next goes where the person sees it.
    if (const auto& field = m_views.URLToolBarTextField; field && field->isFirstResponder())
        field->resignFirstResponder();
    auto bar = m_views.URLToolBar;
    if (!bar)
        return;
    Rect frame = bar->frame();
    frame.origin.y = kURLBarParkedY;
    Animation::animate(kURLBarAnimation, [bar, frame] { bar->setFrame(frame); });
}

bool URLBar::isOpen() const
{
    const auto& bar = m_views.URLToolBar;
    // A visible bar at 200 counts as open; one at 1005, or a hidden one, does not.
    return bar && !bar->isHidden() && bar->frame().origin.y < kURLBarParkedY;
}

void URLBar::updateURLTextField()
{
    const int number = m_panes.currentPane();
    PaneState* state = m_panes.pane(number);
    if (!state)
        return;
    platform::log(format("currentURL1: %@", state->currentURL()));
    auto bar = m_views.URLToolBarTextField;
    // What the person is typing into the bar is theirs: a page or the welcome that
    // finishes meanwhile does not overwrite it.
    if (!bar || bar->isFirstResponder())
        return;
    // A shown feed takes precedence over any address, local or not.
    if (auto feed = m_host.shownFeed(number)) {
        bar->setText(*feed);
        return;
    }
    auto isLocal = [](const std::string& address) { return text::contains(address, "file:") || text::contains(address, "lumorande:"); };
    // Offline copies and the application's own pages never show their local or command
    // address.
    if (isLocal(state->currentURL()))
        return;
    // The web view's current request is preferred to the stored address; if that request is itself
    // local, the stored address is shown instead, so a stored web page loaded from a file request
    // still shows its web address.
    std::optional<net::URLRequest> request = state->views().webView ? state->views().webView->request() : std::nullopt;
    std::string shown = request ? request->url().absoluteString() : state->currentURL();
    bar->setText(isLocal(shown) ? state->currentURL() : shown);
}

URLBar::TypedText URLBar::loadTypedText(const std::string& typed)
{
    const int number = m_panes.currentPane();
    PaneState* current = m_panes.pane(number);
    // Without a current pane nothing changes and Loaded is reported, so the caller treats the text
    // as handled.
    if (!current)
        return TypedText::Loaded;
    PaneState& state = *current;
    m_editingURLField = false;
    hideURLKeyboard();
    if (state.views().URLSearchInput)
        state.views().URLSearchInput->setText(typed);
    browser::showBusy(state);
    // Pane 1 keeps its title; the other panes are left without one.
    if (number != 1) {
        browser::setTitle(state, "");
    }
    browser::setHidden(state.views().logoGoogle, true);
    if (typed.empty() && state.views().URLSearchInput)
        state.views().URLSearchInput->setText("about:blank");

    // Typing about:blank counts as blank too; without a pane field, only empty text does.
    const bool blank = state.views().URLSearchInput ? state.views().URLSearchInput->text() == "about:blank" : typed.empty();
    if (blank) {
        browser::setHidden(state.views().URLSearchButton, false);
        m_host.askLoad(number, std::nullopt);
        return TypedText::Loaded;
    }
    browser::setHidden(state.views().URLSearchButton, true);
    auto address = browser::typedAddress(typed);
    // Text that forms no address becomes a search; trySearchGoogle reads the text again from the
    // search field or the bar's field, not from typed.
    if (!address) {
        trySearchGoogle();
        return TypedText::Searched;
    }
    m_host.askLoad(number, net::URLRequest(*address, net::URLRequestCachePolicy::ReturnCacheDataElseLoad, kAddressTimeout));
    return TypedText::Loaded;
}

// ---- Web search ----

void URLBar::trySearchGoogle()
{
    std::string typed;
    auto& searchBar = m_views.URLToolBarGoogleSearchBar;
    auto field = m_views.URLToolBarTextField;
    // The search field wins only while it has the keyboard; with neither view the search is for
    // the empty string.
    if (searchBar && searchBar->isFirstResponder())
        typed = searchBar->text();
    else if (field)
        typed = field->text();
    if (searchBar)
        searchBar->resignFirstResponder();

    std::string address = browser::searchPageAddress(typed);
    auto url = net::URL::parse(address);
    const int number = m_panes.currentPane();
    // With no current pane, or a search address that does not parse, nothing loads, though the
    // search field has already given up the keyboard.
    if (!m_panes.pane(number) || !url)
        return;
    m_host.askLoad(number, net::URLRequest(*url));
}

void URLBar::searchBarSearchButtonClicked(SearchBar& searchBar)
{
    if (m_views.URLToolBarGoogleSearchBar.get() != &searchBar)
        return;
    // An empty search still runs, but the pane is not brought into sight.
    if (!searchBar.text().empty())
        m_host.bringPaneIntoSight(m_panes.currentPane());
    hideURLKeyboard();
    trySearchGoogle();
}

bool URLBar::isSearchFieldEditing() const
{
    return m_views.URLToolBarGoogleSearchBar && m_views.URLToolBarGoogleSearchBar->isFirstResponder();
}

void URLBar::endSearchFieldEditing()
{
    if (m_views.URLToolBarGoogleSearchBar)
        m_views.URLToolBarGoogleSearchBar->resignFirstResponder();
}

bool URLBar::takeReturnKeyPressed()
{
    // Reading clears the flag, so a second call without a new Return gives false.
    const bool pressed = m_returnKeyPressed;
    m_returnKeyPressed = false;
    return pressed;
}

void URLBar::registerActions(ActionRegistry& registry)
{
    // The bar's lifetime keys the action, so `this` is alive whenever it runs.
    registry.add("hideURLKeyboard", m_lifetime, [this] { hideURLKeyboard(); });
}
