/*
 * Presents a content view controller's view in a drawn popover: a container view laid out against
 * an anchor rectangle, placed on a full-size clear background view in the key window's first
 * subview. The background reports outside touches to viewWasTouched, which asks the delegate and
 * fades the popover out. Presentation and dismissal make the content controller's appear and
 * disappear calls around an optional fade, and finishDismissal is the one place the views are
 * removed. Fade completions hold only weak references and check that the faded container is still
 * m_view, so a popover replaced or dismissed meanwhile is left alone.
 */
#include "views/PVPopoverController.h"

#include "views/PVPopoverBarButtonItem.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

using namespace platform;

std::shared_ptr<PVPopoverController> PVPopoverController::initWithContentViewController(std::shared_ptr<ViewController> controller)
{
    auto popover = std::make_shared<PVPopoverController>();
    popover->setContentViewController(std::move(controller));
    return popover;
}

PVPopoverController::~PVPopoverController()
{
    // Nothing may call back into a controller being destroyed: take the views away at
    // once, without the delegate.
    if (m_view) {
        if (m_contentViewController)
            m_contentViewController->viewWillDisappear(false);
        m_view->resignFirstResponder();
        finishDismissal(false);
    }
    m_context.reset();
}

std::shared_ptr<PVPopoverContainerViewProperties> PVPopoverController::defaultContainerViewProperties()
{
    auto look = std::make_shared<PVPopoverContainerViewProperties>();
    look->bgImageName = "popoverBgSimple.png";
    look->upArrowImageName = "popoverArrowUpSimple.png";
    look->downArrowImageName = "popoverArrowDownSimple.png";
    look->leftArrowImageName = "popoverArrowLeftSimple.png";
    look->rightArrowImageName = "popoverArrowRightSimple.png";
    // The default look adds 16 points to the content in each direction (6 + 2 per side); caps of
    // 15 keep the picture corners, and the arrow stays 1 point off a corner.
    look->leftBgMargin = look->rightBgMargin = look->topBgMargin = look->bottomBgMargin = 6;
    look->leftBgCapSize = look->topBgCapSize = 15;
    look->leftContentMargin = look->rightContentMargin = look->topContentMargin = look->bottomContentMargin = 2;
    look->arrowMargin = 1;
    return look;
}

void PVPopoverController::setContentViewController(std::shared_ptr<ViewController> controller)
{
    m_contentViewController = std::move(controller);
    m_popoverContentSize = Size {};
}

void PVPopoverController::setPassthroughViews(std::vector<std::shared_ptr<View>> views)
{
    m_passthroughViews = std::move(views);
    // A shown popover takes the new list at once; otherwise presentation hands it over later.
    if (m_backgroundView)
        m_backgroundView->setPassthroughViews(m_passthroughViews);
}

std::shared_ptr<View> PVPopoverController::keyView()
{
    auto window = Application::shared().keyWindow();
    if (!window)
        return nullptr;
    // The key window's first subview hosts the popover when there is one, otherwise the window
    // itself.
    if (!window->subviews().empty())
        return window->subviews().front();
    return window;
}

Rect PVPopoverController::displayAreaForView(const std::shared_ptr<View>& view)
{
    if (auto parent = std::dynamic_pointer_cast<PVPopoverParentView>(view)) {
        // A parent view may set the area. Without one, the screen's application frame is converted
        // from window coordinates to the view's, the same coordinates as the anchor rectangle.
        if (auto area = parent->displayAreaForPopover())
            return *area;
    }
    auto window = Application::shared().keyWindow();
    return view->convertRectFromView(Screen::main().applicationFrame(), window.get());
}

void PVPopoverController::presentPopoverFromRect_inView_permittedArrowDirections_animated(
    Rect rect, const std::shared_ptr<View>& view, unsigned permittedArrowDirections, bool animated)
{
    // Any popover still shown is removed first, without animation and without telling the
    // delegate.
    dismissPopoverAnimated_userInitiated(false, false);
    if (!view || !m_contentViewController) {
        log("A popover needs a content view controller and a view to be shown from");
        return;
    }
    auto keyView = PVPopoverController::keyView();
    if (!keyView) {
        log("There is no key window to show the popover in");
        return;
    }

    auto contentView = m_contentViewController->view();
    // Zero in both directions means unset, so the controller is asked; a size set through
    // setPopoverContentSize is kept.
    if (m_popoverContentSize.width == 0 && m_popoverContentSize.height == 0)
        m_popoverContentSize = m_contentViewController->contentSizeForViewInPopover();
    Rect displayArea = displayAreaForView(view);
    auto look = m_containerViewProperties ? m_containerViewProperties : defaultContainerViewProperties();

    auto container = PVPopoverContainerView::initWithSize_anchorRect_displayArea_permittedArrowDirections_properties(
        m_popoverContentSize, rect, displayArea, permittedArrowDirections, look);
    m_popoverArrowDirection = container->arrowDirection();

    // The background covers the key view and resizes with it, catching touches anywhere outside
    // the popover.
    auto background = std::make_shared<PVTouchableView>(keyView->bounds());
    background->setContentMode(ContentMode::ScaleToFill);
    background->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleWidth | AutoresizingFlexibleRightMargin
        | AutoresizingFlexibleTopMargin | AutoresizingFlexibleHeight | AutoresizingFlexibleBottomMargin);
    background->setBackgroundColor(Color::clear());
    background->setOpaque(false);
    background->setDelegate(weak_from_this());
    keyView->addSubview(background);
    background->addSubview(container);
    container->setContentView(contentView);
    container->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin);
    // These are stored before the fade starts, so a dismissal or a new presentation during the
    // fade finds these views.
    m_view = container;
    m_backgroundView = background;
    background->setPassthroughViews(m_passthroughViews);

    m_contentViewController->viewWillAppear(animated);
    container->becomeFirstResponder();

    // The container's frame came out in the anchor view's coordinates and is converted into the
    // background's.
    Rect frameInBackground = background->convertRectFromView(container->frame(), view.get());
    if (!animated) {
        container->setFrame(frameInBackground);
        m_popoverVisible = true;
        m_contentViewController->viewDidAppear(false);
        return;
    }
    // Visible stays false until the fade-in ends, so touches on the background are ignored
    // meanwhile.
    container->setAlpha(0);
    std::weak_ptr<PVPopoverController> weak = weak_from_this();
    std::weak_ptr<PVPopoverContainerView> fading = container;
    Animation::beginAnimations("FadeIn");
    Animation::setAnimationDuration(kFadeDuration);
    Animation::setAnimationDelegate(weak);
    Animation::setAnimationDidStopSelector([weak, fading](const std::string&, bool, const std::any&) {
        auto self = weak.lock();
        auto shown = fading.lock();
        // A popover dismissed or replaced while it faded in stays as that left it.
        if (!self || !shown || self->m_view != shown)
            return;
        shown->setUserInteractionEnabled(true);
        self->m_popoverVisible = true;
        if (self->m_contentViewController)
            self->m_contentViewController->viewDidAppear(true);
    });
    container->setFrame(frameInBackground);
    container->setAlpha(1);
    Animation::commitAnimations();
}

