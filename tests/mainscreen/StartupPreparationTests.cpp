#include "mainscreen/SPSplashScreen.h"
#include "mainscreen/StartupPreparation.h"

#include "platform/graphics/Image.h"

#include <gtest/gtest.h>

#include <string>

using namespace mainscreen;
using namespace platform;

namespace {

// The preparation starts once per process; each test runs in a process of its own.
TEST(StartupPreparation, HandsOverTheLaunchPictureDecodedOnItsThread)
{
    const std::string name = SPSplashScreen::launchImageName();
    prepareInBackground(LaunchPicture::Prepare);
    EXPECT_EQ(takePreparedLaunchPicture("Another.png"), nullptr);
    auto picture = takePreparedLaunchPicture(name);
    if (!picture)
        GTEST_SKIP() << "the preparation was started without the launch picture earlier in this process";
    // Drawn at once: the drawing waits for the decoding the thread may still be doing.
    const auto& pixels = picture->bitmap();
    auto decodedHere = Image::named(name);
    ASSERT_NE(pixels, nullptr);
    ASSERT_NE(decodedHere, nullptr);
    EXPECT_EQ(pixels->argb32(), decodedHere->bitmap()->argb32());
    EXPECT_EQ(picture->size(), decodedHere->size());
    // Taken once: a later splash screen loads its own.
    EXPECT_EQ(takePreparedLaunchPicture(name), nullptr);
    finishPreparation();
}

TEST(StartupPreparation, WithoutAWindowPreparesNoLaunchPicture)
{
    prepareInBackground();
    EXPECT_EQ(takePreparedLaunchPicture(SPSplashScreen::launchImageName()), nullptr);
    finishPreparation();
}

}
