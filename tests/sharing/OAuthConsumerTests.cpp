/*
 * Checks the OAuth 1.0 request signing of OCMutableURLRequest: the signature base string, the
 * HMAC-SHA1 and plaintext signatures, the Authorization header, and parsing tokens out of a
 * response body. The request helper builds a request for consumer ck with secret ab, an optional
 * token and an optional signature provider, and header reads the Authorization field back. The
 * last test signs a set of awkward requests and hands them to a reference OAuth implementation,
 * which must accept every one.
 */
#include "sharing/OCMutableURLRequest.h"
#include "sharing/OCSignatureProvider.h"
#include "sharing/OCToken.h"
#include "utilities/OAuthSigning.h"

#include "support/OAuthReference.h"

#include <gtest/gtest.h>

using platform::net::URL;

namespace {

std::shared_ptr<OCMutableURLRequest> request(const std::string& url, const std::string& method, std::optional<OCToken> token,
    std::shared_ptr<const OCSignatureProvider> provider = nullptr)
{
    // No realm is given; the consumer secret ab is why every signing key below starts with ab&.
    auto made = OCMutableURLRequest::initWithURL_consumer_token_realm_signatureProvider(
        *URL::parse(url), OCConsumer { "ck", "ab" }, std::move(token), std::nullopt, std::move(provider));
    made->setHTTPMethod(method);
    return made;
}

std::string header(const OCMutableURLRequest& request)
{
    // An unsigned request yields an empty string rather than no value, so a find on it simply
    // fails.
    return request.urlRequest().valueForHTTPHeaderField("Authorization").value_or("");
}

}

