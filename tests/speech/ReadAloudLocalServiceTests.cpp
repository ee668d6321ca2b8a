// Read-aloud and the MP3 export through the application's own speech service, as a
// person gets them on a fresh machine: the main screen starts the service, the sound is
// synthesised, streamed, decoded and played into the recording sink, the level meter
// follows the voice and the avatar's mouth follows the meter.

#include "LocalSpeechServiceSupport.h"

#include "browser/InPageScripts.h"
#include "browser/PaneState.h"
#include "browser/WebPanes.h"
#include "editor/DocumentEditor.h"
#include "mainscreen/Halo.h"
#include "mainscreen/StartUpEnvironment.h"
#include "mainscreen/ToastManager.h"
#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToastNotificationButton.h"
#include "speech/AudioStreamer.h"
#include "speech/ReadAloud.h"
#include "speech/SpeechPlayback.h"
#include "speech/avatar/MVGroup.h"
#include "speech/avatar/MVMorphProject.h"
#include "support/MainScreenUnderTest.h"

#include "platform/audio/AudioSink.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/headless/WebViewDouble.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <cstdlib>

using namespace speechtest;
using platform::audio::RecordingSink;

namespace {

// The mouth groups the viseme driver plays (visemes 5, 7 and 8) and their strengths.
std::vector<int> mouthStrengths(const MVMorphProject& avatar)
{
    // Reads LearnAccseleration from the groups that visemeIndex maps visemes 5, 7 and 8 to. A
    // position below zero or past the end of groups is skipped, so the vector can hold fewer than
    // three values, and two snapshots compare only the groups present.
    std::vector<int> strengths;
    for (int viseme : { 5, 7, 8 }) {
        int position = avatar.visemeIndex[viseme];
        if (position >= 0 && position < static_cast<int>(avatar.groups.size()))
            strengths.push_back(avatar.groups[position]->LearnAccseleration);
    }
    return strengths;
}

// Holds what decodeMP3 learned. rate and channels come from the last MPG123_NEW_FORMAT seen,
// samples counts 16-bit values across all channels, and ok is set only when decoding ended by
// running out of input rather than on an error.
struct Decoded {
    long rate { 0 };
    int channels { 0 };
    std::size_t samples { 0 };
    bool ok { false };
};

Decoded decodeMP3(const platform::Data& bytes)
{
    Decoded decoded;
    // The handle is opened in feed mode, so the whole file can be pushed from memory in one call
    // instead of being read from a path.
    mpg123_init();
    int error = 0;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle || mpg123_open_feed(handle) != MPG123_OK)
        return decoded;
    // This output buffer is reused for every chunk; only the byte count of each chunk is kept.
    std::vector<unsigned char> out(65536);
    std::size_t done = 0;
    // The first call hands over all the bytes and may already return a decoded chunk; later calls
    // pass no input and drain what the handle still buffers, at most 65536 bytes each time.
    int status = mpg123_decode(handle, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data(), out.size(), &done);
    for (;;) {
        if (status == MPG123_NEW_FORMAT) {
            int encoding = 0;
            mpg123_getformat(handle, &decoded.rate, &decoded.channels, &encoding);
        }
        // done counts bytes, and with mpg123's default 16-bit output two bytes make one sample, so
        // a 4608-byte chunk adds 2304.
        decoded.samples += done / 2;
        // Only OK and NEW_FORMAT mean more output may follow; NEED_MORE, meaning the fed input is
        // used up, or any error code ends the loop.
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT)
            break;
        status = mpg123_decode(handle, nullptr, 0, out.data(), out.size(), &done);
    }
    // Using up the input is the normal end of a fed stream, so NEED_MORE is the only final status
    // taken as success; a stream that breaks partway ends on an error code instead.
    decoded.ok = status == MPG123_NEED_MORE;
    mpg123_delete(handle);
    return decoded;
}

}

