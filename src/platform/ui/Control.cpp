/*
 * Turns touches into control events and runs the actions registered for them. The touch handlers
 * track one touch from touchesBegan through move, end or cancel, keep the highlighted and
 * touch-inside flags, and pass the resulting event bits to sendActionsForControlEvents. Moves,
 * ends and cancels are ignored unless a begin started tracking.
 */
#include "platform/ui/Control.h"

#include "platform/ui/Event.h"

namespace platform {

Control::Control(Rect frame) : View(frame)
{
}

void Control::addTarget(std::weak_ptr<const void> target, std::string name, Action action, unsigned events)
{
    Target t;
    // A target already gone at registration gives a null key, so weak stays false and the action
    // later runs with no lifetime check.
    t.key = target.lock().get();
    t.weak = t.key != nullptr;
    t.target = std::move(target);
    t.name = std::move(name);
    t.action = std::move(action);
    t.events = events;
    m_targets.push_back(std::move(t));
}

void Control::removeTarget(const void* target, unsigned events)
{
    for (auto& t : m_targets) {
        // A null target strips the events from every registration.
        if (!target || t.key == target)
            t.events &= ~events;
    }
    // Registrations left with no events are dropped.
    std::erase_if(m_targets, [](const Target& t) { return t.events == 0; });
}

std::vector<std::string> Control::actionsForControlEvent(unsigned event) const
{
    std::vector<std::string> names;
    for (auto& t : m_targets) {
        if (t.events & event)
            names.push_back(t.name);
    }
    return names;
}

void Control::sendActionsForControlEvents(unsigned events)
{
    // An action may remove the control or its targets; work on a copy and keep us alive.
    auto self = sharedAs<Control>();
    auto targets = m_targets;
    for (auto& t : targets) {
        // Each target is tested once against the whole mask, so sending TouchDown|TouchDownRepeat
        // runs a target registered for both only once.
        if (!(t.events & events) || !t.action)
            continue;
        if (t.weak && t.target.expired())
            continue;
        t.action(*this);
    }
}

unsigned Control::state() const
{
    // States combine as bits: highlighted and disabled together give 3.
    unsigned s = ControlStateNormal;
    if (m_highlighted)
        s |= ControlStateHighlighted;
    if (!m_enabled)
        s |= ControlStateDisabled;
    if (m_selected)
        s |= ControlStateSelected;
    return s;
}

std::shared_ptr<View> Control::hitTest(Point point, const Event* event)
{
    if (!m_enabled)
        return nullptr;
    return View::hitTest(point, event);
}

void Control::touchesBegan(const TouchSet& touches, const Event&)
{
    if (touches.empty())
        return;
    m_tracking = true;
    m_touchInside = true;
    setHighlighted(true);
    if (touches.front()->tapCount() > 1)
        sendActionsForControlEvents(ControlEventTouchDown | ControlEventTouchDownRepeat);
    else
        sendActionsForControlEvents(ControlEventTouchDown);
}

void Control::touchesMoved(const TouchSet& touches, const Event&)
{
    if (!m_tracking || touches.empty())
        return;
    Point p = touches.front()->locationInView(this);
    // Bounds grown by kTouchSlop on each side: with 100x44 bounds, a finger 50 points above the
    // top still counts as inside.
    bool inside = bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(p);
    bool was = m_touchInside;
    m_touchInside = inside;
    setHighlighted(inside);
    if (was && !inside)
        sendActionsForControlEvents(ControlEventTouchDragExit);
    else if (!was && inside)
        sendActionsForControlEvents(ControlEventTouchDragEnter);
    else
        sendActionsForControlEvents(inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside);
}

void Control::touchesEnded(const TouchSet& touches, const Event&)
{
    if (!m_tracking)
        return;
    m_tracking = false;
    setHighlighted(false);
    bool inside = m_touchInside;
    // The lifting touch decides when present; otherwise the last move's verdict stands.
    if (!touches.empty())
        inside = bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(touches.front()->locationInView(this));
    if (inside) {
        // The subclass step runs first, so targets see any state it changes.
        didTouchUpInside();
        sendActionsForControlEvents(ControlEventTouchUpInside);
    } else {
        sendActionsForControlEvents(ControlEventTouchUpOutside);
    }
}

void Control::touchesCancelled(const TouchSet&, const Event&)
{
    if (!m_tracking)
        return;
    m_tracking = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel);
}

}
