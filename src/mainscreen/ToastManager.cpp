#include "mainscreen/ToastManager.h"

#include "mainscreen/ToastNotification.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

using namespace platform;

namespace {

constexpr const char* kFadeOutSelector = "fadeOutButton";
constexpr const char* kRemoveSelector = "removeButton";

std::mutex& sharedLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<ToastManager>& sharedSlot()
{
    static std::shared_ptr<ToastManager> manager;
    return manager;
}

// Delayed calls are keyed by the box they act on; boxes are reused, so the key stays the
// same from one showing to the next and a cancel always reaches the current schedule.
Value keyFor(const ToastNotificationButton* button)
{
    return Value(static_cast<long long>(reinterpret_cast<std::uintptr_t>(button)));
}

// Whether the person sees `kept` over `view`: shown all the way up, in the same window.
bool isShownOver(const View& kept, const View& view)
{
    for (const View* at = &kept; at; at = at->superview().get()) {
        if (at->isHidden() || at->alpha() < 0.02)
            return false;
    }
    return kept.window() && kept.window() == view.window();
}

bool isPad()
{
    return Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad;
}

}

ToastManager& ToastManager::sharedManager()
{
    return *sharedPointer();
}

std::shared_ptr<ToastManager> ToastManager::sharedPointer()
{
    std::lock_guard lock(sharedLock());
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<ToastManager>();
    return slot;
}

void ToastManager::resetSharedManager()
{
    std::lock_guard lock(sharedLock());
    sharedSlot() = std::make_shared<ToastManager>();
}

ToastManager::ToastManager()
{
    // The boxes hold their delegate weakly and lock it for the call, so the manager is
    // alive whenever this runs.
    didTapOnCloseButton = [this](const std::shared_ptr<ToastNotificationButton>& button) { closeButtonTapped(button); };
    // The application's memory warnings empty the boxes kept for reuse. The token ends the
    // observation in the destructor, so `this` outlives every call.
    m_memoryWarningObservation = NotificationCenter::defaultCenter().addObserver(
        kApplicationDidReceiveMemoryWarningNotification, [this](const Notification&) { didReceiveMemoryWarning(); });
}

ToastManager::~ToastManager()
{
    RunLoop::main()->cancelPrevious(this);
}

void ToastManager::updateMaximum()
{
    m_maxDisplayedNotifications = isPad() ? 3 : 1;
}

void ToastManager::setDisplayedNotifications(int count)
{
    if (count != m_displayedNotifications.get())
        m_displayedNotifications.set(count);
}

bool ToastManager::isShown(const ToastNotificationButton* button) const
{
    return std::any_of(m_shown.begin(), m_shown.end(), [button](const Shown& shown) { return shown.button.get() == button; });
}

std::vector<std::shared_ptr<ToastNotificationButton>> ToastManager::shownButtons() const
{
    std::vector<std::shared_ptr<ToastNotificationButton>> buttons;
    buttons.reserve(m_shown.size());
    for (auto& shown : m_shown)
        buttons.push_back(shown.button);
    return buttons;
}

void ToastManager::postNotification(const std::shared_ptr<ToastNotification>& notification)
{
    if (!notification)
        return;
    updateMaximum();
    if (displayedNotifications() < m_maxDisplayedNotifications)
        doPostNotification(notification);
    else
        m_notificationQueue.push_back(notification);
}

std::shared_ptr<ToastNotificationButton> ToastManager::constructButton()
{
    auto button = ToastNotificationButton::initWithFrame_notification(
        Rect(0, 0, ToastNotificationButton::kWidth, ToastNotificationButton::kHeight), nullptr);
    button->setDelegate(weak_from_this());
    std::weak_ptr<ToastManager> weakSelf = weak_from_this();
    std::weak_ptr<ToastNotificationButton> weakButton = button;
    auto handler = [weakSelf, weakButton](void (ToastManager::*method)(const std::shared_ptr<ToastNotificationButton>&)) {
        return [weakSelf, weakButton, method](Control&) {
            auto self = weakSelf.lock();
            auto box = weakButton.lock();
            if (self && box)
                ((*self).*method)(box);
        };
    };
    button->addTarget(weakSelf, "highlightedButton", handler(&ToastManager::highlightedButton), ControlEventTouchDown);
    button->addTarget(weakSelf, "notHighlightedButton", handler(&ToastManager::notHighlightedButton), ControlEventTouchDragExit);
    button->addTarget(weakSelf, "tappedButton", handler(&ToastManager::tappedButton), ControlEventTouchUpInside);
    button->addTarget(weakSelf, "cancelledButton", handler(&ToastManager::cancelledButton), ControlEventTouchCancel);
    return button;
}

