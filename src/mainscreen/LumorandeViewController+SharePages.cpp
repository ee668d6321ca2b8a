// The social network's and the micro-blog's own share pages, loaded into a web pane
// beside the current one (pane 3 while a document is edited) instead of going through
// their sharers.

#include "mainscreen/LumorandeViewController.h"

#include "browser/PaneControls.h"
#include "sharing/SharePages.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

using namespace platform;

namespace {

// The command given to processURL when a document selection is shared. Its handling builds the
// post from halo.selectedWebText, which must be set first.
constexpr const char* kShortenFinishedCommand = "lumorande://shortenFinished::::::";
constexpr const char* kNothingToShareText = "There is nothing to share: the page has no title and no text is selected.";
// How long, in seconds, the nothing-to-share notice stays up.
constexpr double kNothingToShareTime = 3.0;

// Loads into the pane's existing web view. It does nothing at all when the address does not parse
// or the pane has no web view.
void loadDirectly(PaneState& state, const std::string& address)
{
    // An empty text gives no address, and so nothing to load.
    if (auto url = net::URL::parse(address); url && state.webView)
        state.webView->loadRequest(browser::pageRequest(*url));
}

void endDocumentEditing(LumorandeViewController& c)
{
    // Takes the document's text view out of editing once the share page is on its way.
    if (c.editor.scribelContentTextView)
        c.editor.scribelContentTextView->resignFirstResponder();
}

void showPaneIfHidden(LumorandeViewController& c, int number)
{
    PaneState& state = *c.pane(number);
    // Pane 1 is never toggled. Another pane is toggled only when isPaneShown reports it hidden,
    // since toggling a shown pane would flip it the other way.
    if (number != 1 && !browser::isPaneShown(state, number))
        c.toggleBrowserView(number);
}

}

// While the document is edited, the answer is always pane 3, and pane 3 is made current as a side
// effect. Otherwise it is the pane beside the current one: current 2 gives 3, while current 1 or 3
// gives 2.
int LumorandeViewController::sharePagePane()
{
    if (editor.isEditingScribel) {
        shell.currentLumorandeViewId = 3;
        return 3;
    }
    return shell.currentLumorandeViewId == 2 ? 3 : 2;
}

void LumorandeViewController::prepareSharePagePane(int number, const std::string& address)
{
    PaneState& state = *pane(number);
    // Resets the pane's load bookkeeping before the share page loads, so counts and flags from the
    // previous page do not carry over. currentURL is set to the share address, which paneLink
    // returns for the pane while it is in reader or feed mode.
    browser::showBusy(state);
    contextToolBarAnimation();
    browser::stopQuietly(*this, state);
    state.webViewLoads = 0;
    state.DOMloaded = false;
    state.lastRequest.reset();
    state.currentURL = address;
}

// MARK: The social network

void LumorandeViewController::facebookPostLink_textLink(const std::string& link, const std::string& text)
{
    // Without a connection the share page cannot load, so the person gets the alert and no pane
    // changes.
    if (!shell.isDeviceConnected) {
        noNetworkAlert();
        return;
    }
    std::string address = sharepages::socialShareAddress(link, text);
    auto url = net::URL::parse(address);
    // While the document is edited, the page loads straight into pane 3's existing view. Here pane
    // 3 is not shown first.
    if (editor.isEditingScribel) {
        shell.currentLumorandeViewId = 3;
        prepareSharePagePane(3, address);
        loadDirectly(*pane(3), address);
        endDocumentEditing(*this);
        return;
    }
    int target = sharePagePane();
    showPaneIfHidden(*this, target);
    prepareSharePagePane(target, address);
    // Pane 3 keeps its web view; pane 2 gets a fresh one for the page.
    delayedReset(target, url ? std::optional<net::URLRequest>(browser::pageRequest(*url)) : std::nullopt);
}

void LumorandeViewController::facebookWebsite(int number)
{
    // Only a known pane can be shared.
    if (!pane(number))
        return;
    // The share page shows beside the document, so a maximised document steps back first.
    if (editor.isscribelMaximized)
        maximizeMinimizeScribel();
    // The plain page link is used: a feed pane gives its loaded address, because feedModeToo is
    // false. The text is a single space.
    facebookPostLink_textLink(paneLink(number, false), " ");
}

