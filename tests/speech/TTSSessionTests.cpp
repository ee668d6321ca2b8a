/*
 * Drives the speech sessions against a local platform peer that records each request's body and
 * leading code and can be told how to answer or stall. The Fixture captures log lines and owns one
 * peer, one text-to-speech session and one listener; its convert starts a conversion and waits for
 * a new report. The first session's preparation is held process-wide in SessionBase, so later
 * sessions skip it until a failure or cancel clears it. The tests cover the request order, renewal
 * of a refused id, how reply shapes become the id and sound URL, failures with their step status,
 * cancelling mid-fetch, the recognition upload timeout under a virtual clock, and which sound URLs
 * are accepted.
 */
#include "SpeechTestSupport.h"

#include "speech/ASRSession.h"
#include "speech/SpeechPlatform.h"
#include "speech/TTSSession.h"

#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace speechtest;
using peers::Answer;

namespace {

struct Fixture {
    Fixture()
    {
        // The lambda captures this, so the destructor installs an empty sink; otherwise a later
        // log line would be written into the destroyed vector.
        platform::setLogSink([this](std::string_view line) { log.emplace_back(line); });
    }
    ~Fixture() { platform::setLogSink({}); }

    // Counting reports before starting keeps a report from an earlier conversion on the same
    // listener from being taken for this one; if none arrives, the failed expectation is recorded
    // and a status-99 placeholder is returned so the caller's comparison fails instead of reading
    // an empty list.
    Report convert(const std::string& text, int format = 0)
    {
        std::size_t before = listener->reports.size();
        session->startConvertingText_format_delegate(text, format, listener);
        EXPECT_TRUE(runUntil([&] { return listener->reports.size() > before; }));
        return listener->reports.size() > before ? listener->reports.back() : Report { 99, "no report" };
    }

    // Declared before session and listener, so the peer is built first and destroyed last.
    PlatformPeer peer;
    std::shared_ptr<TTSSession> session { TTSSession::create() };
    std::shared_ptr<Listener> listener { std::make_shared<Listener>() };
    std::vector<std::string> log;
};

}

// The first conversion sends three requests: the id request, a language request carrying the
// peer's id c42, then the text joined to the id by a bar.
TEST(TTSSession, FirstConversionPreparesThePlatformSessionOnceAndLaterOnesSendOnlyTheText)
{
    Fixture f;
    EXPECT_EQ(f.convert("Hello_there | world"), (Report { 0, f.peer.soundURL("one.mp3") }));
    EXPECT_FALSE(f.listener->inProgressAtReport) << "inProgress is cleared before the report";
    EXPECT_EQ(f.peer.bodies(),
        (std::vector<std::string> {
            "_9627500482794_QRV83_83b91c07fa462_",
            "_3523538974664_c42|es-es-midp_83b91c07fa462_",
            "_7972882937251_c42|Hello_there | world_83b91c07fa462_",
        }))
        << "nothing in the payload is escaped";
    EXPECT_EQ(SessionBase::connectionId(), "c42");

    // A second session finds the process-wide id still set and sends only its text request, whose
    // code differs from the format-0 one.
    auto second = TTSSession::create();
    auto listener = std::make_shared<Listener>();
    second->startConvertingText_format_delegate("again", 1, listener);
    ASSERT_TRUE(runUntil([&] { return !listener->reports.empty(); }));
    EXPECT_EQ(f.peer.codes(), (std::vector<std::string> { "9627500482794", "3523538974664", "7972882937251", "7292358627517" }));
    EXPECT_EQ(f.peer.bodies().back(), "_7292358627517_c42|again_83b91c07fa462_");
}

// After a 403 on the text request the session fetches a new id, repeats the language step and
// sends the text once more; the peer still refuses, so status 2 is reported.
TEST(TTSSession, AConnectionIdThePlatformRefusesIsRenewedOnce)
{
    Fixture f;
    EXPECT_EQ(f.convert("first").status, 0);
    f.peer.setTTSAnswer(Answer::statusOnly(403));
    f.peer.setConnectionIdAnswer(Answer::text("c43|||ok"));
    EXPECT_EQ(f.convert("second").status, 2) << "a second refusal is reported";
    // The first conversion's three codes, the refused text request with c42, then id, language and
    // text again, the last carrying c43.
    EXPECT_EQ(f.peer.codes(),
        (std::vector<std::string> {
            "9627500482794", "3523538974664", "7972882937251", "7972882937251", "9627500482794", "3523538974664", "7972882937251" }));
    EXPECT_EQ(f.peer.bodies().back(), "_7972882937251_c43|second_83b91c07fa462_");
}

