#include "support/MainScreenUnderTest.h"

#include "mainscreen/LumorandeViewController.h"

#include "browser/PaneState.h"
#include "library/DbManager.h"
#include "mainscreen/PVPopoverController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

namespace testsupport {

MainScreenUnderTest::MainScreenUnderTest() : m_controller(std::make_shared<LumorandeViewController>())
{
    m_controller->view();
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
    return !m_controller->webPanes().views().browsersMainToolbar->isHidden();
}

double MainScreenUnderTest::availableHeight() const
{
    return m_controller->availableHeight();
}

std::size_t MainScreenUnderTest::delayedCallsPending() const
{
    return platform::RunLoop::main()->pendingDelayedCalls(m_controller.get());
}

void MainScreenUnderTest::loadInPane(int pane, const std::string& address)
{
    m_controller->delayedReset(pane, platform::net::URLRequest(*platform::net::URL::parse(address)));
}

std::shared_ptr<platform::View> MainScreenUnderTest::paneView(int pane) const
{
    return m_controller->pane(pane)->browserView;
}

std::shared_ptr<platform::WebView> MainScreenUnderTest::paneWebView(int pane) const
{
    return m_controller->pane(pane)->webView;
}

bool MainScreenUnderTest::isPaneTranslated(int pane) const
{
    return m_controller->pane(pane)->isTranslated;
}

void MainScreenUnderTest::showReaderCopyInPane(int pane, const std::string& title, const std::string& fileAddress)
{
    m_controller->webPanes().setCurrentPaneNumber(pane);
    PaneState& shown = *m_controller->pane(pane);
    shown.title->setText(title);
    shown.isReaderActivated = true;
    shown.currentURL = fileAddress;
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
    return *m_controller->dbManager;
}

void MainScreenUnderTest::pressHaloCommand(const std::string& key)
{
    m_controller->haloMenuDidFinished(platform::Dictionary { { "title", key }, { "icon", "" } });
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

}
