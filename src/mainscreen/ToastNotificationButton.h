#pragma once

// ToastNotificationButton: the box a pop-up message is shown in, 300 by 115 points, with
// its title (tag 1), description (tag 2), icon (tag 3) and a close button. Boxes are built
// once by ToastManager and reused for later messages.

#include "platform/ui/Button.h"

#include <functional>
#include <memory>
#include <optional>

class ToastNotification;
class ToastNotificationButton;

// The close button's message. Optional: an empty function means the delegate does not
// implement it.
class ToastNotificationButtonDelegate {
public:
    virtual ~ToastNotificationButtonDelegate() = default;
    std::function<void(const std::shared_ptr<ToastNotificationButton>&)> didTapOnCloseButton;
};

class ToastNotificationButton : public platform::Button {
public:
    static constexpr double kWidth = 300;
    static constexpr double kHeight = 115;
    enum Tag : long { TitleTag = 1, DescriptionTag = 2, IconTag = 3 };

    explicit ToastNotificationButton(platform::Rect frame);
    static std::shared_ptr<ToastNotificationButton> initWithFrame_notification(
        platform::Rect frame, std::shared_ptr<ToastNotification> notification);
    ~ToastNotificationButton() override;

    // Makes the description's label as tall as its text needs, never shorter than the
    // box's own; returns the height the box needs for it.
    double fitDescription();

    const std::shared_ptr<ToastNotification>& notification() const { return m_notification; }
    void setNotification(std::shared_ptr<ToastNotification> notification) { m_notification = std::move(notification); }
    std::optional<int> positionIndex() const { return m_positionIndex; }
    void setPositionIndex(std::optional<int> index) { m_positionIndex = index; }
    std::shared_ptr<ToastNotificationButtonDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ToastNotificationButtonDelegate> delegate) { m_delegate = std::move(delegate); }

    const std::shared_ptr<platform::Button>& closeButton() const { return m_closeButton; }
    void tappedCloseButton();

private:
    void buildContents();

    std::shared_ptr<ToastNotification> m_notification;
    std::optional<int> m_positionIndex;
    std::weak_ptr<ToastNotificationButtonDelegate> m_delegate;
    std::shared_ptr<platform::Button> m_closeButton;
};
