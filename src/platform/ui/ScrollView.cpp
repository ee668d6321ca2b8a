/*
 * The content offset is the bounds' origin, so setting it moves every subview at once. Each real
 * change runs the subclass hook and then the delegate. A drag turns finger movement into clamped
 * offset changes between the inset edges and maximumContentOffset.
 */
#include "platform/ui/ScrollView.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Event.h"

#include <algorithm>

namespace platform {

ScrollView::ScrollView(Rect frame) : View(frame)
{
    setClipsToBounds(true);
    setMultipleTouchEnabled(true);
}

void ScrollView::setContentOffset(Point offset)
{
    Rect b = bounds();
    // An unchanged offset sends neither the hook nor the delegate call.
    if (b.origin == offset)
        return;
    b.origin = offset;
    setBounds(b);
    contentOffsetDidChange();
    if (auto d = delegate())
        d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset, bool animated)
{
    setContentOffset(offset);
    if (!animated)
        return;
    std::weak_ptr<ScrollView> weak = sharedAs<ScrollView>();
    // Captured weakly, so a scroll view destroyed before the delay reports nothing.
    Animation::afterDuration(kScrollAnimationDuration, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto d = self->delegate())
            d->scrollViewDidEndScrollingAnimation(*self);
    });
}

Point ScrollView::maximumContentOffset() const
{
    Rect b = bounds();
    // Content plus insets minus the view, never below the leading inset: with no insets,
    // 1000-point content in a 400-point view gives 600, and 300-point content gives 0.
    return { std::max(-m_contentInset.left, m_contentSize.width + m_contentInset.right - b.width()),
        std::max(-m_contentInset.top, m_contentSize.height + m_contentInset.bottom - b.height()) };
}

Point ScrollView::clamp(Point offset) const
{
    Point max = maximumContentOffset();
    // Each axis is pinned between the negative leading inset and the maximum.
    return { std::clamp(offset.x, -m_contentInset.left, max.x), std::clamp(offset.y, -m_contentInset.top, max.y) };
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated)
{
    Rect b = bounds();
    Point offset = b.origin;
    Rect r = rect.standardized();
    // The far edge is brought in first, then the near edge wins, so a rect larger than the view
    // shows its start: with bounds 0..320 and rect 300..400 the offset becomes 80.
    if (r.maxX() > b.maxX())
        offset.x += r.maxX() - b.maxX();
    if (r.minX() < offset.x)
        offset.x = r.minX();
    if (r.maxY() > b.maxY())
        offset.y += r.maxY() - b.maxY();
    if (r.minY() < offset.y)
        offset.y = r.minY();
    setContentOffset(clamp(offset), animated);
}

void ScrollView::touchesBegan(const TouchSet&, const Event&)
{
    // Each new touch-down starts a fresh drag, so will-begin-dragging is sent again on the next
    // move.
    m_dragging = false;
}

void ScrollView::touchesMoved(const TouchSet& touches, const Event&)
{
    if (!m_scrollEnabled || touches.empty())
        return;
    // Only the first touch in the set drives the scroll, even with several fingers down.
    auto& touch = touches.front();
    Point now = touch->locationInView(nullptr);
    Point before = touch->previousLocationInView(nullptr);
    if (!m_dragging) {
        m_dragging = true;
        if (auto d = delegate())
            d->scrollViewWillBeginDragging(*this);
    }
    Point offset = contentOffset();
    // The content follows the finger: a finger moving down 5 points lowers the offset by 5, and
    // the clamp keeps it within range.
    setContentOffset(clamp({ offset.x - (now.x - before.x), offset.y - (now.y - before.y) }));
}

void ScrollView::touchesEnded(const TouchSet&, const Event&)
{
    if (m_dragging) {
        m_dragging = false;
        // There is no deceleration, so the delegate is always told false.
        if (auto d = delegate())
            d->scrollViewDidEndDragging_willDecelerate(*this, false);
    }
}

void ScrollView::touchesCancelled(const TouchSet& touches, const Event& event)
{
    // A cancelled touch ends the drag just as a lifted one does.
    touchesEnded(touches, event);
}

}
