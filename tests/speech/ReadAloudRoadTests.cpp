/*
 * Checks the request path behind read-aloud and the MP3 export against a PlatformPeer. The tests
 * cover what text goes out, how a failed conversion ends the busy state, which answers may replace
 * an exported file, cancelling a download, the creeping export bar, a read asked for during an
 * export, and mailing the export. RoadFixture can mark the first-run welcome as given before it
 * builds the screen. It offers helpers that read the toasts, the state of the export bar and the
 * outgoing conversion payloads. Tests move the virtual clock with env.time.advance and poll with
 * runUntil, and a case inside a loop lets its toast fade before the next one, since only one shows
 * at a time.
 */
#include "SpeechTestSupport.h"

#include "editor/DocumentEditor.h"
#include "mainscreen/Halo.h"
#include "mainscreen/Sharing.h"
#include "mainscreen/StartUpEnvironment.h"
#include "mainscreen/ToastManager.h"
#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToastNotificationButton.h"
#include "speech/ReadAloud.h"
#include "speech/SpeechPlayback.h"
#include "support/MainScreenUnderTest.h"

#include "platform/audio/MpegFrameHeader.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/MailTransport.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

using namespace speechtest;
using peers::Answer;

namespace {

struct RoadFixture {
    enum class Welcome { Due, AlreadyGiven };
    // The screen is held in an optional, so the user defaults can be set before it is built.
    explicit RoadFixture(Welcome welcome = Welcome::Due)
    {
        // Without the first-run welcome, the virtual clock can move on without a read of
        // its own.
        if (welcome == Welcome::AlreadyGiven)
            platform::UserDefaults::standard().set("AlreadyRan", true);
        // Built last, after env and peer, so it starts up in the environment and against the peer
        // these tests set.
        screen.emplace();
    }

    // One notification shows at a time: the last one fades before the next case.
    void letNotificationsFade()
    {
        // Six seconds on the virtual clock is enough for the shown toast to go; runUntil then
        // gives the button list up to one second to empty.
        env.time.advance(6.0);
        runUntil([] { return ToastManager::sharedManager().shownButtons().empty(); }, 1);
    }

    mainscreentest::StartUpEnvironment env;
    PlatformPeer peer;
    std::optional<testsupport::MainScreenUnderTest> screen;

    ReadAloud& speech() const { return screen->readAloud(); }

    std::vector<std::string> toastTexts() const
    {
        std::vector<std::string> texts;
        for (auto& button : ToastManager::sharedManager().shownButtons())
            texts.push_back(button->notification()->description());
        return texts;
    }

    // The export bar stands in for the browser buttons.
    bool exportBarShown() const { return !speech().views().downloadingToolbar->isHidden() && !screen->areBrowserButtonsShown(); }
    // The opposite state: the bar is hidden and the browser buttons are shown again.
    bool browserButtonsBack() const { return speech().views().downloadingToolbar->isHidden() && screen->areBrowserButtonsShown(); }

    // Parses every request body the peer recorded and keeps the payloads of messages with the code
    // these tests count as conversions; bodies that do not parse are skipped.
    std::vector<std::string> ttsPayloads() const
    {
        std::vector<std::string> result;
        for (const auto& body : peer.bodies()) {
            auto message = parseMessage(body);
            if (message && message->code == "7972882937251")
                result.push_back(message->payload);
        }
        return result;
    }
};

}

