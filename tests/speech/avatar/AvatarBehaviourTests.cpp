/*
 * Checks the avatar project's behaviour on a tiny model written to a file and loaded as "ivro":
 * eye offsets from a direction name or index, how play commands queue point groups that start on
 * the next move with their delays, scaled playback and random scenarios, and the nod, sway and
 * blink timers driven by a virtual clock. runningPointGroups lists each active group with its
 * remaining delay, sorted so that the order in which groups started does not affect comparisons.
 */
#include "TinyAvatarModel.h"

#include "speech/avatar/MVMorphProject.h"

#include "platform/ui/ImageView.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

std::shared_ptr<MVMorphProject> tinyProject()
{
    // Each call writes and loads a fresh copy, so changes one test makes to groups never reach
    // another.
    return MVMorphProject::initWithModelAtPath(
        "ivro", avatartest::writeModel(avatartest::tinyModelFile(avatartest::tinyRecord()), "behaviour.bin"));
}

using Running = std::vector<std::pair<std::string, int>>;

Running runningPointGroups(const MVMorphProject& project)
{
    Running running;
    for (const auto& holder : project.groupsH) {
        if (holder.active)
            running.emplace_back(holder.group->name, holder.delay);
    }
    std::sort(running.begin(), running.end());
    return running;
}

}

TEST(AvatarBehaviour, EyeDirectionsByNameOrIndex)
{
    // A name wins over the index (center with 4, left with 5); with an empty name the index picks
    // the direction (6, 8, 9); an unknown name gives 0 and 0.
    struct Row {
        std::string name;
        int index;
        int amount;
        int x, y;
    } rows[] = {
        { "left", 0, 2, -2, 3 },
        { "right", 0, 2, 2, 3 },
        { "up", 0, 2, 3, -2 },
        { "down", 0, 2, 3, 2 },
        { "top_left_corner", 0, 2, 2, -2 },
        { "top_right_corner", 0, 2, -2, -2 },
        { "bottom_left_corner", 0, 2, 2, 2 },
        { "bottom_right_corner", 0, 2, -2, 2 },
        { "center", 4, 2, 0, 0 },
        { "left", 5, 2, -2, 3 },
        { "", 6, 1, -1, -1 },
        { "", 8, 1, -1, 1 },
        { "", 9, 1, 3, 3 },
        { "sideways", 0, 1, 0, 0 },
    };
    for (const auto& row : rows) {
        MVMorphProject project; // the defaults: eye offsets 3 and 3
        project.eyesLookAt_with_and(row.name, row.index, row.amount);
        EXPECT_EQ(std::make_pair(project.eyes_Xoff, project.eyes_Yoff), std::make_pair(row.x, row.y)) << row.name << " " << row.index;
    }
}

TEST(AvatarBehaviour, PlayCommandsStartAtTheNextTickWithTheirDelays)
{
    auto project = tinyProject();
    ASSERT_TRUE(project->isUsable());
    auto pull = project->findGroup("pull");
    // Delay 7 is the group's own; in a scenario the scenario's delays replace it.
    pull->Delay = 7;

    project->playAU("delays"); // a scenario: its own delays (4 and 6), less the first tick
    project->move();
    EXPECT_EQ(runningPointGroups(*project), (Running { { "pull", 3 }, { "turn_down2", 5 } }));
    project->stopExpressions();

    project->playAU("twice"); // an expression listing one group twice
    project->move();
    // Outside a scenario the group's own Delay 7 applies, less the first tick, giving 6, and a
    // group listed twice runs twice.
    EXPECT_EQ(runningPointGroups(*project), (Running { { "pull", 6 }, { "pull", 6 } }));
    project->stopExpressions();

    // A name that is nothing still marks the next groups as a scenario's, with no
    // scenario selected: they start without delay.
    project->playAU("nothing at all");
    project->playGroup(pull);
    project->move();
    EXPECT_EQ(runningPointGroups(*project), (Running { { "pull", 0 } }));
    project->stopExpressions();

    // With UnRemove set, playGroup starts nothing.
    pull->UnRemove = true;
    project->playGroup(pull);
    project->move();
    EXPECT_TRUE(runningPointGroups(*project).empty());
}

