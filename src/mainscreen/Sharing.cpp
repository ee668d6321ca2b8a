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
constexpr std::size_t kMaxShortenAnswer = 1024 * 1024;

}

Sharing::Sharing(std::unique_ptr<SharingHost> host) : m_host(std::move(host))
{
}

Sharing::~Sharing() = default;

// MARK: Mails

void Sharing::showComposer(const std::shared_ptr<MailComposeViewController>& composer)
{
    // Page loads are refused while a composer is up; the mail's report clears the flag.
    m_isEditingMail = true;
    m_host->presentMailComposer(composer);
}

void Sharing::presentMail(const std::shared_ptr<MailComposeViewController>& composer)
{
    showComposer(composer);
}

void Sharing::mailFinished(MailComposeViewController& composer, MailComposeResult result)
{
    m_host->dismissMailComposer(composer);
    m_host->relayOutPanes();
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
    m_host->showNotice(text, kMailResultTime);
    m_isEditingMail = false;
}

std::string Sharing::takeSketchLink()
{
    return std::exchange(m_yFrogSketchURL, std::string());
}

void Sharing::sendFeedbackEmail()
{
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
    m_host->updateAddressBar();
    if (!m_host->isPane(pane))
        return;
    auto bar = m_host->addressBarText();
    std::string link = m_host->isReaderShown(pane) && bar ? *bar : m_host->paneLoadedAddress(pane);
    emailLink(link, m_host->paneTitle(pane));
}

void Sharing::emailSelectionMarkup(const std::string& selectionHTML)
{
    if (MailComposeViewController::canSendMail()) {
        auto composer = std::make_shared<MailComposeViewController>();
        std::string body;
        if (m_host->isEditingDocument()) {
            body = sharepages::documentSelectionMailBody(m_host->documentTitle(), m_host->selectedWebText());
        } else {
            // With pane 3 current the mail takes pane 2's page, as it always has.
            int pane = m_host->currentPane() == 1 ? 1 : 2;
            std::string title = m_host->paneTitle(pane);
            std::string link = m_host->paneArticleLink(pane);
            composer->setSubject(title);
            body = sharepages::webSelectionMailBody(pane, title, selectionHTML, link);
        }
        m_host->relayOutPanes();
        composer->setMessageBody(body, true);
        showComposer(composer);
    }
    m_host->setSelectedWebText({});
}

// MARK: The share sheet, shown over the main view behind the tap curtain, which goes when
// the sheet does.

void Sharing::showSheet(std::shared_ptr<SHRItem> item)
{
    auto sheet = SHRActionSheet::actionSheetForItem(std::move(item));
    std::weak_ptr<const void> screen = m_host->screenLifetime();
    SharingHost* host = m_host.get();
    // The host lives as long as the screen that owns this feature.
    sheet->setDelegate(screen, [screen, host] {
        if (screen.lock())
            host->hideCurtain();
    });
    sheet->showInView(m_host->mainView());
}

void Sharing::shareDocumentText()
{
    m_host->showCurtain();
    m_host->endDocumentEditing();
    auto item = SHRItem::text(m_host->documentText());
    item->title = m_host->documentTitle();
    showSheet(item);
}

void Sharing::shareWebsite(int pane)
{
    if (!m_host->isPane(pane))
        return;
    m_host->showCurtain();
    std::string title = m_host->paneTitle(pane);
    std::shared_ptr<SHRItem> item;
    if (auto url = net::parseWebAddress(sharepages::webLink(m_host->paneLink(pane, true))))
        item = SHRItem::URL_title(*url, title);
    else
        // A page that is no web page (an offline copy, a blank page) has only its title.
        item = SHRItem::text(title);
    showSheet(item);
}

