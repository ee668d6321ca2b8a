/*
 * Drives the halo menu: viewDidLoad reads the nine lists once, and each entry point records its
 * flags and calls open(), which resets the stack and hands the menu to showMenu(). showMenu()
 * pushes the menu on the front of m_menuStack and puts one hidden button per item at the centre.
 * After kRingDelay, animateHaloMenuOptions() spreads them onto the ring. A press goes through
 * didPressMenuButton(): a dimmed item only informs the delegate, a sub-menu replaces the ring, the
 * back button pops a level or closes, and any other item closes through dispatchEvent().
 * m_isShowing runs from open() until dispatchEvent() and also decides whether the view takes
 * touches.
 */
#include "mainscreen/HaloMenuViewController.h"

#include "mainscreen/HaloMenuButton.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ToolTip.h"
#include "platform/ui/WebView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace platform;

namespace {

// Item offsets from the centre are cut to this many points in either axis.
constexpr double kRingClamp = 120;
// The distance buttons fly off to when a menu is thrown away.
constexpr double kFlyOutDistance = 300;

// Returns a reference, so a missing or non-string title yields a static empty string rather than a
// temporary; such an item matches none of the titles named in isDimmed.
const std::string& itemTitle(const Dictionary& item)
{
    static const std::string none;
    auto it = item.find("title");
    return it != item.end() && it->second.isString() ? it->second.asString() : none;
}

// Null for a missing, non-array or empty sub-menu, so an item with an empty subMenu is dispatched
// like a plain command. The pointer points into item and is valid only as long as item is.
const HaloMenu* subMenuOf(const Dictionary& item)
{
    auto it = item.find("subMenu");
    if (it == item.end() || !it->second.isArray() || it->second.asArray().empty())
        return nullptr;
    return &it->second.asArray();
}

// Evenly spaced angles from 0: for count 4 the indices get 0, π/2, π and 3π/2. Every call here
// comes from inside a loop over count items, so count is never zero.
double angleFor(std::size_t index, std::size_t count)
{
    return double(index) * 2 * std::numbers::pi / double(count);
}

}

// A null result lets the touch reach the views beneath; with no predicate set, the view takes no
// touches at all.
std::shared_ptr<View> HaloMenuView::hitTest(Point point, const Event* event)
{
    if (!m_takesTouches || !m_takesTouches())
        return nullptr;
    return View::hitTest(point, event);
}

std::shared_ptr<HaloMenuViewController> HaloMenuViewController::create(std::weak_ptr<HaloMenuViewControllerDelegate> delegate)
{
    auto controller = std::make_shared<HaloMenuViewController>();
    controller->setDelegate(std::move(delegate));
    return controller;
}

HaloMenuViewController::~HaloMenuViewController()
{
    // Cancels requests still queued on the main run loop with this controller as target.
    RunLoop::main()->cancelPrevious(this);
}

bool HaloMenuViewController::isPad()
{
    return Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad;
}

// Same order as the loads in viewDidLoad; both sketch lists are named, though only the one for the
// device is read.
const std::vector<std::string>& HaloMenuViewController::menuFileNames()
{
    static const std::vector<std::string> names {
        "halo_browser_menu",
        "halo_browser_find",
        "halo_browser_readaloud",
        "halo_extensions_menu",
        "halo_lumorande_context_image_menu_iPad",
        "halo_lumorande_context_text_menu_iPad",
        "halo_lumorande_scribel_menu_iPad",
        "halo_lumorande_sketch_menu_iPad",
        "halo_lumorande_sketch_menu_iPhone",
        "halo_scribel_context_text_menu_iPad",
    };
    return names;
}

HaloMenu HaloMenuViewController::loadMenu(std::string_view fileName)
{
    const Bundle& bundle = Bundle::main();
    // Looks in the halo folder first, then at the bundle's top level.
    auto path = bundle.pathForResource(fileName, "plist", kResourceFolder);
    if (!path)
        path = bundle.pathForResource(fileName, "plist");
    std::string name(fileName);
    if (!path) {
        log("Halo menu " + name + ".plist is missing from the bundle; the menu stays empty");
        return {};
    }
    // Each of the three failures (no file, unreadable, not an array) logs one line and gives an
    // empty menu, which still opens as a ring holding only the back button.
    auto read = PropertyList::readFile(*path);
    if (!read.ok()) {
        log("Halo menu " + name + ".plist is unreadable; the menu stays empty: " + read.error().localizedDescription());
        return {};
    }
    if (!read->isArray()) {
        log("Halo menu " + name + ".plist holds no array; the menu stays empty");
        return {};
    }
    return std::move(read->asArray());
}

