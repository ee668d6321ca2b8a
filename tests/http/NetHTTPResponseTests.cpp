/*
 * Tests how NetHTTPRequest handles what comes back: connection reuse and Keep-Alive, redirects and
 * what they carry, chunked and gzip bodies, size limits, downloads to files, resuming,
 * Content-Type parsing, certificate checks and proxies. Each test routes answers on one or more
 * local peers (OriginServer, ProxyServer, Socks5Server), runs requests through the fixture's run
 * with a RecordingDelegate, and compares the request's own state with what the peers recorded.
 * Some tests change process-wide state, namely the shared cookie jar and platform::Settings keys,
 * and the settings tests remove their keys when they finish.
 */
#include "HttpTestSupport.h"

#include "http/NetFormDataRequest.h"
#include "peers/OriginServer.h"
#include "peers/ProxyServer.h"
#include "peers/TestCertificates.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Settings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace httptest;
using peers::Answer;
using peers::OriginServer;

namespace {

// Adds nothing to HTTPClientTest; it only gives these tests their own suite name.
class NetHTTPResponseTest : public HTTPClientTest { };

// Builds a GET request from a plain address string through the fixture's url helper.
std::shared_ptr<NetHTTPRequest> get(const std::string& address)
{
    return NetHTTPRequest::requestWithURL(url(address));
}

}

