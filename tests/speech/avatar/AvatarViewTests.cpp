#include "speech/avatar/AnimationThread.h"
#include "speech/avatar/MVMorphProject.h"
#include "speech/avatar/MVViewController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform;

namespace {

class RecordingDelegate : public MVMorphProjectDelegate {
public:
    explicit RecordingDelegate(bool implementsHide) : m_implementsHide(implementsHide) { }
    bool avatarDelegateImplements(Message message) const override { return message != Message::hideAvatarAndStopTTS || m_implementsHide; }
    void hideAvatarAndStopTTS() override { calls.push_back("hideAvatarAndStopTTS"); }
    void replayTTS() override { calls.push_back("replayTTS"); }
    void pauseTTS() override { calls.push_back("pauseTTS"); }
    std::vector<std::string> calls;

private:
    bool m_implementsHide;
};

// The bundle's avatar, shown on a phone-sized main view.
struct AvatarOnScreen {
    AvatarOnScreen()
    {
        Device::current().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
        project = MVMorphProject::initWithModel_and("ivro", nullptr);
        parent = View::create(Rect(0, 0, 320, 480));
        project->addSubviewTo_x_y(parent, 40, -600);
    }
    ~AvatarOnScreen() { Device::current().setUserInterfaceIdiom(UserInterfaceIdiom::Pad); }
    testsupport::VirtualTime time;
    std::shared_ptr<MVMorphProject> project;
    std::shared_ptr<View> parent;
};

void expectOrigin(const View& view, double x, double y)
{
    EXPECT_NEAR(view.frame().origin.x, x, 1e-9);
    EXPECT_NEAR(view.frame().origin.y, y, 1e-9);
}

// Waits (in real time, bounded) for the animation thread to hand a frame over.
bool waitForFrame(MVMorphProject& project, long afterTick)
{
    for (int turn = 0; turn < 200 && project.tick <= afterTick; ++turn)
        RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
    return project.tick > afterTick;
}

}

TEST(AvatarViews, AddSubviewBuildsTheTreeAboveTheScreen)
{
    AvatarOnScreen screen;
    auto& project = *screen.project;
    ASSERT_TRUE(project.isUsable()) << project.loadError();
    auto root = project.avatarMainView;
    ASSERT_EQ(root->superview(), screen.parent);
    EXPECT_EQ(root->bounds().size, (Size { 306, 306 }));
    EXPECT_DOUBLE_EQ(root->frame().origin.y, -500);
    EXPECT_DOUBLE_EQ(root->frame().size.width, 306 * 0.6);
    EXPECT_DOUBLE_EQ(root->center().x, 160);

    const auto& children = root->subviews();
    ASSERT_EQ(children.size(), 6u);
    EXPECT_EQ(children.front(), project.backgroundView);
    EXPECT_EQ(children[1], project.neckView);
    EXPECT_EQ(children[2], project.avatarView);
    EXPECT_EQ(children.back(), project.backgroundViewF);
    EXPECT_DOUBLE_EQ(project.backgroundView->alpha(), 0.85);
    EXPECT_EQ(project.backgroundView->layer().zPosition(), -2);
    EXPECT_EQ(project.neckView->image(), project.images[0]->imageView->image());
    EXPECT_EQ(project.avatarNetActivity->frame(), Rect(27, 75, 36, 36));
    EXPECT_EQ(project.closeButton->frame(), Rect(18, 25, 50, 60));
    EXPECT_EQ(project.closeButton->layer().zPosition(), 5);

    // The face view: the layers 1, 2, 4, 3 at (X - 1, Y + 1), then the output on top.
    EXPECT_EQ(project.avatarView->bounds(), Rect(69, 30, 194, 243));
    EXPECT_EQ(project.avatarView->center(), (Point { 164, 153 }));
    const auto& layers = project.avatarView->subviews();
    ASSERT_EQ(layers.size(), 5u);
    const std::size_t order[] = { 1, 2, 4, 3 };
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& holder = *project.images[order[i]];
        EXPECT_EQ(layers[i], holder.imageView) << i;
        expectOrigin(*layers[i], holder.X - 1.0, holder.Y + 1.0);
    }
    EXPECT_EQ(layers.back(), project.rgbOutImageView);
    EXPECT_TRUE(project.rgbOutImageView->isUserInteractionEnabled());

    project.enableAvatarIndicator(true);
    EXPECT_TRUE(project.avatarNetActivity->isAnimating());
    project.enableAvatarIndicator(false);
    EXPECT_TRUE(project.avatarNetActivity->isHidden());
}

