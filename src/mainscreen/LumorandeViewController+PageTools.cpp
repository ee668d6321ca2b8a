// The controller's side of the tools a person uses on a page: find on page (FindOnPage),
// taps, swipes and look-ups (PageGestures, LookUps), and feeds, reader mode and read-later
// copies (ReadingList).

#include "mainscreen/LumorandeViewController.h"

#include "browser/CommandSheet.h"
#include "browser/FindOnPage.h"
#include "browser/LookUps.h"
#include "browser/PaneControls.h"
#include "library/LibrarySchema.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/PageGestures.h"
#include "speech/avatar/MVMorphProject.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/KeyboardNotifications.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

using namespace platform;

// ======================================================================================
// Find on page's place on the main screen: what the feature needs of the screen.
// ======================================================================================

namespace {

class ScreenForFinding final : public FindOnPageHost {
public:
    // Owned by the controller through m_findingHost, made in findOnPage.
    explicit ScreenForFinding(LumorandeViewController& controller) : c(controller) { }

    const std::string& utilitiesScript() const override { return c.inPageScripts().utilsJS(); }
    void endFindTyping() override
    {
        // Ending find typing both hides the curtain and clears the launcher's typing flag, so the
        // two never disagree afterwards.
        c.curtains().hideCortain();
        c.launcher().setTypingInField(false);
    }
    void resizeWebViews() override { c.paneLayout().resizeWebViews(); }
    bool isTypingInLauncherField() const override { return c.launcher().isTypingInField(); }
    void setTypingInLauncherField(bool typing) override { c.launcher().setTypingInField(typing); }
    // Leaving an offline page is recorded on the load filter by turning its offline-HTML flag off.
    void leaveOfflinePage() override { c.loadFilter().setOfflineHTML(false); }
    void clearSelectedWebText() override { c.halo().clearSelectedWebText(); }

private:
    LumorandeViewController& c;
};

}

FindOnPage& LumorandeViewController::findOnPage()
{
    if (!m_findOnPage) {
        // The host is made first because FindOnPage keeps a reference to *m_findingHost; both are
        // built once, on first use, and reused after that.
        m_findingHost = std::make_unique<ScreenForFinding>(*this);
        m_findOnPage = std::make_shared<FindOnPage>(webPanes(), device(), notices(), *m_findingHost);
    }
    return *m_findOnPage;
}

