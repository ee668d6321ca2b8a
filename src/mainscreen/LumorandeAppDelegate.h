#pragma once

// LumorandeAppDelegate: the application's delegate. At launch it builds the main screen
// (by adding the controller's view to the window), starts the analytics session and puts
// the splash screen over the main screen; afterwards it forwards every change of the
// application's state to the main screen controller under the same name, adding the
// analytics calls, and hands URLs from other programs to the controller.
//
// The delegate, the window, the controller and the splash all come from the interface
// definition "MainWindow" (see MainInterface.h), which fills the three outlets.

#include "mainscreen/SPSplashScreen.h"

#include "platform/audio/AudioTypes.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/InterfaceBuilder.h"

#include <memory>

class LumorandeViewController;

namespace platform {
class Window;
}

class LumorandeAppDelegate : public platform::ApplicationDelegate,
                             public SPSplashScreenDelegate,
                             public platform::Bindable,
                             public platform::Responder {
public:
    static constexpr double kBackgroundSessionTimeout = 60;
    // How long after launch the local speech service is started, the window shown by then.
    static constexpr double kSpeechServiceStartDelay = 0.5;

    LumorandeAppDelegate();
    ~LumorandeAppDelegate() override;

    // The delegate that launched last.
    static std::shared_ptr<LumorandeAppDelegate> current();

    const std::shared_ptr<platform::Window>& window() const { return m_window; }
    void setWindow(std::shared_ptr<platform::Window> window) { m_window = std::move(window); }
    const std::shared_ptr<LumorandeViewController>& viewController() const { return m_viewController; }
    void setViewController(std::shared_ptr<LumorandeViewController> controller) { m_viewController = std::move(controller); }
    const std::shared_ptr<SPSplashScreen>& splashScreen() const { return m_splashScreen; }
    void setSplashScreen(std::shared_ptr<SPSplashScreen> splash) { m_splashScreen = std::move(splash); }

    bool application_didFinishLaunchingWithOptions(platform::Application& application, const platform::Dictionary& options) override;
    bool application_handleOpenURL(platform::Application& application, const std::string& url) override;
    void applicationWillEnterForeground(platform::Application& application) override;
    void applicationDidBecomeActive(platform::Application& application) override;
    void applicationWillResignActive(platform::Application& application) override;
    void applicationDidEnterBackground(platform::Application& application) override;
    void applicationWillTerminate(platform::Application& application) override;
    void applicationDidReceiveMemoryWarning(platform::Application& application) override;

    // The application's audio session helpers. setAudioSessionCategory logs a failure and
    // answers whether the category was taken (push-to-talk records through it).
    // initAudioSession initialises the session with the screen's interruption listener
    // and asks for 44.1 kHz; nothing sends it, as start-up initialises the session itself.
    static bool setAudioSessionCategory(platform::audio::FourCharCode category);
    bool initAudioSession();

    bool setOutlet(const std::string& name, const platform::InterfaceObject& object) override;
    Action actionNamed(const std::string& name) override;

private:
    // A desktop window out of sight (hidden or minimised) is the desktop's background for
    // the usage session: it closes, and continues when the window is back within the
    // background time-out. The rest of the program runs on.
    void windowWentAway();
    void windowCameBack();

    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<LumorandeViewController> m_viewController;
    std::shared_ptr<SPSplashScreen> m_splashScreen;
    platform::ObserverToken m_windowAwayObserver;
    platform::ObserverToken m_windowBackObserver;
};