void Sharing::shareSelectedText()
{
    m_host->showCurtain();
    // The selection is in the pane the person last worked in; pane 3 when none is known.
    const int current = m_host->currentPane();
    const int selectionPane = current >= 1 && current <= 3 ? current : 3;
    const std::string selected = m_host->selectedWebText();
    std::shared_ptr<SHRItem> item;
    if (m_host->isEditingDocument()) {
        m_host->endDocumentEditing();
        item = SHRItem::text(selected);
        item->title = m_host->documentTitle();
    } else if (auto url = net::parseWebAddress(sharepages::webLink(m_host->paneLoadedAddress(selectionPane)))) {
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
    if (m_host->isEditingDocument()) {
        m_host->setCurrentPane(3);
        return 3;
    }
    return m_host->currentPane() == 2 ? 3 : 2;
}

void Sharing::facebookPostLink(const std::string& link, const std::string& text)
{
    if (!m_host->isDeviceConnected()) {
        m_host->noNetworkAlert();
        return;
    }
    std::string address = sharepages::socialShareAddress(link, text);
    if (m_host->isEditingDocument()) {
        m_host->setCurrentPane(3);
        m_host->prepareSharePagePane(3, address);
        m_host->loadInPane(3, address);
        m_host->endDocumentEditing();
        return;
    }
    int target = sharePagePane();
    m_host->showPaneIfHidden(target);
    m_host->prepareSharePagePane(target, address);
    m_host->loadInFreshView(target, address);
}

void Sharing::facebookWebsite(int pane)
{
    if (!m_host->isPane(pane))
        return;
    // The share page shows beside the document, so a maximised document steps back first.
    if (m_host->isDocumentMaximized())
        m_host->toggleDocumentMaximized();
    facebookPostLink(m_host->paneLink(pane, false), " ");
}

void Sharing::facebookSelection()
{
    if (!m_host->isDeviceConnected()) {
        m_host->noNetworkAlert();
        return;
    }
    const int current = m_host->currentPane();
    std::string link = m_host->isPane(current) ? m_host->paneArticleLink(current) : std::string();
    facebookPostLink(link, m_host->selectedWebText());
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
        m_host->showNotice(kNothingToShareText, kNothingToShareTime);
        m_host->setSelectedWebText({});
        return;
    }
    if (m_host->isSketching())
        m_host->toggleSketch();
    int target = 3;
    if (m_host->isEditingDocument()) {
        m_host->showPaneIfHidden(3);
        m_host->endDocumentEditing();
        m_host->setCurrentPane(3);
    } else {
        target = sharePagePane();
        m_host->showPaneIfHidden(target);
    }
    m_host->prepareSharePagePane(target, address);
    m_host->loadInPane(target, address);
    m_host->setSelectedWebText({});
}

void Sharing::twitterWebsite(int pane)
{
    m_host->updateAddressBar();
    if (!m_host->isPane(pane))
        return;
    postToMicroblog(sharepages::microblogShareAddress(m_host->paneLink(pane, false), m_host->paneTitle(pane)));
}

void Sharing::twitterSelection()
{
    if (!m_host->isDeviceConnected()) {
        m_host->noNetworkAlert();
        return;
    }
    if (m_host->isEditingDocument()) {
        if (std::string selection = m_host->documentSelection(); !selection.empty()) {
            // The short-link command builds the post from the selection.
            m_host->setSelectedWebText(selection);
            m_host->setCurrentPane(3);
            m_host->processCommandURL(kShortenFinishedCommand);
            return;
        }
    }
    std::string address;
    const int current = m_host->currentPane();
    if (std::string selected = m_host->selectedWebText(); m_host->isPane(current) && !selected.empty()) {
        std::string link = m_host->paneLoadedAddress(current);
        if (auto bar = m_host->addressBarText(); bar && text::hasPrefix(link, "file:"))
            link = *bar;
        address = sharepages::microblogShareAddress(link, selected);
    }
    postToMicroblog(address);
}

void Sharing::postTellAFriendTwitter()
{
    std::string address = sharepages::microblogShareAddress(sharepages::siblingStorePage(), sharepages::recommendationSentence());
    m_host->showPaneIfHidden(3);
    m_host->endDocumentEditing();
    m_host->setCurrentPane(3);
    m_host->prepareSharePagePane(3, address);
    m_host->loadInPane(3, address);
}

void Sharing::shortenLink(const std::string& link, std::function<void(const std::string&)> share)
{
    if (m_shortenDownload)
        m_shortenDownload->cancel();
    m_shortenDownload.reset();
    if (auto request = browser::shortenRequest(link)) {
        m_shortenDownload = BodyDownload::start(*request, kMaxShortenAnswer, [this, link, share](std::optional<Data> body) {
            m_shortenDownload.reset();
            share(body ? browser::shortLinkFromAnswer(*body).value_or(link) : link);
        });
    }
    // Without a short link the page's own link is shared.
    if (!m_shortenDownload)
        share(link);
}
