/*
 * Checks how OAuth 1.0 requests are signed: percent-escaping and ordering of parameters, the
 * credential store's protocol parameters and signing key, and the signed requests that
 * GOAuthURLRequest builds. The first tests fix exact strings for the PLAINTEXT and HMAC-SHA1
 * methods. The last test signs a range of awkward requests with the store's own parameters and
 * key, then hands them to a reference verifier that must accept each one. Tests that read the
 * clock pin it first and release it at the end.
 */
#include "cloudstore/GOAuthCredentialConcreteStore.h"
#include "cloudstore/GOAuthSignatureParameter.h"
#include "cloudstore/GOAuthURLRequest.h"

#include "platform/foundation/DateFormat.h"
#include "platform/net/URLRequest.h"

#include "support/OAuthReference.h"

#include <gtest/gtest.h>

#include <algorithm>

using platform::net::URL;

namespace {

// A store whose consumer secret holds a space, so every signing key shows escaping; a nullopt
// token or secret is passed through unset.
GOAuthCredentialConcreteStore storeWith(std::optional<std::string> token, std::optional<std::string> tokenSecret)
{
    GOAuthCredentialConcreteStore store({ { kGOAuthCredentialConsumerKey, "key" }, { kGOAuthCredentialConsumerSecret, "se cret" },
        { kGOAuthSignatureMethod, "PLAINTEXT" } });
    store.setAccessToken(token);
    store.setAccessTokenSecret(tokenSecret);
    return store;
}

}

TEST(GOAuthSigning, EscapesSortsAndParsesParametersTheOAuthWay)
{
    // Space, '&' and '/' are escaped, but '~' is kept as it is; a UTF-8 character is escaped byte
    // by byte in upper-case hex.
    EXPECT_EQ(GOAuthEscape("a b&c/d~e"), "a%20b%26c%2Fd~e");
    EXPECT_EQ(GOAuthEscape("\xC3\xA9"), "%C3%A9");

    std::vector<GOURLRequestParameter> list { { "b", "2" }, { "a", "2" }, { "a", "1" }, { "B", "0" } };
    // Ordering compares raw bytes, so "B" (0x42) comes before "a" (0x61). Equal names are ordered
    // by value, which turns a=2,a=1 into a=1&a=2.
    std::stable_sort(list.begin(), list.end());
    EXPECT_EQ(GOURLRequestParameter::parameterStringForParameters(list), "B=0&a=1&a=2&b=2");

    // "b=" has an empty value, while "c" with no '=' has no value at all; both are written back as
    // "name=".
    auto parsed = GOURLRequestParameter::parametersFromString("a=1&b=&c&d=%26x");
    ASSERT_EQ(parsed.size(), 4u);
    EXPECT_EQ(parsed[2].name(), "c");
    EXPECT_FALSE(parsed[2].value());
    EXPECT_EQ(GOURLRequestParameter::parameterStringForParameters(parsed), "a=1&b=&c=&d=%26x");
    // In the dictionary a repeated name keeps its last value, and a valueless name maps to "".
    auto dictionary = GOURLRequestParameter::parameterDictionaryFromString("a=1&a=2&c");
    EXPECT_EQ(dictionary, (std::map<std::string, std::string> { { "a", "2" }, { "c", "" } }));
}

TEST(GOAuthSigning, TheStoreGivesProtocolParametersAndASigningKeyOfBothSecrets)
{
    // The pinned clock has a fractional part, so the timestamp below shows it is cut to whole
    // seconds.
    platform::setWallClockForTesting([] { return 1191242096.75; });
    auto withToken = storeWith("tok", "a&b%c");
    // The key is the escaped consumer secret, then '&', then the escaped token secret: "a&b%c"
    // becomes "a%26b%25c".
    EXPECT_EQ(withToken.signingKey(), "se%20cret&a%26b%25c");
    auto parameters = withToken.oauthParameters();
    std::vector<std::string> names;
    names.reserve(parameters.size());
    for (const auto& parameter : parameters)
        names.push_back(parameter.name());
    EXPECT_EQ(names,
        (std::vector<std::string> {
            "oauth_consumer_key", "oauth_token", "oauth_signature_method", "oauth_timestamp", "oauth_nonce", "oauth_version" }));
    EXPECT_EQ(parameters[1].value(), "tok");
    EXPECT_EQ(parameters[3].value(), "1191242096");
    EXPECT_EQ(parameters[4].value()->size(), 36u);
    // Each request for a nonce makes a fresh one.
    EXPECT_NE(parameters[4].value(), withToken.oauthNonceParameter().value());
    EXPECT_EQ(parameters[5].value(), "1.0");

    auto withoutToken = storeWith(std::nullopt, std::nullopt);
    EXPECT_EQ(withoutToken.signingKey(), "se%20cret&");
    // Without a token, oauth_token is left out and the key ends in a bare '&'.
    EXPECT_EQ(withoutToken.oauthParameters().size(), 5u);
    // Releases the pinned clock so later tests read the real time.
    platform::setWallClockForTesting({});
}

