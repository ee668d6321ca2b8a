/*
 * Keeps each view's geometry as center, bounds and transform, derives the frame from them, and
 * links views into a tree of shared children and weak parents. Tree edits call the will/did hooks
 * in a fixed order and renotify a subtree whose window changed. Layout is lazy: setNeedsLayout
 * flags the view and its ancestors and schedules layoutIfNeeded on the main run loop, which walks
 * only flagged branches. Point conversion climbs to the root with toSuperview and descends with
 * fromSuperview, and hit-testing uses fromSuperview to test subviews front to back.
 */
#include "platform/ui/View.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace platform {

View::View(Rect frame) : m_layer(Layer::create())
{
    // The bounds start at origin zero and the center is the frame's midpoint: frame (10,20,100,50)
    // gives bounds (0,0,100,50) and center (60,45).
    Rect r = frame.standardized();
    m_bounds = Rect(0, 0, r.size.width, r.size.height);
    m_center = { r.midX(), r.midY() };
    m_layer->setFrame(r);
}

View::~View()
{
    // Subviews held elsewhere are left with no superview instead of a link to this dying view.
    for (auto& subview : m_subviews)
        subview->m_superview.reset();
}

Rect View::frame() const
{
    Size size = m_bounds.size;
    Rect local(-size.width / 2, -size.height / 2, size.width, size.height);
    // Frame is the bounds-sized box centered on m_center: size 100x50 at center (60,40) gives
    // (10,15,100,50).
    if (m_transform.isIdentity())
        return local.offsetBy(m_center.x, m_center.y);
    // With a transform, the linear part is applied to the box around the center, and the
    // translation is added after.
    AffineTransform aroundCenter = m_transform;
    aroundCenter.tx = 0;
    aroundCenter.ty = 0;
    Rect box = aroundCenter.apply(local);
    return box.offsetBy(m_center.x + m_transform.tx, m_center.y + m_transform.ty);
}

void View::setFrame(const Rect& frame)
{
    Rect r = frame.standardized();
    Size oldSize = m_bounds.size;
    Size newSize = r.size;
    if (!m_transform.isIdentity()) {
        // The frame is the transformed box; the bounds keep the untransformed size.
        AffineTransform linear = m_transform;
        linear.tx = linear.ty = 0;
        // The inverse linear part takes the frame size back to a bounds size; a scale of 2 turns a
        // 200x100 frame into 100x50 bounds. Absolute values undo the sign flips from mirroring.
        Size s = linear.inverted().apply(r.size);
        newSize = { std::abs(s.width), std::abs(s.height) };
        // The translation is removed so that frame() adds it back to the same center.
        m_center = { r.midX() - m_transform.tx, r.midY() - m_transform.ty };
    } else {
        m_center = { r.midX(), r.midY() };
    }
    m_bounds.size = newSize;
    m_layer->setFrame(frame);
    // Only a real size change autoresizes subviews and requests layout; a move alone does neither.
    if (!(oldSize == newSize))
        resizeSubviews(oldSize);
}

void View::setBounds(const Rect& bounds)
{
    Size oldSize = m_bounds.size;
    m_bounds = bounds;
    if (!(oldSize == bounds.size))
        resizeSubviews(oldSize);
}

double View::alpha() const
{
    return m_layer->opacity();
}
void View::setAlpha(double alpha)
{
    // Opacity is clamped into 0 to 1, so 1.5 is stored as 1.
    m_layer->setOpacity(std::clamp(alpha, 0.0, 1.0));
}
bool View::isHidden() const
{
    return m_layer->isHidden();
}
void View::setHidden(bool hidden)
{
    m_layer->setHidden(hidden);
}
bool View::clipsToBounds() const
{
    return m_layer->masksToBounds();
}
void View::setClipsToBounds(bool clips)
{
    m_layer->setMasksToBounds(clips);
}
std::optional<Color> View::backgroundColor() const
{
    return m_layer->backgroundColor();
}
void View::setBackgroundColor(std::optional<Color> color)
{
    m_layer->setBackgroundColor(color);
}

std::shared_ptr<View> View::viewWithTag(long tag)
{
    // Depth first, this view before its subviews; because the default tag is 0, asking for tag 0
    // can return this view.
    if (m_tag == tag)
        return sharedAs<View>();
    for (auto& subview : m_subviews) {
        if (auto found = subview->viewWithTag(tag))
            return found;
    }
    return nullptr;
}

std::shared_ptr<Window> View::window() const
{
    // Walks up from this view and returns the first ancestor, or the view itself, that is a
    // Window.
    auto self = std::const_pointer_cast<View>(sharedAs<const View>());
    while (self) {
        if (auto window = std::dynamic_pointer_cast<Window>(self))
            return window;
        self = self->superview();
    }
    return nullptr;
}

