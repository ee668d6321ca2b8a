/*
 * Lays out and draws a popover: a stretchable background picture plus an arrow picture, placed so
 * the arrow points at an anchor rectangle inside a display area. The factory grows the content
 * size by the background and content margins and runs the direction search, which fills the
 * offset, the background and arrow rectangles and the chosen direction. initFrame then turns those
 * into the view's frame and shifts both rectangles so the arrow has no negative origin.
 * contentRect, pointInside and setContentView all read that shifted geometry, so a reposition
 * reruns the search and initFrame and then refits the content view.
 */
#include "views/PVPopoverContainerView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

#include <algorithm>

using namespace platform;

// Null properties fall back to a default-constructed look: empty picture names and zero margins.
PVPopoverContainerView::PVPopoverContainerView(std::shared_ptr<const PVPopoverContainerViewProperties> properties)
    : View(Rect()),
      m_properties(properties ? std::move(properties) : std::make_shared<PVPopoverContainerViewProperties>())
{
}

std::shared_ptr<PVPopoverContainerView> PVPopoverContainerView::initWithSize_anchorRect_displayArea_permittedArrowDirections_properties(
    Size size, Rect anchorRect, Rect displayArea, unsigned permittedArrowDirections,
    std::shared_ptr<const PVPopoverContainerViewProperties> properties)
{
    // Laid out once shared: a frame change reaches the view tree, which needs that.
    auto view = std::make_shared<PVPopoverContainerView>(std::move(properties));
    const auto& p = *view->m_properties;
    // With the default look (background margins 6, content margins 2), a 320x200 content size
    // becomes 336x216.
    view->m_correctedSize = Size { size.width + p.leftBgMargin + p.rightBgMargin + p.leftContentMargin + p.rightContentMargin,
        size.height + p.topBgMargin + p.bottomBgMargin + p.topContentMargin + p.bottomContentMargin };
    view->determineGeometryForSize_anchorRect_displayArea_permittedArrowDirections(
        view->m_correctedSize, anchorRect, displayArea, permittedArrowDirections);
    view->initFrame();
    view->setBackgroundColor(Color::clear());
    view->setOpaque(false);
    // If the picture is not found, no background is drawn; the caps keep its corners unstretched.
    if (auto background = Image::named(p.bgImageName))
        view->m_bgImage = background->stretchable(p.leftBgCapSize, p.topBgCapSize);
    view->setClipsToBounds(true);
    view->setUserInteractionEnabled(true);
    return view;
}

std::shared_ptr<const Image> PVPopoverContainerView::imageForDirection(unsigned direction) const
{
    switch (direction) {
    case PVPopoverArrowDirectionUp:
        return m_upArrow;
    case PVPopoverArrowDirectionDown:
        return m_downArrow;
    case PVPopoverArrowDirectionLeft:
        return m_leftArrow;
    case PVPopoverArrowDirectionRight:
        return m_rightArrow;
    default:
        return nullptr;
    }
}

