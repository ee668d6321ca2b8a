/*
 * Tests NetHTTPRequest's request life cycle against a local OriginServer: delegate reports,
 * failures that happen before sending, cancelling, time-outs and retries, the shared queue's
 * limit, synchronous runs, copying and the activity indicator. Each test routes answers on the
 * server, builds a request with requestWithURL, gives it a RecordingDelegate and then checks the
 * event names and error fields that delegate collected. Many answers use Answer::Cut::Stall with
 * cutAfter to hold a response partway, so a cancel, a time-out or a queue limit can be seen while
 * the request is still running. releaseStalls then lets the held answers go on. VirtualTime with
 * advance moves the clock past time-outs and the indicator's hide delay.
 */
#include "HttpTestSupport.h"

#include "http/NetHTTPRequest.h"
#include "peers/OriginServer.h"
#include "peers/TestCertificates.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Settings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace httptest;
using peers::Answer;
using peers::OriginServer;
using peers::RecordedRequest;

namespace {

// Adds nothing to HTTPClientTest; it only gives these tests their own suite name.
class NetHTTPRequestTest : public HTTPClientTest { };

}

TEST_F(NetHTTPRequestTest, GETReportsStartHeadersAndOneFinishOnTheMainThread)
{
    OriginServer server;
    server.route("/hello", Answer::text("hello world", "text/plain; charset=utf-8").header("X-Answer", "42"));
    auto request = NetHTTPRequest::requestWithURL(url(server.url("/hello")));
    auto delegate = std::make_shared<RecordingDelegate>();
    // Atomic because the block writes it and the test thread reads it afterwards, and the test is
    // checking which thread the block ran on.
    std::atomic<bool> finishedOnMain { false };
    request->setCompletionBlock([&] { finishedOnMain = platform::RunLoop::isMainThread(); });
    ASSERT_TRUE(run(request, delegate));
    // Settling after the run leaves time for a late duplicate report, which would show up as a
    // fourth event in the list below.
    nettest::settle(0.1);

    EXPECT_EQ(delegate->events, (std::vector<std::string> { "started", "headers", "finished" }));
    EXPECT_TRUE(finishedOnMain);
    EXPECT_EQ(request->responseStatusCode(), 200);
    EXPECT_EQ(request->responseStatusMessage(), "HTTP/1.1 200 OK");
    EXPECT_EQ(request->responseString(), "hello world");
    EXPECT_EQ(request->responseEncoding(), platform::StringEncoding::UTF8);
    // The server sent X-Answer but the lookup uses x-answer, so header names must match whatever
    // their case.
    EXPECT_EQ(request->responseHeaders()->get("x-answer"), "42");
    EXPECT_TRUE(request->isFinished());
    EXPECT_FALSE(request->isExecuting());

    auto sent = server.requests().at(0);
    EXPECT_EQ(sent.header("Accept-Encoding"), "gzip");
    ASSERT_TRUE(sent.header("User-Agent"));
    // Only checks that a User-Agent is present and contains this fixed word, not its full value.
    EXPECT_NE(sent.header("User-Agent")->find("Tellora"), std::string::npos);
}

