// The life cycle's and the session's operations as the controller names them, each handed
// to the session life cycle (SessionLifeCycle.h), and the screen it asks of; the URLs
// another program hands over, memory warnings, and the pop-up notifications every feature
// tells the user with.
//
// URLs from other programs are outside input. Only http and https addresses ever reach a
// pane; a handed-over file becomes a document only when it is a local text file of a
// listed kind and of reasonable size; a cloud store return is the cloud store session's
// to accept or ignore.

#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"
#include "mainscreen/SessionLifeCycle.h"
#include "mainscreen/ToastManager.h"

#include "cloudstore/CSSession.h"
#include "cloudstore/CloudStoreCommands.h"
#include "http/NetHTTPRequest.h"
#include "library/DbManager.h"
#include "library/LibrarySchema.h"
#include "sharing/SHRActivityIndicator.h"
#include "speech/PushToTalk.h"
#include "speech/avatar/MVMorphProject.h"
#include "utilities/FileHelper.h"
#include "utilities/HandedOverFile.h"
#include "utilities/Reachability.h"

#include "platform/foundation/Encoding.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"
#include "platform/net/WebAddress.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <array>

using namespace platform;
using library::LibraryTable;

namespace {

constexpr const char* kRegisteredScheme = "tellora4s";
constexpr const char* kRegisteredPrefix = "tellora4s://";
constexpr std::array<const char*, 6> kTextFileExtensions = { "txt", "text", "html", "htm", "md", "markdown" };
// Seconds between tries to save a document that a handed-over file waits for.
constexpr double kImportSaveRetry = 10.0;

bool isTextFileExtension(const std::string& extension)
{
    for (const char* listed : kTextFileExtensions) {
        if (extension == listed)
            return true;
    }
    return false;
}

constexpr double kWelcomeDelay = 3.0;
constexpr double kWelcomeAvatarTime = 10.0;
const char* const kBookmarksTable = library::tableName(LibraryTable::Bookmarks);

class ControllerSessionHost : public SessionLifeCycleHost {
public:
    explicit ControllerSessionHost(LumorandeViewController& controller) : m_c(controller) { }

    DbManager* sessionLibrary() override { return m_c.dbManager.get(); }
    FileHelper* sessionFiles() override { return m_c.fileHelper.get(); }
    void sessionSaveOpenDocument() override
    {
        RunLoop::main()->cancelPrevious(&m_c, "saveScribel", Value());
        m_c.documentEditor().saveScribel();
    }
    void sessionHideLauncher() override
    {
        if (m_c.launcher().isLauncherVisible())
            m_c.launcher().hideLauncher(false);
    }
    void sessionRemoveSessionIcon(int orderIndex) override { m_c.launcher().removeSessionIcon(orderIndex); }
    void sessionRecordScreen() override { m_c.recording().updateLumorandeDB(kBookmarksTable); }
    void sessionRefreshBookmarksRow() override { m_c.addIconsToScrollView(kBookmarksTable); }
    // The panes' pages and the open document.
    std::string sessionContents() override
    {
        std::string contents;
        for (int n = 1; n <= 3; ++n) {
            const PaneViews& paneViews = m_c.webPanes().pane(n)->views();
            auto request = paneViews.webView ? paneViews.webView->request() : std::nullopt;
            const ReadingList& reading = m_c.readingList();
            contents += (reading.isRSSActivated(n) ? reading.RSSfeeds(n)
                                : request          ? request->url().absoluteString()
                                                   : std::string())
                + "\n";
        }
        contents += std::to_string(m_c.documentEditor().openDocumentIndex());
        return contents;
    }
    bool sessionScreenBusy() override
    {
        // Keeping the session rebuilds the bookmarks row: not under icons being edited,
        // dragged or deleted, whose buttons would then belong to icons no longer shown.
        const Launcher& launcher = m_c.launcher();
        if (launcher.isTypingInField() || launcher.isEditingLauncher() || launcher.isDraggingIcon() || m_c.halo().isMenuVisible())
            return true;
        for (int n = 1; n <= 3; ++n) {
            if (auto& web = m_c.webPanes().pane(n)->views().webView; web && web->isLoading())
                return true;
        }
        return false;
    }
    void sessionPlaceAvatar() override
    {
        if (const auto& prj = m_c.readAloudFeature().prj()) {
            int x = LumorandeViewController::isPad() ? static_cast<int>(m_c.view()->frame().width() / 2) : 40;
            prj->addSubviewTo_x_y(m_c.view(), x, -600);
            prj->hideAvatar(true);
        }
    }
    void sessionOpenItem(int orderIndex, const std::string& type) override { m_c.didPressIconButton_type(orderIndex, type); }
    void sessionWelcomeLater() override
    {
        afterDelay(m_c, kWelcomeDelay, "firstTimeLaunchWelcome", [](LumorandeViewController& self) { self.firstTimeLaunchWelcome(); });
    }