TEST(ReadAloudRoad, ALongTextIsSentAsTwoPartsWithTheVoiceHeaderAndTheFirstSoundIsKept)
{
    RoadFixture f;
    f.speech().setTTSLang("German");
    f.speech().setVoiceName("Katrin");
    f.speech().setTTSSpeed("55");
    const std::string text = std::string(2000, 'a') + " zweiter Teil";
    // EnglishUs is passed as the second argument, yet both payloads carry German, the language set
    // above.
    f.speech().makeRemoteTTS_lang(text, std::string("EnglishUs"));
    ASSERT_TRUE(runUntil([&] { return f.ttsPayloads().size() == 2; }));
    auto payloads = f.ttsPayloads();
    // The first payload carries the voice header, the 2000 a's and a trailing space. The second
    // repeats the header and begins with the space that stood between the two parts, so the text
    // is cut after the 2000th character.
    EXPECT_EQ(payloads[0], "c42|\\language=German  \\voice=Katrin \\speed=55 " + std::string(2000, 'a') + " ");
    EXPECT_EQ(payloads[1], "c42|\\language=German  \\voice=Katrin \\speed=55  zweiter Teil ") << "the second part starts with the space";
    ASSERT_TRUE(runUntil([&] { return f.speech().urlSecondTTSPart().has_value(); }));
    // The first part's sound is the one.mp3 URL that the peer's conversion answer names.
    EXPECT_EQ(f.speech().urlFirstTTSPart()->absoluteString(), f.peer.soundURL("one.mp3"));
    EXPECT_EQ(f.speech().nTTSpart(), 1);
    // No run of the text is written to the log.
    EXPECT_FALSE(f.env.logged(std::string(50, 'a'))) << "the document's text is not logged";
}

TEST(ReadAloudRoad, EmptyTextAndForeignSoundHostsSendOrPlayNothing)
{
    RoadFixture f;
    // Empty text sends no request at all.
    f.speech().makeRemoteTTS_lang("", std::nullopt);
    EXPECT_EQ(f.peer.server.requestCount(), 0u);

    // This answer names a sound on another host; the read must log it and keep no URL.
    f.peer.setTTSAnswer(Answer::text("1|||http://elsewhere.test/evil.mp3"));
    f.speech().makeRemoteTTS_lang("short", std::nullopt);
    ASSERT_TRUE(runUntil([&] { return f.ttsPayloads().size() == 1; }));
    // Moving the clock on a little lets the time-driven handling of the answer run.
    f.env.time.advance(0.1);
    EXPECT_TRUE(runUntil([&] { return f.env.logged("not on its own host"); }));
    EXPECT_FALSE(f.speech().urlFirstTTSPart().has_value());
}

TEST(ReadAloudRoad, AFailedConversionEndsTheBusyStateAndSaysWhy)
{
    struct Case {
        const char* name;
        Answer answer;
    };
    const Case cases[] = {
        { "the platform answers an error", Answer::statusOnly(500, "oops") },
        { "the reply names no sound", Answer::text("no sound here") },
        { "the sound is on another host", Answer::text("1|||http://elsewhere.test/evil.mp3") },
    };
    RoadFixture f(RoadFixture::Welcome::AlreadyGiven);
    auto& speech = f.speech();
    // The speech toolbar's spinner, as the interface gives it.
    if (!speech.views().generatingTTSAudio)
        speech.outletsForBinding().generatingTTSAudio = std::make_shared<platform::ActivityIndicator>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.peer.setTTSAnswer(c.answer);
        f.screen->halo().setSelectedWebText("Hello there");
        f.speech().talkContextMenu();
        // The spinner already turns when talkContextMenu returns, before any answer has come.
        ASSERT_TRUE(speech.views().generatingTTSAudio->isAnimating());
        ASSERT_TRUE(runUntil([&] { return !f.toastTexts().empty(); }));
        EXPECT_TRUE(f.toastTexts().back().starts_with("Text to Speech failed: ")) << f.toastTexts().back();
        EXPECT_FALSE(speech.views().generatingTTSAudio->isAnimating());
        EXPECT_FALSE(speech.isSpeaking());
        // After each failure, the read-aloud button is usable again and the idle timer is allowed
        // again.
        EXPECT_TRUE(f.screen->documentEditor().readAloudButton()->isEnabled());
        EXPECT_FALSE(platform::Application::shared().isIdleTimerDisabled());
        EXPECT_FALSE(speech.urlFirstTTSPart().has_value());
        // Letting the toast fade keeps the next case's check of toastTexts().back() on its own
        // toast.
        f.letNotificationsFade();
    }
}