void View::addSubview(const std::shared_ptr<View>& view)
{
    insertSubview(view, m_subviews.size());
}

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index)
{
    // Adding the view to itself or to one of its own descendants would make a cycle, so such calls
    // do nothing.
    if (!view || view.get() == this || isDescendantOfView(view.get()))
        return;
    // The reference may be the old parent's own slot, which the move empties.
    auto keep = view; // NOLINT(performance-unnecessary-copy-initialization)
    // Taken before the move so the window can be compared afterwards.
    auto oldWindow = keep->window();
    if (keep->superview().get() == this) {
        // A move within the same parent: only the order changes.
        auto it = std::find(m_subviews.begin(), m_subviews.end(), keep);
        auto oldIndex = static_cast<std::size_t>(it - m_subviews.begin());
        m_subviews.erase(it);
        // The index counts positions before the view was taken out. In [A,B,C], moving A to 3
        // becomes 2 after erasing, giving [B,C,A].
        if (index > oldIndex)
            --index;
        index = std::min(index, m_subviews.size());
        m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), keep);
        return;
    }
    // Order: will-move on the child, will-remove on the old parent, unlink, insert and relink,
    // then did-move, did-add, and the window notice last.
    keep->willMoveToSuperview(this);
    if (auto parent = keep->superview()) {
        parent->willRemoveSubview(keep.get());
        auto& list = parent->m_subviews;
        list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    }
    index = std::min(index, m_subviews.size());
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->m_superview = sharedAs<View>();
    keep->didMoveToSuperview();
    // A view that already waits for layout must flag its new ancestors, or their layout passes
    // would skip it.
    if (keep->m_needsLayout || keep->m_subtreeNeedsLayout)
        keep->markSuperviewsForLayout();
    didAddSubview(keep.get());
    // Only a change of window walks the moved subtree with didMoveToWindow.
    if (keep->window() != oldWindow)
        keep->notifyMovedToWindow();
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling)
{
    auto it = std::find(m_subviews.begin(), m_subviews.end(), sibling);
    // An unknown sibling falls back to appending at the front.
    if (it == m_subviews.end())
        return addSubview(view);
    auto index = static_cast<std::size_t>(it - m_subviews.begin());
    insertSubview(view, index);
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling)
{
    auto it = std::find(m_subviews.begin(), m_subviews.end(), sibling);
    if (it == m_subviews.end())
        return addSubview(view);
    auto index = static_cast<std::size_t>(it - m_subviews.begin());
    insertSubview(view, index + 1);
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view)
{
    // Both only reorder the existing child; a view from elsewhere is ignored.
    if (view && view->superview().get() == this)
        insertSubview(view, m_subviews.size());
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view)
{
    if (view && view->superview().get() == this)
        insertSubview(view, 0);
}

void View::removeFromSuperview()
{
    auto parent = superview();
    if (!parent)
        return;
    // Hold ourselves: the parent's list may hold the last reference.
    auto self = sharedAs<View>();
    // The first responder is resigned if it is this view or inside it, so focus never stays in a
    // subtree leaving the window.
    if (isFirstResponder()
        || (Responder::firstResponder() && dynamic_cast<View*>(Responder::firstResponder().get())
            && dynamic_cast<View*>(Responder::firstResponder().get())->isDescendantOfView(this)))
        Responder::firstResponder()->resignFirstResponder();
    // Read before unlinking, because after it the view has no window.
    bool hadWindow = window() != nullptr;
    willMoveToSuperview(nullptr);
    parent->willRemoveSubview(this);
    auto& list = parent->m_subviews;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    m_superview.reset();
    didMoveToSuperview();
    // Subviews hear didMoveToWindow too, through notifyMovedToWindow.
    if (hadWindow)
        notifyMovedToWindow();
}

bool View::isDescendantOfView(const View* view) const
{
    if (!view)
        return false;
    // The walk starts at this view, so a view counts as its own descendant.
    for (auto v = sharedAs<const View>(); v; v = v->superview()) {
        if (v.get() == view)
            return true;
    }
    return false;
}

void View::notifyMovedToWindow()
{
    didMoveToWindow();
    // A copy is walked so that a hook that changes the subviews cannot invalidate the loop.
    for (auto& subview : std::vector(m_subviews))
        subview->notifyMovedToWindow();
}

void View::markSuperviewsForLayout()
{
    // An ancestor already marked has its own ancestors marked.
    for (auto parent = m_superview.lock(); parent && !parent->m_subtreeNeedsLayout; parent = parent->m_superview.lock())
        parent->m_subtreeNeedsLayout = true;
}