void LumorandeViewController::showFindOnPage()
{
    // The find field is seeded with the current web selection, the launcher is marked as typing,
    // and the bar is shown before the field takes focus, so the keyboard comes up for a visible
    // bar.
    const auto& field = findOnPage().views().findOnPage;
    if (field)
        field->setText(halo().selectedWebText());
    launcher().setTypingInField(true);
    const auto& bar = findOnPage().views().searchToolBar;
    if (bar)
        bar->setHidden(false);
    if (field)
        field->becomeFirstResponder();
    // When the keyboard takes no screen room, placeBarUnderPage is tried first; only if it returns
    // false does the code fall through to the fixed layout below.
    if (!KeyboardNotifications::takesScreenRoom()) {
        // The bar takes the foot of the current pane's page; a pane folded to its bar
        // unfolds first, so that the page searched and its marks are in sight. Where
        // the panes were is kept for the search's end.
        const int current = webPanes().currentLumorandeViewId();
        // Places are kept and the pane is brought into sight only for a current pane whose browser
        // view exists and is not hidden.
        if (PaneState* state = webPanes().pane(current); state && state->views().browserView && !state->views().browserView->isHidden()) {
            findOnPage().keepPanePlaces();
            bringPaneIntoSight(current);
        }
        if (findOnPage().placeBarUnderPage(current))
            return;
    }
    bool landscape = screenWindow().isOrientationLandscape();
    // The current pane rises to the top of the room the open document leaves, its page
    // reaching down to the find bar. Panes stacked above it stay where they are: raised
    // with it they would cover it. Every pane's place is kept for the search's end.
    const int current = webPanes().currentLumorandeViewId();
    // These two heights depend only on orientation; the top and the web view height below are
    // derived from them.
    const double pageHeight = landscape ? 266 : 608;
    // Where the document leaves too little room above the find bar, the page covers it.
    const double top = pageHeight - paneLayout().arrangementTop() >= 150 ? paneLayout().arrangementTop() : 0;
    // Worked case, portrait: with arrangementTop 400, 608 − 400 = 208 ≥ 150, so top is 400 and
    // webHeight 208. With arrangementTop 500 the room is 108 < 150, so top is 0 and webHeight 608.
    const double webHeight = pageHeight - top;
    findOnPage().keepPanePlaces();
    // Every frame change up to commitAnimations is animated together over 0.3 seconds.
    Animation::beginAnimations();
    Animation::setAnimationDuration(0.3);
    if (bar) {
        Rect frame = bar->frame();
        // On a pad only the bar's y changes; elsewhere its whole origin is set, with x forced to
        // 0.
        if (isPad())
            frame.origin.y = landscape ? 354 : 696;
        else
            frame.origin = landscape ? Point { 0, 95 } : Point { 0, 200 };
        bar->setFrame(frame);
    }
    // Only panes numbered at or above the current one move. With pane 2 current, moveToTop(1) does
    // nothing, so pane 1 keeps its place.
    auto moveToTop = [&](int number) {
        if (auto* p = webPanes().pane(number); p && p->views().browserView && number >= current) {
            Rect frame = p->views().browserView->frame();
            frame.origin.y = top;
            p->views().browserView->setFrame(frame);
        }
    };
    // Sets only the web view's height, to webHeight, leaving its origin alone.
    auto fitWebView = [&](int number) {
        if (auto* p = webPanes().pane(number); p && p->views().webView) {
            Rect frame = p->views().webView->frame();
            frame.size.height = webHeight;
            p->views().webView->setFrame(frame);
        }
    };
    // With pane 1 current all three panes rise and only pane 1's page is fitted. With pane 2
    // current, panes 2 and 3 rise and resizeWebViews sizes the pages. With pane 3 current only
    // pane 3 rises and is fitted.
    switch (current) {
    case 1:
        moveToTop(2);
        moveToTop(3);
        moveToTop(1);
        fitWebView(1);
        break;
    case 2:
        moveToTop(1);
        moveToTop(2);
        moveToTop(3);
        paneLayout().resizeWebViews();
        break;
    case 3:
        moveToTop(1);
        moveToTop(2);
        moveToTop(3);
        fitWebView(3);
        break;
    // Any other pane number moves no pane, though the bar has already been placed inside the
    // animation.
    default:
        break;
    }
    Animation::commitAnimations();
}

// ======================================================================================
// The screen the page gestures and the look-ups ask of. Main thread only.
// ======================================================================================

namespace {

// The screen in each of the parts the page gestures ask of it.
class ScreenForGestures final : public PageGesturesAllRoles {
public:
    // Kept alive by the controller in m_gesturesScreen, because PageGestures is given only its
    // roles.
    explicit ScreenForGestures(LumorandeViewController& controller) : m_c(controller) { }

    std::shared_ptr<View> mainView() override { return m_c.view(); }
    std::shared_ptr<View> panesArea() override { return m_c.paneLayout().views().browsersRootView; }
    std::shared_ptr<View> mainToolBar() override { return m_c.toolBarSlides().mainToolBar(); }
    std::shared_ptr<View> panesToolBar() override { return m_c.webPanes().views().browsersMainToolbar; }
    bool isLandscapeLeft() const override { return m_c.screenWindow().isOrientationLandscapeLeft(); }
    bool isUpsideDown() const override { return m_c.screenWindow().isOrientationUpDown(); }

    void setCurrentPane(int pane) override { m_c.webPanes().setCurrentLumorandeViewId(pane); }
    void showSelectedTab(int pane) override { m_c.webPanes().showSelectedTab(pane); }
    void showCurrentPaneNumber() override { m_c.webPanes().showCurrentPaneNumber(); }
    bool isFeedShown(int pane) const override { return m_c.readingList().isRSSActivated(pane); }
    const std::string& utilitiesScript() const override { return m_c.inPageScripts().utilsJS(); }

    double availableHeight() const override { return m_c.paneLayout().availableHeight(); }
    void resizeWebViews() override { m_c.paneLayout().resizeWebViews(); }
    void dragPanes(Point point) override { m_c.paneLayout().dragBrowsersView(point); }
    void restartPane(int pane, const std::optional<net::URLRequest>& request) override { m_c.webPanes().delayedReset(pane, request); }
    // Free memory comes from the controller's static memoryAvailable.
    unsigned freeMemoryKiB() const override { return LumorandeViewController::memoryAvailable(); }
    void slideMainToolBar() override { m_c.toolBarSlides().slideMainToolBar(); }
    void showLateralToolBar() override { m_c.toolBarSlides().showLateralToolBar(); }

