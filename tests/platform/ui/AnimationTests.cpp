/*
 * Tests the animation API in its two forms: begin/commit blocks configured by setter calls, and
 * one-call animate blocks. Property changes take effect at once, while completions and stop
 * callbacks wait on virtual time for their delay plus duration. A stop callback is dropped when
 * its delegate is gone. pendingCalls counts ends that have not yet run, and blocks may nest, each
 * keeping its own settings.
 */
#include "platform/ui/Animation.h"
#include "platform/ui/View.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

using namespace platform;

TEST(Animation, ValuesChangeAtOnceAndCompletionsWaitForDelayAndDuration)
{
    // Virtual time makes timers fire only when advance is called, so the deadlines below are
    // exact.
    testsupport::VirtualTime time;
    auto view = View::create(Rect(0, 0, 10, 10));
    std::vector<std::string> stops;
    auto delegate = std::make_shared<int>(0);

    // The context 42 is handed back to the stop callback together with the block's name.
    Animation::beginAnimations("animateAdBannerOn", std::any(42));
    Animation::setAnimationDuration(0.5);
    Animation::setAnimationDelay(0.25);
    Animation::setAnimationDelegate(delegate);
    Animation::setAnimationDidStopSelector([&](const std::string& name, bool finished, const std::any& context) {
        EXPECT_TRUE(finished);
        stops.push_back(name + ":" + std::to_string(std::any_cast<int>(context)));
    });
    view->setAlpha(0.2);
    Animation::commitAnimations();

    bool blockDone = false;
    Animation::animate(
        0.3,
        [&] {
            view->setCenter({ 100, 100 });
        },
        [&](bool finished) { blockDone = finished; });

    // Both values read as their targets straight away; no in-between values are seen.
    EXPECT_DOUBLE_EQ(view->alpha(), 0.2);
    EXPECT_EQ(view->center(), (Point { 100, 100 }));
    // The block's duration is 0.3, so at 0.29 it has not finished and at 0.30 it has.
    time.advance(0.29);
    EXPECT_FALSE(blockDone);
    time.advance(0.01);
    EXPECT_TRUE(blockDone);
    // The begun block ends at 0.25 + 0.5 = 0.75. At 0.3 + 0.44 = 0.74 nothing has stopped, and the
    // last 0.01 fires it.
    time.advance(0.44);
    EXPECT_TRUE(stops.empty());
    time.advance(0.01);
    EXPECT_EQ(stops, (std::vector<std::string> { "animateAdBannerOn:42" }));
}

TEST(Animation, CallbacksOfAGoneDelegateAreDroppedAndDisabledAnimationsEndOnTheNextTurn)
{
    testsupport::VirtualTime time;
    int stops = 0;
    {
        // The delegate is destroyed at the end of this scope, so its stop callback must never run.
        auto delegate = std::make_shared<int>(0);
        Animation::beginAnimations("gone");
        Animation::setAnimationDelegate(delegate);
        Animation::setAnimationDidStopSelector([&](const std::string&, bool, const std::any&) { ++stops; });
        Animation::commitAnimations();
    }
    time.advance(1);
    EXPECT_EQ(stops, 0);

    std::vector<AnimationRecord> seen;
    // setObserver returns the previous observer, which is put back at the end.
    auto previous = Animation::setObserver([&](const AnimationRecord& r) { seen.push_back(r); });
    Animation::setAnimationsEnabled(false);
    bool done = false;
    // With animations disabled, the five-second animation still completes, but on the next turn
    // (advance(0)). Its record shows it as not animated, with the curve taken from the options.
    Animation::animate(5.0, 0, AnimationOptionCurveEaseIn, nullptr, [&](bool) { done = true; });
    Animation::setAnimationsEnabled(true);
    time.advance(0);
    EXPECT_TRUE(done);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].animated);
    EXPECT_EQ(seen[0].curve, AnimationCurve::EaseIn);
    Animation::setObserver(previous);
}

TEST(Animation, AnEndStaysPendingUntilItsCompletionHasRun)
{
    testsupport::VirtualTime time;
    const int before = Animation::pendingCalls();
    // With no completion there is nothing to wait for, so the count is unchanged.
    Animation::animate(0.3, nullptr);
    EXPECT_EQ(Animation::pendingCalls(), before) << "an animation with nothing to call at its end leaves nothing pending";

    int pendingInCompletion = -1;
    Animation::animate(0.3, nullptr, [&](bool) { pendingInCompletion = Animation::pendingCalls(); });
    {
        auto delegate = std::make_shared<int>(0);
        Animation::beginAnimations("gone");
        Animation::setAnimationDuration(0.5);
        Animation::setAnimationDelegate(delegate);
        Animation::setAnimationDidStopSelector([](const std::string&, bool, const std::any&) {});
        Animation::commitAnimations();
    }
    // Both ends count, including the stop of a delegate already gone, until its time comes.
    EXPECT_EQ(Animation::pendingCalls(), before + 2);

    time.advance(0.3);
    // Read inside the completion, the count still includes that completion.
    EXPECT_EQ(pendingInCompletion, before + 2) << "a completion counts while it runs";
    EXPECT_EQ(Animation::pendingCalls(), before + 1);
    time.advance(0.2);
    // At 0.5 the gone delegate's stop is dropped, not run, and the count returns to where it
    // started.
    EXPECT_EQ(Animation::pendingCalls(), before) << "the end of a gone delegate's animation is dropped";
}

TEST(Animation, NestedBlocksEachKeepTheirOwnSettings)
{
    testsupport::VirtualTime time;
    std::vector<std::string> order;
    Animation::beginAnimations("outer");
    Animation::setAnimationDuration(1.0);
    Animation::setAnimationDidStopSelector([&](const std::string& n, bool, const std::any&) { order.push_back(n); });
    Animation::beginAnimations("inner");
    // The inner block's own 0.1 duration makes it end first, although it sits inside the outer
    // one.
    Animation::setAnimationDuration(0.1);
    Animation::setAnimationDidStopSelector([&](const std::string& n, bool, const std::any&) { order.push_back(n); });
    Animation::commitAnimations();
    // Committing the inner block leaves the outer one still open.
    EXPECT_TRUE(Animation::isInsideAnimationBlock());
    Animation::commitAnimations();
    EXPECT_FALSE(Animation::isInsideAnimationBlock());
    time.advance(1.0);
    EXPECT_EQ(order, (std::vector<std::string> { "inner", "outer" }));
}
