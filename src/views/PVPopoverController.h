#pragma once

// PVPopoverController: presents a content view controller's view in a drawn popover
// (PVPopoverContainerView) over a see-through, full-screen touch catcher
// (PVTouchableView) in the key window. A touch outside the popover asks the delegate and
// then fades the popover out; passthrough views keep their touches meanwhile.
//
// Life: hidden (no view) -> fading in (view, not yet visible) -> visible -> fading out
// (not visible, view still there) -> hidden. A new presentation first takes the shown
// popover away without animation. Main thread only.

#include "views/PVPopoverContainerView.h"
#include "views/PVTouchableView.h"

#include "platform/graphics/Geometry.h"

#include <any>
#include <memory>
#include <optional>
#include <vector>

class PVPopoverController;

namespace platform {
class BarButtonItem;
class View;
class ViewController;
}

class PVPopoverControllerDelegate {
public:
    virtual ~PVPopoverControllerDelegate() = default;
    // Asked before a touch outside the popover dismisses it.
    virtual bool popoverControllerShouldDismissPopover(PVPopoverController& popover) = 0;
    // Told after a dismissal that the user started has ended.
    virtual void popoverControllerDidDismissPopover(PVPopoverController& popover) = 0;
};

// A view that chooses the area popovers shown from it may use. A view that returns
// nothing leaves the choice to the screen.
class PVPopoverParentView {
public:
    virtual ~PVPopoverParentView() = default;
    virtual std::optional<platform::Rect> displayAreaForPopover() const = 0;
};

class PVPopoverController : public PVTouchableViewDelegate, public std::enable_shared_from_this<PVPopoverController> {
public:
    static constexpr double kFadeDuration = 0.4;

    static std::shared_ptr<PVPopoverController> initWithContentViewController(std::shared_ptr<platform::ViewController> controller);
    ~PVPopoverController() override;

    // The default look.
    static std::shared_ptr<PVPopoverContainerViewProperties> defaultContainerViewProperties();

    const std::shared_ptr<platform::ViewController>& contentViewController() const { return m_contentViewController; }
    // Keeps the controller and forgets the content size, so the next presentation asks it
    // (contentSizeForViewInPopover).
    void setContentViewController(std::shared_ptr<platform::ViewController> controller);
    const std::shared_ptr<PVPopoverContainerView>& view() const { return m_view; }
    const std::shared_ptr<PVTouchableView>& backgroundView() const { return m_backgroundView; }
    bool isPopoverVisible() const { return m_popoverVisible; }
    unsigned popoverArrowDirection() const { return m_popoverArrowDirection; }
    std::shared_ptr<PVPopoverControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PVPopoverControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    platform::Size popoverContentSize() const { return m_popoverContentSize; }
    void setPopoverContentSize(platform::Size size) { m_popoverContentSize = size; }
    const std::shared_ptr<PVPopoverContainerViewProperties>& containerViewProperties() const { return m_containerViewProperties; }
    void setContainerViewProperties(std::shared_ptr<PVPopoverContainerViewProperties> properties)
    {
        m_containerViewProperties = std::move(properties);
    }
    const std::any& context() const { return m_context; }
    void setContext(std::any context) { m_context = std::move(context); }
    const std::vector<std::shared_ptr<platform::View>>& passthroughViews() const { return m_passthroughViews; }
    void setPassthroughViews(std::vector<std::shared_ptr<platform::View>> views);

    // The anchor rectangle is in the view's coordinates.
    void presentPopoverFromRect_inView_permittedArrowDirections_animated(
        platform::Rect rect, const std::shared_ptr<platform::View>& view, unsigned permittedArrowDirections, bool animated);
    void presentPopoverFromBarButtonItem_permittedArrowDirections_animated(
        const platform::BarButtonItem& item, unsigned permittedArrowDirections, bool animated);
    void repositionPopoverFromRect_inView_permittedArrowDirections(
        platform::Rect rect, const std::shared_ptr<platform::View>& view, unsigned permittedArrowDirections);
    // Takes the popover away; the delegate is not told.
    void dismissPopoverAnimated(bool animated);

    void viewWasTouched(PVTouchableView& view) override;

private:
    void dismissPopoverAnimated_userInitiated(bool animated, bool userInitiated);
    // The last steps of a dismissal: the content has disappeared, the views are gone.
    void finishDismissal(bool animated);
    static platform::Rect displayAreaForView(const std::shared_ptr<platform::View>& view);
    static std::shared_ptr<platform::View> keyView();

    std::shared_ptr<platform::ViewController> m_contentViewController;
    std::shared_ptr<PVPopoverContainerView> m_view;
    std::shared_ptr<PVTouchableView> m_backgroundView;
    bool m_popoverVisible { false };
    unsigned m_popoverArrowDirection { PVPopoverArrowDirectionUnknown };
    std::weak_ptr<PVPopoverControllerDelegate> m_delegate;
    platform::Size m_popoverContentSize;
    std::shared_ptr<PVPopoverContainerViewProperties> m_containerViewProperties;
    std::any m_context;
    std::vector<std::shared_ptr<platform::View>> m_passthroughViews;
};
