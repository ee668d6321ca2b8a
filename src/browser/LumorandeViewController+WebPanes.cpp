// The web panes' place on the main screen: the operations of the panes, their tabs and
// their navigation handed to WebPanes, and what the panes need of the screen.

#include "mainscreen/LumorandeViewController.h"

#include "browser/PageTranslator.h"
#include "browser/PaneControls.h"

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"

using namespace platform;

namespace {

// Adapter that gives WebPanes what it needs from the main screen: network state, alerts, views of
// the pane layout, the URL bar field, the launcher, translation and reader state. Each override
// forwards to the controller c or to one of its features, holding only a reference to it.
class ScreenForPanes final : public WebPanesHost {
public:
    explicit ScreenForPanes(LumorandeViewController& controller) : c(controller) { }

    bool isDeviceConnected() const override { return c.networkMonitor().isConnected(); }
    ReadingList& readingList() override { return c.readingList(); }
    // Passes an empty message to the controller's alert, where the translation host calls the form
    // with no argument.
    void noNetworkAlert() override { c.noNetworkAlert(""); }
    void notify(const std::string& title, const std::string& text, double seconds) override
    {
        c.popupToastNotification_desc_displaytime(title, text, seconds);
    }
    bool isLandscape() const override { return c.screenWindow().isLandscape(); }
    // Forwards to the controller's static memory query, not to any pane.
    unsigned memoryAvailable() const override { return LumorandeViewController::memoryAvailable(); }
    // A weak, non-owning pointer to the controller as web view delegate, so web views do not keep
    // the screen alive.
    std::weak_ptr<WebViewDelegate> webViewDelegate() override { return browser::webDelegate(c); }

    std::shared_ptr<View> panesArea() override { return c.paneLayout().views().browsersRootView; }
    // Pane 1 gets webViewBkg1; every other number, 3 included, gets webViewBkg2.
    std::shared_ptr<View> paneBackground(int pane) override
    {
        return pane == 1 ? c.paneLayout().views().webViewBkg1 : c.paneLayout().views().webViewBkg2;
    }
    std::shared_ptr<TextField> URLBarField() override { return c.urlBar().addressField(); }
    std::shared_ptr<View> secondPaneDragHandle() override { return c.paneLayout().views().dragButton2; }
    // Fixed pane mode is the layout's tri-view mode.
    bool isFixedPaneMode() const override { return c.paneLayout().isTriViewActive(); }
    void toggleBrowserView(int pane) override { c.toggleBrowserView(pane); }

    bool isTypingInLauncherField() const override { return c.launcher().isTypingInField(); }
    void setTypingInLauncherField(bool typing) override { c.launcher().setTypingInField(typing); }
    void hideCortain() override { c.hideCortain(); }
    void toggleLauncher() override { c.toggleLauncher(); }
    void showNewURLBar() override { c.showNewURLBar(); }
    void addNewIcon() override { c.addNewIcon(); }
    void insertHTMLTopVisits(int pane) override { c.insertHTMLTopVisits(pane); }
    void detectRSSReader(int pane) override { c.detectRSSReader(pane); }
    void detectArticle(int pane) override { c.detectArticle(pane); }
    void updateURLTextField() override { c.updateURLTextField(); }
    void expectBlankPage() override { c.loadFilter().expectBlankPage(); }
    void historyChanged() override { c.updateHistory(); }
    // Translation state is kept by the page translator, so asking here creates the translator on
    // first use.
    bool isPaneTranslated(int number) const override { return c.pageTranslator().isTranslated(number); }
    void setPaneTranslated(int number, bool translated) override { c.pageTranslator().setTranslated(number, translated); }
    bool isReaderActivated(int number) const override { return c.readingList().isReaderActivated(number); }
    void setReaderActivated(int number, bool activated) override { c.readingList().setReaderActivated(number, activated); }

private:
    LumorandeViewController& c;
};

}

// The host is stored in the controller before WebPanes is built, because WebPanes receives a
// reference to it; the returned WebPanes is owned by the caller and shares m_inPageScripts.
std::unique_ptr<WebPanes> LumorandeViewController::makeWebPanes()
{
    m_webPanesHost = std::make_unique<ScreenForPanes>(*this);
    return std::make_unique<WebPanes>(*m_webPanesHost, m_inPageScripts);
}

PaneState* LumorandeViewController::pane(int number)
{
    return webPanes().pane(number);
}

const PaneState* LumorandeViewController::pane(int number) const
{
    return webPanes().pane(number);
}

