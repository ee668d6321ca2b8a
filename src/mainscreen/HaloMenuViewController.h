#pragma once

// HaloMenuViewController: the radial command menu of the main screen. A menu is an array
// of halo items read from a property list of the bundle; an item is a dictionary with
// "title" (the command key the dispatch reads), "icon" (a bundle picture) and "subMenu"
// (an array of items). Opening a menu puts one round button per item on a circle around
// a centre kept on screen, with a back button in the middle. An item with a sub-menu
// replaces the ring in place (the back button then leads one level up); any other item
// closes the menu and reaches the delegate 0.3 seconds later. Items that make no sense in
// the state the menu was opened with are dimmed and only tell the delegate.
//
// The view covers the main view and holds the interface's background button. While no
// menu is being shown the view lets every touch through to the main screen under it, so
// leaving it in the main view never blocks the screen. Main thread only.

#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/InterfaceBuilder.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class HaloMenuButton;

namespace platform {
class Button;
class WebView;
}

// The delegate implements all three messages; each arrives through the main run loop.
class HaloMenuViewControllerDelegate {
public:
    virtual ~HaloMenuViewControllerDelegate() = default;
    // The chosen item, or nothing when the menu closed without a choice.
    virtual void haloMenuDidFinished(const std::optional<platform::Dictionary>& item) = 0;
    virtual void haloMenuDidViewSubmenu(const platform::Dictionary& item) = 0;
    virtual void haloMenuDidPressDisabledOption(const platform::Dictionary& item) = 0;
};

// The menu's view: takes touches only while a menu is being shown.
class HaloMenuView : public platform::View {
public:
    explicit HaloMenuView(platform::Rect frame = {}) : View(frame) { }
    void setTakesTouches(std::function<bool()> takesTouches) { m_takesTouches = std::move(takesTouches); }
    std::shared_ptr<platform::View> hitTest(platform::Point point, const platform::Event* event) override;

private:
    std::function<bool()> m_takesTouches;
};

// A menu: the halo items in ring order. Entries that are no dictionary get no button.
using HaloMenu = platform::Array;

class HaloMenuViewController : public platform::ViewController, public platform::Bindable {
public:
    static constexpr const char* kInterfaceName = "HaloMenuViewController";
    // The bundle folder of the menu lists and their pictures.
    static constexpr const char* kResourceFolder = "halo";
    static constexpr double kDispatchDelay = 0.3;
    static constexpr double kRingDelay = 0.2;
    static constexpr double kRingDuration = 0.2;
    // Dimmed buttons carry this tag.
    static constexpr long kDisabledTag = 55;

    // The state the entry points record and the enabled-item rules read. Flags an entry
    // point does not name keep the value of the last call that set them.
    struct Flags {
        bool isOrientationHorizontal { false };
        bool isEditingScribel { false };
        bool canGoBack { false };
        bool canGoForward { false };
        bool isShareable { false };
        bool isTalkable { false };
        bool isRSSable { false };
        bool hasImage { false };
        bool hasPDF { false };
        // Kept for the caller; no rule reads them.
        bool isReadable { false };
        bool isTranslatable { false };
        bool isSelectedText { false };
        // Items the main screen knows it cannot carry out (a translation language the
        // translation service cannot reach), by title. No entry point changes them.
        std::set<std::string> unavailableItems;
    };

    // Made from the interface "HaloMenuViewController", with its delegate.
    static std::shared_ptr<HaloMenuViewController> create(std::weak_ptr<HaloMenuViewControllerDelegate> delegate);
    ~HaloMenuViewController() override;

    std::shared_ptr<HaloMenuViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<HaloMenuViewControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::shared_ptr<platform::Button>& bgButton() const { return m_bgButton; }
    void setBgButton(std::shared_ptr<platform::Button> button) { m_bgButton = std::move(button); }
    bool isMenuVisible() const { return m_isMenuVisible; }
    // The halo is open, its ring spreading or shown, until a choice or a dismissal.
    bool isShowing() const { return m_isShowing; }
    const Flags& flags() const { return m_flags; }
    // Rings shown from now on dim these items.
    void setUnavailableItems(std::set<std::string> titles) { m_flags.unavailableItems = std::move(titles); }
    platform::Point centerPoint() const { return m_centerPoint; }
    const std::vector<HaloMenu>& menuStack() const { return m_menuStack; }
    const std::vector<std::shared_ptr<HaloMenuButton>>& currentMenuButtons() const { return m_currentMenuButtons; }
    const std::shared_ptr<HaloMenuButton>& backButton() const { return m_backButton; }

