// Mails the main screen writes itself: feedback, tell-a-friend, a link, a pane's page and
// the selection; and the one report of every mail composer the controller opens (these,
// the document's, the sketch's, the spoken MP3's and a page's mail links).

#include "mainscreen/LumorandeViewController.h"

#include "browser/PaneControls.h"
#include "sharing/SharePages.h"
#include "utilities/HTMLText.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"

using namespace platform;

namespace {

constexpr double kMailResultTime = 5.0;
// The reader page keeps the article's own address in its title's link.
constexpr const char* kReaderTitleLinkScript = "document.getElementById('ktitle').getAttribute('href')";

// Gives an empty title when the pane has no title label, so a mail for an untitled page still
// opens, only with an empty subject and title.
std::string titleOf(const PaneState& state)
{
    return state.title ? state.title->text() : std::string();
}

// Every composer made here reports to this controller through
// mailComposeController_didFinishWithResult_error. The delegate is handed over as a weak pointer,
// so the composer does not keep the controller alive.
std::shared_ptr<MailComposeViewController> newComposer(LumorandeViewController& controller)
{
    auto composer = std::make_shared<MailComposeViewController>();
    composer->setMailComposeDelegate(std::weak_ptr<MailComposeDelegate>(controller.sharedAs<LumorandeViewController>()));
    return composer;
}

void present(LumorandeViewController& controller, const std::shared_ptr<MailComposeViewController>& composer)
{
    // Page loads are refused while a composer is up; the mail's report clears the flag.
    controller.sharing.isEditingMail = true;
    controller.presentModalViewController(composer, true);
}

}

// In reader mode, and in feed mode when feedModeToo is set, the pane's stored currentURL is
// returned instead of the web view's request. Otherwise the address the web view loaded is used.
// For example, pane 2 in feed mode with feedModeToo false falls through to the loaded address.
std::string LumorandeViewController::paneLink(int number, bool feedModeToo) const
{
    const PaneState* state = pane(number);
    if (!state)
        return {};
    if (state->isReaderActivated || (feedModeToo && state->isRSSActivated))
        return state->currentURL;
    return paneLoadedAddress(number);
}

// Returns empty when the pane is unknown, has no web view or has no request yet.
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
    // On an ordinary page the script finds no title link and the answer is empty, so the loaded
    // address is used instead.
    std::string link = browser::evaluate(*state, kReaderTitleLinkScript);
    return link.empty() ? paneLoadedAddress(number) : link;
}

void LumorandeViewController::sendFeedbackEmail()
{
    if (!MailComposeViewController::canSendMail()) {
        launchMailAppOnDevice();
        return;
    }
    auto composer = newComposer(*this);
    // Feedback goes to a fixed recipient. Tell-a-friend, below, leaves the recipients for the
    // person to fill in.
    composer->setToRecipients({ sharepages::feedbackAddress() });
    composer->setSubject(sharepages::kFeedbackSubject);
    composer->setMessageBody(sharepages::feedbackMailBody(), true);
    present(*this, composer);
}

void LumorandeViewController::sendTellAFriendEmail()
{
    if (!MailComposeViewController::canSendMail()) {
        launchMailAppOnDevice();
        return;
    }
    auto composer = newComposer(*this);
    composer->setSubject(sharepages::kTellAFriendSubject);
    composer->setMessageBody(sharepages::tellAFriendMailBody(), true);
    present(*this, composer);
}

void LumorandeViewController::emailLinkContextMenu_textLink(const std::string& link, const std::string& text)
{
    if (!MailComposeViewController::canSendMail()) {
        launchMailAppOnDevice();
        return;
    }
    auto composer = newComposer(*this);
    // No subject is set, so the body alone carries the text and the link.
    composer->setMessageBody(sharepages::linkMailBody(text, link), true);
    present(*this, composer);
}

void LumorandeViewController::emailWebsite(int number)
{
    platform::log("Current URL");
    // The address bar is updated before its text is read, because in reader mode that text is
    // taken as the link rather than the loaded address.
    updateURLTextField();
    const PaneState* state = pane(number);
    if (!state)
        return;
    std::string link
        = state->isReaderActivated && views.URLToolBarTextField ? views.URLToolBarTextField->text() : paneLoadedAddress(number);
    emailLinkContextMenu_textLink(link, titleOf(*state));
}

void LumorandeViewController::emailContextMenu()
{
    // The raw selection is escaped before it goes into a markup body, so a character such as < in
    // it shows as text.
    emailSelectionMarkup(escapeHTMLText(halo.selectedWebText));
}

void LumorandeViewController::emailSelectionMarkup(const std::string& selectionHTML)
{
    if (MailComposeViewController::canSendMail()) {
        auto composer = newComposer(*this);
        std::string body;
        // While the document is edited, the body is built from the document's title and the
        // unescaped selection, and no subject is set.
        if (editor.isEditingScribel) {
            std::string documentTitle = editor.scribelTitle ? editor.scribelTitle->text() : std::string();
            body = sharepages::documentSelectionMailBody(documentTitle, halo.selectedWebText);
        } else {
            // With pane 3 current the mail takes pane 2's page, as it always has.
            int number = shell.currentLumorandeViewId == 1 ? 1 : 2;
            PaneState& state = *pane(number);
            // Prefers the reader page's article link over the pane's own address.
            std::string link = paneArticleLink(number);
            composer->setSubject(titleOf(state));
            body = sharepages::webSelectionMailBody(number, titleOf(state), selectionHTML, link);
        }
        resizeWebViews();
        composer->setMessageBody(body, true);
        present(*this, composer);
    } else {
        launchMailAppOnDevice();
    }
    // The selection is cleared on both branches, so a later share does not pick it up again.
    halo.selectedWebText.clear();
}

void LumorandeViewController::launchMailAppOnDevice()
{
}

// This one handler serves every composer this controller presents. It dismisses the composer, lays
// the panes out again and shows the result for kMailResultTime seconds. The error argument is
// ignored, so the text depends only on the result.
void LumorandeViewController::mailComposeController_didFinishWithResult_error(
    MailComposeViewController& controller, MailComposeResult result, const std::optional<Error>&)
{
    controller.dismissModalViewControllerAnimated(true);
    resizeWebViews();
    // Stays the text for any result the switch does not list.
    const char* text = "email not sent.";
    switch (result) {
    case MailComposeResult::Cancelled:
        text = "email canceled.";
        break;
    case MailComposeResult::Saved:
        text = "email saved.";
        break;
    case MailComposeResult::Sent:
        text = "email sent.";
        break;
    case MailComposeResult::Failed:
        text = "email failed.";
        break;
    }
    popupToastNotification_desc_displaytime(kTellAlertTitle, text, kMailResultTime);
    // Cleared last, so page loads stay refused until the composer has been dismissed.
    sharing.isEditingMail = false;
}
