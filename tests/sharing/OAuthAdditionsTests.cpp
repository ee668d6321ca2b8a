/*
 * Exercises small OAuth helpers used by sharing: percent-decoding that undoes the OAuth escaping,
 * tokens saved to and read back from the keychain by provider name and prefix, the title read from
 * a web view double, and a data fetcher whose callbacks have run by the time the call returns.
 * Each test builds its own state, either an in-memory keychain store with reset defaults or a
 * virtual clock with a local origin server, so nothing carries over between tests.
 */
#include "SharingTestSupport.h"
#include "sharing/SHRKeychainUtils.h"

#include "platform/headless/WebViewDouble.h"
#include "platform/headless/WebViewWorld.h"
#include "platform/security/Keychain.h"
#include "platform/security/MemoryKeychainStore.h"
#include "sharing/OCDataFetcher.h"
#include "sharing/OCMutableURLRequest.h"
#include "sharing/OCRequestParameter.h"
#include "sharing/OCToken.h"
#include "sharing/WebViewPageTitle.h"

#include "peers/OriginServer.h"

#include <gtest/gtest.h>

using namespace platform;
using platform::net::URL;

TEST(OAuthAdditions, DecodingUndoesTheOAuthEscaping)
{
    // Each text must survive the round trip; the set covers reserved characters, a bare percent
    // sign that must itself be escaped, non-ASCII text and the empty string.
    for (std::string text : { "a b&c=d/é", "100%", "" })
        EXPECT_EQ(ocURLDecodedString(ocURLEncodedString(text)), text);
    EXPECT_EQ(ocURLDecodedString("%E2%82%AC+x"), "€+x") << "a plus stays a plus";
    EXPECT_EQ(ocURLDecodedString("%FF"), std::nullopt) << "not UTF-8";
}

TEST(OAuthAdditions, StoredTokensLiveInTheKeychainAndNeedBothHalves)
{
    auto store = std::make_shared<MemoryKeychainStore>();
    // Installing an in-memory store and resetting the standard defaults gives this test empty
    // storage, so the first lookup below finds nothing.
    Keychain::installStore(store);
    UserDefaults::resetStandard();

    EXPECT_FALSE(OCToken::initWithUserDefaultsUsingServiceProviderName_prefix("Provider", "app"));
    ASSERT_TRUE(OCToken::initWithKey_secret("k1", "s1").storeInUserDefaultsWithServiceProviderName_prefix("Provider", "app"));
    auto loaded = OCToken::initWithUserDefaultsUsingServiceProviderName_prefix("Provider", "app");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->key, "k1");
    EXPECT_EQ(loaded->secret, "s1");
    // The provider name is part of the stored item's name, so a token saved for one provider is
    // not found under another.
    EXPECT_FALSE(OCToken::initWithUserDefaultsUsingServiceProviderName_prefix("Other", "app"));
    EXPECT_FALSE(UserDefaults::standard().string("OAUTH_app_Provider_SECRET")) << "no secret in the readable defaults";

    ASSERT_TRUE(OCToken::initWithKey_secret("k2", "s2").storeInUserDefaultsWithServiceProviderName_prefix("Provider", "app"));
    EXPECT_EQ(OCToken::initWithUserDefaultsUsingServiceProviderName_prefix("Provider", "app")->secret, "s2")
        << "a new token replaces the old";

    // The keychain item is named from the prefix and provider with a KEY suffix under the OCToken
    // service; removing only that half must make the load fail even though the secret is still
    // stored.
    ASSERT_TRUE(SHRKeychainUtils::deleteItemForUsername_andServiceName_error("OAUTH_app_Provider_KEY", "OCToken"));
    EXPECT_FALSE(OCToken::initWithUserDefaultsUsingServiceProviderName_prefix("Provider", "app")) << "half a token is none";
}

TEST(OAuthAdditions, PageTitleIsTheDocumentTitle)
{
    testsupport::VirtualTime time;
    auto view = headless::WebViewDouble::create(headless::WebViewWorld::create());
    EXPECT_EQ(shrPageTitle(*view), "");
    view->loadHTMLString_baseURL("<html><head><title> Shared page </title></head></html>", std::nullopt);
    // Runs queued work until the loop has nothing left, capped at 1000 turns so a loop that keeps
    // finding work cannot hang the test; before this the title is still empty.
    for (int turn = 0; turn < 1000 && time.loop().runOnce(); ++turn) { }
    // The spaces around the title element's text are trimmed.
    EXPECT_EQ(shrPageTitle(*view), "Shared page");
}

TEST(OAuthAdditions, SynchronousFetcherSignsAndReportsOnce)
{
    testsupport::VirtualTime time;
    peers::OriginServer server;
    server.route("/ok", peers::Answer::text("fine"));
    server.route("/missing", peers::Answer::statusOnly(404, "gone"));
    peers::OriginServer closed;
    std::string closedURL = closed.url("/nobody");
    // Stopping the server after taking its address leaves a URL that nothing answers, for the
    // refused-connection case.
    closed.stop();

    struct Outcome {
        int finishes { 0 };
        int failures { 0 };
        bool succeeded { false };
        std::string body;
        bool hadError { false };
    };
    // The callbacks capture outcome by reference and fetch returns it right after the call, so the
    // counts are only right if the fetcher delivers its result before returning.
    auto fetch = [](const std::string& address) {
        Outcome outcome;
        auto request = OCMutableURLRequest::initWithURL_consumer_token_realm_signatureProvider(
            *URL::parse(address), OCConsumer { "ck", "cs" }, std::nullopt, std::nullopt, nullptr);
        OCDataFetcher::fetchDataWithRequest_delegate_didFinishSelector_didFailSelector(
            request,
            [&](OCServiceTicket& ticket, const Data& data) {
                ++outcome.finishes;
                outcome.succeeded = ticket.didSucceed;
                outcome.body.assign(data.begin(), data.end());
            },
            [&](OCServiceTicket& ticket, const std::optional<Error>& error) {
                ++outcome.failures;
                outcome.succeeded = ticket.didSucceed;
                outcome.hadError = error.has_value();
            });
        return outcome;
    };

    auto ok = fetch(server.url("/ok"));
    EXPECT_EQ(ok.finishes, 1);
    EXPECT_EQ(ok.failures, 0);
    EXPECT_TRUE(ok.succeeded);
    EXPECT_EQ(ok.body, "fine");
    ASSERT_EQ(server.requests().size(), 1u);
    auto authorization = server.requests().front().header("Authorization");
    ASSERT_TRUE(authorization);
    // The request was signed: its Authorization header carries the consumer key given to the
    // request.
    EXPECT_NE(authorization->find("oauth_consumer_key=\"ck\""), std::string::npos);

    auto missing = fetch(server.url("/missing"));
    EXPECT_EQ(missing.finishes, 1) << "an error status still hands over the body";
    EXPECT_FALSE(missing.succeeded);
    EXPECT_EQ(missing.body, "gone");

    auto refused = fetch(closedURL);
    // A connection failure goes only to the failure callback, with an error, and not to the finish
    // one.
    EXPECT_EQ(refused.finishes, 0);
    EXPECT_EQ(refused.failures, 1);
    EXPECT_FALSE(refused.succeeded);
    EXPECT_TRUE(refused.hadError);
}