    bool isHaloMenuVisible() const override { return m_c.halo().isMenuVisible(); }
    void openLinkMenu(Point at, LinkMenuItems items) override
    {
        Halo& halo = m_c.halo();
        // The halo is marked visible before the menu controller is checked. The menu's view is
        // then laid on the controller's view, when that exists, and the link menu opens at the
        // point with the image, PDF and talkable flags.
        halo.setMenuVisible(true);
        const auto& menu = halo.haloMenuVC();
        if (!menu)
            return;
        if (auto screen = m_c.view())
            screen->addSubview(menu->view());
        menu->displayLumorandeContextImageLinkMenu_hasImage_hasPDF_isTalkable(at, items.hasImage, items.hasPDF, items.isTalkable);
    }
    void setContextualSheetVisible(bool visible) override { m_c.halo().setContextualSheetVisible(visible); }
    std::function<void(const CommandSheet&, int)> sheetCommandHandler() override { return m_c.sheetActions().handler(); }
    bool isDocumentBarTapped() const override { return m_c.halo().scribelToolBarTapped(); }
    bool isAboutPanelVisible() const override { return m_c.halo().isAboutLumorandeViewVisible(); }
    void closeAboutPanel() override { m_c.halo().closeAboutScreen(); }

    void setSelectedWebText(std::string text) override { m_c.halo().setSelectedWebText(std::move(text)); }
    void clearSelectedWebText() override { m_c.halo().clearSelectedWebText(); }
    void setNSelectedWebWords(int parts) override { m_c.halo().setNSelectedWebWords(parts); }
    void setSelectedWebTagsString(std::string tags) override { m_c.halo().setSelectedWebTagsString(std::move(tags)); }

    bool isEditingMail() const override { return m_c.sharing().isEditingMail(); }
    bool isLauncherVisible() const override { return m_c.launcher().isLauncherVisible(); }
    bool isTypingInLauncher() const override { return m_c.launcher().isTypingInField(); }
    bool isTypingInScreenField() const override
    {
        // True when the address field has focus, when the search field is editing, or when the
        // document's title field has focus.
        return (m_c.urlBar().addressField() && m_c.urlBar().addressField()->isFirstResponder()) || m_c.urlBar().isSearchFieldEditing()
            || (m_c.documentEditor().titleField() && m_c.documentEditor().titleField()->isFirstResponder());
    }
    bool isTapCurtainShown() const override { return m_c.curtains().isTapCurtainShown(); }
    void hideAddressBar() override
    {
        // Hides the bar and drops the field's focus, each step only for the view that exists.
        if (m_c.urlBar().addressBar())
            m_c.urlBar().addressBar()->setHidden(true);
        if (m_c.urlBar().addressField())
            m_c.urlBar().addressField()->resignFirstResponder();
    }
    void showSavedDocuments() override { m_c.launcher().showSavedDocuments(); }

    bool isEditingDocument() const override { return m_c.documentEditor().isEditing(); }
    std::shared_ptr<View> documentView() override { return m_c.documentEditor().documentWindow(); }
    void resizeTextEditor() override { m_c.documentEditor().resizeTextEditor(); }
    void showDocumentCounts() override { m_c.documentEditor().refreshCounters(); }
    std::string documentSelectionForMenu() override { return m_c.documentEditor().selectionForMenu(); }

    bool isAvatarDraggedAt(Point point) const override
    {
        // False when there is no avatar project.
        const auto& avatar = m_c.readAloudFeature().prj();
        return avatar && avatar->isAvatarDragging(point);
    }
    // A paused reading still counts as reading, so gestures treat a paused voice like a speaking
    // one.
    bool isReading() const override { return m_c.readAloudFeature().isSpeaking() || m_c.readAloudFeature().isTTSPaused(); }
    void pauseReadAloud() override { m_c.readAloudFeature().pauseTTS(); }
    bool isGeneratingMP3() const override { return m_c.readAloudFeature().isGeneratingMP3(); }

private:
    LumorandeViewController& m_c;
};

class LookUpsScreen : public LookUpsHost {
public:
    // Unlike the other screens, this one is owned by LookUps itself, which makeLookUps passes it
    // to.
    explicit LookUpsScreen(LumorandeViewController& controller) : m_c(controller) { }

