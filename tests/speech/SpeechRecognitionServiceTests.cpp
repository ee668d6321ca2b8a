/*
 * Tests the local speech-recognition service end to end. A fixture starts the service and has it
 * speak a known sentence, which is encoded as a Speex recording; the recognised words are checked
 * against that sentence by word overlap. The first test also drives the message page and the
 * upload servlet directly with silent, broken, foreign-language and well-formed uploads, and
 * checks each upload status and the result that follows. It then confirms that the application's
 * own session still recognises. The second test runs a Recognizer on two threads to show that a
 * short recording decodes while a long one is still decoding, and that the model is loaded only
 * once.
 */
#include "LocalSpeechServiceSupport.h"
#include "SpokenSentence.h"

#include "speech/ASRSession.h"
#include "speechservice/RecognitionModels.h"
#include "speechservice/Recognizer.h"
#include "speechservice/SpeexUpload.h"

#include <gtest/gtest.h>

#include <future>

using namespace speechtest;

namespace {

// The token that closes every framed message sent below; the guard tests' speech request ends with
// the same text.
constexpr const char* kRecognitionTrailer = "83b91c07fa462";

// Collects every completion the session reports, in arrival order; recognise uses only the first
// report.
struct Recognition : ASRSessionListener {
    void asrSession_recognitionCompletedWithStatus_andText(ASRSession&, int status, const std::string& text) override
    {
        reports.push_back({ status, text });
    }
    std::vector<Report> reports;
};

// The recording recognised through the application's own session, as push-to-talk sends it.
Report recognise(const platform::Data& recording)
{
    auto session = ASRSession::create();
    auto listener = std::make_shared<Recognition>();
    session->recognizeAudioData_delegate(recording, listener);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // after a timeout the caller still gets a Report.
    EXPECT_TRUE(runUntil([&] { return !listener->reports.empty(); }, 60));
    // Status -99 with "no report" marks a session that never answered, so the caller's status
    // check fails with readable text instead of indexing an empty vector.
    return listener->reports.empty() ? Report { -99, "no report" } : listener->reports[0];
}

}

