/*
 * Picks which view gets a touch over this backdrop. Its own subviews come first. Otherwise it
 * hides from hit testing for a moment and asks its superview what lies underneath, and hands the
 * touch to that view if it is a passthrough view or lies inside one. Any other touch lands on this
 * view, and touchesBegan reports it to the delegate.
 */
#include "views/PVTouchableView.h"

using namespace platform;

std::shared_ptr<View> PVTouchableView::hitTest(Point point, const Event* event)
{
    // During the nested superview query below, this view must answer nothing so the query finds
    // what lies beneath it; without this the query would find this view again.
    if (m_testHits)
        return nullptr;
    // With forwarding off, this view claims every touch, ahead of its subviews and without
    // checking its bounds.
    if (m_touchForwardingDisabled)
        return sharedAs<View>();
    auto hit = View::hitTest(point, event);
    // A subview was hit, or the point is outside this view: that answer stands.
    if (hit.get() != this)
        return hit;
    auto parent = superview();
    if (!parent)
        return hit;
    // Ask the superview while this view answers nothing, to see what it covers.
    m_testHits = true;
    auto under = parent->hitTest(convertPointToView(point, parent.get()), event);
    m_testHits = false;
    // Only a passthrough view or a descendant of one takes the touch; anything else beneath leaves
    // it on this view, so touchesBegan tells the delegate.
    if (under && isPassthroughView(under.get()))
        return under;
    return hit;
}

bool PVTouchableView::isPassthroughView(const View* view) const
{
    auto matches = [this](const View* v) {
        for (auto& passthrough : m_passthroughViews) {
            if (passthrough.get() == v)
                return true;
        }
        return false;
    };
    if (matches(view))
        return true;
    // Walks up from the hit view, so any view nested inside a listed passthrough view counts as
    // well.
    for (auto ancestor = view->superview(); ancestor; ancestor = ancestor->superview()) {
        if (matches(ancestor.get()))
            return true;
    }
    return false;
}

void PVTouchableView::touchesBegan(const TouchSet&, const Event&)
{
    if (auto listener = delegate())
        listener->viewWasTouched(*this);
}