TEST(ReadAloudRoad, ASecondPartThatFailsEndsTheReadAfterTheFirstPart)
{
    RoadFixture f;
    f.peer.server.route("/sounds/one.mp3", Answer::text(silentSound(10), "audio/mpeg"));
    auto& speech = f.speech();
    int conversions = 0;
    // The handler answers every request. It serves the sound, answers the other code with an
    // acknowledgement, gives the first conversion a sound URL and answers every later conversion
    // with a 500.
    f.peer.server.setHandler([&](const peers::RecordedRequest& request) {
        if (request.path() == "/sounds/one.mp3")
            return Answer::text(silentSound(10), "audio/mpeg");
        auto message = parseMessage(request.body);
        if (message && message->code == "9627500482794")
            return Answer::text("c42|||ok");
        // The counter is increased only for conversions, so the first part gets its sound and the
        // second part's conversion fails.
        if (message && message->code == "7972882937251" && ++conversions > 1)
            return Answer::statusOnly(500);
        return Answer::text(message && message->code == "7972882937251" ? "1|||" + f.peer.soundURL("one.mp3") : "ok");
    });
    f.speech().makeRemoteTTS_lang(std::string(2000, 'a') + " second part", std::nullopt);
    // The read ends after the first part has played: the counter has reached at least 2 and
    // nothing speaks.
    ASSERT_TRUE(runUntil([&] { return speech.nTTSpart() >= 2 && !speech.isSpeaking(); }, 20));
    EXPECT_FALSE(speech.existSecondTTSPart());
    EXPECT_TRUE(runUntil([&] { return !f.toastTexts().empty(); }));
    EXPECT_TRUE(f.screen->documentEditor().readAloudButton()->isEnabled());
}

TEST(MP3Export, OnlyAnMP3AnswerReplacesTheTitledFile)
{
    struct Case {
        const char* name;
        Answer sound;
        bool replaced;
    };
    const Case cases[] = {
        { "an MP3 sound", Answer::text(silentSound(5), "audio/mpeg"), true },
        { "an error page", Answer::statusOnly(404, "<html><body>Not Found</body></html>"), false },
        { "an error page that calls itself MP3",
            [] {
                Answer answer = Answer::text(silentSound(5), "audio/mpeg");
                // An MP3 body with content type audio/mpeg but status 500 shows that the type
                // alone does not let an answer replace the file.
                answer.status = 500;
                return answer;
            }(),
            false },
        { "a 200 answer that is no sound", Answer::text("<html>sorry</html>", "text/html"), false },
        { "an empty answer", Answer::text("", "audio/mpeg"), false },
    };
    RoadFixture f(RoadFixture::Welcome::AlreadyGiven);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.peer.server.route("/sounds/one.mp3", c.sound);
        ASSERT_TRUE(f.screen->documentEditor().textView() && f.screen->documentEditor().titleField());
        f.screen->documentEditor().textView()->setText("Read me");
        // The title "../Notes/Today" is saved with each '/' turned into '-', as
        // "..-Notes-Today.mp3" inside the documents folder.
        f.screen->documentEditor().titleField()->setText("../Notes/Today");
        const std::string file = platform::Folders::documents() + "/..-Notes-Today.mp3";
        // An older export already exists, so a rejected answer can be seen to leave it untouched.
        ASSERT_TRUE(platform::FileManager::writeData(file, std::string_view("the old export")).ok());
        EXPECT_TRUE(f.speech().respondsToSelector("requestFinished:"));
        EXPECT_TRUE(f.speech().respondsToSelector("requestFailed:"));
        EXPECT_FALSE(f.speech().respondsToSelector("requestStarted:"));

        f.speech().exportMP3file(false);
        // The export counts as done once a toast shows and isExportingMP3 is false.
        ASSERT_TRUE(runUntil([&] { return !f.toastTexts().empty() && !f.speech().isExportingMP3(); }));
        auto contents = platform::FileManager::readData(file);
        ASSERT_TRUE(contents.ok());
        const std::string now(contents.value().begin(), contents.value().end());
        if (c.replaced) {
            EXPECT_EQ(now, c.sound.body);
            EXPECT_EQ(f.toastTexts().back(), "Audio file exported successfully to " + file);
        } else {
            EXPECT_EQ(now, "the old export");
            EXPECT_EQ(f.toastTexts().back(), "Speech Audio Export processs cancelled");
        }
        EXPECT_FALSE(f.speech().isGeneratingMP3());
        // In every case, accepted or not, the temporary download at mp3DownloadPath is gone.
        EXPECT_FALSE(platform::FileManager::fileExists(f.speech().mp3DownloadPath())) << "no download is left behind";
        f.letNotificationsFade();
    }
    // One conversion per case: each export's text went out as a single payload.
    EXPECT_EQ(f.ttsPayloads().size(), std::size(cases)) << "an export is never split";
}

