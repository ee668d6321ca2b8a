/*
 * Tests touch handling in views and windows: which view a point hits, how unhandled touches pass
 * up through views and their controllers, a window that turns a still single finger into a hold,
 * and how tap recognisers fire and cancel a view's touches. `RecordingView` and
 * `RecordingController` append each message they receive to a shared log. A view either keeps its
 * touches or passes them to the base class, which forwards them up the responder chain.
 * `TouchSynthesizer` plays fingers against a window, and `VirtualTime` lets its waits and the
 * timers run without real delay.
 */
#include "platform/ui/Event.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// Records the touch messages it receives; handles them only when asked to.
class RecordingView : public View {
public:
    // With `handles` true, the view keeps every touch. With it false, every message also goes to
    // the base class, which passes it on. The log is held by reference, so it must outlive the
    // view.
    RecordingView(std::string name, std::vector<std::string>& log, bool handles)
        : View(Rect()),
          m_name(std::move(name)),
          m_log(log),
          m_handles(handles)
    {
    }

    // Each message is logged before it is passed on, so a view's entry always comes before those
    // of the responders above it.
    void touchesBegan(const TouchSet& t, const Event& e) override
    {
        if (record("began"))
            View::touchesBegan(t, e);
    }
    void touchesMoved(const TouchSet& t, const Event& e) override
    {
        if (record("moved"))
            View::touchesMoved(t, e);
    }
    void touchesEnded(const TouchSet& t, const Event& e) override
    {
        if (record("ended"))
            View::touchesEnded(t, e);
    }
    void touchesCancelled(const TouchSet& t, const Event& e) override
    {
        if (record("cancelled"))
            View::touchesCancelled(t, e);
    }

private:
    // Whether to pass the touches on.
    bool record(const char* what)
    {
        m_log.push_back(m_name + " " + what);
        return !m_handles;
    }
    std::string m_name;
    std::vector<std::string>& m_log;
    bool m_handles;
};

// Logs only the began message and then hands it to the base controller. This shows where the
// controller stands in the chain.
class RecordingController : public ViewController {
public:
    explicit RecordingController(std::vector<std::string>& log) : m_log(log) { }
    void touchesBegan(const TouchSet& t, const Event& e) override
    {
        m_log.push_back("controller began");
        ViewController::touchesBegan(t, e);
    }

private:
    std::vector<std::string>& m_log;
};

}

TEST(Touches, HitTestingSkipsHiddenTransparentAndInertViews)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 300, 300));
    auto back = View::create(Rect(0, 0, 300, 300));
    window->addSubview(back);
    struct Case {
        const char* name;
        void (*configure)(View&);
        bool hit;
    } cases[] = {
        { "plain", [](View&) {}, true },
        { "hidden", [](View& v) { v.setHidden(true); }, false },
        { "alpha below 0.01", [](View& v) { v.setAlpha(0.009); }, false },
        { "alpha at 0.01", [](View& v) { v.setAlpha(0.01); }, true },
        { "no interaction", [](View& v) { v.setUserInteractionEnabled(false); }, false },
    };
    // Each case adds a new front view over `back` and removes it afterwards, so every case starts
    // with `back` alone in the window.
    for (const auto& c : cases) {
        auto front = View::create(Rect(50, 50, 100, 100));
        c.configure(*front);
        window->addSubview(front);
        // The point lies inside both the front view at (50, 50, 100, 100) and `back`.
        auto hit = window->hitTest({ 60, 60 }, nullptr);
        EXPECT_EQ(hit == front, c.hit) << c.name;
        if (!c.hit) {
            // A front view that hit testing skips must leave the point to the view behind it.
            EXPECT_EQ(hit, back) << c.name;
        }
        front->removeFromSuperview();
    }
    // A subview sticking out of its parent is not found outside the parent's bounds.
    auto parent = View::create(Rect(0, 0, 50, 50));
    // The child runs from 40 to 80 on each axis, past the parent's 50. Point (45, 45) is inside
    // both. Point (70, 70) is inside the child only, and falls through to `back`.
    auto child = View::create(Rect(40, 40, 40, 40));
    parent->addSubview(child);
    window->addSubview(parent);
    EXPECT_EQ(window->hitTest({ 45, 45 }, nullptr), child);
    EXPECT_EQ(window->hitTest({ 70, 70 }, nullptr), back);
    // The front-most sibling wins; bringing the other to the front changes that.
    auto a = View::create(Rect(200, 200, 50, 50));
    auto b = View::create(Rect(200, 200, 50, 50));
    // Views added later sit in front, so `b` starts on top of `a`.
    window->addSubview(a);
    window->addSubview(b);
    EXPECT_EQ(window->hitTest({ 210, 210 }, nullptr), b);
    window->bringSubviewToFront(a);
    EXPECT_EQ(window->hitTest({ 210, 210 }, nullptr), a);
}

