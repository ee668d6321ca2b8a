// The controller's side of the launcher (Launcher): its operations, opening a library item
// from its icon, adding the current page to the library, and recording the current state
// as a library item (LibraryRecording).

#include "mainscreen/LumorandeViewController.h"

#include "browser/PageTranslator.h"
#include "browser/PaneControls.h"
#include "library/DbManager.h"
#include "library/ItemFolders.h"
#include "library/LibrarySchema.h"
#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/Launcher.h"
#include "mainscreen/LibraryRecording.h"
#include "mainscreen/ThumbImageView.h"
#include "utilities/FileHelper.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"
#include "platform/net/WebAddress.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

using namespace platform;
using library::LibraryTable;

// ======================================================================================
// The screen the launcher asks of (its operations are its own: callers ask launcher()): the
// editor, the panes' toolbar, the curtain and the touches around the panel; and the pane
// entries that show it over a pane's side.
// ======================================================================================

namespace {

class ScreenForLauncher final : public LauncherAllRoles {
public:
    explicit ScreenForLauncher(LumorandeViewController& controller) : m_c(controller) { }

    View* launcherScreenView() override { return m_c.view().get(); }
    DbManager* launcherLibrary() override { return m_c.dbManager.get(); }
    bool launcherAppIsFinishing() const override { return m_c.sessionLifeCycle().isAppFinishing(); }
    bool launcherIsLandscape() const override { return m_c.screenWindow().isOrientationLandscape(); }
    void launcherLeaveOfflinePage() override { m_c.loadFilter().setOfflineHTML(false); }
    void launcherLoadTypedCommand(const std::string& command) override
    {
        PaneState* state = m_c.webPanes().pane(1);
        auto url = net::URL::parse(command);
        if (state && state->views().webView && url) {
            m_c.pageCommands().expectOwnCommandLoad(1, url->absoluteString());
            state->views().webView->loadRequest(net::URLRequest(*url));
        }
    }

    void launcherSaveOpenDocument() override
    {
        RunLoop::main()->cancelPrevious(&m_c, "saveScribel", Value());
        m_c.documentEditor().saveScribel();
    }
    void launcherEndDocumentTyping(bool includingTitle) override
    {
        if (m_c.documentEditor().textView())
            m_c.documentEditor().textView()->resignFirstResponder();
        if (includingTitle && m_c.documentEditor().titleField())
            m_c.documentEditor().titleField()->resignFirstResponder();
    }
    void launcherShowDocumentTitle() override
    {
        if (m_c.documentEditor().titleField())
            m_c.documentEditor().titleField()->setHidden(false);
    }
    void launcherShowCurtain() override { m_c.curtains().showCortain(); }
    void launcherHideCurtain() override { m_c.curtains().hideCortain(); }
    void launcherRemovePreviewIcon() override { m_c.websitesStrip().removeIcon(); }
    void launcherHidePanesToolbar() override { setPanesToolbarHidden(true); }
    // The sketch editor keeps the toolbar hidden while it draws.
    void launcherRestorePanesToolbar() override { setPanesToolbarHidden(m_c.sketch().isPaintingMode()); }
    void launcherSetScreenTouchesEnabled(bool enabled, bool mainOnly) override
    {
        if (m_c.toolBarSlides().mainToolBar())
            m_c.toolBarSlides().mainToolBar()->setUserInteractionEnabled(enabled);
        for (int n = 1; n <= 3 && !mainOnly; ++n) {
            if (auto& field = m_c.webPanes().pane(n)->views().URLSearchInput)
                field->setUserInteractionEnabled(enabled);
        }
        if (m_c.paneLayout().views().browsersRootView)
            m_c.paneLayout().views().browsersRootView->setUserInteractionEnabled(enabled);
    }