// One start of the service loads the English model once for all of these.
TEST(SpeechRecognitionService, RecognisesWhatItSpokeAndAnswersBadUploadsWithoutStopping)
{
    LocalServiceFixture f;
    const std::string host = f.start();
    ASSERT_FALSE(host.empty());
    const std::vector<std::int16_t> sentence = spokenBy(host);
    // More than 8000 samples rules out an empty or near-empty synthesis before any recognition is
    // tried.
    ASSERT_GT(sentence.size(), 8000u) << "the service spoke the sentence";
    const platform::Data recording = speexRecording(sentence);
    ASSERT_FALSE(recording.empty());

    Report heard = recognise(recording);
    ASSERT_EQ(heard.status, 0) << heard.text;
    // An overlap of at least 0.6 allows some misheard words instead of demanding an exact
    // transcript.
    EXPECT_GE(wordOverlap(kSpokenSentence, heard.text), 0.6) << "heard: " << heard.text;

    // Uploads as another client could send them, each on a fresh connection id with its
    // language set; the result that follows each upload.
    const std::string page = "http://" + host + "/47c2d9a0e13b58.html";
    // framed("X", "P") yields "_X_P_<trailer>_", the shape that parseMessage in the support header
    // splits into code, payload and trailer.
    auto framed
        = [](const std::string& code, const std::string& payload) { return "_" + code + "_" + payload + "_" + kRecognitionTrailer + "_"; };
    auto bytes = [](const platform::Data& data) { return std::string(data.begin(), data.end()); };
    // The whole recording as a byte string, so that cases can cut it short or put bytes in front
    // of it.
    const std::string speech = bytes(recording);
    const struct {
        const char* name;
        std::string language;
        std::string audio;
        int uploadStatus;
        const char* result; // nullptr: the words of the sentence
    } cases[] = {
        { "silence", "es-es-midp", bytes(speexRecording(std::vector<std::int16_t>(16000, 0))), 200, "Not Recognized" },
        { "a click", "es-es-midp", bytes(speexRecording(tone(400))), 200, "Not Recognized" },
        { "cut off inside a frame", "es-es-midp", speech.substr(0, speech.size() / 2 + 3), 400, "Not Recognized" },
        { "not Speex", "es-es-midp", "RIFF....WAVEfmt a recording of another kind", 400, "Not Recognized" },
        { "a frame of no bytes", "es-es-midp", std::string(1, '\0') + speech, 400, "Not Recognized" },
        { "another language", "fr-fr", speech, 200, "Not Recognized" },
        { "English asked for by name", "en-US", speech, 200, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new connection id; the answer body begins with the id, followed
        // by "|||".
        auto idAnswer = LocalServiceFixture::exchange(page, "POST", framed("9627500482794", "QRV83"));
        ASSERT_EQ(idAnswer.status, 200);
        // If the body has no "|||", find gives npos and substr keeps the whole body as the id.
        const std::string id = idAnswer.body.substr(0, idAnswer.body.find("|||"));
        // The language message carries the payload "id|language"; it must succeed before the
        // upload is made.
        ASSERT_EQ(LocalServiceFixture::exchange(page, "POST", framed("3523538974664", id + "|" + c.language)).status, 200);
        std::string servlet = "http://" + host;
        servlet += "/RecServer/servlet/recservlet?name=" + id + "&type=spx";
        // The servlet body is the audio's byte count, then "*", then the bytes; a 1200-byte upload
        // is sent as "1200*" followed by those 1200 bytes.
        auto upload = LocalServiceFixture::exchange(servlet, "POST", std::to_string(c.audio.size()) + "*" + c.audio);
        EXPECT_EQ(upload.status, c.uploadStatus) << upload.body;
        // The result is asked for with "A" before the id, and every case expects 200 here,
        // including those whose upload got 400.
        auto result = LocalServiceFixture::exchange(page, "POST", framed("7152346476278", "A" + id));
        EXPECT_EQ(result.status, 200);
        if (c.result) {
            EXPECT_EQ(result.body, c.result);
            continue;
        }
        // The body is parsed the same way the application's session parses it; ASSERT stops this
        // case when no words can be read.
        auto words = ASRSession::recognisedText(result.body);
        ASSERT_TRUE(words) << result.body;
        EXPECT_GE(wordOverlap(kSpokenSentence, *words), 0.6) << *words;
        // A second request for the same id must get "Not Recognized".
        EXPECT_EQ(LocalServiceFixture::exchange(page, "POST", framed("7152346476278", "A" + id)).body, "Not Recognized")
            << "a recording's words are answered once";
    }

    // After all of that the service still hears the application's own sessions.
    heard = recognise(recording);
    EXPECT_EQ(heard.status, 0) << heard.text;
    EXPECT_GE(wordOverlap(kSpokenSentence, heard.text), 0.6) << "heard: " << heard.text;
}

// Each admitted recording decodes on a decoder of its own: a short one does not wait for a
// long one's decoding (a minute's recording takes a minute or more), and both are heard.
TEST(SpeechRecognitionService, ARecordingDoesNotWaitForAnotherOnesDecoding)
{
    LocalServiceFixture f;
    const std::string host = f.start();
    ASSERT_FALSE(host.empty());
    // Decoding the service's own Speex recording yields samples in the form the Recognizer takes,
    // so the long recording is built from real speech.
    auto sentence = speechservice::decodeSpeexUpload([&] {
        const platform::Data recording = speexRecording(spokenBy(host));
        return std::string(recording.begin(), recording.end());
    }());
    ASSERT_TRUE(sentence.ok());
    std::vector<std::int16_t> longRecording;
    // Whole copies of the sentence are appended until there are at least 45 ×
    // kRecognitionSampleRate samples (45 seconds of audio); the last copy can carry it past that.
    while (longRecording.size() < 45 * std::size_t(speechservice::kRecognitionSampleRate))
        longRecording.insert(longRecording.end(), sentence.value().begin(), sentence.value().end());

    speechservice::Recognizer recognizer(speechservice::findRecognitionModels("/usr/share/pocketsphinx/model"));
    ASSERT_EQ(recognizer.languageFor(speechservice::Recognizer::kApplicationProfile), "en-us");
    // launch::async runs the decode on its own thread; the lambda captures by reference, which
    // holds because both futures are read before recognizer and longRecording go out of scope.
    std::future<speechservice::Recognizer::Answer> first = std::async(
        std::launch::async, [&] { return recognizer.recognize(speechservice::Recognizer::kApplicationProfile, longRecording); });
    // The second decode starts only after one decode is reported active, so it surely overlaps the
    // long one.
    ASSERT_TRUE(runUntil([&] { return recognizer.decoding() == 1; }, 120)) << "the long recording is being decoded";
    std::future<speechservice::Recognizer::Answer> second = std::async(
        std::launch::async, [&] { return recognizer.recognize(speechservice::Recognizer::kApplicationProfile, sentence.value()); });
    // A count of 2 shows that both decodes run at once, not that the second waits in a queue.
    EXPECT_TRUE(runUntil([&] { return recognizer.decoding() == 2; }, 120)) << "the short one decodes beside it";
    // The short result is read first; first.get() afterwards still blocks until the long decode
    // ends.
    const auto heard = second.get();
    EXPECT_EQ(heard.outcome, speechservice::Recognizer::Outcome::Recognised);
    EXPECT_GE(wordOverlap(kSpokenSentence, heard.text), 0.6) << "heard: " << heard.text;
    EXPECT_EQ(first.get().outcome, speechservice::Recognizer::Outcome::Recognised);
    EXPECT_EQ(recognizer.loads(), 1u) << "one model, loaded once";
}
