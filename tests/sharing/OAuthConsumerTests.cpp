#include "sharing/OCMutableURLRequest.h"
#include "sharing/OCSignatureProvider.h"
#include "sharing/OCToken.h"
#include "utilities/OAuthSigning.h"

#include <gtest/gtest.h>

using platform::net::URL;

namespace {

std::shared_ptr<OCMutableURLRequest> request(const std::string& url, const std::string& method, std::optional<OCToken> token,
    std::shared_ptr<const OCSignatureProvider> provider = nullptr)
{
    auto made = OCMutableURLRequest::initWithURL_consumer_token_realm_signatureProvider(*URL::parse(url), OCConsumer { "ck", "ab" },
        std::move(token), std::nullopt, std::move(provider));
    made->setHTTPMethod(method);
    return made;
}

std::string header(const OCMutableURLRequest& request)
{
    return request.urlRequest().valueForHTTPHeaderField("Authorization").value_or("");
}

}

TEST(OAuthConsumer, BaseStringSortsEveryParameterAndEscapesTheWhole)
{
    auto post = request("https://api.test/x?ignored=1", "POST", OCToken::initWithKey_secret("tk", "ts"));
    post->setParameters({ OCRequestParameter("b", "2"), OCRequestParameter("a", "1 & 2") });
    post->setOAuthParameterName_withValue("oauth_callback", "x y");
    std::string expected = "POST&https%3A%2F%2Fapi.test%2Fx&a%3D1%2520%2526%25202%26b%3D2%26oauth_callback%3Dx%2520y%26oauth_consumer_key%3Dck%26oauth_nonce%3D"
        + post->nonce() + "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D" + post->timestamp() + "%26oauth_token%3Dtk%26oauth_version%3D1.0";
    EXPECT_EQ(post->signatureBaseString(), expected);
    post->prepare();
    EXPECT_EQ(post->signature(), oauthHMACSHA1Signature(expected, "ab&ts"));
    EXPECT_NE(header(*post).find(", oauth_callback=\"x%20y\""), std::string::npos) << header(*post);
    EXPECT_NE(header(*post).find("oauth_token=\"tk\", "), std::string::npos);
    EXPECT_EQ(post->urlRequest().valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded");

    // The query of a GET takes part; a multipart body does not.
    auto get = request("https://api.test/y", "GET", std::nullopt);
    get->setParameters({ OCRequestParameter("q", "a/b") });
    EXPECT_EQ(get->urlRequest().url().absoluteString(), "https://api.test/y?q=a%2Fb");
    EXPECT_NE(get->signatureBaseString().find("q%3Da%252Fb"), std::string::npos);
    auto multipart = request("https://api.test/z", "POST", std::nullopt);
    multipart->urlRequest().setHTTPBody(platform::Data { 'a', '=', '1' });
    multipart->setValueForHTTPHeaderField("multipart/form-data; boundary=x", "Content-Type");
    EXPECT_EQ(multipart->signatureBaseString().find("a%3D1"), std::string::npos);
}

TEST(OAuthConsumer, EmptyTokenPlaintextAndSigningOnce)
{
    auto plain = request("https://login.test/t", "POST", std::nullopt, std::make_shared<OCPlaintextSignatureProvider>());
    plain->prepare();
    EXPECT_EQ(plain->signature(), "ab&");
    EXPECT_NE(header(*plain).find("oauth_signature=\"ab%26\""), std::string::npos);
    EXPECT_EQ(header(*plain).find("oauth_token"), std::string::npos);
    EXPECT_EQ(plain->signatureBaseString().find("oauth_token"), std::string::npos);

    std::string first = header(*plain);
    plain->setParameters({ OCRequestParameter("late", "1") });
    plain->prepare();
    EXPECT_EQ(header(*plain), first);
}

TEST(OAuthConsumer, TokensFromAnAnswer)
{
    auto token = OCToken::initWithHTTPResponseBody("oauth_token=a%2Fb&other=1&oauth_token_secret=s&oauth_session_handle=h%20x");
    EXPECT_EQ(token.key, "a/b");
    EXPECT_EQ(token.secret, "s");
    EXPECT_EQ(token.sessionHandle, "h x");
    auto partial = OCToken::initWithHTTPResponseBody("oauth_token=k");
    EXPECT_FALSE(partial.secret);
    EXPECT_EQ(OCToken().key, "");
}
