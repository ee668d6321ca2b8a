#pragma once

// Application: the one application object. It holds the delegate, the windows and the
// process-wide interface flags (idle timer, network activity indicator, status bar), and
// it is where life-cycle events enter: the run loop's owner (the desktop backend, or a
// test through ApplicationHarness) calls launch, resignActive, enterBackground, ...,
// and the application tells its delegate and, for memory warnings, every view controller
// whose view is loaded and every observer of the memory-warning notification.

#include "platform/foundation/Value.h"
#include "platform/ui/Device.h"
#include "platform/ui/Responder.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class Application;
class Window;

// Posted on the default notification centre, with the application as sender, at every
// memory warning.
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";

// The delegate hears the life-cycle events. Every message has a do-nothing default: the
// application behaves the same whether or not a delegate handles one.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool application_didFinishLaunchingWithOptions(Application&, const Dictionary&) { return true; }
    virtual void applicationDidFinishLaunching(Application&) { }
    virtual void applicationWillResignActive(Application&) { }
    virtual void applicationDidEnterBackground(Application&) { }
    virtual void applicationWillEnterForeground(Application&) { }
    virtual void applicationDidBecomeActive(Application&) { }
    virtual void applicationWillTerminate(Application&) { }
    virtual void applicationDidReceiveMemoryWarning(Application&) { }
    // A URL handed over by another program; NO when the delegate does not take it.
    virtual bool application_handleOpenURL(Application&, const std::string&) { return false; }
};

enum class ApplicationState { Active, Inactive, Background };
enum class StatusBarAnimation { None, Fade, Slide };

class Application final : public Responder {
public:
    static Application& shared();
    static std::shared_ptr<Application> sharedPointer();

    const std::shared_ptr<ApplicationDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { m_delegate = std::move(delegate); }

    ApplicationState applicationState() const { return m_state; }
    bool isLaunched() const { return m_launched; }

    // Life-cycle events, in the order the platform sends them.
    bool launch(const Dictionary& options = {});
    void resignActive();
    void enterBackground();
    void enterForeground();
    void becomeActive();
    void terminate();
    void receiveMemoryWarning();
    bool openURL(const std::string& url);

    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled) { m_idleTimerDisabled = disabled; }
    bool isNetworkActivityIndicatorVisible() const { return m_networkActivityIndicatorVisible; }
    void setNetworkActivityIndicatorVisible(bool visible) { m_networkActivityIndicatorVisible = visible; }
    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden, StatusBarAnimation animation = StatusBarAnimation::None);
    StatusBarAnimation lastStatusBarAnimation() const { return m_statusBarAnimation; }
    InterfaceOrientation statusBarOrientation() const { return Device::current().orientation(); }
    void beginReceivingRemoteControlEvents() { m_receivesRemoteControlEvents = true; }
    void endReceivingRemoteControlEvents() { m_receivesRemoteControlEvents = false; }
    bool receivesRemoteControlEvents() const { return m_receivesRemoteControlEvents; }

    // Windows register themselves; the key window receives keyboard input.
    std::shared_ptr<Window> keyWindow() const { return m_keyWindow.lock(); }
    void setKeyWindow(const std::shared_ptr<Window>& window) { m_keyWindow = window; }
    std::vector<std::shared_ptr<Window>> windows() const;
    void addWindow(const std::shared_ptr<Window>& window);

    // Turns the interface to a new orientation: every root and presented controller is
    // asked whether it accepts it, and the device's orientation follows when the key
    // window's root controller does.
    bool rotateTo(InterfaceOrientation orientation);
    // The screen took a new size in the same orientation: every root and presented
    // controller's view fills it again and is told, with nothing of a turn.
    void resizeScreen();

    // Back to a fresh, not yet launched application (tests).
    void reset();

private:
    Application() = default;

    std::shared_ptr<ApplicationDelegate> m_delegate;
    ApplicationState m_state { ApplicationState::Inactive };
    bool m_launched { false };
    bool m_idleTimerDisabled { false };
    bool m_networkActivityIndicatorVisible { false };
    bool m_statusBarHidden { false };
    StatusBarAnimation m_statusBarAnimation { StatusBarAnimation::None };
    bool m_receivesRemoteControlEvents { false };
    std::weak_ptr<Window> m_keyWindow;
    std::vector<std::weak_ptr<Window>> m_windows;
};

}
