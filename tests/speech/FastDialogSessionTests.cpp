/*
 * Drives FastDialogSession against DialogPeer and checks the codes its listener receives. A
 * session's exchange sends an id step, a language step, the upload and the result step, and ends
 * in one report. For a reply with sound, that report has code 10 and the sound URL as its text. A
 * later startDownloadingSoundFile for that URL ends in a second report carrying the reply text and
 * the sound bytes. Reports records each callback together with the session's replyText and
 * isInProgress as they are inside the callback.
 */
#include "DialogPeer.h"

#include "speech/FastDialogSession.h"

#include "platform/ui/AlertView.h"

#include <gtest/gtest.h>

using namespace speechtest;

namespace {

// The callback captures session state at report time. inProgress starts true, so a report that
// never sets it cannot pass EXPECT_FALSE.
struct Reports : FastDialogSessionListener {
    void fastDialogSession_completedWithCode_text_audioData(
        FastDialogSession& session, int code, const std::optional<std::string>& text, const platform::Data& audioData) override
    {
        codes.push_back(code);
        texts.push_back(text);
        audio = audioData;
        replyText = session.replyText();
        inProgress = session.isInProgress();
    }
    std::vector<int> codes;
    std::vector<std::optional<std::string>> texts;
    platform::Data audio;
    std::string replyText;
    bool inProgress { true };
};

}

TEST(FastDialogSession, UploadsTheRecordingFetchesTheReplyAndDownloadsItsSound)
{
    DialogPeer peer;
    auto session = FastDialogSession::create();
    auto reports = std::make_shared<Reports>();
    // Five bytes with an embedded zero. The upload body is the header "c42&es-es&5*" (12 bytes)
    // plus these 5 bytes unchanged, so 17 bytes in all. The expected string is given an explicit
    // length so that its zero byte is kept.
    session->startSession_format_delegate(platform::Data { 's', 'p', 'x', 0, '*' }, 0, reports);
    ASSERT_TRUE(runUntil([&] { return !reports->codes.empty(); }));
    EXPECT_EQ(reports->codes[0], 10);
    EXPECT_EQ(reports->texts[0], peer.server.url("/sounds/reply.mp3"));
    EXPECT_EQ(reports->replyText, "Hola");
    EXPECT_FALSE(reports->inProgress);
    const auto requests = peer.server.requests();
    // Four requests by the first report: the id step, the language step, the upload and the result
    // step.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[2].path(), kServlet);
    EXPECT_EQ(requests[2].body, std::string("c42&es-es&5*spx\0*", 17)) << "the header, then the recording as it is";

    // The download reports code 0 with "Hola" and the MP3 bytes, and clears replyText, as the
    // checks below show.
    session->startDownloadingSoundFile(*reports->texts[0]);
    ASSERT_TRUE(runUntil([&] { return reports->codes.size() == 2; }));
    EXPECT_EQ(reports->codes[1], 0);
    EXPECT_EQ(reports->texts[1], "Hola");
    EXPECT_EQ(reports->audio, (platform::Data { 'I', 'D', '3', '-', 'a', 'n', 'd', '-', 'f', 'r', 'a', 'm', 'e', 's' }));
    EXPECT_EQ(session->replyText(), "") << "the reply goes with its sound";
    EXPECT_EQ(
        peer.paths(), (std::vector<std::string> { "9627500482794", "3523538974664", kServlet, "2681105102274", "/sounds/reply.mp3" }));
}

TEST(FastDialogSession, EachStepReportsItsOwnFailure)
{
    struct Case {
        const char* name;
        peers::Answer upload, result, sound;
        // Each case expects either one code, or 10 followed by the download's code.
        std::vector<int> codes; // the session's, then the download's
    };
    const auto ok = peers::Answer::text("OK");
    const auto sound = peers::Answer::text("mp3", "audio/mpeg");
    std::vector<Case> cases {
        { "the upload is refused", peers::Answer::statusOnly(500), ok, sound, { 2 } },
        { "the upload breaks off", peers::Answer::rawBytes("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab"), ok, sound, { 3 } },
        { "the result is refused", ok, peers::Answer::statusOnly(503), sound, { 5 } },
        { "not recognised", ok, peers::Answer::text("not recognized"), sound, { 0 } },
        { "an unexpected reply counts as not recognised", ok, peers::Answer::text("what?"), sound, { 0 } },
        { "the sound is missing", ok, peers::Answer::text(""), peers::Answer::statusOnly(404), { 10, 7 } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogPeer peer;
        // This case's result must name the sound URL of this very peer, and that URL only exists
        // once the peer and its port do. So the case's placeholder answer is replaced here.
        if (std::string(c.name) == "the sound is missing")
            c.result = peers::Answer::text("Hola|||" + peer.server.url("/sounds/reply.mp3"));
        peer.answers(c.upload, c.result, c.sound);
        auto session = FastDialogSession::create();
        auto reports = std::make_shared<Reports>();
        session->startSession_format_delegate(platform::Data { 1, 2, 3 }, 0, reports);
        ASSERT_TRUE(runUntil([&] { return !reports->codes.empty(); }));
        // Only code 10 carries a URL, so the download step runs only in that case.
        if (reports->codes[0] == 10) {
            session->startDownloadingSoundFile(*reports->texts[0]);
            ASSERT_TRUE(runUntil([&] { return reports->codes.size() == 2; }));
        }
        EXPECT_EQ(reports->codes, c.codes);
        EXPECT_FALSE(reports->inProgress);
        // When the last report is anything but code 10, its text must be empty.
        if (reports->codes.back() != 10) {
            EXPECT_FALSE(reports->texts.back()) << "no text with a failure or no reply";
        }
        // The server error alert of a broken exchange is dismissed for the next case.
        for (auto& alert : platform::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
    }
}

TEST(FastDialogSession, ACancelDuringTheUploadReportsMinusOne)
{
    DialogPeer peer;
    auto stalled = peers::Answer::text("OK");
    // A stalled answer holds back the upload's response, so the session is still busy when cancel
    // is called.
    stalled.cut = peers::Answer::Cut::Stall;
    peer.answers(stalled, peers::Answer::text("x"), peers::Answer::text("y"));
    auto session = FastDialogSession::create();
    auto reports = std::make_shared<Reports>();
    session->startSession_format_delegate(platform::Data { 1 }, 0, reports);
    // The third request is the upload, so the session is cancelled while it is waiting on the
    // stall.
    ASSERT_TRUE(runUntil([&] { return peer.server.requests().size() == 3; }));
    session->cancel();
    // No runUntil is needed: cancel delivers its -1 report before it returns.
    EXPECT_EQ(reports->codes, std::vector<int> { -1 });
    // The held response is let go before the peer is destroyed.
    peer.server.releaseStalls();
}
