/*
 * Checks read-aloud playback: how parts follow one another, pause and resume, replay, the viseme
 * timer, the level-to-mouth map and the avatar's bookmarks. PlaybackFixture serves a silent MP3 at
 * /sounds/one.mp3 through the platform peer and sends every output sink into one shared record, so
 * a test can hold, step or release the writes. The tests start reads through makeRemoteTTS_lang
 * and the context-menu entries. They watch nTTSpart, which moves on as each part ends, and count
 * sound fetches against all requests to tell conversions apart from downloads.
 */
#include "SpeechTestSupport.h"

#include "mainscreen/Halo.h"
#include "mainscreen/SessionLifeCycle.h"
#include "mainscreen/StartUpEnvironment.h"
#include "mainscreen/ToastManager.h"
#include "speech/AudioStreamer.h"
#include "speech/ReadAloud.h"
#include "speech/SpeechPlayback.h"
#include "support/MainScreenUnderTest.h"

#include "platform/audio/AudioSession.h"
#include "platform/audio/AudioSink.h"
#include "platform/audio/MpegFrameHeader.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace speechtest;
using platform::audio::RecordingSink;

namespace {

struct PlaybackFixture {
    PlaybackFixture()
    {
        // The lambda keeps its own copy of the shared pointer, so every sink made during the test
        // writes into the record the test inspects.
        platform::audio::setOutputSinkFactory([record = record] { return std::make_unique<RecordingSink>(record); });
        peer.server.route("/sounds/one.mp3", peers::Answer::text(silentSound(40), "audio/mpeg"));
    }
    ~PlaybackFixture()
    {
        // Held writes are released first, so a playback thread waiting at the sink can go on
        // before the factory is cleared and the members are destroyed.
        record->releaseAll();
        platform::audio::setOutputSinkFactory(nullptr);
    }
    // Only requests for the sound path are counted; subtracting this count from requestCount gives
    // every other request, which the tests treat as conversions.
    std::size_t soundFetches() const
    {
        std::size_t count = 0;
        for (const auto& request : peer.server.requests())
            count += request.path() == "/sounds/one.mp3";
        return count;
    }
    bool timerActive() const { return screen.readAloud().isVisemeTimerRunning(); }

    // Declared first, so it is destroyed last, after the screen, the peer and the environment.
    std::shared_ptr<RecordingSink::Record> record { std::make_shared<RecordingSink::Record>() };
    mainscreentest::StartUpEnvironment env;
    PlatformPeer peer;
    testsupport::MainScreenUnderTest screen;
};

}

TEST(ReadAloudPlayback, ADocumentPlaysBothPartsInOrderWithTheVisemeTimerOnlyWhileSpeaking)
{
    PlaybackFixture f;
    auto& speech = f.screen.readAloud();
    f.screen.sessionLifeCycle().setNotDone(true); // the avatar's loop is wanted
    f.record->holdWrites();
    // 2000 characters and a tail split into two parts; the road tests show the cut falls at the
    // space after the 2000th character.
    speech.makeRemoteTTS_lang(std::string(2000, 'a') + " second part", std::nullopt);
    EXPECT_FALSE(f.timerActive()) << "nothing plays while the first part is converted";

    // The first part plays; the second part's sound arrives but waits for the first to end.
    ASSERT_TRUE(runUntil([&] { return speech.urlSecondTTSPart().has_value() && f.record->waitForHeldWrite(0.01); }));
    EXPECT_EQ(speech.nTTSpart(), 1);
    EXPECT_TRUE(speech.existSecondTTSPart());
    // A single fetch so far: the second part's sound is known but is fetched only when the first
    // part ends.
    EXPECT_EQ(f.soundFetches(), 1u);
    EXPECT_TRUE(f.timerActive());
    speech.updateViseme(); // a silent level sends nothing and must not fail

    f.record->releaseAll();
    // The counter starts at 1 and moves on once for each part that ends, so two parts end at 3.
    ASSERT_TRUE(runUntil([&] { return speech.nTTSpart() == 3; }, 20));
    EXPECT_EQ(f.soundFetches(), 2u) << "the second part played after the first";
    EXPECT_FALSE(speech.isSpeaking());
    EXPECT_FALSE(speech.existSecondTTSPart());
    EXPECT_FALSE(f.timerActive());
    // The idle timer is allowed again once nothing speaks.
    EXPECT_FALSE(platform::Application::shared().isIdleTimerDisabled());

    // Replay plays the stored sounds again without converting anything.
    const auto conversions = f.peer.server.requestCount() - f.soundFetches();
    speech.replayTTS();
    // Replaying moves the counter two more steps, to 5, and fetches both sounds again, which makes
    // 4 fetches in all.
    ASSERT_TRUE(runUntil([&] { return speech.nTTSpart() == 5 && !speech.isSpeaking(); }, 20));
    EXPECT_EQ(f.soundFetches(), 4u);
    EXPECT_EQ(f.peer.server.requestCount() - f.soundFetches(), conversions);
}

