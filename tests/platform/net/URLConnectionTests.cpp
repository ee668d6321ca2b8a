#include "NetTestSupport.h"

#include "peers/OriginServer.h"
#include "peers/ProxyServer.h"
#include "peers/TestCertificates.h"
#include "platform/foundation/Settings.h"
#include "platform/net/CookieJar.h"
#include "platform/net/NetErrors.h"
#include "platform/net/TLSSettings.h"
#include "platform/net/URLConnection.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

using namespace platform::net;
using peers::Answer;
using peers::OriginServer;

namespace {

// Records every callback in order.
class Recorder final : public URLConnectionDelegate {
public:
    std::optional<URLRequest> willSendRequest(URLConnection&, URLRequest request, const URLResponse& redirect) override
    {
        events.push_back("redirect " + std::to_string(redirect.statusCode()) + " " + request.url().absoluteString());
        if (stopRedirects)
            return std::nullopt;
        return request;
    }
    void didReceiveResponse(URLConnection& connection, const URLResponse& r) override
    {
        response = r;
        events.push_back("response " + std::to_string(r.statusCode()));
        if (cancelOnResponse)
            connection.cancel();
    }
    void didReceiveData(URLConnection&, platform::Data&& piece) override { body.append(piece.begin(), piece.end()); }
    void didSendBodyData(URLConnection&, std::int64_t, std::int64_t total, std::int64_t expected) override
    {
        sent = total;
        expectedToSend = expected;
    }
    void didFinishLoading(URLConnection&) override { events.push_back("finished"), ++outcomes; }
    void didFailWithError(URLConnection&, const platform::Error& e) override
    {
        error = e;
        events.push_back("failed " + std::to_string(e.code()));
        ++outcomes;
    }

    std::vector<std::string> events;
    std::optional<URLResponse> response;
    std::string body;
    std::optional<platform::Error> error;
    std::int64_t sent { 0 };
    std::int64_t expectedToSend { 0 };
    int outcomes { 0 };
    bool cancelOnResponse { false };
    bool stopRedirects { false };
};

URLRequest requestFor(const std::string& text)
{
    return URLRequest(*URL::parse(text));
}

std::shared_ptr<Recorder> load(const URLRequest& request)
{
    auto recorder = std::make_shared<Recorder>();
    auto connection = URLConnection::create(request, recorder);
    EXPECT_TRUE(connection);
    EXPECT_TRUE(nettest::runUntil([&] { return recorder->outcomes > 0; }));
    nettest::settle(0.05);
    return recorder;
}

}

TEST(URLConnection, RefusesToCreateForUnsupportedURLs)
{
    auto recorder = std::make_shared<Recorder>();
    for (const char* text : { "ftp://127.0.0.1/file", "mailto:someone@example.com", "file:///etc/hosts", "about:blank" })
        EXPECT_FALSE(URLConnection::create(requestFor(text), recorder)) << text;
    EXPECT_FALSE(URLConnection::create(URLRequest(), recorder));
}

TEST(URLConnection, LoadsBodiesInEveryFraming)
{
    OriginServer server;
    std::string big(200000, 'x');
    server.route("/length", Answer::text("hello"));
    server.route("/chunked", Answer::chunkedBody({ "hel", "lo" }));
    server.route("/http10", Answer::http10("hello"));
    Answer slow = Answer::text("hello");
    slow.pieceSize = 1;
    server.route("/bytewise", slow);
    server.route("/gzip", Answer::gzip(big));
    const std::pair<const char*, std::string> rows[] = {
        { "/length", "hello" },
        { "/chunked", "hello" },
        { "/http10", "hello" },
        { "/bytewise", "hello" },
        { "/gzip", big },
    };
    for (const auto& [path, expected] : rows) {
        auto recorder = load(requestFor(server.url(path)));
        EXPECT_EQ(recorder->events.front(), "response 200") << path;
        EXPECT_EQ(recorder->events.back(), "finished") << path;
        EXPECT_EQ(recorder->outcomes, 1) << path;
        EXPECT_EQ(recorder->body, expected) << path;
    }
}

