/*
 * Gives each controller a lazily loaded view and a modal link to at most one controller it
 * presents. view() runs loadView then viewDidLoad, and records the controller in a process-wide
 * list of weak references that loadedControllers reads; a memory warning can drop a view that is
 * off screen. presentViewController and dismissViewController keep m_presented (owning) and
 * m_presenting (weak) in step. They attach the presented view or remove it after the transition,
 * and they defer the did-appear or did-disappear message and the completion through
 * Animation::afterDuration.
 */
#include "platform/ui/ViewController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform {

namespace {

constexpr double kStatusStripHeight = 20;

// Holds weak references so the list never keeps a controller alive; expired entries are purged
// each time a view loads.
std::vector<std::weak_ptr<ViewController>>& registry()
{
    static std::vector<std::weak_ptr<ViewController>> controllers;
    return controllers;
}

// A screen presented in a window takes the application's part of it: the root screen's
// frame, or the window less the system's status strip above it while that shows.
Rect presentedFrameIn(const Window& window)
{
    auto root = window.rootViewController();
    // The root's frame is used only when its view is loaded and sits in this very window;
    // otherwise the window's bounds are used.
    if (root && root->isViewLoaded() && root->view()->window().get() == &window)
        return root->view()->convertRectToView(root->view()->bounds(), nullptr);
    Rect bounds = window.bounds();
    if (Application::shared().isStatusBarHidden() || bounds.height() <= kStatusStripHeight)
        return bounds;
    // Example: bounds (0, 0, 320, 480) with the strip showing give (0, 20, 320, 460); a window 20
    // high or less keeps its whole bounds.
    return Rect(bounds.minX(), bounds.minY() + kStatusStripHeight, bounds.width(), bounds.height() - kStatusStripHeight);
}

TransitionKind transitionFor(ModalTransitionStyle style, bool presenting)
{
    // PartialCurl is the only style whose direction depends on the call: it curls up when
    // presenting and down when dismissing.
    switch (style) {
    case ModalTransitionStyle::FlipHorizontal:
        return TransitionKind::FlipFromLeft;
    case ModalTransitionStyle::CrossDissolve:
        return TransitionKind::CrossDissolve;
    case ModalTransitionStyle::PartialCurl:
        return presenting ? TransitionKind::CurlUp : TransitionKind::CurlDown;
    case ModalTransitionStyle::CoverVertical:
        break;
    }
    return TransitionKind::CoverVertical;
}

}

ViewController::ViewController() = default;

ViewController::~ViewController()
{
    // The back-link is cleared only on a view that still names this controller, so a view already
    // handed to another controller keeps its owner.
    if (m_view && m_view->viewController().get() == this)
        m_view->setViewController(nullptr);
}

std::shared_ptr<View> ViewController::view()
{
    // m_loading makes a view() call made during loadView return null instead of loading again. It
    // is cleared before viewDidLoad, so viewDidLoad can call view() and get the loaded view.
    if (!m_view && !m_loading) {
        m_loading = true;
        loadView();
        // A subclass loadView that sets no view falls back to the default plain view.
        if (!m_view)
            ViewController::loadView();
        m_loading = false;
        auto self = sharedAs<ViewController>();
        std::erase_if(registry(), [](const auto& w) { return w.expired(); });
        registry().push_back(self);
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    // The old view loses its back-link only when it still names this controller.
    if (m_view && m_view->viewController().get() == this)
        m_view->setViewController(nullptr);
    m_view = std::move(view);
    if (m_view)
        m_view->setViewController(sharedAs<ViewController>());
}

void ViewController::loadView()
{
    setView(View::create(Screen::main().applicationFrame()));
}

void ViewController::didReceiveMemoryWarning()
{
    // Only a view with neither window nor superview is released, and viewDidUnload is sent only in
    // that case, after the view is gone.
    if (m_view && !m_view->window() && !m_view->superview()) {
        setView(nullptr);
        viewDidUnload();
    }
}

bool ViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    return orientation == InterfaceOrientation::Portrait;
}

void ViewController::presentModalViewController(const std::shared_ptr<ViewController>& controller, bool animated)
{
    presentViewController(controller, animated, nullptr);
}