    void lifeCycleMonitorNetwork(bool monitoring) override
    {
        if (monitoring)
            m_c.networkMonitor().startReachabilityMonitor();
        else
            m_c.networkMonitor().stopReachabilityMonitor();
    }
    void lifeCycleEnableDocumentReadAloud() override
    {
        if (m_c.documentEditor().readAloudButton())
            m_c.documentEditor().readAloudButton()->setEnabled(true);
    }
    void lifeCycleShowStopDownloading() override
    {
        if (const auto& stop = m_c.readAloudFeature().views().stopDownloadingMP3)
            stop->setHidden(false);
    }
    void lifeCycleWindDown() override
    {
        if (auto& web = m_c.webPanes().pane(3)->views().webView; web && web->isLoading())
            m_c.webPanes().stop_webView3();
        m_c.documentEditor().didPressMinimizeEditorScreenNoAnimation();
        m_c.documentEditor().setFullScreen(false);
    }

private:
    LumorandeViewController& m_c;
};

}

LumorandeViewController::~LumorandeViewController()
{
    RunLoop::main()->cancelPrevious(this);
    networkMonitor().stopReachabilityMonitor();
    // Its running export's download stops with it.
    m_readAloud.reset();
    releaseSubviews();
    if (dbManager)
        dbManager->closeDb();
}

std::unique_ptr<SessionLifeCycle> LumorandeViewController::makeSessionLifeCycle()
{
    return std::make_unique<SessionLifeCycle>(std::make_unique<ControllerSessionHost>(*this));
}

// ---- Life cycle ----

void LumorandeViewController::applicationWillEnterForeground()
{
    m_sessionLifeCycle->willEnterForeground();
}

void LumorandeViewController::applicationDidBecomeActive()
{
    applicationWillEnterForeground();
}

void LumorandeViewController::applicationWillResignActive()
{
    m_sessionLifeCycle->willResignActive();
}

void LumorandeViewController::applicationDidEnterBackground()
{
    applicationWillResignActive();
}

void LumorandeViewController::applicationWillTerminate()
{
    m_sessionLifeCycle->willTerminate();
}

// ---- Session ----

void LumorandeViewController::saveSession()
{
    m_sessionLifeCycle->saveSession();
}

void LumorandeViewController::checkpointSession()
{
    m_sessionLifeCycle->checkpointSession();
}

void LumorandeViewController::avatarAndLastSessionLaunch()
{
    m_sessionLifeCycle->launch();
}

void LumorandeViewController::firstTimeLaunchWelcome()
{
    // A reading the person started in the first seconds is theirs: the welcome would cut it
    // off and take its speech bar, and its late hiding would take the avatar they opened. So
    // is Talk held: while the welcome spoke, letting go of Talk would be ignored and the
    // recording would run on.
    if (m_readAloud->isSpeaking() || m_readAloud->isTTSPaused() || pushToTalk().isRecording() || pushToTalk().ASRinProgress()) {
        urlBar().updateURLTextField();
        return;
    }
    // Through the read-aloud's own hiding, which also ends the avatar's loop and gives the
    // read-aloud buttons back.
    afterDelay(*this, kWelcomeAvatarTime, "hideAvatar", [](LumorandeViewController& self) { self.readAloudFeature().hideAvatar(); });
    m_readAloud->makeRemoteTTS_lang(
        "Welcome to Tellora! Please, read this document if you want to learn how to use this App. Thank you!", std::string("EnglishUs"));
    urlBar().updateURLTextField();
}

