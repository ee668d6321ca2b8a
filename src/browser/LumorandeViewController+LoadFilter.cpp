// The load filter's place on the main screen: the web views' load questions and page-load
// events handed to the LoadFilter, and what the filter needs of the screen.

#include "mainscreen/LumorandeViewController.h"

#include "browser/LoadFilter.h"
#include "browser/PageTranslator.h"
#include "browser/PaneControls.h"

#include "platform/net/URL.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"

using namespace platform;

namespace {

// Adapter that answers every LoadFilterHost question by forwarding it to the controller it holds
// by reference. It owns none of what it hands out, so the controller must outlive it. A few
// answers are assembled here rather than forwarded one to one: the URL bar's host, the mail
// composer's delegate, the no-network alert's empty text and the page buttons taken from the web
// panes' views.
class ScreenForLoadFilter final : public LoadFilterHost {
public:
    explicit ScreenForLoadFilter(LumorandeViewController& controller) : c(controller) { }

    PaneState* pane(int number) override { return c.pane(number); }
    int paneNumberOf(const WebView& webView) const override { return c.paneNumberOf(webView); }
    // The current pane is whatever the web panes hold as current, so a change made through
    // setCurrentPane is seen by the next call here.
    int currentPane() const override { return c.webPanes().currentPaneNumber(); }
    void setCurrentPane(int number) override { c.webPanes().setCurrentPaneNumber(number); }
    std::weak_ptr<WebViewDelegate> webDelegate() override { return browser::webDelegate(c); }
    void stopQuietly(PaneState& state) override { browser::stopQuietly(c, state); }
    void delayedReset(int number, const net::URLRequest& request) override { c.delayedReset(number, request); }
    std::optional<std::string> baseurl(WebView& webView) override { return c.baseurl(webView); }
    void resizeWebViews() override { c.resizeWebViews(); }
    void updateBrowserBackForwardButtons() override { c.updateBrowserBackForwardButtons(); }
    void updateBrowsersUINoNetwork() override { c.updateBrowsersUINoNetwork(); }
    void addCurrentURLToHistory(int number) override { c.addCurrentURLToHistory(number); }
    void detectLang(int number) override { c.detectLang(number); }
    void readRSS(int number) override { c.readRSS(number); }
    ReadingList& readingList() override { return c.readingList(); }
    void trySearchGoogle() override { c.trySearchGoogle(); }
    void processURL(const std::string& address) override { c.processURL(address); }
    bool takesCommand(int number, std::string_view address, const browser::CommandOrigin& origin) override
    {
        return c.pageCommands().takesCommand(number, address, origin);
    }

    bool isHaloMenuVisible() const override { return c.halo().isMenuVisible(); }
    bool isEditingMail() const override { return c.sharing().isEditingMail(); }
    bool isTypingInLauncher() const override { return c.launcher().isTypingInField(); }
    bool isPreviewingDocument() const override { return c.documentEditor().isPreviewing(); }
    void endDocumentPreview() override { c.documentEditor().endPreviewing(); }
    void hideFrontalWhiteCortain() override { c.hideFrontalWhiteCortain(); }

    bool isDeviceConnected() const override { return c.networkMonitor().isConnected(); }
    // The filter's alert carries no text of its own; the controller receives an empty string.
    void noNetworkAlert() override { c.noNetworkAlert(""); }
    void notify(const std::string& title, const std::string& text, double seconds) override
    {
        // The seconds value is passed through unchanged as the toast's display time.
        c.popupToastNotification_desc_displaytime(title, text, seconds);
    }
    void presentMailComposer(const std::shared_ptr<MailComposeViewController>& composer) override
    {
        // The composer gets only a weak pointer to the controller as its delegate, so the composer
        // does not keep the controller alive. The composer is then presented modally with
        // animation.
        composer->setMailComposeDelegate(std::weak_ptr<MailComposeDelegate>(c.sharedAs<LumorandeViewController>()));
        c.presentModalViewController(composer, true);
    }

