// The controller's side of the web panes: the panes, their tabs and navigation (WebPanes),
// their layout (PaneLayout) and the URL bar (URLBar), and the connection of the main
// screen's text fields to the features that are their delegates.

#include "mainscreen/LumorandeViewController.h"

#include "browser/BrowserRules.h"
#include "browser/FindOnPage.h"
#include "browser/PageCommandGate.h"
#include "browser/PageTranslator.h"
#include "browser/PaneControls.h"
#include "browser/PaneLayout.h"
#include "browser/TopSitesPage.h"
#include "browser/URLBar.h"
#include "library/DbManager.h"
#include "mainscreen/ControllerDelayedCall.h"

#include "platform/foundation/Folders.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <algorithm>

using namespace platform;

// ======================================================================================
// The web panes' place on the main screen: what the panes (WebPanes) need of the screen.
// ======================================================================================

namespace {

// The panes' view of the screen. Every answer is read from the controller's features when asked
// and nothing is cached here, so a flag or view changed elsewhere is seen at once. The controller
// keeps this host in m_webPanesHost, next to the panes built from its roles.
class ScreenForPanes final : public WebPanesAllRoles {
public:
    explicit ScreenForPanes(LumorandeViewController& controller) : c(controller) { }

    bool isDeviceConnected() const override { return c.networkMonitor().isConnected(); }
    // The panes' alert takes no text. The controller's own noNetworkAlert ignores its argument, so
    // an empty string is enough.
    void noNetworkAlert() override { c.noNetworkAlert(""); }
    void notify(const std::string& title, const std::string& text, double seconds) override
    {
        c.popupToastNotification_desc_displaytime(title, text, seconds);
    }
    bool isPad() const override { return LumorandeViewController::isPad(); }
    bool isLandscape() const override { return c.screenWindow().isOrientationLandscape(); }
    unsigned memoryAvailable() const override { return LumorandeViewController::memoryAvailable(); }
    void hideCortain() override { c.curtains().hideCortain(); }

    std::weak_ptr<WebViewDelegate> webViewDelegate() override { return c.paneWebDelegate(); }
    std::shared_ptr<View> panesArea() override { return c.paneLayout().views().browsersRootView; }
    // Only pane 1 has its own background. Any other number gets the second background, whether it
    // is 2, 3 or out of range.
    std::shared_ptr<View> paneBackground(int pane) override
    {
        return pane == 1 ? c.paneLayout().views().webViewBkg1 : c.paneLayout().views().webViewBkg2;
    }
    std::shared_ptr<View> secondPaneDragHandle() override { return c.paneLayout().views().dragButton2; }
    // Fixed pane mode is reported as the layout's tri-view state.
    bool isFixedPaneMode() const override { return c.paneLayout().isTriViewActive(); }
    void toggleBrowserView(int pane) override { c.paneLayout().toggleBrowserView(pane); }

    std::shared_ptr<TextField> URLBarField() override { return c.urlBar().addressField(); }
    void updateURLTextField() override { c.urlBar().updateURLTextField(); }
    void showNewURLBar() override { c.urlBar().showNewURLBar(); }

    bool isTypingInLauncherField() const override { return c.launcher().isTypingInField(); }
    void setTypingInLauncherField(bool typing) override { c.launcher().setTypingInField(typing); }
    void toggleLauncher() override { c.launcher().toggleLauncher(); }
    void addNewIcon() override { c.addNewIcon(); }
    void insertHTMLTopVisits(int pane) override { c.insertHTMLTopVisits(pane); }

    // The RSS, reader and translation flags are kept by the reading list and the page translator,
    // keyed by pane number. The panes read and write them through these calls and hold no copy of
    // their own.
    bool isRSSActivated(int number) const override { return c.readingList().isRSSActivated(number); }
    void setRSSActivated(int number, bool activated) override { c.readingList().setRSSActivated(number, activated); }
    bool isReaderActivated(int number) const override { return c.readingList().isReaderActivated(number); }
    void setReaderActivated(int number, bool activated) override { c.readingList().setReaderActivated(number, activated); }
    bool isPaneTranslated(int number) const override { return c.pageTranslator().isTranslated(number); }
    void setPaneTranslated(int number, bool translated) override { c.pageTranslator().setTranslated(number, translated); }

