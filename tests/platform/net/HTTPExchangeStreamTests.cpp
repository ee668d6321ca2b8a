#include "NetTestSupport.h"

#include "peers/OriginServer.h"
#include "peers/ProxyServer.h"
#include "peers/TestCertificates.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/net/CookieJar.h"
#include "platform/net/HTTPExchangeStream.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/NetErrors.h"

#include <gtest/gtest.h>

using namespace platform::net;
using peers::Answer;
using peers::OriginServer;
using Event = HTTPExchangeStream::Event;

namespace {

HTTPMessage get(const std::string& url, HTTPVersion version = HTTPVersion::V1_1)
{
    return HTTPMessage::request("GET", *URL::parse(url), version).value();
}

// Drives one stream the way the HTTP client does: reads on bytes-available (at most
// `readSize` bytes per event) and notes the end or the error.
struct Exchange {
    explicit Exchange(HTTPMessage message, std::unique_ptr<BodyStream> requestBody = nullptr)
        : stream(HTTPExchangeStream::create(std::move(message), std::move(requestBody)))
    {
        stream->setClient([this](Event event) {
            events.push_back(event);
            if (event == Event::HasBytesAvailable) {
                std::uint8_t buffer[16384];
                std::size_t got = stream->read(buffer, std::min(readSize, sizeof buffer));
                body.append(buffer, buffer + got);
            }
        });
        stream->scheduleInRunLoop(platform::RunLoop::current(), platform::kDefaultRunLoopMode);
    }

    bool run()
    {
        EXPECT_TRUE(stream->open().ok());
        return nettest::runUntil([&] { return ended(); });
    }
    bool ended() const
    {
        return std::count(events.begin(), events.end(), Event::EndEncountered)
            + std::count(events.begin(), events.end(), Event::ErrorOccurred)
            > 0;
    }
    int count(Event event) const { return static_cast<int>(std::count(events.begin(), events.end(), event)); }

    std::unique_ptr<HTTPExchangeStream> stream;
    std::vector<Event> events;
    std::string body;
    std::size_t readSize { 16384 };
};

}

TEST(HTTPMessage, SerializesExactlyWhatItHoldsPlusHost)
{
    auto message = HTTPMessage::request("POST", *URL::parse("http://[::1]:8080/a/b?q=1#frag"));
    ASSERT_TRUE(message.ok());
    ASSERT_TRUE(message->setHeaderField("X-One", "1").ok());
    ASSERT_TRUE(message->setHeaderField("Content-Length", "3").ok());
    message->setBody(platform::Data { 'a', 'b', 'c' });
    EXPECT_EQ(message->serialize(), "POST /a/b?q=1 HTTP/1.1\r\nHost: [::1]:8080\r\nX-One: 1\r\nContent-Length: 3\r\n\r\nabc");

    auto http10 = HTTPMessage::request("GET", *URL::parse("http://h"), HTTPVersion::V1_0);
    ASSERT_TRUE(http10->setHeaderField("host", "other").ok());
    EXPECT_EQ(http10->serialize(), "GET / HTTP/1.0\r\nhost: other\r\n\r\n");

    const std::pair<std::string, std::string> refused[] = {
        { "X-Bad", "a\r\nInjected: 1" },
        { "X-Bad", "a\nb" },
        { "X-Bad", std::string("a\0b", 3) },
        { "Bad Name", "v" },
        { "Bad:Name", "v" },
        { "", "v" },
        { "X\r\nY", "v" },
    };
    for (const auto& [name, value] : refused)
        EXPECT_FALSE(message->setHeaderField(name, value).ok()) << name;
    EXPECT_EQ(message->headers().size(), 2u);
    EXPECT_FALSE(HTTPMessage::request("GE T", *URL::parse("http://h")).ok());
    EXPECT_FALSE(HTTPMessage::request("GET", *URL::parse("ftp://h/")).ok());
}

