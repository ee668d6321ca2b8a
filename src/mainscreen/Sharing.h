#pragma once

// Sharing from the main screen: the mails it writes itself (feedback, tell-a-friend, a
// link, a pane's page, the selection) and the one report of every mail composer it opens;
// the share sheet for the document, a page or the selection; and the social network's and
// the micro-blog's own share pages, loaded into a web pane beside the current one. Main
// thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

class BodyDownload;
class SHRItem;

namespace platform {
class MailComposeViewController;
class View;
enum class MailComposeResult;
}

// What sharing needs from the rest of the main screen. Panes are numbered 1 to 3; a number
// outside that names no pane and is answered with nothing.
class SharingHost {
public:
    virtual ~SharingHost() = default;

    virtual std::shared_ptr<platform::View> mainView() = 0;
    // The main screen's life: a sheet's report after it has gone is dropped.
    virtual std::weak_ptr<const void> screenLifetime() = 0;
    // Shows the composer over the main screen, which takes its report; and puts it away.
    virtual void presentMailComposer(const std::shared_ptr<platform::MailComposeViewController>& composer) = 0;
    virtual void dismissMailComposer(platform::MailComposeViewController& composer) = 0;
    // Lays the panes out again after a screen over them went.
    virtual void relayOutPanes() = 0;
    virtual void showNotice(const std::string& text, double seconds) = 0;
    virtual bool isDeviceConnected() const = 0;
    virtual void noNetworkAlert() = 0;
    // The tap curtain under a sheet.
    virtual void showCurtain() = 0;
    virtual void hideCurtain() = 0;

    // The document.
    virtual bool isEditingDocument() const = 0;
    virtual bool isDocumentMaximized() const = 0;
    virtual void toggleDocumentMaximized() = 0;
    virtual std::string documentTitle() const = 0;
    virtual std::string documentText() const = 0;
    virtual std::string documentSelection() const = 0;
    // The keyboard goes from the document's text.
    virtual void endDocumentEditing() = 0;

    // The sketch editor, which a micro-blog share page closes.
    virtual bool isSketching() const = 0;
    virtual void toggleSketch() = 0;

    // The selected web text: what a selection's mail and posts take.
    virtual std::string selectedWebText() const = 0;
    virtual void setSelectedWebText(const std::string& text) = 0;

    // The panes.
    virtual int currentPane() const = 0;
    virtual void setCurrentPane(int pane) = 0;
    virtual bool isPane(int pane) const = 0;
    virtual std::string paneTitle(int pane) const = 0;
    // The address bar: brought up to date with the current pane, and its text (nothing
    // when the screen has no address bar).
    virtual void updateAddressBar() = 0;
    virtual std::optional<std::string> addressBarText() const = 0;
    virtual bool isReaderShown(int pane) const = 0;
    // The pane's link: its current address in reader mode (and feed mode, when asked),
    // else the address of its loaded request.
    virtual std::string paneLink(int pane, bool feedModeToo) const = 0;
    virtual std::string paneLoadedAddress(int pane) const = 0;
    // The reader page's link to its article, else the loaded address.
    virtual std::string paneArticleLink(int pane) = 0;
    // Shows pane 2 or 3 when it is hidden; pane 1 is always shown.
    virtual void showPaneIfHidden(int pane) = 0;
    // Makes the pane ready for a share page: busy, the old load stopped and forgotten,
    // `address` its current address.
    virtual void prepareSharePagePane(int pane, const std::string& address) = 0;
    // Loads the address in the pane's own web view; an empty one loads nothing.
    virtual void loadInPane(int pane, const std::string& address) = 0;
    // Loads the address in a fresh web view (pane 3 keeps its own).
    virtual void loadInFreshView(int pane, const std::string& address) = 0;
    // Hands an in-page command URL to the command handling.
    virtual void processCommandURL(const std::string& url) = 0;
};

class Sharing {
public:
    explicit Sharing(std::unique_ptr<SharingHost> host);
    ~Sharing();
    Sharing(const Sharing&) = delete;
    Sharing& operator=(const Sharing&) = delete;

    // A mail composer is up: page loads and the screen's touches wait until it reports.
    bool isEditingMail() const { return m_isEditingMail; }
    // Shows a composer another feature wrote; its report comes to `mailFinished`.
    void presentMail(const std::shared_ptr<platform::MailComposeViewController>& composer);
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
    void showComposer(const std::shared_ptr<platform::MailComposeViewController>& composer);
    void showSheet(std::shared_ptr<SHRItem> item);
    void postToMicroblog(const std::string& address);

    std::unique_ptr<SharingHost> m_host;
    bool m_isEditingMail { false };
    std::string m_yFrogSketchURL;
    // The shortening service's answer, while it is awaited.
    std::shared_ptr<BodyDownload> m_shortenDownload;
};
