// The URL bar's place on the main screen (its operations handed to URLBar, and what the bar
// needs of the screen), the New Tab page, and the routing of the main screen's text
// fields. The controller is the delegate of every text field of the main screen; this file
// routes their Return key and editing messages to the features that own the fields; the
// launcher moves out of the keyboard's way while one of its fields edits.

#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"

#include "browser/BrowserRules.h"
#include "browser/FindOnPage.h"
#include "browser/PageCommandGate.h"
#include "browser/PageTranslator.h"
#include "browser/PaneControls.h"
#include "browser/TopSitesPage.h"
#include "browser/URLBar.h"

#include "library/DbManager.h"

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
#include "platform/ui/WebView.h"

#include <algorithm>

using namespace platform;

namespace {

constexpr double kLauncherDownDelay = 0.1;

class ScreenForURLBar final : public URLBarHost {
public:
    explicit ScreenForURLBar(LumorandeViewController& controller) : c(controller) { }

    PaneState* pane(int number) override { return c.pane(number); }
    int currentPane() const override { return c.webPanes().currentPaneNumber(); }
    void setCurrentPane(int number) override { c.webPanes().setCurrentPaneNumber(number); }
    ReadingList& readingList() override { return c.readingList(); }
    bool isPad() const override { return LumorandeViewController::isPad(); }
    bool isLandscape() const override { return c.screenWindow().isLandscape(); }
    double screenWidth() const override { return c.view() ? c.view()->bounds().size.width : 0.0; }
    void beginAddressTyping() override
    {
        c.launcher().setTypingInField(true);
        if (c.launcher().isVisible())
            c.hideLauncher(true);
        c.showCortain();
    }
    void endAddressTyping() override
    {
        c.hideCortain();
        c.launcher().setTypingInField(false);
    }
    void leaveOfflinePage() override { c.loadFilter().setShowingOfflineCopy(false); }
    void closePaneFindBar(int number) override
    {
        c.closeSearchToolBar(c.findOnPage().views().closeSearchToolBar[static_cast<std::size_t>(number - 1)].get());
    }
    void stopQuietly(PaneState& state) override { browser::stopQuietly(c, state); }
    void reportToScreen(WebView& webView) override { webView.setDelegate(browser::webDelegate(c)); }
    void loadInPane(int number, const net::URLRequest& request) override { c.delayedReset(number, request); }
    void setPaneTranslated(int number, bool translated) override { c.pageTranslator().setTranslated(number, translated); }
    void setReaderActivated(int number, bool activated) override { c.readingList().setReaderActivated(number, activated); }

private:
    LumorandeViewController& c;
};

}