TEST(TTSSession, ReplyShapesGiveTheConnectionIdAndTheSoundURL)
{
    struct Case {
        std::string connectionReply;
        std::string ttsReply;
        std::string expectedMessage;
        Report expected;
    };
    // The id is everything before the first separator, even when empty; the sound URL is
    // everything after the text reply's first separator, so a later separator stays in it, and a
    // reply without one fails at step 2.
    const std::vector<Case> cases {
        { "abc|||rest", "5|||http://h/a.mp3", "_7972882937251_abc|T_83b91c07fa462_", { 0, "http://h/a.mp3" } },
        { "|||", "5|||http://h/a.mp3", "_7972882937251_|T_83b91c07fa462_", { 0, "http://h/a.mp3" } },
        { "abc|||", "5|||http://h/a.mp3|||x", "_7972882937251_abc|T_83b91c07fa462_", { 0, "http://h/a.mp3|||x" } },
        { "abc|||", "no separator", "_7972882937251_abc|T_83b91c07fa462_",
            { 2, "wrong format of sound file url response from the server" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connectionReply + " / " + c.ttsReply);
        // A fresh fixture per case, so each case fetches its own id.
        Fixture f;
        f.peer.setConnectionIdAnswer(Answer::text(c.connectionReply));
        f.peer.setTTSAnswer(Answer::text(c.ttsReply));
        EXPECT_EQ(f.convert("T"), c.expected);
        EXPECT_EQ(f.peer.bodies().back(), c.expectedMessage);
    }
}

TEST(TTSSession, FailuresReachTheListenerWithTheirStep)
{
    {
        Fixture f;
        // A non-200 status fails the step even when the body has the right shape.
        f.peer.setTTSAnswer(Answer::statusOnly(503, "busy|||http://h/a.mp3"));
        EXPECT_EQ(f.convert("T"), (Report { 2, "unable to get sound file URL: got HTTP 503 code" }));
    }
    {
        Fixture f;
        f.peer.setConnectionIdAnswer(Answer::text("no id here"));
        EXPECT_EQ(f.convert("T"), (Report { 1, "invalid format of the connection ID response" }));
        // A malformed id leaves the process unprepared and stops before the language request, so
        // only one request reaches the peer.
        EXPECT_FALSE(SessionBase::isSessionPrepared());
        EXPECT_EQ(f.peer.codes().size(), 1u) << "no language step without an id";
    }
    {
        Fixture f;
        // The separator and a valid URL sit past the platform's reply cap.
        f.peer.setTTSAnswer(Answer::text(std::string(SpeechPlatform::kMaxReplyBytes + 10, 'x') + "|||http://h/a.mp3"));
        Report report = f.convert("T");
        EXPECT_EQ(report.status, 2) << "an over-long reply fails the step instead of being kept";
    }
}

TEST(TTSSession, ARefusedConnectionShowsTheServerErrorAlertAndReportsAPreparationError)
{
    Fixture f;
    int port = f.peer.server.port();
    // With the server stopped and the speech host pointed at its old port, the id request cannot
    // connect.
    f.peer.server.stop();
    platform::Settings::set("speech.host", "127.0.0.1:" + std::to_string(port));
    Report report = f.convert("T");
    EXPECT_EQ(report.status, 1);
    EXPECT_EQ(report.text.rfind("Unable to get a connection id: ", 0), 0u) << report.text;
    auto alerts = platform::AlertView::visibleAlerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back()->title(), "Server error");
    EXPECT_EQ(alerts.back()->buttonTitleAtIndex(0), "OK");
    // Each alert is dismissed with its first button, without animation.
    for (auto& alert : alerts)
        alert->dismissWithClickedButtonIndex(0, false);
}

TEST(TTSSession, CancelWhileFetchingTheConnectionIdReportsCancelAndLeavesTheProcessUnprepared)
{
    Fixture f;
    // The id reply is held until released, so the session is still waiting when it is cancelled.
    f.peer.setConnectionIdAnswer([] {
        Answer answer = Answer::text("late|||");
        answer.cut = Answer::Cut::Stall;
        return answer;
    }());
    f.session->startConvertingText_format_delegate("T", 0, f.listener);
    // Waiting for exactly one request makes the cancel land during the id fetch.
    ASSERT_TRUE(runUntil([&] { return f.peer.server.requestCount() == 1; }));
    f.session->cancelTTS();
    // The stalled reply arrives only after the cancel; the checks show it adds no second report
    // and does not prepare the session.
    f.peer.server.releaseStalls();
    ASSERT_EQ(f.listener->reports, (std::vector<Report> { { -1, "_cancel" } }));
    EXPECT_FALSE(SessionBase::isSessionPrepared());
    EXPECT_TRUE(f.session->isCanceled());

    // A cancel with nothing open does nothing; the next conversion starts over.
    f.session->cancel();
    EXPECT_EQ(f.listener->reports.size(), 1u);
    // The new id being kept shows the cancelled fetch's late id was not.
    f.peer.setConnectionIdAnswer(Answer::text("fresh|||"));
    EXPECT_EQ(f.convert("T").status, 0);
    EXPECT_EQ(SessionBase::connectionId(), "fresh");
}

