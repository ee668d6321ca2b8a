/*
 * Connects MenuController to GTK in two places. In the view tree, a secondary click climbs from
 * the hit view to a text holder, asks the controller to show its menu there and, if it does,
 * builds a popover with one button per action; a menu the controller shows on its own, announced
 * by notification, gets that popover a turn later. In a page, extendPageMenu appends the
 * controller's custom actions to the engine's context menu as GSimpleActions, with state held in
 * one shared PageMenuState. The flags clicked, filling and chosen keep the notification from
 * raising a second popover and keep a dismissal from hiding the menu when a choice comes with it.
 */
#include "platform/gtk/SelectionMenuGtk.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gtk/GObjectSupport.h"
#include "platform/gtk/PopoverPlacement.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>

namespace platform::gtk {

namespace {

// The text view or text field at a point of the window, or the view under it that holds one.
std::shared_ptr<View> textHolderAt(Window& window, Point point)
{
    // Climbing superviews lets a click on a subview inside a text field or text view still find
    // it.
    for (auto view = window.hitTest(point, nullptr); view; view = view->superview()) {
        if (dynamic_cast<TextView*>(view.get()) || dynamic_cast<TextField*>(view.get()))
            return view;
    }
    return nullptr;
}

bool isCustomItem(const std::string& action)
{
    // Only the items the controller lists count as custom; any other action shown is one of the
    // standard ones.
    const auto& items = MenuController::shared().menuItems();
    return std::any_of(items.begin(), items.end(), [&](const MenuItem& item) { return item.action == action; });
}

// The actions of the page menu shown last, kept until the next one.
struct PageMenuState {
    // The actions stay referenced while the engine's menu may still fire them; extendPageMenu
    // clears both lists when the next menu comes.
    std::vector<GObjectPtr<GSimpleAction>> actions;
    std::vector<SignalConnection> activations;
    // An item was chosen: the dismissal that comes with it must not hide the menu first.
    bool chosen { false };
    // The engine's menu is being filled: the menu shows in it, not as a popover.
    bool filling { false };
};

PageMenuState& pageMenu()
{
    // A function-local static shared by every SelectionMenuGtk, since extendPageMenu and
    // pageMenuDismissed are static.
    static PageMenuState state;
    return state;
}

}

struct SelectionMenuGtk::Impl {
    GtkWidget* canvas { nullptr };
    std::shared_ptr<Window> window;
    std::function<Rect(const Rect&)> toCanvas;
    std::function<void()> changed;
    ObserverToken shownByScreen;
    // A click is showing the menu: it presents the popover itself.
    bool clicked { false };

    GtkWidget* popover { nullptr };
    std::vector<SignalConnection> popoverSignals;
    // Kept in display order so that choose() can map a title back to its action and shownTitles()
    // can list them.
    std::vector<std::pair<std::string, std::string>> shown; // title, action
    bool chosen { false };

    void pressed(Point point, Point onCanvas)
    {
        auto holder = textHolderAt(*window, point);
        if (!holder)
            return;
        auto& menu = MenuController::shared();
        const Point inView = holder->convertPointFromView(point, nullptr);
        // If the show notification comes during this call, shownElsewhere sees clicked and leaves
        // the popover to this method.
        clicked = true;
        const bool shown = menu.showMenuFromView(holder, Rect(inView, Size { 1, 1 }));
        clicked = false;
        if (shown)
            present(onCanvas, menu.visibleActions());
        changed();
    }

    // The screen showed the menu by itself: it comes at its target, on the next turn (the
    // screen may still be deciding what it offers).
    void shownElsewhere()
    {
        if (clicked || pageMenu().filling)
            return;
        // The post may run after this Impl is gone; the weak pointer to lifetime expires with it,
        // so `this` is used only while it lives. Nothing is presented if the menu has been hidden
        // since, or if a popover is already up.
        RunLoop::main()->post([this, alive = std::weak_ptr<void>(lifetime)] {
            auto& menu = MenuController::shared();
            if (alive.expired() || !menu.isMenuVisible() || popover)
                return;
            const Rect at = toCanvas(menu.targetRect());
            // Points at the bottom middle of the target: a target of (10, 20, 100, 30) gives (60,
            // 50).
            present({ at.midX(), at.maxY() }, menu.visibleActions());
        });
    }
    std::shared_ptr<int> lifetime { std::make_shared<int>(0) };

    void present(Point point, const std::vector<std::string>& actions)
    {
        discardPopover();
        popover = gtk_popover_new();
        gtk_widget_set_parent(popover, canvas);
        // The arrow points at a 1×1 rectangle at the rounded point.
        const GdkRectangle at { int(std::lround(point.x)), int(std::lround(point.y)), 1, 1 };
        gtk_popover_set_pointing_to(GTK_POPOVER(popover), &at);
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
        GtkWidget* first = nullptr;
        for (const auto& action : actions) {
            const std::string title = MenuController::shared().titleForAction(action);
            GtkWidget* button = gtk_button_new_with_label(title.c_str());
            gtk_box_append(GTK_BOX(row), button);
            first = first ? first : button;
            shown.emplace_back(title, action);
            popoverSignals.push_back(
                connectSignal(button, "clicked", std::function<void(GtkButton*)>([this, action](GtkButton*) { chooseAction(action); })));
        }
        gtk_popover_set_child(GTK_POPOVER(popover), row);
        popoverSignals.push_back(connectSignal(popover, "closed", std::function<void(GtkPopover*)>([this](GtkPopover*) { closed(); })));
        gtk_popover_popup(GTK_POPOVER(popover));
        // Placing waits until the popover is laid out, so it follows the popup.
        keepPopoverInsideTheWindow(GTK_POPOVER(popover), canvas);
        // The keyboard can choose too: Return takes the first item.
        if (first) {
            gtk_popover_set_default_widget(GTK_POPOVER(popover), first);
            gtk_widget_grab_focus(first);
        }
    }