TEST_F(NetHTTPResponseTest, FollowingGETsShareOneConnectionAndAPOSTOpensItsOwn)
{
    OriginServer server;
    server.route("/k", Answer::text("kept"));
    auto first = get(server.url("/k"));
    ASSERT_TRUE(run(first, std::make_shared<RecordingDelegate>()));
    EXPECT_TRUE(first->connectionCanBeReused());
    auto second = get(server.url("/k"));
    ASSERT_TRUE(run(second, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(second->responseString(), "kept");
    // The same connection ID and a single server connection show that the second GET reused the
    // first one's socket.
    EXPECT_EQ(second->connectionID(), first->connectionID());
    EXPECT_EQ(server.connectionCount(), 1);

    auto post = get(server.url("/k"));
    post->setRequestMethod("POST");
    // The pool size is taken before the POST; it must be the same afterwards, so the POST's
    // separate connection is not added to the pool.
    std::size_t poolBefore = NetHTTPRequest::persistentConnectionCount();
    ASSERT_TRUE(run(post, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(server.connectionCount(), 2);
    EXPECT_EQ(NetHTTPRequest::persistentConnectionCount(), poolBefore);
}

TEST_F(NetHTTPResponseTest, KeepAliveHeadersDecideWhetherTheConnectionIsKept)
{
    OriginServer server;
    struct Case {
        Answer answer;
        bool reused;
        double timeout;
    } cases[] = {
        { Answer::text("a").header("Keep-Alive", "timeout=5, max=5"), false, 60 },
        { Answer::text("b").header("Keep-Alive", "timeout=5, max=100"), true, 5 },
        { Answer::text("c").header("Connection", "close"), false, 60 },
        { Answer::http10("d"), false, 60 },
        { Answer::text("e"), true, 60 },
    };
    int index = 0;
    for (auto& testCase : cases) {
        // Each case gets its own path (/case0, /case1, and so on), so one route never replaces
        // another.
        std::string path = "/case" + std::to_string(index++);
        server.route(path, testCase.answer);
        auto request = get(server.url(path));
        ASSERT_TRUE(run(request, std::make_shared<RecordingDelegate>()));
        EXPECT_EQ(request->connectionCanBeReused(), testCase.reused) << path;
        EXPECT_EQ(request->persistentConnectionTimeoutSeconds(), testCase.timeout) << path;
    }
}

TEST_F(NetHTTPResponseTest, ConnectionClosedWhileIdleIsReplacedTransparently)
{
    OriginServer server;
    Answer closing = Answer::text("first");
    // routeSequence serves these answers in order, so the retry after the stale connection gets
    // the second answer.
    closing.close = true; // Closed without saying so: the client thinks it may keep it.
    server.routeSequence("/idle", { closing, Answer::text("second") });
    auto first = get(server.url("/idle"));
    ASSERT_TRUE(run(first, std::make_shared<RecordingDelegate>()));
    // Settling lets the server's close reach the client before the next request picks the idle
    // connection.
    nettest::settle(0.1);
    auto second = get(server.url("/idle"));
    auto delegate = std::make_shared<RecordingDelegate>();
    ASSERT_TRUE(run(second, delegate));
    EXPECT_EQ(delegate->count("finished"), 1);
    EXPECT_EQ(second->responseString(), "second");
}

TEST_F(NetHTTPResponseTest, RedirectsFollowTheirStatusRulesAndStopAtTheSixth)
{
    OriginServer server;
    // Any path without its own route is echoed, which is how /echo and the landing pages answer.
    server.setHandler([](const peers::RecordedRequest& request) { return Answer::echo(request); });
    server.route("/302", Answer::redirect(302, "/echo"));
    server.route("/307", Answer::redirect(307, "/echo"));
    // /chain1 to /chain6 each redirect to the next and /chain7 ends, so a request starting at
    // /chain2 makes five hops and one starting at /chain1 makes six.
    for (int i = 1; i <= 6; ++i)
        server.route("/chain" + std::to_string(i), Answer::redirect(301, "/chain" + std::to_string(i + 1)));
    server.route("/chain7", Answer::text("end of chain"));
    server.route("/ftp", Answer::redirect(302, "ftp://127.0.0.1/file"));

    struct Case {
        std::string path;
        std::string method;
        bool sendsBodyAfterwards;
    } cases[] = { { "/302", "GET", false }, { "/307", "POST", true } };
    for (const auto& testCase : cases) {
        auto request = get(server.url(testCase.path));
        request->setPostBody(platform::Data { 'b', 'o', 'd', 'y' });
        request->addRequestHeader_value("Accept", "text/plain");
        request->addRequestHeader_value("X-Dropped", "1");
        auto delegate = std::make_shared<RecordingDelegate>();
        ASSERT_TRUE(run(request, delegate));
        auto followed = server.requests().back();
        EXPECT_EQ(followed.method, testCase.method) << testCase.path;
        EXPECT_EQ(followed.body == "body", testCase.sendsBodyAfterwards) << testCase.path;
        // Accept is carried across both redirects, while X-Dropped survives only the 307.
        EXPECT_EQ(followed.header("Accept"), "text/plain");
        EXPECT_EQ(followed.header("X-Dropped").has_value(), testCase.sendsBodyAfterwards);
        EXPECT_EQ(delegate->count("redirected"), 1);
        // Two starts, one for each hop, and one redirect report.
        EXPECT_EQ(delegate->count("started"), 2);
        // originalURL keeps the address first asked for, while url moves to where the redirect
        // led.
        EXPECT_EQ(request->originalURL(), url(server.url(testCase.path)));
        EXPECT_EQ(request->url(), url(server.url("/echo")));
    }

    auto fiveHops = get(server.url("/chain2"));
    ASSERT_TRUE(run(fiveHops, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(fiveHops->responseString(), "end of chain");
    EXPECT_EQ(fiveHops->redirectCount(), 5);

    auto sixHops = get(server.url("/chain1"));
    auto delegate = std::make_shared<RecordingDelegate>();
    ASSERT_TRUE(run(sixHops, delegate));
    EXPECT_EQ(delegate->errorCode, NetTooMuchRedirectionErrorType);
    EXPECT_EQ(delegate->errorText, "The request failed because it redirected too many times");

    // Only http and https are followed.
    auto elsewhere = get(server.url("/ftp"));
    auto ftpDelegate = std::make_shared<RecordingDelegate>();
    ASSERT_TRUE(run(elsewhere, ftpDelegate));
    // Leading to an ftp address fails the same way as starting with one.
    EXPECT_EQ(ftpDelegate->errorCode, NetUnableToCreateRequestErrorType);
}

TEST_F(NetHTTPResponseTest, RedirectToAnotherHostCarriesNoLoginAndNoCookieOfTheFirst)
{
    OriginServer other;
    other.setHandler([](const peers::RecordedRequest& request) { return Answer::echo(request); });
    OriginServer first;
    first.route("/go", Answer::redirect(307, other.url("/landed")));
    platform::net::Cookie cookie;
    cookie.name = "session";
    cookie.value = "secret-cookie";
    // The cookie's path /go matches only the first server's route and not /landed on the other
    // server.
    cookie.domain = "127.0.0.1";
    cookie.path = "/go";
    platform::net::CookieJar::shared().setCookie(cookie);

    auto request = get(first.url("/go"));
    request->setUsername(std::string("alice"));
    request->setPassword(std::string("wonderland"));
    request->setAuthenticationScheme(std::string(NetAuthenticationScheme::Basic));
    ASSERT_TRUE(run(request, std::make_shared<RecordingDelegate>()));

    auto atFirst = first.requests().at(0);
    EXPECT_TRUE(atFirst.header("Authorization"));
    EXPECT_EQ(atFirst.header("Cookie"), "session=secret-cookie");
    auto atOther = other.requests().at(0);
    EXPECT_FALSE(atOther.header("Authorization"));
    // The login sent to the first server and the cookie matched there must both be missing at the
    // redirect's target.
    EXPECT_FALSE(atOther.header("Cookie"));
}

// The redirects that keep the request's fields (307, and 301 and 302 under the RFC's
// rule) keep none of its credentials on the way to another origin; 303 keeps only the
// agent and Accept anyway, and 308 is not followed.
TEST_F(NetHTTPResponseTest, RedirectToAnotherOriginDropsTheCredentialFields)
{
    OriginServer first;
    OriginServer second;
    // Ten cases in all: five statuses, each redirecting both within the first server and across to
    // the second.
    const char* credentials[] = { "Authorization", "Proxy-Authorization" };
    for (int status : { 301, 302, 303, 307, 308 }) {
        for (bool cross : { false, true }) {
            SCOPED_TRACE(std::to_string(status) + (cross ? " to another origin" : " within the origin"));
            const std::string path = "/" + std::to_string(status) + (cross ? "-cross" : "-same");
            OriginServer& target = cross ? second : first;
            first.route(path, Answer::redirect(status, target.url(path + "-landed")));
            target.route(path + "-landed", Answer::text("landed"));
            auto request = get(first.url(path));
            // With the RFC 2616 rule, 301 and 302 keep the method and fields the way 307 does,
            // which is what keepsFields assumes.
            request->setShouldUseRFC2616RedirectBehaviour(true);
            request->addRequestHeader_value("Authorization", "Bearer service-key");
            // Both credential fields and a Cookie field are set by hand, so no authentication
            // scheme or cookie jar is involved.
            request->addRequestHeader_value("Proxy-Authorization", "Basic cHJveHk6cHc=");
            request->addRequestHeader_value("Cookie", "session=secret");
            ASSERT_TRUE(run(request, std::make_shared<RecordingDelegate>()));
            auto requests = target.requests();
            auto landed = std::find_if(requests.begin(), requests.end(), [&](const auto& r) { return r.path() == path + "-landed"; });
            // A 308 is not followed, so nothing reaches the landing path.
            if (status == 308) {
                EXPECT_EQ(landed, requests.end());
                continue;
            }
            EXPECT_EQ(request->responseString(), "landed");
            ASSERT_NE(landed, requests.end());
            const bool keepsFields = status != 303;
            for (const char* name : credentials)
                EXPECT_EQ(landed->header(name).has_value(), keepsFields && !cross) << name;
            EXPECT_FALSE(landed->header("Cookie")) << "the cookie is made again for each place";
        }
    }
}

TEST_F(NetHTTPResponseTest, DelegateMayChooseWhereARedirectGoes)
{
    OriginServer server;
    server.route("/from", Answer::redirect(302, "/suggested"));
    server.route("/chosen", Answer::text("chosen by the delegate"));
    auto request = get(server.url("/from"));
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->onWillRedirect = [&](NetHTTPRequest& asked, const platform::net::URL& target) {
        EXPECT_EQ(target, url(server.url("/suggested")));
        // Called while the request asks about the suggested target; redirectToURL replaces it, so
        // only /chosen is fetched.
        asked.redirectToURL(url(server.url("/chosen")));
    };
    ASSERT_TRUE(run(request, delegate));
    EXPECT_EQ(request->responseString(), "chosen by the delegate");
    EXPECT_EQ(delegate->count("will-redirect"), 1);
}

TEST_F(NetHTTPResponseTest, BodiesArriveChunkedCompressedAndToTheDelegate)
{
    OriginServer server;
    std::string lines;
    // Five thousand numbered lines give a gzip body larger than a single small read.
    for (int i = 0; i < 5000; ++i)
        lines += "line " + std::to_string(i) + "\n";
    server.route("/chunked", Answer::chunkedBody({ "one ", "two ", "three" }));
    server.route("/gzip", Answer::gzip(lines));

    auto chunked = get(server.url("/chunked"));
    ASSERT_TRUE(run(chunked, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(chunked->responseString(), "one two three");

    // The inflated text must match whether the body is inflated at the end or while it arrives.
    for (bool waitToInflate : { true, false }) {
        auto compressed = get(server.url("/gzip"));
        compressed->setShouldWaitToInflateCompressedResponses(waitToInflate);
        ASSERT_TRUE(run(compressed, std::make_shared<RecordingDelegate>()));
        EXPECT_TRUE(compressed->isResponseCompressed());
        EXPECT_EQ(httptest::text(compressed->responseData()), lines) << waitToInflate;
    }

    auto streamed = get(server.url("/gzip"));
    streamed->setShouldWaitToInflateCompressedResponses(false);
    auto delegate = std::make_shared<RecordingDelegate>();
    // With takesData the delegate gets the inflated bytes as they come, and the request keeps no
    // raw body of its own.
    delegate->takesData = true;
    ASSERT_TRUE(run(streamed, delegate));
    EXPECT_EQ(delegate->received, lines);
    EXPECT_FALSE(streamed->rawResponseData() && !streamed->rawResponseData()->empty());
}

TEST_F(NetHTTPResponseTest, BadOrOversizedCompressedBodiesFailInsteadOfFinishing)
{
    OriginServer server;
    // Shows the gzip body is small on the wire while its inflated size is four times the 1 MiB
    // limit set below.
    std::string big(4 * 1024 * 1024, 'z'); // Compresses to a few kilobytes.
    server.route("/bomb", Answer::gzip(big));
    std::string lines;
    for (int i = 0; i < 5000; ++i)
        lines += std::to_string(i * 7919 % 10007) + "\n";
    server.route("/cut", Answer::gzip(lines, 200));
    std::string destination = platform::Folders::documents() + "/bomb.bin";
    (void)platform::FileManager::createDirectory(platform::Folders::documents(), platform::Intermediates::Create);

    struct Case {
        std::string path;
        bool toFile;
        bool waitToInflate;
    } cases[] = {
        { "/bomb", false, true },
        { "/bomb", false, false },
        { "/bomb", true, true },
        { "/bomb", true, false },
        { "/cut", false, true },
        { "/cut", true, false },
    };
    // The oversized body must fail with NetCompressionError for every mix of memory or file and of
    // inflating at the end or while it arrives; the /cut answer must fail the same way.
    for (const auto& testCase : cases) {
        auto request = get(server.url(testCase.path));
        request->setMaximumInflatedSize(1024 * 1024);
        request->setShouldWaitToInflateCompressedResponses(testCase.waitToInflate);
        if (testCase.toFile)
            request->setDownloadDestinationPath(destination);
        auto delegate = std::make_shared<RecordingDelegate>();
        ASSERT_TRUE(run(request, delegate));
        EXPECT_EQ(delegate->errorCode, NetCompressionError) << testCase.path << testCase.toFile << testCase.waitToInflate;
        // No case may leave a file at the destination, even partly written.
        EXPECT_FALSE(platform::FileManager::fileExists(destination)) << testCase.path;
    }
}

TEST_F(NetHTTPResponseTest, BodiesKeptInMemoryStopAtTheirLimitAndRedirectBodiesAreDropped)
{
    // The limit is 256 KiB; /big sends three times that, and /bomb compresses sixteen times that
    // in zero bytes.
    const std::size_t limit = 256 * 1024;
    OriginServer server;
    server.route("/big", Answer::text(std::string(3 * limit, 'b')));
    server.route("/bomb", Answer::gzip(std::string(16 * limit, '\0')));
    struct Case {
        const char* path;
        bool waitToInflate;
        long errorCode;
    } cases[] = { { "/big", false, NetConnectionFailureErrorType }, { "/bomb", false, NetConnectionFailureErrorType },
        { "/bomb", true, NetCompressionError } };
    for (const auto& c : cases) {
        auto request = get(server.url(c.path));
        request->setMaximumResponseSize(limit);
        request->setShouldWaitToInflateCompressedResponses(c.waitToInflate);
        auto delegate = std::make_shared<RecordingDelegate>();
        ASSERT_TRUE(run(request, delegate));
        EXPECT_EQ(delegate->errorCode, c.errorCode) << c.path << c.waitToInflate;
        // Whatever raw data is kept after the failure stays within the limit.
        EXPECT_LE(request->rawResponseData().value_or(platform::Data {}).size(), limit) << c.path;
    }

    Answer movedWithBody = Answer::redirect(302, "/end");
    // The redirect's own body is three times the limit, yet the request must still finish with the
    // target's answer.
    movedWithBody.body = std::string(3 * limit, 'r');
    server.route("/moved", movedWithBody);
    server.route("/end", Answer::text("end"));
    auto followed = get(server.url("/moved"));
    followed->setMaximumResponseSize(limit);
    ASSERT_TRUE(run(followed, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(followed->responseString(), "end") << "the redirect's body neither counts nor stays";
}

TEST_F(NetHTTPResponseTest, DownloadsToAFileReplaceWhatWasThereAndEmptyBodiesMakeNoFile)
{
    OriginServer server;
    server.route("/file", Answer::text("new contents"));
    server.route("/gzfile", Answer::gzip("inflated file contents"));
    server.route("/empty", Answer::text(""));
    (void)platform::FileManager::createDirectory(platform::Folders::documents(), platform::Intermediates::Create);
    std::string destination = platform::Folders::documents() + "/Notes.mp3";
    // The destination already holds different text, which the download must replace.
    ASSERT_TRUE(platform::FileManager::writeData(destination, std::string_view("old contents")).ok());

    auto request = get(server.url("/file"));
    request->setDownloadDestinationPath(destination);
    ASSERT_TRUE(run(request, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(platform::FileManager::readText(destination).value(), "new contents");
    // A download to a file leaves no response data in memory.
    EXPECT_FALSE(request->responseData());

    for (bool waitToInflate : { true, false }) {
        auto compressed = get(server.url("/gzfile"));
        compressed->setDownloadDestinationPath(destination);
        compressed->setShouldWaitToInflateCompressedResponses(waitToInflate);
        ASSERT_TRUE(run(compressed, std::make_shared<RecordingDelegate>()));
        EXPECT_EQ(platform::FileManager::readText(destination).value(), "inflated file contents");
        // The temporary path is cleared once a compressed download has been moved into place, in
        // both inflate modes.
        EXPECT_FALSE(compressed->temporaryFileDownloadPath());
    }

    std::string emptyDestination = platform::Folders::documents() + "/empty.bin";
    auto empty = get(server.url("/empty"));
    empty->setDownloadDestinationPath(emptyDestination);
    auto delegate = std::make_shared<RecordingDelegate>();
    ASSERT_TRUE(run(empty, delegate));
    EXPECT_EQ(delegate->count("finished"), 1);
    // An empty body finishes normally but creates no file at all.
    EXPECT_FALSE(platform::FileManager::fileExists(emptyDestination));
}

TEST_F(NetHTTPResponseTest, ACancelledOrTimedOutDownloadLeavesNoTemporaryFile)
{
    for (bool timeOut : { false, true }) {
        SCOPED_TRACE(timeOut ? "timed out" : "cancelled");
        // Each pass gets a fresh clock and server, so the cancel pass and the time-out pass do not
        // share any stalls.
        testsupport::VirtualTime time;
        OriginServer server;
        Answer stalled = Answer::text(std::string(5000, 'x'));
        stalled.cut = Answer::Cut::Stall;
        stalled.cutAfter = 2000;
        server.route("/slow", stalled);
        std::string destination = platform::Folders::documents() + "/slow.bin";

        auto request = get(server.url("/slow"));
        request->setDownloadDestinationPath(destination);
        auto delegate = std::make_shared<RecordingDelegate>();
        request->setDelegate(delegate);
        request->startAsynchronous();
        // Waits until the partial file really exists on disk, so the check below has something
        // that must be removed.
        ASSERT_TRUE(nettest::runUntil([&] {
            auto path = request->temporaryFileDownloadPath();
            return path && platform::FileManager::fileExists(*path);
        }));
        // The path is copied now because the request clears it once the download ends.
        const std::string partial = *request->temporaryFileDownloadPath();
        if (timeOut)
            advance(time, 10.5);
        else
            request->cancel();
        ASSERT_TRUE(nettest::runUntil([&] { return delegate->ended(); }));
        EXPECT_EQ(delegate->errorCode, timeOut ? NetRequestTimedOutErrorType : NetRequestCancelledErrorType);
        EXPECT_FALSE(platform::FileManager::fileExists(partial));
        EXPECT_FALSE(platform::FileManager::fileExists(destination));
        server.releaseStalls();
    }
}

TEST_F(NetHTTPResponseTest, ContentLengthIsReadAsADecimalNumber)
{
    OriginServer server;
    Answer padded;
    // A raw reply whose Content-Length is written with a leading zero.
    padded.raw = std::string("HTTP/1.1 200 OK\r\nContent-Length: 010\r\nContent-Type: text/plain\r\n\r\n0123456789");
    server.route("/padded", padded);
    auto request = get(server.url("/padded"));
    request->setShowAccurateProgress(true);
    ASSERT_TRUE(run(request, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(request->responseString(), "0123456789");
    // Read as decimal, "010" is 10; read as octal it would be 8, and the body would be cut to
    // "01234567".
    EXPECT_EQ(request->contentLength(), 10u);
}

TEST_F(NetHTTPResponseTest, ResumedDownloadStartsAgainWhenTheServerIgnoresTheRange)
{
    OriginServer server;
    server.route("/whole", Answer::text("0123456789"));
    std::string partial = platform::Folders::temporary() + "/partial.download";
    // Four bytes are already present, so the resumed request asks for "bytes=4-".
    ASSERT_TRUE(platform::FileManager::writeData(partial, std::string_view("0123")).ok());
    std::string destination = platform::Folders::temporary() + "/resumed.bin";

    auto request = get(server.url("/whole"));
    request->setAllowResumeForFileDownloads(true);
    request->setTemporaryFileDownloadPath(partial);
    request->setDownloadDestinationPath(destination);
    ASSERT_TRUE(run(request, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(server.requests().at(0).header("Range"), "bytes=4-");
    // The server ignores the range and sends all ten bytes with a plain reply; the file holds
    // those ten alone, not the four old ones followed by all ten.
    EXPECT_EQ(platform::FileManager::readText(destination).value(), "0123456789");
    EXPECT_EQ(request->partialDownloadSize(), 0u);
}

TEST_F(NetHTTPResponseTest, ContentTypeGivesTheMimeTypeAndTheEncoding)
{
    struct Case {
        std::optional<std::string> contentType;
        std::string mimeType;
        platform::StringEncoding encoding;
    } cases[] = {
        { "text/html; charset=utf-8", "text/html", platform::StringEncoding::UTF8 },
        { " text/plain ;charset=ISO-8859-1; format=flowed", "text/plain", platform::StringEncoding::ISOLatin1 },
        { "text/html", "text/html", platform::StringEncoding::ASCII },
        { "text/html; charset=no-such-set", "text/html", platform::StringEncoding::ASCII },
        { ";charset=utf-8", ";charset=utf-8", platform::StringEncoding::ASCII },
        { std::nullopt, "", platform::StringEncoding::ASCII },
    };
    for (const auto& testCase : cases) {
        std::string mimeType;
        // Starts at ASCII, so cases that expect ASCII also pass when the parser leaves the
        // encoding untouched.
        auto encoding = platform::StringEncoding::ASCII;
        NetHTTPRequest::parseMimeType_andResponseEncoding_fromContentType(&mimeType, &encoding, testCase.contentType);
        EXPECT_EQ(mimeType, testCase.mimeType) << testCase.contentType.value_or("nil");
        EXPECT_EQ(encoding, testCase.encoding) << testCase.contentType.value_or("nil");
    }
}

TEST_F(NetHTTPResponseTest, CertificatesAreCheckedUnlessTheRequestSaysOtherwise)
{
    const auto& certificates = peers::TestCertificates::shared();
    OriginServer trusted({ certificates.localhost() });
    OriginServer selfSigned({ certificates.selfSigned() });
    trusted.route("/", Answer::text("trusted"));
    selfSigned.route("/", Answer::text("self-signed"));
    // Points the client at the test authority's file, so the localhost certificate validates while
    // the self-signed one still does not.
    platform::Settings::set(platform::net::kExtraCAFileSetting, certificates.authorityFile());

    auto good = get(trusted.url("/"));
    ASSERT_TRUE(run(good, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(good->responseString(), "trusted");

    auto refused = get(selfSigned.url("/"));
    auto delegate = std::make_shared<RecordingDelegate>();
    ASSERT_TRUE(run(refused, delegate));
    EXPECT_EQ(delegate->errorCode, NetConnectionFailureErrorType);
    EXPECT_EQ(delegate->errorText,
        "A connection failure occurred: SSL problem (Possible causes may include a bad/expired/self-signed certificate, clock set to wrong "
        "date)");

    auto lenient = get(selfSigned.url("/"));
    // Turning validation off for this one request lets the self-signed server's answer through.
    lenient->setValidatesSecureCertificate(false);
    ASSERT_TRUE(run(lenient, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(lenient->responseString(), "self-signed");
    // The setting is process-wide, so it is removed here for the tests that follow.
    platform::Settings::remove(platform::net::kExtraCAFileSetting);
}

TEST_F(NetHTTPResponseTest, ProxiesCarryTheRequestWhenSetOrConfigured)
{
    OriginServer origin;
    origin.route("/via", Answer::text("through a proxy"));
    peers::ProxyServer proxy;
    peers::Socks5Server socks;

    auto viaHTTP = get(origin.url("/via"));
    viaHTTP->setProxyHost(std::string("127.0.0.1"));
    viaHTTP->setProxyPort(proxy.port());
    ASSERT_TRUE(run(viaHTTP, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(viaHTTP->responseString(), "through a proxy");
    // The proxy must have recorded exactly the one request it carried.
    EXPECT_EQ(proxy.requests().size(), 1u);

    auto viaSOCKS = get(origin.url("/via"));
    viaSOCKS->setProxyHost(std::string("127.0.0.1"));
    viaSOCKS->setProxyPort(socks.port());
    viaSOCKS->setProxyType(std::string(NetProxyType::SOCKS));
    ASSERT_TRUE(run(viaSOCKS, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(viaSOCKS->responseString(), "through a proxy");
    EXPECT_EQ(socks.targets().size(), 1u);

    // The device's settings name a proxy for plain http: it carries requests to other
    // hosts, never those to this machine's loopback.
    platform::Settings::set("proxy.http.host", "127.0.0.1");
    platform::Settings::set("proxy.http.port", std::to_string(proxy.port()));
    auto configured = get("http://origin.test:" + std::to_string(origin.port()) + "/via");
    ASSERT_TRUE(run(configured, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(configured->responseString(), "through a proxy");
    // The request reports the configured proxy port, and the proxy's count rises to two.
    EXPECT_EQ(configured->proxyPort(), proxy.port());
    EXPECT_EQ(proxy.requests().size(), 2u);
    for (std::string host : { "127.0.0.1", "localhost" }) {
        auto local = get("http://" + host + ":" + std::to_string(origin.port()) + "/via");
        ASSERT_TRUE(run(local, std::make_shared<RecordingDelegate>()));
        EXPECT_EQ(local->responseString(), "through a proxy");
        // Loopback names skip the configured proxy: the port stays 0 and the proxy's count stays
        // at two.
        EXPECT_EQ(local->proxyPort(), 0);
    }
    EXPECT_EQ(proxy.requests().size(), 2u);
    platform::Settings::remove("proxy.http.host");
    platform::Settings::remove("proxy.http.port");

    // A host without a port, or a proxy script, sends the request directly.
    auto noPort = get(origin.url("/via"));
    noPort->setProxyHost(std::string("127.0.0.1"));
    auto scripted = get(origin.url("/via"));
    scripted->setPACurl(url("http://127.0.0.1:1/proxy.pac"));
    // Neither request goes through the proxy: one has a host but no port, and the other has only a
    // proxy script address on port 1.
    for (const auto& request : { noPort, scripted }) {
        ASSERT_TRUE(run(request, std::make_shared<RecordingDelegate>()));
        EXPECT_EQ(request->responseString(), "through a proxy");
    }
    EXPECT_EQ(proxy.requests().size(), 2u);
}
