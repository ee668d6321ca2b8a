/*
 * Builds a notification in one call, handing each argument to its setter on a fresh object.
 */
#include "mainscreen/ToastNotification.h"

std::shared_ptr<ToastNotification> ToastNotification::initWithTitle_description_image_displaytime_gview_context_delegate(std::string title,
    std::string description, std::shared_ptr<const platform::Image> image, double displaytime, std::shared_ptr<platform::View> gview,
    std::any context, std::weak_ptr<ToastNotificationDelegate> delegate)
{
    auto notification = std::make_shared<ToastNotification>();
    notification->setTitle(std::move(title));
    notification->setDescription(std::move(description));
    notification->setImage(std::move(image));
    notification->setDisplaytime(displaytime);
    // Only a weak reference to the view is kept, so gview() returns it only while something else
    // still owns it.
    notification->setGview(std::move(gview));
    notification->setContext(std::move(context));
    notification->setDelegate(std::move(delegate));
    return notification;
}