// Each case must fail exactly once, never finish, and carry the case's code in
// kNetHTTPRequestErrorDomain.
TEST_F(NetHTTPRequestTest, RequestsThatCannotBeMadeFailWithTheirCodes)
{
    OriginServer server;
    struct Case {
        std::optional<platform::net::URL> url;
        std::string header;
        long code;
    } cases[] = {
        { std::nullopt, "", NetUnableToCreateRequestErrorType },
        { url("ftp://127.0.0.1/file"), "", NetUnableToCreateRequestErrorType },
        // A field that would split the message is refused before anything is sent.
        { url(server.url("/")), "a\r\nInjected: 1", NetInternalErrorWhileBuildingRequestType },
        { url("http://127.0.0.1:1/closed"), "", NetConnectionFailureErrorType },
    };
    for (const auto& testCase : cases) {
        auto request = NetHTTPRequest::requestWithURL(testCase.url);
        // Only the injection case sets a header; an empty string means the case adds none.
        if (!testCase.header.empty())
            request->addRequestHeader_value("X-Test", testCase.header);
        auto delegate = std::make_shared<RecordingDelegate>();
        ASSERT_TRUE(run(request, delegate));
        EXPECT_EQ(delegate->count("failed"), 1);
        EXPECT_EQ(delegate->count("finished"), 0);
        // Prints the URL, or "nil" for the case with no URL, so a failure names its case.
        EXPECT_EQ(delegate->errorCode, testCase.code) << (testCase.url ? testCase.url->absoluteString() : "nil");
        EXPECT_EQ(request->error()->domain(), kNetHTTPRequestErrorDomain);
    }
    // None of the four reaches this server: two are refused before a connection, one is refused
    // while the message is built, and one targets port 1.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(NetHTTPRequestTest, CancelWhileDownloadingFailsOnceWithCode4AndNeverFinishes)
{
    OriginServer server;
    Answer stalled = Answer::text(std::string(10000, 'x'));
    // Stalling after 100 of 10000 bytes keeps the request inside the body after its headers were
    // reported.
    stalled.cut = Answer::Cut::Stall;
    stalled.cutAfter = 100;
    server.route("/slow", stalled);
    auto request = NetHTTPRequest::requestWithURL(url(server.url("/slow")));
    auto delegate = std::make_shared<RecordingDelegate>();
    request->setDelegate(delegate);
    request->startAsynchronous();
    // Waiting for the headers makes the cancel land mid-download, not before the request has
    // started.
    ASSERT_TRUE(nettest::runUntil([&] { return delegate->count("headers") == 1; }));
    request->cancel();
    ASSERT_TRUE(nettest::runUntil([&] { return delegate->ended(); }));
    // A second cancel after the request has ended must change nothing; the counts below stay at
    // one failure.
    request->cancel();
    // Releasing the stall and settling gives any remaining data the chance to cause a late report,
    // which the counts would catch.
    server.releaseStalls();
    nettest::settle(0.3);

    EXPECT_EQ(delegate->count("failed"), 1);
    EXPECT_EQ(delegate->count("finished"), 0);
    EXPECT_EQ(delegate->errorCode, NetRequestCancelledErrorType);
    EXPECT_EQ(delegate->errorText, "The request was cancelled");
    EXPECT_TRUE(request->isCancelled());
}

TEST_F(NetHTTPRequestTest, ClearDelegatesAndCancelSilencesEverythingAlreadyQueued)
{
    OriginServer server;
    Answer stalled = Answer::text(std::string(200000, 'x'));
    stalled.cut = Answer::Cut::Stall;
    // Stalls 150000 bytes into a 200000-byte body, so progress reports for the received part can
    // already be waiting when the cancel comes.
    stalled.cutAfter = 150000;
    server.route("/big", stalled);
    auto request = NetHTTPRequest::requestWithURL(url(server.url("/big")));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto progress = std::make_shared<ProgressRecorder>();
    bool blockRan = false;
    request->setFailedBlock([&] { blockRan = true; });
    request->setDownloadProgressDelegate(progress);
    request->setDelegate(delegate);
    request->startAsynchronous();
    ASSERT_TRUE(nettest::runUntil([&] { return delegate->count("headers") == 1; }));
    // Reports may already wait for the main thread; none of them may arrive.
    std::size_t progressBefore = progress->fractions.size();
    request->clearDelegatesAndCancel();
    // The wait uses isFinished, because the cleared delegate gets no report to wait for.
    ASSERT_TRUE(nettest::runUntil([&] { return request->isFinished(); }));
    server.releaseStalls();
    nettest::settle(0.3);

    EXPECT_EQ(delegate->count("failed"), 0);
    EXPECT_EQ(delegate->count("finished"), 0);
    EXPECT_FALSE(blockRan);
    // Compared with the count taken before the call, so progress queued earlier but not yet
    // delivered must be dropped as well.
    EXPECT_EQ(progress->fractions.size(), progressBefore);
}

TEST_F(NetHTTPRequestTest, SilentServerTimesOutAfterTenSecondsOrRetriesWithARange)
{
    testsupport::VirtualTime time;
    OriginServer server;
    Answer stalled = Answer::text(std::string(1000, 'x'));
    stalled.cut = Answer::Cut::Stall;
    // One body byte is sent and then nothing, so the headers arrive and the request waits with a
    // silent server.
    stalled.cutAfter = 1;
    server.route("/silent", stalled);

    auto request = NetHTTPRequest::requestWithURL(url(server.url("/silent")));
    auto delegate = std::make_shared<RecordingDelegate>();
    request->setDelegate(delegate);
    request->startAsynchronous();
    ASSERT_TRUE(nettest::runUntil([&] { return delegate->count("headers") == 1; }));
    // 9.5 virtual seconds plus the settle stays under the ten-second limit; the next full second
    // passes it.
    advance(time, 9.5);
    nettest::settle(0.5);
    EXPECT_FALSE(delegate->ended());
    advance(time, 1.0);
    ASSERT_TRUE(nettest::runUntil([&] { return delegate->ended(); }));
    EXPECT_EQ(delegate->errorCode, NetRequestTimedOutErrorType);
    EXPECT_EQ(delegate->errorText, "The request timed out");

    // With two retries allowed the third time-out fails; each retry asks again.
    auto retrying = NetHTTPRequest::requestWithURL(url(server.url("/silent")));
    retrying->setNumberOfTimesToRetryOnTimeout(2);
    auto retryDelegate = std::make_shared<RecordingDelegate>();
    retrying->setDelegate(retryDelegate);
    retrying->startAsynchronous();
    // Attempt n waits for the n-th headers report and then moves 10.5 s past the limit; two
    // retries plus the first try gives three starts and a final time-out.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(nettest::runUntil([&] { return retryDelegate->count("headers") == attempt; })) << attempt;
        advance(time, 10.5);
    }
    ASSERT_TRUE(nettest::runUntil([&] { return retryDelegate->ended(); }));
    EXPECT_EQ(retryDelegate->errorCode, NetRequestTimedOutErrorType);
    EXPECT_EQ(retrying->retryCount(), 2);
    EXPECT_EQ(retryDelegate->count("started"), 3);
    server.releaseStalls();
}

