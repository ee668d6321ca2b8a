#include "utilities/LoopbackRedirect.h"

#include "platform/net/URLConnection.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace platform::net;

namespace {

// The response status, the Location of a refused redirect if there was one, and whether the
// connection failed.
struct Answer {
    int status { 0 };
    std::string location;
    bool failed { false };
};

// A request for `address` that follows no redirect, as the browser's first step.
Answer ask(const std::string& address)
{
    struct Stop final : URLConnectionDelegate {
        std::optional<URLRequest> willSendRequest(URLConnection&, URLRequest, const URLResponse& redirect) override
        {
            answer.location = redirect.allHeaderFields().get("Location").value_or("");
            // Returning no request keeps the connection from following the redirect, so the 302
            // itself reaches didReceiveResponse.
            return std::nullopt;
        }
        void didReceiveResponse(URLConnection&, const URLResponse& response) override { answer.status = response.statusCode(); }
        void didFinishLoading(URLConnection&) override { done = true; }
        void didFailWithError(URLConnection&, const platform::Error&) override
        {
            answer.failed = true;
            done = true;
        }
        Answer answer;
        bool done { false };
    };
    auto stop = std::make_shared<Stop>();
    auto connection = URLConnection::create(URLRequest(*URL::parse(address)), stop);
    // Drives the loop until a finish or failure sets done.
    EXPECT_TRUE(connection && testsupport::runUntil([&] { return stop->done; }));
    return stop->answer;
}

}

// The browser gets the target from the loopback address once; a guessed path, a second
// request and a closed address get nothing.
TEST(LoopbackRedirect, SendsTheBrowserOnOnceAndOnlyFromItsOwnAddress)
{
    const std::string target = "https://service.test/1/connect?k=key&state=0123456789abcdef";
    auto started = LoopbackRedirect::start(target);
    ASSERT_TRUE(started.ok());
    std::unique_ptr<LoopbackRedirect> redirect = std::move(started).value();
    const std::string address = redirect->address();
    ASSERT_EQ(address.rfind("http://127.0.0.1:", 0), 0u);
    const std::string path = address.substr(address.find('/', 7));
    EXPECT_EQ(path.size(), 33u) << "128 random bits";
    // The target's state parameter does not show up in the local address.
    EXPECT_EQ(address.find("state"), std::string::npos);

    // Changes only the last character of the address, so the guess differs from the real path by
    // one character.
    const Answer guessed = ask(address.substr(0, address.size() - 1) + (address.back() == '0' ? "1" : "0"));
    EXPECT_EQ(guessed.status, 404);
    EXPECT_FALSE(redirect->wasTaken());

    const Answer first = ask(address);
    EXPECT_EQ(first.status, 302);
    EXPECT_EQ(first.location, target);
    EXPECT_TRUE(redirect->wasTaken());
    const Answer second = ask(address);
    // Once taken, the path answers 410 with no Location.
    EXPECT_EQ(second.status, 410);
    EXPECT_EQ(second.location, "");

    redirect.reset();
    EXPECT_TRUE(ask(address).failed) << "nothing listens once it is dropped";

    // A target with a line break in it is refused, since the Location header cannot carry one.
    EXPECT_FALSE(LoopbackRedirect::start("https://a.test/\r\nSet-Cookie: x=1").ok());
}