// Each language runs with its own start-up environment, service, sink record and screen, so
// nothing from the first case carries into the second.
TEST(ReadAloudThroughTheLocalService, SpeechIsHeardTheMeterMovesAndTheMouthFollowsInTwoLanguages)
{
    struct Case {
        const char* language;
        const char* voice;
        const char* text;
    };
    const Case cases[] = {
        { "EnglishUs", "Susan", "Hello! This is Tellora reading aloud with its own speech platform." },
        { "German", "Katrin", "Guten Tag! Hier liest Tellora mit seiner eigenen Sprachplattform vor." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        mainscreentest::StartUpEnvironment env;
        LocalServiceFixture service;
        auto record = std::make_shared<RecordingSink::Record>();
        // Every output sink the app makes writes into this one shared record, which the test reads
        // after the run; the factory is cleared again at the end of each case.
        platform::audio::setOutputSinkFactory([record] { return std::make_unique<RecordingSink>(record); });
        testsupport::MainScreenUnderTest screen;
        auto& speech = screen.readAloud();
        ASSERT_TRUE(speech.prj());
        speech.setTTSLang(c.language);
        speech.setVoiceName(c.voice);
        speech.showAvatar();
        // The mouth before any speech, compared after the read to show that visemes changed it.
        const auto restingMouth = mouthStrengths(*speech.prj());

        // Held writes make playback stop at the sink, so the loop below can let the sound through
        // one buffer at a time.
        record->holdWrites();
        speech.makeRemoteTTS_lang(c.text, std::nullopt);
        // One sound buffer at a time: while a buffer waits at the sink, its level is the
        // meter's, and a tick of the viseme driver turns it into a mouth shape.
        std::vector<float> levels;
        const bool ended = runUntil(
            [&] {
                // These short texts make a single part, and the part counter reaches 2 once that
                // part has ended, which is taken as the end of the read.
                if (speech.nTTSpart() >= 2)
                    return true;
                // waitForHeldWrite waits up to 0.01 s for a buffer to be held; when none comes,
                // the loop returns false and runUntil polls again.
                if (record->waitForHeldWrite(0.01)) {
                    if (auto* streamer = speech.currentStreamer())
                        levels.push_back(streamer->getAudioLevel());
                    // Moves the virtual clock on by 1/350 s, about 2.9 ms, so the time-driven
                    // viseme driver gets its tick for this buffer.
                    env.time.advance(1.0 / 350.0);
                    // Lets exactly one held buffer through; the next one is held again.
                    record->allowWrites(1);
                }
                return false;
            },
            60);
        // Anything still held is released, also when runUntil gave up, so no writer stays blocked
        // at the sink.
        record->releaseAll();
        ASSERT_TRUE(ended) << "the read played to its end";
        EXPECT_FALSE(speech.isSpeaking());

        // The sound reaches the sink as mono at 22050 Hz.
        EXPECT_EQ(record->sampleRate(), 22050u);
        EXPECT_EQ(record->channels(), 1u);
        const auto samples = record->samples();
        // More than 22050 samples of mono at 22050 Hz is more than one second.
        EXPECT_GT(samples.size(), 22050u) << "over a second of speech";
        int loudest = 0;
        for (auto sample : samples)
            loudest = std::max(loudest, std::abs(int(sample)));
        EXPECT_GT(loudest, 3000) << "a voice, not silence";

        ASSERT_FALSE(levels.empty());
        EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 0.05f) << "the meter rises with the voice";
        // The smallest level lying below the largest shows the meter varied instead of standing at
        // one value.
        EXPECT_LT(*std::min_element(levels.begin(), levels.end()), *std::max_element(levels.begin(), levels.end()));
        EXPECT_NE(mouthStrengths(*speech.prj()), restingMouth) << "the viseme driver moved the mouth";
        platform::audio::setOutputSinkFactory(nullptr);
    }
}

// The title field names the file in the documents folder, and mpg123 decodes it to show that the
// bytes are real frames of speech.
TEST(ReadAloudThroughTheLocalService, TheMP3ExportWritesFramesThatDecode)
{
    mainscreentest::StartUpEnvironment env;
    LocalServiceFixture service;
    testsupport::MainScreenUnderTest screen;
    ASSERT_TRUE(screen.documentEditor().textView() && screen.documentEditor().titleField());
    screen.documentEditor().textView()->setText("This document is exported as speech. It can be mailed afterwards.");
    screen.documentEditor().titleField()->setText("Greeting");
    screen.readAloud().exportMP3file(false);
    const std::string file = platform::Folders::documents() + "/Greeting.mp3";
    // The toast is the only sign that the export has finished, so it is awaited for up to 60 s
    // before the file is read.
    ASSERT_TRUE(runUntil([&] { return !ToastManager::sharedManager().shownButtons().empty(); }, 60));
    EXPECT_EQ(
        ToastManager::sharedManager().shownButtons().back()->notification()->description(), "Audio file exported successfully to " + file);
    auto bytes = platform::FileManager::readData(file);
    ASSERT_TRUE(bytes.ok());
    Decoded decoded = decodeMP3(bytes.value());
    EXPECT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.rate, 22050);
    EXPECT_EQ(decoded.channels, 1);
    // 22050 × 2 = 44100 samples, two seconds of mono at 22050 Hz.
    EXPECT_GT(decoded.samples, std::size_t(22050 * 2)) << "seconds of speech";
}

