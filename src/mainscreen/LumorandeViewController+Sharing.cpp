// The main screen's side of sharing: its operations, forwarded to the sharing feature, the
// panes' links that sharing and the mails read, and what sharing asks of the screen.

#include "mainscreen/LumorandeViewController.h"

#include "browser/LinkShortening.h"
#include "browser/PageCommandGate.h"
#include "browser/PaneControls.h"
#include "mainscreen/Sharing.h"
#include "utilities/HTMLText.h"

#include "platform/net/URL.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"

#include <algorithm>

using namespace platform;

namespace {

// The reader page keeps the article's own address in its title's link.
constexpr const char* kReaderTitleLinkScript = "document.getElementById('ktitle').getAttribute('href')";

// Exposes the controller to Sharing through the SharingHost interface. m_sharing owns the Sharing
// that holds this host, so the m_c reference lives only as long as the controller. Each member
// reads from or acts on the controller's editor, panes, address bar or reading list.
class ControllerSharingHost final : public SharingHost {
public:
    explicit ControllerSharingHost(LumorandeViewController& controller) : m_c(controller) { }

    std::shared_ptr<View> mainView() override { return m_c.view(); }
    // A weak handle, so Sharing can tell whether the screen still exists without keeping it alive.
    std::weak_ptr<const void> screenLifetime() override { return m_c.sharedAs<LumorandeViewController>(); }

    void presentMailComposer(const std::shared_ptr<MailComposeViewController>& composer) override
    {
        // Makes the controller the delegate, so the result arrives at
        // mailComposeController_didFinishWithResult_error, which passes it back to Sharing's
        // mailFinished.
        composer->setMailComposeDelegate(std::weak_ptr<MailComposeDelegate>(m_c.sharedAs<LumorandeViewController>()));
        m_c.presentModalViewController(composer, true);
    }

    void dismissMailComposer(MailComposeViewController& composer) override { composer.dismissModalViewControllerAnimated(true); }
    void relayOutPanes() override { m_c.resizeWebViews(); }

    void showNotice(const std::string& text, double seconds) override
    {
        m_c.popupToastNotification_desc_displaytime(LumorandeViewController::kTellAlertTitle, text, seconds);
    }

    bool isDeviceConnected() const override { return m_c.networkMonitor().isConnected(); }
    void noNetworkAlert() override { m_c.noNetworkAlert(); }
    void showCurtain() override { m_c.showCortain(); }
    void hideCurtain() override { m_c.hideCortain(); }

    bool isEditingDocument() const override { return m_c.documentEditor().isEditing(); }
    bool isDocumentMaximized() const override { return m_c.documentEditor().isMaximized(); }
    void toggleDocumentMaximized() override { m_c.maximizeMinimizeScribel(); }
    std::string documentTitle() const override { return m_c.documentEditor().title(); }

    std::string documentText() const override { return m_c.documentEditor().text(); }

    std::string documentSelection() const override
    {
        auto& textView = m_c.documentEditor().textView();
        // Returns empty when there is no text view or the selected range has zero length.
        return textView && textView->selectedRange().length > 0 ? textView->selectedText() : std::string();
    }

    void endDocumentEditing() override
    {
        if (m_c.documentEditor().textView())
            m_c.documentEditor().textView()->resignFirstResponder();
    }

    bool isSketching() const override { return m_c.sketch().isPaintingMode(); }
    void toggleSketch() override { m_c.toggleSkecthEditor(); }

    std::string selectedWebText() const override { return m_c.halo().selectedWebText(); }
    void setSelectedWebText(const std::string& text) override { m_c.halo().setSelectedWebText(text); }

    int currentPane() const override { return m_c.webPanes().currentPaneNumber(); }
    void setCurrentPane(int pane) override { m_c.webPanes().setCurrentPaneNumber(pane); }
    bool isPane(int pane) const override { return m_c.pane(pane) != nullptr; }

    std::string paneTitle(int pane) const override
    {
        const PaneState* state = m_c.pane(pane);
        return state && state->title ? state->title->text() : std::string();
    }

    void updateAddressBar() override { m_c.updateURLTextField(); }

    // std::nullopt means there is no address field at all, which is kept apart from a field that
    // holds empty text.
    std::optional<std::string> addressBarText() const override
    {
        if (const auto& field = m_c.urlBar().addressField())
            return field->text();
        return std::nullopt;
    }

    bool isReaderShown(int pane) const override
    {
        // An unknown pane reports false, whatever the reading list holds for that number.
        const PaneState* state = m_c.pane(pane);
        return state && m_c.readingList().isReaderActivated(pane);
    }

    std::string paneLink(int pane, bool feedModeToo) const override { return m_c.paneLink(pane, feedModeToo); }
    std::string paneLoadedAddress(int pane) const override { return m_c.paneLoadedAddress(pane); }
    std::string paneArticleLink(int pane) override { return m_c.paneArticleLink(pane); }

    void showPaneIfHidden(int pane) override
    {
        const PaneState* state = m_c.pane(pane);
        // Unknown panes and pane 1 are left alone. Others are toggled only when isPaneShown
        // reports them hidden.
        if (state && pane != 1 && !browser::isPaneShown(*state, pane))
            m_c.toggleBrowserView(pane);
    }

    void prepareSharePagePane(int pane, const std::string& address) override { m_c.prepareSharePagePane(pane, address); }

    void loadInPane(int pane, const std::string& address) override
    {
        // Reuses the pane's web view. loadInFreshView, below, hands the request to delayedReset
        // instead.
        PaneState* state = m_c.pane(pane);
        // An empty text gives no address, and so nothing to load.
        if (auto url = net::URL::parse(address); url && state && state->webView)
            state->webView->loadRequest(browser::pageRequest(*url));
    }