    // Load events are passed to the load filter, and history changes to the recording.
    void expectBlankPage() override { c.loadFilter().expectBlankPage(); }
    void historyChanged() override { c.recording().updateHistory(); }
    void detectRSSReader(int pane) override { c.loadFilter().detectRSSReader(pane); }
    void detectArticle(int pane) override { c.loadFilter().detectArticle(pane); }

private:
    LumorandeViewController& c;
};

}

// The host is built first so its roles can be handed to the panes, then moved into m_webPanesHost.
// The panes get only the roles, so this member is what keeps the host alive as long as the panes.
std::unique_ptr<WebPanes> LumorandeViewController::makeWebPanes()
{
    auto screen = std::make_unique<ScreenForPanes>(*this);
    auto panes = std::make_unique<WebPanes>(screen->roles(), m_inPageScripts);
    m_webPanesHost = std::move(screen);
    return panes;
}

void LumorandeViewController::connectWebPanes()
{
    // Each feature is the delegate of its own fields: the URL bar of its fields and the
    // panes' own address fields, find on page of the find fields, the launcher of its
    // search field (the document's title: DocumentEditor::connectEditor).
    webPanes().connectWebViews(urlBar().fieldDelegate());
    launcher().connectSearchField();
    urlBar().connectFields();
    findOnPage().connectFields();
}

// ======================================================================================
// The panes' layout (PaneLayout.h) and the screen it asks of: the panes, the open
// document, the tabs and the delayed calls; and bringing a pane into sight, which first
// puts the document's own screen aside.
// ======================================================================================

namespace {

// The layout's view of the screen: the document editor, the halo menu, the launcher's typing state
// and the tabs. Each is read through the controller when asked.
class ControllerLayoutHost : public PaneLayoutHost {
public:
    explicit ControllerLayoutHost(LumorandeViewController& controller) : m_c(controller) { }

    std::shared_ptr<View> mainView() override { return m_c.view(); }

    std::shared_ptr<View> documentWindow() override { return m_c.documentEditor().documentWindow(); }
    bool isDocumentEditing() const override { return m_c.documentEditor().isEditing(); }
    bool isDocumentFullScreen() const override { return m_c.documentEditor().isFullScreen(); }
    void resizeTextEditor() override { m_c.documentEditor().resizeTextEditor(); }

    bool isHaloMenuVisible() const override { return m_c.halo().isMenuVisible(); }
    bool isTypingInField() const override { return m_c.launcher().isTypingInField(); }

    void showSelectedTab(int pane) override { m_c.webPanes().showSelectedTab(pane); }
    void insertHTMLTopVisits(int pane) override { m_c.insertHTMLTopVisits(pane); }
    void loadBlankPage(int pane) override { m_c.webPanes().loadBlankPage(pane); }

    // The wrapper ignores the controller the delayed call hands back, because the work already
    // reaches what it needs through its own captures. The selector and the argument go to
    // afterDelay as given.
    void runAfterDelay(double delay, const std::string& selector, Value argument, std::function<void()> work) override
    {
        // The layout lives as long as the controller, which the delayed call checks.
        afterDelay(m_c, delay, selector, std::move(argument), [work = std::move(work)](LumorandeViewController&) { work(); });
    }

private:
    LumorandeViewController& m_c;
};

}

// The host is stored before the layout is built because the layout keeps a reference to it.
// webPanes() is asked here, so the panes must be obtainable before the layout is made.
std::unique_ptr<PaneLayout> LumorandeViewController::makePaneLayout()
{
    m_paneLayoutHost = std::make_unique<ControllerLayoutHost>(*this);
    return std::make_unique<PaneLayout>(webPanes(), device(), *m_paneLayoutHost);
}