    void chooseAction(const std::string& action)
    {
        // Setting chosen before popdown makes the closed handler, which popdown triggers, leave
        // the menu visible until the action has been performed.
        chosen = true;
        if (popover)
            gtk_popover_popdown(GTK_POPOVER(popover));
        MenuController::shared().performAction(action);
        chosen = false;
        changed();
    }

    void closed()
    {
        shown.clear();
        // Closed with no choice: the controller's menu is hidden too.
        if (!chosen) {
            MenuController::shared().setMenuVisible(false);
            changed();
        }
    }

    void discardPopover()
    {
        // The signals go first, so no callback into this Impl runs while the popover is being
        // taken apart.
        popoverSignals.clear();
        shown.clear();
        if (popover)
            gtk_widget_unparent(popover);
        popover = nullptr;
    }
};

SelectionMenuGtk::SelectionMenuGtk(
    void* canvas, std::shared_ptr<Window> window, std::function<Rect(const Rect&)> toCanvas, std::function<void()> changed)
    : m_impl(std::make_unique<Impl>())
{
    Impl& impl = *m_impl;
    impl.canvas = static_cast<GtkWidget*>(canvas);
    impl.window = std::move(window);
    impl.toCanvas = std::move(toCanvas);
    impl.changed = std::move(changed);
    impl.shownByScreen = NotificationCenter::defaultCenter().addObserver(
        kMenuControllerDidShowMenuNotification, [&impl](const Notification&) { impl.shownElsewhere(); });
}

SelectionMenuGtk::~SelectionMenuGtk()
{
    m_impl->discardPopover();
}

void SelectionMenuGtk::secondaryClick(Point inWindow, Point onCanvas)
{
    m_impl->pressed(inWindow, onCanvas);
}

std::vector<std::string> SelectionMenuGtk::shownTitles() const
{
    std::vector<std::string> titles;
    for (const auto& [title, action] : m_impl->shown)
        titles.push_back(title);
    return titles;
}

void* SelectionMenuGtk::popover() const
{
    return m_impl->popover;
}

bool SelectionMenuGtk::choose(const std::string& title)
{
    for (const auto& [shownTitle, action] : m_impl->shown) {
        if (shownTitle == title) {
            // The action is copied because chooseAction pops the popover down, and the closed
            // handler clears shown, which holds the string the loop refers to.
            const std::string chosen = action;
            m_impl->chooseAction(chosen);
            return true;
        }
    }
    return false;
}

void SelectionMenuGtk::extendPageMenu(void* contextMenu, void* hitTest, const std::shared_ptr<View>& view)
{
    auto& state = pageMenu();
    // The previous menu's actions and connections are released whether or not the new one gets any
    // items.
    state.activations.clear();
    state.actions.clear();
    state.chosen = false;
    if (!view || !webkit_hit_test_result_context_is_selection(static_cast<WebKitHitTestResult*>(hitTest)))
        return;
    auto& menu = MenuController::shared();
    // While filling is set, shownElsewhere ignores the show notification, because this menu
    // appears inside the engine's menu instead.
    state.filling = true;
    const bool shown = menu.showMenuFromView(view, view->bounds());
    state.filling = false;
    if (!shown)
        return;
    auto* engineMenu = static_cast<WebKitContextMenu*>(contextMenu);
    bool separated = false;
    for (const auto& action : menu.visibleActions()) {
        // The engine offers the standard edit actions itself.
        if (!isCustomItem(action))
            continue;
        // A single separator comes before the first custom item; none is added when no item is
        // custom.
        if (!separated) {
            webkit_context_menu_append(engineMenu, webkit_context_menu_item_new_separator());
            separated = true;
        }
        auto item
            = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(("tellora-" + std::to_string(state.actions.size())).c_str(), nullptr));
        state.activations.push_back(
            connectSignal(item.get(), "activate", std::function<void(GSimpleAction*, GVariant*)>([action](GSimpleAction*, GVariant*) {
                // Marked before the action runs, so that the posted dismissal check finds the
                // choice.
                pageMenu().chosen = true;
                MenuController::shared().performAction(action);
            })));
        const std::string title = menu.titleForAction(action);
        webkit_context_menu_append(engineMenu, webkit_context_menu_item_new_from_gaction(G_ACTION(item.get()), title.c_str(), nullptr));
        state.actions.push_back(std::move(item));
    }
}

void SelectionMenuGtk::pageMenuDismissed()
{
    // The engine may report the dismissal before the chosen item: the menu goes on a later
    // turn, unless an item has been chosen by then.
    RunLoop::main()->post([] {
        if (!pageMenu().chosen)
            MenuController::shared().setMenuVisible(false);
        pageMenu().chosen = false;
    });
}

}