TEST(HTTPExchangeStream, SendsOnlyTheMessageAndKeepsTheBodyAsSent)
{
    OriginServer server;
    std::string text(5000, 'z');
    server.setHandler([&](const peers::RecordedRequest&) { return Answer::gzip(text); });
    auto message = get("http://user:secret@127.0.0.1:" + std::to_string(server.port()) + "/g");
    ASSERT_TRUE(message.setHeaderField("X-Mine", "yes").ok());
    Exchange exchange(message);
    ASSERT_TRUE(exchange.run());
    EXPECT_EQ(exchange.events.back(), Event::EndEncountered);
    EXPECT_EQ(exchange.body, peers::gzipCompress(text));
    auto header = exchange.stream->responseHeader();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->statusCode(), 200);
    EXPECT_EQ(header->statusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(header->headerField("content-encoding"), "gzip");

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    std::vector<std::string> names;
    for (const auto& [name, value] : requests[0].headers)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string> { "Host", "X-Mine" }));
    EXPECT_EQ(requests[0].header("Host"), "127.0.0.1:" + std::to_string(server.port()));
}

TEST(HTTPExchangeStream, LeavesRedirectsAndCookiesToItsClient)
{
    OriginServer server;
    server.setHandler(
        [&](const peers::RecordedRequest&) { return Answer::redirect(302, "/elsewhere").header("Set-Cookie", "session=abc; Path=/"); });
    Exchange exchange(get("http://127.0.0.1:" + std::to_string(server.port()) + "/start"));
    ASSERT_TRUE(exchange.run());
    EXPECT_EQ(exchange.events.back(), Event::EndEncountered);
    ASSERT_TRUE(exchange.stream->responseHeader());
    EXPECT_EQ(exchange.stream->responseHeader()->statusCode(), 302);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(CookieJar::shared().cookies().empty());
}

TEST(HTTPExchangeStream, OneKeySharesAConnectionDifferentKeysNever)
{
    OriginServer server;
    server.route("/", Answer::text("ok"));
    auto exchangeWith = [&](const std::string& key) {
        Exchange exchange(get(server.url("/")));
        exchange.stream->setPersistentConnection(true);
        exchange.stream->setConnectionKey(key);
        EXPECT_TRUE(exchange.run());
        EXPECT_EQ(exchange.body, "ok");
        exchange.stream->close();
    };
    exchangeWith("1");
    exchangeWith("1");
    EXPECT_EQ(server.connectionCount(), 1);
    exchangeWith("2");
    EXPECT_EQ(server.connectionCount(), 2);
    auto requests = server.requests();
    EXPECT_EQ(requests[1].connection, requests[0].connection);
    EXPECT_EQ(requests[1].indexOnConnection, 2);
    EXPECT_NE(requests[2].connection, requests[0].connection);

    // Not persistent: a connection of its own each time.
    Exchange single(get(server.url("/")));
    single.stream->setConnectionKey("1");
    ASSERT_TRUE(single.run());
    EXPECT_EQ(server.connectionCount(), 3);

    // A closed key starts afresh.
    HTTPExchangeStream::closeConnections("1");
    exchangeWith("1");
    EXPECT_EQ(server.connectionCount(), 4);
    HTTPExchangeStream::closeAllConnections();
}

TEST(HTTPExchangeStream, EndsOnlyAfterTheWholeBodyWasRead)
{
    OriginServer server;
    Answer stalled = Answer::chunkedBody({ "first-", "second" });
    stalled.cut = Answer::Cut::Stall;
    stalled.cutAfter = 11; // "6\r\nfirst-\r\n"
    server.route("/stall", stalled);
    Exchange exchange(get(server.url("/stall")));
    exchange.readSize = 1; // Level-triggered: one byte per event still reads it all.
    ASSERT_TRUE(exchange.stream->open().ok());
    ASSERT_TRUE(nettest::runUntil([&] { return exchange.body == "first-"; }));
    nettest::settle();
    EXPECT_EQ(exchange.count(Event::EndEncountered), 0);
    server.releaseStalls();
    ASSERT_TRUE(nettest::runUntil([&] { return exchange.ended(); }));
    EXPECT_EQ(exchange.body, "first-second");
    EXPECT_EQ(exchange.count(Event::EndEncountered), 1);
    EXPECT_EQ(exchange.stream->status(), HTTPExchangeStream::Status::AtEnd);
    nettest::settle(0.1);
    EXPECT_EQ(exchange.count(Event::EndEncountered), 1);
}

