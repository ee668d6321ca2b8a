#pragma once

// LoadFilter: the panes' load filter and page-load events. Every request a pane's web view
// is about to load is asked about here first: the filter refuses what its rules do not
// admit (see BrowserRules.h), hands the application's command URLs to the screen, opens
// mail and feed links, handles link clicks and keeps each pane's load bookkeeping (load
// counter, last top-level request, DOM-ready poller). The load events then bring the
// pane's controls to rest, run the page detection scripts and turn some failures into a
// search, a notice or a feed probe. What it needs of the rest of the screen comes through
// LoadFilterHost; the panes' state is PaneState. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class FeedProbe;
class ReadingList;
struct PaneState;

namespace platform {
class Button;
class Error;
class MailComposeViewController;
class WebView;
class WebViewDelegate;
enum class WebViewNavigationType : int;
namespace net {
class URLRequest;
class URLResponse;
}
}

namespace browser {
struct CommandOrigin;
}

namespace loadfilter {
struct Load;
// A step that settles the load says whether it may go ahead; one that leaves it to the
// next step says nothing.
using Verdict = std::optional<bool>;
}

class LoadFilterHost {
public:
    virtual ~LoadFilterHost() = default;

    // Panes are numbered 1 to 3; null for another number, and 0 for a web view that is no
    // pane's.
    virtual PaneState* pane(int number) = 0;
    virtual int paneNumberOf(const platform::WebView& webView) const = 0;
    virtual int currentPane() const = 0;
    virtual void setCurrentPane(int number) = 0;
    // The screen as the delegate the panes' web views report to.
    virtual std::weak_ptr<platform::WebViewDelegate> webDelegate() = 0;
    virtual void stopQuietly(PaneState& pane) = 0;
    virtual void delayedReset(int pane, const platform::net::URLRequest& request) = 0;
    // The address the page's own links resolve against.
    virtual std::optional<std::string> baseurl(platform::WebView& webView) = 0;
    virtual void resizeWebViews() = 0;
    virtual void updateBrowserBackForwardButtons() = 0;
    virtual void updateBrowsersUINoNetwork() = 0;
    virtual void readRSS(int pane) = 0;
    // Whose the panes' feed mode and feed addresses are.
    virtual ReadingList& readingList() = 0;
    virtual void trySearchGoogle() = 0;
    virtual void processURL(const std::string& address) = 0;
    // Whether the pane takes the command URL from where it comes (PageCommandGate.h).
    virtual bool takesCommand(int pane, std::string_view address, const browser::CommandOrigin& origin) = 0;

    // While a halo menu is up or a mail is being written no pane loads anything.
    virtual bool isHaloMenuVisible() const = 0;
    virtual bool isEditingMail() const = 0;
    virtual bool isTypingInLauncher() const = 0;
    // A document's preview in pane 3: its blank page passes, and its load ends the preview.
    virtual bool isPreviewingDocument() const = 0;
    virtual void endDocumentPreview() = 0;
    virtual void hideFrontalWhiteCortain() = 0;

    virtual bool isDeviceConnected() const = 0;
    virtual void noNetworkAlert() = 0;
    virtual void notify(const std::string& title, const std::string& text, double seconds) = 0;
    // The composer gets the screen as its delegate and comes up over it.
    virtual void presentMailComposer(const std::shared_ptr<platform::MailComposeViewController>& composer) = 0;

    // The URL bar: its text, and the host of the address that text names if it names one.
    virtual void setURLBarText(const std::string& text) = 0;
    virtual std::optional<std::string> URLBarHost() = 0;
    // The browser bar's buttons; null where the interface has none.
    virtual std::shared_ptr<platform::Button> addFavoriteButton() = 0;
    virtual std::shared_ptr<platform::Button> feedButton() = 0;
    virtual std::shared_ptr<platform::Button> readerButton() = 0;
    virtual std::shared_ptr<platform::Button> readAloudButton() = 0;
    // The bundle's utility script.
    virtual const std::string& utilitiesScript() const = 0;
    // Whether the pane's page is taken as translated (browser/PageTranslator.h).
    virtual void setPaneTranslated(int pane, bool translated) = 0;
    // Whether the pane shows its page in reader mode (browser/ReadingList.h).
    virtual bool isReaderActivated(int pane) const = 0;
    virtual void setReaderActivated(int pane, bool activated) = 0;
};