void PVPopoverContainerView::determineGeometryForSize_anchorRect_displayArea_permittedArrowDirections(
    Size size, Rect anchorRect, Rect displayArea, unsigned permittedArrowDirections)
{
    const auto& p = *m_properties;
    // Everything is reset first, so with no permitted direction the view ends with empty
    // rectangles, direction Unknown and no arrow image.
    m_offset = Point {};
    m_bgRect = Rect();
    m_arrowRect = Rect();
    m_arrowDirection = PVPopoverArrowDirectionUnknown;
    double biggestSurface = 0;
    double currentMinMargin = 0;

    // The arrow pictures are looked up again on every layout, and a missing one gives a zero-size
    // arrow below.
    m_upArrow = Image::named(p.upArrowImageName);
    m_downArrow = Image::named(p.downArrowImageName);
    m_leftArrow = Image::named(p.leftArrowImageName);
    m_rightArrow = Image::named(p.rightArrowImageName);

    const double W = size.width;
    const double H = size.height;
    const double DW = displayArea.width();
    const double DH = displayArea.height();

    for (unsigned direction :
        { PVPopoverArrowDirectionUp, PVPopoverArrowDirectionDown, PVPopoverArrowDirectionLeft, PVPopoverArrowDirectionRight }) {
        if (!(permittedArrowDirections & direction))
            continue;
        Rect background(0, 0, W, H);
        auto image = imageForDirection(direction);
        Size arrowSize = image ? image->size() : Size {};
        const double aw = arrowSize.width;
        const double ah = arrowSize.height;
        Point arrow;
        Point popover;
        const bool vertical = direction == PVPopoverArrowDirectionUp || direction == PVPopoverArrowDirectionDown;

        switch (direction) {
        case PVPopoverArrowDirectionUp: {
            Point anchor { anchorRect.midX(), anchorRect.maxY() };
            // For Up, the arrow sits centred over the background's top margin, and the popover
            // hangs below the anchor's bottom edge with the arrow's centre on the anchor's midX.
            arrow = { W / 2 - aw / 2, p.topBgMargin - ah };
            popover = { anchor.x - arrow.x - aw / 2, anchor.y - arrow.y };
            break;
        }
        case PVPopoverArrowDirectionDown: {
            Point anchor { anchorRect.midX(), anchorRect.minY() };
            arrow = { W / 2 - aw / 2, H - p.bottomBgMargin };
            popover = { anchor.x - arrow.x - aw / 2, anchor.y - arrow.y - ah };
            break;
        }
        case PVPopoverArrowDirectionLeft: {
            Point anchor { anchorRect.maxX(), anchorRect.midY() };
            arrow = { p.leftBgMargin - aw, H / 2 - ah / 2 };
            popover = { anchor.x - arrow.x, anchor.y - arrow.y - ah / 2 };
            break;
        }
        default: {
            Point anchor { anchorRect.minX(), anchorRect.midY() };
            // Half the arrow's width, as the layout always had it; the popover's y below
            // uses the height, so the arrow still points at the anchor.
            arrow = { W - p.rightBgMargin, H / 2 - aw / 2 };
            popover = { anchor.x - arrow.x - aw, anchor.y - arrow.y - ah / 2 };
            break;
        }
        }

        // Slide along the arrow's edge to stay on the display; the arrow moves the other way.
        if (vertical) {
            // Example: W 336, display width 768, a 20-wide up arrow at anchor midX 750. The
            // popover x is 582 and overshoots by 150, so it moves to 432 and the arrow moves from
            // 158 to 308, still pointing at 750.
            if (popover.x < 0) {
                arrow.x += popover.x;
                popover.x = 0;
            } else if (popover.x + W > DW) {
                arrow.x += popover.x + W - DW;
                popover.x = DW - W;
            }
            // The clamp keeps the arrow arrowMargin clear of the background's corners, even if it
            // then misses the anchor; with the default look, W 336 and a 20-wide arrow, x stays in
            // 7..309.
            arrow.x = std::max(arrow.x, p.leftBgMargin + p.arrowMargin);
            arrow.x = std::min(arrow.x, W - p.rightBgMargin - p.arrowMargin - aw);
        } else {
            if (popover.y < 0) {
                arrow.y += popover.y;
                popover.y = 0;
            } else if (popover.y + H > DH) {
                arrow.y += popover.y + H - DH;
                popover.y = DH - H;
            }
            arrow.y = std::max(arrow.y, p.topBgMargin + p.arrowMargin);
            arrow.y = std::min(arrow.y, H - p.bottomBgMargin - p.arrowMargin - ah);
        }

        // What still sticks out of the display area is cut off.
        Rect frame = background.offsetBy(popover.x, popover.y);
        double left = frame.minX() - displayArea.minX();
        double right = displayArea.maxX() - frame.maxX();
        double top = frame.minY() - displayArea.minY();
        double bottom = displayArea.maxY() - frame.maxY();
        // A negative margin is the overhang on that side, and the background shrinks by it. On the
        // left or top the popover also moves in by it, so its far edge stays put. An arrow on a
        // shrunk edge is placed again on the new edge.
        if (left < 0) {
            background.size.width += left;
            popover.x -= left;
            if (direction == PVPopoverArrowDirectionRight)
                arrow.x = background.maxX() - p.rightBgMargin;
            left = 0;
        }
        if (right < 0) {
            background.size.width += right;
            if (direction == PVPopoverArrowDirectionLeft)
                arrow.x = background.minX() - aw + p.leftBgMargin;
            right = 0;
        }
        if (top < 0) {
            background.size.height += top;
            popover.y -= top;
            if (direction == PVPopoverArrowDirectionDown)
                arrow.y = background.maxY() - p.bottomBgMargin;
            top = 0;
        }
        if (bottom < 0) {
            background.size.height += bottom;
            if (direction == PVPopoverArrowDirectionUp)
                arrow.y = background.minY() - ah + p.topBgMargin - 4;
            bottom = 0;
        }

        Rect shown = displayArea.intersection(background.offsetBy(popover.x, popover.y));
        double surface = shown.width() * shown.height();
        double minMargin = std::min({ left, right, top, bottom });
        // Both tests must pass, with >= so that a later direction wins ties. Margins are never
        // negative here because overhangs were set to 0, and a direction with more area but a
        // smaller margin loses.
        if (surface >= biggestSurface && minMargin >= currentMinMargin) {
            biggestSurface = surface;
            currentMinMargin = minMargin;
            m_offset = popover;
            m_arrowRect = Rect(arrow.x, arrow.y, aw, ah);
            m_bgRect = background;
            m_arrowDirection = direction;
        }
    }
    m_arrowImage = imageForDirection(m_arrowDirection);
}