// ---- Pop-up notifications ----

void LumorandeViewController::popupToastNotification_desc_displaytime(
    const std::string& title, const std::string& description, double displaytime)
{
    auto notification = ToastNotification::initWithTitle_description_image_displaytime_gview_context_delegate(title, description, nullptr,
        displaytime, view(), {}, std::weak_ptr<ToastNotificationDelegate>(sharedAs<LumorandeViewController>()));
    ToastManager::sharedManager().postNotification(notification);
}

void LumorandeViewController::noNetworkAlert(const std::string&)
{
    popupToastNotification_desc_displaytime(kTellAlertTitle, kNotConnectedText, 5.0);
}

// ---- URLs handed over ----

bool LumorandeViewController::handleOpenURL(const std::string& url)
{
    if (auto session = CSSession::sharedSession(); session && session->handleOpenURL(url)) {
        // Only the completion of a link the person started to upload the document uploads.
        if (auto completed = session->takeCompletedLink()) {
            platform::log("App linked successfully!");
            if (*completed == CSSession::AfterLink::UploadDocument) {
                SHRActivityIndicator::currentIndicator().displayActivity("Saving to CloudStore");
                cloudStoreCommands().uploadCurrentDocToCloudStore();
            }
        }
        return true;
    }

    // Other programs hand over addresses as the web writes them.
    auto parsed = net::parseWebAddress(url);
    if (!parsed) {
        platform::log("Ignoring a handed-over URL that is not a URL.");
        return true;
    }
    if (parsed->scheme() == kRegisteredScheme) {
        openRegisteredSchemeURL(*parsed);
        return true;
    }
    // Only local files are read; a web address that merely ends like a text file is a page.
    if (parsed->isFileURL() && isTextFileExtension(parsed->pathExtension())) {
        importHandedOverTextFile(*parsed);
        return true;
    }
    if (!parsed->isHTTPFamily()) {
        platform::log("Ignoring a handed-over URL that is not a web address.");
        return true;
    }
    webPanes().openURLInNewWindow(parsed->absoluteString());
    return true;
}

void LumorandeViewController::openRegisteredSchemeURL(const net::URL& url)
{
    auto pieces = text::components(url.absoluteString(), kRegisteredPrefix);
    if (pieces.size() < 2) {
        platform::log("Ignoring a tellora4s URL without an address.");
        return;
    }
    const std::string& rest = pieces[1];
    std::string address = text::hasPrefix(rest, "http://") || text::hasPrefix(rest, "https://") ? rest : format("http://%@", rest);
    auto target = net::parseWebAddress(address);
    if (!target || !target->isHTTPFamily()) {
        platform::log("Ignoring a tellora4s URL whose address is not a web address.");
        return;
    }
    webPanes().openURLInNewWindow(target->absoluteString());
}

void LumorandeViewController::importHandedOverTextFile(const net::URL& url)
{
    // Read on a worker, so a file that is no plain file, or a slow disk, never holds up the
    // screen; what is refused is said.
    const std::string title = path::deletingPathExtension(url.lastPathComponent());
    std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
    HandedOverFile::read(url.path(), kMaxHandedOverFileBytes, kHandedOverFileTimeLimit, weak, [weak, title](Result<Data> bytes) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!bytes.ok()) {
            platform::log(format("Error: %@", bytes.error()));
            if (bytes.error().domain() == HandedOverFile::kErrorDomain)
                self->popupToastNotification_desc_displaytime(kTellAlertTitle, bytes.error().localizedDescription(), 5.0);
            return;
        }
        auto contents = encoding::decodeDetectingEncoding(std::span<const std::uint8_t>(bytes.value().data(), bytes.value().size()));
        if (!contents.ok()) {
            platform::log(format("Error: %@", contents.error()));
            return;
        }
        self->importOnceTheOpenDocumentIsSaved(contents.value().first, title, false);
    });
}