void HaloMenuViewController::loadView()
{
    registerInterface();
    auto self = sharedAs<HaloMenuViewController>();
    auto loaded = InterfaceBuilder::load(kInterfaceName, self, self);
    if (!loaded.ok()) {
        log("Could not load the halo menu: " + loaded.error().localizedDescription());
        // The base class then supplies the view, and the touch predicate below is installed only
        // when the view is a HaloMenuView.
        ViewController::loadView();
    }
    if (auto menuView = std::dynamic_pointer_cast<HaloMenuView>(view())) {
        // The view keeps the closure, so the closure holds the controller weakly; once the
        // controller is gone, the view takes no touches.
        std::weak_ptr<HaloMenuViewController> weak = self;
        menuView->setTakesTouches([weak] {
            auto controller = weak.lock();
            return controller && controller->m_isShowing;
        });
    }
}

void HaloMenuViewController::viewDidLoad()
{
    m_flags.hasPDF = false;
    m_mainBrowserMenu = loadMenu("halo_browser_menu");
    m_searchBrowserMenu = loadMenu("halo_browser_find");
    m_readAloudBrowserMenu = loadMenu("halo_browser_readaloud");
    m_mainExtensionsMenu = loadMenu("halo_extensions_menu");
    m_lumorandeContextImageLinkMenu = loadMenu("halo_lumorande_context_image_menu_iPad");
    m_lumorandeContextTextMenu = loadMenu("halo_lumorande_context_text_menu_iPad");
    m_lumorandeScribelMenu = loadMenu("halo_lumorande_scribel_menu_iPad");
    m_lumorandeSketchMenu = loadMenu(isPad() ? "halo_lumorande_sketch_menu_iPad" : "halo_lumorande_sketch_menu_iPhone");
    m_scribelContextTextMenu = loadMenu("halo_scribel_context_text_menu_iPad");
    m_menuStack.clear();
    m_currentMenuButtons.clear();
    // One back button serves every ring; it has no menu item, which is how didPressMenuButton
    // tells it from item buttons.
    m_backButton = makeButton();
    setToolTip(*m_backButton, "Close the halo");
    view()->addSubview(m_backButton);
    // A screen reader reads the ring's items as the items of one menu.
    Accessibility ring;
    ring.name = "Halo commands";
    ring.role = AccessibleRole::Menu;
    setAccessibility(*view(), std::move(ring));
    ViewController::viewDidLoad();
}

std::shared_ptr<HaloMenuButton> HaloMenuViewController::makeButton()
{
    auto button = HaloMenuButton::create();
    std::weak_ptr<HaloMenuViewController> weakSelf = sharedAs<HaloMenuViewController>();
    std::weak_ptr<HaloMenuButton> weakButton = button;
    // Fires on touch-down. Both captures are weak, so the closure keeps neither the button nor the
    // controller alive.
    button->addTarget(
        weakSelf, "didPressMenuButton",
        [weakSelf, weakButton](Control&) {
            auto self = weakSelf.lock();
            auto pressed = weakButton.lock();
            if (self && pressed)
                self->didPressMenuButton(*pressed);
        },
        ControlEventTouchDown);
    return button;
}

bool HaloMenuViewController::setOutlet(const std::string& name, const InterfaceObject& object)
{
    // The names match the outlets connected in the interface definition; any other name returns
    // false.
    if (name == "view") {
        setView(object.as<View>());
        return true;
    }
    if (name == "bgButton") {
        m_bgButton = object.as<Button>();
        return true;
    }
    return false;
}

Bindable::Action HaloMenuViewController::actionNamed(const std::string& name)
{
    // Only the background button's action is known; any other name gets an empty action.
    if (name == "didPressDismissMenu") {
        std::weak_ptr<HaloMenuViewController> weak = sharedAs<HaloMenuViewController>();
        return [weak](const InterfaceObject&) {
            if (auto self = weak.lock())
                self->didPressDismissMenu();
        };
    }
    return {};
}

