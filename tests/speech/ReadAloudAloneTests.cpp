// Read-aloud built alone, against a fake of the screen around it and a loopback speech
// platform: each entry sends its text in its voice, or says why it sends nothing; a read
// plays to its end with the avatar speaking and then silent; a pause holds the part and a
// new read interrupts the one under way; the export writes the titled file or says it
// was cancelled; a voice chosen from the list becomes the reading voice.

#include "SpeechTestSupport.h"

#include "speech/ReadAloud.h"
#include "speech/avatar/MVMorphProject.h"
#include "support/FakeReadAloudRoles.h"

#include "platform/audio/AudioSink.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace speechtest;
using platform::audio::RecordingSink;
using testsupport::FakeReadAloudRoles;

namespace {

// These texts are compared verbatim with what the fake host recorded.
constexpr const char* kNothingToReadNotice = "There's no text to convert. Please write some text before converting to speech";
constexpr const char* kExportCancelled = "Speech Audio Export processs cancelled";

// The fixture is declared member by member: record, time, peer, host and then speech, which is
// created from host.roles(). Destruction is in reverse order, so speech goes before the host it
// was given.
struct ReadingAlone {
    ReadingAlone()
    {
        // The shared application and the standard defaults are reset so that idle-timer and voice
        // settings from an earlier test don't carry over.
        platform::Application::shared().reset();
        platform::UserDefaults::resetStandard();
        platform::audio::setOutputSinkFactory([record = record] { return std::make_unique<RecordingSink>(record); });
        peer.server.route("/sounds/one.mp3", peers::Answer::text(silentSound(10), "audio/mpeg"));
        auto& views = speech->outletsForBinding();
        views.speechToolbar = std::make_shared<platform::View>(platform::Rect(0, -60, 768, 44));
        views.generatingTTSAudio = std::make_shared<platform::ActivityIndicator>();
        views.replaySpeech = std::make_shared<platform::Button>();
        views.pauseSpeech = std::make_shared<platform::Button>();
        views.playSpeech = std::make_shared<platform::Button>();
        views.saySpeech = std::make_shared<platform::Button>();
        views.toggleAvatar = std::make_shared<platform::Button>();
        views.speechState = std::make_shared<platform::Label>();
        views.downloadingToolbar = std::make_shared<platform::View>();
        // The download toolbar starts hidden; the export tests check that it is hidden again at
        // the end.
        views.downloadingToolbar->setHidden(true);
        views.stopDownloadingMP3 = std::make_shared<platform::Button>();
        views.downloadingProgressIndicator = std::make_shared<platform::ProgressView>();
        // The language and speed set here show up in every expected sent text as
        // \language=EnglishUs and \speed=40.
        speech->setTTSLang("EnglishUs");
        speech->setTTSSpeed("40");
        speech->initSpeex();
    }
    ~ReadingAlone()
    {
        // Any writes a test held are let through before the sink factory is cleared.
        record->releaseAll();
        platform::audio::setOutputSinkFactory(nullptr);
    }

    // What the platform was asked to speak, without the connection's prefix.
    std::vector<std::string> spoken() const
    {
        std::vector<std::string> texts;
        for (const auto& body : peer.bodies()) {
            // Only messages carrying the one code checked below are kept; every other body the
            // peer saw is skipped.
            auto message = parseMessage(body);
            if (message && message->code == "7972882937251")
                texts.push_back(message->payload.substr(message->payload.find('|') + 1));
        }
        return texts;
    }
    std::string state() const { return speech->views().speechState->text(); }
    // Both conditions are needed: isSpeaking can turn false before the label has settled on
    // "Reading ended".
    bool ended() const { return !speech->isSpeaking() && state() == "Reading ended"; }

    std::shared_ptr<RecordingSink::Record> record { std::make_shared<RecordingSink::Record>() };
    testsupport::VirtualTime time;
    PlatformPeer peer;
    FakeReadAloudRoles host;
    std::shared_ptr<ReadAloud> speech { ReadAloud::create(host.roles()) };
};

}

