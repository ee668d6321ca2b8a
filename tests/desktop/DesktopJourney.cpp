/*
 * Base fixture for the desktop journeys. SetUp resets the platform singletons, settings and
 * documents folder, then loads and launches the main interface and shows its key window through a
 * GTK desktop backend. It then wraps the app in a MainScreenUnderTest and a PageReports over its
 * panes. waitFor, pause and every check turn the backend's run loop, so the app's events,
 * animations and loads go on while a test waits. expectSoundLayout runs the layout and
 * accessible-name checks after a step and keeps a PNG when the layout check fails. Most other
 * members pass straight through to one part of the screen.
 */
#include "DesktopJourney.h"

#include "browser/ReadingList.h"
#include "browser/WebPanes.h"
#include "editor/Sketch.h"
#include "mainscreen/Halo.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/Launcher.h"
#include "mainscreen/MainInterface.h"
#include "mainscreen/NetworkMonitor.h"
#include "mainscreen/Popovers.h"
#include "mainscreen/ScreenWindow.h"
#include "mainscreen/SessionLifeCycle.h"
#include "speech/ReadAloud.h"

#include "analytics/AnalyticsSession.h"
#include "cloudstore/CSSession.h"
#include "sharing/SHRActivityIndicator.h"

#include "platform/ui/Device.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Screen.h"

#include <glib.h>