URLBar& LumorandeViewController::urlBar()
{
    if (!m_urlBar) {
        m_urlBarHost = std::make_unique<ScreenForURLBar>(*this);
        m_urlBar = std::make_unique<URLBar>(*m_urlBarHost);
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

// The pane whose own URL field this is, 0 for any other field.
static int paneOfURLField(LumorandeViewController& controller, const TextField& field)
{
    for (int n = 1; n <= 3; ++n) {
        if (controller.pane(n)->URLSearchInput.get() == &field)
            return n;
    }
    return 0;
}

// Whether the field is an icon's name in one of the launcher's rows.
static bool isIconName(LumorandeViewController& controller, const TextField& field)
{
    const auto& l = controller.launcher().views();
    for (auto* row : { &l.scribelsScrollView, &l.bookmarksScrollView, &l.RSSScrollView, &l.readLaterScrollView, &l.topScrollView,
             &l.searchScrollView, &l.historyScrollView }) {
        if (*row && field.isDescendantOfView(row->get()))
            return true;
    }
    return false;
}

static bool isIn(const TextField& field, const std::shared_ptr<ScrollView>& row)
{
    return row && field.isDescendantOfView(row.get());
}

// Once typing ends: the row of the selected segment comes back with the launcher's
// controls, and the screen behind the curtain answers again.
static void restoreScreenAfterTyping(LumorandeViewController& c)
{
    const int segment = c.launcher().views().launcherControl ? c.launcher().views().launcherControl->selectedSegmentIndex() : 0;
    const std::shared_ptr<ScrollView>* rows[] = { &c.launcher().views().bookmarksScrollView, &c.launcher().views().readLaterScrollView,
        &c.launcher().views().RSSScrollView, &c.launcher().views().topScrollView };
    if (segment >= 0 && segment < 4)
        browser::setHidden(*rows[segment], false);
    if (c.isPad())
        browser::setHidden(c.launcher().views().launcherURLSearchInput, false);
    browser::setHidden(c.launcher().views().closeIcon, false);
    browser::setHidden(c.launcher().views().resizeLauncherButton, false);
    if (c.toolBarSlides().mainToolBar())
        c.toolBarSlides().mainToolBar()->setUserInteractionEnabled(true);
    for (int n = 1; n <= 3; ++n) {
        if (auto& paneField = c.pane(n)->URLSearchInput)
            paneField->setUserInteractionEnabled(true);
    }
    if (c.paneLayout().views().browsersRootView)
        c.paneLayout().views().browsersRootView->setUserInteractionEnabled(true);
}

// The launcher moves up over a results row that replaces its library rows.
static void beginLauncherSearch(LumorandeViewController& c)
{
    c.launcher().setTypingInField(false);
    c.launcher().setSearching(true);
    c.moveUpLauncherSearchResults();
    for (auto* row : { &c.launcher().views().bookmarksScrollView, &c.launcher().views().readLaterScrollView,
             &c.launcher().views().RSSScrollView, &c.launcher().views().scribelsScrollView, &c.launcher().views().topScrollView })
        browser::setHidden(*row, true);
    browser::setHidden(c.launcher().views().searchScrollView, false);
}

// ---- Return key ----

std::optional<bool> LumorandeViewController::textFieldShouldReturn(TextField& field)
{
    launcher().setTypingInField(false);
    loadFilter().setShowingOfflineCopy(false);
    urlBar().noteReturnKey();

    std::string typed = text::trimWhitespaceAndNewlines(field.text());
    field.setText(typed);

    const bool isLauncherSearch = launcher().views().launcherURLSearchInput.get() == &field;
    const int ownPane = paneOfURLField(*this, field);
    if (browser::isSystemCommand(typed)) {
        // Commands typed into a pane's own field (or the launcher's) go through that
        // pane's load filter like any page's.
        int target = isLauncherSearch ? 1 : ownPane;
        PaneState* state = pane(target);
        auto url = net::URL::parse(typed);
        if (state && state->webView && url) {
            pageCommands().expectOwnCommandLoad(target, url->absoluteString());
            state->webView->loadRequest(net::URLRequest(*url));
        }
        return true;
    }
    if (isLauncherSearch)
        return true;
    if (findOnPage().isSharedField(field)) {
        findOnPage().cancelTyped(webPanes().currentPaneNumber(), field.text());
        findOnPage_keywords(webPanes().currentPaneNumber(), field.text());
        return true;
    }
    if (findOnPage().paneOfField(field)) {
        field.resignFirstResponder();
        return true;
    }

    const bool isURLBar = urlBar().addressField().get() == &field;
    const int number = webPanes().currentPaneNumber();
    if (isURLBar && field.isFirstResponder() && pane(number)) {
        if (urlBar().loadTypedText(typed) == URLBar::TypedText::Searched)
            return true;
    } else if (!isURLBar && &field != documentEditor().titleField().get() && ownPane == 0 && isIconName(*this, field)) {
        renameIconFromField(field);
    }

    launcher().setTypingInField(false);
    if (paneLayout().views().browsersRootView)
        paneLayout().views().browsersRootView->setUserInteractionEnabled(true);
    if (toolBarSlides().mainToolBar())
        toolBarSlides().mainToolBar()->setUserInteractionEnabled(true);
    field.resignFirstResponder();
    return true;
}

// ---- The bar and web search ----

void LumorandeViewController::trySearchGoogle()
{
    urlBar().trySearchGoogle();
}

void LumorandeViewController::searchBarSearchButtonClicked(SearchBar& searchBar)
{
    urlBar().searchBarSearchButtonClicked(searchBar);
}

void LumorandeViewController::showNewURLBar()
{
    urlBar().showNewURLBar();
}

void LumorandeViewController::newURL(int number)
{
    showSelectedTab(number);
    showNewURLBar();
}

void LumorandeViewController::hideURLKeyboard()
{
    urlBar().hideURLKeyboard();
}

void LumorandeViewController::updateURLTextField()
{
    urlBar().updateURLTextField();
}

std::optional<std::string> LumorandeViewController::baseurl(WebView& webView)
{
    if (!paneNumberOf(webView))
        return std::nullopt;
    std::string href = webView.stringByEvaluatingJavaScriptFromString("location.href");
    if (href.empty())
        return std::nullopt;
    return href;
}

void LumorandeViewController::hideKeyboard()
{
    launcher().setTypingInField(false);
    for (int n = 1; n <= 3; ++n) {
        auto& field = pane(n)->URLSearchInput;
        if (field && field->isEditing()) {
            field->resignFirstResponder();
            return;
        }
    }
}

// ---- The New Tab page ----

void LumorandeViewController::insertHTMLTopVisits(int number)
{
    if (!dbManager)
        return;
    const std::vector<LumoItem> records = dbManager->getTabTopVisits();
    if (records.empty())
        return;

    const std::string html = browser::topSitesPage(records);
    log(format("HTML: %@", html));

    if (PaneState* state = pane(number)) {
        if (webPanes().views().browserBackButton)
            webPanes().views().browserBackButton->setEnabled(true);
        state->isRSSable = false;
        readingList().setRSSActivated(number, false);
        if (state->webView)
            state->webView->loadHTMLString_baseURL(html, net::URL::fileURL(Folders::documents(), true));
        state->isLoadingTopPage = true;
        state->currentURL = browser::kTopSitesAddress;
    }
    resizeWebViews();
    if (urlBar().addressField())
        urlBar().addressField()->setText(browser::kTopSitesAddress);
}

// ---- Editing ----

std::optional<bool> LumorandeViewController::textFieldShouldBeginEditing(TextField& field)
{
    if (findOnPage().isSharedField(field)) {
        findOnPage().begin();
        return true;
    }
    if (isIn(field, launcher().views().topScrollView) || isIn(field, launcher().views().searchScrollView))
        return false;
    if (!isPad())
        return &field == documentEditor().titleField().get() || &field == urlBar().addressField().get()
            || &field == launcher().views().launcherURLSearchInput.get();
    return true;
}

void LumorandeViewController::textFieldDidBeginEditing(TextField& field)
{
    // The launcher's search is the same on every device: its results row shows as typed.
    if (&field == launcher().views().launcherURLSearchInput.get() && !launcher().isTypingInField()) {
        beginLauncherSearch(*this);
        return;
    }
    if (!isPad() || launcher().isTypingInField())
        return;
    launcher().setTypingInField(true);

    if (isIconName(*this, field)) {
        // The top-visits row's names never edit; the bookmarks and documents rows stay
        // where they are while the launcher fills the screen.
        if (isIn(field, launcher().views().topScrollView))
            return;
        const bool bigRow = isIn(field, launcher().views().bookmarksScrollView) || isIn(field, launcher().views().scribelsScrollView);
        if (!bigRow || !launcher().isMaximized())
            moveUpLauncherWithKeyboard();
        return;
    }
    if (int own = paneOfURLField(*this, field)) {
        if (field.text() == "about:blank")
            field.setText("");
        (void)own;
        return;
    }
    if (&field == documentEditor().titleField().get() || findOnPage().isSharedField(field) || findOnPage().paneOfField(field))
        return;

    // The URL bar: pane 1 stops and comes to rest, and the rest of the screen goes inert
    // behind the curtain while the address is typed.
    PaneState& first = *pane(1);
    browser::stopQuietly(*this, first);
    browser::showResting(first, 1);
    browser::setTitle(first, browser::evaluate(first, "document.title"));
    for (auto* row : { &launcher().views().bookmarksScrollView, &launcher().views().readLaterScrollView, &launcher().views().RSSScrollView,
             &launcher().views().scribelsScrollView, &launcher().views().topScrollView, &launcher().views().searchScrollView })
        browser::setHidden(*row, true);
    browser::setHidden(launcher().views().launcherControl, true);
    browser::setHidden(launcher().views().launcherURLSearchInput, false);
    if (toolBarSlides().mainToolBar())
        toolBarSlides().mainToolBar()->setUserInteractionEnabled(false);
    for (int n = 1; n <= 3; ++n) {
        if (auto& own = pane(n)->URLSearchInput)
            own->setUserInteractionEnabled(false);
    }
    if (paneLayout().views().browsersRootView)
        paneLayout().views().browsersRootView->setUserInteractionEnabled(false);
    showCortain();
}

std::optional<bool> LumorandeViewController::textFieldShouldEndEditing(TextField&)
{
    launcher().setTypingInField(false);
    return true;
}

void LumorandeViewController::textFieldDidEndEditing(TextField& field)
{
    launcher().setTypingInField(false);
    const int own = paneOfURLField(*this, field);
    // A name field left without Return gets its stored name back.
    const bool iconName = own == 0 && &field != launcher().views().launcherURLSearchInput.get() && isIconName(*this, field);
    if (!urlBar().takeReturnKeyPressed() && iconName)
        restoreIconNames(field);
    if (iconName && isPad()) {
        // Renamed or not, the launcher goes back down once the keyboard is away, also for a
        // name in a row without a table of its own (the history), where restoring does nothing.
        afterDelay(*this, kLauncherDownDelay, "moveDownLauncherDimissKeyboard",
            [](LumorandeViewController& self) { self.moveDownLauncherDimissKeyboard(); });
    }

    if (findOnPage().isSharedField(field)) {
        // The find bar goes and the page's marks with it.
        searchToolBarDone();
        return;
    }
    if (findOnPage().paneOfField(field))
        return;
    if (&field == launcher().views().launcherURLSearchInput.get()) {
        // The search ends with the launcher back down, its rows shown again; it stays open.
        browser::setHidden(launcher().views().noResultsLabel, true);
        moveDownLauncherDimissKeyboard();
        restoreScreenAfterTyping(*this);
        return;
    }
    if (PaneState* state = pane(own)) {
        browser::setTitle(*state, browser::evaluate(*state, "document.title"));
        if (field.text().empty() && state->webView && state->webView->request())
            field.setText(state->webView->request()->url().absoluteString());
        readingList().setRSSActivated(own, false);
        if (own == 1)
            webPanes().setCurrentPaneNumber(1);
    } else if (&field == documentEditor().titleField().get()) {
        field.resignFirstResponder();
        RunLoop::main()->cancelPrevious(this, "saveScribel", Value());
        saveScribel();
        return;
    }

    restoreScreenAfterTyping(*this);
    launcher().setTypingInField(false);
}

std::optional<bool> LumorandeViewController::textFieldShouldClear(TextField& field)
{
    if (findOnPage().isSharedField(field)) {
        findOnPage_keywords(webPanes().currentPaneNumber(), "");
        halo().clearSelectedWebText();
        return true;
    }
    if (int number = findOnPage().paneOfField(field)) {
        findOnPage_keywords(number, "");
        return true;
    }
    if (&field == launcher().views().launcherURLSearchInput.get() && launcher().views().searchScrollView) {
        auto results = launcher().views().searchScrollView->subviews();
        for (auto& icon : results)
            icon->removeFromSuperview();
    }
    return true;
}
