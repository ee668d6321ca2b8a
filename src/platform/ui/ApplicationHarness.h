#pragma once

// ApplicationHarness: drives the application's life cycle in tests the way the platform
// would: launch, a trip to the background and back, a memory warning, termination, a URL
// handed over. It resets the application, device orientation and screen on destruction.

#include "platform/foundation/Value.h"
#include "platform/ui/Device.h"

#include <memory>
#include <string>

namespace platform {

class ApplicationDelegate;

class ApplicationHarness {
public:
    explicit ApplicationHarness(std::shared_ptr<ApplicationDelegate> delegate);
    ~ApplicationHarness();
    ApplicationHarness(const ApplicationHarness&) = delete;
    ApplicationHarness& operator=(const ApplicationHarness&) = delete;

    bool launch(const Dictionary& options = {});
    // Resign active, then enter the background.
    void goToBackground();
    // Enter the foreground, then become active.
    void returnToForeground();
    // Resign active and become active again (an alert of the system over the application).
    void interrupt();
    void memoryWarning();
    void terminate();
    bool openURL(const std::string& url);
    bool rotateTo(InterfaceOrientation orientation);
};

}
