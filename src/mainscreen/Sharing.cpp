/*
 * Opens the mail composers, the share sheet and the two share pages for the main screen, reading
 * everything it needs through the roles and the screen's pane, device and notice objects. Every
 * composer passes through showComposer, which raises the mail-editing flag and points the
 * composer's report at the one MailReport; mailFinished puts the composer away, tells the outcome
 * and lowers the flag. Share sheets go through showSheet, after the caller has shown the tap
 * curtain, which the sheet's callback lowers again. Share pages are loaded into a web pane chosen
 * by sharePagePane, and a link to shorten is fetched by at most one download at a time.
 */
#include "mainscreen/Sharing.h"

#include "browser/LinkShortening.h"
#include "sharing/SHRActionSheet.h"
#include "sharing/SHRItem.h"
#include "sharing/SharePages.h"
#include "utilities/BodyDownload.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"
#include "platform/net/WebAddress.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/ui/View.h"

#include <utility>

using namespace platform;

namespace {

constexpr double kMailResultTime = 5.0;
constexpr const char* kShortenFinishedCommand = "lumorande://shortenFinished::::::";
constexpr const char* kNothingToShareText = "There is nothing to share: the page has no title and no text is selected.";
constexpr double kNothingToShareTime = 3.0;
// The largest answer body handed to the shortening download: 1024 × 1024 bytes.
constexpr std::size_t kMaxShortenAnswer = 1024 * 1024;

}

// Passes each composer's report on to mailFinished; the error is dropped, as the result alone
// chooses the notice.
class Sharing::MailReport final : public MailComposeDelegate {
public:
    explicit MailReport(Sharing& sharing) : m_sharing(sharing) { }
    void mailComposeController_didFinishWithResult_error(
        MailComposeViewController& composer, MailComposeResult result, const std::optional<Error>&) override
    {
        m_sharing.mailFinished(composer, result);
    }

private:
    Sharing& m_sharing;
};

// The report object is made here with a reference back to this sharing, so one delegate serves
// every composer this object shows.
Sharing::Sharing(const ScreenPanes& panes, const ScreenDevice& device, ScreenNotices& notices, const SharingRoles& roles)
    : m_panes(panes),
      m_device(device),
      m_notices(notices),
      m_roles(roles),
      m_mailReport(std::make_shared<MailReport>(*this))
{
}

Sharing::~Sharing() = default;

// MARK: Mails

void Sharing::showComposer(const std::shared_ptr<MailComposeViewController>& composer)
{
    // Page loads are refused while a composer is up; the mail's report clears the flag.
    m_isEditingMail = true;
    // The delegate is set before the composer is presented, so the report of any composer shown
    // here reaches mailFinished and clears the flag set above.
    takeReportOf(*composer);
    m_roles.screen.presentMailComposer(composer);
}

void Sharing::takeReportOf(MailComposeViewController& composer)
{
    composer.setMailComposeDelegate(m_mailReport);
}

void Sharing::presentMail(const std::shared_ptr<MailComposeViewController>& composer)
{
    // Composers from other features take the same path, so they too raise the mail-editing flag.
    showComposer(composer);
}

// The composer goes and the panes are laid out before the notice shows; the flag is lowered only
// at the end, after the notice.
void Sharing::mailFinished(MailComposeViewController& composer, MailComposeResult result)
{
    m_roles.screen.dismissMailComposer(composer);
    m_roles.screen.relayOutPanes();
    // The starting text stands for any result the switch below does not name.
    const char* text = "email not sent.";
    switch (result) {
    case MailComposeResult::Cancelled:
        text = "email canceled.";
        break;
    case MailComposeResult::Saved:
        text = "email saved.";
        break;
    case MailComposeResult::Sent:
        // A mail program that took the message has not sent it yet: the person sends it there.
        text = composer.wasHandedToMailProgram() ? "email handed to your mail program." : "email sent.";
        break;
    case MailComposeResult::Failed:
        text = "email failed.";
        break;
    }
    m_notices.tell(text, kMailResultTime);
    m_isEditingMail = false;
}

std::string Sharing::takeSketchLink()
{
    // Hands back the stored link and leaves an empty string behind, so a second call returns an
    // empty string.
    return std::exchange(m_yFrogSketchURL, std::string());
}