    std::optional<Rect> launcherFocusedPaneBar() override
    {
        PaneState* state = m_c.webPanes().pane(m_c.webPanes().currentLumorandeViewId());
        auto screen = m_c.view();
        if (!state || !state->views().browserView || state->views().browserView->isHidden() || !state->views().toolBar || !screen)
            return std::nullopt;
        return state->views().toolBar->convertRectToView(state->views().toolBar->bounds(), screen.get());
    }

    void launcherOpenItem(int orderIndex, const std::string& type) override { m_c.didPressIconButton_type(orderIndex, type); }

    long launcherOpenDocumentIndex() const override { return m_c.documentEditor().openDocumentIndex(); }
    void launcherSetOpenDocumentIndex(long index) override { m_c.documentEditor().setOpenDocumentIndex(index); }
    void launcherSetOpenDocumentTitle(const std::string& title) override
    {
        if (m_c.documentEditor().titleField())
            m_c.documentEditor().titleField()->setText(title);
    }
    void launcherOpenDocumentDeleted() override
    {
        m_c.documentEditor().clearDocument();
        launcherSetOpenDocumentIndex(LumorandeViewController::kNoOpenDocumentTag);
    }
    void launcherDocumentsEmptied() override
    {
        m_c.documentEditor().clearDocument();
        m_c.createNewScribel();
    }
    void launcherDeleteItemFolder(const std::string& folder) override
    {
        if (m_c.fileHelper)
            m_c.fileHelper->deleteFile(folder);
    }

private:
    void setPanesToolbarHidden(bool hidden)
    {
        if (m_c.webPanes().views().browsersMainToolbar)
            m_c.webPanes().views().browsersMainToolbar->setHidden(hidden);
    }

    LumorandeViewController& m_c;
};

}

void LumorandeViewController::makeLauncher()
{
    auto screen = std::make_unique<ScreenForLauncher>(*this);
    m_launcher = std::make_unique<Launcher>(screen->roles());
    m_launcherHost = std::move(screen);
}

// A step of construction a test follows.
void LumorandeViewController::addIconsToScrollView(const std::string& table)
{
    launcher().addIconsToScrollView(table);
}

void LumorandeViewController::toggleLauncher1()
{
    webPanes().showSelectedTab(1);
    launcher().toggleLauncher();
}

void LumorandeViewController::toggleLauncher2()
{
    webPanes().showSelectedTab(2);
    launcher().toggleLauncher();
}

void LumorandeViewController::toggleLauncher3()
{
    webPanes().showSelectedTab(3);
    launcher().toggleLauncher();
}

// ======================================================================================
// Opening a library item from its icon: a tap counts a visit and opens the record. A
// document goes into the editor; a bookmark's page, a feed's entries or a read-later copy
// are shown in a pane. A read-later copy is always opened from its files in the item
// folder, never from the live page, so it reads the same offline.
// ======================================================================================

namespace {

constexpr const char* kMissingCopyText = "The offline copy of this page is missing.";
constexpr const char* kNoAddressText = "This library item has no address to open.";

}

void LumorandeViewController::didPressIconButton_type(int orderIndex, const std::string& type)
{
    if (!networkMonitor().isConnected() && type != kTypeReadLater && type != kTypeScribel && !sessionLifeCycle().bootingLumorande()) {
        browser::setHidden(webPanes().pane(3)->views().browserView, true);
        noNetworkAlert();
        return;
    }
    if (launcher().isEditingLauncher() || type.empty())
        return;
    if (launcher().views().launcherURLSearchInput)
        launcher().views().launcherURLSearchInput->resignFirstResponder();
    if (launcher().closingIcon()) {
        platform::log("closing Scribel!!! try again");
        return;
    }
    loadFilter().setOfflineHTML(false);
    curtains().hideFrontalWhiteCortain();
    if (type == kTypeScribel && (documentEditor().openDocumentIndex() != kNoOpenDocumentTag || documentEditor().lastEditUnsaved())) {
        RunLoop::main()->cancelPrevious(this, "saveScribel", Value());
        // Text the library refused (a full disk) stays in the editor rather than give way.
        if (documentEditor().holdsUnsavedText())
            return;
    }
    showBrowsersContent_type_browserID(orderIndex, type, 1);
    if (sessionLifeCycle().bootingLumorande())
        return;
    // The page the item opened takes the typing, as F6 gives it. A document's text takes it
    // as the launcher goes, the caret at its start so that it shows from its top; the
    // document keeps the shape it opened in (a key bar would not fit a note).
    if (type != kTypeScribel && webPanes().pane(1) && webPanes().pane(1)->views().webView)
        webPanes().pane(1)->views().webView->becomeFirstResponder();
    launcher().hideLauncher(true);
    if (const auto& text = documentEditor().textView(); type == kTypeScribel && text) {
        text->setSelectedRange({ 0, 0 });
        screenWindow().giveTypingAsLaidOut([&text] { text->becomeFirstResponder(); });
    }
}