void View::setNeedsLayout()
{
    // A view already flagged has its pass scheduled, so it is not scheduled twice.
    if (m_needsLayout)
        return;
    m_needsLayout = true;
    markSuperviewsForLayout();
    // Layout runs on the next turn of the main loop, as the display cycle would run it.
    std::weak_ptr<View> weak = sharedAs<View>();
    // The callback holds only a weak reference, so a pending layout never keeps a removed view
    // alive.
    RunLoop::main()->performAfter(0, weak, "layoutIfNeeded", Value(), [weak] {
        if (auto self = weak.lock())
            self->layoutIfNeeded();
    });
}

void View::layoutIfNeeded()
{
    if (!m_needsLayout && !m_subtreeNeedsLayout)
        return;
    // Cleared first: a view below that asks again while this runs marks it again.
    m_subtreeNeedsLayout = false;
    // Only a view that asked itself runs layoutSubviews; an ancestor marked for a subtree merely
    // passes through.
    if (m_needsLayout) {
        m_needsLayout = false;
        layoutSubviews();
    }
    // A copy is iterated because layoutSubviews and nested passes may add or remove subviews.
    for (auto& subview : std::vector(m_subviews)) {
        if (subview->m_needsLayout || subview->m_subtreeNeedsLayout)
            subview->layoutIfNeeded();
    }
}

void View::sizeToFit()
{
    // The current bounds size is the hint, and the frame's origin is kept while its size changes.
    Size size = sizeThatFits(m_bounds.size);
    Rect f = frame();
    setFrame(Rect(f.origin, size));
}

void View::resizeSubviews(Size oldSize)
{
    if (m_autoresizesSubviews) {
        for (auto& subview : m_subviews)
            subview->autoresize(oldSize, m_bounds.size);
    }
    // The flag is cleared so setNeedsLayout does not return early and always schedules a fresh
    // pass after the resize.
    m_needsLayout = false;
    setNeedsLayout();
}

namespace {

// Shares the change of the parent's length among the flexible parts of one axis, in
// proportion to their current lengths (evenly when they are all zero).
void distribute(double delta, bool flexLead, bool flexSize, bool flexTrail, double& lead, double& size, double& trail)
{
    // Example: delta 30, flexible left margin 10 and width 20 gives total 30, so left grows by 10
    // and width by 20. If all flexible parts were 0, each would get 30 divided by the count.
    int count = int(flexLead) + int(flexSize) + int(flexTrail);
    if (count == 0 || delta == 0)
        return;
    double total = (flexLead ? lead : 0) + (flexSize ? size : 0) + (flexTrail ? trail : 0);
    auto share = [&](bool flexible, double length) {
        if (!flexible)
            return 0.0;
        return total > 0 ? delta * length / total : delta / count;
    };
    double dLead = share(flexLead, lead);
    double dSize = share(flexSize, size);
    double dTrail = share(flexTrail, trail);
    lead += dLead;
    size += dSize;
    trail += dTrail;
}

}

void View::autoresize(Size oldSuperSize, Size newSuperSize)
{
    if (m_autoresizingMask == AutoresizingNone)
        return;
    Rect f = frame();
    // The right and bottom margins are measured against the old parent size: width 300, x 10 and
    // width 100 give right 190.
    double left = f.origin.x, width = f.size.width, right = oldSuperSize.width - f.maxX();
    double top = f.origin.y, height = f.size.height, bottom = oldSuperSize.height - f.maxY();
    unsigned m = m_autoresizingMask;
    distribute(newSuperSize.width - oldSuperSize.width, m & AutoresizingFlexibleLeftMargin, m & AutoresizingFlexibleWidth,
        m & AutoresizingFlexibleRightMargin, left, width, right);
    distribute(newSuperSize.height - oldSuperSize.height, m & AutoresizingFlexibleTopMargin, m & AutoresizingFlexibleHeight,
        m & AutoresizingFlexibleBottomMargin, top, height, bottom);
    // A shrinking parent can drive a length negative, so width and height are clamped at zero.
    setFrame(Rect(left, top, std::max(0.0, width), std::max(0.0, height)));
}

Point View::toSuperview(Point p) const
{
    // The point becomes an offset from the bounds' center, is transformed, and is placed at
    // m_center. With bounds (0,0,100,50), center (60,40), identity, (0,0) becomes (10,15).
    Point local { p.x - m_bounds.origin.x - m_bounds.size.width / 2, p.y - m_bounds.origin.y - m_bounds.size.height / 2 };
    Point moved = m_transform.apply(local);
    return { moved.x + m_center.x, moved.y + m_center.y };
}