TEST(Touches, UnhandledTouchesClimbTheResponderChainThroughTheController)
{
    testsupport::VirtualTime time;
    std::vector<std::string> log;
    auto window = std::make_shared<Window>(Rect(0, 0, 300, 300));
    auto controller = std::make_shared<RecordingController>(log);
    // The root keeps every touch, so nothing it receives goes further.
    auto root = std::make_shared<RecordingView>("root", log, true);
    // The controller owns `root`, whose superview is the window.
    controller->setView(root);
    root->setFrame(Rect(0, 0, 300, 300));
    window->addSubview(root);
    auto leaf = std::make_shared<RecordingView>("leaf", log, false);
    leaf->setFrame(Rect(10, 10, 50, 50));
    root->addSubview(leaf);

    TouchSynthesizer fingers(window);
    auto touch = fingers.touchDown({ 20, 20 });
    // A touch belongs to the view hit when it began. Its location is given in that view's
    // coordinates: (20, 20) less the leaf's origin (10, 10).
    EXPECT_EQ(touch->view(), leaf);
    EXPECT_EQ(touch->locationInView(leaf.get()), (Point { 10, 10 }));
    // The finger leaves the leaf, but the leaf keeps the touch until it lifts.
    fingers.moveTo(touch, { 200, 200 });
    fingers.lift(touch);
    // The leaf passes everything on; the controller sits between the view it owns and
    // that view's superview, so the root view never sees what the controller passed on.
    std::vector<std::string> expected = { "leaf began", "root began", "leaf moved", "root moved", "leaf ended", "root ended" };
    EXPECT_EQ(log, expected);

    log.clear();
    // Point (200, 200) lies outside the leaf, which spans 10 to 60, so the root is hit directly
    // and keeps the touch.
    fingers.touchDown({ 200, 200 });
    EXPECT_EQ(log, (std::vector<std::string> { "root began" }));
}

TEST(Touches, ControllerForwardsToTheSuperviewOfItsView)
{
    std::vector<std::string> log;
    auto window = std::make_shared<Window>(Rect(0, 0, 300, 300));
    auto holder = std::make_shared<RecordingView>("holder", log, true);
    holder->setFrame(Rect(0, 0, 300, 300));
    window->addSubview(holder);
    auto controller = std::make_shared<RecordingController>(log);
    // `own` passes its touches on, and `holder` keeps them.
    auto own = std::make_shared<RecordingView>("own", log, false);
    own->setFrame(Rect(0, 0, 100, 100));
    controller->setView(own);
    holder->addSubview(own);
    TouchSynthesizer fingers(window);
    fingers.touchDown({ 5, 5 });
    // The controller comes after its own view and before that view's superview.
    EXPECT_EQ(log, (std::vector<std::string> { "own began", "controller began", "holder began" }));
}

namespace {

// Watches every touch after the normal delivery, as an application window does to turn a
// still single finger into a hold.
class HoldWatchingWindow : public Window {
public:
    using Window::Window;
    int holds { 0 };
    int downs { 0 };

    // Normal delivery runs first, so views receive the touch before the hold check. The check
    // counts only this window's touches: any count other than one stops a pending hold.
    void sendEvent(const Event& event) override
    {
        Window::sendEvent(event);
        auto touches = event.touchesForWindow(this);
        if (touches.size() != 1) {
            m_timer.stop();
            return;
        }
        switch (touches.front()->phase()) {
        // A new single finger starts a 0.6-second one-shot timer. Only a move, lift or cancel
        // stops it; a stationary finger leaves it running.
        case TouchPhase::Began:
            ++downs;
            // The timer is a member, so it cannot outlive the window it calls.
            m_timer.start(0.6, RunLoop::Repeats::No, [this] { ++holds; });
            break;
        case TouchPhase::Moved:
        case TouchPhase::Ended:
        case TouchPhase::Cancelled:
            m_timer.stop();
            break;
        case TouchPhase::Stationary:
            break;
        }
    }

private:
    Timer m_timer;
};

}