TEST(OAuthConsumer, BaseStringSortsEveryParameterAndEscapesTheWhole)
{
    auto post = request("https://api.test/x", "POST", OCToken::initWithKey_secret("tk", "ts"));
    post->setParameters({ OCRequestParameter("b", "2"), OCRequestParameter("a", "1 & 2") });
    post->setOAuthParameterName_withValue("oauth_callback", "x y");
    // Parameters are escaped once when joined and the whole is escaped again: the value 1 & 2
    // becomes 1%20%26%202 and then 1%2520%2526%25202. Names sort as a, b, oauth_callback and the
    // oauth_ names after, whatever order they were set in.
    std::string expected = "POST&https%3A%2F%2Fapi.test%2Fx&a%3D1%2520%2526%25202%26b%3D2%26oauth_callback%3Dx%2520y%26oauth_consumer_key%"
                           "3Dck%26oauth_nonce%3D"
        + post->nonce() + "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D" + post->timestamp()
        + "%26oauth_token%3Dtk%26oauth_version%3D1.0";
    EXPECT_EQ(post->signatureBaseString(), expected);
    post->prepare();
    // The HMAC key is the consumer secret and the token secret joined by &, here ab&ts.
    EXPECT_EQ(post->signature(), oauthHMACSHA1Signature(expected, "ab&ts"));
    EXPECT_NE(header(*post).find(", oauth_callback=\"x%20y\""), std::string::npos) << header(*post);
    EXPECT_NE(header(*post).find("oauth_token=\"tk\", "), std::string::npos);
    EXPECT_EQ(post->urlRequest().valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded");

    // The query of a GET takes part; a multipart body does not.
    auto get = request("https://api.test/y", "GET", std::nullopt);
    get->setParameters({ OCRequestParameter("q", "a/b") });
    // For a GET the parameters go into the query, escaped once, and reach the base string escaped
    // twice, as a%252Fb.
    EXPECT_EQ(get->urlRequest().url().absoluteString(), "https://api.test/y?q=a%2Fb");
    EXPECT_NE(get->signatureBaseString().find("q%3Da%252Fb"), std::string::npos);
    auto multipart = request("https://api.test/z", "POST", std::nullopt);
    multipart->urlRequest().setHTTPBody(platform::Data { 'a', '=', '1' });
    multipart->setValueForHTTPHeaderField("multipart/form-data; boundary=x", "Content-Type");
    // The body a=1 would appear as a%3D1 if it were read as form data; with a multipart
    // Content-Type it is left out of the base string.
    EXPECT_EQ(multipart->signatureBaseString().find("a%3D1"), std::string::npos);
}

TEST(OAuthConsumer, EmptyTokenPlaintextAndSigningOnce)
{
    auto plain = request("https://login.test/t", "POST", std::nullopt, std::make_shared<OCPlaintextSignatureProvider>());
    plain->prepare();
    // With no token the plaintext signature is the consumer secret, an ampersand and an empty
    // token secret; in the header the ampersand is escaped to %26.
    EXPECT_EQ(plain->signature(), "ab&");
    EXPECT_NE(header(*plain).find("oauth_signature=\"ab%26\""), std::string::npos);
    EXPECT_EQ(header(*plain).find("oauth_token"), std::string::npos);
    EXPECT_EQ(plain->signatureBaseString().find("oauth_token"), std::string::npos);

    std::string first = header(*plain);
    plain->setParameters({ OCRequestParameter("late", "1") });
    plain->prepare();
    // A second prepare after a parameter change leaves the header as it was, so a request is
    // signed only once.
    EXPECT_EQ(header(*plain), first);
}

TEST(OAuthConsumer, TokensFromAnAnswer)
{
    // Values are percent-decoded, and the unrelated name other is ignored.
    auto token = OCToken::initWithHTTPResponseBody("oauth_token=a%2Fb&other=1&oauth_token_secret=s&oauth_session_handle=h%20x");
    EXPECT_EQ(token.key, "a/b");
    EXPECT_EQ(token.secret, "s");
    EXPECT_EQ(token.sessionHandle, "h x");
    auto partial = OCToken::initWithHTTPResponseBody("oauth_token=k");
    // A body without oauth_token_secret still gives a token, with the key but no secret.
    EXPECT_FALSE(partial.secret);
    EXPECT_EQ(OCToken().key, "");
}

// Requests a standard OAuth 1.0a server must accept: URLs to normalise, names whose order
// changes once escaped, a POST's query, a "+" in a query, repeated names, empty values,
// reserved and UTF-8 characters.
TEST(OAuthConsumer, AStandardImplementationAcceptsEverySignature)
{
    struct Case {
        std::string method;
        std::string url;
        std::vector<OCRequestParameter> parameters;
        std::string callback;
    };
    const std::string reserved = "!*'();:@&=+$,/?%#[] ~";
    const std::string utf8 = "gr\xC3\xBC\xC3\x9F \xE6\x97\xA5\xE6\x9C\xAC";
    // Escaping can reorder names: c2 sorts before c@ as written, but c@ becomes c%40 and % sorts
    // before 2, so the escaped order is reversed; the same holds for 0 and the colon, which
    // becomes %3A.
    const Case cases[] = {
        { "GET", "HTTP://Api.Example.COM:80/a/b", { { "q", "x y" } }, "" },
        { "POST", "https://API.example.com:443", { { "a", "1" }, { "a-b", "2" }, { "a.b", "3" } }, "" },
        { "POST", "https://api.example.com/post?x=1&y=a+b&a=0", { { "z", "2" } }, "oob" },
        { "GET", "http://api.example.com:8080/r", { { "c2", "1" }, { "c@", "2" }, { "0", "x" }, { ":", "y" }, { "\xC3\xA9", "u" } }, "" },
        { "POST", "http://api.example.com/form", { { "a", "2" }, { "a", "1" }, { "a", "" }, { "e", "" } }, "" },
        { "POST", "https://api.example.com/r", { { reserved, reserved }, { utf8, utf8 } }, "http://cb.example.com/back?x=1&y=2" },
        { "GET", "https://api.example.com/plus?q=a+b&r=%2B", {}, "" },
        { "DELETE", "https://api.example.com/item", { { "id", "7" }, { "id", "10" } }, "" },
    };
    // Each entry carries what a verifier needs: method, final URL, Authorization header,
    // Content-Type, body, and the consumer and token secrets; the token secret t&s contains an
    // ampersand, so it must be escaped inside the signing key.
    std::vector<testsupport::SignedOAuthRequest> signedRequests;
    for (const auto& c : cases) {
        auto made = request(c.url, c.method, OCToken::initWithKey_secret("tk", "t&s"));
        if (!c.parameters.empty())
            made->setParameters(c.parameters);
        if (!c.callback.empty())
            made->setOAuthParameterName_withValue("oauth_callback", c.callback);
        made->prepare();
        auto& sent = made->urlRequest();
        auto body = sent.httpBody().value_or(platform::Data());
        signedRequests.push_back({ c.method, sent.url().absoluteString(), header(*made),
            sent.valueForHTTPHeaderField("Content-Type").value_or(""), std::string(body.begin(), body.end()), "ab", "t&s" });
    }
    auto verdicts = testsupport::verifyWithReferenceOAuth(signedRequests);
    // One verdict per request is expected; on a count mismatch the first verdict is printed to
    // help diagnosis.
    ASSERT_EQ(verdicts.size(), std::size(cases)) << (verdicts.empty() ? "" : verdicts[0]);
    for (std::size_t index = 0; index < verdicts.size(); ++index)
        EXPECT_EQ(verdicts[index], "ok") << cases[index].method << " " << cases[index].url;
}