    void loadInFreshView(int pane, const std::string& address) override
    {
        auto url = net::URL::parse(address);
        // An address that does not parse reaches delayedReset as std::nullopt rather than a
        // request.
        m_c.delayedReset(pane, url ? std::optional<net::URLRequest>(browser::pageRequest(*url)) : std::nullopt);
    }

    void processCommandURL(const std::string& url) override { m_c.processURL(url); }

private:
    LumorandeViewController& m_c;
};

}

// Must run before any forward below is called, because each one dereferences m_sharing without a
// check.
void LumorandeViewController::makeSharing()
{
    m_sharing = std::make_unique<Sharing>(std::make_unique<ControllerSharingHost>(*this));
}

// MARK: The panes' links

std::string LumorandeViewController::paneLink(int number, bool feedModeToo) const
{
    const PaneState* state = pane(number);
    if (!state)
        return {};
    // No reading list yet: no pane has shown a feed or a page in reader mode.
    const bool isReaderActivated = m_readingList && m_readingList->isReaderActivated(number);
    const bool isRSSActivated = m_readingList && m_readingList->isRSSActivated(number);
    if (isReaderActivated || (feedModeToo && isRSSActivated))
        return state->currentURL;
    return paneLoadedAddress(number);
}

std::string LumorandeViewController::paneLoadedAddress(int number) const
{
    const PaneState* state = pane(number);
    auto request = state && state->webView ? state->webView->request() : std::nullopt;
    return request ? request->url().absoluteString() : std::string();
}

std::string LumorandeViewController::paneArticleLink(int number)
{
    PaneState* state = pane(number);
    if (!state)
        return {};
    // An empty answer, as on a page with no reader title link, falls back to the loaded address.
    std::string link = browser::evaluate(*state, kReaderTitleLinkScript);
    return link.empty() ? paneLoadedAddress(number) : link;
}

int LumorandeViewController::sharePagePane()
{
    // Sharing decides the pane and may change the current pane as it does so.
    return m_sharing->sharePagePane();
}

void LumorandeViewController::prepareSharePagePane(int number, const std::string& address)
{
    // The pane is dereferenced without a check, so number must name a known pane.
    PaneState& state = *pane(number);
    browser::showBusy(state);
    contextToolBarAnimation();
    browser::stopQuietly(*this, state);
    state.webViewLoads = 0;
    state.DOMloaded = false;
    state.lastRequest.reset();
    state.currentURL = address;
}

// MARK: Forwards

void LumorandeViewController::mailComposeController_didFinishWithResult_error(
    MailComposeViewController& controller, MailComposeResult result, const std::optional<Error>&)
{
    // The error argument is dropped; Sharing gets only the composer and the result.
    m_sharing->mailFinished(controller, result);
}

void LumorandeViewController::sendFeedbackEmail()
{
    m_sharing->sendFeedbackEmail();
}

void LumorandeViewController::sendTellAFriendEmail()
{
    m_sharing->sendTellAFriendEmail();
}

void LumorandeViewController::emailLinkContextMenu_textLink(const std::string& link, const std::string& text)
{
    m_sharing->emailLink(link, text);
}

void LumorandeViewController::emailWebsite(int number)
{
    m_sharing->emailWebsite(number);
}

void LumorandeViewController::emailContextMenu()
{
    // The selection is escaped here, before Sharing puts it into a markup body.
    m_sharing->emailSelectionMarkup(escapeHTMLText(halo().selectedWebText()));
}

void LumorandeViewController::emailSelectionMarkup(const std::string& selectionHTML)
{
    m_sharing->emailSelectionMarkup(selectionHTML);
}

void LumorandeViewController::shareDocumentTextWith()
{
    m_sharing->shareDocumentText();
}

void LumorandeViewController::shareSelectedTextWith()
{
    m_sharing->shareSelectedText();
}

void LumorandeViewController::shareWebsiteWith(int number)
{
    m_sharing->shareWebsite(number);
}

void LumorandeViewController::facebookWebsite(int number)
{
    m_sharing->facebookWebsite(number);
}

void LumorandeViewController::facebookPostLink_textLink(const std::string& link, const std::string& text)
{
    m_sharing->facebookPostLink(link, text);
}

void LumorandeViewController::facebookContextMenu()
{
    m_sharing->facebookSelection();
}

void LumorandeViewController::postTellAFriendFacebook()
{
    m_sharing->postTellAFriendFacebook();
}

void LumorandeViewController::postTellAFriendTwitter()
{
    m_sharing->postTellAFriendTwitter();
}

void LumorandeViewController::twitterWebsite(int number)
{
    m_sharing->twitterWebsite(number);
}

void LumorandeViewController::twitterContextMenu()
{
    m_sharing->twitterSelection();
}

void LumorandeViewController::shortenLink(int number, const std::string& message)
{
    PaneState* state = pane(number);
    if (!state)
        return;
    // Goes on only when the message parses and pageCommands hands over a ShortenFinished
    // completion for this pane; otherwise the message is ignored.
    auto asked = browser::parseShortenMessage(message);
    if (!asked || !pageCommands().takeCompletion(number, browser::PageCommandKind::ShortenFinished))
        return;

    // The callback holds the controller weakly, so a screen that is gone by the time the short
    // link returns is simply skipped.
    std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
    sharing().shortenLink(asked->link, [weak, text = asked->text](const std::string& link) {
        if (auto self = weak.lock())
            self->shareShortLink("lumorande://shortenFinished::" + text + "::" + link, text, link);
    });
}
