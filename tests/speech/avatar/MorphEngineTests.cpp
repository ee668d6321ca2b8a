/*
 * Tests of the avatar morph engine against a small generated model, from single group schedules
 * and holders up to a loaded project. The helpers write a tiny model record to a file, load it
 * through MVMorphProject, read the row-major output buffer and count the active holders in a pool.
 * Most engine tests alternate move() and iteration() and then check holders, the grid buffers or
 * rgbOut; draw() copies rgbOut into the output image view. Bad models must still leave an object
 * whose engine methods can be called.
 */
#include "TinyAvatarModel.h"

#include "speech/avatar/MVMorphProject.h"

#include "platform/foundation/Log.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;
using avatartest::tinyModelFile;
using avatartest::tinyRecord;
using avatartest::writeModel;

namespace {

// Serializes the record with tinyModelFile, writes it under the given file name and loads it by
// path as the "ivro" model.
std::shared_ptr<MVMorphProject> load(const avatar::ModelProjectRecord& record, const std::string& name = "tiny.bin")
{
    return MVMorphProject::initWithModelAtPath("ivro", writeModel(tinyModelFile(record), name));
}

// Sets only the schedule fields, so getCurrentLearn can be checked without loading a model.
MVGroup rampGroup(int iterations, int duration, bool reverse, int acceleration)
{
    MVGroup group;
    group.NIteration = iterations;
    group.duration = duration;
    group.Reverse = reverse;
    group.LearnAccseleration = acceleration;
    return group;
}

// rgbOut is row-major with lw as the row stride, so x must stay below lw.
std::uint32_t out(const MVMorphProject& project, int x, int y)
{
    return project.rgbOut[static_cast<std::size_t>(y) * project.lw + x];
}

// Each active flag adds one, so the result is the number of running holders in the pool.
int activeCount(const std::vector<MVGroupHolder>& pool)
{
    int count = 0;
    for (const auto& holder : pool)
        count += holder.active;
    return count;
}

}

// Six iterations over a duration of 2 with acceleration 10: the forward ramp climbs 512 per step
// to 2560 and holds there; the reverse ramp climbs to 1024, holds, then falls back to 0.
TEST(AvatarParts, LearnScheduleRampsHoldsAndKeepsWhatItReached)
{
    struct Case {
        bool reverse;
        std::vector<int> learn;
    } cases[] = {
        { false, { 0, 512, 1024, 1536, 2048, 2560, 2560, 2560 } },
        { true, { 0, 512, 1024, 1024, 1024, 1024, 512, 0 } },
    };
    for (const auto& c : cases) {
        MVGroup group = rampGroup(6, 2, c.reverse, 10);
        std::vector<int> seen;
        seen.reserve(8);
        for (int step = 0; step < 8; ++step)
            seen.push_back(group.getCurrentLearn(step));
        EXPECT_EQ(seen, c.learn) << "reverse " << c.reverse;
        // startLearn keeps the level the ramp reached, or 0 when the ramp ran in reverse.
        EXPECT_EQ(group.startLearn, c.reverse ? 0 : 2560);
    }
    // A second play of a group without Reverse starts from what the first reached.
    MVGroup group = rampGroup(6, 2, false, 10);
    for (int step = 0; step < 8; ++step)
        (void)group.getCurrentLearn(step);
    // Step 1 of the replay adds one step of 512 to the 2560 kept from the first play.
    EXPECT_EQ(group.getCurrentLearn(1), 2560 + 512);
}