void PVPopoverController::presentPopoverFromBarButtonItem_permittedArrowDirections_animated(
    const BarButtonItem& item, unsigned permittedArrowDirections, bool animated)
{
    auto view = keyView();
    if (!view) {
        log("There is no key window to show the popover in");
        return;
    }
    // An item on no bar gives an empty frame, which becomes the anchor.
    Rect rect = PVPopoverBarButtonItem::frameInView(item, view.get());
    presentPopoverFromRect_inView_permittedArrowDirections_animated(rect, view, permittedArrowDirections, animated);
}

void PVPopoverController::repositionPopoverFromRect_inView_permittedArrowDirections(
    Rect rect, const std::shared_ptr<View>& view, unsigned permittedArrowDirections)
{
    // Only a shown popover is moved, and its content size is kept.
    if (!m_view || !view)
        return;
    Rect displayArea = displayAreaForView(view);
    m_view->updatePositionWithAnchorRect_displayArea_permittedArrowDirections(rect, displayArea, permittedArrowDirections);
    m_popoverArrowDirection = m_view->arrowDirection();
    // As on presentation, the new frame is converted into the background's coordinates.
    if (m_backgroundView)
        m_view->setFrame(m_backgroundView->convertRectFromView(m_view->frame(), view.get()));
}

void PVPopoverController::dismissPopoverAnimated(bool animated)
{
    dismissPopoverAnimated_userInitiated(animated, false);
}

void PVPopoverController::viewWasTouched(PVTouchableView& view)
{
    // Touches from another background view, or during a fade, are ignored; with no delegate the
    // popover is always dismissed.
    if (!m_popoverVisible || &view != m_backgroundView.get())
        return;
    auto listener = delegate();
    if (!listener || listener->popoverControllerShouldDismissPopover(*this))
        dismissPopoverAnimated_userInitiated(true, true);
}

void PVPopoverController::dismissPopoverAnimated_userInitiated(bool animated, bool userInitiated)
{
    if (!m_view)
        return;
    if (m_contentViewController)
        m_contentViewController->viewWillDisappear(animated);
    // This is cleared at once, so a touch during the fade-out does not start a second dismissal.
    m_popoverVisible = false;
    m_view->resignFirstResponder();
    if (!animated) {
        finishDismissal(false);
        return;
    }
    auto container = m_view;
    // Touches on the fading container are ignored.
    container->setUserInteractionEnabled(false);
    std::weak_ptr<PVPopoverController> weak = weak_from_this();
    std::weak_ptr<PVPopoverContainerView> fading = container;
    // The user-initiated flag travels as the animation context and is read back when the animation
    // stops.
    Animation::beginAnimations("FadeOut", std::any(userInitiated));
    Animation::setAnimationDuration(kFadeDuration);
    Animation::setAnimationDelegate(weak);
    Animation::setAnimationDidStopSelector([weak, fading](const std::string&, bool, const std::any& context) {
        auto self = weak.lock();
        auto faded = fading.lock();
        // Already taken away at once (a new presentation came meanwhile): nothing is left.
        if (!self || !faded || self->m_view != faded)
            return;
        // The views are removed before the delegate hears, so it sees the controller already
        // hidden.
        self->finishDismissal(true);
        const bool* byUser = std::any_cast<bool>(&context);
        if (byUser && *byUser) {
            if (auto listener = self->delegate())
                listener->popoverControllerDidDismissPopover(*self);
        }
    });
    container->setAlpha(0);
    Animation::commitAnimations();
}

void PVPopoverController::finishDismissal(bool animated)
{
    // The content is told it disappeared before its view leaves with the container; both views are
    // dropped, so a null m_view marks the hidden state.
    if (m_contentViewController)
        m_contentViewController->viewDidDisappear(animated);
    if (m_view) {
        m_view->removeFromSuperview();
        m_view.reset();
    }
    if (m_backgroundView) {
        m_backgroundView->removeFromSuperview();
        m_backgroundView.reset();
    }
    m_popoverVisible = false;
}