TEST(AvatarViews, HideShowMoveAndDrag)
{
    AvatarOnScreen screen;
    auto& project = *screen.project;
    auto root = project.avatarMainView;

    project.showAvatar();
    EXPECT_FALSE(project.isAvatarHidden());
    expectOrigin(*root, 75, 50);
    const Point inside { root->frame().midX(), root->frame().midY() };
    EXPECT_TRUE(project.isAvatarDragging(inside));
    EXPECT_FALSE(project.isAvatarDragging(Point { 5, 5 }));

    project.moveAvatar_y(10, 20);
    expectOrigin(*root, 10, 20);

    project.dragAvatar(Point { 300, 470 }); // outside the root: nothing moves
    expectOrigin(*root, 10, 20);
    EXPECT_FALSE(project.avatarDragging);
    project.dragAvatar(Point { 60, 70 });
    EXPECT_TRUE(project.avatarDragging);
    EXPECT_NEAR(root->center().x, 60, 1e-9);
    EXPECT_NEAR(root->center().y, 70, 1e-9);

    project.hideAvatar(false);
    EXPECT_TRUE(project.isAvatarHidden());
    EXPECT_DOUBLE_EQ(root->frame().origin.y, -300);
    EXPECT_FALSE(project.isTimerRunning());
    // Hidden: no touch belongs to the avatar, even one inside its last frame.
    EXPECT_FALSE(project.isAvatarDragging(Point { root->frame().midX(), root->frame().midY() }));
}

TEST(AvatarViews, CloseButtonTellsOnlyADelegateThatListens)
{
    AvatarOnScreen screen;
    auto listening = std::make_shared<RecordingDelegate>(true);
    auto deaf = std::make_shared<RecordingDelegate>(false);

    screen.project->setDelegate(listening);
    screen.project->closeButton->sendActionsForControlEvents(ControlEventTouchDown);
    screen.project->didPressPauseTTSButton();
    EXPECT_EQ(listening->calls, (std::vector<std::string> { "hideAvatarAndStopTTS", "pauseTTS" }));

    screen.project->setDelegate(deaf);
    screen.project->didPressHideAvatarButton();
    EXPECT_TRUE(deaf->calls.empty());

    listening.reset();
    screen.project->setDelegate(std::weak_ptr<MVMorphProjectDelegate>());
    screen.project->didPressReplayTTSButton(); // no delegate: nothing happens
}

// Frames keep to their schedule: a clock moved on by two periods at once brings the two
// frames due meanwhile, whenever the thread gets round to reading it.
TEST(AvatarViews, AnimationFramesKeepToTheirSchedule)
{
    testsupport::VirtualTime time;
    int frames = 0;
    avatar::AnimationThread thread([&frames] { ++frames; }, 6.0);
    auto waitForFrames = [&frames](int count) {
        for (int turn = 0; turn < 200 && frames < count; ++turn)
            RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
        return frames >= count;
    };
    ASSERT_TRUE(waitForFrames(1)); // the first frame comes at once

    time.advance(2.0 / 6);
    EXPECT_TRUE(waitForFrames(3)) << frames << " frames";
}

TEST(AvatarViews, AnimationThreadHandsFramesOverAndStopsWithItsAvatar)
{
    AvatarOnScreen screen;
    const int before = avatar::AnimationThread::liveCount();
    screen.project->hideAvatar(false);
    screen.project->showAvatar();
    screen.project->showAvatar(); // already shown: still one thread
    EXPECT_EQ(avatar::AnimationThread::liveCount(), before + 1);

    long tick = screen.project->tick;
    screen.time.advance(1.0 / 6);
    ASSERT_TRUE(waitForFrame(*screen.project, tick));
    tick = screen.project->tick;
    screen.time.advance(1.0 / 6);
    ASSERT_TRUE(waitForFrame(*screen.project, tick));

    std::weak_ptr<MVMorphProject> weak = screen.project;
    screen.project.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(avatar::AnimationThread::liveCount(), before);
    EXPECT_EQ(screen.parent->subviews().size(), 0u); // the root left its parent
    RunLoop::main()->runOnce(); // frames still queued find no avatar
}