// A delay of 3 means the first two Move calls only count down; the group's own two iterations plus
// a duration of 1 then give three steps before Move returns false.
TEST(AvatarParts, HolderDelaysFinishesAndPermanentGroupsStay)
{
    auto group = std::make_shared<MVGroup>(rampGroup(2, 1, false, 20));
    MVGroupHolder holder;
    holder.Initialize_with_and_and(group, 3, false, 0);
    EXPECT_TRUE(holder.Move());
    EXPECT_TRUE(holder.Move());
    EXPECT_EQ(holder.k, -1); // nothing happened on the first two ticks
    EXPECT_TRUE(holder.Move());
    EXPECT_EQ(holder.k, 0);
    EXPECT_TRUE(holder.Move());
    EXPECT_TRUE(holder.Move());
    EXPECT_FALSE(holder.Move()); // three steps (2 + 1), then finished

    // With UnRemove set, Move keeps returning true and k rests on its last step instead of
    // finishing.
    group->UnRemove = true;
    holder.Initialize_with_and_and(group, 0, false, 0);
    for (int tick = 0; tick < 50; ++tick)
        ASSERT_TRUE(holder.Move());
    EXPECT_EQ(holder.k, 2);
}

// Each frame's X records its position, so the test sees which frame GetFrame picks: with two
// frames always the first, with three always the middle one.
TEST(AvatarParts, FrameGroupsAdvanceUpToTheSecondLastFrame)
{
    auto image = std::make_shared<MVImageHolder>();
    image->imageView = std::make_shared<ImageView>(Image::withBitmap(BitmapImage::fromARGB32(1, 1, PixelFormat {}, { 0, 0, 0, 0xFF })));
    for (int count : { 2, 3 }) {
        MVGroup group;
        group.Role = 1;
        for (int i = 0; i < count; ++i) {
            auto frame = std::make_shared<MVMyFrame>();
            frame->X = i;
            frame->Delay = 1;
            frame->imageHolder = image;
            group.frames.push_back(frame);
        }
        group.ResetFrames();
        std::vector<int> shown;
        shown.reserve(4);
        for (int k = 0; k < 4; ++k)
            shown.push_back(group.GetFrame(k)->X);
        EXPECT_EQ(shown, count == 2 ? std::vector<int>({ 0, 0, 0, 0 }) : std::vector<int>({ 1, 1, 1, 1 }));
    }
}

// The record is altered so the loader's clamping and derived values show: a duration of -7 becomes
// -2 and 8 becomes 2, and a LearnRate of 3 becomes 1.
TEST(AvatarModel, LoaderDerivesGroupSettings)
{
    auto record = tinyRecord();
    record.groups[8].duration = -7; // "pull"
    record.groups[8].LearnRate = 3;
    record.groups[13].duration = 8; // "turn_down2"
    record.groups[9].NIteration = 8; // the first viseme 5 group
    record.groups[9].LearnAccseleration = 27;
    record.projectName = "another";
    auto project = load(record);
    ASSERT_TRUE(project->isUsable()) << project->loadError();

    auto pull = project->findGroup("pull");
    EXPECT_EQ(pull->duration, -2);
    EXPECT_EQ(pull->LearnRate, 1);
    EXPECT_EQ(pull->LearnAccseleration, 120);
    EXPECT_EQ(pull->DurationOrig, -2);
    EXPECT_EQ(project->findGroup("turn_down2")->duration, 2);

    // Only the first group of a viseme number is that viseme's group.
    auto first = project->findGroup("viseme_5_a");
    auto second = project->findGroup("viseme_5_again");
    EXPECT_EQ(project->visemeIndex[5], first->index);
    EXPECT_EQ(first->visemeIndex, 5);
    EXPECT_EQ(first->duration, 55);
    EXPECT_EQ(first->NIteration, 6);
    // The viseme group's iterations 8, halved to 4, times 27 and divided by 9 give 12.
    EXPECT_EQ(first->LearnAccseleration, (8 / 2) * 27 / 9);
    EXPECT_EQ(second->visemeIndex, -1);
    EXPECT_EQ(second->duration, 1);
    EXPECT_EQ(project->visemeIndex[6], -1);

    // State copies of the head turns, the lists in their fixed order, and the rest.
    ASSERT_EQ(project->stateGroups.size(), 6u);
    EXPECT_EQ(project->stateGroups[4]->name, "turnRight");
    EXPECT_TRUE(project->stateGroups[4]->isStateGroup);
    EXPECT_EQ(project->stateGroups[4]->NIteration, 1);
    EXPECT_EQ(project->stateGroups[4]->LearnRate, 0);
    EXPECT_FALSE(project->stateGroups[0]->isStateGroup);
    EXPECT_EQ(project->groupControlled[4], project->findGroup("turnRight"));
    EXPECT_EQ(project->expressions[0]->index, (std::vector<int> { 8, 8 }));
    EXPECT_EQ(project->bkgColor, 0xFF000000u); // project name differs from the model name
    EXPECT_EQ(project->lw, 320);
    EXPECT_EQ(project->yce, 80);
    // The loader fills in the blink rectangle and the centre from the model; the test only checks
    // that the values arrive.
    EXPECT_EQ(project->rectBlinking, (std::array<int, 4> { 100, 222, 80, 80 }));
    // The permanent eye groups hold the first frame holders.
    EXPECT_EQ(activeCount(project->framesH), 2);
    EXPECT_EQ(project->framesH[0].group->name, "ivro_rEyeLeft");
}

