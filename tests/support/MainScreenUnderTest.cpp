/*
 * Test harness around the main screen's view controller, which it holds in shared ownership. Two
 * constructors make a fresh controller, register the interface definitions and then ask for its
 * view, so the view is loaded and construction has run before the constructor returns; the third
 * takes over the controller that a launched delegate already holds. Every other method either
 * forwards to the controller or one of its features, or works on the main run loop using the
 * controller as the target.
 */
#include "support/MainScreenUnderTest.h"

#include "mainscreen/LumorandeViewController.h"

#include "browser/CommandSheet.h"
#include "browser/PageTranslator.h"
#include "browser/PaneState.h"
#include "library/DbManager.h"
#include "mainscreen/ControllerOutlets.h"
#include "mainscreen/LumorandeAppDelegate.h"
#include "mainscreen/MainInterface.h"
#include "views/PVPopoverController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

namespace testsupport {

namespace {

// Construction's two steps whose order matters are virtual so that this can follow them.
class StepFollowingController : public LumorandeViewController {
public:
    // Keeps only a reference to the caller's vector, so that vector must outlive the controller;
    // every step is pushed into it while the controller is being built.
    explicit StepFollowingController(std::vector<std::string>& steps) : m_steps(steps) { }

    // The entry is written before the base class builds the row, so entries appear in call order.
    // During boot, table "bookmarks_table" gives "row bookmarks_table while booting"; otherwise
    // just "row bookmarks_table".
    void addIconsToScrollView(const std::string& table) override
    {
        m_steps.push_back("row " + table + (sessionLifeCycle().bootingLumorande() ? " while booting" : ""));
        LumorandeViewController::addIconsToScrollView(table);
    }
    void avatarAndLastSessionLaunch() override
    {
        // The suffix is added only when dbManager exists and is open, tested before the base
        // restore runs. A null dbManager gives plain "restore".
        m_steps.push_back(std::string("restore") + (dbManager && dbManager->isOpen() ? " with the library open" : ""));
        LumorandeViewController::avatarAndLastSessionLaunch();
    }

private:
    // Not owned; it refers to the vector passed to the constructor.
    std::vector<std::string>& m_steps;
};

}

MainScreenUnderTest::MainScreenUnderTest(std::vector<std::string>& constructionSteps)
    : m_controller(std::make_shared<StepFollowingController>(constructionSteps))
{
    // Registration comes first; the view() call below loads the view and so runs construction,
    // whose steps StepFollowingController records.
    mainscreen::registerInterfaces();
    m_controller->view();
}

MainScreenUnderTest::MainScreenUnderTest() : m_controller(std::make_shared<LumorandeViewController>())
{
    mainscreen::registerInterfaces();
    m_controller->view();
}

// Neither registers interfaces nor loads the view; the launched application's controller is shared
// as it is.
MainScreenUnderTest::MainScreenUnderTest(LumorandeAppDelegate& launched) : m_controller(launched.viewController())
{
}

MainScreenUnderTest::~MainScreenUnderTest() = default;

std::shared_ptr<platform::View> MainScreenUnderTest::view() const
{
    return m_controller->view();
}

std::shared_ptr<platform::ViewController> MainScreenUnderTest::presentedScreen() const
{
    return m_controller->modalViewController();
}

void MainScreenUnderTest::dismissPresentedScreen()
{
    m_controller->dismissModalViewControllerAnimated(false);
}

std::shared_ptr<platform::View> MainScreenUnderTest::tapCurtain() const
{
    return m_controller->curtains().tapCurtain();
}

std::shared_ptr<platform::View> MainScreenUnderTest::frontCurtain() const
{
    return m_controller->curtains().frontalCurtain();
}

std::shared_ptr<platform::AdBanner> MainScreenUnderTest::banner() const
{
    return m_controller->adBannerSlot().banner();
}

std::shared_ptr<platform::View> MainScreenUnderTest::panesArea() const
{
    return m_controller->paneLayout().views().browsersRootView;
}

std::shared_ptr<platform::View> MainScreenUnderTest::mainToolBar() const
{
    return m_controller->toolBarSlides().mainToolBar();
}

std::shared_ptr<platform::View> MainScreenUnderTest::browserButtons() const
{
    return m_controller->webPanes().views().browsersMainToolbar;
}

bool MainScreenUnderTest::areBrowserButtonsShown() const
{
    // Dereferences the toolbar view, so it must exist. "Shown" here means only that its hidden
    // flag is off.
    return !m_controller->webPanes().views().browsersMainToolbar->isHidden();
}

double MainScreenUnderTest::availableHeight() const
{
    return m_controller->paneLayout().availableHeight();
}

std::size_t MainScreenUnderTest::delayedCallsPending() const
{
    // Counts only the delayed calls whose target is the controller pointer.
    return platform::RunLoop::main()->pendingDelayedCalls(m_controller.get());
}

std::shared_ptr<platform::Responder> MainScreenUnderTest::outlet(const std::string& name) const
{
    return mainscreen::controllerOutlet(*m_controller, name);
}

bool MainScreenUnderTest::hasAction(const std::string& name) const
{
    // True when actionNamed returns something that converts to true.
    return static_cast<bool>(m_controller->actionNamed(name));
}

std::vector<std::string> MainScreenUnderTest::actionNames() const
{
    return mainscreen::controllerActionNames(*m_controller);
}

bool MainScreenUnderTest::acceptsOutlet(const std::string& name)
{
    // An empty interface object binds nothing, so the result only says whether the controller
    // takes an outlet of this name.
    return m_controller->setOutlet(name, platform::InterfaceObject {});
}

std::function<void(const CommandSheet&, int)> MainScreenUnderTest::sheetCommandHandler() const
{
    return m_controller->sheetActions().handler();
}

void MainScreenUnderTest::loadInPane(int pane, const std::string& address)
{
    // The parsed URL is dereferenced without a check, so the address must parse. The load goes
    // through webPanes' delayedReset rather than being started directly.
    m_controller->webPanes().delayedReset(pane, platform::net::URLRequest(*platform::net::URL::parse(address)));
}

std::shared_ptr<platform::View> MainScreenUnderTest::paneView(int pane) const
{
    // pane(pane) is dereferenced, so the number must name an existing pane; the same holds for
    // paneWebView and postPageMessage.
    return m_controller->webPanes().pane(pane)->views().browserView;
}

std::shared_ptr<platform::WebView> MainScreenUnderTest::paneWebView(int pane) const
{
    return m_controller->webPanes().pane(pane)->views().webView;
}

bool MainScreenUnderTest::isPaneTranslated(int pane) const
{
    return m_controller->pageTranslator().isTranslated(pane);
}

void MainScreenUnderTest::showReaderCopyInPane(int pane, const std::string& title, const std::string& fileAddress)
{
    // The pane is made current before its state is changed; the title and reader flag are set
    // before the URL, which is set last.
    m_controller->webPanes().setCurrentLumorandeViewId(pane);
    PaneState& shown = *m_controller->webPanes().pane(pane);
    shown.views().title->setText(title);
    m_controller->readingList().setReaderActivated(pane, true);
    shown.setCurrentURL(fileAddress);
}

CloudStoreCommands& MainScreenUnderTest::cloudStoreCommands() const
{
    return m_controller->cloudStoreCommands();
}

DocumentEditor& MainScreenUnderTest::documentEditor() const
{
    return m_controller->documentEditor();
}

Halo& MainScreenUnderTest::halo() const
{
    return m_controller->halo();
}

Launcher& MainScreenUnderTest::launcher() const
{
    return m_controller->launcher();
}

LibraryRecording& MainScreenUnderTest::libraryRecording() const
{
    return m_controller->recording();
}

LoadFilter& MainScreenUnderTest::loadFilter() const
{
    return m_controller->loadFilter();
}

NetworkMonitor& MainScreenUnderTest::networkMonitor() const
{
    return m_controller->networkMonitor();
}

Popovers& MainScreenUnderTest::popovers() const
{
    return m_controller->popovers();
}

std::shared_ptr<PVPopoverControllerDelegate> MainScreenUnderTest::popoverDelegate() const
{
    // The controller itself acts as the popover delegate; the shared pointer converts to the base
    // class.
    return m_controller;
}

PushToTalk& MainScreenUnderTest::pushToTalk() const
{
    return m_controller->pushToTalk();
}

ReadAloud& MainScreenUnderTest::readAloud() const
{
    return m_controller->readAloudFeature();
}

ScreenWindow& MainScreenUnderTest::screenWindow() const
{
    return m_controller->screenWindow();
}

SessionLifeCycle& MainScreenUnderTest::sessionLifeCycle() const
{
    return m_controller->sessionLifeCycle();
}

Sharing& MainScreenUnderTest::sharing() const
{
    return m_controller->sharing();
}

Sketch& MainScreenUnderTest::sketch() const
{
    return m_controller->sketch();
}

TextStylePicking& MainScreenUnderTest::textStylePicking() const
{
    return m_controller->textStylePicking();
}

ToolBarSlides& MainScreenUnderTest::toolBarSlides() const
{
    return m_controller->toolBarSlides();
}

DbManager& MainScreenUnderTest::library() const
{
    // Dereferences dbManager, which can be null (see the check in StepFollowingController), so the
    // library must exist before this is called.
    return *m_controller->dbManager;
}

CommandSheetActions& MainScreenUnderTest::commandSheetActions() const
{
    return m_controller->sheetActions();
}

PageCommands& MainScreenUnderTest::pageCommands() const
{
    return m_controller->pageCommands();
}

ReadingList& MainScreenUnderTest::readingList() const
{
    return m_controller->readingList();
}

AdBannerSlot& MainScreenUnderTest::adBannerSlot() const
{
    return m_controller->adBannerSlot();
}

Curtains& MainScreenUnderTest::curtains() const
{
    return m_controller->curtains();
}

FindOnPage& MainScreenUnderTest::findOnPage() const
{
    return m_controller->findOnPage();
}

const InPageScripts& MainScreenUnderTest::inPageScripts() const
{
    return m_controller->inPageScripts();
}

PageTranslator& MainScreenUnderTest::pageTranslator() const
{
    return m_controller->pageTranslator();
}

LookUps& MainScreenUnderTest::lookUps() const
{
    return m_controller->lookUps();
}

PageGestures& MainScreenUnderTest::pageGestures() const
{
    return m_controller->pageGestures();
}

MemoryMonitor& MainScreenUnderTest::memoryMonitor() const
{
    return m_controller->memoryMonitor();
}

PaneLayout& MainScreenUnderTest::paneLayout() const
{
    return m_controller->paneLayout();
}

URLBar& MainScreenUnderTest::urlBar() const
{
    return m_controller->urlBar();
}

WebPanes& MainScreenUnderTest::webPanes() const
{
    return m_controller->webPanes();
}

WebsitesStrip& MainScreenUnderTest::websitesStrip() const
{
    return m_controller->websitesStrip();
}

void MainScreenUnderTest::cancelDelayedCall(const std::string& name)
{
    // Cancels the main run loop's earlier request with the controller as target and this name,
    // passing an empty platform::Value as the argument.
    platform::RunLoop::main()->cancelPrevious(m_controller.get(), name, platform::Value());
}

void MainScreenUnderTest::pressHaloCommand(const std::string& key)
{
    // Builds the dictionary the halo menu would report: the command key as "title" and an empty
    // "icon".
    m_controller->halo().haloMenuDidFinished(platform::Dictionary { { "title", key }, { "icon", "" } });
}

void MainScreenUnderTest::tapLauncherIcon(int orderIndex, const std::string& type)
{
    m_controller->didPressIconButton_type(orderIndex, type);
}

bool MainScreenUnderTest::handOverURL(const std::string& url)
{
    return m_controller->handleOpenURL(url);
}

void MainScreenUnderTest::setDeviceConnected(bool connected)
{
    m_controller->networkMonitor().setConnected(connected);
}

bool MainScreenUnderTest::isDeviceConnected() const
{
    return m_controller->networkMonitor().isConnected();
}

void MainScreenUnderTest::postPageMessage(int pane, const std::string& message)
{
    auto& webView = *m_controller->webPanes().pane(pane)->views().webView;
    // When the web view has no delegate, the message is dropped without any signal to the caller.
    if (auto delegate = webView.delegate())
        delegate->webView_didReceiveScriptMessage(webView, message);
}

bool MainScreenUnderTest::sendPageCommand(const std::string& command)
{
    return m_controller->pageCommands().processURL(command);
}

void MainScreenUnderTest::openNewTabPage(int pane)
{
    m_controller->insertHTMLTopVisits(pane);
}

void MainScreenUnderTest::pressDisabledHaloCommand(const std::string& key)
{
    // Unlike pressHaloCommand, the dictionary carries only "title".
    m_controller->halo().haloMenuDidPressDisabledOption(platform::Dictionary { { "title", key } });
}

void MainScreenUnderTest::mailSelectedText()
{
    m_controller->emailContextMenu();
}

void MainScreenUnderTest::addCurrentPageToLibrary()
{
    m_controller->addNewIcon();
}

void MainScreenUnderTest::openURLBar(int pane)
{
    m_controller->newURL(pane);
}

void MainScreenUnderTest::showNotice(const std::string& title, const std::string& text, double seconds)
{
    m_controller->popupToastNotification_desc_displaytime(title, text, seconds);
}

}