    std::string selectedWebText() const override { return m_c.halo().selectedWebText(); }
    void clearSelectedWebText() override { m_c.halo().clearSelectedWebText(); }
    std::string readAloudLanguage() const override { return m_c.readAloudFeature().TTSLang(); }

    bool isEditingDocument() const override { return m_c.documentEditor().isEditing(); }
    void endDocumentTyping() override
    {
        if (m_c.documentEditor().textView())
            m_c.documentEditor().textView()->resignFirstResponder();
    }
    void setCurrentPane(int pane) override { m_c.webPanes().setCurrentLumorandeViewId(pane); }
    void showPaneIfHidden(int number) override
    {
        const PaneViews& target = m_c.webPanes().pane(number)->views();
        // Toggles only a hidden browser view, so a pane already shown is left as it is.
        if (target.browserView && target.browserView->isHidden())
            m_c.paneLayout().toggleBrowserView(number);
    }
    void showContextToolBar() override { m_c.paneLayout().contextToolBarAnimation(); }
    void prepareLookUpPane(int number, const std::string& address) override
    {
        // Readies the pane for a look-up. The stop button shows, the other browser buttons hide,
        // the spinner and network activity start, and the title and halo menu button hide. The
        // pane's current load is then stopped quietly, its state is prepared for the address, and
        // its current URL goes into history.
        PaneState& pane = *m_c.webPanes().pane(number);
        browser::setHidden(pane.views().webStop, false);
        m_c.webPanes().hideBrowserButtons(number);
        if (pane.views().activityInd)
            pane.views().activityInd->startAnimating();
        browser::setNetworkActivity(true);
        browser::setHidden(pane.views().title, true);
        browser::setHidden(pane.views().haloBrowserMenuButton, true);
        browser::stopQuietly(pane, m_c.paneWebDelegate());
        pane.prepareForLoad(address);
        m_c.webPanes().addCurrentURLToHistory(number);
    }
    void loadInPlace(int number, const std::optional<net::URLRequest>& request) override
    {
        // Loads straight into the web view only when there is both a request and a web view;
        // startPaneLoad goes through the delayed reset instead.
        if (request && m_c.webPanes().pane(number)->views().webView)
            m_c.webPanes().pane(number)->views().webView->loadRequest(*request);
    }
    void startPaneLoad(int number, const std::optional<net::URLRequest>& request) override { m_c.webPanes().delayedReset(number, request); }

private:
    LumorandeViewController& m_c;
};

}

std::unique_ptr<PageGestures> LumorandeViewController::makePageGestures()
{
    auto screen = std::make_shared<ScreenForGestures>(*this);
    m_gesturesScreen = screen;
    // Same ownership split as the other screens: the controller keeps the screen and the caller
    // owns PageGestures.
    return std::make_unique<PageGestures>(webPanes(), device(), screen->roles());
}

std::unique_ptr<LookUps> LumorandeViewController::makeLookUps()
{
    // The screen's unique_ptr is handed over, so LookUps owns its host and no controller field
    // keeps it.
    return std::make_unique<LookUps>(webPanes(), device(), notices(), std::make_unique<LookUpsScreen>(*this));
}

// MARK: Page gestures: the controller answers the menu's question as the responder; the web
// views' secondary clicks reach them through the panes' delegate (+PageLoading.cpp);
// everything else asks pageGestures().

bool LumorandeViewController::canPerformAction_withSender(const std::string& action, Responder*)
{
    // m_pageGestures is dereferenced without a check, so it must have been made before the
    // responder is asked.
    return m_pageGestures->canPerformAction(action);
}

void LumorandeViewController::threeTaps()
{
    // A triple tap only writes a log line.
    platform::log("Triple tap");
}

// MARK: Look-ups

void LumorandeViewController::lookUpSelectedWebText(const std::string& site, const char* pathFormat, bool clearsSelection)
{
    // Site, path format and the clear-selection flag pass unchanged to the look-ups, which build
    // the address and do the look-up.
    m_lookUps->lookUpSelectedWebText(site, pathFormat, clearsSelection);
}

// ======================================================================================
// The reading feature's place on the main screen: the operations of feed pages, reader
// mode and read-later copies handed to the ReadingList, and what the list needs of the
// screen.
// ======================================================================================

