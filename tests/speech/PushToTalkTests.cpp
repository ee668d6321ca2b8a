/*
 * Drives the main screen's push-to-talk button through its whole turn against a scripted
 * microphone, a recording loudspeaker and a loopback dialog platform. Each test builds a
 * PushToTalkFixture, which installs the audio factories and queues the platform's answers. The
 * test then sends touch events to the button, pushes tones into the microphone and advances the
 * main run loop or the environment's virtual time. Afterwards it checks the button title, the
 * recording flags, the shown toast notices, the platform's requests and the loudspeaker's samples.
 * The order is always press, then tone, then lift, then a 0.3-second tail with another tone, then
 * recognition.
 */
#include "DialogPeer.h"

#include "mainscreen/StartUpEnvironment.h"
#include "mainscreen/ToastManager.h"
#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToastNotificationButton.h"
#include "speech/PushToTalk.h"
#include "speech/ReadAloud.h"
#include "speech/SpeexEncoder.h"
#include "support/MainScreenUnderTest.h"

#include "platform/audio/AudioSession.h"
#include "platform/audio/AudioSink.h"
#include "platform/audio/AudioSource.h"
#include "platform/foundation/Log.h"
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
    // The body runs only after every member, the screen included, is built, so the factories serve
    // only the sources and sinks opened afterwards. Each lambda captures the shared pointer by
    // value, so every source or sink made during the test shares the one script and record the
    // test reads. Three answers are queued: "OK", then a reply text and a sound URL joined by
    // "|||", then the silent sound served as audio/mpeg.
    PushToTalkFixture()
    {
        platform::audio::setInputSourceFactory([script = microphone] { return std::make_unique<ScriptedSource>(script); });
        platform::audio::setOutputSinkFactory([record = loudspeaker] { return std::make_unique<RecordingSink>(record); });
        peer.answers(peers::Answer::text("OK"), peers::Answer::text("Hola, amigo|||" + peer.server.url("/sounds/reply.mp3")),
            peers::Answer::text(silentSound(20), "audio/mpeg"));
    }
    // The script is unplugged before the factories are cleared. After this body the members go in
    // reverse declaration order: screen first, then peer, env and the two shared pointers.
    ~PushToTalkFixture()
    {
        microphone->unplug();
        platform::audio::setInputSourceFactory(nullptr);
        platform::audio::setOutputSinkFactory(nullptr);
    }
    // Every accessor goes through the screen, so it always reaches the screen's own PushToTalk
    // instance.
    PushToTalk& talking() const { return screen.pushToTalk(); }
    std::string title() const { return *talking().button()->titleForState(platform::ControlStateNormal); }
    // Collects each shown toast's notification description in the order the manager lists them;
    // the tests take the last entry as the newest notice.
    std::vector<std::string> notices() const
    {
        std::vector<std::string> texts;
        for (auto& button : ToastManager::sharedManager().shownButtons())
            texts.push_back(button->notification()->description());
        return texts;
    }
    // The button's actions are fired directly, with no hit-testing or window involved.
    void press() { talking().button()->sendActionsForControlEvents(platform::ControlEventTouchDown); }
    void lift() { talking().button()->sendActionsForControlEvents(platform::ControlEventTouchUpInside); }
    // Holds the button while the microphone hears a tone, lets it go, and lets the
    // recording run on for the 0.3 seconds after.
    void talk()
    {
        press();
        microphone->push(tone(1600));
        // A failed ASSERT here returns only from talk(), so the calling test runs on; the tests'
        // later runUntil checks are what stop them.
        ASSERT_TRUE(runUntil([&] { return talking().recordedMilliseconds() >= 200; }));
        lift();
        platform::RunLoop::main()->advance(0.3);
        // This second tone is the sound the recording can take during its tail, after the lift.
        microphone->push(tone(800));
    }
    // The platform's steps, without the connection id and language set by every session.
    std::vector<std::string> steps() const
    {
        std::vector<std::string> result;
        for (auto& step : peer.paths()) {
            // Every other path is kept in order, repeats included, so the tests can compare whole
            // sequences.
            if (step != "9627500482794" && step != "3523538974664")
                result.push_back(step);
        }
        return result;
    }

    // Declared first, so it is built before the screen; the input factory lambda holds a second
    // reference to it.
    std::shared_ptr<ScriptedSource::Script> microphone { std::make_shared<ScriptedSource::Script>() };
    std::shared_ptr<RecordingSink::Record> loudspeaker { std::make_shared<RecordingSink::Record>() };
    mainscreentest::StartUpEnvironment env;
    DialogPeer peer;
    // Declared last, so the screen is built after the environment and the peer, and torn down
    // before them.
    testsupport::MainScreenUnderTest screen;
};

}