TEST(MP3Export, AFailedExportLeavesTheNextReadToBePlayed)
{
    RoadFixture f;
    // Every conversion answers 500, so the export fails before any sound is fetched.
    f.peer.setTTSAnswer(Answer::statusOnly(500));
    f.screen->documentEditor().textView()->setText("Read me");
    f.screen->documentEditor().titleField()->setText("Notes");
    f.speech().exportMP3file(false);
    ASSERT_TRUE(runUntil([&] { return !f.toastTexts().empty(); }));
    EXPECT_EQ(f.toastTexts().back(), "Speech Audio Export processs cancelled");
    EXPECT_FALSE(f.speech().isGeneratingMP3());
    EXPECT_TRUE(f.browserButtonsBack());

    // Now the conversion succeeds, to show that the failed export left no state that turns the
    // next read into a download.
    f.peer.setTTSAnswer(Answer::text("2|||" + f.peer.soundURL("one.mp3")));
    f.speech().makeRemoteTTS_lang("Now read this", std::nullopt);
    ASSERT_TRUE(runUntil([&] { return f.speech().urlFirstTTSPart().has_value(); }));
    EXPECT_FALSE(f.speech().isDownloadingMP3()) << "played, not downloaded";
    // A streamer exists, so the sound is being played.
    EXPECT_NE(f.speech().currentStreamer(), nullptr);
}

TEST(MP3Export, CancellingTheDownloadRemovesItsFiles)
{
    RoadFixture f;
    Answer slow = Answer::text(silentSound(200), "audio/mpeg");
    // The sound stalls partway, so the download stays open with part of the file written.
    slow.cut = Answer::Cut::Stall;
    slow.cutAfter = 4000;
    f.peer.server.route("/sounds/one.mp3", slow);
    f.screen->documentEditor().textView()->setText("Read me");
    f.screen->documentEditor().titleField()->setText("Notes");
    // value() takes for granted that the temporary folder can be listed.
    auto temporaryFiles = [] { return platform::FileManager::contentsOfDirectory(platform::Folders::temporary()).value(); };
    const auto before = temporaryFiles();
    f.speech().exportMP3file(false);
    // The download has begun to fill its temporary file.
    ASSERT_TRUE(runUntil([&] { return f.speech().isDownloadingMP3() && temporaryFiles().size() > before.size(); }));
    f.speech().cancelDownloadingMP3();
    // The stalled request is let go after the cancel, so it can finish and remove its partial
    // file.
    f.peer.server.releaseStalls();
    ASSERT_TRUE(runUntil([&] { return !f.speech().isExportingMP3(); }));
    EXPECT_EQ(f.toastTexts().back(), "Speech Audio Export processs cancelled");
    EXPECT_TRUE(f.browserButtonsBack());
    // Nothing is saved in documents under the title.
    EXPECT_FALSE(platform::FileManager::fileExists(platform::Folders::documents() + "/Notes.mp3"));
    // The request removes it on its own thread, after the export has ended.
    EXPECT_TRUE(runUntil([&] { return temporaryFiles() == before; })) << "the partial download is gone";
}