TEST(ReadAloudPlayback, ShowingTheFaceWhileNothingPlaysLeavesTheNextReadWhole)
{
    PlaybackFixture f;
    auto& speech = f.screen.readAloud();
    ASSERT_TRUE(speech.prj());
    // Showing the avatar while nothing plays must neither start the viseme timer nor leave a state
    // that cuts the next read short.
    speech.showAvatar();
    EXPECT_FALSE(speech.isSpeaking());
    EXPECT_FALSE(f.timerActive()) << "the viseme timer has nothing to follow";

    speech.makeRemoteTTS_lang(std::string(2000, 'a') + " second part", std::nullopt);
    ASSERT_TRUE(runUntil([&] { return speech.nTTSpart() == 3; }, 20));
    EXPECT_EQ(f.soundFetches(), 2u) << "both parts played";
    EXPECT_FALSE(speech.isSpeaking());
    EXPECT_FALSE(f.timerActive());
}

TEST(ReadAloudPlayback, PauseHoldsThePartAndResumeLetsItEnd)
{
    PlaybackFixture f;
    auto& speech = f.screen.readAloud();
    f.record->holdWrites();
    speech.makeRemoteTTS_lang("short", std::nullopt);
    ASSERT_TRUE(runUntil([&] { return f.record->waitForHeldWrite(0.01); }));

    // pauseTTS toggles: the first call pauses, and the call further down resumes.
    speech.pauseTTS();
    EXPECT_TRUE(speech.isTTSPaused());
    EXPECT_FALSE(speech.isSpeaking());
    const auto writes = f.record->writes();
    f.record->releaseAll();
    // A condition that never holds lets the loop run for half a second, giving a paused part time
    // to end if it were going to.
    runUntil([] { return false; }, 0.5);
    EXPECT_EQ(speech.nTTSpart(), 1) << "a paused part does not end";
    // One buffer that was already under way may still land after the release.
    EXPECT_LE(f.record->writes(), writes + 1);

    speech.pauseTTS();
    EXPECT_FALSE(speech.isTTSPaused());
    EXPECT_TRUE(speech.isSpeaking());
    ASSERT_TRUE(runUntil([&] { return speech.nTTSpart() == 2; }, 20));
    EXPECT_FALSE(speech.isSpeaking());
}

TEST(ReadAloudPlayback, PauseBeforeTheSoundArrivesStartsTheStreamerOnResume)
{
    PlaybackFixture f;
    auto& speech = f.screen.readAloud();
    speech.makeRemoteTTS_lang("short", std::nullopt);
    // Paused at once, before the conversion has answered.
    speech.pauseTTS();
    ASSERT_TRUE(runUntil([&] { return speech.urlFirstTTSPart().has_value(); }));
    // The first URL is known, but no fetch has been made: the streamer exists and waits for the
    // resume.
    EXPECT_EQ(f.soundFetches(), 0u) << "paused: the streamer is made but not started";
    speech.pauseTTS();
    ASSERT_TRUE(runUntil([&] { return speech.nTTSpart() == 2; }, 20));
    EXPECT_EQ(f.soundFetches(), 1u);
}

TEST(ReadAloudPlayback, PauseWhileTheFirstSoundStillLoadsKeepsTheRead)
{
    PlaybackFixture f;
    auto& speech = f.screen.readAloud();
    auto slow = peers::Answer::text(silentSound(40), "audio/mpeg");
    // The sound answer stalls partway until releaseStalls, so the first part is still loading when
    // the pause comes.
    slow.cut = peers::Answer::Cut::Stall;
    slow.cutAfter = 10;
    f.peer.server.route("/sounds/one.mp3", slow);
    speech.makeRemoteTTS_lang("short", std::nullopt);
    ASSERT_TRUE(runUntil([&] { return f.soundFetches() == 1; }));
    speech.pauseTTS();
    f.peer.server.releaseStalls();
    runUntil([] { return false; }, 0.5);
    EXPECT_EQ(speech.nTTSpart(), 1) << "the paused read is not over";
    EXPECT_TRUE(speech.isTTSPaused());
    speech.pauseTTS();
    ASSERT_TRUE(runUntil([&] { return speech.nTTSpart() == 2; }, 20));
    // At least 30 MPEG frames of 1152 samples, 34560 samples, so the pause did not cut the sound
    // short.
    EXPECT_GE(f.record->samples().size(), 30u * 1152u) << "the whole sound played after the resume";
    EXPECT_EQ(f.soundFetches(), 1u);
}

TEST(ReadAloudPlayback, EntriesWithNoTextShowTheNotificationAndSendNothing)
{
    PlaybackFixture f;
    auto& speech = f.screen.readAloud();
    f.screen.halo().clearSelectedWebText();
    speech.readFirstLanguageContextMenu(); // nothing at all for an empty selection
    EXPECT_EQ(ToastManager::sharedManager().displayedNotifications(), 0);
    speech.talkContextMenu();
    EXPECT_EQ(ToastManager::sharedManager().displayedNotifications(), 1);
    speech.readAloud(1); // the pane's page has no text, as it answers on a later turn
    EXPECT_TRUE(runUntil([] { return ToastManager::sharedManager().displayedNotifications() == 2; }));
    speech.readAloud(3);
    EXPECT_TRUE(runUntil([&] { return f.screen.isPaneTranslated(3); })) << "pane 3 is marked even without text";
    // None of these entries sent anything to the server.
    EXPECT_EQ(f.peer.server.requestCount(), 0u);
}