// The platform recognises a recording while its upload waits for the answer: the upload
// waits the usual minute and three times the recording's length on top (a minute's
// recording took almost two on a loaded machine), then fails as timed out.
TEST(ASRSession, TheUploadWaitsForTheRecognitionInProportionToTheRecording)
{
    // Records every completion so the test can see that nothing arrives before the timeout and
    // exactly one report after it.
    struct Recognition : ASRSessionListener {
        void asrSession_recognitionCompletedWithStatus_andText(ASRSession&, int status, const std::string& text) override
        {
            reports.push_back({ status, text });
        }
        std::vector<Report> reports;
    };
    // At 50 frames a second, 50 frames are one second and 3000 one minute, giving timeouts of 60 +
    // 3 = 63 s and 60 + 180 = 240 s.
    for (const std::size_t frames : { std::size_t(50), std::size_t(3000) }) {
        const double seconds = double(frames) / 50;
        SCOPED_TRACE(std::to_string(seconds) + " s");
        testsupport::VirtualTime time;
        PlatformPeer peer;
        platform::Settings::set("speech.recognition_host", "127.0.0.1:" + std::to_string(peer.server.port()));
        Answer thinking = Answer::text("OK");
        thinking.cut = Answer::Cut::Stall;
        // The recognition path's reply stalls, so the upload can end only by timing out.
        peer.server.route("/RecServer/servlet/recservlet", thinking);
        // Speex frames as the encoder writes them: a length byte, then that many bytes.
        platform::Data recording;
        // Each frame is three bytes: the length 2, then two payload bytes.
        for (std::size_t frame = 0; frame < frames; ++frame)
            recording.insert(recording.end(), { 2, 0x1e, 0x9d });
        EXPECT_DOUBLE_EQ(ASRSession::uploadTimeout(recording), 60 + 3 * seconds);

        auto session = ASRSession::create();
        auto listener = std::make_shared<Recognition>();
        session->recognizeAudioData_delegate(recording, listener);
        ASSERT_TRUE(runUntil([&] {
            for (const auto& request : peer.server.requests()) {
                if (request.path() == "/RecServer/servlet/recservlet")
                    return true;
            }
            return false;
        }));
        // One second before the timeout nothing is reported; advancing two more seconds passes it
        // and status 4 arrives.
        time.advance(60 + 3 * seconds - 1);
        // The streamed message is evaluated only when the expectation fails, that is when a report
        // exists, so front() is never taken on an empty list.
        EXPECT_TRUE(listener->reports.empty()) << listener->reports.front().text;
        time.advance(2);
        ASSERT_EQ(listener->reports.size(), 1u);
        EXPECT_EQ(listener->reports[0].status, 4) << listener->reports[0].text;
        // Stalls are released and the host setting removed so the next iteration starts with
        // neither.
        peer.server.releaseStalls();
        platform::Settings::remove("speech.recognition_host");
    }
}

TEST(SpeechPlatform, SoundURLsAreAcceptedOnlyOverHTTPFromThePlatformsHost)
{
    PlatformPeer peer;
    platform::Settings::set("speech.sound_host", "cdn.speech.test");
    struct Case {
        std::string text;
        bool accepted;
    };
    const std::vector<Case> cases {
        { peer.soundURL("a.mp3"), true },
        { "https://127.0.0.1/other.mp3", true },
        { "http://cdn.speech.test/a b.mp3", true },
        { "file:///etc/passwd", false },
        { "ftp://127.0.0.1/a.mp3", false },
        { "http://elsewhere.test/a.mp3", false },
        { "http://127.0.0.1.elsewhere.test/a.mp3", false },
        { "not a url", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpeechPlatform::acceptedSoundURL(c.text).has_value(), c.accepted) << c.text;
    platform::Settings::remove("speech.sound_host");
}
