/*
 * Implements the one application object: a single shared instance that turns life-cycle calls into
 * state changes and delegate messages, sends memory warnings to the notification centre and to
 * loaded controllers, and walks the key window's controller chain for rotations and screen
 * resizes. State moves among Active, Inactive and Background. Each transition method returns at
 * once when the application is already in the state it would reach, so repeated calls send no
 * repeated messages. Windows are held weakly, and dead entries are pruned whenever a window is
 * added.
 */
#include "platform/ui/Application.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform {

// The constructor is private, so the instance is made with new rather than make_shared; the
// function-local static is built on the first call only.
std::shared_ptr<Application> Application::sharedPointer()
{
    // Made once and kept for the life of the process.
    static std::shared_ptr<Application> instance(new Application());
    return instance;
}

Application& Application::shared()
{
    return *sharedPointer();
}

bool Application::launch(const Dictionary& options)
{
    // Set before the delegate is called, so the delegate already sees isLaunched() as true.
    m_launched = true;
    bool result = true;
    // Copying m_delegate into a local keeps the delegate alive through its own callbacks, even if
    // one of them replaces or clears the delegate. A false result is returned, but
    // didFinishLaunching and becomeActive still run.
    if (auto delegate = m_delegate) {
        result = delegate->application_didFinishLaunchingWithOptions(*this, options);
        delegate->applicationDidFinishLaunching(*this);
    }
    becomeActive();
    return result;
}

void Application::resignActive()
{
    // Only an Active application resigns; from Inactive or Background no message is sent.
    if (m_state != ApplicationState::Active)
        return;
    m_state = ApplicationState::Inactive;
    if (auto delegate = m_delegate)
        delegate->applicationWillResignActive(*this);
}

void Application::enterBackground()
{
    // An Active application first hears willResignActive and then didEnterBackground; a second
    // call made while in Background sends nothing.
    resignActive();
    if (m_state == ApplicationState::Background)
        return;
    m_state = ApplicationState::Background;
    if (auto delegate = m_delegate)
        delegate->applicationDidEnterBackground(*this);
}

void Application::enterForeground()
{
    // Leaves the application Inactive; becomeActive finishes the return.
    if (m_state != ApplicationState::Background)
        return;
    m_state = ApplicationState::Inactive;
    if (auto delegate = m_delegate)
        delegate->applicationWillEnterForeground(*this);
}

void Application::becomeActive()
{
    // From Background the delegate hears willEnterForeground and then didBecomeActive; from
    // Inactive it hears only didBecomeActive.
    if (m_state == ApplicationState::Active)
        return;
    if (m_state == ApplicationState::Background)
        enterForeground();
    m_state = ApplicationState::Active;
    if (auto delegate = m_delegate)
        delegate->applicationDidBecomeActive(*this);
}

void Application::terminate()
{
    // The state is left unchanged; only the delegate is told.
    if (auto delegate = m_delegate)
        delegate->applicationWillTerminate(*this);
}

void Application::receiveMemoryWarning()
{
    // The order is fixed: the delegate first, then the notification with the application as
    // sender, then each loaded controller.
    if (auto delegate = m_delegate)
        delegate->applicationDidReceiveMemoryWarning(*this);
    NotificationCenter::defaultCenter().post(kApplicationDidReceiveMemoryWarningNotification, sharedPointer());
    for (auto& controller : ViewController::loadedControllers())
        controller->didReceiveMemoryWarning();
}

bool Application::openURL(const std::string& url)
{
    // Without a delegate no URL is taken.
    if (auto delegate = m_delegate)
        return delegate->application_handleOpenURL(*this, url);
    return false;
}

void Application::setStatusBarHidden(bool hidden, StatusBarAnimation animation)
{
    // Only recorded here; the animation is read back through lastStatusBarAnimation.
    m_statusBarHidden = hidden;
    m_statusBarAnimation = animation;
}

std::vector<std::shared_ptr<Window>> Application::windows() const
{
    std::vector<std::shared_ptr<Window>> result;
    // Windows that have been destroyed are skipped; the rest keep the order in which they were
    // added.
    for (auto& weak : m_windows) {
        if (auto window = weak.lock())
            result.push_back(window);
    }
    return result;
}

void Application::addWindow(const std::shared_ptr<Window>& window)
{
    // Dropping any earlier entry for the same window keeps one entry per window, and a window
    // added again moves to the end.
    std::erase_if(m_windows, [&](const auto& w) { return w.expired() || w.lock() == window; });
    m_windows.push_back(window);
}

namespace {

// The key window's root controller, or the controller of its first view that has one, as
// the platform's windows had before they had root controllers.
std::shared_ptr<ViewController> rootControllerOf(const std::shared_ptr<Window>& key)
{
    auto root = key ? key->rootViewController() : nullptr;
    // The loop stops at the first subview that has a controller, or when there is no key window.
    for (std::size_t i = 0; key && !root && i < key->subviews().size(); ++i)
        root = key->subviews()[i]->viewController();
    return root;
}

// A view that filled the screen fills the new screen; one placed under the status bar
// stays under it.
void fitControllerViewsToScreen(const std::shared_ptr<ViewController>& root)
{
    // A view whose origin.y is above 0, for example 20, gets the application frame below the
    // status bar; one at y 0 gets the full bounds. Controllers whose views are not loaded are
    // skipped and are not made to load.
    const Rect screen = Screen::main().boundsForOrientation();
    const Rect belowStatusBar = Screen::main().applicationFrame();
    for (auto c = root; c; c = c->modalViewController()) {
        if (c->isViewLoaded())
            c->view()->setFrame(c->view()->frame().origin.y > 0 ? belowStatusBar : screen);
    }
}

}

void Application::resizeScreen()
{
    // With no key window or no root controller, root is null and both walks do nothing.
    auto root = rootControllerOf(keyWindow());
    fitControllerViewsToScreen(root);
    for (auto c = root; c; c = c->modalViewController())
        c->didResizeScreen();
}

bool Application::rotateTo(InterfaceOrientation orientation)
{
    auto root = rootControllerOf(keyWindow());
    if (!root)
        return false;
    // The topmost presented controller has the last word, as on the device.
    auto top = root;
    while (auto presented = top->modalViewController())
        top = presented;
    // Only the topmost presented controller and the root are asked; controllers between them are
    // not.
    if (!top->shouldAutorotateToInterfaceOrientation(orientation))
        return false;
    if (top != root && !root->shouldAutorotateToInterfaceOrientation(orientation))
        return false;
    // The old orientation is read before the device changes, so didRotateFromInterfaceOrientation
    // gets the old value.
    auto from = Device::current().orientation();
    for (auto c = root; c; c = c->modalViewController())
        c->willRotateToInterfaceOrientation(orientation, 0.3);
    Device::current().setOrientation(orientation);
    fitControllerViewsToScreen(root);
    for (auto c = root; c; c = c->modalViewController())
        c->didRotateFromInterfaceOrientation(from);
    // Turning to the orientation already held still sends will- and didRotate, but posts no
    // notification.
    if (from != orientation && Device::current().isGeneratingDeviceOrientationNotifications())
        NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification);
    return true;
}

void Application::reset()
{
    // Device orientation and screen are left as they are; ApplicationHarness resets those itself.
    m_delegate.reset();
    m_state = ApplicationState::Inactive;
    m_launched = false;
    m_idleTimerDisabled = false;
    m_networkActivityIndicatorVisible = false;
    m_statusBarHidden = false;
    m_statusBarAnimation = StatusBarAnimation::None;
    m_receivesRemoteControlEvents = false;
    m_keyWindow.reset();
    m_windows.clear();
}

}