// Talk held through the moment the first start's welcome is due: the welcome gives way, as it
// does to a reading, and letting go still ends the recording.
TEST(PushToTalk, TheFirstStartsWelcomeGivesWayToTalkHeld)
{
    PushToTalkFixture f;
    f.press();
    ASSERT_TRUE(f.talking().isRecording());
    f.microphone->push(tone(1600));
    // Virtual time moves 3.5 seconds while the button is still held; the main run loop is not
    // advanced here.
    f.env.time.advance(3.5);
    EXPECT_FALSE(f.screen.readAloud().isSpeaking()) << "no welcome over the person's words";
    f.lift();
    // The title changes right on the lift, before the 0.3-second tail has run.
    EXPECT_EQ(f.title(), "Recognizing...") << "letting go is heard";
}

// However the hold ends, let go inside or outside the button or cancelled by the window (a
// broken pointer grab), the recording stops and goes to recognition.
TEST(PushToTalk, EveryWayAHoldEndsStopsTheRecording)
{
    // Each ending gets its own fixture, so no recording or timer carries from one event to the
    // next; SCOPED_TRACE prints the event's integer value on failure.
    for (const auto ending :
        { platform::ControlEventTouchUpInside, platform::ControlEventTouchUpOutside, platform::ControlEventTouchCancel }) {
        SCOPED_TRACE(static_cast<int>(ending));
        PushToTalkFixture f;
        f.press();
        ASSERT_TRUE(f.talking().isRecording());
        f.microphone->push(tone(1600));
        ASSERT_TRUE(runUntil([&] { return f.talking().recordedMilliseconds() >= 200; }));
        f.talking().button()->sendActionsForControlEvents(ending);
        f.env.time.advance(0.3);
        f.microphone->push(tone(800));
        // Recognition is already reported as under way right after the tail tone, even though the
        // recording may still be closing; the next line waits for it to stop.
        EXPECT_TRUE(f.talking().ASRinProgress());
        EXPECT_TRUE(runUntil([&] { return !f.talking().isRecording(); }));
    }
}

TEST(PushToTalk, InHandsFreeDialogHoldingTheButtonRecordsAndTheSpokenReplyIsShownAndPlayed)
{
    PushToTalkFixture f;
    auto& talking = f.talking();
    ASSERT_TRUE(talking.button()) << "the speech tool bar holds the button";
    talking.setHandsfreeMode(true);
    EXPECT_EQ(f.title(), "Talk");

    f.press();
    EXPECT_EQ(f.title(), "Release to stop...");
    ASSERT_TRUE(talking.isRecording());
    EXPECT_TRUE(f.microphone->isOpen());
    f.microphone->push(tone(1600));
    ASSERT_TRUE(runUntil([&] { return talking.recordedMilliseconds() >= 200; }));
    // Gives the level meter one short run-loop slice to take in the tone before its width is read.
    platform::RunLoop::main()->advance(0.05);
    ASSERT_TRUE(talking.levelMeter());
    EXPECT_GT(talking.levelMeter()->frame().size.width, 10) << "the level bar shows what the microphone hears";

    f.lift();
    EXPECT_EQ(f.title(), "Recognizing...");
    // The bar is emptied on the lift, even though the recording itself still runs.
    EXPECT_EQ(talking.levelMeter()->frame().size.width, 0);
    EXPECT_TRUE(talking.isRecording()) << "the recording goes on for 0.3 seconds";
    platform::RunLoop::main()->advance(0.3);
    EXPECT_TRUE(talking.ASRinProgress());
    f.microphone->push(tone(800));

    ASSERT_TRUE(runUntil([&] { return !f.notices().empty(); }));
    EXPECT_EQ(f.notices().back(), "Hola, amigo");
    EXPECT_TRUE(f.microphone->wasClosed()) << "the microphone is let go once the recording ended";
    EXPECT_EQ(f.title(), "Talk");
    EXPECT_FALSE(talking.ASRinProgress());
    ASSERT_TRUE(runUntil([&] { return !f.screen.readAloud().isSpeaking(); }));
    // The check requires at least 18 × 1152 = 20736 samples at the loudspeaker.
    EXPECT_GE(f.loudspeaker->samples().size(), 18u * 1152) << "the reply's sound played";

    // What went up: the header with the Speex data's length, then the data.
    std::string upload;
    // If several requests hit kServlet, the last one's body wins.
    for (const auto& request : f.peer.server.requests()) {
        if (request.path() == kServlet)
            upload = request.body;
    }
    const std::string header = "c42&es-es&";
    ASSERT_EQ(upload.rfind(header, 0), 0u) << upload.substr(0, 40);
    const std::size_t star = upload.find('*');
    ASSERT_NE(star, std::string::npos);
    // The decimal between the header and '*' must equal the bytes after '*'. For example,
    // "c42&es-es&120*" followed by 120 bytes gives stoul("120") == size - star - 1.
    EXPECT_EQ(std::stoul(upload.substr(header.size(), star - header.size())), upload.size() - star - 1);
    // Whole Speex frames, each after its length: at least the 300 ms recorded before the lift.
    std::size_t frames = 0;
    std::size_t at = star + 1;
    while (at < upload.size()) {
        // Each frame is one length byte followed by that many bytes. For example, a byte of 38
        // moves the cursor on by 39.
        at += 1 + static_cast<unsigned char>(upload[at]);
        ++frames;
    }
    // The cursor must land exactly on the end: a trailing partial frame would overshoot it.
    EXPECT_EQ(at, upload.size());
    EXPECT_GE(frames, 15u);
}