void LumorandeViewController::importOnceTheOpenDocumentIsSaved(const std::string& documentText, const std::string& title, bool toldToWait)
{
    // The import takes the editor's place: a document whose last edit could not be saved
    // (a full disk) would lose that edit. The file waits, and is tried again, until the
    // document is saved.
    documentEditor().saveScribel();
    if (documentEditor().lastEditUnsaved()) {
        if (!toldToWait)
            popupToastNotification_desc_displaytime(
                kTellAlertTitle, title + " opens as soon as your document can be saved in the library.", 5.0);
        std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
        RunLoop::main()->performAfter(kImportSaveRetry, weak, "importOnceTheOpenDocumentIsSaved", Value(), [weak, documentText, title] {
            if (auto self = weak.lock())
                self->importOnceTheOpenDocumentIsSaved(documentText, title, true);
        });
        return;
    }
    if (!importDocument(documentText, title))
        platform::log("Error: the handed-over file could not be written to the library.");
    documentEditor().resizeTextEditor();
}

bool LumorandeViewController::importDocument(const std::string& documentText, const std::string& title)
{
    m_sessionLifeCycle->setBootingLumorande(false);
    // The new document and its text reach the library together, now: a run that ends
    // before its exit keeps the import, and never an empty document.
    const bool inTransaction = dbManager && dbManager->beginTransaction();
    createNewScribel();
    if (documentEditor().lastEditUnsaved()) {
        // The open document's text was refused after all: it keeps its place.
        if (inTransaction)
            dbManager->rollbackTransaction();
        return false;
    }
    documentEditor().showDocument(documentText, title);
    bool written = false;
    if (dbManager && documentEditor().documentWindow() && documentEditor().documentWindow()->tag() != kNoOpenDocumentTag) {
        LumoItem record = dbManager->getLumoRecordAt_tableName(
            static_cast<int>(documentEditor().documentWindow()->tag()), library::tableName(LibraryTable::Scribels));
        if (record.kType) {
            record.title = title;
            record.scribelContent = documentText;
            written = dbManager->updateScribelRecord(record);
        }
    }
    if (inTransaction) {
        if (written)
            dbManager->commitTransaction();
        else
            dbManager->rollbackTransaction();
    }
    return written;
}

// ---- Memory ----

void LumorandeViewController::didReceiveMemoryWarning()
{
    if (paneLayout().views().browsersRootView)
        paneLayout().views().browsersRootView->setUserInteractionEnabled(false);

    unsigned available = memoryAvailable();
    if (memoryMonitor().memoryMonitorEnabled())
        popupToastNotification_desc_displaytime("Memory Warning", format("%d ", available), 5.0);

    if (available < 2000u) {
        for (auto& state : webPanes().panes()) {
            if (state.views().logoGoogle)
                state.views().logoGoogle->setHidden(true);
        }
        PaneState* first = webPanes().pane(1);
        webPanes().delayedReset(1, first->views().webView ? first->views().webView->request() : std::nullopt);
        if (first->views().browserView && first->views().browserView->isHidden())
            webPanes().loadBlankPage(1);
        for (int n : { 2, 3 }) {
            PaneState* state = webPanes().pane(n);
            if (state->views().browserView && state->views().browserView->isHidden()) {
                if (state->views().title)
                    state->views().title->setHidden(true);
                webPanes().loadBlankPage(n);
            } else {
                webPanes().delayedReset(n, state->views().webView ? state->views().webView->request() : std::nullopt);
            }
        }
        releaseSubviews();
    }

    ViewController::didReceiveMemoryWarning();

    if (paneLayout().views().browsersRootView)
        paneLayout().views().browsersRootView->setUserInteractionEnabled(true);
}

void LumorandeViewController::setView(std::shared_ptr<View> newView)
{
    if (!newView) {
        platform::log("setView: releasing subviews");
        releaseSubviews();
    }
    ViewController::setView(std::move(newView));
}

void LumorandeViewController::viewDidUnload()
{
    networkMonitor().stopReachabilityMonitor();
    ViewController::viewDidUnload();
}

void LumorandeViewController::releaseSubviews()
{
    // The pane views and their root are kept by the view tree as well as here; giving up
    // and retaking the hold on them frees nothing, so there is nothing to do.
}
