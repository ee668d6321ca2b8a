// The swipe and pan recognisers, fed by the touch synthesiser under the virtual clock.

#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

TEST(SwipesAndPans, SwipeRecognisesAQuickStraightStrokeTheAllowedWayOnly)
{
    // Each case drags from (100, 100) to an end point over a given number of seconds and states
    // whether a swipe is expected, and in which direction.
    struct Case {
        const char* name;
        Point to;
        double seconds;
        bool recognised;
        SwipeDirection way;
    };
    // Relative to (100, 100): right is 80 across and 5 down, down is 70 down, too short is 40
    // across, too slow takes 1.5 s, crooked goes 60 across and 40 down, and the left stroke runs
    // against the allowed directions.
    const std::vector<Case> cases = {
        { "quick right", { 180, 105 }, 0.2, true, SwipeDirectionRight },
        { "quick down", { 102, 170 }, 0.2, true, SwipeDirectionDown },
        { "too short", { 140, 100 }, 0.2, false, SwipeDirectionRight },
        { "too slow", { 180, 100 }, 1.5, false, SwipeDirectionRight },
        { "crooked", { 160, 140 }, 0.2, false, SwipeDirectionRight },
        { "not allowed: left", { 20, 100 }, 0.2, false, SwipeDirectionRight },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A new clock, window and recogniser for each case keeps one case's touches from reaching
        // the next.
        testsupport::VirtualTime time;
        auto window = std::make_shared<Window>(Rect(0, 0, 300, 300));
        auto view = View::create(Rect(0, 0, 300, 300));
        window->addSubview(view);
        auto swipe = std::make_shared<SwipeGestureRecognizer>();
        // Directions combine as flags. Right and down are both allowed, and left is not.
        swipe->setDirection(SwipeDirectionRight | SwipeDirectionDown);
        std::vector<SwipeDirection> seen;
        swipe->addAction([&](GestureRecognizer& r) { seen.push_back(static_cast<SwipeGestureRecognizer&>(r).recognizedDirection()); });
        view->addGestureRecognizer(swipe);
        TouchSynthesizer fingers(window);
        // The drag is made in 8 steps spread over the case's duration.
        fingers.drag({ 100, 100 }, test.to, 8, test.seconds);
        // The count is asserted first so front() is never read from an empty list.
        ASSERT_EQ(seen.size(), test.recognised ? 1u : 0u);
        if (test.recognised) {
            EXPECT_EQ(seen.front(), test.way);
        }
    }
}

TEST(SwipesAndPans, PanOfThreeFingersBeginsChangesAndEndsFewerFingersDoNothing)
{
    testsupport::VirtualTime time;
    auto window = std::make_shared<Window>(Rect(0, 0, 300, 300));
    auto view = View::create(Rect(0, 0, 300, 300));
    window->addSubview(view);
    auto pan = std::make_shared<PanGestureRecognizer>();
    // Setting both the minimum and the maximum to three makes the pan respond to exactly three
    // touches.
    pan->setMinimumNumberOfTouches(3);
    pan->setMaximumNumberOfTouches(3);
    std::vector<std::string> states;
    Point last;
    pan->addAction([&](GestureRecognizer& r) {
        // Any state other than Began or Changed is recorded as "ended".
        states.push_back(r.state() == GestureState::Began ? "began" : r.state() == GestureState::Changed ? "changed" : "ended");
        last = static_cast<PanGestureRecognizer&>(r).translationInView(nullptr);
    });
    view->addGestureRecognizer(pan);
    TouchSynthesizer fingers(window);

    // Two fingers each move 60 points down and lift. That is fewer than the minimum, so no action
    // runs.
    auto two = fingers.touchDown(std::vector<Point> { { 100, 100 }, { 120, 100 } });
    for (auto& touch : two)
        fingers.moveTo(touch, Point { touch->locationInWindow().x, touch->locationInWindow().y + 60 });
    fingers.lift(two);
    EXPECT_TRUE(states.empty()) << "two fingers make no three-finger drag";

    auto three = fingers.touchDown(std::vector<Point> { { 100, 100 }, { 120, 100 }, { 140, 100 } });
    // Two rounds of 30 points per finger, each finger moved in turn, add up to 60 points down for
    // all three.
    for (int step = 1; step <= 2; ++step) {
        for (auto& touch : three)
            fingers.moveTo(touch, Point { touch->locationInWindow().x, touch->locationInWindow().y + 30 });
    }
    fingers.lift(three);
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front(), "began");
    EXPECT_EQ(states.back(), "ended");
    EXPECT_NEAR(last.y, 60, 0.01) << "all three fingers moved 60 points down";
    EXPECT_NEAR(last.x, 0, 0.01);
}
