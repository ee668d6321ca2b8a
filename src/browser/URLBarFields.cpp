// The URL bar as the delegate of the address fields: its own, its search field and each
// pane's own address field. Their editing reaches across the screen (the launcher's
// typing flag, the curtain, pane 1), which the bar asks of through URLBarHost.

#include "browser/URLBar.h"

#include "browser/BrowserRules.h"
#include "browser/PaneControls.h"
#include "browser/PaneState.h"

#include "platform/foundation/Text.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"

using namespace platform;

void URLBar::connectFields()
{
    if (m_views.URLToolBarTextField)
        m_views.URLToolBarTextField->setDelegate(fieldDelegate());
    if (m_views.URLToolBarGoogleSearchBar)
        m_views.URLToolBarGoogleSearchBar->setDelegate(std::shared_ptr<SearchBarDelegate>(m_lifetime, this));
}

std::shared_ptr<TextFieldDelegate> URLBar::fieldDelegate()
{
    // Aliases the bar's lifetime: the fields' weak reference ends with the bar.
    return { m_lifetime, static_cast<TextFieldDelegate*>(this) };
}

int URLBar::paneOfOwnField(const TextField& field)
{
    for (int number = 1; number <= 3; ++number) {
        PaneState* state = m_panes.pane(number);
        if (state && state->views().URLSearchInput.get() == &field)
            return number;
    }
    return 0;
}

std::optional<bool> URLBar::textFieldShouldBeginEditing(TextField& field)
{
    return m_device.isPad() || &field == m_views.URLToolBarTextField.get();
}

void URLBar::textFieldDidBeginEditing(TextField& field)
{
    if (!m_device.isPad() || m_host.isTypingInLauncherField())
        return;
    m_host.setTypingInLauncherField(true);

    if (paneOfOwnField(field)) {
        if (field.text() == "about:blank")
            field.setText("");
        return;
    }

    // The bar's field: pane 1 stops and comes to rest, and the rest of the screen goes
    // inert behind the curtain while the address is typed.
    if (PaneState* first = m_panes.pane(1)) {
        m_host.stopQuietly(*first);
        browser::showResting(*first, 1);
        browser::setTitleFromPage(*first, m_lifetime);
    }
    m_host.showOnlyLauncherSearch();
    m_host.setScreenInteractive(false);
    for (int number = 1; number <= 3; ++number) {
        PaneState* state = m_panes.pane(number);
        if (state && state->views().URLSearchInput)
            state->views().URLSearchInput->setUserInteractionEnabled(false);
    }
    m_host.showCortain();
}

std::optional<bool> URLBar::textFieldShouldReturn(TextField& field)
{
    m_host.setTypingInLauncherField(false);
    m_host.leaveOfflinePage();
    noteReturnKey();

    const std::string typed = text::trimWhitespaceAndNewlines(field.text());
    field.setText(typed);

    const int ownPane = paneOfOwnField(field);
    if (browser::isSystemCommand(typed)) {
        // Commands typed into a pane's own field go through that pane's load filter like
        // any page's.
        PaneState* state = m_panes.pane(ownPane);
        auto url = net::URL::parse(typed);
        if (state && state->views().webView && url) {
            m_host.expectOwnCommandLoad(ownPane, url->absoluteString());
            state->views().webView->loadRequest(net::URLRequest(*url));
        }
        return true;
    }

    const int number = m_panes.currentPane();
    if (&field == m_views.URLToolBarTextField.get() && field.isFirstResponder() && m_panes.pane(number)) {
        // The pane that loads what the person typed comes into sight, unfolded from its
        // bar or opened, as a page opened from the launcher does.
        if (!typed.empty())
            m_host.bringPaneIntoSight(number);
        if (loadTypedText(typed) == TypedText::Searched)
            return true;
    }

    m_host.setTypingInLauncherField(false);
    m_host.setScreenInteractive(true);
    field.resignFirstResponder();
    return true;
}

std::optional<bool> URLBar::textFieldShouldEndEditing(TextField&)
{
    m_host.setTypingInLauncherField(false);
    return true;
}

void URLBar::textFieldDidEndEditing(TextField& field)
{
    m_host.setTypingInLauncherField(false);
    // Only a Return of this editing counts.
    (void)takeReturnKeyPressed();

    const int own = paneOfOwnField(field);
    if (PaneState* state = m_panes.pane(own)) {
        browser::setTitleFromPage(*state, m_lifetime);
        if (field.text().empty() && state->views().webView && state->views().webView->request())
            field.setText(state->views().webView->request()->url().absoluteString());
        m_host.leaveFeedPage(own);
        if (own == 1)
            m_host.setCurrentPane(1);
    }
    m_host.restoreAfterTyping();
    m_host.setTypingInLauncherField(false);
}

std::optional<bool> URLBar::textFieldShouldClear(TextField&)
{
    return true;
}

std::optional<bool> URLBar::textField_shouldChangeCharactersInRange_replacementString(TextField&, TextRange, const std::string&)
{
    return true;
}
