#pragma once

// ToastNotification: one pop-up message (a title, a body of up to four lines, an optional
// icon) to be shown in a view for a number of seconds. ToastManager shows it.

#include <any>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class Image;
class View;
}

class ToastNotification;

// Told when the user taps a box. The one message is optional: an empty function means the
// delegate does not implement it, and then nothing is sent.
class ToastNotificationDelegate {
public:
    virtual ~ToastNotificationDelegate() = default;
    std::function<void(const std::shared_ptr<ToastNotification>&)> didSingleTapOnNotification;
};

class ToastNotification {
public:
    static std::shared_ptr<ToastNotification> initWithTitle_description_image_displaytime_gview_context_delegate(std::string title,
        std::string description, std::shared_ptr<const platform::Image> image, double displaytime, std::shared_ptr<platform::View> gview,
        std::any context, std::weak_ptr<ToastNotificationDelegate> delegate);

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    const std::string& description() const { return m_description; }
    void setDescription(std::string description) { m_description = std::move(description); }
    const std::shared_ptr<const platform::Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<const platform::Image> image) { m_image = std::move(image); }
    double displaytime() const { return m_displaytime; }
    void setDisplaytime(double seconds) { m_displaytime = seconds; }
    std::shared_ptr<platform::View> gview() const { return m_gview.lock(); }
    void setGview(std::shared_ptr<platform::View> view) { m_gview = view; }
    const std::any& context() const { return m_context; }
    void setContext(std::any context) { m_context = std::move(context); }
    std::shared_ptr<ToastNotificationDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ToastNotificationDelegate> delegate) { m_delegate = std::move(delegate); }

private:
    std::string m_title;
    std::string m_description;
    std::shared_ptr<const platform::Image> m_image;
    double m_displaytime { 0 };
    // Held weakly: the view belongs to its controller and shows the boxes as subviews.
    std::weak_ptr<platform::View> m_gview;
    std::any m_context;
    std::weak_ptr<ToastNotificationDelegate> m_delegate;
};