TEST(AvatarViews, TestControllerPlaysItsExpressions)
{
    AvatarOnScreen screen;
    MVViewController controller;
    controller.prj = screen.project;
    EXPECT_EQ(MVViewController::expressionForButton(7), "Disgust_1");
    EXPECT_EQ(MVViewController::expressionForButton(21), "");
    screen.project->waitGroups.clear();
    controller.actionButton(1);
    ASSERT_EQ(screen.project->waitGroups.size(), 1u);
    EXPECT_EQ(screen.project->waitGroups[0]->name, "happiness_1");
    EXPECT_FALSE(screen.project->useDefaultPos);
}

// Minimized, every frame shows the face small in a corner without its neck or background;
// maximized, everything shows again at full size. The first frame's head tilt brings the
// face in front of the avatar's other views.
TEST(AvatarViews, MinimizedFramesShowASmallFaceUntilMaximized)
{
    AvatarOnScreen screen;
    auto& project = *screen.project;
    auto root = project.avatarMainView;
    std::vector<AnimationRecord> transitions;
    auto previous = Animation::setObserver([&](const AnimationRecord& record) {
        if (record.transition != TransitionKind::None)
            transitions.push_back(record);
    });

    project.avatarTransition();
    project.minimizeADI();
    ASSERT_EQ(transitions.size(), 2u);
    EXPECT_EQ(transitions[0].transition, TransitionKind::FlipFromLeft);
    EXPECT_EQ(transitions[0].transitionView.lock(), screen.parent);
    EXPECT_EQ(transitions[1].transitionView.lock(), root);
    EXPECT_DOUBLE_EQ(transitions[1].duration, 2.0);
    EXPECT_TRUE(project.isMinimized());
    EXPECT_TRUE(project.avatarView->isHidden());
    EXPECT_TRUE(project.neckView->isHidden());
    EXPECT_TRUE(project.backgroundView->isHidden());

    project.timerUpdate();
    EXPECT_FALSE(project.avatarView->isHidden());
    EXPECT_TRUE(project.neckView->isHidden());
    EXPECT_TRUE(project.backgroundView->isHidden());
    const auto small = AffineTransform::makeScale(0.45, 0.45).concat(AffineTransform::makeTranslation(115, -85));
    EXPECT_EQ(project.getAvatarTransform(), small);
    EXPECT_EQ(root->subviews().back(), project.avatarView) << "the tilt's transform brings the face to the front";

    const double backgroundX = project.backgroundView->frame().origin.x;
    project.setbkgUpdate_yAccel_zAccel_length(1.0, 0, 0, 0);
    project.bkgUpdate();
    EXPECT_DOUBLE_EQ(project.backgroundView->frame().origin.x, backgroundX) << "no drift while minimized";

    project.transformNeck(AffineTransform::makeScale(1, 0.5));
    EXPECT_EQ(project.getNeck3DTransform(), AffineTransform::makeScale(1, 0.5));
    project.transformAvatar(AffineTransform::makeRotation(0.1));
    EXPECT_EQ(project.getAvatar3DTransform(), AffineTransform::makeRotation(0.1));

    // Turned while minimized, the face goes back to its bounds, off to the corner.
    project.avatarView->setBounds(Rect(0, 0, 10, 10));
    project.neckView->setHidden(false);
    project.rotateFace();
    EXPECT_EQ(project.avatarView->bounds(), Rect(69, 30, 194, 243));
    EXPECT_EQ(project.avatarView->center(), (Point { 164 + 123, 153 - 95 }));
    EXPECT_TRUE(project.neckView->isHidden());

    project.maximizeADI();
    Animation::setObserver(previous);
    EXPECT_EQ(transitions.size(), 3u);
    EXPECT_FALSE(project.isMinimized());
    EXPECT_FALSE(project.avatarView->isHidden());
    EXPECT_FALSE(project.neckView->isHidden());
    EXPECT_FALSE(project.backgroundView->isHidden());
    EXPECT_TRUE(project.getAvatarTransform().isIdentity());
    EXPECT_TRUE(project.getAvatar3DTransform().isIdentity());
    project.timerUpdate();
    EXPECT_NE(project.getAvatarTransform(), small);
    EXPECT_FALSE(project.neckView->isHidden());
}