namespace {

// The window and the notices come from the panes' own view of the screen (makeWebPanes).
class ScreenForReading final : public ReadingListAllRoles {
public:
    // Kept in m_readingHost once readingList() has built the ReadingList.
    explicit ScreenForReading(LumorandeViewController& controller) : c(controller) { }

    void addCurrentURLToHistory(int number) override { c.webPanes().addCurrentURLToHistory(number); }
    void reloadPane(int number) override { c.webPanes().reload_webView(number); }
    void reattachWebViews() override
    {
        // Walks panes 1 to 3 and points each existing web view back at the panes' shared delegate,
        // skipping panes without a web view.
        for (int n = 1; n <= 3; ++n) {
            if (c.webPanes().pane(n)->views().webView)
                c.webPanes().pane(n)->views().webView->setDelegate(c.paneWebDelegate());
        }
    }

    std::shared_ptr<Button> readerButton() override { return c.webPanes().views().readerButton; }
    std::shared_ptr<Button> feedButton() override { return c.webPanes().views().RSSButton; }
    std::shared_ptr<Button> readAloudButton() override { return c.webPanes().views().readAloudButton; }
    void animateButton(Button& button) override { c.pageGestures().showButtonAnimation(button); }
    void enableBrowsersMainToolBar() override { c.webPanes().enableBrowsersMainToolBar(); }

    void awaitReaderCompletion(int number, int completion) override
    {
        c.pageCommands().awaitCompletion(number, browser::PageCommandKind::ReaderFinished, completion);
    }
    void readAloudPaneThree() override { c.readAloudFeature().readAloud3(); }
    std::string readAloudLanguage() const override { return c.readAloudFeature().TTSLang(); }

    void resizeWebViews() override { c.paneLayout().resizeWebViews(); }
    double availableHeight() const override { return c.paneLayout().availableHeight(); }
    // Three origins, one for each pane; paired with setPaneOrigins so a layout changed for capture
    // can be put back.
    std::array<double, 3> paneOrigins() override { return c.paneLayout().paneOrigins(); }
    void setPaneOrigins(const std::array<double, 3>& origins) override { c.paneLayout().setPaneOrigins(origins); }
    void layOutPanesForCapture(int number) override { c.paneLayout().layOutPanesForCapture(number); }
    void hideFrontalWhiteCortain() override { c.curtains().hideFrontalWhiteCortain(); }

    void endDocumentTyping() override
    {
        if (c.documentEditor().isEditing())
            c.hideKeyboard();
    }
    bool isDocumentMaximized() const override { return c.documentEditor().isscribelMaximized(); }
    long openDocumentTag() const override { return c.documentEditor().openDocumentIndex(); }

    // Raw pointers into controller-owned objects; the list uses them but does not own them.
    DbManager* dbManager() override { return c.dbManager.get(); }
    FileHelper* fileHelper() override { return c.fileHelper.get(); }
    std::shared_ptr<Image> pagePicture(const std::string& faviconHost, const std::string& identifier) override
    {
        // Returns nullptr when there is no browsers root view; otherwise the recording takes a
        // picture of that view, filed under the read-later table's name.
        return c.paneLayout().views().browsersRootView ? c.recording().recordIconPicture(
                   *c.paneLayout().views().browsersRootView, faviconHost, identifier, library::tableName(library::LibraryTable::ReadLater))
                                                       : nullptr;
    }
    bool saveImageBackup_name(const Image& image, const std::string& relativePath) override
    {
        return LibraryRecording::saveImageBackup_name(image, relativePath);
    }
    // Shows the new-record icon for the table, always with false as the second argument.
    void showNewRecordIcon(const std::string& table) override { c.recording().showNewRecordIcon(table, false); }
    void openLibraryRecordInPane(const LumoItem& record, int number) override { c.openLibraryRecordInPane(record, number); }

private:
    LumorandeViewController& c;
};

}

ReadingList& LumorandeViewController::readingList()
{
    if (!m_readingList) {
        // Built once, on first use. The translation screen's ordering applies here as well: the
        // ReadingList is made from the screen's roles before the screen moves into m_readingHost,
        // and m_webPanesHost must already be set.
        auto screen = std::make_unique<ScreenForReading>(*this);
        m_readingList = std::make_shared<ReadingList>(webPanes(), screen->roles(*m_webPanesHost), m_inPageScripts);
        m_readingHost = std::move(screen);
    }
    return *m_readingList;
}
