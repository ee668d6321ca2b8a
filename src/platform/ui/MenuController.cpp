/*
 * Runs the one shared selection menu. Showing it calls update, which asks the target responder
 * about each standard action and then each custom item, keeping those it accepts; an empty result
 * leaves the menu hidden. The target is the view the menu was shown from when that view could not
 * become first responder, and otherwise the current first responder. performAction forwards only
 * actions in the validated list, then hides the menu, which drops the target.
 */
#include "platform/ui/MenuController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace platform {

std::shared_ptr<MenuController> MenuController::sharedPointer()
{
    // Built with new because the constructor is private; the static owner lets shared_from_this
    // work in setMenuVisible.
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
    // Without a view, the rect is kept as given.
    m_targetRect = view ? view->convertRectToView(rect, nullptr) : rect;
}

std::shared_ptr<Responder> MenuController::target() const
{
    // An expired or empty stored view falls back to the first responder.
    if (auto view = m_target.lock())
        return view;
    return Responder::firstResponder();
}

bool MenuController::showMenuFromView(const std::shared_ptr<View>& view, const Rect& rectInView)
{
    if (!view)
        return false;
    // Any menu already up is hidden first, which clears m_target, so this show starts fresh and
    // posts its own show notifications.
    setMenuVisible(false);
    // When the view becomes first responder, target() reaches it through firstResponder, so
    // m_target stays empty.
    if (!view->becomeFirstResponder()) {
        // The selection now lies in this view: whatever was being edited stops, as a touch
        // on the view would make it.
        if (auto current = Responder::firstResponder())
            current->resignFirstResponder();
        m_target = view;
    }
    setTargetRect(rectInView, view);
    setMenuVisible(true);
    // When nothing was offered, setMenuVisible returned early without clearing the target, so it
    // is cleared here.
    if (!m_visible)
        m_target.reset();
    return m_visible;
}

std::string MenuController::titleForAction(const std::string& action) const
{
    static const std::pair<const char*, const char*> standard[] = {
        { "cut:", "Cut" },
        { "copy:", "Copy" },
        { "paste:", "Paste" },
        { "select:", "Select" },
        { "selectAll:", "Select All" },
        { "delete:", "Delete" },
    };
    // Standard titles win over a custom item with the same action; an unknown action shows its own
    // string, for example "foo:" stays "foo:".
    for (const auto& [name, title] : standard) {
        if (action == name)
            return title;
    }
    for (const auto& item : m_items) {
        if (item.action == action)
            return item.title;
    }
    return action;
}

void MenuController::update()
{
    // Rebuilt from scratch each time; with no responder the list stays empty.
    m_visibleActions.clear();
    auto responder = target();
    if (!responder)
        return;
    auto ask = [&](const std::string& action) {
        // Order is standard actions first, then items in their list order; an item repeating a
        // standard action is asked about, and listed, a second time.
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
    // Asking for the current state posts nothing.
    if (visible == m_visible)
        return;
    auto self = shared_from_this();
    auto& center = NotificationCenter::defaultCenter();
    if (visible) {
        center.post(kMenuControllerWillShowMenuNotification, self);
        update();
        // Nothing to offer: the menu does not appear.
        if (m_visibleActions.empty()) {
            // Both hide notifications follow the will-show, so an observer that heard will-show
            // still hears a matching hide although did-show never came.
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
        // Hiding drops the stored view, so a later show that leaves it unset falls back to the
        // first responder.
        m_target.reset();
        center.post(kMenuControllerDidHideMenuNotification, self);
    }
}

bool MenuController::performAction(const std::string& action)
{
    // Actions not validated at show time are refused, as is any action while the menu is hidden.
    if (!m_visible || std::find(m_visibleActions.begin(), m_visibleActions.end(), action) == m_visibleActions.end())
        return false;
    // The target is fetched before hiding, because hiding clears m_target.
    auto responder = target();
    setMenuVisible(false);
    return responder && responder->performAction(action, nullptr);
}

}
