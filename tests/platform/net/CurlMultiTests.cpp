// The engine under the exchange streams and URL connections: curl's own time-outs, which
// the multi handle keeps on a timerfd that it moves only when a time-out comes earlier.

#include "NetTestSupport.h"

#include "peers/OriginServer.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/CurlSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace platform::net;
using peers::Answer;
using peers::OriginServer;

namespace {

struct Outcome final : detail::CurlTransfer {
    void pump() override { }
    void transferDone(int curlCode) override { code = curlCode; }
    int code { -1 };
};

std::size_t discard(char*, std::size_t size, std::size_t count, void*)
{
    return size * count;
}

// Runs one GET on the multi handle with curl's whole-transfer time-out; its CURLcode.
int fetch(detail::CurlMulti& multi, const std::string& url, long timeoutMs)
{
    detail::CurlEasyHandle easy(detail::curl().easyInit());
    detail::setPointer(easy.get(), CURLOPT_URL, url.c_str());
    detail::setLong(easy.get(), CURLOPT_TIMEOUT_MS, timeoutMs);
    detail::setFunction(easy.get(), CURLOPT_WRITEFUNCTION, discard);
    auto outcome = std::make_shared<Outcome>();
    EXPECT_TRUE(multi.add(easy.get(), outcome));
    multi.kick();
    nettest::runUntil([&] { return outcome->code >= 0; }, 5);
    multi.remove(easy.get());
    return outcome->code;
}

}

TEST(CurlMulti, CurlsTimeOutsFireAlsoWhenALaterOneWasArmedBefore)
{
    OriginServer server;
    Answer slow = Answer::text("slow");
    slow.pieceSize = 40;
    slow.pauseMs = 300;
    server.route("/slow", slow);
    // A listener nobody accepts from: the connection is made, and no answer ever comes.
    int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string silentURL = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    auto multi = detail::CurlMulti::makePrivate();

    // The first transfer waits long enough to leave the timer armed for its own time-out,
    // a minute ahead; the second needs it sooner.
    EXPECT_EQ(fetch(*multi, server.url("/slow"), 60000), CURLE_OK);
    const double start = platform::MonotonicClock().now();
    EXPECT_EQ(fetch(*multi, silentURL, 100), CURLE_OPERATION_TIMEDOUT);
    EXPECT_LT(platform::MonotonicClock().now() - start, 2.0);
    ::close(silent);
}
