/*
 * Delivers each event as the base window does, then tracks one-finger touches. A touch-down
 * records its point in window coordinates, posts it, and arms a one-shot 0.6-second hold timer. A
 * move, end, cancel, or any finger count other than one stops that timer. The gesture operations
 * post their named notifications through the default center, and some of them attach the recorded
 * point.
 */
#include "mainscreen/MyWindow.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Event.h"

using namespace platform;

void MyWindow::sendEvent(const Event& event)
{
    Window::sendEvent(event);
    TouchSet touches = event.touchesForWindow(this);
    // Two or more fingers (or none) drop a pending hold, so a multi-finger gesture never becomes a
    // hold.
    if (touches.size() != 1) {
        m_contextualMenuTimer.stop();
        return;
    }
    const auto& touch = touches.front();
    switch (touch->phase()) {
    case TouchPhase::Began: {
        m_tapLocation = touch->locationInView(nullptr);
        // Stopping first re-arms the hold from this touch-down rather than from an earlier one.
        m_contextualMenuTimer.stop();
        // The timer holds only a weak reference, so a window released before the delay passes gets
        // no hold.
        std::weak_ptr<Responder> weak = weak_from_this();
        m_contextualMenuTimer.start(kHoldDelay, RunLoop::Repeats::No, [weak] {
            if (auto self = std::static_pointer_cast<MyWindow>(weak.lock()))
                self->tapAndHoldAction();
        });
        touchScreen();
        break;
    }
    case TouchPhase::Moved:
    case TouchPhase::Ended:
    case TouchPhase::Cancelled:
        m_contextualMenuTimer.stop();
        m_touchedView = touch->view();
        break;
    // A stationary finger leaves the timer running, since a finger held still is what the hold
    // waits for.
    case TouchPhase::Stationary:
        break;
    }
}

void MyWindow::postWithTapLocation(const char* name)
{
    // The point travels as a shared dictionary cast to const void, which observers read back as
    // the sender under "x" and "y".
    auto coordinates = std::make_shared<const Dictionary>(Dictionary {
        { "x", Value(m_tapLocation.x) },
        { "y", Value(m_tapLocation.y) },
    });
    NotificationCenter::defaultCenter().post(name, std::static_pointer_cast<const void>(coordinates));
}

void MyWindow::tapAndHoldAction()
{
    m_contextualMenuTimer.stop();
    postWithTapLocation(kTapAndHoldNotification);
}

void MyWindow::touchScreen()
{
    postWithTapLocation(kTouchScreenCoordsNotification);
}

void MyWindow::triViewAction()
{
    m_contextualMenuTimer.stop();
    NotificationCenter::defaultCenter().post(kTriViewNotification);
}

void MyWindow::twoFingerBrowserDrag()
{
    postWithTapLocation(kTwoFingerBrowserDragNotification);
}

void MyWindow::threeFingerDragActionBegan()
{
    postWithTapLocation(kThreeFingerDragBeganNotification);
}

void MyWindow::threeFingerDragActionEnded()
{
    postWithTapLocation(kThreeFingerDragEndedNotification);
}

void MyWindow::twoSwipeLeft()
{
    NotificationCenter::defaultCenter().post(kTwoSwipeLeftNotification);
}

void MyWindow::twoSwipeRight()
{
    NotificationCenter::defaultCenter().post(kTwoSwipeRightNotification);
}