namespace journey {

bool isStarting(const testsupport::MainScreenUnderTest& screen)
{
    return screen.sessionLifeCycle().bootingLumorande();
}

bool Pane::hasPageReport() const
{
    // Reports are kept per pane number in the shared PageReports: a test calls forgetPageReport
    // before an action, then waits for hasPageReport to see that a new one came.
    return m_reports->came(m_number);
}

void Pane::forgetPageReport()
{
    m_reports->forget(m_number);
}

void Pane::markPageReported()
{
    m_reports->mark(m_number);
}

std::string Pane::address() const
{
    return m_screen->webPanes().pane(m_number)->currentURL();
}

std::string Pane::loadedAddress() const
{
    auto web = webView();
    // No web view or no request yet gives an empty string, so a comparison with an expected
    // address fails until the load has started.
    auto request = web ? web->request() : std::nullopt;
    return request ? request->url().absoluteString() : std::string();
}

std::string Pane::historyReport() const
{
    const PaneState& state = *m_screen->webPanes().pane(m_number);
    std::string report = "history";
    for (const auto& entry : state.history().entries())
        report += " " + entry;
    // With entries a and b and index 1 the report reads "history a b, at 1".
    return report + ", at " + std::to_string(state.historyIdx());
}

bool Pane::showsFeed() const
{
    return m_screen->readingList().isRSSActivated(m_number);
}

std::string Pane::offeredFeeds() const
{
    return m_screen->readingList().RSSfeeds(m_number);
}

void DesktopJourney::SetUp()
{
    // An ASSERT in this SetUp returns only from this function, so subclasses check IsSkipped and
    // HasFatalFailure before going on.
    REQUIRE_DISPLAY();
    platform::Device::current().reset();
    platform::Screen::main().reset();
    platform::Application::shared().reset();
    (void)platform::FileManager::removeItem(platform::Folders::documents());
    (void)platform::FileManager::createDirectory(platform::Folders::documents(), platform::Intermediates::Create);
    platform::UserDefaults::resetStandard();
    platform::Settings::reset();
    platform::MenuController::shared().setMenuItems({});
    ToastManager::resetSharedManager();
    AnalyticsSession::resetSharedAnalyticsSession();
    SHRActivityIndicator::resetCurrentIndicator();
    CSSession::setSharedSession(nullptr);

    // The backend both shows the window and owns the run loop that every wait below turns.
    backend = std::make_unique<platform::gtk::DesktopBackend>();
    auto delegate = mainscreen::loadMainInterface();
    ASSERT_TRUE(delegate.ok()) << delegate.error().localizedDescription();
    appDelegate = delegate.value();
    platform::Application::shared().launch();
    window = platform::Application::shared().keyWindow();
    ASSERT_TRUE(window);
    // shown refers to what the backend returned, so it is used only while the backend lives;
    // TearDown resets the backend after everything else.
    shown = &backend->show(window);
    AnimationClock::watch(shown);
    ASSERT_TRUE(appDelegate->viewController());
    screen = std::make_unique<testsupport::MainScreenUnderTest>(*appDelegate);
    // Built over this screen's panes, so it must go before the screen in TearDown.
    pageReports = std::make_unique<testsupport::PageReports>(screen->webPanes().panes());
    // Ready only once the splash is gone, a frame has been drawn and the window has an X11 id.
    ASSERT_TRUE(waitFor([&] { return !screen->presentedScreen() && shown->framesDrawn() > 0 && shown->x11Window() != 0; }))
        << "the splash goes and the window shows";
}

void DesktopJourney::TearDown()
{
    // A failing journey keeps the window's picture for CI to keep.
    if (HasFailure() && shown)
        keepWindowPicture("");
    // Buttons still held by a failed step are let go so the next test starts with the mouse up.
    guitest::releaseHeldButtons();
    // The clock stops watching the window before the objects it belongs to are reset.
    AnimationClock::watch(nullptr);
    pageReports.reset();
    screen.reset();
    appDelegate.reset();
    window.reset();
    platform::Application::shared().reset();
    backend.reset();
    platform::Device::current().reset();
}

void DesktopJourney::keepWindowPicture(const std::string& suffix)
{
    platform::Data png;
    // The window's own capture is used only while no pop-up frames are open.
    if (auto picture = shown->popUpFrames().empty() ? shown->capture() : nullptr) {
        if (auto data = picture->pngData(); data.ok())
            png = data.value();
    }
    // The window's own picture leaves out the popovers over it: then the screen's is kept.
    if (png.empty())
        png = guitest::screenPicturePNG();
    if (png.empty())
        return;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string folder = TELLORA_ARTIFACTS_DIR;
    (void)platform::FileManager::createDirectory(folder, platform::Intermediates::Create);
    std::string name = std::string(test->test_suite_name()) + "." + test->name() + suffix;
    // Spaces, slashes, quotes and backslashes become dashes; with suffix ".half and half" the file
    // name ends "HalfAndHalfThenTheNextCommand.half-and-half.png".
    std::replace_if(
        name.begin(), name.end(), [](char ch) { return ch == ' ' || ch == '/' || ch == '\'' || ch == '\\'; }, '-');
    (void)platform::FileManager::writeData(folder + "/" + name + ".png", png);
}

bool DesktopJourney::waitFor(const std::function<bool()>& done, double seconds)
{
    // A 50 ms source that does nothing but stay alive gives the loop something to wake for, so
    // done is looked at again even when no other event comes; it is removed once the wait ends.
    const guint tick = g_timeout_add(
        50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    const bool met = backend->runLoop().runUntil(done, seconds);
    g_source_remove(tick);
    return met;
}

void DesktopJourney::pause(double seconds)
{
    // The condition is never met, so the loop runs for the whole time.
    backend->runLoop().runUntil([] { return false; }, seconds);
}

void DesktopJourney::expectSoundLayout(const std::string& step)
{
    // Animations may start a turn or two after the step, so the clock is given two turns before
    // waiting for it to settle.
    AnimationClock::awaitTwoTurns();
    EXPECT_TRUE(waitFor([] { return AnimationClock::settled(); })) << step << ": the animations end";
    // The window is redrawn so LayoutCheck sees the settled frame.
    shown->update();
    const auto faults = LayoutCheck(*screen, *window, shown).faults();
    for (const auto& fault : faults)
        ADD_FAILURE() << "after " << step << ": " << fault;
    if (!faults.empty())
        keepWindowPicture("." + step);
    // Names are checked even when the layout passed.
    expectNamedControls(step);
}

void DesktopJourney::expectNamedControls(const std::string& step)
{
    for (const auto& fault : unnamedControls(*screen, *window))
        ADD_FAILURE() << "after " << step << ": " << fault;
}

void DesktopJourney::chooseHaloItem(const std::string& name)
{
    ASSERT_TRUE(waitFor([&] { return isHaloOpen(); }, 15)) << "the halo opens";
    std::shared_ptr<HaloMenuButton> item;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& button : haloItems()) {
            const auto& entry = button->menuItem();
            // Only a button almost fully faded in counts; a title or an icon may match, and if
            // several buttons match, the last one wins.
            if (entry && (holds(*entry, "title", name) || holds(*entry, "icon", name)) && button->alpha() > 0.9)
                item = button;
        }
        return item != nullptr;
    })) << "the halo offers "
        << name;
    clickOn(*item);
}

Pane DesktopJourney::currentPane()
{
    return pane(screen->webPanes().currentLumorandeViewId());
}