void Sharing::sendFeedbackEmail()
{
    // Where no mail can be sent the call does nothing: no composer, no notice, and the flag stays
    // down.
    if (!MailComposeViewController::canSendMail())
        return;
    auto composer = std::make_shared<MailComposeViewController>();
    composer->setToRecipients({ sharepages::feedbackAddress() });
    composer->setSubject(sharepages::kFeedbackSubject);
    composer->setMessageBody(sharepages::feedbackMailBody(), true);
    showComposer(composer);
}

void Sharing::sendTellAFriendEmail()
{
    if (!MailComposeViewController::canSendMail())
        return;
    auto composer = std::make_shared<MailComposeViewController>();
    composer->setSubject(sharepages::kTellAFriendSubject);
    composer->setMessageBody(sharepages::tellAFriendMailBody(), true);
    showComposer(composer);
}

void Sharing::emailLink(const std::string& link, const std::string& text)
{
    if (!MailComposeViewController::canSendMail())
        return;
    auto composer = std::make_shared<MailComposeViewController>();
    composer->setMessageBody(sharepages::linkMailBody(text, link), true);
    showComposer(composer);
}

void Sharing::emailWebsite(int pane)
{
    platform::log("Current URL");
    // The bar is updated before the pane check, so its text belongs to the current pane when it is
    // read.
    m_roles.links.updateAddressBar();
    if (!m_roles.panes.isPane(pane))
        return;
    auto bar = m_roles.links.addressBarText();
    // The bar's text is taken only for a pane in reader mode and only when the screen has a bar;
    // otherwise, as with the default role that has no bar, the pane's loaded address is mailed.
    std::string link = m_roles.panes.isReaderShown(pane) && bar ? *bar : m_roles.links.paneLoadedAddress(pane);
    emailLink(link, m_roles.panes.paneTitle(pane));
}

void Sharing::emailSelectionMarkup(const std::string& selectionHTML)
{
    if (MailComposeViewController::canSendMail()) {
        auto composer = std::make_shared<MailComposeViewController>();
        std::string body;
        // While a document is edited the mail holds the document's title and the selected web
        // text, and gets no subject; the markup passed in goes unused.
        if (m_roles.document.isEditingDocument()) {
            body = sharepages::documentSelectionMailBody(m_roles.document.documentTitle(), m_roles.selection.selectedWebText());
        } else {
            // With pane 3 current the mail takes pane 2's page, as it always has.
            int pane = m_panes.currentPane() == 1 ? 1 : 2;
            std::string title = m_roles.panes.paneTitle(pane);
            std::string link = m_roles.links.paneArticleLink(pane);
            composer->setSubject(title);
            body = sharepages::webSelectionMailBody(pane, title, selectionHTML, link);
        }
        m_roles.screen.relayOutPanes();
        composer->setMessageBody(body, true);
        showComposer(composer);
    }
    // The selection is forgotten whether or not a composer could be shown.
    m_roles.selection.setSelectedWebText({});
}

// MARK: The share sheet, shown over the main view behind the tap curtain, which goes when
// the sheet does.

void Sharing::showSheet(std::shared_ptr<SHRItem> item)
{
    auto sheet = SHRActionSheet::actionSheetForItem(std::move(item));
    // The sheet's callback holds the screen only weakly and the notices as a plain pointer, and
    // uses the pointer only when the screen still lives.
    std::weak_ptr<const void> screen = m_roles.screen.screenLifetime();
    SharingNotices* notices = &m_roles.notices;
    // The roles live as long as the screen that owns this feature.
    sheet->setDelegate(screen, [screen, notices] {
        if (screen.lock())
            notices->hideCurtain();
    });
    sheet->showInView(m_roles.screen.mainView());
}

void Sharing::shareDocumentText()
{
    // The curtain goes up before the sheet and comes down through the sheet's callback; editing
    // ends before the document's text is read.
    m_roles.notices.showCurtain();
    m_roles.document.endDocumentEditing();
    auto item = SHRItem::text(m_roles.document.documentText());
    item->title = m_roles.document.documentTitle();
    showSheet(item);
}

