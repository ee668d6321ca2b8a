#pragma once

// ToastManager: the one queue of pop-up messages. A message is shown at once when a slot
// is free (three on a tablet, one on a phone) and otherwise waits, oldest first. A shown
// box fades in, stays for the message's display time, fades out and is then removed, which
// frees its slot and shows the next waiting message. Boxes are kept for reuse until a
// memory warning.
//
// Each shown box is removed, and counted off displayedNotifications, exactly once: a
// second fade-out request for a box that is already fading (a tap during the fade) is
// ignored, and a removal for a box that is no longer shown does nothing.
//
// A box is placed in its slot unless that would lie over a view the manager keeps clear
// (a bar the person is using: the panes' bars, the document's, the find bar) or over
// another box: then it moves to the nearest place above or below them that is clear and
// inside the view. The bars move under boxes already shown (the panes rearranged, the find
// bar opened), so while boxes show they are looked at again a few times a second and moved
// off any bar they have come to cover.
//
// Main thread only; all timing is delayed calls on the main run loop, keyed by the box.

#include "mainscreen/ToastNotificationButton.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ObservableProperty.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Geometry.h"

#include <deque>
#include <memory>
#include <set>
#include <vector>

class ToastNotification;

namespace platform {
class View;
}

class ToastManager : public ToastNotificationButtonDelegate, public std::enable_shared_from_this<ToastManager> {
public:
    static ToastManager& sharedManager();
    static std::shared_ptr<ToastManager> sharedPointer();
    // A fresh manager in place of the shared one (tests); boxes of the old one stay where
    // they are.
    static void resetSharedManager();

    ToastManager();
    ~ToastManager() override;

    void postNotification(const std::shared_ptr<ToastNotification>& notification);
    // A view the boxes leave in reach while it shows; held weakly.
    void keepClearOf(const std::shared_ptr<platform::View>& view);

    // Touch handlers of a box.
    void highlightedButton(const std::shared_ptr<ToastNotificationButton>& button);
    void notHighlightedButton(const std::shared_ptr<ToastNotificationButton>& button);
    void tappedButton(const std::shared_ptr<ToastNotificationButton>& button);
    void cancelledButton(const std::shared_ptr<ToastNotificationButton>& button);
    void closeButtonTapped(const std::shared_ptr<ToastNotificationButton>& button);

    void fadeOutButton(const std::shared_ptr<ToastNotificationButton>& button);
    void removeButton(const std::shared_ptr<ToastNotificationButton>& button);
    void didReceiveMemoryWarning();

    std::shared_ptr<platform::View> gview() const { return m_gview.lock(); }
    void setGview(std::shared_ptr<platform::View> view) { m_gview = view; }
    double fadeInTime() const { return m_fadeInTime; }
    void setFadeInTime(double seconds) { m_fadeInTime = seconds; }
    double fadeOutTime() const { return m_fadeOutTime; }
    void setFadeOutTime(double seconds) { m_fadeOutTime = seconds; }
    platform::Point offset() const { return m_offset; }
    void setOffset(platform::Point offset) { m_offset = offset; }
    int displayedNotifications() const { return m_displayedNotifications.get(); }
    // Observers hear only real changes of the count.
    platform::PropertyObservation observeDisplayedNotifications(platform::ObservableProperty<int>::Observer observer)
    {
        return m_displayedNotifications.observe(std::move(observer));
    }
    std::size_t reusableButtonCount() const { return m_reuseableButtons.size(); }
    std::size_t queuedNotificationCount() const { return m_notificationQueue.size(); }
    const std::set<int>& occupiedPositions() const { return m_occupiedPositions; }
    int maxDisplayedNotifications() const { return m_maxDisplayedNotifications; }
    // The boxes on screen now (fading ones included), in the order they were shown.
    std::vector<std::shared_ptr<ToastNotificationButton>> shownButtons() const;

private:
    void doPostNotification(const std::shared_ptr<ToastNotification>& notification);
    std::shared_ptr<ToastNotificationButton> constructButton();
    void updateMaximum();
    void setDisplayedNotifications(int count);
    void scheduleFadeOut(const std::shared_ptr<ToastNotificationButton>& button, double delay);
    void cancelFadeOut(const std::shared_ptr<ToastNotificationButton>& button);
    bool isShown(const ToastNotificationButton* button) const;
    // The box's frame in `view` moved off the views kept clear and the other boxes.
    platform::Rect clearOfKeptViews(platform::Rect frame, const ToastNotificationButton* box, const platform::View& view) const;
    void keepShownBoxesClear();
    void updateClearanceTimer();

    enum class BoxState { Showing, FadingOut };
    struct Shown {
        std::shared_ptr<ToastNotificationButton> button;
        BoxState state { BoxState::Showing };
    };

    // Held weakly: the view belongs to its controller and shows the boxes as subviews.
    std::weak_ptr<platform::View> m_gview;
    double m_fadeInTime { 0.5 };
    double m_fadeOutTime { 0.2 };
    platform::Point m_offset { -5, -5 };
    platform::ObservableProperty<int> m_displayedNotifications { "displayedNotifications", 0 };
    std::vector<std::shared_ptr<ToastNotificationButton>> m_reuseableButtons;
    std::deque<std::shared_ptr<ToastNotification>> m_notificationQueue;
    std::set<int> m_occupiedPositions;
    int m_maxDisplayedNotifications { 1 };
    std::vector<Shown> m_shown;
    std::vector<std::weak_ptr<platform::View>> m_keptClear;
    platform::Timer m_clearanceTimer;
    platform::ObserverToken m_memoryWarningObservation;
};