TEST(GOAuthSigning, HMACSHA1MatchesThePublishedExampleAndGoesIntoTheQuery)
{
    // The worked example of the OAuth 1.0 protocol's appendix.
    GOAuthURLRequest request(*URL::parse("http://photos.example.net/photos"),
        { { "oauth_consumer_key", "dpx95u4j0o4d8s18" }, { "oauth_token", "nnpp935s01sl7vtp" }, { "oauth_signature_method", "HMAC-SHA1" },
            { "oauth_timestamp", "1191242096" }, { "oauth_nonce", "kllo9940pd9333jh" }, { "oauth_version", "1.0" },
            { "file", "vacation.jpg" }, { "size", "original" } });
    auto signedRequest = request.urlRequestSignedWithSecret_usingMethod("kd94hf93k423kf44&pfkkdhi9sl3r4s00", "HMAC-SHA1");
    ASSERT_TRUE(signedRequest.ok());
    // The parameters go into the query in sorted order, with oauth_signature added last; the '+',
    // '/' and '=' of its base64 are escaped.
    EXPECT_EQ(signedRequest->url().absoluteString(),
        "http://photos.example.net/photos?file=vacation.jpg&oauth_consumer_key=dpx95u4j0o4d8s18&oauth_nonce=kllo9940pd9333jh"
        "&oauth_signature_method=HMAC-SHA1&oauth_timestamp=1191242096&oauth_token=nnpp935s01sl7vtp&oauth_version=1.0&size=original"
        "&oauth_signature=tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D");
    EXPECT_EQ(signedRequest->httpMethod(), "GET");
}