// ---- Entry points ----

void HaloMenuViewController::
    displayMainMenu_canGoBack_canGoForward_isShareable_isEditingScribel_isTalkable_isReadable_isRSSable_isTranslatable_coords_isSelectedText(
        const std::shared_ptr<WebView>& webView, bool canGoBack, bool canGoForward, bool isShareable, bool isEditingScribel,
        bool isTalkable, bool isReadable, bool isRSSable, bool isTranslatable, Point coords, bool isSelectedText)
{
    m_webView = webView;
    m_flags.canGoBack = canGoBack;
    m_flags.canGoForward = canGoForward;
    m_flags.isShareable = isShareable;
    m_flags.isEditingScribel = isEditingScribel;
    m_flags.isTalkable = isTalkable;
    m_flags.isReadable = isReadable;
    m_flags.isRSSable = isRSSable;
    m_flags.isTranslatable = isTranslatable;
    m_flags.isSelectedText = isSelectedText;
    // This entry opens the extensions list and clears hasPDF, while hasImage keeps its last value.
    m_flags.hasPDF = false;
    open(coords, m_mainExtensionsMenu);
}

void HaloMenuViewController::displayLumorandeContextImageLinkMenu_hasImage_hasPDF_isTalkable(
    Point point, bool hasImage, bool hasPDF, bool isTalkable)
{
    m_flags.hasImage = hasImage;
    m_flags.hasPDF = hasPDF;
    m_flags.isTalkable = isTalkable;
    open(point, m_lumorandeContextImageLinkMenu);
}

void HaloMenuViewController::displayLumorandeScribelMenu(Point point)
{
    m_flags.hasPDF = false;
    open(point, m_lumorandeScribelMenu);
}

void HaloMenuViewController::displayLumorandeSketchMenu(Point point)
{
    // Sets no flags: after an image menu opened with hasPDF true, items such as findKey stay
    // dimmed here until another entry point clears hasPDF.
    open(point, m_lumorandeSketchMenu);
}

void HaloMenuViewController::displayLumorandeContextTextMenu_isEditingScribel(Point point, bool isEditingScribel)
{
    m_flags.isEditingScribel = isEditingScribel;
    // Text menus always count as talkable, so their language items dim only under hasPDF, which
    // this entry point leaves as it was.
    m_flags.isTalkable = true;
    open(point, m_lumorandeContextTextMenu);
}

void HaloMenuViewController::displaySearchMenu(Point point)
{
    m_flags.hasPDF = false;
    open(point, m_searchBrowserMenu);
}

void HaloMenuViewController::displayBrowserMenu(Point point)
{
    m_flags.hasPDF = false;
    open(point, m_mainBrowserMenu);
}

void HaloMenuViewController::displayReadAloudMenu(Point point)
{
    m_flags.hasPDF = false;
    open(point, m_readAloudBrowserMenu);
}

void HaloMenuViewController::displayScribelContextTextMenu_isEditingScribel(Point point, bool isEditingScribel)
{
    m_flags.isEditingScribel = isEditingScribel;
    m_flags.isTalkable = true;
    open(point, m_scribelContextTextMenu);
}

void HaloMenuViewController::open(Point point, const HaloMenu& menu)
{
    auto menuView = view();
    // A ring still out (an entry point may come while another menu shows) goes first,
    // so none of its buttons stays on screen under the new ring, still answering touches.
    if (m_isMenuVisible || !m_currentMenuButtons.empty())
        dismissCurrentMenu(false);
    // The menu may be one of our own lists; showMenu keeps its own copy on the stack.
    HaloMenu shown = menu; // NOLINT(performance-unnecessary-copy-initialization)
    // Also sizes the menu view for the orientation.
    m_centerPoint = getCenterPoint(point);
    m_menuStack.clear();
    m_currentMenuButtons.clear();
    // Set before the fade-in, so from now on the view takes touches and the delayed spread is
    // allowed to run.
    m_isShowing = true;
    Animation::animate(Animation::kDefaultDuration, [menuView] { menuView->setAlpha(1); });
    showMenu(shown);
}

// ---- Showing and closing rings ----

