/*
 * Checks that MachTimer readings follow the virtual clock: currentTimeMillis cuts fractions rather
 * than rounding, stays exact past single-float precision, stops at the int32 maximum, and start()
 * moves the zero point.
 */
#include "utilities/MachTimer.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

TEST(MachTimer, MillisecondsAreCutNotRoundedAndKeepFullResolution)
{
    testsupport::VirtualTime time;
    MachTimer timer;
    EXPECT_EQ(timer.currentTimeMillis(), 0);

    struct Step {
        double advance;
        std::int32_t millis;
    };
    // Cumulative readings; the large ones would lose milliseconds in single precision.
    const Step steps[] = {
        { 1.5, 1500 },
        { 0.4999, 1999 },
        { 20 * 86400.0 - 1.999 + 0.001, 1'728'000'001 },
        { 10 * 86400.0, std::numeric_limits<std::int32_t>::max() },
    };
    // Advances add up; the third reading is 1.9999 + 1727998.002 = 1728000.0019 s, cut to
    // 1728000001 ms, and thirty days overflow int32 and read as its maximum.
    for (const auto& step : steps) {
        time.advance(step.advance);
        EXPECT_EQ(timer.currentTimeMillis(), step.millis) << "after " << step.advance;
    }
    EXPECT_NEAR(timer.elapsedSec(), 30 * 86400.0f, 1.0f);

    // After start() both readings count from the restart; elapsed() is in nanoseconds.
    timer.start();
    time.advance(0.25);
    EXPECT_EQ(timer.currentTimeMillis(), 250);
    EXPECT_EQ(timer.elapsed(), 250'000'000u);
}