TEST(GOAuthSigning, PlaintextTravelsOnlyOverHTTPSAndPostSignsTheBody)
{
    auto store = storeWith("tok", "a&b");
    struct Case {
        std::string url;
        std::string method;
        bool accepted;
    };
    // PLAINTEXT is refused over plain http, and PUT is refused outright; only GET and POST with
    // https succeed.
    const Case cases[] = {
        { "https://api.test/1/account/info", "GET", true },
        { "https://api.test/1/fileops/delete", "POST", true },
        { "http://api.test/1/account/info", "GET", false },
        { "https://api.test/1/x", "PUT", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " " + c.method);
        GOAuthURLRequest request(*URL::parse(c.url), { { "z", "1" }, { "a", "x y" } });
        request.setHTTPMethod(c.method);
        auto made = request.urlRequestSignedWithSecret_usingMethod(store.signingKey(), "PLAINTEXT");
        ASSERT_EQ(made.ok(), c.accepted);
        if (!c.accepted)
            continue;
        // The PLAINTEXT signature is the signing key escaped once more: "se%20cret&a%26b" becomes
        // "se%2520cret%26a%2526b". "a" sorts before "z".
        std::string expected = "a=x%20y&z=1&oauth_signature=se%2520cret%26a%2526b";
        if (c.method == "GET") {
            EXPECT_EQ(made->url().absoluteString(), c.url + "?" + expected);
        } else {
            EXPECT_EQ(made->url().absoluteString(), c.url);
            // A POST carries the signed parameters in a form-encoded body, with a matching
            // Content-Length, and leaves its URL unchanged.
            EXPECT_EQ(made->httpBody(), platform::Data(expected.begin(), expected.end()));
            EXPECT_EQ(made->valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded");
            EXPECT_EQ(made->valueForHTTPHeaderField("Content-Length"), std::to_string(expected.size()));
        }
    }
    GOAuthURLRequest unknown(*URL::parse("https://api.test/"), { { "a", "1" } });
    // An unsupported signature method makes signing fail rather than produce a request.
    EXPECT_FALSE(unknown.urlRequestSignedWithSecret_usingMethod("k&", "RSA-SHA1").ok());
}

// Requests a standard OAuth 1.0a server must accept, and that reach it as the caller made
// them: URLs to normalise, names whose order changes once escaped, queries that arrive
// escaped, repeated names, empty values, reserved and UTF-8 characters.
TEST(GOAuthSigning, AStandardImplementationAcceptsEverySignatureOfTheRequestAsMade)
{
    GOAuthCredentialConcreteStore store({ { kGOAuthCredentialConsumerKey, "key" }, { kGOAuthCredentialConsumerSecret, "se cret" } });
    store.setAccessToken("tok");
    store.setAccessTokenSecret("a&b");
    struct Case {
        std::string method;
        std::string url; // a GET's query arrives as the caller wrote it
        std::vector<GOURLRequestParameter> parameters;
        std::string sentQueryPart; // must appear in the URL sent
    };
    // Escaping changes the order: "c@" sorts after "c2", but "c%40" sorts before it because '%' is
    // 0x25. Likewise "%3A" sorts before "0".
    const Case cases[] = {
        { "GET", "HTTPS://Api.Example.COM:443/1/files?c%40=1&c2=2&a%20b=3", {}, "a%20b=3&c%40=1&c2=2&" },
        { "GET", "http://api.example.com:80?0=x&%3A=y&q=a+b", {}, "%3A=y&" },
        { "GET", "https://api.example.com:8443/m?a=2&a=1&a=&e", {}, "a=&a=1&a=2&e=&" },
        { "POST", "https://api.example.com/1/fileops/move", { { "c2", "1" }, { "c@", "2" }, { "\xC3\xA9", "\xE6\x97\xA5" } }, "" },
        { "POST", "https://api.example.com/1/x?root=app+folder", { { "!*'();:@&=+$,/?%#[]", "!*'();:@&=+$,/?%#[] ~" }, { "a", "" } }, "" },
    };
    std::vector<testsupport::SignedOAuthRequest> signedRequests;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        platform::net::URLRequest plain(*URL::parse(c.url));
        plain.setHTTPMethod(c.method);
        // A GET takes its parameters from the URL's query; a POST is given its parameters and
        // keeps its query, which stays part of the URL.
        auto request = c.method == "GET" ? GOAuthURLRequest::initWithURLRequest(plain) : GOAuthURLRequest(*URL::parse(c.url), c.parameters);
        request.setHTTPMethod(c.method);
        // The OAuth parameters are added after the request's own, so the signature covers both.
        request.addParameters(store.oauthParameters());
        auto made = request.urlRequestSignedWithSecret_usingMethod(store.signingKey(), "HMAC-SHA1");
        ASSERT_TRUE(made.ok());
        if (!c.sentQueryPart.empty()) {
            // The leading '?' checks that the sorted parameters start the query.
            EXPECT_NE(made->url().absoluteString().find("?" + c.sentQueryPart), std::string::npos) << made->url().absoluteString();
        }
        if (c.method == "POST") {
            EXPECT_EQ(made->url().absoluteString(), c.url);
        }
        auto body = made->httpBody().value_or(platform::Data());
        signedRequests.push_back({ c.method, made->url().absoluteString(), "", made->valueForHTTPHeaderField("Content-Type").value_or(""),
            std::string(body.begin(), body.end()), "se cret", "a&b" });
    }
    // The verifier returns one verdict per request; if the count is wrong, the first entry is
    // printed, since it may describe the error.
    auto verdicts = testsupport::verifyWithReferenceOAuth(signedRequests);
    ASSERT_EQ(verdicts.size(), std::size(cases)) << (verdicts.empty() ? "" : verdicts[0]);
    for (std::size_t index = 0; index < verdicts.size(); ++index)
        EXPECT_EQ(verdicts[index], "ok") << cases[index].url;
}
