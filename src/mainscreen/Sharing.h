#pragma once

// Sharing from the main screen: the mails it writes itself (feedback, tell-a-friend, a
// link, a pane's page, the selection) and the one report of every mail composer it opens;
// the share sheet for the document, a page or the selection; and the social network's and
// the micro-blog's own share pages, loaded into a web pane beside the current one. What it
// needs of the rest of the screen comes through the roles of SharingRoles.h. Main thread only.

#include "mainscreen/SharingRoles.h"
#include "screen/ScreenDevice.h"
#include "screen/ScreenNotices.h"
#include "screen/ScreenPanes.h"

#include <functional>
#include <memory>
#include <string>

class BodyDownload;
class SHRItem;

namespace platform {
class MailComposeViewController;
enum class MailComposeResult;
}

class Sharing {
public:
    Sharing(const ScreenPanes& panes, const ScreenDevice& device, ScreenNotices& notices, const SharingRoles& roles);
    ~Sharing();
    Sharing(const Sharing&) = delete;
    Sharing& operator=(const Sharing&) = delete;

    // A mail composer is up: page loads and the screen's touches wait until it reports.
    bool isEditingMail() const { return m_isEditingMail; }
    // Shows a composer another feature wrote; its report comes to `mailFinished`.
    void presentMail(const std::shared_ptr<platform::MailComposeViewController>& composer);
    // A composer the screen shows by itself reports to `mailFinished` too.
    void takeReportOf(platform::MailComposeViewController& composer);
    void mailFinished(platform::MailComposeViewController& composer, platform::MailComposeResult result);
    // The link of the last uploaded sketch, for a micro-blog post; taking it clears it.
    std::string takeSketchLink();
    const std::string& yFrogSketchURL() const { return m_yFrogSketchURL; }

    // Mails.
    void sendFeedbackEmail();
    void sendTellAFriendEmail();
    void emailLink(const std::string& link, const std::string& text);
    void emailWebsite(int pane);
    // Mails a selection given as markup, and forgets the selected web text.
    void emailSelectionMarkup(const std::string& selectionHTML);
    // Where no mail can be sent the mails above do nothing; handing the person over to a
    // mail program of the desktop would go here. Nothing sends it.
    void launchMailAppOnDevice() { }

    // The share sheet.
    void shareDocumentText();
    void shareSelectedText();
    void shareWebsite(int pane);

    // The social network's share page.
    void facebookPostLink(const std::string& link, const std::string& text);
    void facebookWebsite(int pane);
    void facebookSelection();
    void postTellAFriendFacebook();
    // The micro-blog's share page.
    void twitterWebsite(int pane);
    void twitterSelection();
    void postTellAFriendTwitter();

    // The pane a share page goes to: pane 3 while a document is edited (which it then
    // makes current), else the pane beside the current one.
    int sharePagePane();

    // The micro-blog share's link: the shortening service shortens `link`, and `share` gets
    // the short link, or `link` itself when the service gives none. A new link drops the
    // one being shortened; nothing is shared once sharing is gone.
    void shortenLink(const std::string& link, std::function<void(const std::string&)> share);
    bool isShorteningLink() const { return m_shortenDownload != nullptr; }

private:
    class MailReport;

    void showComposer(const std::shared_ptr<platform::MailComposeViewController>& composer);
    void showSheet(std::shared_ptr<SHRItem> item);
    void postToMicroblog(const std::string& address);

    const ScreenPanes& m_panes;
    const ScreenDevice& m_device;
    ScreenNotices& m_notices;
    SharingRoles m_roles;
    bool m_isEditingMail { false };
    std::string m_yFrogSketchURL;
    // The shortening service's answer, while it is awaited.
    std::shared_ptr<BodyDownload> m_shortenDownload;
    // The composers' delegate; a composer holds it weakly, so it goes with sharing.
    std::shared_ptr<MailReport> m_mailReport;
};
