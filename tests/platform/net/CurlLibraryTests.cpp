// The HTTP engine's library is opened by the first request. When it cannot be loaded, a
// request fails the way any other failed request does, with an error naming the library.
// Only meaningful where the loader finds a broken copy of the library first: the build
// runs this test once that way (TELLORA_TEST_WITHOUT_CURL), and skips it otherwise.

#include "platform/net/HTTPExchangeStream.h"
#include "platform/net/NetErrors.h"
#include "platform/net/URLConnection.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform::net;

TEST(CurlLibrary, RequestsFailWithAnErrorNamingTheLibraryWhenItIsMissing)
{
    if (!std::getenv("TELLORA_TEST_WITHOUT_CURL"))
        GTEST_SKIP() << "runs only where the library cannot be loaded";
    // No server is needed: nothing is sent.
    const std::string url = "http://127.0.0.1:9/";

    auto result = URLConnection::sendSynchronousRequest(URLRequest(*URL::parse(url)));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->domain(), platform::kURLErrorDomain);
    EXPECT_EQ(result.error->code(), URLErrorUnknown);
    const std::string reason = result.error->userInfo().at(platform::kLocalizedFailureReasonKey).asString();
    EXPECT_NE(reason.find("libcurl"), std::string::npos) << reason;
    EXPECT_FALSE(result.response);

    auto stream = HTTPExchangeStream::create(HTTPMessage::request("GET", *URL::parse(url)).value());
    auto opened = stream->open();
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.error().localizedDescription().find("libcurl"), std::string::npos) << opened.error().localizedDescription();
    EXPECT_EQ(stream->status(), HTTPExchangeStream::Status::NotOpen);
}
