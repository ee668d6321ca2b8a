#pragma once

// MenuController: the shared text-selection menu. It holds the application's own items
// (such as "SAY") beside the standard edit actions. Showing it asks the first responder's
// chain which actions it can perform and keeps those; will-show, did-show, will-hide and
// did-hide are posted on the default notification centre with the menu as sender.
//
// A backend raises the menu over the view that holds a selection (the desktop's secondary
// click) with showMenuFromView: that view takes the place of the first responder for the
// questions and the chosen action, as the view holding a selection is the first responder
// on a touch screen.

#include "platform/graphics/Geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class Responder;
class View;

inline constexpr const char* kMenuControllerWillShowMenuNotification = "UIMenuControllerWillShowMenuNotification";
inline constexpr const char* kMenuControllerDidShowMenuNotification = "UIMenuControllerDidShowMenuNotification";
inline constexpr const char* kMenuControllerWillHideMenuNotification = "UIMenuControllerWillHideMenuNotification";
inline constexpr const char* kMenuControllerDidHideMenuNotification = "UIMenuControllerDidHideMenuNotification";

struct MenuItem {
    std::string title;
    std::string action;
};

class MenuController : public std::enable_shared_from_this<MenuController> {
public:
    static MenuController& shared();
    static std::shared_ptr<MenuController> sharedPointer();

    // The standard actions offered before the custom items.
    static const std::vector<std::string>& standardActions();

    const std::vector<MenuItem>& menuItems() const { return m_items; }
    void setMenuItems(std::vector<MenuItem> items) { m_items = std::move(items); }
    void setTargetRect(const Rect& rect, const std::shared_ptr<View>& view);
    Rect targetRect() const { return m_targetRect; }

    bool isMenuVisible() const { return m_visible; }
    void setMenuVisible(bool visible, bool animated = false);
    // Shows the menu over `view`, pointing at `rectInView`; the view becomes the first
    // responder when it can, and otherwise the first responder resigns. Answers whether
    // the menu has anything to offer.
    bool showMenuFromView(const std::shared_ptr<View>& view, const Rect& rectInView);
    // The text an action shows: a standard action's own, or the item's title.
    std::string titleForAction(const std::string& action) const;
    // The actions shown, standard ones first, as validated when the menu was shown.
    const std::vector<std::string>& visibleActions() const { return m_visibleActions; }
    // A tap on a shown action: sent to the first responder's chain, then the menu hides.
    bool performAction(const std::string& action);
    void update();

private:
    MenuController() = default;

    // The responder the questions and the chosen action go to.
    std::shared_ptr<Responder> target() const;

    std::vector<MenuItem> m_items;
    Rect m_targetRect;
    // The view the menu was shown from, while it is up and that view cannot be the first
    // responder.
    std::weak_ptr<Responder> m_target;
    bool m_visible { false };
    std::vector<std::string> m_visibleActions;
};

}