TEST(ReadAloudAlone, EachEntrySendsItsTextInItsVoice)
{
    struct Case {
        const char* name;
        std::function<void(ReadingAlone&)> entry;
        const char* sent;
        // This gives the pane-3 flag the host should hold after the entry ran, whatever it was set
        // to before.
        bool pane3Translated;
    };
    const Case cases[] = {
        { "the document",
            [](ReadingAlone& f) {
                // The flag is set beforehand and expected false afterwards, so reading the
                // document clears it.
                f.host.pane3Translated = true;
                f.host.document->setText("Read the notes");
                f.speech->readAloudScribel();
            },
            "\\language=EnglishUs  \\voice=Katrin \\speed=40 Read the notes ", false },
        { "the selection",
            [](ReadingAlone& f) {
                f.host.selection = "Selected words";
                f.speech->talkContextMenu();
            },
            "\\language=EnglishUs  \\voice=Katrin \\speed=40 Selected words ", false },
        { "pane 1's page, as the page gives it",
            [](ReadingAlone& f) {
                f.host.pageTexts[1] = "Page one";
                f.speech->readAloud1();
            },
            "\\language=EnglishUs  \\voice=Katrin \\speed=40 Page one ", false },
        // Pane 3 shows a cleaned or translated page: its markup goes, and it is read in the
        // translation's voice.
        { "pane 3's page, in the translation's voice",
            [](ReadingAlone& f) {
                // The translation's voice overrides the Katrin voice set before each entry, but
                // only for pane 3.
                f.speech->setTranslationVoice("Italian", "Paola");
                f.host.pageTexts[3] = "<p>Pane three</p>";
                f.speech->readAloud3();
            },
            "\\language=Italian  \\voice=Paola \\speed=40 Pane three ", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingAlone f;
        // The reading voice is set before the entry runs, so every non-translated case expects
        // Katrin.
        f.speech->setVoiceName("Katrin");
        c.entry(f);
        ASSERT_TRUE(runUntil([&] { return !f.spoken().empty(); }));
        EXPECT_EQ(f.spoken(), std::vector<std::string> { c.sent });
        EXPECT_EQ(f.host.pane3Translated, c.pane3Translated);
        EXPECT_TRUE(f.host.notices.empty()) << f.host.notices.front();
        ASSERT_TRUE(runUntil([&] { return f.ended(); }));
        // Once the read has ended, the idle timer is enabled again.
        EXPECT_FALSE(platform::Application::shared().isIdleTimerDisabled());
    }
}

TEST(ReadAloudAlone, AnEntryWithNothingToReadSaysWhyAndSendsNothing)
{
    struct Case {
        const char* name;
        std::function<void(ReadingAlone&)> entry;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        { "an empty document", [](ReadingAlone& f) { f.speech->readAloudScribel(); }, { kNothingToReadNotice } },
        { "no selection", [](ReadingAlone& f) { f.speech->talkContextMenu(); }, { kNothingToReadNotice } },
        // The language entries read nothing at all without a selection.
        { "no selection in a language", [](ReadingAlone& f) { f.speech->readFirstLanguageContextMenu(); }, {} },
        { "a page without text",
            [](ReadingAlone& f) {
                // A page holding only newlines counts as no text.
                f.host.pageTexts[2] = "\n\n\n\n";
                f.speech->readAloud2();
            },
            { kNothingToReadNotice } },
        { "a pane without a page", [](ReadingAlone& f) { f.speech->readAloud(1); }, {} },
        { "offline, with a speech service on the network",
            [](ReadingAlone& f) {
                f.host.connected = false;
                f.host.document->setText("Read the notes");
                f.speech->readAloudScribel();
            },
            { "not connected" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingAlone f;
        c.entry(f);
        // A pane's text comes on a later turn.
        runUntil([] { return false; }, 0.2);
        EXPECT_EQ(f.host.notices, c.notices);
        // No case may reach the server, the offline one included.
        EXPECT_EQ(f.peer.server.requestCount(), 0u);
        EXPECT_FALSE(f.speech->isSpeaking());
    }
}

TEST(ReadAloudAlone, TheAvatarSpeaksWhileAReadPlaysAndFallsSilentAtItsEnd)
{
    ReadingAlone f;
    // The model is built with the name as given and a null second argument; the test stops if none
    // is returned.
    auto avatar = MVMorphProject::initWithModel_and("ivro", nullptr);
    ASSERT_TRUE(avatar);
    f.speech->startAvatar(avatar);
    f.speech->showAvatar();
    EXPECT_TRUE(f.host.avatarLoop) << "the shown face runs the avatar's loop";
    EXPECT_FALSE(avatar->isSpeaking()) << "nothing plays yet";

    // Held writes keep the read in its playing state, so the avatar and the viseme timer can be
    // checked mid-read.
    f.record->holdWrites();
    f.speech->makeRemoteTTS_lang("short", std::nullopt);
    ASSERT_TRUE(runUntil([&] { return f.record->waitForHeldWrite(0.01); }));
    EXPECT_TRUE(f.speech->isSpeaking());
    EXPECT_TRUE(avatar->isSpeaking());
    EXPECT_TRUE(f.speech->isVisemeTimerRunning());
    EXPECT_EQ(f.state(), "Reading");

    f.record->releaseAll();
    // Twenty is the runUntil limit used here, so the whole read has room to finish.
    ASSERT_TRUE(runUntil([&] { return f.ended(); }, 20));
    EXPECT_FALSE(avatar->isSpeaking());
    EXPECT_FALSE(f.speech->isVisemeTimerRunning());
    // At the end of the read the host was handed its buttons back at least once.
    EXPECT_GT(f.host.buttonsGivenBack, 0);

    f.speech->hideAvatar();
    // Five virtual seconds give the hide time to complete before the avatar and the loop are
    // checked.
    f.time.advance(5);
    EXPECT_TRUE(avatar->isAvatarHidden());
    EXPECT_FALSE(f.host.avatarLoop);
}

TEST(ReadAloudAlone, APauseHoldsThePartAndANewReadInterruptsTheOneUnderWay)
{
    ReadingAlone f;
    f.record->holdWrites();
    f.speech->makeRemoteTTS_lang("first", std::nullopt);
    ASSERT_TRUE(runUntil([&] { return f.record->waitForHeldWrite(0.01); }));

    // While a write is held, pauseTTS toggles: the first call pauses and shows Play, and the
    // second resumes.
    f.speech->pauseTTS();
    EXPECT_TRUE(f.speech->isTTSPaused());
    EXPECT_FALSE(f.speech->isSpeaking());
    EXPECT_EQ(f.state(), "Paused");
    EXPECT_FALSE(f.speech->views().playSpeech->isHidden()) << "the play button resumes";

    f.speech->pauseTTS();
    EXPECT_FALSE(f.speech->isTTSPaused());
    EXPECT_TRUE(f.speech->isSpeaking());
    EXPECT_EQ(f.state(), "Reading");

    // The read under way stops; the new one is sent and plays to its end.
    f.speech->makeRemoteTTS_lang("second", std::nullopt);
    f.record->releaseAll();
    ASSERT_TRUE(runUntil([&] { return f.spoken().size() == 2 && f.ended(); }, 20));
    EXPECT_TRUE(f.spoken().back().ends_with(" second "));

    f.speech->stopTTS();
    // stopTTS also stops push-to-talk's spoken reply, counted once by the host.
    EXPECT_EQ(f.host.spokenRepliesStopped, 1) << "a stop quiets push-to-talk's reply too";
    EXPECT_FALSE(f.speech->isSpeaking());
}

// Say pressed again at each step of a two-part read: the new read is sent, plays both its
// parts and ends; nothing of the first one reaches it.
TEST(ReadAloudAlone, SayPressedAgainAtEachStepReadsTheNewTextWhole)
{
    enum class Step { Converting, FirstPartPlaying, BetweenParts };
    const std::pair<Step, const char*> steps[] = {
        { Step::Converting, "the first part being made" },
        { Step::FirstPartPlaying, "the first part playing" },
        { Step::BetweenParts, "the first part over, the second being made" },
    };
    // Repeats the word until the text reaches 2400 characters: "alpha " is 6 characters, so 400
    // copies give exactly 2400. The test expects a text this long to be read in two parts.
    auto twoParts = [](const std::string& word) {
        std::string text;
        while (text.size() < 2400)
            text += word + " ";
        return text;
    };
    for (const auto& [step, name] : steps) {
        SCOPED_TRACE(name);
        ReadingAlone f;
        peers::Answer held = peers::Answer::text("17|||" + f.peer.soundURL("one.mp3"));
        // The stalled answer never completes until releaseStalls, which freezes the first read at
        // the chosen step.
        held.cut = peers::Answer::Cut::Stall;
        auto soundsFetched = [&] {
            std::size_t count = 0;
            for (const auto& request : f.peer.server.requests())
                count += request.path() == "/sounds/one.mp3" ? 1 : 0;
            return count;
        };
        if (step == Step::Converting)
            f.peer.queueTTSAnswers({ held });
        // Between parts, the first conversion answers normally and the second stalls, so the first
        // part plays and the next one waits.
        if (step == Step::BetweenParts)
            f.peer.queueTTSAnswers({ peers::Answer::text("17|||" + f.peer.soundURL("one.mp3")), held });
        if (step == Step::FirstPartPlaying)
            f.record->holdWrites();

        f.speech->makeRemoteTTS_lang(twoParts("alpha"), std::nullopt);
        switch (step) {
        case Step::Converting:
            ASSERT_TRUE(runUntil([&] { return f.spoken().size() == 1; }));
            break;
        case Step::FirstPartPlaying:
            ASSERT_TRUE(runUntil([&] { return f.record->waitForHeldWrite(0.01); }));
            break;
        case Step::BetweenParts:
            // The wait ends once both conversions were sent, the part counter is at 2 or more and
            // no streamer is left from the first part.
            ASSERT_TRUE(runUntil([&] { return f.spoken().size() == 2 && f.speech->nTTSpart() >= 2 && !f.speech->currentStreamer(); }, 20));
            break;
        }
        // The fetches counted so far belong to the first read; only those made after this point
        // are credited to the new read.
        const std::size_t soundsBefore = soundsFetched();

        f.speech->makeRemoteTTS_lang(twoParts("bravo"), std::nullopt);
        f.record->releaseAll();
        ASSERT_TRUE(runUntil([&] { return f.ended(); }, 20)) << f.state();
        auto spoken = f.spoken();
        ASSERT_GE(spoken.size(), 2u);
        // Both of the last two sent texts must be from the new read, so no leftover of the first
        // read was sent after it.
        EXPECT_NE(spoken[spoken.size() - 2].find("bravo"), std::string::npos);
        EXPECT_NE(spoken.back().find("bravo"), std::string::npos);
        EXPECT_EQ(soundsFetched() - soundsBefore, 2u) << "both parts of the new read played";
        EXPECT_FALSE(f.speech->existSecondTTSPart());
        EXPECT_TRUE(f.host.notices.empty()) << f.host.notices.front();
        // The stalled answers are released before the fixture is torn down.
        f.peer.server.releaseStalls();
    }
}

// Export or Say pressed while an export runs, and Export pressed while a read is being
// made: the export under way goes on to write its file once, the second press is refused
// (or the read gives way) with a notice, nothing is read aloud and no download is left.
TEST(ReadAloudAlone, ASecondPressWhileAnExportRunsLeavesItToEndOnce)
{
    enum class Step { ExportConverting, ExportDownloading, ReadConverting };
    enum class Press { Export, Say };
    struct Case {
        const char* name;
        Step step;
        Press press;
        const char* notice;
    };
    const Case cases[] = {
        { "export again while the sound is made", Step::ExportConverting, Press::Export,
            "An audio export is being made: stop it to start another." },
        { "export again while the sound comes down", Step::ExportDownloading, Press::Export,
            "An audio export is being made: stop it to start another." },
        { "say while the sound is made", Step::ExportConverting, Press::Say, "An audio export is being made: stop it to read aloud now." },
        { "export while a read is made", Step::ReadConverting, Press::Export, "Reading aloud stopped for the audio export." },
    };
    const std::string file = platform::Folders::documents() + "/Notes.mp3";
    // The temporary folder is scanned for .mp3 names, and a failed listing counts as none.
    auto downloadsLeft = [] {
        std::size_t count = 0;
        for (const auto& name : platform::FileManager::contentsOfDirectory(platform::Folders::temporary()).valueOr({}))
            count += name.ends_with(".mp3") ? 1 : 0;
        return count;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)platform::FileManager::removeItem(file);
        ReadingAlone f;
        f.host.document->setText("Export me");
        peers::Answer heldConversion = peers::Answer::text("17|||" + f.peer.soundURL("one.mp3"));
        heldConversion.cut = peers::Answer::Cut::Stall;
        peers::Answer heldSound = peers::Answer::text(silentSound(10), "audio/mpeg");
        heldSound.cut = peers::Answer::Cut::Stall;
        // The slow sound stalls partway through, at the cutAfter mark, which keeps the first
        // export in its download step.
        heldSound.cutAfter = 100;
        f.peer.server.route("/sounds/slow.mp3", heldSound);

        switch (c.step) {
        case Step::ExportConverting:
            f.peer.queueTTSAnswers({ heldConversion });
            f.speech->exportMP3file(false);
            break;
        case Step::ExportDownloading:
            f.peer.queueTTSAnswers({ peers::Answer::text("17|||" + f.peer.soundURL("slow.mp3")) });
            f.speech->exportMP3file(false);
            break;
        case Step::ReadConverting:
            f.peer.queueTTSAnswers({ heldConversion });
            f.speech->makeRemoteTTS_lang("read me", std::nullopt);
            break;
        }
        // For the download step the wait ends once slow.mp3 has been requested; otherwise it ends
        // once one conversion was sent.
        ASSERT_TRUE(runUntil([&] {
            const auto requests = f.peer.server.requests();
            return c.step == Step::ExportDownloading
                ? std::any_of(requests.begin(), requests.end(), [](const auto& r) { return r.path() == "/sounds/slow.mp3"; })
                : f.spoken().size() == 1;
        }));

        if (c.press == Press::Export)
            f.speech->exportMP3file(false);
        else
            f.speech->makeRemoteTTS_lang("read me", std::nullopt);
        // The stalls are released only after the second press, so that press lands while the first
        // job is still held.
        f.peer.server.releaseStalls();
        ASSERT_TRUE(runUntil([&] { return !f.speech->isExportingMP3() && platform::FileManager::fileExists(file); }, 20));
        // One more virtual second lets any late notice arrive before the counts are taken.
        f.time.advance(1);
        // Each expected notice must appear exactly once, and the cancelled notice never.
        EXPECT_EQ(std::count(f.host.notices.begin(), f.host.notices.end(), std::string(c.notice)), 1)
            << testing::PrintToString(f.host.notices);
        EXPECT_EQ(std::count(f.host.notices.begin(), f.host.notices.end(), "Audio file exported successfully to " + file), 1)
            << testing::PrintToString(f.host.notices);
        EXPECT_EQ(std::count(f.host.notices.begin(), f.host.notices.end(), std::string(kExportCancelled)), 0);
        EXPECT_FALSE(f.speech->isSpeaking()) << "an export is not read aloud";
        EXPECT_EQ(f.record->writes(), 0u) << "nothing was played";
        EXPECT_EQ(downloadsLeft(), 0u);
        EXPECT_TRUE(f.speech->views().downloadingToolbar->isHidden());
    }
}

TEST(ReadAloudAlone, TheExportWritesTheTitledFileOrSaysItWasCancelled)
{
    struct Case {
        const char* name;
        const char* document;
        std::optional<peers::Answer> conversion;
        bool written;
        // The expected browser-toolbar turns, in order; an empty document never turns it at all.
        std::vector<bool> browserButtons;
    };
    const Case cases[] = {
        { "an MP3 sound", "Export me", std::nullopt, true, { false, true } },
        { "a failed conversion", "Export me", peers::Answer::statusOnly(500, "oops"), false, { false, true } },
        { "an empty document", "", std::nullopt, false, {} },
    };
    const std::string file = platform::Folders::documents() + "/Notes.mp3";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)platform::FileManager::removeItem(file);
        ReadingAlone f;
        // Only the failing case replaces the platform's conversion answer; the others use the
        // peer's own.
        if (c.conversion)
            f.peer.setTTSAnswer(*c.conversion);
        f.host.document->setText(c.document);
        f.speech->exportMP3file(false);
        ASSERT_TRUE(runUntil([&] { return !f.host.notices.empty() && !f.speech->isExportingMP3(); }));
        if (c.written) {
            EXPECT_EQ(f.host.notices.back(), "Audio file exported successfully to " + file);
            auto contents = platform::FileManager::readData(file);
            ASSERT_TRUE(contents.ok());
            // The written file must match, byte for byte, the silent sound the fixture routes for
            // one.mp3.
            EXPECT_EQ(std::string(contents.value().begin(), contents.value().end()), silentSound(10));
        } else {
            // The first character of the case's document picks the expected text: a non-empty
            // document expects the cancelled notice, an empty one the nothing-to-read notice.
            EXPECT_NE(f.host.notices.back().find(*c.document ? kExportCancelled : kNothingToReadNotice), std::string::npos)
                << f.host.notices.back();
            EXPECT_FALSE(platform::FileManager::fileExists(file));
        }
        EXPECT_EQ(f.host.browserToolbarTurns, c.browserButtons);
        EXPECT_TRUE(f.speech->views().downloadingToolbar->isHidden());
        EXPECT_FALSE(f.speech->isSpeaking()) << "an export is not read aloud";
    }
}