void ViewController::presentViewController(
    const std::shared_ptr<ViewController>& controller, bool animated, std::function<void()> completion)
{
    // Returns without effect when the argument is null, when this controller already presents one,
    // or when the argument is already presented by some controller.
    if (!controller || m_presented || controller->presentingViewController())
        return;
    m_presented = controller;
    controller->m_presenting = std::static_pointer_cast<ViewController>(shared_from_this());
    // Loads the presented view if needed; the presenter's own view is never loaded here.
    auto presented = controller->view();
    auto host = isViewLoaded() ? m_view->window() : nullptr;
    controller->viewWillAppear(animated);
    // The presented view goes into the presenter's window at the application frame. When the
    // presenter's view is loaded but in no window, it goes inside that view at its bounds. When
    // the presenter's view isn't loaded, it is not attached at all.
    if (host) {
        presented->setFrame(presentedFrameIn(*host));
        host->addSubview(presented);
    } else if (isViewLoaded()) {
        presented->setFrame(m_view->bounds());
        m_view->addSubview(presented);
    }
    // Without animation the duration is 0, but viewDidAppear and the completion still come from
    // afterDuration.
    double duration = animated ? kTransitionDuration : 0;
    if (animated)
        Animation::recordTransition(presented, transitionFor(controller->m_transitionStyle, true), duration);
    // Weak capture: a presented controller released before the end gets no viewDidAppear, but the
    // completion still runs.
    std::weak_ptr<ViewController> weak = controller;
    Animation::afterDuration(duration, [weak, animated, completion = std::move(completion)] {
        if (auto c = weak.lock())
            c->viewDidAppear(animated);
        if (completion)
            completion();
    });
}

void ViewController::dismissModalViewControllerAnimated(bool animated)
{
    dismissViewController(animated, nullptr);
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    auto presenter = sharedAs<ViewController>();
    // When this controller presents nothing it dismisses itself through its presenter. With no
    // presenter the request climbs to its container: a child of a presented navigation controller
    // dismisses that navigation controller.
    if (!m_presented) {
        presenter = presentingViewController();
        if (!presenter) {
            if (auto parent = m_parent.lock())
                parent->dismissViewController(animated, std::move(completion));
            return;
        }
    }
    auto controller = presenter->m_presented;
    // Anything the dismissed controller presents goes with it.
    if (controller->m_presented)
        controller->dismissViewController(false, nullptr);
    // The links are cut before any message, so viewWillDisappear already sees no presenter and
    // this presenter can present again at once.
    presenter->m_presented.reset();
    controller->m_presenting.reset();
    controller->viewWillDisappear(animated);
    double duration = animated ? kTransitionDuration : 0;
    if (animated && controller->isViewLoaded())
        Animation::recordTransition(
            controller->view(), transitionFor(controller->m_transitionStyle, false), duration, TransitionView::Leaves);
    // The dismissed controller is kept until its view has gone.
    Animation::afterDuration(duration, [controller, animated, completion = std::move(completion)] {
        // The check avoids loading a view only to remove it.
        if (controller->isViewLoaded())
            controller->view()->removeFromSuperview();
        controller->viewDidDisappear(animated);
        if (completion)
            completion();
    });
}

void ViewController::setTitle(std::string title)
{
    m_title = std::move(title);
    // Only an existing item is told; setting a title does not create one.
    if (m_navigationItem)
        m_navigationItem->titleChanged();
}

std::shared_ptr<NavigationItem> ViewController::navigationItem()
{
    if (!m_navigationItem)
        m_navigationItem = std::make_shared<NavigationItem>();
    return m_navigationItem;
}

std::shared_ptr<NavigationController> ViewController::navigationController() const
{
    // Follows container links only, nearest first; presentation links are not followed.
    for (auto parent = m_parent.lock(); parent; parent = parent->m_parent.lock()) {
        if (auto navigation = std::dynamic_pointer_cast<NavigationController>(parent))
            return navigation;
    }
    return nullptr;
}

std::shared_ptr<ViewController> ViewController::parentViewController() const
{
    if (auto parent = m_parent.lock())
        return parent;
    return m_presenting.lock();
}

std::shared_ptr<Responder> ViewController::nextResponder() const
{
    // The view is not loaded for this; without a view the responder chain ends here.
    if (m_view)
        return m_view->superview();
    return nullptr;
}

std::vector<std::shared_ptr<ViewController>> ViewController::loadedControllers()
{
    std::vector<std::shared_ptr<ViewController>> result;
    // Returns strong references, so the controllers stay alive while the caller iterates; entries
    // whose view was unloaded are skipped.
    for (auto& weak : registry()) {
        auto controller = weak.lock();
        if (controller && controller->isViewLoaded())
            result.push_back(controller);
    }
    return result;
}

}