TEST(URLConnection, SendsMethodHeadersAndBodyAndReportsUpload)
{
    OriginServer server;
    server.setHandler([](const peers::RecordedRequest& request) { return Answer::echo(request); });
    URLRequest request = requestFor(server.url("/post?x=1"));
    request.setHTTPMethod("PUT");
    request.setValueForHTTPHeaderField("Lumorande iPad", "User_Agent");
    request.setHTTPBody(platform::Data { 'a', 'b', 'c' });
    auto recorder = load(request);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].target, "/post?x=1");
    EXPECT_EQ(requests[0].header("User_Agent"), "Lumorande iPad");
    EXPECT_EQ(requests[0].body, "abc");
    EXPECT_FALSE(requests[0].header("Expect"));
    EXPECT_EQ(recorder->sent, 3);
    EXPECT_EQ(recorder->expectedToSend, 3);
}

// Servers that refuse requests without an agent take every request: one that names none
// carries the application's, after a redirect too; one that names its own keeps it.
TEST(URLConnection, EveryRequestCarriesAUserAgent)
{
    OriginServer server;
    server.route("/moved", Answer::redirect(302, "/page"));
    server.setHandler([](const peers::RecordedRequest& request) {
        return request.header("User-Agent") ? Answer::text("ok") : Answer::statusOnly(403, "no agent");
    });
    EXPECT_EQ(URLConnection::defaultUserAgent().rfind("Tellora/", 0), 0u) << URLConnection::defaultUserAgent();

    auto plain = load(requestFor(server.url("/moved")));
    EXPECT_EQ(plain->events, (std::vector<std::string> { "redirect 302 " + server.url("/page"), "response 200", "finished" }));
    URLRequest own = requestFor(server.url("/page"));
    own.setValueForHTTPHeaderField("Feed Reader 2", "User-Agent");
    load(own);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].header("User-Agent"), URLConnection::defaultUserAgent());
    EXPECT_EQ(requests[1].header("User-Agent"), URLConnection::defaultUserAgent());
    EXPECT_EQ(requests[2].header("User-Agent"), "Feed Reader 2");
}

TEST(URLConnection, FailuresCarryThePlatformCodes)
{
    int closedPort;
    {
        OriginServer gone;
        closedPort = gone.port();
    }
    OriginServer server;
    Answer cut = Answer::text(std::string(1000, 'x'));
    cut.cut = Answer::Cut::Close;
    cut.cutAfter = 10;
    server.route("/cut", cut);
    Answer reset = cut;
    reset.cut = Answer::Cut::Reset;
    server.route("/reset", reset);
    server.route("/empty", Answer::rawBytes(""));
    const std::pair<std::string, long> rows[] = {
        { "http://127.0.0.1:" + std::to_string(closedPort) + "/", URLErrorCannotConnectToHost },
        { server.url("/cut"), URLErrorNetworkConnectionLost },
        { server.url("/reset"), URLErrorNetworkConnectionLost },
        { server.url("/empty"), URLErrorNetworkConnectionLost },
    };
    for (const auto& [url, code] : rows) {
        auto recorder = load(requestFor(url));
        ASSERT_TRUE(recorder->error) << url;
        EXPECT_EQ(recorder->error->domain(), platform::kURLErrorDomain);
        EXPECT_EQ(recorder->error->code(), code) << url;
        EXPECT_EQ(recorder->outcomes, 1) << url;
    }
}

TEST(URLConnection, CancelStopsEveryCallback)
{
    OriginServer server;
    server.route("/", Answer::text(std::string(100000, 'x')));
    auto recorder = std::make_shared<Recorder>();
    recorder->cancelOnResponse = true;
    auto connection = URLConnection::create(requestFor(server.url("/")), recorder);
    ASSERT_TRUE(nettest::runUntil([&] { return recorder->response.has_value(); }));
    nettest::settle();
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "response 200" }));
    EXPECT_TRUE(recorder->body.empty());
    connection->cancel(); // A second cancel is harmless.
}

TEST(URLConnection, TimeOutGivesOneFailureOnTheRunLoopClock)
{
    testsupport::VirtualTime time;
    OriginServer server;
    Answer stalled = Answer::text("late body");
    stalled.cut = Answer::Cut::Stall;
    stalled.cutAfter = 2;
    server.route("/", stalled);
    auto recorder = std::make_shared<Recorder>();
    URLRequest request = requestFor(server.url("/"));
    request.setTimeoutInterval(30);
    auto connection = URLConnection::create(request, recorder);
    ASSERT_TRUE(nettest::runUntil([&] { return recorder->response.has_value(); }));
    time.advance(29);
    EXPECT_EQ(recorder->outcomes, 0);
    time.advance(2);
    ASSERT_EQ(recorder->outcomes, 1);
    EXPECT_EQ(recorder->error->code(), URLErrorTimedOut);
    server.releaseStalls();
    nettest::settle();
    time.advance(60);
    EXPECT_EQ(recorder->outcomes, 1);
    EXPECT_EQ(recorder->body, "la");
}