void ToastManager::doPostNotification(const std::shared_ptr<ToastNotification>& notification)
{
    setDisplayedNotifications(displayedNotifications() + 1);
    setGview(notification->gview());

    std::shared_ptr<ToastNotificationButton> button;
    if (!m_reuseableButtons.empty()) {
        button = m_reuseableButtons.back();
        m_reuseableButtons.pop_back();
    } else {
        button = constructButton();
    }

    if (auto title = std::dynamic_pointer_cast<Label>(button->viewWithTag(ToastNotificationButton::TitleTag)))
        title->setText(notification->title());
    if (auto icon = std::dynamic_pointer_cast<ImageView>(button->viewWithTag(ToastNotificationButton::IconTag)))
        icon->setImage(notification->image());
    if (auto description = std::dynamic_pointer_cast<Label>(button->viewWithTag(ToastNotificationButton::DescriptionTag)))
        description->setText(notification->description());
    button->setNotification(notification);
    // Announced as it comes, for as long as it shows.
    Accessibility announced;
    announced.name = notification->title();
    announced.description = notification->description();
    announced.role = AccessibleRole::Alert;
    setAccessibility(*button, std::move(announced));

    updateMaximum();
    int slot = 0;
    while (slot < m_maxDisplayedNotifications - 1 && m_occupiedPositions.count(slot))
        ++slot;
    m_occupiedPositions.insert(slot);

    auto view = gview();
    Rect area = view ? view->bounds() : Rect();
    double w = ToastNotificationButton::kWidth;
    double h = ToastNotificationButton::kHeight;
    double x, y;
    if (isPad()) {
        x = area.width() - 10 - w + m_offset.x;
        y = m_offset.y + 150 + (slot + 1) * (h + 1);
    } else {
        x = area.width() - 5 - w + m_offset.x;
        y = area.height() - 310 + m_offset.y + (slot + 1) * (h + 1);
    }
    // A longer text makes the box taller, in its slot, rather than being cut.
    Rect frame(x, y, w, button->fitDescription());
    if (view)
        frame = clearOfKeptViews(frame, button.get(), *view);
    button->setFrame(frame);
    // A window resized while the box shows keeps it at the same distance from the edges it
    // was placed by: the right one, and the top on a tablet or the bottom on a phone.
    button->setAutoresizingMask(
        AutoresizingFlexibleLeftMargin | (isPad() ? AutoresizingFlexibleBottomMargin : AutoresizingFlexibleTopMargin));
    button->setPositionIndex(slot);
    button->setAlpha(0);
    if (view)
        view->addSubview(button);
    m_shown.push_back(Shown { button, BoxState::Showing });
    updateClearanceTimer();

    Animation::beginAnimations("fadeInAnimation");
    Animation::setAnimationDuration(m_fadeInTime);
    button->setAlpha(1);
    Animation::commitAnimations();

    scheduleFadeOut(button, m_fadeInTime + notification->displaytime());
}

void ToastManager::keepClearOf(const std::shared_ptr<View>& view)
{
    std::erase_if(m_keptClear, [](const std::weak_ptr<View>& kept) { return kept.expired(); });
    if (view)
        m_keptClear.push_back(view);
}

Rect ToastManager::clearOfKeptViews(Rect frame, const ToastNotificationButton* box, const View& view) const
{
    std::vector<Rect> taken;
    for (const auto& weak : m_keptClear) {
        auto kept = weak.lock();
        if (kept && isShownOver(*kept, view))
            taken.push_back(kept->convertRectToView(kept->bounds(), &view));
    }
    for (const auto& shown : m_shown) {
        if (shown.button.get() != box && shown.state == BoxState::Showing)
            taken.push_back(shown.button->frame());
    }
    const auto isClear = [&](const Rect& place) {
        return std::none_of(taken.begin(), taken.end(), [&](const Rect& other) { return other.intersects(place); });
    };
    if (isClear(frame))
        return frame;
    const Rect area = view.bounds();
    std::optional<Rect> nearest;
    for (const Rect& other : taken) {
        for (double y : { other.minY() - 1 - frame.height(), other.maxY() + 1 }) {
            Rect place = frame;
            place.origin.y = y;
            if (place.minY() < area.minY() || place.maxY() > area.maxY() || !isClear(place))
                continue;
            if (!nearest || std::abs(y - frame.minY()) < std::abs(nearest->minY() - frame.minY()))
                nearest = place;
        }
    }
    // Where nothing is clear the box keeps its slot: a notice over a bar beats none.
    return nearest.value_or(frame);
}

