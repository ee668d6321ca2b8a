#pragma once

// Control: a view that turns touches into actions. Targets register an action for a set
// of control events; a touch that goes down, leaves, comes back and lifts inside sends
// touch-down, drag-exit, drag-enter and touch-up-inside in turn. Targets are held weakly:
// an action whose target is gone is skipped.

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum ControlEvents : unsigned {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchDownRepeat = 1 << 1,
    ControlEventTouchDragInside = 1 << 2,
    ControlEventTouchDragOutside = 1 << 3,
    ControlEventTouchDragEnter = 1 << 4,
    ControlEventTouchDragExit = 1 << 5,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventTouchUpOutside = 1 << 7,
    ControlEventTouchCancel = 1 << 8,
    ControlEventValueChanged = 1 << 12,
    ControlEventEditingDidBegin = 1 << 16,
    ControlEventEditingChanged = 1 << 17,
    ControlEventEditingDidEnd = 1 << 18,
    ControlEventEditingDidEndOnExit = 1 << 19,
};

enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
};

class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    explicit Control(Rect frame = {});

    // `name` names the action (the interface builder binds actions by name).
    void addTarget(std::weak_ptr<const void> target, std::string name, Action action, unsigned events);
    void removeTarget(const void* target, unsigned events);
    // The names of the actions registered for an event, in order.
    std::vector<std::string> actionsForControlEvent(unsigned event) const;
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected) { m_selected = selected; }
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted) { m_highlighted = highlighted; }
    unsigned state() const;
    bool isTracking() const { return m_tracking; }
    bool isTouchInside() const { return m_touchInside; }

    // A disabled control takes no touches.
    std::shared_ptr<View> hitTest(Point point, const Event* event) override;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

protected:
    // Tracking steps for subclasses (a switch toggles on touch-up inside).
    virtual void didTouchUpInside() { }
    // How far outside its bounds a moving finger still counts as inside.
    static constexpr double kTouchSlop = 70;

private:
    struct Target {
        std::weak_ptr<const void> target;
        const void* key { nullptr };
        bool weak { false };
        std::string name;
        Action action;
        unsigned events { 0 };
    };
    std::vector<Target> m_targets;
    bool m_enabled { true };
    bool m_selected { false };
    bool m_highlighted { false };
    bool m_tracking { false };
    bool m_touchInside { false };
};

}