TEST(URLConnection, FollowsRedirectsOnlyWithinHTTP)
{
    OriginServer server;
    server.route("/a", Answer::redirect(302, "/b"));
    server.route("/b", Answer::redirect(301, server.url("/c")));
    server.route("/c", Answer::text("end"));
    server.route("/post", Answer::redirect(303, "/c"));
    server.route("/ftp", Answer::redirect(302, "ftp://127.0.0.1/x"));
    server.route("/loop", Answer::redirect(302, "/loop"));

    auto chain = load(requestFor(server.url("/a")));
    EXPECT_EQ(chain->events,
        (std::vector<std::string> { "redirect 302 " + server.url("/b"), "redirect 301 " + server.url("/c"), "response 200", "finished" }));
    EXPECT_EQ(chain->response->url().absoluteString(), server.url("/c"));
    EXPECT_EQ(chain->body, "end");

    URLRequest post = requestFor(server.url("/post"));
    post.setHTTPMethod("POST");
    post.setHTTPBody(platform::Data { 'x' });
    load(post);
    auto requests = server.requests();
    EXPECT_EQ(requests.back().method, "GET");
    EXPECT_EQ(requests.back().body, "");

    EXPECT_EQ(load(requestFor(server.url("/ftp")))->error->code(), URLErrorUnsupportedURL);
    EXPECT_EQ(load(requestFor(server.url("/loop")))->error->code(), URLErrorHTTPTooManyRedirects);

    auto stopped = std::make_shared<Recorder>();
    stopped->stopRedirects = true;
    URLConnection::create(requestFor(server.url("/a")), stopped);
    ASSERT_TRUE(nettest::runUntil([&] { return stopped->outcomes > 0; }));
    EXPECT_EQ(stopped->events, (std::vector<std::string> { "redirect 302 " + server.url("/b"), "response 302", "finished" }));
}

// A login, a cookie or a proxy login set for one origin never reaches another through a
// redirect; within the origin they go on.
TEST(URLConnection, RedirectToAnotherOriginDropsTheCredentialFields)
{
    OriginServer first;
    OriginServer second;
    const char* credentials[] = { "Authorization", "Cookie", "Proxy-Authorization" };
    for (int status : { 301, 302, 303, 307, 308 }) {
        for (bool cross : { false, true }) {
            SCOPED_TRACE(std::to_string(status) + (cross ? " to another origin" : " within the origin"));
            const std::string path = "/" + std::to_string(status) + (cross ? "-cross" : "-same");
            OriginServer& target = cross ? second : first;
            first.route(path, Answer::redirect(status, target.url(path + "-landed")));
            target.route(path + "-landed", Answer::text("landed"));
            URLRequest request = requestFor(first.url(path));
            request.setHTTPShouldHandleCookies(false);
            request.setValueForHTTPHeaderField("Bearer service-key", "Authorization");
            request.setValueForHTTPHeaderField("session=secret", "Cookie");
            request.setValueForHTTPHeaderField("Basic cHJveHk6cHc=", "Proxy-Authorization");
            request.setValueForHTTPHeaderField("kept", "X-Other");
            EXPECT_EQ(load(request)->body, "landed");
            auto requests = target.requests();
            auto landed = std::find_if(requests.begin(), requests.end(), [&](const auto& r) { return r.path() == path + "-landed"; });
            ASSERT_NE(landed, requests.end());
            for (const char* name : credentials)
                EXPECT_EQ(landed->header(name).has_value(), !cross) << name;
            EXPECT_EQ(landed->header("X-Other"), "kept");
        }
    }
}