// Each malformed input must yield an unusable project with a load error, and moving, iterating,
// drawing and playing on it must still run.
TEST(AvatarModel, BadModelsLeaveAnUnusableAvatarThatStillRuns)
{
    std::vector<std::string> lines;
    setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    auto noEye = tinyRecord();
    noEye.groups.erase(noEye.groups.begin() + 2); // no "eyeLeft"
    auto badViseme = tinyRecord();
    badViseme.groups[9].name = "viseme_30_";
    auto noFace = tinyRecord();
    noFace.images.pop_back();
    const avatar::ModelProjectRecord good = tinyRecord();
    struct Case {
        const char* what;
        Data bytes;
    };
    Data truncated = tinyModelFile(good);
    truncated.resize(truncated.size() - 9);
    Data corrupt = tinyModelFile(good);
    // Overwrites one byte of the record's length word so the stated length no longer matches the
    // data.
    corrupt[avatar::kProjectRecordOffset + 2] = 0xFF; // the record's length word
    // A face image of 330 by 257, wider than the 320-pixel output.
    Data bigFace = tinyModelFile(good, 330, 257);
    Case cases[] = {
        { "no eyeLeft", tinyModelFile(noEye) },
        { "viseme out of range", tinyModelFile(badViseme) },
        { "no face layer", tinyModelFile(noFace) },
        { "truncated", truncated },
        { "corrupt length", corrupt },
        { "face too large", bigFace },
        { "empty", Data {} },
    };
    for (auto& c : cases) {
        auto project = MVMorphProject::initWithModelAtPath("ivro", writeModel(c.bytes, "bad.bin"));
        EXPECT_FALSE(project->isUsable()) << c.what;
        EXPECT_FALSE(project->loadError().empty()) << c.what;
        for (int i = 0; i < 3; ++i) {
            project->move();
            project->iteration();
            project->draw();
            project->PlayVisemes_with(5, 0.5f);
            project->playAU("pull");
        }
    }
    // The sink is cleared before the check because it captures the local vector, which goes away
    // when the test ends.
    setLogSink({});
    EXPECT_GE(lines.size(), std::size(cases));
}

