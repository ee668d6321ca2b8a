/*
 * Tests GOAuthAPI's OAuth flow against a loopback TLS server that stands in for the service's
 * request-token, authorization and access-token URLs. The Service fixture builds a configuration
 * dictionary keyed by domain and makes APIs whose OAuth method records each failure description it
 * reports. A first authenticate gets a request token and opens the authorization page through the
 * recording browser. A second authenticate trades that token for an access token. Tests then read
 * the keychain items, stored defaults and requests the server saw. Other tests cover refreshing by
 * session handle and the errors reported for bad pages, missing keys, missing configuration and a
 * plain 401.
 */
#include "cloudstore/GOAuthAPI.h"

#include "CloudStoreTestSupport.h"

#include <gtest/gtest.h>

using cloudstoretest::CloudStoreEnvironment;
using cloudstoretest::runUntil;
using peers::Answer;
using peers::OriginServer;
using platform::Dictionary;
using platform::net::URL;

namespace {

// The shared localhost certificate puts the server on TLS, which the authority file set by
// serveFrom lets clients verify.
OriginServer::Options authServerTlsOptions()
{
    OriginServer::Options options;
    options.tls = peers::TestCertificates::shared().localhost();
    return options;
}

// A loopback OAuth service: its three URLs configured for the domain ".localhost".
struct Service {
    // env is built before server, but serveFrom needs the server's port, so it runs in the body.
    Service() { env.serveFrom(server); }

    URL url(const std::string& path) const { return URL::parse(server.url(path)).value(); }

    // One domain entry naming OAuth as the only preferred method with the server's three URLs. The
    // default ".localhost" matches the server's host, while "other.example" below gives localhost
    // no method.
    Dictionary configuration(const std::string& domain = ".localhost") const
    {
        return Dictionary { { domain,
            Dictionary {
                { "GOAuthAuthenticationPreferredMethods", platform::Array { "GOAuthAuthenticationMethodOAuth" } },
                { "GOAuthAuthenticationMethodOAuth",
                    Dictionary {
                        { "GOAuthRequestTokenURL", server.url("/oauth/request_token") },
                        { "GOAuthUserAuthorizationURL", server.url("/oauth/authorize") },
                        { "GOAuthAccessTokenURL", server.url("/oauth/access_token") },
                    } },
            } } };
    }

    // Defaults to consumer key "ck" and secret "cs", with /oauth as the auth URL and /api/1/ as
    // the base. The cast assumes the configured method is the OAuth one, whose failure callback
    // feeds failures.
    std::unique_ptr<GOAuthAPI> api(Dictionary configuration,
        GOAuthAPI::Credentials credentials = { { kGOAuthCredentialConsumerKey, "ck" }, { kGOAuthCredentialConsumerSecret, "cs" } })
    {
        auto made = std::make_unique<GOAuthAPI>(std::move(credentials), url("/oauth"), url("/api/1/"), false, std::move(configuration));
        auto& method = static_cast<GOAuthAuthenticationMethodOAuth&>(made->authenticationMethod());
        method.delegate().authenticationDidFailWithError
            = [this](const platform::Error& error) { failures.push_back(error.localizedDescription()); };
        return made;
    }

    // Finds the internet-password item whose account is the credential name. Returns nullopt when
    // there is no item or the item has no data.
    std::optional<std::string> keychainValue(const std::string& name)
    {
        platform::KeychainQuery query;
        query.itemClass = platform::KeychainItemClass::InternetPassword;
        query.match.account = name;
        query.returnData = true;
        auto found = platform::Keychain::find(query);
        if (found.items.empty() || !found.items.front().data)
            return std::nullopt;
        return std::string(found.items.front().data->begin(), found.items.front().data->end());
    }

    CloudStoreEnvironment env;
    OriginServer server { authServerTlsOptions() };
    std::vector<std::string> failures;
};

}