TEST(MP3Export, TheExportBarCreepsWhileTheSoundIsMadeAndGivesWayWhenItIsSaved)
{
    RoadFixture f(RoadFixture::Welcome::AlreadyGiven);
    // The platform holds its reply until the test lets it go.
    Answer held = Answer::text("2|||" + f.peer.soundURL("one.mp3"));
    held.cut = Answer::Cut::Stall;
    f.peer.setTTSAnswer(held);
    f.peer.server.route("/sounds/one.mp3", Answer::text(silentSound(5), "audio/mpeg"));
    f.screen->documentEditor().textView()->setText("Read me");
    f.screen->documentEditor().titleField()->setText("Notes");
    auto& progress = *f.speech().views().downloadingProgressIndicator;
    // The bar starts at 0.7, so the start of the export can be seen to reset it to 0.
    progress.setProgress(0.7f);

    f.speech().exportMP3file(false);
    EXPECT_TRUE(f.exportBarShown());
    EXPECT_TRUE(f.speech().views().stopDownloadingMP3->isHidden()) << "nothing to stop before the download";
    EXPECT_FLOAT_EQ(progress.progress(), 0.0f);
    ASSERT_TRUE(runUntil([&] { return f.ttsPayloads().size() == 1; }));
    f.env.time.advance(5.0);
    // After 5 s of virtual time, the bar has crept 10 × 0.005 = 0.05 while the conversion is held.
    EXPECT_NEAR(progress.progress(), 10 * 0.005f, 1e-4);

    f.peer.server.releaseStalls();
    ASSERT_TRUE(runUntil([&] { return !f.speech().isExportingMP3() && !f.toastTexts().empty(); }));
    EXPECT_TRUE(f.toastTexts().back().starts_with("Audio file exported successfully to " + platform::Folders::documents() + "/"))
        << f.toastTexts().back();
    EXPECT_TRUE(f.browserButtonsBack());
    const float done = progress.progress();
    f.env.time.advance(5.0);
    // Another 5 s leaves the bar where it was once the export is saved.
    EXPECT_FLOAT_EQ(progress.progress(), done) << "the creeping has stopped";
}

// A read asked for while an export waits for its sound is not exported in its place: the
// export goes on with its own text and the read says why it does not start.
TEST(MP3Export, AReadWhileTheExportWaitsLeavesTheExportItsOwnText)
{
    RoadFixture f(RoadFixture::Welcome::AlreadyGiven);
    // The conversion is held, so the export is still waiting when the read is asked for.
    Answer held = Answer::text("2|||" + f.peer.soundURL("one.mp3"));
    held.cut = Answer::Cut::Stall;
    f.peer.setTTSAnswer(held);
    const std::string sound = silentSound(5);
    f.peer.server.route("/sounds/one.mp3", Answer::text(sound, "audio/mpeg"));
    f.screen->documentEditor().textView()->setText("Export me");
    f.screen->documentEditor().titleField()->setText("Notes");
    f.speech().exportMP3file(false);
    ASSERT_TRUE(runUntil([&] { return f.ttsPayloads().size() == 1; }));

    f.speech().makeRemoteTTS_lang("Read me instead", std::nullopt);
    ASSERT_FALSE(f.toastTexts().empty());
    // The read is refused with this toast, and the export keeps going.
    EXPECT_EQ(f.toastTexts().back(), "An audio export is being made: stop it to read aloud now.");
    EXPECT_TRUE(f.speech().isGeneratingMP3());

    f.peer.server.releaseStalls();
    ASSERT_TRUE(runUntil([&] { return !f.speech().isExportingMP3() && f.browserButtonsBack(); }));
    const std::string file = platform::Folders::documents() + "/Notes.mp3";
    EXPECT_EQ(f.toastTexts().back(), "Audio file exported successfully to " + file);
    auto payloads = f.ttsPayloads();
    // Only the export's payload went out; the read was never converted.
    ASSERT_EQ(payloads.size(), 1u) << "the read's text never went out";
    EXPECT_NE(payloads[0].find("Export me"), std::string::npos);
    EXPECT_FALSE(f.speech().isSpeaking());
}