    void setURLBarText(const std::string& text) override
    {
        // When the URL bar has no address field, nothing is set and the text is dropped.
        if (c.urlBar().addressField())
            c.urlBar().addressField()->setText(text);
    }
    std::optional<std::string> URLBarHost() override
    {
        if (!c.urlBar().addressField())
            return std::nullopt;
        // The host comes from the field's text read as a typed address. The result is nullopt when
        // there is no field or when addressForTypedText finds no address in the text.
        auto typed = LumorandeViewController::addressForTypedText(c.urlBar().addressField()->text());
        return typed ? std::optional<std::string>(typed->host()) : std::nullopt;
    }
    std::shared_ptr<Button> addFavoriteButton() override { return c.webPanes().views().browserAddFavoriteButton; }
    std::shared_ptr<Button> feedButton() override { return c.webPanes().views().RSSButton; }
    std::shared_ptr<Button> readerButton() override { return c.webPanes().views().readerButton; }
    std::shared_ptr<Button> readAloudButton() override { return c.webPanes().views().readAloudButton; }
    const std::string& utilitiesScript() const override { return c.inPageScripts().utilsJS(); }
    void setPaneTranslated(int number, bool translated) override { c.pageTranslator().setTranslated(number, translated); }
    bool isReaderActivated(int number) const override { return c.readingList().isReaderActivated(number); }
    void setReaderActivated(int number, bool activated) override { c.readingList().setReaderActivated(number, activated); }

private:
    // A plain reference, with no ownership and no null state; every method above reads through it.
    LumorandeViewController& c;
};

}

void LumorandeViewController::makeLoadFilter()
{
    // The host is created first because the LoadFilter constructor takes a reference to it. The
    // host lives in m_loadFilterHost, so it stays valid for as long as this controller keeps it
    // there.
    m_loadFilterHost = std::make_unique<ScreenForLoadFilter>(*this);
    m_loadFilter = std::make_shared<LoadFilter>(*m_loadFilterHost);
}

bool LumorandeViewController::webView_shouldStartLoadWithRequest_navigationType(
    WebView& webView, const net::URLRequest& request, WebViewNavigationType navigationType)
{
    // The whole decision is the filter's; its boolean is returned as-is to the web view.
    return loadFilter().webView_shouldStartLoadWithRequest_navigationType(webView, request, navigationType);
}

void LumorandeViewController::webViewDidFinishLoad(WebView& webView)
{
    loadFilter().webViewDidFinishLoad(webView);
}

void LumorandeViewController::webView_didFailLoadWithError(WebView& webView, const Error& error)
{
    loadFilter().webView_didFailLoadWithError(webView, error);
}

void LumorandeViewController::pageHostNotFound(int number, const std::string& address)
{
    loadFilter().pageHostNotFound(number, address);
}

void LumorandeViewController::_WEBLoaded(WebView& webView)
{
    loadFilter()._WEBLoaded(webView);
}

void LumorandeViewController::_loadingStatusChanged(WebView& webView)
{
    loadFilter()._loadingStatusChanged(webView);
}

void LumorandeViewController::_finishedLoading(WebView& webView)
{
    loadFilter()._finishedLoading(webView);
}

void LumorandeViewController::_DOMLoaded(WebView& webView)
{
    loadFilter()._DOMLoaded(webView);
}

void LumorandeViewController::connection_didReceiveResponse(const net::URLResponse& response)
{
    loadFilter().connection_didReceiveResponse(response);
}

void LumorandeViewController::detectRSSReader(int number)
{
    loadFilter().detectRSSReader(number);
}

void LumorandeViewController::detectArticle(int number)
{
    loadFilter().detectArticle(number);
}

const char* LumorandeViewController::domReadyPoller()
{
    // The poller comes straight from the LoadFilter class and needs no filter instance, so it can
    // be asked for before makeLoadFilter has run.
    return LoadFilter::domReadyPoller();
}