TEST(AvatarEngine, PointGroupShiftsTheFaceByItsFixedPointPull)
{
    testsupport::VirtualTime time;
    auto project = load(tinyRecord());
    ASSERT_TRUE(project->isUsable()) << project->loadError();
    project->recenter(true);
    auto rest = project->rgbOut;
    EXPECT_EQ(out(*project, 175, 150), avatartest::kSkin);

    project->playAU("pull");
    // The grid arrays list node coordinates; the pull is looked up at the node whose x is 160 and
    // whose y is 150.
    const std::size_t column = std::find(project->gridX.begin(), project->gridX.end(), 160) - project->gridX.begin();
    const std::size_t row = std::find(project->gridY.begin(), project->gridY.end(), 150) - project->gridY.begin();
    ASSERT_LT(column, project->gridX.size());
    ASSERT_LT(row, project->gridY.size());
    // Node buffers use a row stride of kMaxGridX + 1, one more than the highest grid column index.
    const std::size_t node = row * (MVMorphProject::kMaxGridX + 1) + column;

    // Steps 0, 1, 2 of the ramp: learn 0, 2048, 4096 (a = 40); the pull at the anchor is
    // (learn / 20) x 1024 x 40 in 20-bit fixed point.
    std::vector<std::int32_t> pulls;
    for (int frame = 0; frame < 3; ++frame) {
        project->move();
        project->iteration();
        pulls.push_back(project->bufX2[node]);
    }
    // Learn 2048 divided by 20 truncates to 102 and 4096 gives 204, each times 1024 times the
    // acceleration of 40.
    EXPECT_EQ(pulls, (std::vector<std::int32_t> { 0, 102 * 1024 * 40, 204 * 1024 * 40 }));
    EXPECT_EQ(project->bufY2[node], 0);
    // 204 x 1024 x 40 = 8355840, and shifting out the 20 fraction bits leaves 7 whole pixels.
    EXPECT_EQ(pulls[2] >> 20, 7);
    // The marker's pixels moved 7 to the right; the region was drawn.
    EXPECT_EQ(out(*project, 168 + 7, 150), avatartest::kMarker);
    EXPECT_EQ(out(*project, 150 + 7, 150), avatartest::kMarker);
    // A nonzero lwA shows that iteration marked a changed region.
    EXPECT_NE(project->lwA, 0);
    project->draw();
    EXPECT_EQ(project->rgbOutImageView->image()->bitmap()->pixelAt(175, 150), (RGBA8 { 0, 0, 0xFF, 0xFF }));

    // When the group ends the output is the rest face again.
    for (int frame = 0; frame < 3; ++frame)
        project->move();
    // Three more ticks end the group; move alone already brings rgbOut back to the rest face, and
    // the next iteration clears lwA.
    EXPECT_EQ(activeCount(project->groupsH), 0);
    EXPECT_EQ(project->rgbOut, rest);
    project->iteration();
    EXPECT_EQ(project->lwA, 0);
}

TEST(AvatarEngine, WeakPullsAndFullPoolsChangeNothing)
{
    auto record = tinyRecord();
    // With learn below 20 in magnitude, the learn / 20 step of the pull is 0, so iteration finds
    // nothing to calculate.
    record.groups[8].LearnAccseleration = 0; // learn stays within -19..19
    auto project = load(record);
    ASSERT_TRUE(project->isUsable());
    auto rest = project->rgbOut;
    project->playAU("pull");
    for (int frame = 0; frame < 3; ++frame) {
        project->move();
        project->iteration();
        EXPECT_FALSE(project->hasCalculations);
        EXPECT_EQ(project->lwA, 0);
    }
    EXPECT_EQ(project->rgbOut, rest);

    auto pull = project->findGroup("pull");
    // Once stopExpressions has emptied the pool, exactly kPointHolders starts succeed and the next
    // start returns -1.
    project->stopExpressions();
    for (int i = 0; i < MVMorphProject::kPointHolders; ++i)
        ASSERT_GE(project->initGH_with_and(project->groupsH, pull, 0), 0);
    EXPECT_EQ(project->initGH_with_and(project->groupsH, pull, 0), -1);
}

