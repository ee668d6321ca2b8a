/*
 * Implements the application delegate. The interface definition fills the window, controller and
 * splash by outlet name. Launch then builds the screen, starts analytics, watches the desktop
 * window going away and coming back, shows the splash, installs desktop keys and schedules the
 * speech service's start. Each later change of application state is forwarded to the controller,
 * if there is one, and then closes or resumes the analytics session and uploads it. current()
 * reads a weak pointer that launch sets.
 */
#include "mainscreen/LumorandeAppDelegate.h"

#include "mainscreen/DesktopKeyActions.h"
#include "mainscreen/LumorandeViewController.h"

#include "analytics/AnalyticsSession.h"
#include "speech/LocalSpeechService.h"
#include "speech/SpeechPlatform.h"

#include "platform/audio/AudioSession.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowActivity.h"

using namespace platform;

namespace {

constexpr const char* kAnalyticsKeySetting = "analytics.app_key";

// A function-local static weak pointer does not keep the delegate alive, so current() answers null
// before launch and after the delegate is destroyed.
std::weak_ptr<LumorandeAppDelegate>& currentDelegate()
{
    static std::weak_ptr<LumorandeAppDelegate> delegate;
    return delegate;
}

}

LumorandeAppDelegate::LumorandeAppDelegate()
{
    // The appear and will-disappear callbacks do nothing; only did-disappear has work to do.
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

// The name decides which outlet is filled, and a recognised name answers true whatever the
// conversion yields; any other name answers false.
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
    // The delegate offers no actions, so every name gets an empty Action.
    return {};
}

bool LumorandeAppDelegate::application_didFinishLaunchingWithOptions(Application&, const Dictionary&)
{
    // Recorded first, so current() already answers this delegate during the rest of launch.
    currentDelegate() = sharedAs<LumorandeAppDelegate>();

    // Asking for the view builds the whole main screen.
    if (m_window && m_viewController)
        m_window->addSubview(m_viewController->view());

    // The queue file is opened and the session started beside the rest of the launch.
    auto& analytics = AnalyticsSession::startSharedSessionInBackground(Settings::string(kAnalyticsKeySetting));
    analytics.setBackgroundSessionTimeout(kBackgroundSessionTimeout);
    // The observers and the delayed speech start capture only this weak pointer, so they neither
    // keep the delegate alive nor call into a destroyed one; the two tokens stay in members.
    std::weak_ptr<LumorandeAppDelegate> weak = sharedAs<LumorandeAppDelegate>();
    auto& center = NotificationCenter::defaultCenter();
    m_windowAwayObserver = center.addObserver(kWindowDidEnterBackgroundNotification, [weak](const Notification&) {
        if (auto self = weak.lock())
            self->windowWentAway();
    });
    m_windowBackObserver = center.addObserver(kWindowWillEnterForegroundNotification, [weak](const Notification&) {
        if (auto self = weak.lock())
            self->windowCameBack();
    });

    // The splash is presented without animation, and only over an existing controller. Making this
    // object its delegate is what lets did-disappear drop m_splashScreen.
    if (m_splashScreen && m_viewController) {
        m_splashScreen->setDelegate(sharedAs<LumorandeAppDelegate>());
        m_splashScreen->setShowsStatusBarOnDismissal(true);
        m_splashScreen->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
        m_viewController->presentModalViewController(m_splashScreen, false);
    }

    // The window is shown even when no controller was loaded; desktop keys need both the window
    // and the controller.
    if (m_window) {
        if (m_viewController)
            mainscreen::installDesktopKeys(m_window, m_viewController);
        m_window->makeKeyAndVisible();
    }

    // The speech service takes longer to start than a reading may wait for its first
    // sound, so it starts once the window is up rather than at the first read. A start
    // that fails is only logged: the first read tries again and reports it.
    RunLoop::main()->performAfter(kSpeechServiceStartDelay, weak, "startSpeechService", Value(), [] {
        if (SpeechPlatform::isLocal("speech.host"))
            LocalSpeechService::shared().whenReady([](const Result<int>&) {});
    });
    return true;
}

bool LumorandeAppDelegate::application_handleOpenURL(Application&, const std::string& url)
{
    // Without a controller the URL is refused.
    if (!m_viewController)
        return false;
    return m_viewController->handleOpenURL(url);
}

void LumorandeAppDelegate::applicationWillEnterForeground(Application&)
{
    if (m_viewController)
        m_viewController->applicationWillEnterForeground();
    // On return to the foreground the session is resumed before the upload; background and
    // termination close it before uploading.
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

void LumorandeAppDelegate::windowWentAway()
{
    // The application's own background has closed the session already.
    if (Application::shared().applicationState() == ApplicationState::Background)
        return;
    auto& analytics = AnalyticsSession::sharedAnalyticsSession();
    analytics.close();
    analytics.upload();
}

void LumorandeAppDelegate::windowCameBack()
{
    // While the application is in the background, applicationWillEnterForeground resumes the
    // session itself, so this returns early.
    if (Application::shared().applicationState() == ApplicationState::Background)
        return;
    auto& analytics = AnalyticsSession::sharedAnalyticsSession();
    analytics.resume();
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

bool LumorandeAppDelegate::setAudioSessionCategory(platform::audio::FourCharCode category)
{
    // Failures are logged as the status's unsigned 32-bit value in hex. For example, a status of
    // -50 is logged as 0xffffffce.
    const platform::audio::OSStatus status = platform::audio::AudioSession::shared().setCategory(category);
    if (status != platform::audio::noErr) {
        platform::log(platform::format("Unable to set audio session category: 0x%x", static_cast<long long>(std::uint32_t(status))));
        return false;
    }
    return true;
}

bool LumorandeAppDelegate::initAudioSession()
{
    using namespace platform::audio;
    auto& session = AudioSession::shared();
    // The listener passes true to the screen's listener when an interruption begins and false when
    // it ends.
    const OSStatus status = session.initialize(
        [](InterruptionState state) { LumorandeViewController::audioSessionInterruptionListener(state == InterruptionState::Begin); });
    if (status != noErr) {
        platform::log(platform::format("Unable to initialize the audio session: 0x%x", static_cast<long long>(std::uint32_t(status))));
        return false;
    }
    // A refused sample rate is only logged and the method still answers true; only a failed
    // initialise answers false.
    if (const OSStatus rate = session.setPreferredHardwareSampleRate(44100.0); rate != noErr)
        platform::log(platform::format("Unable to set prefferred sample rate: 0x%x", static_cast<long long>(std::uint32_t(rate))));
    return true;
}
