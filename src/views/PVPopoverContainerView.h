#pragma once

// PVPopoverContainerView: the drawn popover itself: a stretched background with an arrow
// that points at an anchor rectangle, and the content view inside. On creation it tries
// each permitted arrow direction in the order up, down, left, right, keeps the popover
// inside the display area (sliding it along the arrow's edge and moving the arrow the
// other way, then shrinking what still sticks out), and takes the direction that shows
// the most of it with the widest margins; a later direction wins a tie.
//
// Only the content rectangle takes touches; the background's margins and the arrow take
// none, so a touch there falls to whatever lies behind.

#include "views/PVPopoverContainerViewProperties.h"

#include "platform/graphics/Geometry.h"
#include "platform/ui/View.h"

#include <climits>
#include <memory>

namespace platform {
class Image;
}

// The arrow directions, as bits of a permitted-directions mask.
enum PVPopoverArrowDirection : unsigned {
    PVPopoverArrowDirectionUp = 1u << 0,
    PVPopoverArrowDirectionDown = 1u << 1,
    PVPopoverArrowDirectionLeft = 1u << 2,
    PVPopoverArrowDirectionRight = 1u << 3,
    PVPopoverArrowDirectionAny = 15u,
    PVPopoverArrowDirectionUnknown = UINT_MAX,
};

class PVPopoverContainerView : public platform::View {
public:
    // The content size, the anchor rectangle and the display area in the anchor view's
    // coordinates, the permitted directions and the look (nothing: no pictures, no margins).
    static std::shared_ptr<PVPopoverContainerView> initWithSize_anchorRect_displayArea_permittedArrowDirections_properties(
        platform::Size size, platform::Rect anchorRect, platform::Rect displayArea, unsigned permittedArrowDirections,
        std::shared_ptr<const PVPopoverContainerViewProperties> properties);
    // Use the initialiser above; this only keeps the look.
    explicit PVPopoverContainerView(std::shared_ptr<const PVPopoverContainerViewProperties> properties);

    unsigned arrowDirection() const { return m_arrowDirection; }
    platform::Rect arrowRect() const { return m_arrowRect; }
    platform::Rect bgRect() const { return m_bgRect; }
    platform::Point offset() const { return m_offset; }
    platform::Point arrowOffset() const { return m_arrowOffset; }
    platform::Size correctedSize() const { return m_correctedSize; }
    const std::shared_ptr<const platform::Image>& bgImage() const { return m_bgImage; }
    const std::shared_ptr<const platform::Image>& arrowImage() const { return m_arrowImage; }
    const std::shared_ptr<const PVPopoverContainerViewProperties>& properties() const { return m_properties; }

    // Where the content goes, in the view's own coordinates.
    platform::Rect contentRect() const;
    const std::shared_ptr<platform::View>& contentView() const { return m_contentView; }
    // Puts the view in, fitted to the content rectangle.
    void setContentView(std::shared_ptr<platform::View> view);

    // Lays the popover out again for a new anchor (the content size stays).
    void updatePositionWithAnchorRect_displayArea_permittedArrowDirections(
        platform::Rect anchorRect, platform::Rect displayArea, unsigned permittedArrowDirections);

    void determineGeometryForSize_anchorRect_displayArea_permittedArrowDirections(
        platform::Size size, platform::Rect anchorRect, platform::Rect displayArea, unsigned permittedArrowDirections);
    void initFrame();

    bool pointInside(platform::Point point, const platform::Event* event) const override;
    bool hasCustomDrawing() const override { return true; }
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    bool canBecomeFirstResponder() const override { return true; }
    // Touches on the popover end here.
    void touchesBegan(const platform::TouchSet&, const platform::Event&) override { }
    void touchesMoved(const platform::TouchSet&, const platform::Event&) override { }
    void touchesEnded(const platform::TouchSet&, const platform::Event&) override { }
    void touchesCancelled(const platform::TouchSet&, const platform::Event&) override { }

private:
    std::shared_ptr<const platform::Image> imageForDirection(unsigned direction) const;

    std::shared_ptr<const PVPopoverContainerViewProperties> m_properties;
    std::shared_ptr<const platform::Image> m_bgImage;
    std::shared_ptr<const platform::Image> m_arrowImage;
    std::shared_ptr<const platform::Image> m_upArrow;
    std::shared_ptr<const platform::Image> m_downArrow;
    std::shared_ptr<const platform::Image> m_leftArrow;
    std::shared_ptr<const platform::Image> m_rightArrow;
    std::shared_ptr<platform::View> m_contentView;
    unsigned m_arrowDirection { PVPopoverArrowDirectionUnknown };
    platform::Rect m_arrowRect;
    platform::Rect m_bgRect;
    platform::Point m_offset;
    platform::Point m_arrowOffset;
    platform::Size m_correctedSize;
};