TEST(HTTPExchangeStream, CutBodiesAreErrorsOfTheirKind)
{
    OriginServer server;
    Answer cut = Answer::text(std::string(100, 'x'));
    cut.cut = Answer::Cut::Close;
    cut.cutAfter = 40;
    server.route("/cut", cut);
    Answer reset = cut;
    reset.cut = Answer::Cut::Reset;
    server.route("/reset", reset);
    Answer chunkCut = Answer::chunkedBody({ "abc", "def" });
    chunkCut.cut = Answer::Cut::Close;
    chunkCut.cutAfter = 8;
    server.route("/chunk", chunkCut);
    for (const char* path : { "/cut", "/reset", "/chunk" }) {
        Exchange exchange(get(server.url(path)));
        ASSERT_TRUE(exchange.run()) << path;
        EXPECT_EQ(exchange.count(Event::EndEncountered), 0) << path;
        EXPECT_EQ(exchange.count(Event::ErrorOccurred), 1) << path;
        ASSERT_TRUE(exchange.stream->streamError()) << path;
        EXPECT_EQ(exchange.stream->streamError()->kind, HTTPExchangeStream::ErrorKind::ConnectionLost) << path;
        EXPECT_EQ(exchange.stream->status(), HTTPExchangeStream::Status::Error);
    }
}

TEST(HTTPExchangeStream, EventsWaitForTheScheduledModeAndLoop)
{
    OriginServer server;
    server.route("/", Answer::text("payload"));
    Exchange exchange(get(server.url("/")));
    const std::string privateMode = "TestExchangeMode";
    exchange.stream->unscheduleFromRunLoop();
    ASSERT_TRUE(exchange.stream->open().ok());
    // Unscheduled: the answer arrives but is not reported.
    ASSERT_TRUE(nettest::runUntil([&] { return exchange.stream->hasBytesAvailable(); }));
    nettest::settle(0.1);
    EXPECT_TRUE(exchange.events.empty());
    // Scheduled in another mode: nothing in the default mode, everything in that mode.
    exchange.stream->scheduleInRunLoop(platform::RunLoop::current(), privateMode);
    nettest::settle(0.1);
    EXPECT_TRUE(exchange.events.empty());
    ASSERT_TRUE(nettest::runUntil([&] { return exchange.ended(); }, 10, privateMode));
    EXPECT_EQ(exchange.body, "payload");
    EXPECT_EQ(exchange.events, (std::vector<Event> { Event::HasBytesAvailable, Event::EndEncountered }));
}

TEST(HTTPExchangeStream, StreamsARequestBodyAndCountsIt)
{
    OriginServer server;
    server.setHandler([](const peers::RecordedRequest& request) { return Answer::text(std::to_string(request.body.size())); });
    auto message = HTTPMessage::request("PUT", *URL::parse(server.url("/up"))).value();
    // A body stream of unknown length goes out chunked.
    class Unsized final : public BodyStream {
    public:
        platform::Result<std::size_t> read(std::uint8_t* buffer, std::size_t capacity) override
        {
            std::size_t count = std::min<std::size_t>(capacity, 300000 - m_sent);
            std::fill(buffer, buffer + count, 'b');
            m_sent += count;
            return count;
        }

    private:
        std::size_t m_sent { 0 };
    };
    Exchange exchange(message, std::make_unique<Unsized>());
    ASSERT_TRUE(exchange.run());
    EXPECT_EQ(exchange.body, "300000");
    EXPECT_EQ(exchange.stream->requestBytesWritten(), 300000u);
    auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.header("Transfer-Encoding"), "chunked");
    EXPECT_FALSE(request.header("Content-Type"));
}

