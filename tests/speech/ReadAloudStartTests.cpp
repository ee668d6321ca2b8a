#include "SpeechTestSupport.h"

#include "mainscreen/StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"

#include "platform/audio/AudioSession.h"

#include <gtest/gtest.h>

using namespace speechtest;
namespace audio = platform::audio;

TEST(ReadAloudStart, TheMainScreenSetsUpTheAmbientAudioSessionWithItsInterruptionListener)
{
    audio::AudioSession::shared().resetForTesting();
    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest screen;
    audio::FourCharCode category = 0;
    ASSERT_EQ(audio::AudioSession::shared().category(category), audio::noErr) << "initialised at start";
    EXPECT_EQ(category, audio::kAudioSessionCategory_AmbientSound);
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
    runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(peer.codes().empty());
    env.time.advance(0.1);
    ASSERT_TRUE(runUntil([&] { return peer.codes().size() >= 3; }));
    auto message = parseMessage(peer.bodies()[2]);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->code, "7972882937251");
    EXPECT_NE(message->payload.find("Welcome to Tellora! Please, read this document if you want to learn how to use this App. Thank you!"),
        std::string::npos)
        << message->payload;
}
