/*
 * Tests how the main screen starts its speech output: the audio session it sets up, the first-run
 * welcome it sends on a timer, how that welcome gives way to a reading already begun, and how it
 * leaves with its avatar. Each test builds a StartUpEnvironment whose clock the test advances by
 * hand, then a PlatformPeer that captures the messages sent out, then the screen. runUntil turns
 * the run loop until a condition holds or its timeout passes.
 */
#include "SpeechTestSupport.h"

#include "mainscreen/StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"

#include "editor/DocumentEditor.h"
#include "mainscreen/SessionLifeCycle.h"
#include "speech/ReadAloud.h"
#include "speech/avatar/MVMorphProject.h"

#include "platform/ui/Button.h"

#include "platform/audio/AudioSession.h"

#include <gtest/gtest.h>

using namespace speechtest;
namespace audio = platform::audio;

TEST(ReadAloudStart, TheMainScreenSetsUpTheAmbientAudioSessionWithItsInterruptionListener)
{
    // The reset comes before the environment and screen are built, so the category read below is
    // the one the screen set at start-up and not one left over from an earlier test.
    audio::AudioSession::shared().resetForTesting();
    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest screen;
    audio::FourCharCode category = 0;
    ASSERT_EQ(audio::AudioSession::shared().category(category), audio::noErr) << "initialised at start";
    EXPECT_EQ(category, audio::kAudioSessionCategory_AmbientSound);
    // A begin and end pair must reach the listener the screen installed, and that listener can
    // only be seen through the two strings it logs.
    audio::AudioSession::shared().beginInterruption();
    audio::AudioSession::shared().endInterruption();
    EXPECT_TRUE(env.logged("Interrumpido"));
    EXPECT_TRUE(env.logged("Fin Interrupcion"));
}

TEST(ReadAloudStart, TheFirstRunWelcomeIsSpokenThreeSecondsAfterTheStart)
{
    mainscreentest::StartUpEnvironment env;
    PlatformPeer peer;
    testsupport::MainScreenUnderTest screen;
    env.time.advance(2.9);
    // A condition that never holds just turns the run loop for 0.2 s, so any timer already due can
    // fire before the check that nothing was sent at 2.9 s.
    runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(peer.codes().empty());
    env.time.advance(0.1);
    // The test expects the welcome as the third captured body, which is why it waits for three
    // codes and parses bodies()[2].
    ASSERT_TRUE(runUntil([&] { return peer.codes().size() >= 3; }));
    auto message = parseMessage(peer.bodies()[2]);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->code, "7972882937251");
    EXPECT_NE(message->payload.find("Welcome to Tellora! Please, read this document if you want to learn how to use this App. Thank you!"),
        std::string::npos)
        << message->payload;
}

// A person who presses read-aloud before the welcome is due keeps their reading: the welcome
// is not sent, so the reading is not replaced.
TEST(ReadAloudStart, AReadingStartedBeforeTheWelcomeIsNotCutOffByIt)
{
    mainscreentest::StartUpEnvironment env;
    PlatformPeer peer;
    testsupport::MainScreenUnderTest screen;
    env.time.advance(1.0);
    screen.readAloud().makeRemoteTTS_lang("The person's own words.", std::nullopt);
    auto ttsPayloads = [&] {
        std::vector<std::string> payloads;
        for (const auto& body : peer.bodies()) {
            if (auto message = parseMessage(body); message && message->code == "7972882937251")
                payloads.push_back(message->payload);
        }
        return payloads;
    };
    ASSERT_TRUE(runUntil([&] { return ttsPayloads().size() == 1; }));
    env.time.advance(2.5);
    runUntil([] { return false; }, 0.3);
    // By now the clock stands at 1.0 + 2.5 = 3.5 s, past the welcome's 3 s mark, so a single
    // payload shows the welcome timer sent nothing.
    ASSERT_EQ(ttsPayloads().size(), 1u) << "no welcome is sent: " << ttsPayloads().back();
    EXPECT_NE(ttsPayloads()[0].find("The person's own words."), std::string::npos);
}

// Ten seconds on, the welcome's avatar goes the way every hidden avatar goes: its loop ends
// and the read-aloud buttons come back.
TEST(ReadAloudStart, TheWelcomesAvatarLeavesThroughTheAvatarsOwnHiding)
{
    mainscreentest::StartUpEnvironment env;
    PlatformPeer peer;
    testsupport::MainScreenUnderTest screen;
    env.time.advance(3.0);
    ASSERT_TRUE(runUntil([&] { return peer.codes().size() >= 3; }));
    // As a shown avatar and a pressed Say button leave them.
    screen.sessionLifeCycle().setNotDone(true);
    screen.documentEditor().readAloudButton()->setEnabled(false);
    env.time.advance(10.0);
    // The extra half second is advanced on its own, so anything the 10 s timer schedules also
    // falls due before the checks.
    env.time.advance(0.5);
    EXPECT_FALSE(screen.sessionLifeCycle().notDone());
    EXPECT_TRUE(screen.documentEditor().readAloudButton()->isEnabled());
    ASSERT_TRUE(screen.readAloud().prj());
    EXPECT_TRUE(screen.readAloud().prj()->isAvatarHidden());
}