TEST(VisemeDriver, LevelsMapToMouthShapes)
{
    // The cases show the map. Below 0.05 nothing is sent. 0.05 to 0.35 gives viseme 5 at 1.2 ×
    // level, for example 0.35 → 0.42. 0.45 gives viseme 7 at 1.15 × level, 0.5175. From 0.46 up it
    // is viseme 8 at 1.1 × level, so 0.46 → 0.506 and 1.0 → 1.1.
    const struct {
        double level;
        int viseme; // 0: nothing sent
        float strength;
    } cases[] = {
        { -1.0, 0, 0 },
        { 0.0, 0, 0 },
        { 0.049, 0, 0 },
        { 0.05, 5, 0.06f },
        { 0.35, 5, 0.42f },
        { 0.45, 7, 0.5175f },
        { 0.46, 8, 0.506f },
        { 1.0, 8, 1.1f },
    };
    for (const auto& c : cases) {
        auto step = visemeLevelMap(c.level);
        // A level that yields no step counts as viseme 0 in the table.
        EXPECT_EQ(step ? step->viseme : 0, c.viseme) << c.level;
        if (step) {
            EXPECT_NEAR(step->strength, c.strength, 1e-5) << c.level;
        }
    }
}

// The older entry speaks the text as it stands, without splitting it or a voice header;
// the delayed stop lets the audio session go and quiets the avatar.
TEST(ReadAloudPlayback, TheOneTextEntrySpeaksTheTextAsItStandsAndTheDelayedStopQuietsTheAvatar)
{
    PlaybackFixture f;
    auto& speech = f.screen.readAloud();
    ASSERT_TRUE(speech.prj());
    speech.makeRemoteTTS("plain words");
    EXPECT_EQ(speech.lastTTStext(), "plain words");
    EXPECT_FALSE(speech.isTTSoff());
    EXPECT_TRUE(speech.isSpeaking());
    EXPECT_TRUE(speech.prj()->isSpeaking());
    ASSERT_TRUE(runUntil([&] {
        for (const auto& body : f.peer.bodies()) {
            auto message = parseMessage(body);
            // The text must go out unchanged after the last separator, without the split or the
            // voice header that makeRemoteTTS_lang adds.
            if (message && message->payload.ends_with("|plain words"))
                return true;
        }
        return false;
    }));

    // The delayed stop is called directly, and it ends the speaking state on both the reader and
    // the avatar.
    speech.delayedStopSpeakingAvatar2();
    EXPECT_FALSE(speech.isSpeaking());
    EXPECT_FALSE(speech.prj()->isSpeaking());
    EXPECT_FALSE(speech.prj()->recentre);
    EXPECT_FALSE(platform::audio::AudioSession::shared().isActive());
}

// Bookmarks in a spoken text move the avatar by name; silences switch its mouth off.
TEST(AvatarBookmarks, NamesMoveTheAvatarAndOthersDoNothing)
{
    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest screen;
    auto& speech = screen.readAloud();
    ASSERT_TRUE(speech.prj());
    auto& avatar = *speech.prj();

    speech.silenceON();
    EXPECT_FALSE(avatar.playViseme);
    speech.silenceOFF();
    EXPECT_TRUE(avatar.playViseme);
    // recentre is cleared first, so that beginSpeak_FaceAnim can be seen to set it.
    avatar.recenter(false);
    speech.beginSpeak_FaceAnim();
    EXPECT_TRUE(avatar.recentre);

    speech.processBookmark("blinking_OFF");
    EXPECT_FALSE(avatar.blinkingON);
    speech.processBookmark("blinking_ON");
    EXPECT_TRUE(avatar.blinkingON);
    speech.processBookmark("blinking_slow");
    EXPECT_EQ(avatar.blinkingFreqMin, 2000);
    speech.processBookmark("blinking_normal");
    EXPECT_EQ(avatar.blinkingFreqMin, 500);
    // Look-at is switched off first, so the lookat_down bookmark can be seen to switch it on.
    avatar.setlookingAT(false);
    speech.processBookmark("lookat_down");
    EXPECT_TRUE(avatar.lookingATenabled);

    avatar.setlookingAT(false);
    // Each of these names, including an unknown one and the empty string, leaves look-at, blinking
    // and the blink frequency as they were.
    for (const char* ignored : { "webpage1", "tilt_L4", "tilt_center", "tilt_R4", "no such mark", "" }) {
        speech.processBookmark(ignored);
        EXPECT_FALSE(avatar.lookingATenabled) << ignored;
        EXPECT_TRUE(avatar.blinkingON) << ignored;
        EXPECT_EQ(avatar.blinkingFreqMin, 500) << ignored;
    }
}