void LumorandeViewController::bringPaneIntoSight(int number)
{
    // The panes put aside for the document alone come back for the page to be seen.
    if (documentEditor().scribelsVisible())
        documentEditor().hideScribels();
    // By this point the document's scribels are out of the way, so the layout moves only the
    // panes.
    paneLayout().bringPaneIntoSight(number);
}

// Only the scribels are hidden here. Unlike bringPaneIntoSight, it does not first check whether
// they are shown, and it moves no pane.
void LumorandeViewController::toggleBrowsersView()
{
    documentEditor().hideScribels();
}

// ======================================================================================
// The URL bar's place on the main screen (its operations handed to URLBar, and what the bar
// needs of the screen, its fields' editing included: the curtain, pane 1, the launcher's
// rows) and the New Tab page.
// ======================================================================================

namespace {

// The URL bar's view of the screen. Each answer is read from the controller's features when asked.
// urlBar() builds it and keeps it in m_urlBarHost.
class ScreenForURLBar final : public URLBarHost {
public:
    explicit ScreenForURLBar(LumorandeViewController& controller) : c(controller) { }

    void setCurrentPane(int number) override { c.webPanes().setCurrentLumorandeViewId(number); }
    // With no view yet, the width is 0.0.
    double screenWidth() const override { return c.view() ? c.view()->bounds().size.width : 0.0; }
    // Typing an address marks the launcher's field as typed into, hides the launcher if it is up,
    // and raises the curtain. endAddressTyping lowers the curtain and clears the flag, but it does
    // not bring the launcher back.
    void beginAddressTyping() override
    {
        c.launcher().setTypingInField(true);
        if (c.launcher().isLauncherVisible())
            c.launcher().hideLauncher(true);
        c.curtains().showCortain();
    }
    void endAddressTyping() override
    {
        c.curtains().hideCortain();
        c.launcher().setTypingInField(false);
    }
    // Leaving the offline page clears the load filter's offline HTML mark.
    void leaveOfflinePage() override { c.loadFilter().setOfflineHTML(false); }
    void stopQuietly(PaneState& state) override { browser::stopQuietly(state, c.paneWebDelegate()); }
    void askLoad(int number, const std::optional<net::URLRequest>& request) override { c.webPanes().askLoad(number, request); }
    // A feed is reported only for a pane in RSS mode; otherwise the result is nullopt. This lets
    // the bar tell a pane that shows no feed apart from one whose feed text is empty.
    std::optional<std::string> shownFeed(int number) const override
    {
        if (!c.readingList().isRSSActivated(number))
            return std::nullopt;
        return c.readingList().RSSfeeds(number);
    }
    void leaveFeedPage(int number) override { c.readingList().setRSSActivated(number, false); }

    bool isTypingInLauncherField() const override { return c.launcher().isTypingInField(); }
    void setTypingInLauncherField(bool typing) override { c.launcher().setTypingInField(typing); }
    void restoreAfterTyping() override { c.launcher().restoreAfterTyping(); }
    // Hides all six launcher rows and the launcher control, and shows only the launcher's URL
    // search input.
    void showOnlyLauncherSearch() override
    {
        auto& views = c.launcher().views();
        for (auto* row : { &views.bookmarksScrollView, &views.readLaterScrollView, &views.RSSScrollView, &views.scribelsScrollView,
                 &views.topScrollView, &views.searchScrollView })
            browser::setHidden(*row, true);
        browser::setHidden(views.launcherControl, true);
        browser::setHidden(views.launcherURLSearchInput, false);
    }
    void showCortain() override { c.curtains().showCortain(); }
    // Each part is changed only if it exists, so before the views are built a missing part is
    // passed over.
    void setScreenInteractive(bool interactive) override
    {
        if (c.paneLayout().views().browsersRootView)
            c.paneLayout().views().browsersRootView->setUserInteractionEnabled(interactive);
        if (c.toolBarSlides().mainToolBar())
            c.toolBarSlides().mainToolBar()->setUserInteractionEnabled(interactive);
    }
    void bringPaneIntoSight(int number) override { c.bringPaneIntoSight(number); }
    void expectOwnCommandLoad(int number, const std::string& address) override { c.pageCommands().expectOwnCommandLoad(number, address); }

private:
    LumorandeViewController& c;
};

}