TEST(AvatarEngine, NewHeadTurnEndsTheRunningOneOncePerTick)
{
    auto project = load(tinyRecord());
    // After the tick, turnLeft ends the running turnUp, but turnRight in the same tick does not
    // end turnLeft, so two turns run.
    project->initNewGH_and(project->findGroup("turnUp"), 0);
    project->move(); // a tick: the next turn start may replace running turns
    project->initNewGH_and(project->findGroup("turnLeft"), 0);
    project->initNewGH_and(project->findGroup("turnRight"), 0);
    std::vector<std::string> running;
    for (const auto& holder : project->groupsH) {
        if (holder.active)
            running.push_back(holder.group->name);
    }
    std::sort(running.begin(), running.end());
    EXPECT_EQ(running, (std::vector<std::string> { "turnLeft", "turnRight" }));
}

TEST(AvatarVisemes, RequestsBetweenTicksCollapseIntoOneStart)
{
    auto project = load(tinyRecord());
    ASSERT_TRUE(project->isUsable());
    auto viseme5 = project->findGroup("viseme_5_a");
    auto viseme7 = project->findGroup("viseme_7_o");
    auto viseme8 = project->findGroup("viseme_8_e");

    // Each request sets its group's LearnAccseleration from the level: 0.4 gives 21, 0.5 gives 27
    // and 1.0 gives 54, and the second request for one group overrides the first.
    project->PlayVisemes_with(7, 0.2f);
    project->PlayVisemes_with(7, 0.4f);
    EXPECT_EQ(viseme7->LearnAccseleration, 21);
    project->move();
    ASSERT_EQ(activeCount(project->groupsH), 1);
    const auto& holder = *std::find_if(project->groupsH.begin(), project->groupsH.end(), [](auto& h) { return h.active; });
    EXPECT_EQ(holder.group, viseme7);
    // The holder starts at its peak: 3 x 21 x 1024 / 20 truncates to 3225.
    EXPECT_EQ(holder.groupLearn, 3 * 21 * 1024 / 20); // the peak at once
    project->move();
    EXPECT_EQ(activeCount(project->groupsH), 0); // shown for one step

    project->PlayVisemes_with(5, 0.5f);
    project->PlayVisemes_with(8, 1.0f);
    EXPECT_EQ(viseme8->LearnAccseleration, 54);
    EXPECT_EQ(viseme5->LearnAccseleration, 27);
    // Only one group starts per tick; of viseme 5 and 8, the earlier request, viseme 5, is the one
    // that runs.
    project->move();
    ASSERT_EQ(activeCount(project->groupsH), 1);
    EXPECT_EQ(std::find_if(project->groupsH.begin(), project->groupsH.end(), [](auto& h) { return h.active; })->group, viseme5);

    // Numbers without a group are ignored.
    project->PlayVisemes_with(6, 1.0f);
    project->PlayVisemes_with(23, 1.0f);
    project->PlayVisemes_with(-1, 1.0f);
}

TEST(AvatarVisemes, RingWrapsAndOpensTheMouthForOneFrame)
{
    auto project = load(tinyRecord());
    ASSERT_TRUE(project->isUsable());
    // With the head at slot 19 the request wraps into slot 0; the tick moves the head there and
    // marks the consumed slot -1.
    project->headQueue = 19;
    project->PlayVisemes_with(5, 1.0f);
    EXPECT_EQ(project->queue[0][0], project->findGroup("viseme_5_a")->uuId);
    project->move();
    EXPECT_EQ(project->headQueue, 0);
    EXPECT_EQ(project->queue[0][0], -1);
    project->iteration();
    EXPECT_TRUE(project->hasCalculations);
    EXPECT_NE(project->rgbOut, project->rgbIn);

    // After the last request the group ends at its second tick and the face is at rest.
    project->move();
    EXPECT_EQ(project->rgbOut, project->rgbIn);
    project->draw();
    auto shown = project->rgbOutImageView->image()->bitmap();
    EXPECT_EQ(shown->pixelAt(160, 200), project->faceImage()->bitmap()->pixelAt(160, 200));

    // A level of 0 starts the group with no strength: the face does not change.
    project->PlayVisemes_with(5, 0.0f);
    project->move();
    project->iteration();
    EXPECT_FALSE(project->hasCalculations);
}
