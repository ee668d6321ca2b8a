#pragma once

// ViewController: owns one view, made on first use. Asking for the view loads it
// (loadView, then viewDidLoad); a memory warning may let an off-screen view go (setView
// with nothing, then viewDidUnload). A controller presents another modally over itself:
// the presented view covers the presenter's window and the appear and disappear messages
// follow the transition, whose end comes after its duration on the main run loop.

#include "platform/graphics/Geometry.h"
#include "platform/ui/Device.h"
#include "platform/ui/Responder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class NavigationController;
class NavigationItem;
class View;

enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };
enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, CurrentContext };

class ViewController : public Responder {
public:
    ViewController();
    ~ViewController() override;

    // The view, loaded on first use.
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return m_view != nullptr; }
    // Setting nothing drops the view; viewDidUnload is not sent from here.
    virtual void setView(std::shared_ptr<View> view);
    void loadViewIfNeeded() { view(); }

    // Overridable steps. loadView's default makes a plain view of the screen's
    // application frame.
    virtual void loadView();
    virtual void viewDidLoad() { }
    virtual void viewDidUnload() { }
    virtual void viewWillAppear(bool) { }
    virtual void viewDidAppear(bool) { }
    virtual void viewWillDisappear(bool) { }
    virtual void viewDidDisappear(bool) { }
    // The default lets a view that is in no window go.
    virtual void didReceiveMemoryWarning();

    // Rotation: the default accepts portrait only.
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation);
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation, double) { }
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation) { }
    // The screen changed its size but not its orientation (a desktop window widened): the
    // view already fills the new screen; the controller lays out what its own code places.
    virtual void didResizeScreen() { }
    InterfaceOrientation interfaceOrientation() const { return Device::current().orientation(); }

    // Modal presentation.
    void presentModalViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated, std::function<void()> completion);
    // Dismisses what this controller presents, or, when it presents nothing, itself (or
    // the container that holds it, when that is what was presented).
    void dismissModalViewControllerAnimated(bool animated);
    void dismissViewController(bool animated, std::function<void()> completion);
    std::shared_ptr<ViewController> modalViewController() const { return m_presented; }
    std::shared_ptr<ViewController> presentingViewController() const { return m_presenting.lock(); }
    // The container that holds this controller, or else the one presenting it.
    std::shared_ptr<ViewController> parentViewController() const;
    ModalTransitionStyle modalTransitionStyle() const { return m_transitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_transitionStyle = style; }
    ModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_presentationStyle = style; }
    // The transitions' length when animated.
    static constexpr double kTransitionDuration = 0.3;

    const std::string& title() const { return m_title; }
    void setTitle(std::string title);

    // The size the content asks for when it is shown in a popover.
    virtual Size contentSizeForViewInPopover() const { return m_contentSizeForViewInPopover; }
    void setContentSizeForViewInPopover(Size size) { m_contentSizeForViewInPopover = size; }
    static constexpr Size kDefaultContentSizeForViewInPopover { 320, 1100 };

    // The title and bar buttons a navigation controller shows while this controller is on
    // top of its stack; made on first use.
    std::shared_ptr<NavigationItem> navigationItem();
    // The navigation controller whose stack holds this controller, if any.
    std::shared_ptr<NavigationController> navigationController() const;
    // Set by a container (a navigation controller) for the controllers it holds.
    void setParentViewController(std::weak_ptr<ViewController> parent) { m_parent = std::move(parent); }

    // After the view: its superview.
    std::shared_ptr<Responder> nextResponder() const override;

    // Every controller whose view is loaded (for memory warnings).
    static std::vector<std::shared_ptr<ViewController>> loadedControllers();

private:
    std::shared_ptr<View> m_view;
    std::shared_ptr<ViewController> m_presented;
    std::weak_ptr<ViewController> m_presenting;
    ModalTransitionStyle m_transitionStyle { ModalTransitionStyle::CoverVertical };
    ModalPresentationStyle m_presentationStyle { ModalPresentationStyle::FullScreen };
    std::string m_title;
    bool m_loading { false };
    Size m_contentSizeForViewInPopover { kDefaultContentSizeForViewInPopover };
    std::shared_ptr<NavigationItem> m_navigationItem;
    std::weak_ptr<ViewController> m_parent;
};

}