// Built on first use: the host first, since the bar keeps a reference to it, then the bar with the
// panes and the device. Both are kept by the controller, and later calls return the same bar.
URLBar& LumorandeViewController::urlBar()
{
    if (!m_urlBar) {
        m_urlBarHost = std::make_unique<ScreenForURLBar>(*this);
        m_urlBar = std::make_unique<URLBar>(webPanes(), device(), *m_urlBarHost);
    }
    return *m_urlBar;
}

std::optional<net::URL> LumorandeViewController::addressForTypedText(const std::string& typed)
{
    return browser::typedAddress(typed);
}

std::string LumorandeViewController::searchPageAddress(const std::string& typed)
{
    return browser::searchPageAddress(typed);
}

// Pane number first shows its selected tab, then the new URL bar is shown.
void LumorandeViewController::newURL(int number)
{
    webPanes().showSelectedTab(number);
    urlBar().showNewURLBar();
}

// Only a web view that belongs to one of the panes has an address here; any other view gives
// nullopt.
std::optional<std::string> LumorandeViewController::baseurl(WebView& webView)
{
    if (!webPanes().paneNumberOf(webView))
        return std::nullopt;
    // The address the view committed to (moves within the document included): the page
    // itself is never asked, so its busy scripts cannot hold the person's click.
    auto shown = webView.request();
    // A view with no request, or one whose absolute address is empty, gives nullopt rather than an
    // empty string.
    if (!shown || shown->url().absoluteString().empty())
        return std::nullopt;
    return shown->url().absoluteString();
}

// Clears the launcher's typing flag, then checks the panes' own address fields in order from 1 to
// 3 and resigns the first one found editing. pane(n) is dereferenced without a check, so all three
// panes must exist.
void LumorandeViewController::hideKeyboard()
{
    launcher().setTypingInField(false);
    for (int n = 1; n <= 3; ++n) {
        auto& field = webPanes().pane(n)->views().URLSearchInput;
        if (field && field->isEditing()) {
            field->resignFirstResponder();
            // Only one field can be editing, so the search stops at the first.
            return;
        }
    }
}

// ---- The New Tab page ----

void LumorandeViewController::insertHTMLTopVisits(int number)
{
    // With no database, or no recorded visits, the pane is left as it is and nothing below runs.
    if (!dbManager)
        return;
    const std::vector<LumoItem> records = dbManager->getTabTopVisits();
    if (records.empty())
        return;

    const std::string html = browser::topSitesPage(records);
    log(format("HTML: %@", html));

    // An unknown pane number skips the page load, but the resize and the address field text below
    // still happen.
    if (PaneState* state = webPanes().pane(number)) {
        if (webPanes().views().browserBackButton)
            webPanes().views().browserBackButton->setEnabled(true);
        // The pane's feed and its RSS mode are dropped, so it is no longer treated as showing a
        // feed.
        state->forgetFeed();
        readingList().setRSSActivated(number, false);
        if (state->views().webView)
            state->views().webView->loadHTMLString_baseURL(html, net::URL::fileURL(Folders::documents(), true));
        // The loading mark and the top sites address are set even when the pane has no web view.
        state->startLoadingTopPage();
        state->setCurrentURL(browser::kTopSitesAddress);
    }
    // The panes are laid out again after the new page has been set up.
    paneLayout().resizeWebViews();
    // The address field shows the top sites address rather than the file base the HTML was loaded
    // with.
    if (urlBar().addressField())
        urlBar().addressField()->setText(browser::kTopSitesAddress);
}