TEST_F(NetHTTPRequestTest, SharedQueueRunsAtMostFourRequestsAtOnce)
{
    OriginServer server;
    Answer stalled = Answer::text("done");
    stalled.cut = Answer::Cut::Stall;
    // Each answer stalls after 2 bytes, so the first four requests hold their places in the queue.
    stalled.cutAfter = 2;
    server.route("/wait", stalled);
    std::vector<std::shared_ptr<NetHTTPRequest>> requests;
    std::vector<std::shared_ptr<RecordingDelegate>> delegates;
    for (int i = 0; i < 5; ++i) {
        // A different query for each request lets the server record them as separate requests.
        requests.push_back(NetHTTPRequest::requestWithURL(url(server.url("/wait?n=" + std::to_string(i)))));
        delegates.push_back(std::make_shared<RecordingDelegate>());
        requests.back()->setDelegate(delegates.back());
        requests.back()->startAsynchronous();
    }
    ASSERT_TRUE(nettest::runUntil([&] { return server.requestCount() == 4; }));
    // Settling after the fourth arrival gives the fifth time to show up if the limit were not
    // kept.
    nettest::settle(0.3);
    EXPECT_EQ(server.requestCount(), 4u);
    EXPECT_FALSE(requests[4]->isExecuting());
    // Released again on every turn: a request may reach its stall only after a release.
    ASSERT_TRUE(nettest::runUntil([&] {
        server.releaseStalls();
        return std::all_of(delegates.begin(), delegates.end(), [](const auto& delegate) { return delegate->count("finished") == 1; });
    }));
    EXPECT_EQ(server.requestCount(), 5u);
}

TEST_F(NetHTTPRequestTest, SynchronousRequestServesItsOwnRunLoopMode)
{
    OriginServer server;
    server.route("/sync", Answer::text("synchronous"));
    auto request = NetHTTPRequest::requestWithURL(url(server.url("/sync")));
    auto delegate = std::make_shared<RecordingDelegate>();
    request->setDelegate(delegate);
    // startSynchronous returns only after the request has ended, so no wait loop is needed before
    // the checks.
    request->startSynchronous();
    EXPECT_EQ(request->responseString(), "synchronous");
    EXPECT_FALSE(request->error());
    // Reports to a delegate on the calling (main) thread were made while it ran.
    EXPECT_EQ(delegate->count("finished"), 1);
}