TEST(GOAuthAPI, RunsTheThreeLeggedFlowAndKeepsTheTokensInTheKeychain)
{
    Service service;
    service.server.route("/oauth/request_token", Answer::text("oauth_token=rt&oauth_token_secret=rs&oauth_callback_confirmed=true"));
    service.server.route(
        "/oauth/access_token", Answer::text("oauth_token=at&oauth_token_secret=as&oauth_session_handle=sh&oauth_expires_in=0"));
    auto api = service.api(service.configuration());
    auto& method = static_cast<GOAuthAuthenticationMethodOAuth&>(api->authenticationMethod());
    // The callback URL and verifier "v1" the delegate returns once authorization completes.
    method.delegate().callbackURLForCompletedUserAuthorization = [] { return URL::parse("tellora-test://authorized"); };
    method.delegate().oauthVerifierForCompletedUserAuthorization = [] { return std::optional<std::string>("v1"); };

    // First authenticate: the request-token leg, which ends when the page is opened or a failure
    // is recorded.
    ASSERT_TRUE(api->authenticate().ok());
    ASSERT_TRUE(runUntil([&] { return !service.env.opened.empty() || !service.failures.empty(); }));
    EXPECT_TRUE(service.failures.empty());
    auto first = service.server.requests().at(0);
    EXPECT_EQ(first.path(), "/oauth/request_token");
    // The callback goes percent-encoded with the request-token request.
    EXPECT_NE(first.target.find("oauth_callback=tellora-test%3A%2F%2Fauthorized"), std::string::npos) << first.target;
    EXPECT_NE(first.target.find("oauth_consumer_key=ck"), std::string::npos);
    // The server answered with oauth_callback_confirmed=true, and the method must now be in 1.0a
    // mode.
    EXPECT_TRUE(method.oauth10aModeActive());
    EXPECT_EQ(service.keychainValue(kGOAuthCredentialRequestTokenSecret), "rs");
    // In 1.0a mode the callback went with the request token, not to the page.
    EXPECT_EQ(service.env.opened, (std::vector<std::string> { service.server.url("/oauth/authorize") + "?oauth_token=rt" }));

    // Second authenticate: the access-token leg, which must send the verifier and the request
    // token.
    ASSERT_TRUE(api->authenticate().ok());
    ASSERT_TRUE(runUntil([&] { return api->isAuthenticated(); }));
    auto second = service.server.requests().at(1);
    EXPECT_EQ(second.path(), "/oauth/access_token");
    EXPECT_NE(second.target.find("oauth_verifier=v1"), std::string::npos) << second.target;
    EXPECT_NE(second.target.find("oauth_token=rt"), std::string::npos) << second.target;
    EXPECT_EQ(api->credentials()->accessToken(), "at");
    // After the exchange the request token is gone from memory and from the keychain, while the
    // access secret and session handle stay.
    EXPECT_FALSE(api->credentials()->requestToken());
    EXPECT_EQ(service.keychainValue(kGOAuthCredentialAccessTokenSecret), "as");
    EXPECT_EQ(service.keychainValue(kGOAuthCredentialSessionHandle), "sh");
    EXPECT_FALSE(service.keychainValue(kGOAuthCredentialRequestToken));
    // An expiry of 0 is stored but refreshes nothing.
    EXPECT_TRUE(platform::UserDefaults::standard().object(kGOAuthAutomaticTokenRefreshLastExpiryDate).isReal());
    EXPECT_FALSE(method.isRefreshing());

    // A signed request on the base URL, synchronously.
    service.server.route("/api/1/account", Answer::text("{\"uid\":1}"));
    // "account" resolves against the base /api/1/ and is signed with the access token "at".
    auto data = api->dataForMethod("account");
    ASSERT_TRUE(data.ok()) << data.error().localizedDescription();
    EXPECT_EQ(std::string(data.value().begin(), data.value().end()), "{\"uid\":1}");
    EXPECT_NE(service.server.requests().back().target.find("oauth_token=at"), std::string::npos);

    // Discarding credentials also removes the access token from the keychain.
    api->discardCredentials();
    EXPECT_FALSE(api->isAuthenticated());
    EXPECT_FALSE(service.keychainValue(kGOAuthCredentialAccessToken));
}

