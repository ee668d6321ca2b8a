// The main screen's fingers and the talking avatar: a finger that moves on the shown
// avatar carries it; a finger elsewhere leaves it where it is.

#include "mainscreen/StartUpEnvironment.h"
#include "speech/ReadAloud.h"
#include "support/MainScreenUnderTest.h"

#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(AvatarTouches, AFingerOnTheShownAvatarDragsItAndNowhereElse)
{
    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest screen;
    auto window = std::make_shared<Window>(Rect(0, 0, 768, 1024));
    window->makeKeyAndVisible();
    window->addSubview(screen.view());
    TouchSynthesizer fingers(window);
    ASSERT_TRUE(screen.readAloud().prj());
    auto& avatar = *screen.readAloud().prj();
    auto root = avatar.avatarMainView;

    avatar.showAvatar();
    env.time.advance(1.0);
    ASSERT_FALSE(avatar.isAvatarHidden());
    // The finger works in the window's points, the avatar in the main view's.
    const Point startInView = root->center();
    const Point start = screen.view()->convertPointToView(startInView, nullptr);
    fingers.drag(start, Point(start.x + 120, start.y + 300));
    EXPECT_NEAR(root->center().x, startInView.x + 120, 1e-6);
    EXPECT_NEAR(root->center().y, startInView.y + 300, 1e-6);
    EXPECT_FALSE(avatar.avatarDragging) << "the lift ends the drag";

    // Elsewhere on the main view the avatar stays put.
    const Point moved = root->center();
    fingers.drag(Point(60, 900), Point(200, 950));
    EXPECT_EQ(root->center(), moved);
}
