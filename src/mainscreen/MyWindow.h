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
// Posted by the window's gesture operations, which no gesture sends yet and nothing observes.
inline constexpr const char* kTriViewNotification = "triViewNotification";
inline constexpr const char* kTwoFingerBrowserDragNotification = "twoFingerBrowserDragNotification";
inline constexpr const char* kThreeFingerDragBeganNotification = "threeFingerDragBeganNotification";
inline constexpr const char* kThreeFingerDragEndedNotification = "threeFingerDragEndedNotification";
inline constexpr const char* kTwoSwipeLeftNotification = "twoSwipeLeftNotification";
inline constexpr const char* kTwoSwipeRightNotification = "twoSwipeRightNotification";

class MyWindow : public platform::Window {
public:
    static constexpr double kHoldDelay = 0.6;

    MyWindow() = default;
    explicit MyWindow(platform::Rect frame) : Window(frame) { }

    void sendEvent(const platform::Event& event) override;
    void tapAndHoldAction();
    void touchScreen();

    // Gestures of several fingers, each posted as its notification: the drags with the
    // tap location as "x"/"y", the rest without a sender. The tri-view gesture also drops a
    // pending hold. No gesture recogniser sends them yet.
    void triViewAction();
    void twoFingerBrowserDrag();
    void threeFingerDragActionBegan();
    void threeFingerDragActionEnded();
    void twoSwipeLeft();
    void twoSwipeRight();

    platform::Point tapLocation() const { return m_tapLocation; }
    bool isHoldPending() const { return m_contextualMenuTimer.isActive(); }
    // The view of the last touch that moved, ended or was cancelled.
    std::shared_ptr<platform::View> touchedView() const { return m_touchedView.lock(); }

private:
    void postWithTapLocation(const char* name);

    platform::Point m_tapLocation;
    platform::Timer m_contextualMenuTimer;
    std::weak_ptr<platform::View> m_touchedView;
};