void PVPopoverContainerView::initFrame()
{
    // The frame is the union of background and arrow placed at the chosen offset, in the anchor
    // view's coordinates.
    Rect frame = m_bgRect.offsetBy(m_offset.x, m_offset.y).united(m_arrowRect.offsetBy(m_offset.x, m_offset.y));
    // An arrow with a negative origin sticks out of the background; a left arrow with leftBgMargin
    // 6 and width 10 sits at -4, so both rectangles shift by 4 to put it at 0.
    m_arrowOffset = Point { m_arrowRect.origin.x > 0 ? 0 : -m_arrowRect.origin.x, m_arrowRect.origin.y > 0 ? 0 : -m_arrowRect.origin.y };
    m_bgRect = m_bgRect.offsetBy(m_arrowOffset.x, m_arrowOffset.y);
    m_arrowRect = m_arrowRect.offsetBy(m_arrowOffset.x, m_arrowOffset.y);
    setFrame(frame);
    setNeedsDisplay();
}

Rect PVPopoverContainerView::contentRect() const
{
    const auto& p = *m_properties;
    // The background starts at the arrow offset. With the default look, a 336x216 background gives
    // a 320x200 content rectangle at (8, 8) plus that offset.
    return Rect(p.leftBgMargin + p.leftContentMargin + m_arrowOffset.x, p.topBgMargin + p.topContentMargin + m_arrowOffset.y,
        m_bgRect.width() - p.leftBgMargin - p.rightBgMargin - p.leftContentMargin - p.rightContentMargin,
        m_bgRect.height() - p.topBgMargin - p.bottomBgMargin - p.topContentMargin - p.bottomContentMargin);
}

void PVPopoverContainerView::setContentView(std::shared_ptr<View> view)
{
    // Setting the same view again does nothing; the old view is taken out before the new one is
    // fitted and added.
    if (m_contentView == view)
        return;
    if (m_contentView)
        m_contentView->removeFromSuperview();
    m_contentView = std::move(view);
    if (m_contentView) {
        m_contentView->setFrame(contentRect());
        addSubview(m_contentView);
    }
}

void PVPopoverContainerView::updatePositionWithAnchorRect_displayArea_permittedArrowDirections(
    Rect anchorRect, Rect displayArea, unsigned permittedArrowDirections)
{
    determineGeometryForSize_anchorRect_displayArea_permittedArrowDirections(
        m_correctedSize, anchorRect, displayArea, permittedArrowDirections);
    initFrame();
    // The content view is refitted because the background may have been shrunk differently for the
    // new anchor.
    if (m_contentView)
        m_contentView->setFrame(contentRect());
}

bool PVPopoverContainerView::pointInside(Point point, const Event*) const
{
    // Touches on the margins or the arrow are refused here, so they go to the views behind it.
    return contentRect().contains(point);
}

void PVPopoverContainerView::drawRect(GraphicsContext& context, const Rect&)
{
    // Normal blending at full alpha draws the pictures as they are; the background is stretched
    // into the possibly shrunk bgRect.
    context.setBlendMode(BlendMode::Normal);
    context.setAlpha(1);
    if (m_bgImage)
        context.drawImage(*m_bgImage, m_bgRect);
    if (m_arrowImage)
        context.drawImage(*m_arrowImage, m_arrowRect);
}