// Each head-timer tick adds the drift to a total and moves the background by it while the
// total stays within -50 and 15; a total beyond a bound rests on it and nothing moves.
TEST(AvatarViews, BackgroundDriftsOnTheHeadTimerWithinItsBounds)
{
    struct Row {
        double xAccel;
        std::vector<double> shifts; // the background's x after each tick, from where it began
        double total;
    };
    const Row rows[] = {
        { 1.0, { 10, 10, 10 }, 15 },
        { 0.5, { 5, 10, 15, 15 }, 15 },
        { -2.0, { -20, -40, -40, -40 }, -50 },
    };
    for (const auto& row : rows) {
        AvatarOnScreen screen;
        auto& project = *screen.project;
        const double startX = project.backgroundView->frame().origin.x;
        project.setbkgUpdate_yAccel_zAccel_length(row.xAccel, 0, 0, 0);
        project.timerHeadStart();
        std::vector<double> shifts;
        for (std::size_t tick = 0; tick < row.shifts.size(); ++tick) {
            screen.time.advance(1.0 / 12 + 1e-9);
            shifts.push_back(project.backgroundView->frame().origin.x - startX);
        }
        EXPECT_EQ(shifts, row.shifts) << row.xAccel;
        EXPECT_DOUBLE_EQ(project.bkgDriftTotal, row.total) << row.xAccel;
    }
}

// The neck's offset steps by one per axis between -2 and 2 on the ticks it is due, and the
// face follows it by sin(offset) / 20 points, except while speaking.
TEST(AvatarViews, NeckSwingsBetweenItsEndsAndNudgesTheFaceWhileQuiet)
{
    AvatarOnScreen screen;
    auto& project = *screen.project;
    auto nudge = [](double offset) { return std::sin(offset) / 20; };
    project.tick = 0; // a multiple of every step period
    for (double expected : { 1, 2, 1, 0, -1, -2, -1 }) {
        project.moveNeck();
        EXPECT_DOUBLE_EQ(project.neckOffsetX, expected);
        EXPECT_DOUBLE_EQ(project.neckOffsetY, expected);
        EXPECT_EQ(project.getAvatarTransform(), AffineTransform::makeTranslation(nudge(expected), nudge(expected)));
    }
    project.tick = 1; // a multiple of no period from 5 to 14
    project.moveNeck();
    EXPECT_DOUBLE_EQ(project.neckOffsetX, -1);

    project.setSpeaking(true);
    project.tick = 0;
    project.moveNeck();
    EXPECT_DOUBLE_EQ(project.neckOffsetX, 0);
    EXPECT_EQ(project.getAvatarTransform(), AffineTransform::makeTranslation(nudge(-1), nudge(-1))) << "the face keeps still";
}

// The frame-rate timers run frames from the main run loop, one replacing the other, and
// stopping the avatar's timer ends them.
TEST(AvatarViews, FrameRateTimersRunFramesOnTheMainLoop)
{
    AvatarOnScreen screen;
    auto& project = *screen.project;
    const long start = project.tick;
    project.FPStimerFast();
    screen.time.advance(0.25 + 1e-9);
    EXPECT_EQ(project.tick, start + 2);
    project.FPStimerSlow();
    screen.time.advance(0.5 + 1e-9);
    EXPECT_EQ(project.tick, start + 3);
    project.timerStop();
    screen.time.advance(1.0);
    EXPECT_EQ(project.tick, start + 3);
}