TEST(HTTPExchangeStream, TLSVerifiesByDefaultAndHasAnOffSwitch)
{
    const auto& certificates = peers::TestCertificates::shared();
    OriginServer selfSigned(OriginServer::Options { certificates.selfSigned() });
    selfSigned.route("/", Answer::text("tls"));
    Exchange refused(get(selfSigned.url("/")));
    ASSERT_TRUE(refused.run());
    ASSERT_TRUE(refused.stream->streamError());
    EXPECT_EQ(refused.stream->streamError()->kind, HTTPExchangeStream::ErrorKind::TLSFailure);
    EXPECT_EQ(refused.stream->streamError()->error.code(), URLErrorServerCertificateUntrusted);

    Exchange accepted(get(selfSigned.url("/")));
    accepted.stream->setTLSSettings(TLSSettings { false, {}, {} });
    ASSERT_TRUE(accepted.run());
    EXPECT_EQ(accepted.body, "tls");

    // A server that asks for a client certificate gets the one configured.
    platform::Settings::set(kExtraCAFileSetting, certificates.authorityFile());
    OriginServer mutual(OriginServer::Options { certificates.localhost(), true });
    mutual.route("/", Answer::text("mutual"));
    Exchange anonymous(get(mutual.url("/")));
    ASSERT_TRUE(anonymous.run());
    EXPECT_TRUE(anonymous.stream->streamError());
    Exchange identified(get(mutual.url("/")));
    identified.stream->setTLSSettings(TLSSettings { true, certificates.client().certificate, certificates.client().key });
    ASSERT_TRUE(identified.run());
    EXPECT_EQ(identified.body, "mutual");
    platform::Settings::remove(kExtraCAFileSetting);
}

TEST(HTTPExchangeStream, GoesThroughHTTPAndSOCKSProxies)
{
    OriginServer origin;
    origin.setHandler([](const peers::RecordedRequest& request) { return Answer::text("via " + request.target); });
    peers::ProxyServer proxy;
    peers::Socks5Server socks;

    Exchange plain(get(origin.url("/p?x=1")));
    plain.stream->setProxy(ProxySettings::http("127.0.0.1", proxy.port()));
    ASSERT_TRUE(plain.run());
    EXPECT_EQ(plain.body, "via /p?x=1");
    EXPECT_EQ(proxy.requests().at(0).target, origin.url("/p?x=1"));

    Exchange throughSocks(get(origin.url("/s")));
    throughSocks.stream->setProxy(ProxySettings::socks5("127.0.0.1", socks.port()));
    ASSERT_TRUE(throughSocks.run());
    EXPECT_EQ(throughSocks.body, "via /s");
    EXPECT_EQ(socks.targets(), (std::vector<std::string> { "127.0.0.1:" + std::to_string(origin.port()) }));

    // https through CONNECT, trusted through the test authority.
    const auto& certificates = peers::TestCertificates::shared();
    platform::Settings::set(kExtraCAFileSetting, certificates.authorityFile());
    OriginServer secure(OriginServer::Options { certificates.localhost() });
    secure.route("/", Answer::text("tunnelled"));
    Exchange tunnel(get(secure.url("/")));
    tunnel.stream->setProxy(ProxySettings::http("127.0.0.1", proxy.port()));
    ASSERT_TRUE(tunnel.run());
    EXPECT_EQ(tunnel.body, "tunnelled");
    EXPECT_EQ(proxy.requests().back().method, "CONNECT");
    platform::Settings::remove(kExtraCAFileSetting);
}

TEST(HTTPExchangeStream, ProxyChallengesReachTheClient)
{
    OriginServer origin;
    origin.route("/", Answer::text("inside"));
    peers::ProxyServer proxy(peers::ProxyServer::Options { std::string("alice:pw"), std::nullopt });
    const auto& certificates = peers::TestCertificates::shared();
    OriginServer secure(OriginServer::Options { certificates.localhost() });

    for (const std::string& url : { origin.url("/"), secure.url("/") }) {
        Exchange challenged(get(url));
        challenged.stream->setProxy(ProxySettings::http("127.0.0.1", proxy.port()));
        ASSERT_TRUE(challenged.run()) << url;
        ASSERT_EQ(challenged.count(Event::EndEncountered), 1) << url;
        auto header = challenged.stream->responseHeader();
        ASSERT_TRUE(header) << url;
        EXPECT_EQ(header->statusCode(), 407) << url;
        EXPECT_EQ(header->headerField("Proxy-Authenticate"), "Basic realm=\"Tellora Proxy\"") << url;
    }

    auto message = get(origin.url("/"));
    ASSERT_TRUE(message.setHeaderField("Proxy-Authorization", "Basic YWxpY2U6cHc=").ok());
    Exchange answered(message);
    answered.stream->setProxy(ProxySettings::http("127.0.0.1", proxy.port()));
    ASSERT_TRUE(answered.run());
    EXPECT_EQ(answered.body, "inside");
    EXPECT_FALSE(origin.requests().back().header("Proxy-Authorization"));
}
