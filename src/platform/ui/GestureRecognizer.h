#pragma once

// GestureRecognizer: watches the touches of its view (and of the view's subviews) before
// the view gets them, and calls its actions when it recognises its gesture. A recogniser
// that has recognised and cancels touches in its view turns the view's touch-end into a
// touch-cancel, as the platform does.

#include "platform/graphics/Geometry.h"
#include "platform/ui/Touch.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class Event;
class View;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    virtual ~GestureRecognizer() = default;

    // The action runs only while the target lives.
    void addTarget(std::weak_ptr<const void> target, Action action);
    void addAction(Action action);

    GestureState state() const { return m_state; }
    bool hasRecognized() const
    {
        return m_state == GestureState::Ended || m_state == GestureState::Began || m_state == GestureState::Changed;
    }
    std::shared_ptr<View> view() const { return m_view.lock(); }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool cancels) { m_cancelsTouchesInView = cancels; }

    // Where the gesture happened (the centroid of its touches), in a view's coordinates.
    Point locationInView(const View* view) const;
    std::size_t numberOfTouches() const { return m_touches.size(); }
    // Where one of its touches is (in the order they came down), in a view's coordinates.
    Point locationOfTouch(std::size_t index, const View* view) const;

    // The delegate's optional questions: when unset, every touch is received and the
    // gesture may begin.
    std::function<bool(GestureRecognizer&, const Touch&)> shouldReceiveTouch;
    std::function<bool(GestureRecognizer&)> shouldBegin;

    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);
    virtual void reset();

    // Called by View::addGestureRecognizer.
    void attach(const std::shared_ptr<View>& view) { m_view = view; }

protected:
    // Recognised states run the actions.
    void setState(GestureState state);
    const TouchSet& trackedTouches() const { return m_touches; }
    TouchSet acceptedTouches(const TouchSet& touches);
    void forgetTouches(const TouchSet& touches);
    bool isTerminal() const
    {
        return m_state == GestureState::Ended || m_state == GestureState::Cancelled || m_state == GestureState::Failed;
    }

private:
    struct Target {
        std::weak_ptr<const void> target;
        bool weak { false };
        Action action;
    };
    std::vector<Target> m_targets;
    std::weak_ptr<View> m_view;
    GestureState m_state { GestureState::Possible };
    bool m_enabled { true };
    bool m_cancelsTouchesInView { true };
    TouchSet m_touches;
    Point m_lastLocationInWindow;
};

}
