/*
 * Drives the shared application the way the platform would, for tests. The constructor clears the
 * application and installs the delegate. The destructor resets the application, device and screen,
 * so the next test starts fresh. The other methods forward to Application.
 */
#include "platform/ui/ApplicationHarness.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

namespace platform {

ApplicationHarness::ApplicationHarness(std::shared_ptr<ApplicationDelegate> delegate)
{
    Application::shared().reset();
    Application::shared().setDelegate(std::move(delegate));
}

ApplicationHarness::~ApplicationHarness()
{
    Application::shared().reset();
    Device::current().reset();
    Screen::main().reset();
}

bool ApplicationHarness::launch(const Dictionary& options)
{
    return Application::shared().launch(options);
}
void ApplicationHarness::goToBackground()
{
    // enterBackground sends resignActive itself first.
    Application::shared().enterBackground();
}
void ApplicationHarness::returnToForeground()
{
    // becomeActive goes through enterForeground when the application is in Background.
    Application::shared().becomeActive();
}

void ApplicationHarness::interrupt()
{
    // If the application is already in Background, resignActive does nothing, and becomeActive
    // then brings it to the foreground.
    Application::shared().resignActive();
    Application::shared().becomeActive();
}

void ApplicationHarness::memoryWarning()
{
    Application::shared().receiveMemoryWarning();
}
void ApplicationHarness::terminate()
{
    Application::shared().terminate();
}
bool ApplicationHarness::openURL(const std::string& url)
{
    return Application::shared().openURL(url);
}
bool ApplicationHarness::rotateTo(InterfaceOrientation orientation)
{
    return Application::shared().rotateTo(orientation);
}

}
