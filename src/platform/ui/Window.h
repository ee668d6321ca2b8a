#pragma once

// Window: the root of a view tree and the door touches come in by. sendEvent routes each
// touch of an event: on touch-down it hit-tests for the touch's view, which keeps the
// touch until it lifts; the gesture recognisers of that view and its ancestors see the
// touches first, then the view receives them and passes what it does not handle up the
// responder chain. Subclasses override sendEvent to watch every touch (calling the base
// first delivers the event as usual).

#include "platform/ui/View.h"

#include <map>

namespace platform {

class ViewController;

class Window : public View {
public:
    // A window covering the main screen unless a frame is given.
    Window();
    explicit Window(Rect frame);
    static std::shared_ptr<Window> create() { return std::make_shared<Window>(); }

    virtual void sendEvent(const Event& event);

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;

    // The root controller's view fills the window.
    std::shared_ptr<ViewController> rootViewController() const { return m_rootViewController; }
    void setRootViewController(std::shared_ptr<ViewController> controller);

    std::shared_ptr<Responder> nextResponder() const override;

private:
    void deliver(const TouchSet& touches, TouchPhase phase, const Event& event);

    std::shared_ptr<ViewController> m_rootViewController;
};

}