TEST(AvatarBehaviour, ScaledPlayAndRandomScenario)
{
    auto project = tinyProject();
    auto nod = project->findGroup("turn_down2"); // loaded: 4 iterations, hold 1, acceleration 40
    // The expected values match the loaded ones scaled by each percentage: 4 × 50% = 2, 1 × 300% =
    // 3, 40 × 125% = 50; the second call's 0.4, 1 and -2 come out as 1, 1 and 0.
    project->playAU2_c_d_s("turn_down2", 50, 300, 125);
    EXPECT_EQ(std::make_tuple(nod->NIteration, nod->duration, nod->LearnAccseleration), std::make_tuple(2, 3, 50));
    project->playAU2_c_d_s("turn_down2", 10, 100, -5);
    EXPECT_EQ(std::make_tuple(nod->NIteration, nod->duration, nod->LearnAccseleration), std::make_tuple(1, 1, 0));
    EXPECT_TRUE(project->isPlayRandomScn);
    // Each scaled play also sets random-scenario mode and queues the group, so two calls leave two
    // waiting.
    EXPECT_EQ(project->waitGroups.size(), 2u);
    project->waitGroups.clear();

    project->isPlayRandomScn = false;
    project->playRandomScn(-1); // two entries: the random pick takes the first
    EXPECT_TRUE(project->isPlayRandomScn);
    ASSERT_EQ(project->waitGroups.size(), 1u);
    EXPECT_EQ(project->waitGroups[0]->name, "pull");
    // A second call clears the flag again.
    project->playRandomScn(-1);
    EXPECT_FALSE(project->isPlayRandomScn);
    project->waitGroups.clear();
    project->startRandScenario(1); // a group that does not exist
    project->startRandScenario(5); // past the end
    EXPECT_TRUE(project->waitGroups.empty());
}

TEST(AvatarBehaviour, NodSwayAndBlinkFollowTheClock)
{
    testsupport::VirtualTime time;
    auto project = tinyProject();
    // A null parent still sets up the avatar view whose transform the sway changes below.
    project->addSubviewTo_x_y(nullptr, 40, -600);
    project->setSpeaking(true);
    // Speaking refreshes at 10 frames a second, silence at 6.
    EXPECT_EQ(project->FPS_REFRESH, 10.0);

    time.advance(0.1);
    project->move(); // 100 ms: the sway starts, no nod before 3000 ms
    EXPECT_TRUE(runningPointGroups(*project).empty());
    EXPECT_FALSE(project->swayReached);
    for (int tick = 0; tick < 3; ++tick)
        project->move();
    EXPECT_FALSE(project->avatarView->transform().isIdentity());

    // At 3200 ms the nod starts turn_down2 and schedules the next nod 6 to 12 seconds later.
    time.advance(3.1);
    project->move();
    auto running = runningPointGroups(*project);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].first, "turn_down2");
    EXPECT_EQ(project->findGroup("turn_down2")->NIteration, 1); // 4 x (20..29) / 100
    EXPECT_GE(project->nodT1, 3200 + 6000);
    EXPECT_LT(project->nodT1, 3200 + 12001);
    const auto nextNod = project->nodT1;
    // At 8200 ms the time is still before the earliest next nod at 9200 ms, so nodT1 must not
    // move.
    time.advance(5);
    project->move();
    EXPECT_EQ(project->nodT1, nextNod); // no second nod yet

    // Drawing at 8200 ms schedules the next blink 2 to 4.5 seconds on.
    project->draw();
    EXPECT_GE(project->BlinkT1, 8200 + 2000);
    EXPECT_LT(project->BlinkT1, 8200 + 4500);

    project->setSpeaking(false);
    EXPECT_EQ(project->FPS_REFRESH, 6.0);
    // Silence also stops the visemes.
    EXPECT_FALSE(project->playViseme);
}