TEST_F(NetHTTPRequestTest, CopyKeepsTheSettingsButNotTheAnswer)
{
    OriginServer server;
    server.route("/c", Answer::text("copied"));
    auto request = NetHTTPRequest::requestWithURL(url(server.url("/c")));
    request->setRequestMethod("PUT");
    request->addRequestHeader_value("X-Kept", "yes");
    request->setTimeOutSeconds(33);
    request->setTag(7);
    request->setUsername(std::string("user"));
    auto delegate = std::make_shared<RecordingDelegate>();
    ASSERT_TRUE(run(request, delegate));
    // The copy is made after the original ran: the settings carry over, while status 0 and no
    // headers show the response was not copied.
    auto copy = request->copy();
    EXPECT_EQ(copy->url(), request->url());
    EXPECT_EQ(copy->requestMethod(), "PUT");
    EXPECT_EQ(copy->requestHeaders().get("X-Kept"), "yes");
    EXPECT_EQ(copy->timeOutSeconds(), 33);
    EXPECT_EQ(copy->tag(), 7);
    EXPECT_EQ(copy->username(), "user");
    EXPECT_EQ(copy->responseStatusCode(), 0);
    EXPECT_FALSE(copy->responseHeaders());
    // The delegate is compared by pointer, so the copy reports to the same object.
    EXPECT_EQ(copy->delegate(), delegate);
}

// The indicator is the interface delegate's to show: on with each request, off half a
// second after the last one ends, so a request that starts meanwhile keeps it on.
TEST_F(NetHTTPRequestTest, ActivityIndicatorGoesThroughTheInterfaceDelegateAndStaysOnBetweenRequests)
{
    // Records each visibility change in order; the authentication dialog is never needed here, so
    // that override does nothing.
    struct IndicatorRecorder final : NetInterfaceDelegate {
        void setNetworkActivityIndicatorVisible(bool visible) override { shown.push_back(visible); }
        void presentAuthenticationDialogForRequest(const std::shared_ptr<NetHTTPRequest>&) override { }
        std::vector<bool> shown;
    };
    testsupport::VirtualTime time;
    auto indicator = std::make_shared<IndicatorRecorder>();
    // Set through the class, not on one request, so every request below reports to this recorder.
    NetHTTPRequest::setInterfaceDelegate(indicator);
    OriginServer server;
    server.route("/quick", Answer::text("done"));
    Answer stalled = Answer::text(std::string(1000, 'x'));
    stalled.cut = Answer::Cut::Stall;
    stalled.cutAfter = 1;
    server.route("/slow", stalled);

    // The quick request shows the indicator and ends, which starts the half-second hide delay.
    ASSERT_TRUE(run(NetHTTPRequest::requestWithURL(url(server.url("/quick"))), std::make_shared<RecordingDelegate>()));
    auto slow = NetHTTPRequest::requestWithURL(url(server.url("/slow")));
    auto slowDelegate = std::make_shared<RecordingDelegate>();
    slow->setDelegate(slowDelegate);
    slow->startAsynchronous();
    ASSERT_TRUE(nettest::runUntil([&] { return slowDelegate->count("headers") == 1; }));
    // The first request's hide comes due while the second runs: nothing goes off.
    time.advance(0.6);
    // One true for each request and no false, because the slow request was still running when the
    // first hide came due.
    EXPECT_EQ(indicator->shown, (std::vector<bool> { true, true }));

    server.releaseStalls();
    ASSERT_TRUE(nettest::runUntil([&] { return slowDelegate->ended(); }));
    time.advance(0.6);
    // The hide arrives through the run loop after the clock moves, so the test waits for the third
    // entry instead of checking at once.
    ASSERT_TRUE(nettest::runUntil([&] { return indicator->shown.size() == 3; }));
    EXPECT_EQ(indicator->shown, (std::vector<bool> { true, true, false }));
}
