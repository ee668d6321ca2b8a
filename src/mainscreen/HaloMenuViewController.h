#pragma once

// HaloMenuViewController: the radial command menu. Its view covers the main view and
// holds a background button; the menu's item buttons are put on a circle around the point
// the user chose. A choice reaches the delegate 0.3 seconds after the menu closes.
//
// While no menu is out the view lets every touch through to the main screen under it, so
// leaving it in the main view never blocks the screen.
//
// NOTE: this holds the menu's outward shape (view, background button, delegate, visible
// flag, closing without a choice); the menus, the item buttons and the entry points land
// with the halo menu.

#include "platform/foundation/Value.h"
#include "platform/ui/InterfaceBuilder.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Button;
}

// The delegate implements all three messages.
class HaloMenuViewControllerDelegate {
public:
    virtual ~HaloMenuViewControllerDelegate() = default;
    // The chosen item, or nothing when the menu closed without a choice.
    virtual void haloMenuDidFinished(const std::optional<platform::Dictionary>& item) = 0;
    virtual void haloMenuDidViewSubmenu(const platform::Dictionary& item) = 0;
    virtual void haloMenuDidPressDisabledOption(const platform::Dictionary& item) = 0;
};

// The menu's view: takes touches only while a menu is out.
class HaloMenuView : public platform::View {
public:
    explicit HaloMenuView(platform::Rect frame = {}) : View(frame) { }
    void setTakesTouches(std::function<bool()> takesTouches) { m_takesTouches = std::move(takesTouches); }
    std::shared_ptr<platform::View> hitTest(platform::Point point, const platform::Event* event) override;

private:
    std::function<bool()> m_takesTouches;
};

class HaloMenuViewController : public platform::ViewController, public platform::Bindable {
public:
    static constexpr const char* kInterfaceName = "HaloMenuViewController";
    static constexpr double kDispatchDelay = 0.3;

    // Made from the interface "HaloMenuViewController", with its delegate.
    static std::shared_ptr<HaloMenuViewController> create(std::weak_ptr<HaloMenuViewControllerDelegate> delegate);
    ~HaloMenuViewController() override;

    std::shared_ptr<HaloMenuViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<HaloMenuViewControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::shared_ptr<platform::Button>& bgButton() const { return m_bgButton; }
    bool isMenuVisible() const { return m_isMenuVisible; }

    void loadView() override;
    void didPressDismissMenu();
    void dismissCurrentMenu(bool flyOut);
    void dispatchEvent(const std::optional<platform::Dictionary>& item);
    void orientationDidChange(bool horizontal);
    static bool isPad();

    bool setOutlet(const std::string& name, const platform::InterfaceObject& object) override;
    Action actionNamed(const std::string& name) override;

private:
    std::weak_ptr<HaloMenuViewControllerDelegate> m_delegate;
    std::shared_ptr<platform::Button> m_bgButton;
    bool m_isMenuVisible { false };
    bool m_isOrientationHorizontal { false };
};