void Sharing::shareWebsite(int pane)
{
    if (!m_roles.panes.isPane(pane))
        return;
    m_roles.notices.showCurtain();
    std::string title = m_roles.panes.paneTitle(pane);
    std::shared_ptr<SHRItem> item;
    // The pane's link, feed mode included, is turned into a web link; when that does not parse as
    // a web address the item falls back to the title alone.
    if (auto url = net::parseWebAddress(sharepages::webLink(m_roles.links.paneLink(pane, true))))
        item = SHRItem::URL_title(*url, title);
    else
        // A page that is no web page (an offline copy, a blank page) has only its title.
        item = SHRItem::text(title);
    showSheet(item);
}

void Sharing::shareSelectedText()
{
    m_roles.notices.showCurtain();
    // The selection is in the pane the person last worked in; pane 3 when none is known.
    const int current = m_panes.currentPane();
    // A current pane outside 1 to 3, say 0, selects pane 3.
    const int selectionPane = current >= 1 && current <= 3 ? current : 3;
    const std::string selected = m_roles.selection.selectedWebText();
    std::shared_ptr<SHRItem> item;
    // While a document is edited the selected text is shared under the document's title, with no
    // link.
    if (m_roles.document.isEditingDocument()) {
        m_roles.document.endDocumentEditing();
        item = SHRItem::text(selected);
        item->title = m_roles.document.documentTitle();
    } else if (auto url = net::parseWebAddress(sharepages::webLink(m_roles.links.paneLoadedAddress(selectionPane)))) {
        item = SHRItem::URL_title(*url, selected);
    } else {
        // A page that is no web page (an offline copy, a blank page) has no link to give.
        item = SHRItem::text(selected);
    }
    showSheet(item);
}

// MARK: The social network's share page

int Sharing::sharePagePane()
{
    // Pane 3 is made current only on this editing path; otherwise the current pane is left as it
    // is.
    if (m_roles.document.isEditingDocument()) {
        m_roles.panes.setCurrentPane(3);
        return 3;
    }
    // Current pane 2 gives 3; current 1 or 3, or any other number, gives 2.
    return m_panes.currentPane() == 2 ? 3 : 2;
}

void Sharing::facebookPostLink(const std::string& link, const std::string& text)
{
    // Without a connection only the no-network alert shows and no pane changes.
    if (!m_device.isDeviceConnected()) {
        m_notices.noNetworkAlert();
        return;
    }
    std::string address = sharepages::socialShareAddress(link, text);
    // While editing, the share page loads into pane 3's own web view, and the document's keyboard
    // goes only after the load has begun.
    if (m_roles.document.isEditingDocument()) {
        m_roles.panes.setCurrentPane(3);
        m_roles.loads.prepareSharePagePane(3, address);
        m_roles.loads.loadInPane(3, address);
        m_roles.document.endDocumentEditing();
        return;
    }
    int target = sharePagePane();
    // The target is shown before it is prepared and loaded into a fresh web view.
    m_roles.loads.showPaneIfHidden(target);
    m_roles.loads.prepareSharePagePane(target, address);
    m_roles.loads.loadInFreshView(target, address);
}

void Sharing::facebookWebsite(int pane)
{
    if (!m_roles.panes.isPane(pane))
        return;
    // The share page shows beside the document, so a maximised document steps back first.
    if (m_roles.document.isDocumentMaximized())
        m_roles.document.toggleDocumentMaximized();
    // The post's text is a single space; the link is taken without feed mode.
    facebookPostLink(m_roles.links.paneLink(pane, false), " ");
}

void Sharing::facebookSelection()
{
    if (!m_device.isDeviceConnected()) {
        m_notices.noNetworkAlert();
        return;
    }
    const int current = m_panes.currentPane();
    // When the current pane is no pane the link stays empty and only the selection goes to the
    // share page.
    std::string link = m_roles.panes.isPane(current) ? m_roles.links.paneArticleLink(current) : std::string();
    facebookPostLink(link, m_roles.selection.selectedWebText());
}

void Sharing::postTellAFriendFacebook()
{
    facebookPostLink(sharepages::siblingStorePage(), sharepages::recommendationSentence());
}