class LoadFilter final : public std::enable_shared_from_this<LoadFilter> {
public:
    explicit LoadFilter(LoadFilterHost& host);
    ~LoadFilter();
    LoadFilter(const LoadFilter&) = delete;
    LoadFilter& operator=(const LoadFilter&) = delete;

    // The filter: whether the web view may load the request.
    bool webView_shouldStartLoadWithRequest_navigationType(
        platform::WebView& webView, const platform::net::URLRequest& request, platform::WebViewNavigationType navigationType);

    // Page-load events.
    void webViewDidFinishLoad(platform::WebView& webView);
    void webView_didFailLoadWithError(platform::WebView& webView, const platform::Error& error);
    // The page at `address` in pane `number` failed because its host is unknown.
    void pageHostNotFound(int number, const std::string& address);
    void _WEBLoaded(platform::WebView& webView); // NOLINT(bugprone-reserved-identifier)
    void _loadingStatusChanged(platform::WebView& webView);
    void _finishedLoading(platform::WebView& webView);
    void _DOMLoaded(platform::WebView& webView); // NOLINT(bugprone-reserved-identifier)
    // The feed probe's answer for a page that failed.
    void connection_didReceiveResponse(const platform::net::URLResponse& response);

    // Page detection.
    void detectRSSReader(int pane);
    void detectArticle(int pane);
    // The page script that reports when the document is ready.
    static const char* domReadyPoller();

    // The application is about to load the blank page into a pane; it passes once.
    void expectBlankPage();
    // The panes show an offline copy of a read-later page rather than a live one.
    bool isOfflineHTML() const { return m_isOfflineHTML; }
    void setOfflineHTML(bool offline) { m_isOfflineHTML = offline; }
    // Link clicks get their own handling (armed by the first request that passes), and
    // the blank page the application loads is expected.
    bool linkClickArmed() const { return m_linkClickArmed; }
    bool isLoadingBlank() const { return m_isLoadingBlank; }

private:
    // Command routing and the scheme and host rules (LoadFilterRules.cpp).
    bool routeCommand(const loadfilter::Load& load);
    loadfilter::Verdict schemeRules(const loadfilter::Load& load);
    void composeMail(const loadfilter::Load& load);

    // Each pane's bookkeeping (LoadFilterPanes.cpp).
    loadfilter::Verdict followClickedLink(const loadfilter::Load& load);
    bool openNewWindowLink(const loadfilter::Load& load);
    loadfilter::Verdict followPageLink(const loadfilter::Load& load);
    void noteNavigation(const loadfilter::Load& load);
    bool admitPageLoad(const loadfilter::Load& load);
    void hidePageButtons();

    // The pane's address line follows the page it shows.
    void showPageAddress(int number, PaneState& state, const std::optional<platform::net::URLRequest>& committed);
    // The pane's controls come to rest a moment after its page stops loading or fails.
    void checkLoadingStatusSoon(platform::WebView& webView);
    // Asks a pane's page without waiting on it (a busy page would hold the window). The
    // answer is taken only while the filter lives and the web view is still its pane's and
    // shows the document asked; a later document drops it.
    using PageAnswer = std::function<void(PaneState& pane, platform::WebView& webView, const std::string& answer)>;
    void askPage(platform::WebView& webView, const std::string& script, PageAnswer answered);

    LoadFilterHost& m_host;
    // Link clicks get their own handling only while this is set; the first request that
    // passes the filter's bookkeeping sets it.
    bool m_linkClickArmed { false };
    bool m_isLoadingBlank { false };
    bool m_isOfflineHTML { false };
    // The running feed probe of a failed load, if any.
    std::shared_ptr<FeedProbe> m_feedConnection;
};
