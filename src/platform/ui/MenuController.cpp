#include "platform/ui/MenuController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace platform {

std::shared_ptr<MenuController> MenuController::sharedPointer()
{
    static std::shared_ptr<MenuController> instance(new MenuController());
    return instance;
}

MenuController& MenuController::shared()
{
    return *sharedPointer();
}

const std::vector<std::string>& MenuController::standardActions()
{
    static const std::vector<std::string> actions = { "cut:", "copy:", "paste:", "select:", "selectAll:", "delete:" };
    return actions;
}

void MenuController::setTargetRect(const Rect& rect, const std::shared_ptr<View>& view)
{
    m_targetRect = view ? view->convertRectToView(rect, nullptr) : rect;
}

void MenuController::update()
{
    m_visibleActions.clear();
    auto responder = Responder::firstResponder();
    if (!responder)
        return;
    auto ask = [&](const std::string& action) {
        if (responder->canPerformAction_withSender(action, nullptr))
            m_visibleActions.push_back(action);
    };
    for (auto& action : standardActions())
        ask(action);
    for (auto& item : m_items)
        ask(item.action);
}

void MenuController::setMenuVisible(bool visible, bool)
{
    if (visible == m_visible)
        return;
    auto self = shared_from_this();
    auto& center = NotificationCenter::defaultCenter();
    if (visible) {
        center.post(kMenuControllerWillShowMenuNotification, self);
        update();
        // Nothing to offer: the menu does not appear.
        if (m_visibleActions.empty()) {
            center.post(kMenuControllerWillHideMenuNotification, self);
            center.post(kMenuControllerDidHideMenuNotification, self);
            return;
        }
        m_visible = true;
        center.post(kMenuControllerDidShowMenuNotification, self);
    } else {
        center.post(kMenuControllerWillHideMenuNotification, self);
        m_visible = false;
        m_visibleActions.clear();
        center.post(kMenuControllerDidHideMenuNotification, self);
    }
}

bool MenuController::performAction(const std::string& action)
{
    if (!m_visible || std::find(m_visibleActions.begin(), m_visibleActions.end(), action) == m_visibleActions.end())
        return false;
    auto responder = Responder::firstResponder();
    setMenuVisible(false);
    return responder && responder->performAction(action, nullptr);
}

}
