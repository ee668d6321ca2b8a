// The download of one body into memory: what each kind of ending gives to the two kinds of
// completion, and that a dropped download never completes. Answers come from a loopback
// server.

#include "utilities/BodyDownload.h"

#include "peers/OriginServer.h"
#include "platform/net/NetErrors.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Default cache policy with a 5 s timeout for every request in these tests.
net::URLRequest requestFor(const std::string& address)
{
    return net::URLRequest(*net::URL::parse(address), net::URLRequestCachePolicy::UseProtocolCachePolicy, 5);
}

}

// Each route is loaded with a 32-byte limit. The completion gets a body only for a complete 2xx
// answer that has bytes in it: an empty 200, a refusal, an oversized answer and a cut answer all
// give nullopt.
TEST(BodyDownload, EachEndingGivesTheBodyOnlyForAWhole2xxAnswer)
{
    peers::OriginServer server;
    server.route("/ok", peers::Answer::text("hello"));
    server.route("/empty", peers::Answer::text(""));
    server.route("/refused", peers::Answer::statusOnly(403, "no, because"));
    server.route("/long", peers::Answer::text(std::string(64, 'x')));
    peers::Answer cut = peers::Answer::text("half of it");
    // The server closes the connection after 4 bytes of "half of it", so the body is incomplete
    // although the status was 200.
    cut.cut = peers::Answer::Cut::Close;
    cut.cutAfter = 4;
    server.route("/cut", cut);
    struct Case {
        const char* path;
        std::optional<std::string> body;
        int status;
        std::string refusal;
    };
    const Case cases[] = {
        { "/ok", "hello", 200, "" },
        { "/empty", std::nullopt, 200, "" },
        { "/refused", std::nullopt, 403, "no, because" },
        // A declared length past the limit ends the load before its response is taken.
        { "/long", std::nullopt, 0, "" },
        { "/cut", std::nullopt, 200, "" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path);
        // The outer optional tells whether the completion ran, and the inner one holds the body it
        // got.
        std::optional<std::optional<std::string>> ended;
        std::shared_ptr<BodyDownload> download;
        int status = 0;
        std::string refusal;
        // The completion reads status and refusal through download. This works because the
        // completion runs from the run loop inside runUntil, after start has returned and the
        // pointer has been assigned.
        download = BodyDownload::start(requestFor(server.url(test.path)), 32, [&](std::optional<Data> body) {
            ended = body ? std::optional<std::string>(std::string(body->begin(), body->end())) : std::nullopt;
            status = download->status();
            refusal = std::string(download->refusal().begin(), download->refusal().end());
        });
        ASSERT_TRUE(download);
        ASSERT_TRUE(testsupport::runUntil([&] { return ended.has_value(); }));
        EXPECT_EQ(*ended, test.body);
        EXPECT_EQ(status, test.status);
        // The refusal text is compared only for answers that have a status other than 200.
        if (test.status != 200 && test.status != 0) {
            EXPECT_EQ(refusal, test.refusal);
        }
        // Once it has completed, the download no longer reports itself as running.
        EXPECT_FALSE(download->isRunning());
    }
}

// fetch hands over response, body and error together, so a 500 keeps its body. Too long an answer,
// or no connection, gives an error code and no response.
TEST(BodyDownload, FetchGivesTheWholeEndingWhateverTheStatus)
{
    peers::OriginServer server;
    server.route("/refused", peers::Answer::statusOnly(500, "{\"error\":\"busy\"}"));
    server.route("/long", peers::Answer::text(std::string(64, 'x')));
    struct Case {
        std::string address;
        std::optional<int> status;
        std::string body;
        std::optional<long> error;
    };
    // Port 1 on loopback has no listener, so the connection is refused.
    const Case cases[] = {
        { server.url("/refused"), 500, "{\"error\":\"busy\"}", std::nullopt },
        { server.url("/long"), std::nullopt, "", net::URLErrorDataLengthExceedsMaximum },
        { "http://127.0.0.1:1/closed", std::nullopt, "", net::URLErrorCannotConnectToHost },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.address);
        std::optional<BodyDownload::Answer> ended;
        auto download = BodyDownload::fetch(requestFor(test.address), 32, [&](BodyDownload::Answer& answer) { ended = std::move(answer); });
        ASSERT_TRUE(download);
        ASSERT_TRUE(testsupport::runUntil([&] { return ended.has_value(); }));
        EXPECT_EQ(ended->response ? std::optional(ended->response->statusCode()) : std::nullopt, test.status);
        // The body is compared only when no error is expected.
        if (!test.error) {
            EXPECT_EQ(std::string(ended->body.begin(), ended->body.end()), test.body);
        }
        EXPECT_EQ(ended->error ? std::optional(ended->error->code()) : std::nullopt, test.error);
    }
}