// Makes the controller the delegate of the panes' web views and fields, the URL bar field, the
// launcher's search field, the document title field, the search bar and the find fields. Delegates
// are weak pointers, so the fields do not own the controller.
void LumorandeViewController::connectWebPanes()
{
    auto self = sharedAs<LumorandeViewController>();
    std::weak_ptr<TextFieldDelegate> fieldDelegate = std::static_pointer_cast<TextFieldDelegate>(self);
    webPanes().connectWebViews(fieldDelegate);
    // Outlets that are not bound yet are empty and are skipped, so a missing field is simply not
    // wired.
    for (auto* field : { &urlBar().outletsForBinding().URLToolBarTextField, &launcher().outletsForBinding().launcherURLSearchInput,
             &documentEditor().outletsForBinding().scribelTitle }) {
        if (*field)
            (*field)->setDelegate(fieldDelegate);
    }
    urlBar().connectSearchField(std::static_pointer_cast<SearchBarDelegate>(self));
    findOnPage().connectFields(fieldDelegate);
}

// ---- Web views, user agents and cookies ----

int LumorandeViewController::paneNumberOf(const WebView& webView) const
{
    return webPanes().paneNumberOf(webView);
}

void LumorandeViewController::delayedReset(int pane, const std::optional<net::URLRequest>& request)
{
    webPanes().delayedReset(pane, request);
}

// A static WebPanes function that works on the given web view, not through the controller's
// WebPanes instance.
void LumorandeViewController::cleanWebView(const std::shared_ptr<WebView>& webView)
{
    WebPanes::cleanWebView(webView);
}

void LumorandeViewController::prepareUIWebViews()
{
    webPanes().prepareUIWebViews();
}

std::vector<std::string> LumorandeViewController::pageScripts() const
{
    return webPanes().pageScripts();
}

// This call and the three agent calls below are static WebPanes functions, independent of any one
// pane or WebPanes instance.
const char* LumorandeViewController::desktopUserAgent()
{
    return WebPanes::desktopUserAgent();
}

std::string LumorandeViewController::deviceUserAgent()
{
    return WebPanes::deviceUserAgent();
}

void LumorandeViewController::activateDesktopAgent()
{
    WebPanes::activateDesktopAgent();
}

void LumorandeViewController::deactivateDesktopAgent()
{
    WebPanes::deactivateDesktopAgent();
}

void LumorandeViewController::delCookies()
{
    webPanes().delCookies();
}

// ---- Loading, stopping and clearing ----

void LumorandeViewController::openURLInWindow(const std::string& url)
{
    webPanes().openURLInWindow(url);
}

void LumorandeViewController::openURLInNewWindow(const std::string& url)
{
    webPanes().openURLInNewWindow(url);
}

void LumorandeViewController::openLinkInAnotherPane(const std::string& url)
{
    webPanes().openLinkInAnotherPane(url);
}

void LumorandeViewController::stop_webView(int pane)
{
    webPanes().stop_webView(pane);
}

void LumorandeViewController::loadBlankPage(int pane)
{
    webPanes().loadBlankPage(pane);
}

void LumorandeViewController::loadBlankPagePressed()
{
    webPanes().loadBlankPagePressed();
}

void LumorandeViewController::updateBrowsersUINoNetwork()
{
    webPanes().updateBrowsersUINoNetwork();
}

// ---- History, tabs and the shared tool bar ----

void LumorandeViewController::addCurrentURLToHistory(int pane)
{
    webPanes().addCurrentURLToHistory(pane);
}

void LumorandeViewController::browserActions(const Button& button)
{
    webPanes().browserActions(button);
}

void LumorandeViewController::browserBack(int pane)
{
    webPanes().browserBack(pane);
}

void LumorandeViewController::browserForward(int pane)
{
    webPanes().browserForward(pane);
}

void LumorandeViewController::reload_webView(int pane)
{
    webPanes().reload_webView(pane);
}

void LumorandeViewController::showSelectedTab(int pane)
{
    webPanes().showSelectedTab(pane);
}

void LumorandeViewController::addNewTab()
{
    webPanes().addNewTab();
}

void LumorandeViewController::enableBrowserButtons()
{
    webPanes().enableBrowserButtons();
}

void LumorandeViewController::disableBrowserButtons()
{
    webPanes().disableBrowserButtons();
}

void LumorandeViewController::enableBrowsersMainToolBar()
{
    webPanes().enableBrowsersMainToolBar();
}

void LumorandeViewController::disableBrowsersMainToolBar()
{
    webPanes().disableBrowsersMainToolBar();
}

void LumorandeViewController::updateBrowserBackForwardButtons()
{
    webPanes().updateBrowserBackForwardButtons();
}

void LumorandeViewController::delHistory()
{
    webPanes().delHistory();
}

// Lets code that holds only the controller stop a pane quietly: the controller is passed as the
// web view delegate.
void browser::stopQuietly(LumorandeViewController& controller, PaneState& pane)
{
    stopQuietly(pane, webDelegate(controller));
}

// An upcast of the controller's shared pointer, returned as a weak, non-owning delegate reference.
std::weak_ptr<WebViewDelegate> browser::webDelegate(LumorandeViewController& controller)
{
    return std::static_pointer_cast<WebViewDelegate>(controller.sharedAs<LumorandeViewController>());
}