Pane DesktopJourney::loadIntoCurrentPane(const std::string& url)
{
    const int current = screen->webPanes().currentLumorandeViewId();
    // Falls back to pane 1 when the current id has no pane.
    return loadIntoPane(screen->webPanes().pane(current) ? current : 1, url);
}

Pane DesktopJourney::loadIntoPane(int number, const std::string& url)
{
    Pane loaded = pane(number);
    auto web = loaded.webView();
    web->loadRequest(platform::net::URLRequest(*platform::net::URL::parse(url)));
    // The load counts as done only when the request's absolute string equals the given URL
    // exactly.
    EXPECT_TRUE(waitFor([&] { return !web->isLoading() && web->request() && web->request()->url().absoluteString() == url; }));
    return loaded;
}

std::string DesktopJourney::documentTitle()
{
    auto title = documentTitleField();
    return title ? title->text() : std::string();
}

bool DesktopJourney::isLauncherShown()
{
    return screen->launcher().isLauncherVisible();
}

bool DesktopJourney::isEditingLauncherIcons()
{
    return screen->launcher().isEditingLauncher();
}

bool DesktopJourney::isDraggingLauncherIcon()
{
    return screen->launcher().isDraggingIcon();
}

void DesktopJourney::toggleLauncher()
{
    screen->launcher().toggleLauncher();
}

void DesktopJourney::addCurrentPageToLibrary()
{
    screen->addCurrentPageToLibrary();
}

DbManager& DesktopJourney::library()
{
    return screen->library();
}

bool DesktopJourney::isHaloOpen()
{
    return screen->halo().isMenuVisible();
}

std::vector<std::shared_ptr<HaloMenuButton>> DesktopJourney::haloItems()
{
    const auto& menu = screen->halo().haloMenuVC();
    // No menu controller yet gives an empty list rather than a failure.
    return menu ? menu->currentMenuButtons() : std::vector<std::shared_ptr<HaloMenuButton>> {};
}

std::shared_ptr<HaloMenuButton> DesktopJourney::haloBackButton()
{
    const auto& menu = screen->halo().haloMenuVC();
    return menu ? menu->backButton() : nullptr;
}

bool DesktopJourney::touchedDocumentToolbar()
{
    return screen->halo().scribelToolBarTapped();
}

bool DesktopJourney::isContextualSheetShown()
{
    return screen->halo().isContextualSheetVisible();
}

void DesktopJourney::openHaloFrom(platform::Button& button)
{
    screen->halo().didPressHaloMenuButton(button);
}

void DesktopJourney::chooseHaloCommand(const std::string& key)
{
    // The halo menu is made visible before the command is pressed.
    screen->halo().setMenuVisible(true);
    screen->pressHaloCommand(key);
}

void DesktopJourney::selectPageText(const std::string& text)
{
    screen->halo().setSelectedWebText(text);
}

bool DesktopJourney::isSpeaking()
{
    return screen->readAloud().isSpeaking();
}

bool DesktopJourney::isSpeechPaused()
{
    return screen->readAloud().isTTSPaused();
}

bool DesktopJourney::isExportingSound()
{
    return screen->readAloud().isExportingMP3();
}

std::shared_ptr<MVMorphProject> DesktopJourney::avatar()
{
    return screen->readAloud().prj();
}

bool DesktopJourney::isSketching()
{
    return screen->sketch().isPaintingMode();
}

void DesktopJourney::toggleSketch()
{
    screen->sketch().toggleEditor();
}

std::shared_ptr<PVPopoverController> DesktopJourney::shownPopover()
{
    return screen->popovers().popoverController();
}

std::shared_ptr<platform::ViewController> DesktopJourney::presentedScreen()
{
    return screen->presentedScreen();
}

std::shared_ptr<platform::View> DesktopJourney::mainView()
{
    return screen->view();
}

bool DesktopJourney::isLandscape()
{
    return screen->screenWindow().isOrientationLandscape();
}

void DesktopJourney::openURLBar(int pane)
{
    screen->openURLBar(pane);
}

void DesktopJourney::forgetCookies()
{
    screen->webPanes().delCookies();
}

void DesktopJourney::showNotice(const std::string& title, const std::string& text, double seconds)
{
    screen->showNotice(title, text, seconds);
}

void DesktopJourney::goOnline()
{
    screen->networkMonitor().setConnected(true);
}

}