TEST(Touches, SynthesisedHoldIsSeenOnceByAWindowWatchingTouches)
{
    testsupport::VirtualTime time;
    auto window = std::make_shared<HoldWatchingWindow>(Rect(0, 0, 300, 300));
    TouchSynthesizer fingers(window);

    // A 2.0-second hold outlasts the 0.6-second timer, so it counts one hold.
    fingers.hold({ 50, 50 }, 2.0);
    EXPECT_EQ(window->downs, 1);
    EXPECT_EQ(window->holds, 1);

    // A 0.5-second hold lifts before 0.6 seconds, so the count stays at 1.
    fingers.hold({ 50, 50 }, 0.5);
    EXPECT_EQ(window->holds, 1);

    // A slight move before the hold time cancels it.
    auto touch = fingers.touchDown({ 50, 50 });
    fingers.wait(0.3);
    fingers.moveTo(touch, { 51, 50 });
    fingers.wait(1.0);
    fingers.lift(touch);
    EXPECT_EQ(window->holds, 1);

    // A second finger cancels a pending hold.
    auto first = fingers.touchDown({ 50, 50 });
    fingers.wait(0.3);
    // The second finger arrives at 0.3 seconds, before the timer fires. The test expects this
    // arrival to stop the timer through the touch-count check.
    auto second = fingers.touchDown({ 100, 100 });
    fingers.wait(1.0);
    fingers.lift(TouchSet { first, second });
    EXPECT_EQ(window->holds, 1);
}

TEST(Touches, TapRecognisersForOneTwoAndThreeTaps)
{
    testsupport::VirtualTime time;
    auto window = std::make_shared<Window>(Rect(0, 0, 300, 300));
    auto view = View::create(Rect(0, 0, 300, 300));
    window->addSubview(view);
    std::vector<int> fired;
    // Three recognisers, for one, two and three taps, all sit on the same view. The action
    // captures `taps` by value, so each one records its own count.
    for (int taps = 1; taps <= 3; ++taps) {
        auto recognizer = std::make_shared<TapGestureRecognizer>();
        recognizer->setNumberOfTapsRequired(taps);
        recognizer->addAction([&fired, taps](GestureRecognizer& r) {
            EXPECT_EQ(r.state(), GestureState::Ended);
            fired.push_back(taps);
        });
        view->addGestureRecognizer(recognizer);
    }
    TouchSynthesizer fingers(window);
    // Three quick taps satisfy all three recognisers, and they fire in order of taps required.
    fingers.tap({ 100, 100 }, 3);
    EXPECT_EQ(fired, (std::vector<int> { 1, 2, 3 }));

    fired.clear();
    // Waiting a second ends the earlier tap sequence, so the next taps count from one again.
    fingers.wait(1.0);
    fingers.tap({ 100, 100 }, 2);
    EXPECT_EQ(fired, (std::vector<int> { 1, 2 }));

    // Two fingers, or a finger that wanders, make no tap.
    fired.clear();
    fingers.wait(1.0);
    fingers.multiFingerTap({ { 100, 100 }, { 150, 150 } });
    // The drag moves 60 points from where it went down.
    fingers.drag({ 100, 100 }, { 100, 160 });
    EXPECT_TRUE(fired.empty());
}

TEST(Touches, RecognisedTapCancelsTheViewsTouchUnlessToldNotTo)
{
    testsupport::VirtualTime time;
    std::vector<std::string> log;
    auto window = std::make_shared<Window>(Rect(0, 0, 300, 300));
    auto view = std::make_shared<RecordingView>("view", log, true);
    view->setFrame(Rect(0, 0, 300, 300));
    window->addSubview(view);
    auto recognizer = std::make_shared<TapGestureRecognizer>();
    int taps = 0;
    recognizer->addAction([&](GestureRecognizer&) { ++taps; });
    // The recogniser sits on the window, but it sees the touches delivered to the view inside it.
    window->addGestureRecognizer(recognizer);
    TouchSynthesizer fingers(window);

    fingers.tap({ 10, 10 });
    EXPECT_EQ(taps, 1);
    // By default, a recognised tap turns the view's own touch into a cancel instead of an end.
    EXPECT_EQ(log, (std::vector<std::string> { "view began", "view cancelled" }));

    log.clear();
    recognizer->setCancelsTouchesInView(false);
    // The wait keeps this tap from joining the first one as a second tap.
    fingers.wait(1.0);
    fingers.tap({ 10, 10 });
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(log, (std::vector<std::string> { "view began", "view ended" }));
}

TEST(Touches, ActionsOfAGoneTargetAreNotRun)
{
    testsupport::VirtualTime time;
    auto window = std::make_shared<Window>(Rect(0, 0, 300, 300));
    auto recognizer = std::make_shared<TapGestureRecognizer>();
    int taps = 0;
    auto target = std::make_shared<int>(0);
    // The recogniser is expected to hold the target weakly, so the action runs only while `target`
    // lives.
    recognizer->addTarget(target, [&](GestureRecognizer&) { ++taps; });
    window->addGestureRecognizer(recognizer);
    TouchSynthesizer fingers(window);
    fingers.tap({ 10, 10 });
    // Once the last owner lets go, the second tap must not run the action.
    target.reset();
    fingers.wait(1.0);
    fingers.tap({ 10, 10 });
    EXPECT_EQ(taps, 1);
}
