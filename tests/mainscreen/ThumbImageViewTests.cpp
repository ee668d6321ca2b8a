#include "mainscreen/ThumbImageView.h"

#include "platform/ui/Animation.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/Window.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// One icon of 245 x 295 at its home (100, 0) in a window, with a delegate that writes down
// every report in order.
struct IconOnScreen {
    IconOnScreen()
    {
        window->addSubview(icon);
        icon->setUserInteractionEnabled(true);
        icon->setHome(icon->frame());
        icon->setDelegate(delegate);
        auto note = [this](const char* name) { return [this, name](ThumbImageView&) { reports.push_back(name); }; };
        delegate->thumbImageViewStartedTracking = note("started");
        delegate->thumbImageViewMoved = note("moved");
        delegate->thumbImageViewStoppedTracking = note("stopped");
        delegate->thumbImageViewWasTapped = note("tapped");
        delegate->thumbImageViewTapAndHold = note("hold");
    }
    int count(const std::string& name) const { return static_cast<int>(std::count(reports.begin(), reports.end(), name)); }

    testsupport::VirtualTime time;
    std::shared_ptr<Window> window { std::make_shared<Window>(Rect(0, 0, 1024, 768)) };
    std::shared_ptr<ThumbImageView> icon { std::make_shared<ThumbImageView>(Rect(100, 0, 245, 295)) };
    std::shared_ptr<ThumbImageViewDelegate> delegate { std::make_shared<ThumbImageViewDelegate>() };
    std::vector<std::string> reports;
    TouchSynthesizer touches { window };
};

}

TEST(ThumbImageView, QuickLiftIsATapAndAStillFingerIsOneHold)
{
    IconOnScreen screen;
    auto finger = screen.touches.touchDown(Point { 150, 100 });
    EXPECT_DOUBLE_EQ(screen.icon->alpha(), 0.8);
    screen.touches.wait(0.3);
    screen.touches.lift(finger);
    EXPECT_EQ(screen.reports, (std::vector<std::string> { "started", "tapped", "stopped" }));
    EXPECT_DOUBLE_EQ(screen.icon->alpha(), 1.0);
    // The lift point is in the icon's own coordinates, which are still scaled up by 1.1
    // about the centre when the finger lifts.
    EXPECT_NEAR(screen.icon->touchLocation().x, (150 - 222.5) / 1.1 + 122.5, 1e-9);

    screen.reports.clear();
    screen.touches.hold(Point { 150, 100 }, 1.0);
    // The hold is reported once; the lift after it is still a tap of count 1.
    EXPECT_EQ(screen.reports, (std::vector<std::string> { "hold", "started", "tapped", "stopped" }));
}

TEST(ThumbImageView, DragStartsOnlyBeyondFivePointsAndMovesSidewaysOnly)
{
    struct Case {
        double dx;
        bool drags;
    };
    // Distances count in the icon's coordinates, scaled up by 1.1 about its centre while
    // it is pressed; a finger on the centre shows the threshold plainly.
    for (Case c : { Case { 5.4, false }, Case { 5.6, true } }) {
        IconOnScreen screen;
        auto finger = screen.touches.touchDown(Point { 222.5, 147.5 });
        screen.touches.moveTo(finger, Point { 222.5 + c.dx, 147.5 });
        EXPECT_EQ(screen.icon->isDragging(), c.drags) << c.dx;
        // A drag cancels the hold timer.
        EXPECT_EQ(screen.icon->holdTimerPending(), !c.drags) << c.dx;
    }

    IconOnScreen screen;
    auto finger = screen.touches.touchDown(Point { 150, 100 });
    screen.touches.moveTo(finger, Point { 160, 100 });
    const double xBefore = screen.icon->frame().origin.x;
    const double yBefore = screen.icon->frame().origin.y;
    screen.touches.moveTo(finger, Point { 200, 180 });
    EXPECT_GT(screen.icon->frame().origin.x, xBefore + 30);
    EXPECT_EQ(screen.icon->frame().origin.y, yBefore);
    screen.touches.wait(1.0);
    EXPECT_EQ(screen.count("hold"), 0);
    screen.touches.lift(finger);
    // The lift jumps 11 points left, then goes home; no tap.
    EXPECT_EQ(screen.icon->frame().origin, (Point { 100, 0 }));
    EXPECT_EQ(screen.count("tapped"), 0);
    EXPECT_FALSE(screen.icon->isDragging());
}

TEST(ThumbImageView, CancelReturnsHomeWithoutTapOrHold)
{
    IconOnScreen screen;
    auto finger = screen.touches.touchDown(Point { 150, 100 });
    screen.touches.moveTo(finger, Point { 170, 100 });
    screen.touches.moveTo(finger, Point { 250, 100 });
    screen.touches.cancel({ finger });
    screen.touches.wait(1.0);
    EXPECT_EQ(screen.count("tapped") + screen.count("hold"), 0);
    EXPECT_EQ(screen.reports.back(), "stopped");
    EXPECT_EQ(screen.icon->frame().origin, (Point { 100, 0 }));
    EXPECT_DOUBLE_EQ(screen.icon->alpha(), 1.0);
    EXPECT_EQ(screen.icon->transform(), AffineTransform::makeScale(1, 1));
}

TEST(ThumbImageView, GoingHomeTakesLongerTheFartherAway)
{
    IconOnScreen screen;
    std::vector<double> durations;
    auto previous = Animation::setObserver([&](const AnimationRecord& record) { durations.push_back(record.duration); });
    screen.icon->goHome();
    screen.icon->setFrame(Rect(300, 0, 245, 295));
    screen.icon->goHome();
    Animation::setObserver(previous);
    ASSERT_EQ(durations.size(), 2u);
    EXPECT_NEAR(durations[0], 0.1, 1e-6);
    EXPECT_NEAR(durations[1], 0.3, 1e-6);
}
