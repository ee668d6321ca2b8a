#include "DesktopJourney.h"

#include "mainscreen/ToastManager.h"
#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToastNotificationButton.h"
#include "speech/LocalSpeechService.h"
#include "speech/PushToTalk.h"
#include "speech/ReadAloud.h"
#include "speech/SpokenSentence.h"

#include "platform/audio/AudioSource.h"
#include "platform/ui/Button.h"

#include <chrono>

using namespace platform;

namespace {

class PushToTalkJourney : public journey::DesktopJourney {
protected:
    void TearDown() override
    {
        microphone->unplug();
        audio::setInputSourceFactory(nullptr);
        LocalSpeechService::shared().stop();
        DesktopJourney::TearDown();
    }

    std::vector<std::string> notices()
    {
        std::vector<std::string> texts;
        for (const auto& button : ToastManager::sharedManager().shownButtons())
            texts.push_back(button->notification()->description());
        return texts;
    }

    std::shared_ptr<audio::ScriptedSource::Script> microphone = std::make_shared<audio::ScriptedSource::Script>();
};

}

// The microphone hears a sentence the built-in speech service spoke; Talk held through it
// and let go shows the words the built-in service recognised, and with no dialog bot set
// says what a bot needs.
TEST_F(PushToTalkJourney, TalkHeldThroughASentenceShowsTheWordsRecognised)
{
    audio::setInputSourceFactory([script = microphone] { return std::make_unique<audio::ScriptedSource>(script); });
    std::optional<Result<int>> ready;
    LocalSpeechService::shared().whenReady([&](const Result<int>& outcome) { ready = outcome; });
    ASSERT_TRUE(waitFor([&] { return ready.has_value(); })) << "the speech service starts";
    ASSERT_TRUE(ready->ok()) << ready->error().localizedDescription();
    const std::vector<std::int16_t> sentence = speechtest::spokenBy(LocalSpeechService::shared().hostAndPort().value_or(""));
    ASSERT_GT(sentence.size(), 8000u);

    // The speech bar, where Talk is, comes down as it does for a reading.
    screen->readAloud().showSpeechToolbar();
    auto talk = named<Button>("ASRbutton");
    ASSERT_TRUE(talk);
    ASSERT_TRUE(
        waitFor([&] { return talk->convertRectToView(talk->bounds(), nullptr).minY() >= 0 && journey::AnimationClock::settled(); }));
    EXPECT_EQ(window->hitTest(journey::centreInWindow(*talk), nullptr), talk) << "Talk is in reach";

    auto& talking = screen->pushToTalk();
    // The greeting of a first start is over.
    ASSERT_TRUE(waitFor([&] { return !isSpeaking(); }));
    guitest::moveMouse(*shown, journey::centreInWindow(*talk));
    guitest::mouseButton(true);
    ASSERT_TRUE(waitFor([&] { return talking.isRecording(); })) << "holding Talk records";
    EXPECT_EQ(*talk->titleForState(ControlStateNormal), "Release to stop...");
    microphone->push(std::vector<std::int16_t>(4000, 0));
    microphone->push(sentence);
    microphone->push(std::vector<std::int16_t>(4000, 0));
    // Whole buffers of 100 ms count: the sentence is in once the silence after it is.
    const long heard = long((sentence.size() + 4000) * 1000 / SpeexEncoder::kSampleRate);
    ASSERT_TRUE(waitFor([&] { return talking.recordedMilliseconds() >= heard; })) << "the microphone heard the sentence";
    guitest::mouseButton(false);
    // The room stays quiet while the recording runs on briefly after the button is let go,
    // at the pace a microphone hears it.
    const auto released = std::chrono::steady_clock::now();
    std::size_t quiet = 0;
    auto hearTheRoom = [&] {
        const auto owed
            = std::size_t(std::chrono::duration<double>(std::chrono::steady_clock::now() - released).count() * SpeexEncoder::kSampleRate)
            + 800;
        if (owed > quiet) {
            microphone->push(std::vector<std::int16_t>(owed - quiet, 0));
            quiet = owed;
        }
    };
    ASSERT_TRUE(waitFor([&] {
        hearTheRoom();
        return !talking.isRecording();
    }));

    std::string said;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& text : notices()) {
                if (text.starts_with("You said: "))
                    said = text.substr(10);
            }
            return !said.empty() && !talking.ASRinProgress();
        },
        60))
        << "the words show";
    EXPECT_GE(speechtest::wordOverlap(speechtest::kSpokenSentence, said), 0.6) << "heard: " << said;
    EXPECT_EQ(*talk->titleForState(ControlStateNormal), "Talk");
    const auto shownNotices = notices();
    EXPECT_NE(std::find(shownNotices.begin(), shownNotices.end(),
                  "Only your words are shown: a dialog bot needs the setting speech.dialog_host."),
        shownNotices.end());
    for (const auto& text : shownNotices)
        EXPECT_EQ(text.find("not recognised"), std::string::npos) << text;
}