void HaloMenuViewController::showMenu(const HaloMenu& menu)
{
    auto menuView = view();
    // The stack's front is the current ring and its back the root; a size of 1 below means the
    // root is showing, so the back button offers closing.
    m_menuStack.insert(m_menuStack.begin(), menu);
    // The stack's top may have been reallocated; read the items from the copy on it.
    const HaloMenu& shown = m_menuStack.front();

    m_backButton->setImage(HaloMenuButton::bundleImage(m_menuStack.size() == 1 ? "cancel_72" : "backH_72"), ControlStateNormal);
    setToolTip(*m_backButton, m_menuStack.size() == 1 ? "Close the halo" : "Back to the previous ring");
    m_backButton->setCenter(m_centerPoint);
    m_backButton->setAlpha(0);
    // Raised above the previous ring's buttons, which remain subviews until their fade-out
    // completes.
    menuView->bringSubviewToFront(m_backButton);

    // Skipped entries leave no gap, because ring positions come from the index in
    // m_currentMenuButtons, not the index in the menu.
    for (const Value& entry : shown) {
        if (!entry.isDictionary())
            continue;
        auto button = makeButton();
        button->setMenuItem(entry.asDictionary());
        bool dimmed = isDimmed(entry.asDictionary(), m_flags);
        // Every button stays enabled so that a dimmed one can still report its tap; the tag
        // carries the dimming and the spread shows it with an alpha of 0.55.
        button->setEnabled(true);
        button->setTag(dimmed ? kDisabledTag : 0);
        // A dimmed item still answers a tap (it says why it does not apply), but a screen
        // reader tells it as unavailable, as the eye sees it.
        if (auto accessibility = accessibilityOf(*button)) {
            accessibility->unavailable = dimmed;
            setAccessibility(*button, std::move(*accessibility));
        }
        button->setAlpha(0);
        m_currentMenuButtons.push_back(button);
        button->setCenter(m_centerPoint);
        menuView->addSubview(button);
    }

    // Only the newest ring spreads on time; an older ring's spread would come early for it.
    RunLoop::main()->cancelPrevious(this, "animateHaloMenuOptions", Value());
    std::weak_ptr<HaloMenuViewController> weak = sharedAs<HaloMenuViewController>();
    // The spread runs kRingDelay after the buttons appear and does nothing once the controller is
    // gone.
    RunLoop::main()->performAfter(kRingDelay, weak, "animateHaloMenuOptions", Value(), [weak] {
        if (auto self = weak.lock())
            self->animateHaloMenuOptions();
    });
}

bool HaloMenuViewController::isDimmed(const Dictionary& item, const Flags& flags)
{
    // Checks run in order and the first match decides. A title in unavailableItems is dimmed even
    // if it is translateKey or readerKey, which are otherwise never dimmed. Example: imageKey with
    // hasImage true and hasPDF true is dimmed, and any title not named here is not.
    const std::string& title = itemTitle(item);
    if (flags.unavailableItems.contains(title))
        return true;
    if (title == "goBackKey")
        return !flags.canGoBack;
    if (title == "goForwardKey")
        return !flags.canGoForward;
    if (title == "translateKey" || title == "readerKey")
        return false;
    if (title == "RSSKey")
        return !flags.isRSSable;
    if (title == "imageKey")
        return !flags.hasImage || flags.hasPDF;
    if (title == "firstLanguageKey" || title == "secondLanguageKey")
        return !flags.isTalkable || flags.hasPDF;
    if (title == "twitterKeyL1" || title == "facebookKeyL1" || title == "emailKeyL1")
        return !flags.isShareable;
    if (title == "toScribelKey" || title == "findKey" || title == "newWindowKey" || title == "talkKey")
        return flags.hasPDF;
    if (title == "savePDFKey")
        return !flags.hasPDF;
    return false;
}

Point HaloMenuViewController::ringPosition(Point center, std::size_t index, std::size_t count)
{
    // The radius grows by 4.8 points per item from 70: 4 items give 89.2 and 10 give 118. Index 0
    // stands straight above the centre and later indices go round through the left, because both
    // offsets are subtracted. Example: centre (400, 400), 4 items, index 1 gives (round(400 −
    // 89.2), 400) = (311, 400). From 11 items on, the radius passes 120 and the clamp flattens the
    // circle toward a square.
    double radius = 70 + 48.0 * double(count) / 10;
    double theta = angleFor(index, count);
    double dx = std::clamp(radius * std::sin(theta), -kRingClamp, kRingClamp);
    double dy = std::clamp(radius * std::cos(theta), -kRingClamp, kRingClamp);
    return { std::round(center.x - dx), std::round(center.y - dy) };
}

