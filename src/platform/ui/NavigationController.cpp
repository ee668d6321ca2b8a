/*
 * Keeps a stack of controllers and shows the top one's view under a lazily made bar. Pushes and
 * pops change the stack at any time, but they move views only once the view is loaded. They send
 * appearance calls only while m_appeared is set, which happens between viewDidAppear and
 * viewDidDisappear. updateBar rebuilds the bar from the top item and the controller below it. Each
 * pushed item's change handler calls updateBar, so a title or button change on the top screen
 * shows at once.
 */
#include "platform/ui/NavigationController.h"

#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace platform {

std::shared_ptr<NavigationController> NavigationController::initWithRootViewController(std::shared_ptr<ViewController> root)
{
    auto navigation = std::make_shared<NavigationController>();
    // Before the view is loaded the push only records the root; loadView shows it later.
    if (root)
        navigation->pushViewController_animated(root, false);
    return navigation;
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const
{
    auto top = topViewController();
    // A modal presented by the top controller counts as visible in its place.
    if (top && top->modalViewController())
        return top->modalViewController();
    return top;
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar()
{
    // The width is the application frame's; loadView resizes the bar to the view's own width.
    if (!m_bar)
        m_bar = NavigationBar::create(Rect(0, 0, Screen::main().applicationFrame().width(), NavigationBar::kHeight));
    return m_bar;
}

void NavigationController::loadView()
{
    auto view = View::create(Screen::main().applicationFrame());
    view->setBackgroundColor(Color::white());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    setView(view);
    auto bar = navigationBar();
    bar->setFrame(Rect(0, 0, view->bounds().width(), NavigationBar::kHeight));
    view->addSubview(bar);
    // Controllers pushed before loading were never shown, so the top one is shown here.
    if (auto top = topViewController())
        show(top);
    // Pushes before loading skip updateBar, and the bar may not have existed, so it is filled
    // here.
    updateBar();
}

bool NavigationController::isShown() const
{
    return isViewLoaded();
}

// The controller's view fills the space under the bar.
void NavigationController::show(const std::shared_ptr<ViewController>& controller)
{
    auto host = view();
    auto content = controller->view();
    Rect b = host->bounds();
    // For example, a 320 x 460 host gives the content 0, 44, 320, 416; a host shorter than the bar
    // gives height 0 rather than a negative one.
    content->setFrame(Rect(0, NavigationBar::kHeight, b.width(), std::max(0.0, b.height() - NavigationBar::kHeight)));
    content->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Inserted at index 0 so the bar stays drawn above the content.
    host->insertSubview(content, 0);
}

void NavigationController::pushViewController_animated(const std::shared_ptr<ViewController>& controller, bool animated)
{
    // A null controller or one already on the stack is ignored, so a controller appears at most
    // once.
    if (!controller || std::find(m_stack.begin(), m_stack.end(), controller) != m_stack.end())
        return;
    auto below = topViewController();
    controller->setParentViewController(std::static_pointer_cast<ViewController>(shared_from_this()));
    m_stack.push_back(controller);
    std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
    // Captured weakly so the item's handler does not keep this controller alive through its own
    // stack.
    controller->navigationItem()->setChangeHandler([weak] {
        if (auto self = weak.lock())
            self->updateBar();
    });
    if (!isShown())
        return;
    // The order is: will-disappear, will-appear, swap the views, refresh the bar, did-disappear,
    // did-appear.
    if (below && m_appeared)
        below->viewWillDisappear(animated);
    if (m_appeared)
        controller->viewWillAppear(animated);
    show(controller);
    // The old view is removed only after the new one is in place, so the host is never left empty.
    if (below && below->isViewLoaded())
        below->view()->removeFromSuperview();
    updateBar();
    if (below && m_appeared)
        below->viewDidDisappear(animated);
    if (m_appeared)
        controller->viewDidAppear(animated);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated)
{
    // The root is never popped; with one or no controller nothing changes and null is returned.
    if (m_stack.size() < 2)
        return nullptr;
    auto leaving = m_stack.back();
    m_stack.pop_back();
    auto top = topViewController();
    // When not loaded only the stack shrinks; the view swap and bar update are left to loadView.
    if (isShown()) {
        if (m_appeared) {
            leaving->viewWillDisappear(animated);
            top->viewWillAppear(animated);
        }
        show(top);
        if (leaving->isViewLoaded())
            leaving->view()->removeFromSuperview();
        updateBar();
        if (m_appeared) {
            leaving->viewDidDisappear(animated);
            top->viewDidAppear(animated);
        }
    }
    // Detached last, so the leaving item no longer refreshes this bar and no longer names this as
    // parent.
    leaving->navigationItem()->setChangeHandler({});
    leaving->setParentViewController({});
    return leaving;
}

void NavigationController::popToRootViewControllerAnimated(bool animated)
{
    // Pops one at a time, so each controller in between briefly becomes top and gets its own
    // appearance calls and bar update.
    while (m_stack.size() > 1)
        popViewControllerAnimated(animated);
}

void NavigationController::updateBar()
{
    // With no bar yet there is nothing to refresh; loadView fills it later.
    if (!m_bar)
        return;
    auto top = topViewController();
    NavigationBar::Content content;
    if (top) {
        auto item = top->navigationItem();
        // The item's title wins; without one the controller's own title is used.
        content.title = item->title().value_or(top->title());
        content.left = item->leftBarButtonItem();
        content.right = item->rightBarButtonItem();
        // The way back is offered only with a controller below and unless the top item hides it;
        // the left item is still passed on.
        if (m_stack.size() >= 2 && !item->hidesBackButton()) {
            auto& below = m_stack[m_stack.size() - 2];
            auto belowItem = below->navigationItem();
            // The back title comes from the below item's back item, then its title, then the below
            // controller's title; if the result is empty, "Back" is shown.
            std::string back = belowItem->backBarButtonItem() ? NavigationBar::titleForItem(*belowItem->backBarButtonItem())
                                                              : belowItem->title().value_or(below->title());
            content.backTitle = back.empty() ? std::string("Back") : back;
            std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
            // Tapping back pops animated; the weak capture keeps the bar from holding the
            // controller.
            content.back = [weak] {
                if (auto self = weak.lock())
                    self->popViewControllerAnimated(true);
            };
        }
    }
    m_bar->setContent(std::move(content));
}

void NavigationController::viewWillAppear(bool animated)
{
    // Appearance is forwarded to the top screen only; screens below stay untold.
    if (auto top = topViewController())
        top->viewWillAppear(animated);
}

void NavigationController::viewDidAppear(bool animated)
{
    // Set before forwarding, so later pushes and pops send appearance calls.
    m_appeared = true;
    if (auto top = topViewController())
        top->viewDidAppear(animated);
}

void NavigationController::viewWillDisappear(bool animated)
{
    if (auto top = topViewController())
        top->viewWillDisappear(animated);
}

void NavigationController::viewDidDisappear(bool animated)
{
    // Cleared so pushes and pops made while off screen send no appearance calls.
    m_appeared = false;
    if (auto top = topViewController())
        top->viewDidDisappear(animated);
}

Size NavigationController::contentSizeForViewInPopover() const
{
    auto top = topViewController();
    if (!top)
        return ViewController::contentSizeForViewInPopover();
    Size size = top->contentSizeForViewInPopover();
    // For example, a top screen asking for 320 x 400 makes the popover 320 x 444.
    return Size { size.width, size.height + NavigationBar::kHeight };
}

}
