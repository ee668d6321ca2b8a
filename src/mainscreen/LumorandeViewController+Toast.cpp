// Pop-up notifications: the one call every feature uses to tell the user about an outcome.

#include "mainscreen/LumorandeViewController.h"

#include "mainscreen/ToastManager.h"

void LumorandeViewController::popupToastNotification_desc_displaytime(
    const std::string& title, const std::string& description, double displaytime)
{
    auto notification = ToastNotification::initWithTitle_description_image_displaytime_gview_context_delegate(title, description, nullptr,
        displaytime, view(), {}, std::weak_ptr<ToastNotificationDelegate>(sharedAs<LumorandeViewController>()));
    ToastManager::sharedManager().postNotification(notification);
}

void LumorandeViewController::noNetworkAlert(const std::string&)
{
    popupToastNotification_desc_displaytime(kTellAlertTitle, kNotConnectedText, 5.0);
}