void LumorandeViewController::showBrowsersContent_type_browserID(int orderIndex, const std::string& type, int paneNumber)
{
    browser::setHidden(launcher().views().searchScrollView, true);
    if (launcher().closingIcon()) {
        platform::log("closing Scribel!!! try again");
        return;
    }
    const char* table = tableForRecordType(type);
    if (!dbManager || !table)
        return;
    LumoItem record = dbManager->getLumoRecordAt_tableName(orderIndex, table);
    // The session record that start-up opens is no visit of the user's.
    const bool countVisit = !(type == kTypeBookmark && sessionLifeCycle().bootingLumorande());
    if (countVisit && record.kType)
        dbManager->updateVisits_tableName(record, table);
    if (!record.kType)
        return;

    auto showDocument = [this](const LumoItem& document) {
        documentEditor().showDocument(document.scribelContent.value_or(std::string()), document.title.value_or(std::string()));
        documentEditor().setOpenDocumentIndex(document.orderIndex);
    };

    if (*record.kType != kTypeScribel && sessionLifeCycle().bootingLumorande()) {
        // Start-up: the session reopens its document; its pages are not loaded again.
        LumoItem document = dbManager->getLumoRecordAt_tableName(record.scribelIDLastSession, library::tableName(LibraryTable::Scribels));
        documentEditor().setScribelMaximized(document.scribelMaximized != 0);
        if (document.title) {
            showDocument(document);
            documentEditor().resizeTextEditor();
        }
        return;
    }

    if (*record.kType == kTypeScribel) {
        if (documentEditor().isFullScreen())
            documentEditor().didPressMinimizeEditorScreenNoAnimation();
        showDocument(record);
        documentEditor().showScribelWhenClosed();
        if (documentEditor().textView())
            documentEditor().textView()->setContentOffset(Point { 0, 0 }, true);
        if (documentEditor().documentWindow())
            Animation::transition(
                documentEditor().documentWindow(), 0.8, AnimationOptionCurveEaseIn | AnimationOptionTransitionCurlDown, [] {});
        return;
    }
    openLibraryRecordInPane(record, webPanes().pane(paneNumber) ? paneNumber : 1);
}

std::optional<net::URL> LumorandeViewController::offlineCopyURL(const LumoItem& record)
{
    // The copy is found by the record's own identifier; the stored offlineHTMLURL only
    // tells which of the two kinds of copy it is.
    const std::string identifier = record.kUUID.value_or(std::string());
    const bool pdf = record.offlineHTMLURL && record.offlineHTMLURL->ends_with("/doc.pdf");
    auto relative = library::offlineCopyPath(identifier, pdf ? library::OfflineCopy::PDF : library::OfflineCopy::HTML);
    if (!relative)
        return std::nullopt;
    auto path = Folders::guardedPath(Folders::documents(), *relative);
    if (!path.ok() || !FileManager::fileExists(path.value()))
        return std::nullopt;
    return net::URL::fileURL(path.value());
}