TEST(ReadAloudThroughTheLocalService, AServiceThatCannotStartEndsTheReadWithTheServerErrorAlert)
{
    mainscreentest::StartUpEnvironment env;
    LocalServiceFixture service;
    // Set before the screen is built, so the main screen tries to start the service from a path
    // that does not exist.
    platform::Settings::set("speech.local_program", "/nonexistent/tellora-speech");
    testsupport::MainScreenUnderTest screen;
    screen.halo().setSelectedWebText("Hello");
    screen.readAloud().talkContextMenu();
    ASSERT_TRUE(runUntil([&] { return !ToastManager::sharedManager().shownButtons().empty(); }, 30));
    EXPECT_TRUE(ToastManager::sharedManager().shownButtons().back()->notification()->description().starts_with("Text to Speech failed: "));
    auto alerts = platform::AlertView::visibleAlerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back()->title(), "Server error");
    // Every alert is dismissed, so none stays open while the speaking state is checked.
    for (auto& alert : alerts)
        alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_FALSE(screen.readAloud().isSpeaking());
    EXPECT_TRUE(env.logged("The local speech service could not start"));
}

TEST(ReadAloudThroughTheLocalService, OfflineThePageSayButtonCleansThePageForTheLocalService)
{
    mainscreentest::StartUpEnvironment env;
    LocalServiceFixture service;
    testsupport::MainScreenUnderTest screen;
    // The device is offline, but with no speech host set, the read goes to the local service.
    screen.setDeviceConnected(false);
    auto button = screen.webPanes().views().readAloudButton;
    ASSERT_TRUE(button);
    button->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    for (auto& shown : ToastManager::sharedManager().shownButtons())
        EXPECT_NE(shown->notification()->description(), "Not connected to the Internet.");
    // The headless web view double records each evaluated script, and the page in pane 3 must have
    // been given the reader script.
    auto page = std::dynamic_pointer_cast<platform::headless::WebViewDouble>(screen.webPanes().pane(3)->views().webView);
    ASSERT_TRUE(page);
    const auto& scripts = page->evaluatedScripts();
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), screen.inPageScripts().readerJS()), scripts.end())
        << "pane 3's page is cleaned to be read";

    // With a speech service on a host, the network is needed.
    platform::Settings::set("speech.host", "speech.example.test");
    // Still offline, the document's Say button now shows the network notice, because the host
    // setting makes the read depend on the network.
    screen.documentEditor().readAloudButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(ToastManager::sharedManager().shownButtons().back()->notification()->description(), "Not connected to the Internet.");
}

TEST(ReadAloudThroughTheLocalService, AnOfflineDeviceStillReadsTheDocumentAloud)
{
    mainscreentest::StartUpEnvironment env;
    LocalServiceFixture service;
    auto record = std::make_shared<RecordingSink::Record>();
    platform::audio::setOutputSinkFactory([record] { return std::make_unique<RecordingSink>(record); });
    testsupport::MainScreenUnderTest screen;
    screen.setDeviceConnected(false);
    ASSERT_TRUE(screen.documentEditor().textView());
    screen.documentEditor().textView()->setText("Read without a network.");
    // The document's Say button, as a person presses it.
    ASSERT_TRUE(screen.documentEditor().readAloudButton());
    screen.documentEditor().readAloudButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    // The first samples reaching the sink show that the local service spoke without a network.
    const bool played = runUntil([&] { return !record->samples().empty(); }, 60);
    for (auto& button : ToastManager::sharedManager().shownButtons())
        EXPECT_NE(button->notification()->description(), "Not connected to the Internet.");
    EXPECT_TRUE(played) << "the local service spoke the document";
    // The read is stopped and held writes are released before the factory is cleared, so no
    // playback is left writing into a sink that is no longer wanted.
    screen.readAloud().stopTTS();
    record->releaseAll();
    platform::audio::setOutputSinkFactory(nullptr);
}
