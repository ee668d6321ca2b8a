#include "mainscreen/LumorandeAppDelegate.h"

#include "mainscreen/DesktopKeyCommands.h"
#include "mainscreen/LumorandeViewController.h"

#include "analytics/AnalyticsSession.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {

constexpr const char* kAnalyticsKeySetting = "analytics.app_key";

std::weak_ptr<LumorandeAppDelegate>& currentDelegate()
{
    static std::weak_ptr<LumorandeAppDelegate> delegate;
    return delegate;
}

// The window's keys act on the screen while it exists; the shared tool bar's keys press
// its buttons, as a tap would.
mainscreen::DesktopKeyActions keyActionsOf(const std::shared_ptr<LumorandeViewController>& screen)
{
    using Controller = LumorandeViewController;
    std::weak_ptr<Controller> weak = screen;
    auto send = [weak](void (*run)(Controller&)) {
        return [weak, run] {
            if (auto self = weak.lock())
                run(*self);
        };
    };
    auto press = [weak](std::shared_ptr<Button> WebPanes::Views::*button) {
        return [weak, button] {
            auto self = weak.lock();
            if (self && self->webPanes().views().*button)
                self->browserActions(*(self->webPanes().views().*button));
        };
    };
    return {
        .newAddress = press(&WebPanes::Views::browserNewURLButton),
        .reload = press(&WebPanes::Views::browserReloadButton),
        .addBookmark = press(&WebPanes::Views::browserAddFavoriteButton),
        .back = press(&WebPanes::Views::browserBackButton),
        .forward = press(&WebPanes::Views::browserForwardButton),
        .findOnPage = send([](Controller& c) { c.showFindOnPage(); }),
        .newDocument = send([](Controller& c) { c.createNewScribel(); }),
        .saveDocument = send([](Controller& c) { c.saveScribel(); }),
        .printDocument = send([](Controller& c) { c.printScribel(); }),
    };
}

}

LumorandeAppDelegate::LumorandeAppDelegate()
{
    splashScreenDidAppear = [](SPSplashScreen&) {};
    splashScreenWillDisappear = [](SPSplashScreen&) {};
    // The splash calls this while it is still held by the presenter's transition, so
    // dropping our reference here never destroys it mid-call; `this` is the splash's
    // delegate, which the splash holds weakly and locks for the call.
    splashScreenDidDisappear = [this](SPSplashScreen&) { m_splashScreen.reset(); };
}

LumorandeAppDelegate::~LumorandeAppDelegate()
{
    m_splashScreen.reset();
    m_viewController.reset();
    m_window.reset();
}

std::shared_ptr<LumorandeAppDelegate> LumorandeAppDelegate::current()
{
    return currentDelegate().lock();
}

bool LumorandeAppDelegate::setOutlet(const std::string& name, const InterfaceObject& object)
{
    if (name == "window") {
        m_window = object.as<Window>();
        return true;
    }
    if (name == "viewController") {
        m_viewController = object.as<LumorandeViewController>();
        return true;
    }
    if (name == "splashScreen") {
        m_splashScreen = object.as<SPSplashScreen>();
        return true;
    }
    return false;
}

Bindable::Action LumorandeAppDelegate::actionNamed(const std::string&)
{
    return {};
}

bool LumorandeAppDelegate::application_didFinishLaunchingWithOptions(Application&, const Dictionary&)
{
    currentDelegate() = sharedAs<LumorandeAppDelegate>();

    // Asking for the view builds the whole main screen.
    if (m_window && m_viewController)
        m_window->addSubview(m_viewController->view());

    // The queue file is opened and the session started beside the rest of the launch.
    auto& analytics = AnalyticsSession::startSharedSessionInBackground(Settings::string(kAnalyticsKeySetting));
    analytics.setBackgroundSessionTimeout(kBackgroundSessionTimeout);

    if (m_splashScreen && m_viewController) {
        m_splashScreen->setDelegate(sharedAs<LumorandeAppDelegate>());
        m_splashScreen->setShowsStatusBarOnDismissal(true);
        m_splashScreen->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
        m_viewController->presentModalViewController(m_splashScreen, false);
    }

    if (m_window) {
        if (m_viewController)
            setKeyCommands(m_window, mainscreen::desktopKeyCommands(keyActionsOf(m_viewController)));
        m_window->makeKeyAndVisible();
    }
    return true;
}

bool LumorandeAppDelegate::application_handleOpenURL(Application&, const std::string& url)
{
    if (!m_viewController)
        return false;
    return m_viewController->handleOpenURL(url);
}

void LumorandeAppDelegate::applicationWillEnterForeground(Application&)
{
    if (m_viewController)
        m_viewController->applicationWillEnterForeground();
    auto& analytics = AnalyticsSession::sharedAnalyticsSession();
    analytics.resume();
    analytics.upload();
}

void LumorandeAppDelegate::applicationDidBecomeActive(Application&)
{
    if (m_viewController)
        m_viewController->applicationDidBecomeActive();
}

void LumorandeAppDelegate::applicationWillResignActive(Application&)
{
    if (m_viewController)
        m_viewController->applicationWillResignActive();
}

void LumorandeAppDelegate::applicationDidEnterBackground(Application&)
{
    if (m_viewController)
        m_viewController->applicationDidEnterBackground();
    auto& analytics = AnalyticsSession::sharedAnalyticsSession();
    analytics.close();
    analytics.upload();
}

void LumorandeAppDelegate::applicationWillTerminate(Application&)
{
    if (m_viewController)
        m_viewController->applicationWillTerminate();
    auto& analytics = AnalyticsSession::sharedAnalyticsSession();
    analytics.close();
    analytics.upload();
}

void LumorandeAppDelegate::applicationDidReceiveMemoryWarning(Application&)
{
    platform::log("Application memory warning");
}