void LumorandeViewController::openLibraryRecordInPane(const LumoItem& record, int number)
{
    PaneState* state = webPanes().pane(number);
    if (!state)
        return;
    const std::string type = record.kType.value_or(std::string());
    const std::string address = record.url1.value_or(std::string());

    if (type == kTypeRSS) {
        if (address.empty()) {
            popupToastNotification_desc_displaytime(kTellAlertTitle, kNoAddressText, 5.0);
            return;
        }
        bringPaneIntoSight(number);
        webPanes().showSelectedTab(number);
        readingList().setRSSfeeds(number, address);
        readingList().readRSS(number);
        return;
    }

    std::optional<net::URL> target;
    if (type == kTypeReadLater) {
        target = offlineCopyURL(record);
        if (!target) {
            popupToastNotification_desc_displaytime(kTellAlertTitle, kMissingCopyText, 5.0);
            return;
        }
    } else {
        // A record keeps the address as it was given, as the web writes it.
        target = address.empty() ? std::nullopt : net::parseWebAddress(address);
        if (!target || !target->isHTTPFamily()) {
            popupToastNotification_desc_displaytime(kTellAlertTitle, kNoAddressText, 5.0);
            return;
        }
    }

    // The page opens where it is seen: a folded or closed pane comes up for it.
    bringPaneIntoSight(number);
    webPanes().showSelectedTab(number);
    const bool offline = type == kTypeReadLater;
    browser::stopQuietly(*state, paneWebDelegate());
    browser::showBusy(*state);
    readingList().setRSSActivated(number, false);
    pageTranslator().setTranslated(number, false);
    readingList().setReaderActivated(number, offline);
    loadFilter().setOfflineHTML(offline);
    state->forgetPageDetection();
    state->prepareForLoad(target->absoluteString());
    if (state->views().URLSearchInput)
        state->views().URLSearchInput->setText(offline ? address : target->absoluteString());
    webPanes().delayedReset(number, browser::pageRequest(*target));
}

// ======================================================================================
// Adding the current page to the library: a reader-mode page becomes a read-later copy, a
// feed a feed record and any other page a bookmark, each announced by a pop-up notice.
// ======================================================================================

namespace {
constexpr double kToolBarDelay = 0.2;
// A bookmark or feed is stored at once; the tool bar takes touches again after this (a
// read-later copy gives it back itself when the copy is made).
constexpr double kToolBarBackDelay = 1.5;
constexpr double kNoticeTime = 8.0;
}

void LumorandeViewController::addNewIcon()
{
    if (launcher().isLauncherVisible())
        return;
    const int number = webPanes().currentLumorandeViewId();
    PaneState* state = webPanes().pane(number);
    if (!state)
        return;
    if (text::hasPrefix(state->currentURL(), "lumorande://TopSites") && !readingList().isReaderActivated(number))
        return;

    afterDelay(*this, kToolBarDelay, "disableBrowsersMainToolBar",
        [](LumorandeViewController& self) { self.webPanes().disableBrowsersMainToolBar(); });

    if (readingList().isReaderActivated(number)) {
        if (state->views().activityInd)
            state->views().activityInd->startAnimating();
        if (state->views().title)
            state->views().title->setHidden(true);
        popupToastNotification_desc_displaytime(
            browser::paneNoticeTitle(number), "Current Web Page downloaded and added to your ReadLater Library", kNoticeTime);
        recording().updateLumorandeDB(library::tableName(LibraryTable::ReadLater));
        return;
    }
    if (readingList().isRSSActivated(number)) {
        popupToastNotification_desc_displaytime("Tellora Alert", "Current RSS Feed added to your favorites", kNoticeTime);
        recording().updateLumorandeDB(library::tableName(LibraryTable::RSS));
    } else {
        popupToastNotification_desc_displaytime("Tellora Alert", "Current Web Page added to your favorites", kNoticeTime);
        recording().updateLumorandeDB(library::tableName(LibraryTable::Bookmarks));
    }
    afterDelay(*this, kToolBarBackDelay, "enableBrowsersMainToolBar",
        [](LumorandeViewController& self) { self.webPanes().enableBrowsersMainToolBar(); });
}