TEST(PushToTalk, WithoutAMicrophoneItSaysSoAndTheButtonComesBack)
{
    PushToTalkFixture f;
    // Opening the microphone now fails with this reason, which the notice quotes after its own
    // prefix.
    f.microphone->failOpen("sound server: Connection refused");
    f.press();
    // No run-loop turn happens in between: the notice is shown during the press itself.
    ASSERT_FALSE(f.notices().empty());
    EXPECT_EQ(f.notices().back(), "No microphone is available: sound server: Connection refused");
    EXPECT_EQ(f.title(), "Talk");
    EXPECT_FALSE(f.talking().isRecording());

    f.lift();
    platform::RunLoop::main()->advance(0.3);
    EXPECT_EQ(f.title(), "Talk");
    EXPECT_FALSE(f.talking().ASRinProgress());
    // The lift after a failed press starts neither recognition nor any upload.
    EXPECT_EQ(f.peer.server.requests().size(), 0u) << "nothing went to the platform";
}

TEST(PushToTalk, TheWordsAreRecognisedAndInDialogModePutToTheBotWhoseReplyIsShownAndSpoken)
{
    struct Case {
        const char* name;
        bool dialogMode;
        std::vector<std::string> steps;
        std::vector<std::string> notices;
    };
    const std::string recognition = kRecognitionServlet;
    // The expected steps are the filtered platform paths in order. Only the dialog case goes on to
    // the bot, the speech request and the reply's sound.
    const Case cases[] = {
        { "as the application starts", true, { recognition, kRecognitionResult, kDialogServlet, kTextToSpeech, "/sounds/reply.mp3" },
            { "You said: hola amigo", "Buenos dias" } },
        { "outside dialog mode", false, { recognition, kRecognitionResult }, { "You said: hola amigo" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PushToTalkFixture f;
        auto& talking = f.talking();
        // The modes and flags the main screen starts with.
        EXPECT_TRUE(talking.dialogMode());
        EXPECT_FALSE(talking.handsfreeMode() || talking.canAutoStart() || talking.canAutoStop() || talking.allowASRWhenPlayingTTS());
        talking.setDialogMode(c.dialogMode);

        f.talk();
        // The wait is split in two because the notices and the end of ASR come before the reply's
        // sound has finished playing and its last step is logged.
        ASSERT_TRUE(runUntil([&] { return f.notices().size() == c.notices.size() && !talking.ASRinProgress(); }));
        ASSERT_TRUE(runUntil([&] { return !f.screen.readAloud().isSpeaking() && f.steps().size() >= c.steps.size(); }));
        EXPECT_EQ(f.notices(), c.notices);
        EXPECT_EQ(f.steps(), c.steps);
        EXPECT_EQ(f.title(), "Talk");
        EXPECT_EQ(talking.lastASRResult(), "hola amigo");

        // The recognition upload: named by the connection id, the Speex data after its length.
        std::string upload;
        for (const auto& request : f.peer.server.requests()) {
            if (request.path() == kRecognitionServlet) {
                EXPECT_EQ(request.target, "/RecServer/servlet/recservlet?name=c42&type=spx");
                upload = request.body;
            }
        }
        const std::size_t star = upload.find('*');
        ASSERT_NE(star, std::string::npos);
        // Unlike the hands-free upload, this body has no header: it starts directly with the
        // length before '*'.
        EXPECT_EQ(std::stoul(upload.substr(0, star)), upload.size() - star - 1);
        EXPECT_GT(upload.size() - star - 1, 100u);
        if (c.dialogMode) {
            // The question goes up URL-encoded, with the space as %20.
            EXPECT_EQ(f.peer.lastBody(kDialogServlet), "ID=c42&qst=hola%20amigo");
            // The spoken page's payload is the connection id and the reply, split by '|'.
            EXPECT_EQ(parseMessage(f.peer.lastBody(kPage))->payload, "c42|Buenos dias") << "the reply is what is spoken";
            EXPECT_GE(f.loudspeaker->samples().size(), 18u * 1152) << "the reply's sound played";
        }
    }
}

TEST(PushToTalk, WithNoDialogBotTheWordsAreShownAndTheMissingSettingNamedOnce)
{
    // The empty host and "local" expect the same notices, so both count as having no dialog bot.
    const struct {
        const char* dialogHost;
        bool handsFree;
    } cases[] = { { "", false }, { "local", false }, { "local", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("speech.dialog_host = ") + c.dialogHost + (c.handsFree ? ", hands-free" : ""));
        PushToTalkFixture f;
        // The setting is written after the screen is built and before the first turn, so it is
        // read at turn time.
        platform::Settings::set("speech.dialog_host", c.dialogHost);
        ASSERT_TRUE(f.talking().dialogMode());
        f.talking().setHandsfreeMode(c.handsFree);
        const std::vector<std::string> first { "You said: hola amigo",
            "Only your words are shown: a dialog bot needs the setting speech.dialog_host." };
        f.talk();
        ASSERT_TRUE(runUntil([&] { return f.notices().size() == 2 && !f.talking().ASRinProgress(); }));
        EXPECT_EQ(f.notices(), first);
        EXPECT_EQ(f.title(), "Talk");

        // On the second turn only one new notice is expected, giving three in all: the
        // missing-setting notice is not repeated.
        f.talk();
        ASSERT_TRUE(runUntil([&] { return f.notices().size() == 3 && !f.talking().ASRinProgress(); }));
        EXPECT_EQ(f.notices().back(), "You said: hola amigo") << "the setting is named once";
        // lastBody giving "" means nothing was posted to that servlet in either turn.
        EXPECT_EQ(f.peer.lastBody(kDialogServlet), "") << "no question went anywhere";
        EXPECT_EQ(f.peer.lastBody(kServlet), "") << "nor a recording to a spoken dialog";
        EXPECT_FALSE(f.screen.readAloud().isSpeaking());
    }
}

TEST(PushToTalk, AFailedRecognitionOrDialogEndsTheTurnWithANotice)
{
    struct Case {
        const char* name;
        // The three answers are queued in the order upload, recognition result, dialog; each case
        // breaks just one of them.
        peers::Answer upload, result, dialog;
        std::string notice;
    };
    const auto ok = peers::Answer::text("OK");
    const auto words = peers::Answer::text("__hola::");
    // The two result texts differ only in the order of their parts; only the first counts as
    // recognised words.
    const Case cases[] = {
        { "the upload is refused", peers::Answer::statusOnly(500), words, ok,
            "Speech recognition failed: failed uploading sound file: got HTTP status 500" },
        { "the result holds no words", ok, peers::Answer::text("hola::__"), ok, "Your words were not recognised." },
        { "the bot does not answer", ok, words, peers::Answer::statusOnly(503), "The dialog failed (code 4)." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PushToTalkFixture f;
        f.peer.recognitionAnswers(c.upload, c.result, c.dialog);
        f.talk();
        ASSERT_TRUE(runUntil([&] { return !f.notices().empty() && f.notices().back() == c.notice; })) << f.notices().back();
        EXPECT_FALSE(f.talking().ASRinProgress());
        EXPECT_EQ(f.title(), "Talk");
        EXPECT_FALSE(f.screen.readAloud().isSpeaking()) << "nothing is spoken";
    }
}

TEST(PushToTalk, WhileTheSpokenReplyPlaysHoldingTheButtonRecordsNothing)
{
    PushToTalkFixture f;
    auto& readAloud = f.screen.readAloud();
    f.talking().setHandsfreeMode(true);
    // Held writes keep the reply playing, so the press below lands while the reply is still
    // sounding.
    f.loudspeaker->holdWrites();
    f.talk();
    // Polls the sink for a write blocked in the hold, with a 0.01-second wait each try.
    ASSERT_TRUE(runUntil([&] { return f.loudspeaker->waitForHeldWrite(0.01); }));
    EXPECT_TRUE(readAloud.isSpeaking()) << "the reply counts as speech for reading aloud too";

    f.press();
    // The press is ignored outright: the title stays put and no recording starts.
    EXPECT_EQ(f.title(), "Talk");
    EXPECT_FALSE(f.talking().isRecording());
    EXPECT_FALSE(f.microphone->isOpen()) << "the microphone stays closed over the reply";
    f.lift();
    EXPECT_EQ(f.title(), "Talk");

    // Lets the held writes through so that playback can reach its end.
    f.loudspeaker->releaseAll();
    ASSERT_TRUE(runUntil([&] { return !readAloud.isSpeaking(); }));
    f.press();
    EXPECT_EQ(f.title(), "Release to stop...") << "once the reply has ended the button records again";
    EXPECT_TRUE(f.talking().isRecording());
}

TEST(PushToTalk, OnlyTheCurrentAutoStopTimerEndsARecordingAndOnlyInHandsFreeMode)
{
    // The helper reports true only if a fresh tone raised the recorded time and the recording is
    // still running after it.
    auto recordsOn = [](PushToTalkFixture& f) {
        const auto before = f.talking().recordedMilliseconds();
        f.microphone->push(tone(800));
        return runUntil([&] { return f.talking().recordedMilliseconds() > before; }) && f.talking().isRecording();
    };
    {
        SCOPED_TRACE("outside hands-free mode");
        PushToTalkFixture f;
        auto& talking = f.talking();
        // A five-second timer is set before the press, standing in for one left from an earlier
        // turn.
        talking.setAutoStopTimer(5);
        f.press();
        EXPECT_FALSE(talking.currentAutoStopTimer()) << "a timer left from an earlier turn goes when a recording starts";
        EXPECT_FALSE(talking.canAutoStop());

        talking.setAutoStopTimer(1);
        // The one-second timer fires here, but outside hands-free mode it may not stop the
        // recording.
        platform::RunLoop::main()->advance(1);
        EXPECT_TRUE(recordsOn(f)) << "a recording that may not stop by itself goes on";
        EXPECT_FALSE(talking.currentAutoStopTimer()) << "the timer is dropped all the same";
    }
    {
        SCOPED_TRACE("in hands-free mode");
        PushToTalkFixture f;
        auto& talking = f.talking();
        talking.setHandsfreeMode(true);
        f.press();
        EXPECT_TRUE(talking.canAutoStop());
        talking.setAutoStopTimer(1);
        const platform::Timer* current = talking.currentAutoStopTimer();
        platform::Timer replaced;
        // The callback is handed a timer that is not the current one; it must leave both the
        // recording and the current timer alone.
        talking.autoStopTimer(&replaced);
        EXPECT_TRUE(recordsOn(f)) << "a timer that is no longer the current one";
        EXPECT_EQ(talking.currentAutoStopTimer(), current);

        // Now the current timer fires: the recording enters its tail and the timer is dropped.
        platform::RunLoop::main()->advance(1);
        EXPECT_FALSE(talking.currentAutoStopTimer());
        // This tone feeds the tail so that the recording can close and go to the spoken dialog.
        f.microphone->push(tone(800));
        ASSERT_TRUE(runUntil([&] { return !talking.isRecording(); }));
        ASSERT_TRUE(runUntil([&] { return !f.notices().empty(); }));
        EXPECT_EQ(f.notices().back(), "Hola, amigo") << "the recording went to the spoken dialog";
    }
}

TEST(PushToTalk, TheDialogBotsNoticesAreLogged)
{
    PushToTalkFixture f;
    std::vector<std::string> log;
    platform::setLogSink([&](std::string_view line) { log.emplace_back(line); });
    f.talking().vemiAlarmFired("wake up at 7");
    f.talking().vemiReplyPosted("see you");
    // The sink is reset while log is still in scope, so no later log line writes into the vector
    // after it is destroyed.
    platform::setLogSink({});
    EXPECT_EQ(log, (std::vector<std::string> { "Alarm Fired: wake up at 7", "Vemi reply: see you" }));
}
