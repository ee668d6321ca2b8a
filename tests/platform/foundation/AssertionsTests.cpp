/*
 * Death tests for MUST, VERIFY and the Result accessors. Each stopping message must name the
 * expression or accessor and, where there is one, the error's description; the MUST case also
 * names the file and line. The main-thread check exists only in debug builds.
 */
#include "platform/foundation/Assertions.h"
#include "platform/foundation/Result.h"

#include <gtest/gtest.h>

#include <thread>

using namespace platform;

namespace {

// Yields either the value 42 or an error described as "not a number", so MUST and the accessors
// can be exercised on both sides.
Result<int> parsed(bool ok)
{
    if (!ok)
        return Error::withDescription("not a number");
    return 42;
}

}

// A broken invariant stops the process with where it broke and why, in every build.
TEST(AssertionsDeathTest, BrokenInvariantsStopWithThePlaceAndTheReason)
{
    // The threadsafe style re-runs the test binary for each death, so the child does not inherit
    // threads already running in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EQ(MUST(parsed(true)), 42);
    // The expected message is the file and line, the macro's own text, then the error's
    // description.
    EXPECT_DEATH((void)MUST(parsed(false)), "AssertionsTests.cpp:[0-9]+: MUST\\(parsed\\(false\\)\\) failed .*: not a number");
    EXPECT_DEATH(VERIFY(1 + 1 == 3), "VERIFY\\(1 \\+ 1 == 3\\) failed");
    EXPECT_DEATH((void)parsed(false).value(), "Result::value\\(\\) of an error failed .*not a number");
    EXPECT_DEATH((void)parsed(true).error(), "Result::error\\(\\) of a value failed");
    // A default-constructed Result<void> is a success, so asking it for an error stops the
    // process.
    EXPECT_DEATH((void)Result<void>().error(), "of a success failed");
}

#ifndef NDEBUG
TEST(AssertionsDeathTest, InterfaceCodeOffTheMainThreadStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passes on the thread the test runs on.
    VERIFY_MAIN_THREAD();
    // The new thread trips the check; join waits for it inside the dying child.
    EXPECT_DEATH(std::thread([] { VERIFY_MAIN_THREAD(); }).join(), "called off the main thread");
}
#endif