// The body stalls after 2 bytes. The download is dropped while stalled, then the stall is
// released, and the run loop turns about 0.5 s, during which the completion must not run.
TEST(BodyDownload, ADroppedOrUnloadableDownloadNeverCompletes)
{
    peers::OriginServer server;
    peers::Answer stalled = peers::Answer::text("slow body");
    stalled.cut = peers::Answer::Cut::Stall;
    stalled.cutAfter = 2;
    server.route("/slow", stalled);
    bool completed = false;
    auto download = BodyDownload::start(requestFor(server.url("/slow")), 1024, [&](std::optional<Data>) { completed = true; });
    ASSERT_TRUE(download);
    ASSERT_TRUE(testsupport::runUntil([&] { return server.requestCount() == 1; }));
    download.reset();
    server.releaseStalls();
    for (int turn = 0; turn < 10; ++turn)
        RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
    EXPECT_FALSE(completed);

    // An ftp address cannot be loaded, so start returns null and never calls the completion.
    EXPECT_FALSE(BodyDownload::start(requestFor("ftp://127.0.0.1/file"), 1024, [&](std::optional<Data>) { completed = true; }));
    EXPECT_FALSE(completed);
}

TEST(BodyDownload, ABodyThatTricklesInEndsAtTheOverallTimeOut)
{
    // Virtual time lets the 180 s limit pass in seconds. Each step advances the clock by 1 s and
    // lets about 50 ms of real traffic through.
    testsupport::VirtualTime time;
    peers::OriginServer server;
    // A byte every 20 ms (the answer's head too): far more often than the minute without
    // progress that fails a load, and 80 s of real time for the whole body.
    peers::Answer trickle = peers::Answer::text(std::string(4096, 'x'));
    trickle.pieceSize = 1;
    trickle.pauseMs = 20;
    server.route("/trickle", trickle);
    net::URLRequest request = requestFor(server.url("/trickle"));
    request.setTimeoutInterval(60);
    // For a 60 s timeout interval, the overall limit is 180 s.
    const double overall = BodyDownload::overallTimeoutFor(request);
    EXPECT_EQ(overall, 180);

    std::optional<BodyDownload::Answer> ended;
    auto download = BodyDownload::fetch(request, 1 << 20, [&](BodyDownload::Answer& answer) { ended = answer; });
    ASSERT_TRUE(download);
    ASSERT_TRUE(testsupport::runUntil([&] { return server.requestCount() == 1; }));
    double waited = 0;
    // The 30 s beyond the limit leaves room for the time-out to be noticed; the loop stops as soon
    // as the answer arrives.
    while (!ended && waited < overall + 30) {
        time.advance(1);
        waited += 1;
        // Long enough for a byte or two to come, so the time-out without progress never fires.
        testsupport::runUntil([] { return false; }, 0.05);
    }
    ASSERT_TRUE(ended) << "still loading after " << waited << " s";
    EXPECT_GE(waited, overall);
    ASSERT_TRUE(ended->error);
    EXPECT_EQ(ended->error->code(), net::URLErrorTimedOut);
    // The bytes that arrived before the time-out are kept, but they are fewer than the whole 4096.
    EXPECT_LT(ended->body.size(), 4096u);
}