Point View::fromSuperview(Point p) const
{
    // The exact inverse of toSuperview: remove the center, undo the transform, then restore the
    // bounds origin and half size.
    Point local = m_transform.inverted().apply(Point { p.x - m_center.x, p.y - m_center.y });
    return { local.x + m_bounds.origin.x + m_bounds.size.width / 2, local.y + m_bounds.origin.y + m_bounds.size.height / 2 };
}

const View* View::root() const
{
    const View* v = this;
    while (auto parent = v->m_superview.lock())
        v = parent.get();
    return v;
}

Point View::convertPointToView(Point point, const View* view) const
{
    // Up to the root, then down to the other view.
    for (auto v = sharedAs<const View>(); v && v->superview(); v = v->superview())
        point = v->toSuperview(point);
    if (!view)
        return point;
    std::vector<const View*> chain;
    // The target's chain up to but not counting its root is replayed from the top down, so both
    // trees meet in their roots' coordinates.
    for (const View* v = view; v->superview(); v = v->superview().get())
        chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        point = (*it)->fromSuperview(point);
    return point;
}

Point View::convertPointFromView(Point point, const View* view) const
{
    if (view)
        return view->convertPointToView(point, this);
    // From the root's coordinates down to this view.
    std::vector<const View*> chain;
    for (const View* v = this; v->superview(); v = v->superview().get())
        chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        point = (*it)->fromSuperview(point);
    return point;
}

Rect View::convertRectToView(const Rect& rect, const View* view) const
{
    Rect r = rect.standardized();
    // All four corners are converted and bounded, since a rotation can move any corner to the
    // edge.
    Point p[4] = { convertPointToView({ r.minX(), r.minY() }, view), convertPointToView({ r.maxX(), r.minY() }, view),
        convertPointToView({ r.minX(), r.maxY() }, view), convertPointToView({ r.maxX(), r.maxY() }, view) };
    return boundingRect(p);
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const
{
    Rect r = rect.standardized();
    Point p[4] = { convertPointFromView({ r.minX(), r.minY() }, view), convertPointFromView({ r.maxX(), r.minY() }, view),
        convertPointFromView({ r.minX(), r.maxY() }, view), convertPointFromView({ r.maxX(), r.maxY() }, view) };
    return boundingRect(p);
}

std::shared_ptr<View> View::hitTest(Point point, const Event* event)
{
    // A hidden view, a view with interaction off, or a view below 0.01 alpha hides its whole
    // subtree from touches.
    if (isHidden() || !m_userInteractionEnabled || alpha() < 0.01)
        return nullptr;
    // A subview sticking out of these bounds cannot be hit there, since the parent rejects the
    // point first.
    if (!pointInside(point, event))
        return nullptr;
    // Front to back: the last subview is on top.
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        auto subview = *it;
        // Each subview receives the point in its own coordinates, and the first hit in front order
        // wins.
        if (auto hit = subview->hitTest(subview->fromSuperview(point), event))
            return hit;
    }
    return sharedAs<View>();
}

bool View::pointInside(Point point, const Event*) const
{
    return m_bounds.contains(point);
}

void View::setNeedsDisplay()
{
    m_layer->setNeedsDisplay();
}
bool View::needsDisplay() const
{
    return m_layer->needsDisplay();
}
void View::drawRect(GraphicsContext&, const Rect&)
{
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    if (!recognizer)
        return;
    // A recognizer moves out of its old view's list first, so at most one view holds it.
    if (auto old = recognizer->view())
        old->removeGestureRecognizer(recognizer.get());
    m_gestureRecognizers.push_back(recognizer);
    recognizer->attach(sharedAs<View>());
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer)
{
    auto it = std::find_if(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), [&](const auto& r) { return r.get() == recognizer; });
    if (it == m_gestureRecognizers.end())
        return;
    (*it)->attach(nullptr);
    m_gestureRecognizers.erase(it);
}

bool View::endEditing(bool force)
{
    auto responder = Responder::firstResponder();
    auto view = std::dynamic_pointer_cast<View>(responder);
    // Nothing to resign when the first responder is not a view inside this one, which counts as
    // success.
    if (!view || !view->isDescendantOfView(this))
        return true;
    if (!force && !view->canResignFirstResponder())
        return false;
    // With force the answer is true even when resigning fails.
    return view->resignFirstResponder() || force;
}

void View::setViewController(const std::shared_ptr<ViewController>& controller)
{
    m_viewController = controller;
}

std::shared_ptr<Responder> View::nextResponder() const
{
    // The controller, when one is set, comes before the superview in the responder chain.
    if (auto controller = m_viewController.lock())
        return controller;
    return superview();
}

}