void LumorandeViewController::addNewIcon1()
{
    webPanes().showSelectedTab(1);
    addNewIcon();
}

void LumorandeViewController::addNewIcon2()
{
    webPanes().showSelectedTab(2);
    addNewIcon();
}

void LumorandeViewController::addNewIcon3()
{
    webPanes().showSelectedTab(3);
    addNewIcon();
}

// ======================================================================================
// Library recording (mainscreen/LibraryRecording): the controller's operations forward to
// the feature, and the screen answers what the feature asks of the panes, the editor and
// read-aloud.
// ======================================================================================

namespace {

// The screen as the recording sees it. The controller owns the feature and this, so the
// reference never outlives the controller.
class ScreenForRecording final : public LibraryRecordingAllRoles {
public:
    explicit ScreenForRecording(LumorandeViewController& controller) : c(controller) { }

    DbManager* libraryStore() override { return c.dbManager.get(); }
    FileHelper* fileHelper() override { return c.fileHelper.get(); }

    std::shared_ptr<View> screenView() override { return c.view(); }
    std::shared_ptr<View> panesView() override { return c.paneLayout().views().browsersRootView; }
    bool isSavingSession() const override { return c.sessionLifeCycle().isAppFinishing(); }
    void hideCurtain() override { c.curtains().hideFrontalWhiteCortain(); }

    void reattachPageDelegates() override
    {
        for (int n = 1; n <= 3; ++n) {
            if (c.webPanes().pane(n)->views().webView)
                c.webPanes().pane(n)->views().webView->setDelegate(c.paneWebDelegate());
        }
    }

    bool isRSSActivated(int pane) const override { return c.readingList().isRSSActivated(pane); }
    std::string RSSfeeds(int pane) const override { return c.readingList().RSSfeeds(pane); }
    bool isReaderActivated(int pane) const override { return c.readingList().isReaderActivated(pane); }
    void saveReadLaterOffline(int pane) override { c.readingList().saveReadLaterOffline(pane); }

    bool isTriViewActivated() const override { return c.paneLayout().isTriViewActive(); }
    std::array<double, 3> paneOrigins() override { return c.paneLayout().paneOrigins(); }
    void setPaneOrigins(const std::array<double, 3>& origins) override { c.paneLayout().setPaneOrigins(origins); }
    void layOutPanesForCapture(int pane) override { c.paneLayout().layOutPanesForCapture(pane); }
    void resizeWebViews() override { c.paneLayout().resizeWebViews(); }

    std::shared_ptr<View> documentWindow() override { return c.documentEditor().documentWindow(); }
    long openDocumentTag() const override { return c.documentEditor().openDocumentIndex(); }
    std::string documentTitle() const override { return c.documentEditor().title(); }
    std::string documentText() const override { return c.documentEditor().text(); }
    bool isEditorFullScreen() const override { return c.documentEditor().isFullScreen(); }
    bool isDocumentMaximized() const override { return c.documentEditor().isscribelMaximized(); }
    void endDocumentTyping() override
    {
        if (c.documentEditor().textView())
            c.documentEditor().textView()->resignFirstResponder();
    }

    std::string readAloudLanguage() const override { return c.readAloudFeature().TTSLang(); }
    void setReadAloudLanguage(const std::string& language) override { c.readAloudFeature().setTTSLang(language); }

private:
    LumorandeViewController& c;
};

}

LibraryRecording& LumorandeViewController::recording()
{
    if (!m_recording) {
        m_recordingHost = std::make_unique<ScreenForRecording>(*this);
        m_recording = std::make_unique<LibraryRecording>(webPanes(), device(), m_recordingHost->roles(), launcher());
    }
    return *m_recording;
}
