#include "DialogPeer.h"

#include "mainscreen/StartUpEnvironment.h"
#include "mainscreen/ToastManager.h"
#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToastNotificationButton.h"
#include "speech/Recorder.h"
#include "speech/SpeexEncoder.h"

#include "platform/audio/AudioSession.h"
#include "platform/audio/AudioSink.h"
#include "platform/audio/AudioSource.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Layer.h"

#include <gtest/gtest.h>

using namespace speechtest;
using platform::audio::RecordingSink;
using platform::audio::ScriptedSource;

namespace {

// The main screen with a scripted microphone, a recording loudspeaker and the platform on
// loopback.
struct PushToTalkFixture {
    PushToTalkFixture()
    {
        platform::audio::setInputSourceFactory([script = microphone] { return std::make_unique<ScriptedSource>(script); });
        platform::audio::setOutputSinkFactory([record = loudspeaker] { return std::make_unique<RecordingSink>(record); });
        peer.answers(peers::Answer::text("OK"), peers::Answer::text("Hola, amigo|||" + peer.server.url("/sounds/reply.mp3")),
            peers::Answer::text(silentSound(20), "audio/mpeg"));
    }
    ~PushToTalkFixture()
    {
        microphone->unplug();
        platform::audio::setInputSourceFactory(nullptr);
        platform::audio::setOutputSinkFactory(nullptr);
    }
    std::string title() const { return *controller->speech.ASRbutton->titleForState(platform::ControlStateNormal); }
    std::vector<std::string> notices() const
    {
        std::vector<std::string> texts;
        for (auto& button : ToastManager::sharedManager().shownButtons())
            texts.push_back(button->notification()->description());
        return texts;
    }
    void press() { controller->speech.ASRbutton->sendActionsForControlEvents(platform::ControlEventTouchDown); }
    void lift() { controller->speech.ASRbutton->sendActionsForControlEvents(platform::ControlEventTouchUpInside); }

    std::shared_ptr<ScriptedSource::Script> microphone { std::make_shared<ScriptedSource::Script>() };
    std::shared_ptr<RecordingSink::Record> loudspeaker { std::make_shared<RecordingSink::Record>() };
    mainscreentest::StartUpEnvironment env;
    DialogPeer peer;
    std::shared_ptr<LumorandeViewController> controller { env.buildController() };
};

}

TEST(PushToTalk, HoldingTheButtonRecordsAndTheSpokenReplyIsShownAndPlayed)
{
    PushToTalkFixture f;
    auto& speech = f.controller->speech;
    ASSERT_TRUE(speech.ASRbutton) << "the speech tool bar holds the button";
    EXPECT_EQ(f.title(), "Talk");

    f.press();
    EXPECT_EQ(f.title(), "Release to stop...");
    ASSERT_TRUE(speech.recorder && speech.recorder->isRecording());
    EXPECT_TRUE(f.microphone->isOpen());
    f.microphone->push(tone(1600));
    ASSERT_TRUE(runUntil([&] { return speech.recorder->durationInMilliseconds() >= 200; }));
    platform::RunLoop::main()->advance(0.05);
    ASSERT_TRUE(speech.levelMeter);
    EXPECT_GT(speech.levelMeter->frame().size.width, 10) << "the level bar shows what the microphone hears";

    f.lift();
    EXPECT_EQ(f.title(), "Recognizing...");
    EXPECT_EQ(speech.levelMeter->frame().size.width, 0);
    EXPECT_TRUE(speech.recorder->isRecording()) << "the recording goes on for 0.3 seconds";
    platform::RunLoop::main()->advance(0.3);
    EXPECT_TRUE(speech.ASRinProgress);
    f.microphone->push(tone(800));

    ASSERT_TRUE(runUntil([&] { return !f.notices().empty(); }));
    EXPECT_EQ(f.notices().back(), "Hola, amigo");
    EXPECT_TRUE(f.microphone->wasClosed()) << "the microphone is let go once the recording ended";
    EXPECT_EQ(f.title(), "Talk");
    EXPECT_FALSE(speech.ASRinProgress);
    ASSERT_TRUE(runUntil([&] { return !speech.speaking; }));
    EXPECT_GE(f.loudspeaker->samples().size(), 18u * 1152) << "the reply's sound played";

    // What went up: the header with the Speex data's length, then the data.
    std::string upload;
    for (const auto& request : f.peer.server.requests()) {
        if (request.path() == kServlet)
            upload = request.body;
    }
    const std::string header = "c42&es-es&";
    ASSERT_EQ(upload.rfind(header, 0), 0u) << upload.substr(0, 40);
    const std::size_t star = upload.find('*');
    ASSERT_NE(star, std::string::npos);
    EXPECT_EQ(std::stoul(upload.substr(header.size(), star - header.size())), upload.size() - star - 1);
    // Whole Speex frames, each after its length: at least the 300 ms recorded before the lift.
    std::size_t frames = 0;
    std::size_t at = star + 1;
    while (at < upload.size()) {
        at += 1 + static_cast<unsigned char>(upload[at]);
        ++frames;
    }
    EXPECT_EQ(at, upload.size());
    EXPECT_GE(frames, 15u);
}

TEST(PushToTalk, WithoutAMicrophoneItSaysSoAndTheButtonComesBack)
{
    PushToTalkFixture f;
    f.microphone->failOpen("sound server: Connection refused");
    f.press();
    ASSERT_FALSE(f.notices().empty());
    EXPECT_EQ(f.notices().back(), "No microphone is available: sound server: Connection refused");
    EXPECT_EQ(f.title(), "Talk");
    EXPECT_FALSE(f.controller->speech.recorder->isRecording());

    f.lift();
    platform::RunLoop::main()->advance(0.3);
    EXPECT_EQ(f.title(), "Talk");
    EXPECT_FALSE(f.controller->speech.ASRinProgress);
    EXPECT_EQ(f.peer.server.requests().size(), 0u) << "nothing went to the platform";
}
