#pragma once

// MyWindow: the application's window. It watches every touch after delivering it as usual
// and turns one finger's touch-down into "touchScreenCoords" and one finger held still for
// 0.6 seconds into "TapAndHoldNotification"; both carry, as their sender, a dictionary with
// the touch-down point in window coordinates under "x" and "y".

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"

#include <memory>

inline constexpr const char* kTouchScreenCoordsNotification = "touchScreenCoords";
inline constexpr const char* kTapAndHoldNotification = "TapAndHoldNotification";

class MyWindow : public platform::Window {
public:
    static constexpr double kHoldDelay = 0.6;

    MyWindow() = default;
    explicit MyWindow(platform::Rect frame) : Window(frame) { }

    void sendEvent(const platform::Event& event) override;
    void tapAndHoldAction();
    void touchScreen();

    platform::Point tapLocation() const { return m_tapLocation; }
    bool isHoldPending() const { return m_contextualMenuTimer.isActive(); }

private:
    void postWithTapLocation(const char* name);

    platform::Point m_tapLocation;
    platform::Timer m_contextualMenuTimer;
    std::weak_ptr<platform::View> m_touchedView;
};
