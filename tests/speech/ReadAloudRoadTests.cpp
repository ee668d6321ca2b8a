#include "SpeechTestSupport.h"

#include "mainscreen/StartUpEnvironment.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

using namespace speechtest;
using peers::Answer;

namespace {

struct RoadFixture {
    mainscreentest::StartUpEnvironment env;
    PlatformPeer peer;
    std::shared_ptr<LumorandeViewController> controller { env.buildController() };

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
    f.controller->speech.TTSLang = "German";
    lumorandeGlobals().voiceName = "Katrin";
    f.controller->speech.TTSSpeed = "55";
    const std::string text = std::string(2000, 'a') + " zweiter Teil";
    f.controller->makeRemoteTTS_lang(text, std::string("EnglishUs"));
    ASSERT_TRUE(runUntil([&] { return f.ttsPayloads().size() == 2; }));
    auto payloads = f.ttsPayloads();
    EXPECT_EQ(payloads[0], "c42|\\language=German  \\voice=Katrin \\speed=55 " + std::string(2000, 'a') + " ");
    EXPECT_EQ(payloads[1], "c42|\\language=German  \\voice=Katrin \\speed=55  zweiter Teil ") << "the second part starts with the space";
    ASSERT_TRUE(runUntil([&] { return f.controller->speech.urlSecondTTSPart.has_value(); }));
    EXPECT_EQ(f.controller->speech.urlFirstTTSPart->absoluteString(), f.peer.soundURL("one.mp3"));
    EXPECT_EQ(f.controller->speech.nTTSpart, 1);
    EXPECT_FALSE(f.env.logged(std::string(50, 'a'))) << "the document's text is not logged";
}

TEST(ReadAloudRoad, EmptyTextAndForeignSoundHostsSendOrPlayNothing)
{
    RoadFixture f;
    f.controller->makeRemoteTTS_lang("", std::nullopt);
    EXPECT_EQ(f.peer.server.requestCount(), 0u);

    f.peer.setTTSAnswer(Answer::text("1|||http://elsewhere.test/evil.mp3"));
    f.controller->makeRemoteTTS_lang("short", std::nullopt);
    ASSERT_TRUE(runUntil([&] { return f.ttsPayloads().size() == 1; }));
    f.env.time.advance(0.1);
    EXPECT_TRUE(runUntil([&] { return f.env.logged("not on its own host"); }));
    EXPECT_FALSE(f.controller->speech.urlFirstTTSPart.has_value());
}

TEST(MP3Export, TheSoundIsDownloadedToTheTitledFileInTheDocumentsFolder)
{
    RoadFixture f;
    f.peer.server.route("/sounds/one.mp3", Answer::text("ID3 fake mp3 bytes", "audio/mpeg"));
    ASSERT_TRUE(f.controller->editor.scribelContentTextView && f.controller->editor.scribelTitle);
    f.controller->editor.scribelContentTextView->setText("Read me");
    f.controller->editor.scribelTitle->setText("../Notes/Today");
    EXPECT_TRUE(f.controller->respondsToSelector("requestFinished:"));
    EXPECT_TRUE(f.controller->respondsToSelector("requestFailed:"));
    EXPECT_FALSE(f.controller->respondsToSelector("requestStarted:"));

    f.controller->exportMP3file(false);
    const std::string expected = platform::Folders::documents() + "/..-Notes-Today.mp3";
    ASSERT_TRUE(runUntil([&] { return platform::FileManager::fileExists(expected) && f.controller->speech.downloadMP3Request == nullptr; }));
    EXPECT_FALSE(f.controller->speech.isGeneratingMP3);
    EXPECT_EQ(f.ttsPayloads().size(), 1u) << "an export is never split";
}