TEST(ReadAloudAlone, AVoiceChosenFromTheListBecomesTheReadingVoiceAndIsSaved)
{
    ReadingAlone f;
    // When no list can be shown, the request is still recorded: lists grows to one.
    f.host.canShowList = false;
    f.speech->showActionSheetVoice();
    ASSERT_EQ(f.host.lists.size(), 1u);

    f.host.canShowList = true;
    f.speech->showActionSheetVoice();
    ASSERT_EQ(f.host.lists.size(), 2u);
    const auto voices = VoiceTable::voices();
    ASSERT_GT(voices.size(), 3u);
    const auto& chosen = voices[3];
    // The host's last list is handed back as if entry 3 had been chosen in it.
    f.speech->viewWithPopoverController_didSelectValue(*f.host.lists.back(), 3);

    EXPECT_EQ(f.host.listsDismissed, 1);
    EXPECT_EQ(f.host.takenVoices, std::vector<std::string> { std::string(chosen.voice) });
    EXPECT_EQ(f.speech->TTSLang(), chosen.language);
    EXPECT_EQ(f.speech->currentVoiceIndex(), 3);
    // The current voice is the language, the voice and the current speed joined by ':'.
    EXPECT_EQ(f.speech->currentVoice(), std::string(chosen.language) + ":" + std::string(chosen.voice) + ":" + f.speech->currentTTSSpeed());
    auto& defaults = platform::UserDefaults::standard();
    // The choice is saved to four defaults keys: language, voice, gender and translation code.
    EXPECT_EQ(defaults.string("TTSLang").value_or(""), chosen.language);
    EXPECT_EQ(defaults.string("AVATAR_VOICE1").value_or(""), chosen.voice);
    EXPECT_EQ(defaults.string("TTSVoiceGender").value_or(""), chosen.gender);
    EXPECT_EQ(defaults.string("FIRST_LANGUAGE_TRANS").value_or(""), chosen.translationCode);
    EXPECT_EQ(f.speech->voiceGender(), chosen.gender);
}