void LumorandeViewController::facebookContextMenu()
{
    if (!shell.isDeviceConnected) {
        noNetworkAlert();
        return;
    }
    const int current = shell.currentLumorandeViewId;
    // The link is left empty when the current pane number names no pane.
    std::string link = pane(current) ? paneArticleLink(current) : std::string();
    facebookPostLink_textLink(link, halo.selectedWebText);
}

void LumorandeViewController::postTellAFriendFacebook()
{
    // The recommendation sentence and the store page go through the same path as any other link.
    facebookPostLink_textLink(sharepages::siblingStorePage(), sharepages::recommendationSentence());
}

// MARK: The micro-blog

namespace {

// An empty title or selection yields an address that fails to parse; the early return below leaves
// the panes alone. Otherwise the order is: close the sketch editor if open, pick and show the
// target pane, reset it, load, and clear the selection.
void postToMicroblog(LumorandeViewController& c, const std::string& address)
{
    platform::log(format("Twitter query: %@", address));
    // Nothing to post (an empty title or selection) leaves the panes as they are: a pane
    // made busy here would wait for a load that never comes.
    if (!net::URL::parse(address)) {
        c.popupToastNotification_desc_displaytime(LumorandeViewController::kTellAlertTitle, kNothingToShareText, kNothingToShareTime);
        c.halo.selectedWebText.clear();
        return;
    }
    if (c.sketch.isPaintingMode)
        c.toggleSkecthEditor();
    // The document path always uses pane 3 and makes it current. sharePagePane already does the
    // same when it sees editing.
    int target = 3;
    if (c.editor.isEditingScribel) {
        showPaneIfHidden(c, 3);
        endDocumentEditing(c);
        c.shell.currentLumorandeViewId = 3;
    } else {
        target = c.sharePagePane();
        showPaneIfHidden(c, target);
    }
    c.prepareSharePagePane(target, address);
    loadDirectly(*c.pane(target), address);
    c.halo.selectedWebText.clear();
}

}

void LumorandeViewController::twitterWebsite(int number)
{
    updateURLTextField();
    PaneState* state = pane(number);
    if (!state)
        return;
    // A missing title label gives an empty title, and the address is then built from the link
    // alone.
    std::string title = state->title ? state->title->text() : std::string();
    postToMicroblog(*this, sharepages::microblogShareAddress(paneLink(number, false), title));
}

void LumorandeViewController::twitterContextMenu()
{
    if (!shell.isDeviceConnected) {
        noNetworkAlert();
        return;
    }
    auto& textView = editor.scribelContentTextView;
    // Only a non-empty selection in the document takes the short-link path; otherwise a web
    // selection is used.
    if (editor.isEditingScribel && textView && textView->selectedRange().length > 0) {
        // The short-link command builds the post from the selection.
        halo.selectedWebText = textView->selectedText();
        shell.currentLumorandeViewId = 3;
        processURL(kShortenFinishedCommand);
        return;
    }
    std::string address;
    // Needs a known current pane and a non-empty web selection. Otherwise the address stays empty
    // and postToMicroblog shows the nothing-to-share notice.
    if (PaneState* state = pane(shell.currentLumorandeViewId); state && !halo.selectedWebText.empty()) {
        std::string link = paneLoadedAddress(shell.currentLumorandeViewId);
        // A page loaded from a file has no shareable address, so the address bar's text is used as
        // the link instead.
        if (text::hasPrefix(link, "file:") && views.URLToolBarTextField)
            link = views.URLToolBarTextField->text();
        address = sharepages::microblogShareAddress(link, halo.selectedWebText);
    }
    postToMicroblog(*this, address);
}

void LumorandeViewController::postTellAFriendTwitter()
{
    // Always uses pane 3 and makes it current, whatever pane was current before.
    std::string address = sharepages::microblogShareAddress(sharepages::siblingStorePage(), sharepages::recommendationSentence());
    showPaneIfHidden(*this, 3);
    endDocumentEditing(*this);
    shell.currentLumorandeViewId = 3;
    prepareSharePagePane(3, address);
    loadDirectly(*pane(3), address);
}