void HaloMenuViewController::animateHaloMenuOptions()
{
    // A ring closed before it spread (the background touched at once) stays closed.
    if (!m_isShowing)
        return;
    // Works on copies of the buttons, the back button and the centre, taken when the spread
    // starts.
    auto buttons = m_currentMenuButtons;
    auto back = m_backButton;
    Point center = m_centerPoint;
    Animation::animate(kRingDuration, [&] {
        back->setAlpha(1);
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            buttons[i]->setCenter(ringPosition(center, i, buttons.size()));
            buttons[i]->setAlpha(buttons[i]->tag() == kDisabledTag ? 0.55 : 1);
        }
    });
    // Marked visible as soon as the spread is started, not when it ends.
    m_isMenuVisible = true;
}

void HaloMenuViewController::dismissCurrentMenu(bool flyOut)
{
    // Takes the buttons out of m_currentMenuButtons; the clear puts the moved-from vector in a
    // known empty state, so a following showMenu starts a fresh ring.
    auto buttons = std::move(m_currentMenuButtons);
    m_currentMenuButtons.clear();
    auto back = m_backButton;
    Point center = m_centerPoint;
    // With flyOut false the buttons shrink back into the centre while fading; with true they fly
    // 300 points out along the same angles they spread on.
    double distance = flyOut ? kFlyOutDistance : 0;
    // Weak references let the completion remove only buttons that still exist. Neither the stack
    // nor m_isShowing is touched here.
    std::vector<std::weak_ptr<HaloMenuButton>> gone(buttons.begin(), buttons.end());
    Animation::animate(
        kRingDuration,
        [&] {
            back->setAlpha(0);
            for (std::size_t i = 0; i < buttons.size(); ++i) {
                double theta = angleFor(i, buttons.size());
                buttons[i]->setAlpha(0);
                buttons[i]->setCenter(
                    { std::round(center.x - distance * std::sin(theta)), std::round(center.y - distance * std::cos(theta)) });
            }
        },
        [gone](bool) {
            // Every ring gets new buttons; the old ones leave the view once they have faded
            // out, so the view does not fill up with invisible buttons over a session.
            for (auto& weakButton : gone) {
                if (auto button = weakButton.lock())
                    button->removeFromSuperview();
            }
        });
    m_isMenuVisible = false;
}

void HaloMenuViewController::didPressMenuButton(HaloMenuButton& button)
{
    const auto& item = button.menuItem();
    // A dimmed item leaves the ring as it is and only sends haloMenuDidPressDisabledOption.
    if (button.tag() == kDisabledTag && item) {
        tellDelegate("haloMenuDidPressDisabledOption", *item, &HaloMenuViewControllerDelegate::haloMenuDidPressDisabledOption);
        return;
    }
    if (item) {
        // The item outlives the button that is about to be dismissed.
        Dictionary chosen = *item;
        // A sub-menu ring goes on top of the stack, and the delegate hears of it only after the
        // new ring is set up.
        if (const HaloMenu* subMenu = subMenuOf(chosen)) {
            HaloMenu sub = *subMenu;
            if (m_isMenuVisible)
                dismissCurrentMenu(false);
            showMenu(sub);
            tellDelegate("haloMenuDidViewSubmenu", chosen, &HaloMenuViewControllerDelegate::haloMenuDidViewSubmenu);
            return;
        }
        if (m_isMenuVisible)
            dismissCurrentMenu(false);
        dispatchEvent(chosen);
        return;
    }
    // The back button.
    if (m_menuStack.size() >= 2) {
        m_menuStack.erase(m_menuStack.begin());
        HaloMenu parent = std::move(m_menuStack.front());
        m_menuStack.erase(m_menuStack.begin());
        if (m_isMenuVisible)
            dismissCurrentMenu(true);
        showMenu(parent);
        return;
    }
    // Back on the root ring closes the halo without a choice.
    if (m_isMenuVisible)
        dismissCurrentMenu(true);
    dispatchEvent(std::nullopt);
}