// Servers write the place as the web writes links: it is escaped as browsers escape it.
TEST(URLConnection, FollowsRedirectsToPlacesWrittenAsTheWebWritesThem)
{
    OriginServer server;
    struct Case {
        const char* location;
        const char* target;
    };
    const Case cases[] = {
        { "/wiki/Caf\u00e9", "/wiki/Caf%C3%A9" },
        { "/my file.html", "/my%20file.html" },
        { "/list?tag[]=a|b&off=50%", "/list?tag%5B%5D=a%7Cb&off=50%25" },
        { "\\\\127.0.0.1:PORT\\back", "/back" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        std::string location = c.location;
        if (auto port = location.find("PORT"); port != std::string::npos)
            location.replace(port, 4, std::to_string(server.port()));
        server.route("/from", Answer::redirect(302, location));
        const std::string arrived = std::string(c.target).substr(0, std::string(c.target).find('?'));
        server.route(arrived, Answer::text("arrived"));
        auto loaded = load(requestFor(server.url("/from")));
        ASSERT_FALSE(loaded->error) << loaded->error->localizedDescription();
        EXPECT_EQ(loaded->body, "arrived");
        EXPECT_EQ(server.requests().back().target, c.target);
    }
}

TEST(URLConnection, CountsDecodedBytesAgainstTheLimitAsTheyArrive)
{
    // 16 MB of zeros compress to a few kilobytes.
    const std::size_t inflated = 16 * 1024 * 1024;
    const std::size_t limit = 1024 * 1024;
    OriginServer server;
    server.route("/bomb", Answer::gzip(std::string(inflated, '\0')));
    server.route("/big", Answer::text(std::string(3 * limit, 'x')));

    for (const char* path : { "/bomb", "/big" }) {
        URLRequest bounded = requestFor(server.url(path));
        bounded.setMaximumBodyLength(limit);
        auto refused = load(bounded);
        ASSERT_TRUE(refused->error) << path;
        EXPECT_EQ(refused->error->code(), URLErrorDataLengthExceedsMaximum) << path;
        EXPECT_LE(refused->body.size(), limit) << path;
    }

    URLConnection::SynchronousResult synchronous;
    std::thread worker([&] {
        URLRequest bounded = requestFor(server.url("/bomb"));
        bounded.setMaximumBodyLength(limit);
        synchronous = URLConnection::sendSynchronousRequest(bounded);
    });
    worker.join();
    ASSERT_TRUE(synchronous.error);
    EXPECT_EQ(synchronous.error->code(), URLErrorDataLengthExceedsMaximum);
    EXPECT_LE(synchronous.data.size(), limit);
}

// A delegate that keeps the body takes the first piece's buffer, which has room for all
// the request allows: the later pieces land in it, and the body never moves (is never
// copied) while it grows.
TEST(URLConnection, AKeptBodyGrowsInTheBufferOfItsFirstPiece)
{
    class Keeper final : public URLConnectionDelegate {
    public:
        void didReceiveData(URLConnection&, platform::Data&& piece) override
        {
            ++pieces;
            appendReceivedData(body, std::move(piece));
            places.insert(body.data());
        }
        void didFinishLoading(URLConnection&) override { done = true; }
        void didFailWithError(URLConnection&, const platform::Error&) override { done = true; }

        platform::Data body;
        std::set<const void*> places;
        int pieces { 0 };
        bool done { false };
    };
    OriginServer server;
    // The rest waits until the first piece has arrived, so a busy loop cannot take the
    // whole body as one piece.
    Answer trickle = Answer::text(std::string(256 * 1024, 'k'));
    trickle.cut = Answer::Cut::Stall;
    trickle.cutAfter = 16 * 1024;
    trickle.pieceSize = 16 * 1024;
    trickle.pauseMs = 2;
    server.route("/slow", trickle);
    URLRequest bounded = requestFor(server.url("/slow"));
    bounded.setMaximumBodyLength(1 << 20);
    auto keeper = std::make_shared<Keeper>();
    auto connection = URLConnection::create(bounded, keeper);
    ASSERT_TRUE(nettest::runUntil([&] { return keeper->pieces > 0; }));
    server.releaseStalls();
    ASSERT_TRUE(nettest::runUntil([&] { return keeper->done; }));
    EXPECT_EQ(keeper->body, platform::Data(256 * 1024, 'k'));
    EXPECT_GT(keeper->pieces, 1);
    EXPECT_EQ(keeper->places.size(), 1u);
}

TEST(URLConnection, ARedirectsBodyIsDroppedAndIsNoProgress)
{
    testsupport::VirtualTime time;
    OriginServer server;
    Answer trickle = Answer::redirect(302, "/next");
    trickle.body = std::string(400 * 1024, 'r');
    trickle.pieceSize = 1024;
    trickle.pauseMs = 2;
    server.route("/", trickle);
    server.route("/next", Answer::text("next"));
    auto recorder = std::make_shared<Recorder>();
    URLRequest request = requestFor(server.url("/"));
    request.setTimeoutInterval(30);
    auto connection = URLConnection::create(request, recorder);
    ASSERT_TRUE(nettest::runUntil([&] { return server.requestCount() == 1; }));
    nettest::settle(0.1);
    time.advance(20);
    nettest::settle(0.1); // More of the body arrives: it must not put the deadline off.
    time.advance(11);
    ASSERT_EQ(recorder->outcomes, 1);
    EXPECT_EQ(recorder->error->code(), URLErrorTimedOut);

    // A redirect that is not followed is the answer, without the body it came with.
    Answer withBody = Answer::redirect(302, "/next");
    withBody.body = "moved";
    server.route("/quick", withBody);
    auto stopped = std::make_shared<Recorder>();
    stopped->stopRedirects = true;
    auto second = URLConnection::create(requestFor(server.url("/quick")), stopped);
    ASSERT_TRUE(nettest::runUntil([&] { return stopped->outcomes > 0; }));
    EXPECT_EQ(stopped->events.back(), "finished");
    EXPECT_EQ(stopped->body, "");
}

TEST(URLConnection, TrustsTheTestAuthorityOnlyThroughTheSetting)
{
    const auto& certificates = peers::TestCertificates::shared();
    OriginServer trusted(OriginServer::Options { certificates.localhost() });
    OriginServer selfSigned(OriginServer::Options { certificates.selfSigned() });
    OriginServer wrongName(OriginServer::Options { certificates.wrongName() });
    for (auto* server : { &trusted, &selfSigned, &wrongName })
        server->route("/", Answer::text("secret"));

    platform::Settings::remove(kExtraCAFileSetting);
    EXPECT_EQ(load(requestFor(trusted.url("/")))->error->code(), URLErrorServerCertificateUntrusted);

    platform::Settings::set(kExtraCAFileSetting, certificates.authorityFile());
    EXPECT_EQ(load(requestFor(trusted.url("/")))->body, "secret");
    EXPECT_EQ(load(requestFor(selfSigned.url("/")))->error->code(), URLErrorServerCertificateUntrusted);
    EXPECT_EQ(load(requestFor(wrongName.url("/")))->error->code(), URLErrorServerCertificateUntrusted);
    platform::Settings::remove(kExtraCAFileSetting);
}

TEST(URLConnection, KeepsAndSendsCookiesThroughTheSharedJar)
{
    OriginServer server;
    server.route("/set", Answer::text("ok").header("Set-Cookie", "session=abc; Path=/").header("Set-Cookie", "deep=1; Path=/app"));
    server.setHandler([](const peers::RecordedRequest& request) { return Answer::echo(request); });
    load(requestFor(server.url("/set")));
    load(requestFor(server.url("/app/page")));
    URLRequest without = requestFor(server.url("/app/page"));
    without.setHTTPShouldHandleCookies(false);
    load(without);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].header("Cookie"), "deep=1; session=abc");
    EXPECT_FALSE(requests[2].header("Cookie"));
    CookieJar::shared().removeAll();
}

TEST(URLConnection, SynchronousSendOnAWorkerThread)
{
    OriginServer server;
    server.route("/", Answer::text("sync body"));
    Answer stalled = Answer::text("never");
    stalled.cut = Answer::Cut::Stall;
    server.route("/stall", stalled);
    URLConnection::SynchronousResult ok, timedOut;
    std::thread worker([&] {
        ok = URLConnection::sendSynchronousRequest(requestFor(server.url("/")));
        URLRequest quick = requestFor(server.url("/stall"));
        quick.setTimeoutInterval(0.3);
        timedOut = URLConnection::sendSynchronousRequest(quick);
    });
    worker.join();
    ASSERT_TRUE(ok.response);
    EXPECT_EQ(ok.response->statusCode(), 200);
    EXPECT_EQ(std::string(ok.data.begin(), ok.data.end()), "sync body");
    EXPECT_FALSE(ok.error);
    ASSERT_TRUE(timedOut.error);
    EXPECT_EQ(timedOut.error->code(), URLErrorTimedOut);
}
