/*
 * Receives touch events for one window, finds each new touch's view by hit-testing, and hands each
 * phase's touches first to the gesture recognisers of that view and its ancestors, then to the
 * view itself. sendEvent picks this window's touches and batches them by phase. deliver groups a
 * batch by view, and the recognisers' state after seeing the batch decides whether ending touches
 * reach the view as ended or cancelled. The window also joins the application's windows when made
 * key, hosts the root controller's view, and passes unhandled responder messages to the
 * application.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <map>

namespace platform {

Window::Window() : Window(Screen::main().bounds())
{
}

Window::Window(Rect frame) : View(frame)
{
}

void Window::makeKeyWindow()
{
    auto self = sharedAs<Window>();
    // The window is added to the application's windows before it becomes the key window.
    Application::shared().addWindow(self);
    Application::shared().setKeyWindow(self);
}

void Window::makeKeyAndVisible()
{
    makeKeyWindow();
    setHidden(false);
}

bool Window::isKeyWindow() const
{
    // Identity test against the application's key window, so false when there is none.
    return Application::shared().keyWindow().get() == this;
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    // The old root's view is detached only if it was loaded, so a controller whose view never
    // loaded is not asked for one just to remove it.
    if (m_rootViewController && m_rootViewController->isViewLoaded())
        m_rootViewController->view()->removeFromSuperview();
    m_rootViewController = std::move(controller);
    // A null controller only clears the root. Otherwise the view is sized to the bounds first,
    // then added between viewWillAppear and viewDidAppear, both unanimated.
    if (m_rootViewController) {
        auto view = m_rootViewController->view();
        view->setFrame(bounds());
        m_rootViewController->viewWillAppear(false);
        addSubview(view);
        m_rootViewController->viewDidAppear(false);
    }
}

std::shared_ptr<Responder> Window::nextResponder() const
{
    // The application ends the window's responder chain.
    return Application::sharedPointer();
}

namespace {

// The recognisers that see a touch: those of its view and of every ancestor, innermost
// first.
std::vector<std::shared_ptr<GestureRecognizer>> recognizersFor(const std::shared_ptr<View>& view)
{
    // Built afresh for each delivery, so enabling or disabling a recogniser takes effect from the
    // next batch; disabled ones are skipped.
    std::vector<std::shared_ptr<GestureRecognizer>> result;
    for (auto v = view; v; v = v->superview()) {
        for (auto& recognizer : v->gestureRecognizers()) {
            if (recognizer->isEnabled())
                result.push_back(recognizer);
        }
    }
    return result;
}

}

void Window::sendEvent(const Event& event)
{
    // Only touch events are routed; every other type is dropped here.
    if (event.type() != Event::Type::Touches)
        return;
    auto mine = event.touchesForWindow(this);
    // Hit-test new touches; a touch that lands outside every view belongs to the window.
    for (auto& touch : mine) {
        // A touch keeps the view it got at touch-down; later phases are not hit-tested again.
        if (touch->phase() == TouchPhase::Began && !touch->view()) {
            auto hit = hitTest(touch->locationInWindow(), &event);
            touch->setView(hit ? hit : sharedAs<View>());
        }
    }
    // Phases go out in this fixed order, each as one batch: an event with one touch beginning and
    // one moving delivers the began batch first. Stationary touches are never delivered.
    for (auto phase : { TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended, TouchPhase::Cancelled }) {
        TouchSet inPhase;
        for (auto& touch : mine) {
            if (touch->phase() == phase)
                inPhase.push_back(touch);
        }
        if (!inPhase.empty())
            deliver(inPhase, phase, event);
    }
}

void Window::deliver(const TouchSet& touches, TouchPhase phase, const Event& event)
{
    // Group by view, keeping the order in which views first appear.
    std::vector<std::pair<std::shared_ptr<View>, TouchSet>> groups;
    for (auto& touch : touches) {
        auto view = touch->view();
        // Touches that carry no view are skipped.
        if (!view)
            continue;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == view; });
        if (it == groups.end())
            groups.push_back({ view, { touch } });
        else
            it->second.push_back(touch);
    }
    for (auto& [view, set] : groups) {
        bool cancelled = false;
        // Every recogniser of the view and its ancestors sees the set, innermost first, even after
        // one has recognised.
        for (auto& recognizer : recognizersFor(view)) {
            switch (phase) {
            case TouchPhase::Began:
                recognizer->touchesBegan(set, event);
                break;
            case TouchPhase::Moved:
                recognizer->touchesMoved(set, event);
                break;
            case TouchPhase::Ended:
                recognizer->touchesEnded(set, event);
                break;
            case TouchPhase::Cancelled:
                recognizer->touchesCancelled(set, event);
                break;
            case TouchPhase::Stationary:
                break;
            }
            // Recognition only changes how an ended set arrives; Began and Moved sets still reach
            // the view.
            if (recognizer->cancelsTouchesInView() && recognizer->hasRecognized())
                cancelled = true;
        }
        switch (phase) {
        case TouchPhase::Began:
            view->touchesBegan(set, event);
            break;
        case TouchPhase::Moved:
            view->touchesMoved(set, event);
            break;
        case TouchPhase::Ended:
            // If a recogniser that cancels touches has recognised, the view gets touchesCancelled
            // in place of touchesEnded.
            if (cancelled)
                view->touchesCancelled(set, event);
            else
                view->touchesEnded(set, event);
            break;
        case TouchPhase::Cancelled:
            view->touchesCancelled(set, event);
            break;
        case TouchPhase::Stationary:
            break;
        }
    }
}

}
