// The bundle's avatar model as the main screen uses it.

#include "speech/avatar/AvatarModelFile.h"
#include "speech/avatar/MVMorphProject.h"

#include "platform/foundation/Random.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(AvatarBundleModel, LoadsWithEverythingItsCallersPlay)
{
    auto project = MVMorphProject::initWithModel_and("ivro", nullptr);
    ASSERT_TRUE(project->isUsable()) << project->loadError();
    EXPECT_EQ(project->bkgColor, 0xFF000000u + 237 * 65536 + 240 * 256 + 245);
    EXPECT_EQ(project->lw, 320);
    for (const auto& holder : project->images)
        EXPECT_TRUE(holder->hasImage()) << holder->name;
    for (int viseme : { 5, 7, 8 })
        EXPECT_GE(project->visemeIndex[viseme], 0) << viseme;
    // Played by name through the scaled play (tap emotions, the nod, the bookmark commands).
    for (const char* name :
        { "happiness_1", "happiness_2", "smile_big", "smile_big_2", "turn_down2", "Raise_Brows", "semiclose_eyes", "Pucker_Lips" })
        EXPECT_TRUE(project->findGroup(name)) << name;
    for (const char* name : { "anger_1", "anger_2", "surprise_1", "surprise_2", "Disgust_1", "Disgust_2", "Sadness_1", "Sadness_2",
             "Fear_1", "Fear_2", "dummy" })
        EXPECT_TRUE(project->findGroup(name) || project->findExpression(name) || project->findScenario(name)) << name;
    EXPECT_TRUE(project->scenarioFollowingCursor);
    EXPECT_TRUE(project->RandomScn);
    // The four permanent layers: both eyes, then the teeth.
    ASSERT_EQ(project->framesH.size(), 20u);
    EXPECT_NE(project->framesH[0].group->name.find("rEyeLeft"), std::string::npos);
    EXPECT_NE(project->framesH[1].group->name.find("rEyeRight"), std::string::npos);
    EXPECT_NE(project->framesH[2].group->name.find("Teeth_top"), std::string::npos);
    EXPECT_TRUE(project->framesH[3].active);
}

TEST(AvatarBundleModel, StartUpSettlesAndSpeechMovesTheMouth)
{
    testsupport::VirtualTime time;
    installRandomSource(std::make_shared<FixedRandomSource>(std::vector<std::uint32_t> { 7, 1234567, 99, 42 }));
    auto project = MVMorphProject::initWithModel_and("ivro", nullptr);
    ASSERT_TRUE(project->isUsable());
    project->eyesLookAt_with_and("center", 0, 0);
    project->playRandomScn(-1);
    for (int round = 0; round < 40; ++round) {
        project->move();
        project->iteration();
    }
    project->draw();
    auto before = project->rgbOutImageView->image();

    project->setSpeaking(true);
    project->PlayVisemes_with(5, 1.0f);
    project->timerUpdate();
    auto open = project->rgbOutImageView->image();
    ASSERT_NE(open, before);
    // The lower lip dropped: rows under the slit now show what was above them.
    int changed = 0;
    for (int y = 190; y < 221; ++y)
        changed += open->bitmap()->pixelAt(166, y) != project->faceImage()->bitmap()->pixelAt(166, y);
    EXPECT_GT(changed, 5);
    installRandomSource(nullptr);
}

TEST(AvatarBundleModel, GazeMovesTheEyesAndTurnsTheHead)
{
    auto project = MVMorphProject::initWithModel_and("ivro", nullptr);
    ASSERT_TRUE(project->isUsable());
    const auto& rest = *project->groupControlled[0]->frames.front();
    auto eyeLeft = project->findGroup("followingCursorEyeLeft");

    // Far to the right: the eye offset of 5 is held to 3 and the head turns left.
    project->startFollowingCursorScenario_and_and_and(300, 84);
    EXPECT_EQ(eyeLeft->frames.back()->X, rest.X + 3);
    EXPECT_EQ(project->stateGroups[0]->frames.front()->X, rest.X + 3);
    EXPECT_GT(project->FollowingCursorScenarioSteps, 0);
    bool turnsLeft = false;
    for (const auto& group : project->waitGroups)
        turnsLeft |= group == project->stateGroups[5] && group->LearnAccseleration > 0;
    EXPECT_TRUE(turnsLeft);

    // Nothing new while the move runs; then far to the left, where negative offsets stay.
    project->startFollowingCursorScenario_and_and_and(20, 84);
    EXPECT_EQ(eyeLeft->frames.back()->X, rest.X + 3);
    project->FollowingCursorScenarioSteps = 0;
    project->waitGroups.clear();
    project->startFollowingCursorScenario_and_and_and(20, 84);
    EXPECT_EQ(eyeLeft->frames.back()->X, rest.X - 4); // 5 x -146 / 150

    // Near the centre the wander recentres.
    project->FollowingCursorScenarioSteps = 0;
    project->randomGazeX = 0;
    project->startFollowingCursorScenario_and_and_and(160, 84);
    EXPECT_EQ(project->randomGazeX, project->xce);
    EXPECT_EQ(eyeLeft->frames.back()->X, rest.X);
}

TEST(AvatarBundleModel, BlinkPaintsTheLidOverTransparentEyePixelsBetweenTheBlinkColumns)
{
    auto project = MVMorphProject::initWithModel_and("ivro", nullptr);
    ASSERT_TRUE(project->isUsable());
    constexpr int w = MVMorphProject::kOutWidth;
    constexpr std::uint32_t skin = 0xFFF0D0C0;
    auto& out = project->rgbOut;
    std::fill(out.begin(), out.end(), skin);
    auto at = [&](int x, int y) -> std::uint32_t& { return out[static_cast<std::size_t>(y) * w + x]; };
    project->rectBlinking = { 100, 120, 0, 0 };
    at(110, 90) = 0; // an open eye pixel within the lid's rows and columns
    at(50, 90) = 0; // left of the blink columns
    at(110, 60) = 0; // above the lid's rows
    project->drawBlinking();

    EXPECT_EQ(at(110, 90), 0xFF69534Bu);
    // The four rows above, from two up, take the lid's shading; the two pixels to its right
    // its edge.
    const std::uint32_t shading[] = { 0xFFC3938A, 0xFFF6B18D, 0xFFF4A47D, 0xFFF4A47D };
    for (int up = 2; up <= 5; ++up)
        EXPECT_EQ(at(110, 90 - up), shading[up - 2]) << up;
    EXPECT_EQ(at(110, 89), skin);
    EXPECT_EQ(at(112, 90), 0xFF522806u);
    EXPECT_EQ(at(113, 90), 0xFF69534Bu);
    EXPECT_EQ(at(50, 90), 0u);
    EXPECT_EQ(at(110, 60), 0u);
    EXPECT_EQ(at(111, 90), skin);
}