// MARK: The micro-blog's share page

void Sharing::postToMicroblog(const std::string& address)
{
    platform::log(format("Twitter query: %@", address));
    // Nothing to post (an empty title or selection) leaves the panes as they are: a pane
    // made busy here would wait for a load that never comes.
    if (!net::URL::parse(address)) {
        m_notices.tell(kNothingToShareText, kNothingToShareTime);
        m_roles.selection.setSelectedWebText({});
        return;
    }
    // The sketch editor is closed before any pane is made busy.
    if (m_roles.document.isSketching())
        m_roles.document.toggleSketch();
    int target = 3;
    if (m_roles.document.isEditingDocument()) {
        m_roles.loads.showPaneIfHidden(3);
        m_roles.document.endDocumentEditing();
        m_roles.panes.setCurrentPane(3);
    } else {
        // sharePagePane is asked only when no document is edited, so here it never changes the
        // current pane.
        target = sharePagePane();
        m_roles.loads.showPaneIfHidden(target);
    }
    m_roles.loads.prepareSharePagePane(target, address);
    m_roles.loads.loadInPane(target, address);
    // The selection is forgotten once the page load has begun.
    m_roles.selection.setSelectedWebText({});
}

void Sharing::twitterWebsite(int pane)
{
    m_roles.links.updateAddressBar();
    if (!m_roles.panes.isPane(pane))
        return;
    postToMicroblog(sharepages::microblogShareAddress(m_roles.links.paneLink(pane, false), m_roles.panes.paneTitle(pane)));
}

void Sharing::twitterSelection()
{
    if (!m_device.isDeviceConnected()) {
        m_notices.noNetworkAlert();
        return;
    }
    // A non-empty document selection is stored as the selected web text and handed to the command
    // handling; an empty one falls through to the web selection below.
    if (m_roles.document.isEditingDocument()) {
        if (std::string selection = m_roles.document.documentSelection(); !selection.empty()) {
            // The short-link command builds the post from the selection.
            m_roles.selection.setSelectedWebText(selection);
            m_roles.panes.setCurrentPane(3);
            m_roles.loads.processCommandURL(kShortenFinishedCommand);
            return;
        }
    }
    std::string address;
    const int current = m_panes.currentPane();
    // With no valid current pane or no selection the address stays empty, and postToMicroblog then
    // shows the nothing-to-share notice.
    if (std::string selected = m_roles.selection.selectedWebText(); m_roles.panes.isPane(current) && !selected.empty()) {
        std::string link = m_roles.links.paneLoadedAddress(current);
        // A page loaded from a file gives the address bar's text instead, when the screen has a
        // bar.
        if (auto bar = m_roles.links.addressBarText(); bar && text::hasPrefix(link, "file:"))
            link = *bar;
        address = sharepages::microblogShareAddress(link, selected);
    }
    postToMicroblog(address);
}

void Sharing::postTellAFriendTwitter()
{
    std::string address = sharepages::microblogShareAddress(sharepages::siblingStorePage(), sharepages::recommendationSentence());
    m_roles.loads.showPaneIfHidden(3);
    m_roles.document.endDocumentEditing();
    m_roles.panes.setCurrentPane(3);
    m_roles.loads.prepareSharePagePane(3, address);
    m_roles.loads.loadInPane(3, address);
}

void Sharing::shortenLink(const std::string& link, std::function<void(const std::string&)> share)
{
    // A download still running for an earlier link is cancelled and dropped, so at most one answer
    // is awaited.
    if (m_shortenDownload)
        m_shortenDownload->cancel();
    m_shortenDownload.reset();
    if (auto request = browser::shortenRequest(link)) {
        m_shortenDownload = BodyDownload::start(*request, kMaxShortenAnswer, [this, link, share](std::optional<Data> body) {
            // The download is dropped before share runs, so isShorteningLink is already false
            // inside share.
            m_shortenDownload.reset();
            // A missing body, or an answer with no short link in it, shares the original link.
            share(body ? browser::shortLinkFromAnswer(*body).value_or(link) : link);
        });
    }
    // Without a short link the page's own link is shared.
    if (!m_shortenDownload)
        share(link);
}