TEST(GOAuthAPI, AnAccessTokenThatExpiresIsRefreshedByItsSessionHandle)
{
    Service service;
    service.server.route("/oauth/access_token", Answer::text("oauth_token=at2&oauth_token_secret=as2&oauth_expires_in=3600"));
    // A request token is already present, so the first authenticate goes straight to the
    // access-token URL, the only one routed here.
    auto api = service.api(service.configuration(), { { kGOAuthCredentialConsumerKey, "ck" }, { kGOAuthCredentialRequestToken, "rt" } });
    auto& method = static_cast<GOAuthAuthenticationMethodOAuth&>(api->authenticationMethod());
    ASSERT_TRUE(api->authenticate().ok());
    ASSERT_TRUE(runUntil([&] { return api->isAuthenticated(); }));
    // An answer with oauth_expires_in=3600 leaves the method refreshing.
    EXPECT_TRUE(method.isRefreshing());

    // A stored expiry in the past makes the next start a refresh.
    api->setCredential_withName("sh", kGOAuthCredentialSessionHandle);
    // 0.0 is a stored expiry in the past, so the next authenticate is a refresh that sends the
    // session handle "sh".
    platform::UserDefaults::standard().set(kGOAuthAutomaticTokenRefreshLastExpiryDate, 0.0);
    ASSERT_TRUE(api->authenticate().ok());
    ASSERT_TRUE(runUntil([&] { return service.server.requestCount() == 2; }));
    EXPECT_NE(service.server.requests().back().target.find("oauth_session_handle=sh"), std::string::npos);
    // The refresh's answer replaces the access token with "at2".
    ASSERT_TRUE(runUntil([&] { return api->credentials()->accessToken() == "at2"; }));
}

TEST(GOAuthAPI, FaultsAreReportedAndNoUntrustedPageIsOpened)
{
    struct Case {
        std::string name;
        std::string requestTokenAnswer;
        std::string expectedFailure; // start of the failure reported to the delegate
    };
    // Each request-token answer names an authorization page in xoauth_request_auth_url: one over
    // plain http, and one on a host that only ends in "localhost" without a dot before it.
    const std::vector<Case> cases {
        { "page over plain http", "oauth_token=rt&oauth_token_secret=rs&xoauth_request_auth_url=http%3A%2F%2Flocalhost%2Fauthorize",
            "The authorization page http://localhost/authorize is not a secure page" },
        { "page on another host", "oauth_token=rt&oauth_token_secret=rs&xoauth_request_auth_url=https%3A%2F%2Fevillocalhost%2Fa",
            "The authorization page https://evillocalhost/a" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Service service;
        service.server.route("/oauth/request_token", Answer::text(c.requestTokenAnswer));
        auto api = service.api(service.configuration());
        ASSERT_TRUE(api->authenticate().ok());
        ASSERT_TRUE(runUntil([&] { return !service.failures.empty(); }));
        // Only the start of the failure text is compared.
        EXPECT_TRUE(service.failures.front().starts_with(c.expectedFailure)) << service.failures.front();
        // The browser recorded nothing, so no page was opened.
        EXPECT_TRUE(service.env.opened.empty());
    }

    Service service;
    // Empty credentials fail at once, with no consumer key.
    auto withoutKey = service.api(service.configuration(), {});
    EXPECT_EQ(withoutKey->authenticate().error().localizedDescription(), "A Consumer Key is required for use of OAuth.");

    auto unconfigured = service.api(service.configuration("other.example"));
    // With no method for localhost, authenticate fails and the same text reaches the delegate,
    // once.
    EXPECT_EQ(unconfigured->authenticate().error().localizedDescription(), "Incorrect number of oauth authorization methods");
    EXPECT_EQ(service.failures, (std::vector<std::string> { "Incorrect number of oauth authorization methods" }));

    auto api = service.api(service.configuration());
    // A nullopt method fails before any request, naming the URL in the error.
    auto noPath = api->performMethod_atURL_withParameters(std::nullopt, URL::parse("https://localhost").value(), {});
    ASSERT_FALSE(noPath.ok());
    EXPECT_EQ(noPath.error().localizedDescription(), "Nil was passed as the method to be performed on https://localhost");

    // A 401 whose body is no OAuth text changes and posts nothing.
    int posted = 0;
    auto watch = platform::NotificationCenter::defaultCenter().addObserver(
        kGOAuthNotificationErrorHasOccurred, [&](const platform::Notification&) { ++posted; });
    service.server.route("/api/1/private", Answer::statusOnly(401, "denied"));
    bool done = false;
    ASSERT_TRUE(api->performMethod("private", [&](GOAuthAPIRequestLoader&, const platform::Data&) { done = true; }).ok());
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(posted, 0);
    EXPECT_FALSE(api->credentials()->requestToken());
}