TEST(MP3Export, EmailingTheExportAttachesTheSavedSoundWhenMailCanBeSent)
{
    struct Case {
        const char* name;
        bool canSend;
    };
    const Case cases[] = { { "mail can be sent", true }, { "no mail account", false } };
    auto transport = std::make_shared<platform::RecordingMailTransport>();
    // The recording transport is installed before the screen is built and removed at the end, so
    // the mail state does not carry into other tests.
    platform::MailTransport::install(transport);
    RoadFixture f(RoadFixture::Welcome::AlreadyGiven);
    const std::string sound = silentSound(5);
    f.peer.server.route("/sounds/one.mp3", Answer::text(sound, "audio/mpeg"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // canSend decides whether the mail composer opens after the export.
        transport->setCanSend(c.canSend);
        f.screen->documentEditor().textView()->setText("Read me");
        f.screen->documentEditor().titleField()->setText("Notes");
        (void)platform::FileManager::removeItem(platform::Folders::documents() + "/Notes.mp3");

        // true asks for the saved export to be mailed once it is written.
        f.speech().exportMP3file(true);
        ASSERT_TRUE(runUntil([&] { return !f.speech().isExportingMP3() && f.browserButtonsBack(); }));
        EXPECT_TRUE(platform::FileManager::fileExists(platform::Folders::documents() + "/Notes.mp3")) << "the export stays";
        const std::string file = platform::Folders::documents() + "/Notes.mp3";
        if (c.canSend)
            EXPECT_TRUE(f.toastTexts().empty()) << "the mail stands in for the notice";
        else
            EXPECT_EQ(f.toastTexts(),
                std::vector<std::string> { "Audio file exported successfully to " + file + ", but mail cannot be sent on this system." });
        // Null when no mail composer is presented, which is the expected result when mail cannot
        // be sent.
        auto composer = std::dynamic_pointer_cast<platform::MailComposeViewController>(f.screen->presentedScreen());
        EXPECT_EQ(f.screen->sharing().isEditingMail(), c.canSend);
        if (!c.canSend) {
            EXPECT_FALSE(composer);
            // Mailed again later: it says why nothing opens.
            f.letNotificationsFade();
            // Mailing later without a mail account opens nothing and shows only this toast.
            f.speech().emailMP3();
            EXPECT_EQ(f.toastTexts(), std::vector<std::string> { "Mail cannot be sent on this system." });
            f.letNotificationsFade();
            continue;
        }
        ASSERT_TRUE(composer);
        EXPECT_EQ(composer->message().subject, "Tellora Audio File: Notes");
        ASSERT_EQ(composer->message().attachments.size(), 1u);
        const auto& attachment = composer->message().attachments[0];
        EXPECT_EQ(attachment.fileName, "Notes.mp3");
        EXPECT_EQ(attachment.mimeType, "application/mp3");
        // The attachment holds exactly the bytes the peer served, read back from the saved file.
        EXPECT_EQ(std::string(attachment.data.begin(), attachment.data.end()), sound);
        // Closed as a person closes it: its report clears the mail flag, and its notice
        // goes before the next case looks.
        composer->cancel();
        // Six seconds let the cancel's notice fade before the next case reads the toasts.
        f.env.time.advance(6.0);
    }
    // Mailed again later, the kept file is read aside and the mail composed once it is in.
    transport->setCanSend(true);
    // With mail possible again, the kept file is read before the composer appears, so runUntil
    // polls until a composer is presented.
    f.speech().emailMP3();
    std::shared_ptr<platform::MailComposeViewController> later;
    ASSERT_TRUE(runUntil([&] {
        later = std::dynamic_pointer_cast<platform::MailComposeViewController>(f.screen->presentedScreen());
        return later != nullptr;
    }));
    ASSERT_EQ(later->message().attachments.size(), 1u);
    const auto& attached = later->message().attachments[0].data;
    EXPECT_EQ(std::string(attached.begin(), attached.end()), sound);
    later->cancel();
    f.env.time.advance(6.0);
    // The transport is removed so that later tests use none.
    platform::MailTransport::install(nullptr);
}