    // The menus, read once when the view loads.
    const HaloMenu& mainBrowserMenu() const { return m_mainBrowserMenu; }
    const HaloMenu& searchBrowserMenu() const { return m_searchBrowserMenu; }
    const HaloMenu& readAloudBrowserMenu() const { return m_readAloudBrowserMenu; }
    const HaloMenu& mainExtensionsMenu() const { return m_mainExtensionsMenu; }
    const HaloMenu& lumorandeContextImageLinkMenu() const { return m_lumorandeContextImageLinkMenu; }
    const HaloMenu& lumorandeContextTextMenu() const { return m_lumorandeContextTextMenu; }
    const HaloMenu& lumorandeScribelMenu() const { return m_lumorandeScribelMenu; }
    const HaloMenu& lumorandeSketchMenu() const { return m_lumorandeSketchMenu; }
    const HaloMenu& scribelContextTextMenu() const { return m_scribelContextTextMenu; }

    // The names of the lists, in the order they load; the sketch menu's tablet and phone
    // lists are both named.
    static const std::vector<std::string>& menuFileNames();
    // Reads one list of the bundle; a list that is missing or holds no array gives an
    // empty menu and one log line.
    static HaloMenu loadMenu(std::string_view fileName);

    void loadView() override;
    void viewDidLoad() override;

    // ---- Entry points: each sets its flags and shows its menu from the root at the
    // point, given in the main view's coordinates. ----
    void
    displayMainMenu_canGoBack_canGoForward_isShareable_isEditingScribel_isTalkable_isReadable_isRSSable_isTranslatable_coords_isSelectedText(
        const std::shared_ptr<platform::WebView>& webView, bool canGoBack, bool canGoForward, bool isShareable, bool isEditingScribel,
        bool isTalkable, bool isReadable, bool isRSSable, bool isTranslatable, platform::Point coords, bool isSelectedText);
    void displayLumorandeContextImageLinkMenu_hasImage_hasPDF_isTalkable(
        platform::Point point, bool hasImage, bool hasPDF, bool isTalkable);
    void displayLumorandeScribelMenu(platform::Point point);
    void displayLumorandeSketchMenu(platform::Point point);
    void displayLumorandeContextTextMenu_isEditingScribel(platform::Point point, bool isEditingScribel);
    void displaySearchMenu(platform::Point point);
    void displayBrowserMenu(platform::Point point);
    void displayReadAloudMenu(platform::Point point);
    void displayScribelContextTextMenu_isEditingScribel(platform::Point point, bool isEditingScribel);

    // The main screen turned; a menu that is out flies away and closes without a choice.
    void orientationDidChange(bool horizontal);
    // The background button's action.
    void didPressDismissMenu();
    // Every item button's and the back button's touch-down action.
    void didPressMenuButton(HaloMenuButton& button);
    static bool isPad();

    // Inner steps, open for the main screen's tests.
    void showMenu(const HaloMenu& menu);
    void animateHaloMenuOptions();
    void dismissCurrentMenu(bool flyOut);
    void dispatchEvent(const std::optional<platform::Dictionary>& item);
    // The circle's centre for a point: also sets the menu view's frame for the orientation.
    platform::Point getCenterPoint(platform::Point point);
    // The same rule without touching the view.
    static platform::Point centerPointFor(platform::Point point, bool horizontal, bool editingScribel, int screenWidth = 0);
    // Where item `index` of `count` stands on the ring around `center`.
    static platform::Point ringPosition(platform::Point center, std::size_t index, std::size_t count);
    // Whether the item's title is dimmed under the flags.
    static bool isDimmed(const platform::Dictionary& item, const Flags& flags);

    bool setOutlet(const std::string& name, const platform::InterfaceObject& object) override;
    Action actionNamed(const std::string& name) override;

private:
    // Registers the menu's view definition (HaloMenuViewController+Interface.cpp) under
    // kInterfaceName; later calls do nothing.
    static void registerInterface();

    void open(platform::Point point, const HaloMenu& menu);
    std::shared_ptr<HaloMenuButton> makeButton();
    void tellDelegate(const char* selector, const platform::Dictionary& item,
        void (HaloMenuViewControllerDelegate::*message)(const platform::Dictionary&));

    std::weak_ptr<HaloMenuViewControllerDelegate> m_delegate;
    std::shared_ptr<platform::Button> m_bgButton;
    std::shared_ptr<HaloMenuButton> m_backButton;
    std::weak_ptr<platform::WebView> m_webView;

    HaloMenu m_mainBrowserMenu;
    HaloMenu m_searchBrowserMenu;
    HaloMenu m_readAloudBrowserMenu;
    HaloMenu m_mainExtensionsMenu;
    HaloMenu m_lumorandeContextImageLinkMenu;
    HaloMenu m_lumorandeContextTextMenu;
    HaloMenu m_lumorandeScribelMenu;
    HaloMenu m_lumorandeSketchMenu;
    HaloMenu m_scribelContextTextMenu;

    std::vector<HaloMenu> m_menuStack;
    std::vector<std::shared_ptr<HaloMenuButton>> m_currentMenuButtons;
    platform::Point m_centerPoint;
    Flags m_flags;
    bool m_isMenuVisible { false };
    // From an entry point until the choice (or the closing) is dispatched.
    bool m_isShowing { false };
};