void HaloMenuViewController::tellDelegate(
    const char* selector, const Dictionary& item, void (HaloMenuViewControllerDelegate::*message)(const Dictionary&))
{
    std::weak_ptr<HaloMenuViewController> weak = sharedAs<HaloMenuViewController>();
    // Queued on the main run loop with no delay rather than called directly. The item is captured
    // by value, and the delegate is looked up only when the call runs.
    RunLoop::main()->performAfter(0, weak, selector, Value(item), [weak, item, message] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto delegate = self->delegate())
            ((*delegate).*message)(item);
    });
}

void HaloMenuViewController::dispatchEvent(const std::optional<Dictionary>& item)
{
    auto menuView = view();
    // Cleared first, so the view stops taking touches at once while it fades out.
    m_isShowing = false;
    Animation::animate(Animation::kDefaultDuration, [menuView] { menuView->setAlpha(0); });
    std::weak_ptr<HaloMenuViewController> weak = sharedAs<HaloMenuViewController>();
    // The delegate receives the chosen item, or nothing, kDispatchDelay (0.3 s) later; an empty
    // Value is passed when there is no item.
    RunLoop::main()->performAfter(kDispatchDelay, weak, "haloMenuDidFinished", item ? Value(*item) : Value(), [weak, item] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto delegate = self->delegate())
            delegate->haloMenuDidFinished(item);
    });
}

void HaloMenuViewController::didPressDismissMenu()
{
    // Always flies out and closes without a choice; if the ring had not spread yet, clearing
    // m_isShowing in dispatchEvent also stops the pending spread.
    dismissCurrentMenu(true);
    dispatchEvent(std::nullopt);
}

void HaloMenuViewController::orientationDidChange(bool horizontal)
{
    m_flags.isOrientationHorizontal = horizontal;
    // Only a ring that has spread is closed, but the new orientation is recorded either way for
    // the next centre.
    if (m_isMenuVisible) {
        dismissCurrentMenu(true);
        dispatchEvent(std::nullopt);
    }
}

// ---- Where the ring goes ----

Point HaloMenuViewController::getCenterPoint(Point point)
{
    bool horizontal = m_flags.isOrientationHorizontal;
    // A screen wider than the device's (a wide desktop window) widens the menu's room.
    const int W = std::max(horizontal ? 1024 : 768, int(Screen::main().boundsForOrientation().width()));
    view()->setFrame(horizontal ? Rect(0, 0, W, 768) : Rect(0, 0, W, 1024));
    return centerPointFor(point, horizontal, m_flags.isEditingScribel, W);
}

Point HaloMenuViewController::centerPointFor(Point p, bool horizontal, bool editingScribel, int screenWidth)
{
    // Picks a centre that keeps the ring on screen, by the band the point falls in. L is the
    // bottom limit, moved up while editing a scribel, bottom is L − 170, and X2 is the right limit
    // for the middle bands. Portrait, not editing: W 768, L 1004, bottom 834, X2 598.
    const int W = std::max(horizontal ? 1024 : 768, screenWidth);
    const int H = horizontal ? 768 : 1024;
    const int L = horizontal ? (editingScribel ? 460 : 768) : (editingScribel ? 696 : 1004);
    const double X2 = horizontal ? H - 170 : W - 170;
    const double x = p.x;
    const double y = p.y;
    const double bottom = L - 170;

    // Portrait examples: (50, 50) gives (160, 160), (400, 100) gives (400, 260), (700, 500) gives
    // (608, 500) and (300, 900) gives (300, 844).
    if (x < 170 && y < 170)
        return { 160, 160 };
    if (x > W - 170 && y < 170)
        return { double(W - 160), 160 };
    if (x > 170 && x < W - 170 && y < 170)
        return { x, y + 160 };
    if (x < 170 && y < bottom)
        return { 160, y };
    if (x > 170 && x < X2 && y < bottom)
        return { x, y };
    if (x > X2 && y < bottom)
        return { double(W - 160), y };
    if (x < 170 && y > bottom)
        return { 160, double(L - 160) };
    if (x < X2 && y > bottom)
        return { x, double(L - 160) };
    if (x > X2 && y > bottom)
        return { double(W - 160), double(L - 160) };
    // A coordinate exactly on a bound.
    const int halfLength = L / 2;
    return { double(halfLength), std::round((horizontal ? H : W) / 2.0) };
}