void ToastManager::keepShownBoxesClear()
{
    auto view = gview();
    for (const auto& shown : m_shown) {
        if (shown.state != BoxState::Showing || !view || shown.button->superview() != view)
            continue;
        const Rect frame = shown.button->frame();
        const Rect clear = clearOfKeptViews(frame, shown.button.get(), *view);
        if (clear != frame)
            shown.button->setFrame(clear);
    }
}

void ToastManager::updateClearanceTimer()
{
    constexpr double kClearanceCheckInterval = 0.1;
    if (m_shown.empty()) {
        m_clearanceTimer.stop();
    } else if (!m_clearanceTimer.isActive()) {
        // The timer is a member: it is stopped before the manager goes.
        m_clearanceTimer.start(
            kClearanceCheckInterval, RunLoop::Repeats::Yes, [this] { keepShownBoxesClear(); }, RunLoop::main());
    }
}

void ToastManager::scheduleFadeOut(const std::shared_ptr<ToastNotificationButton>& button, double delay)
{
    std::weak_ptr<ToastNotificationButton> weakButton = button;
    RunLoop::main()->performAfter(delay, weak_from_this(), kFadeOutSelector, keyFor(button.get()), [this, weakButton] {
        // The run loop skips this call once the manager is gone, so `this` is alive here.
        if (auto box = weakButton.lock())
            fadeOutButton(box);
    });
}

void ToastManager::cancelFadeOut(const std::shared_ptr<ToastNotificationButton>& button)
{
    RunLoop::main()->cancelPrevious(this, kFadeOutSelector, keyFor(button.get()));
}

void ToastManager::fadeOutButton(const std::shared_ptr<ToastNotificationButton>& button)
{
    auto it = std::find_if(m_shown.begin(), m_shown.end(), [&](const Shown& shown) { return shown.button == button; });
    // A box that is already fading keeps its one removal; a box no longer shown has none.
    if (it == m_shown.end() || it->state == BoxState::FadingOut)
        return;
    it->state = BoxState::FadingOut;
    cancelFadeOut(button);

    Animation::beginAnimations("fadeOutAnimation");
    Animation::setAnimationDuration(m_fadeOutTime);
    button->setAlpha(0);
    Animation::commitAnimations();

    std::weak_ptr<ToastNotificationButton> weakButton = button;
    RunLoop::main()->performAfter(m_fadeOutTime, weak_from_this(), kRemoveSelector, keyFor(button.get()), [this, weakButton] {
        // Skipped by the run loop once the manager is gone.
        if (auto box = weakButton.lock())
            removeButton(box);
    });
}

void ToastManager::removeButton(const std::shared_ptr<ToastNotificationButton>& button)
{
    auto it = std::find_if(m_shown.begin(), m_shown.end(), [&](const Shown& shown) { return shown.button == button; });
    if (it == m_shown.end())
        return;
    m_shown.erase(it);
    updateClearanceTimer();
    cancelFadeOut(button);

    setDisplayedNotifications(displayedNotifications() - 1);
    if (auto slot = button->positionIndex())
        m_occupiedPositions.erase(*slot);
    m_reuseableButtons.push_back(button);
    button->removeFromSuperview();

    if (!m_notificationQueue.empty()) {
        auto next = m_notificationQueue.front();
        m_notificationQueue.pop_front();
        postNotification(next);
    }
}

void ToastManager::highlightedButton(const std::shared_ptr<ToastNotificationButton>& button)
{
    // A box held under a finger stays until the finger lifts or leaves.
    cancelFadeOut(button);
}

void ToastManager::notHighlightedButton(const std::shared_ptr<ToastNotificationButton>& button)
{
    fadeOutButton(button);
}

void ToastManager::cancelledButton(const std::shared_ptr<ToastNotificationButton>& button)
{
    // The touch-down took the box's fade-out away; a touch the system cancels must not
    // leave the box on screen for good.
    fadeOutButton(button);
}

void ToastManager::tappedButton(const std::shared_ptr<ToastNotificationButton>& button)
{
    bool wasShowing = isShown(button.get());
    cancelFadeOut(button);
    fadeOutButton(button);
    if (!wasShowing)
        return;
    auto notification = button->notification();
    if (!notification)
        return;
    auto delegate = notification->delegate();
    if (delegate && delegate->didSingleTapOnNotification)
        delegate->didSingleTapOnNotification(notification);
}

void ToastManager::closeButtonTapped(const std::shared_ptr<ToastNotificationButton>& button)
{
    cancelFadeOut(button);
    if (isShown(button.get()))
        scheduleFadeOut(button, m_fadeOutTime);
}

void ToastManager::didReceiveMemoryWarning()
{
    m_reuseableButtons.clear();
}
