/*
 * Tests the session's account handling. It reads saved accounts from the defaults in their current
 * and legacy forms and moves their tokens into the keychain. It starts a link by opening a
 * loopback page and accepts the matching return URL once. The tests also cover unlinking, query
 * parsing, and how a waiting link expires or is cancelled. Each test uses a fresh
 * CloudStoreEnvironment for its defaults, keychain, log, opened pages and last link state, and the
 * helpers build saved forms in the shapes the session reads.
 */
#include "CloudStoreTestSupport.h"

#include "cloudstore/CSSession.h"

#include "platform/foundation/Folders.h"
#include "platform/foundation/Settings.h"

#include <gtest/gtest.h>

using namespace cloudstoretest;
using platform::Array;
using platform::Dictionary;
using platform::UserDefaults;
using platform::Value;

namespace {

// Reads a user's tokens through the session's credential store; an unknown user gives a pair of
// empty strings, and a missing token or secret reads as empty.
std::pair<std::string, std::string> tokensOf(CSSession& session, const std::string& userId)
{
    auto store = session.credentialStoreForUserId(userId);
    if (!store)
        return {};
    return { store->accessToken().value_or(""), store->accessTokenSecret().value_or("") };
}

// With no token the entry names only the user, which models a saved account the keychain knows
// nothing of.
Dictionary savedUser(const std::string& userId, const std::string& token = {}, const std::string& secret = {})
{
    Dictionary user { { kCSCloudStoreUserId, userId } };
    if (!token.empty()) {
        user.insert_or_assign(kGOAuthCredentialAccessToken, token);
        user.insert_or_assign(kGOAuthCredentialAccessTokenSecret, secret);
    }
    return user;
}

// The consumer key decides whose save it is; a form under another key is not read as this
// application's.
Dictionary savedForm(const std::string& consumerKey, Array users)
{
    return { { kGOAuthCredentialConsumerKey, consumerKey }, { kGOAuthCredentialConsumerSecret, kAppSecret },
        { kGOAuthSignatureMethod, "PLAINTEXT" }, { kCSCloudStoreUserCredentials, std::move(users) } };
}

// The legacy form holds one account's tokens in the clear and no user id.
Dictionary legacyForm(const std::string& consumerKey)
{
    return { { kGOAuthCredentialConsumerKey, consumerKey }, { kGOAuthCredentialAccessToken, "legacyToken" },
        { kGOAuthCredentialAccessTokenSecret, "legacySecret" } };
}

}

TEST(CSSession, StartsFromTheSavedFormsAndMovesClearTokensIntoTheKeychain)
{
    struct Case {
        const char* name;
        std::optional<Dictionary> current;
        std::optional<Dictionary> legacy;
        std::vector<std::string> users;
        std::map<std::string, std::pair<std::string, std::string>> tokens;
        bool currentKept; // the current form is there afterwards
        bool legacyKept;
    };
    // A legacy account under this key becomes user "unknown"; when the current form already has an
    // account, the legacy one is dropped instead of added; a legacy form under another key stays
    // and is ignored; a current form under another key is gone afterwards; clear tokens, including
    // a secret containing '&', move to the keychain.
    const Case cases[] = {
        { "nothing saved", std::nullopt, std::nullopt, {}, {}, false, false },
        { "another application's save", savedForm("otherkey", { savedUser("9", "t", "s") }), std::nullopt, {}, {}, false, false },
        { "legacy account only", std::nullopt, legacyForm(kAppKey), { "unknown" }, { { "unknown", { "legacyToken", "legacySecret" } } },
            true, false },
        { "legacy of another key", std::nullopt, legacyForm("otherkey"), {}, {}, false, true },
        { "legacy and a real account", savedForm(kAppKey, { savedUser("42", "t42", "s42") }), legacyForm(kAppKey), { "42" },
            { { "42", { "t42", "s42" } } }, true, false },
        { "older save with clear tokens", savedForm(kAppKey, { savedUser("1", "t1", "s&1"), savedUser("2", "t2", "s2") }), std::nullopt,
            { "1", "2" }, { { "1", { "t1", "s&1" } }, { "2", { "t2", "s2" } } }, true, false },
        { "a saved user the keychain does not know", savedForm(kAppKey, { savedUser("5") }), std::nullopt, {}, {}, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CloudStoreEnvironment env;
        auto& defaults = UserDefaults::standard();
        if (c.current)
            defaults.set(kCSCloudStoreSavedCredentials, *c.current);
        if (c.legacy)
            defaults.set(kCSCloudStoreSavedCredentialsLegacy, *c.legacy);

        auto session = env.session();
        // User ids are compared in order, as the saved form lists them.
        EXPECT_EQ(session->userIds(), c.users);
        EXPECT_EQ(session->isLinked(), !c.users.empty());
        for (const auto& [userId, pair] : c.tokens)
            EXPECT_EQ(tokensOf(*session, userId), pair);
        EXPECT_EQ(session->savedCredentials().has_value(), c.currentKept);
        EXPECT_EQ(defaults.dictionary(kCSCloudStoreSavedCredentialsLegacy).has_value(), c.legacyKept);

        // Nothing secret stays in the defaults file; a new start finds the same accounts.
        // Another application's legacy account is not ours to move; it stays as it is.
        if (c.legacyKept)
            continue;
        // Scanned only when no legacy form remains, since a kept one still holds legacySecret in
        // the clear.
        std::string file = env.defaultsFileText();
        for (const char* secret : { "t42", "s42", "t1", "legacySecret", kAppSecret })
            EXPECT_EQ(file.find(secret), std::string::npos) << secret;
        // Dropping the in-memory defaults makes the next session read the file back, so the same
        // accounts must come from what was saved.
        UserDefaults::resetStandard();
        auto again = env.session();
        EXPECT_EQ(again->userIds(), c.users);
        for (const auto& [userId, pair] : c.tokens)
            EXPECT_EQ(tokensOf(*again, userId), pair);
    }
}

TEST(CSSession, AcceptsOnlyTheReturnOfALinkItStartedAndOnlyOnce)
{
    // Return URLs use the scheme cs-<app key> and the version path 1.
    const std::string prefix = std::string("cs-") + kAppKey + "://1/";
    struct Case {
        const char* name;
        std::optional<std::string> linkFor; // nothing: no link started
        std::string url;
        bool answer;
        bool linked;
    };
    // linkFor "" starts a link with no user, a value starts one for that user, and nullopt starts
    // none; answer is whether handleOpenURL claims the URL, which in these cases it does for every
    // URL on this app's scheme and version 1, even when it links nothing.
    const Case cases[] = {
        { "connect after link", "", prefix + "connect?oauth_token=tok%26en&oauth_token_secret=sec&uid=77&state={state}", true, true },
        { "connect without the link's state", "", prefix + "connect?oauth_token=tok&oauth_token_secret=sec&uid=77", true, false },
        { "connect with another state", "",
            prefix + "connect?oauth_token=tok&oauth_token_secret=sec&uid=77&state=0123456789abcdef0123456789abcdef", true, false },
        { "connect nobody asked for", std::nullopt, prefix + "connect?oauth_token=tok&oauth_token_secret=sec&uid=77", true, false },
        { "connect for another user", "12", prefix + "connect?oauth_token=tok&oauth_token_secret=sec&uid=77&state={state}", true, false },
        { "connect for the user asked for", "77", prefix + "connect?oauth_token=tok%26en&oauth_token_secret=sec&uid=77&state={state}", true,
            true },
        { "connect without uid", "", prefix + "connect?oauth_token=tok&oauth_token_secret=sec&state={state}", true, false },
        { "connect without a secret", "", prefix + "connect?oauth_token=tok&oauth_token_secret&uid=77&state={state}", true, false },
        { "connect with an oversized token", "", prefix + "connect?oauth_token=" + std::string(2000, 'a') + "&oauth_token_secret=s&uid=77",
            true, false },
        { "cancelled", "", prefix + "cancelled", true, false },
        { "another command", "", prefix + "other?oauth_token=tok&oauth_token_secret=sec&uid=77", true, false },
        { "another application's scheme", "", "cs-otherkey://1/connect?oauth_token=tok&oauth_token_secret=sec&uid=77", false, false },
        { "another version", "", prefix.substr(0, prefix.size() - 2) + "2/connect?oauth_token=t&oauth_token_secret=s&uid=77", false,
            false },
        { "a web address", "", "https://example.org/1/connect", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CloudStoreEnvironment env;
        auto session = env.session();
        if (c.linkFor) {
            // linkUserId returns nothing when the link starts, so EXPECT_FALSE asserts that it
            // started.
            EXPECT_FALSE(session->linkUserId(c.linkFor->empty() ? std::nullopt : c.linkFor));
        }
        std::string url = c.url;
        // {state} is replaced by the state of the link just started; 7 is the length of "{state}".
        if (const std::size_t state = url.find("{state}"); state != std::string::npos)
            url.replace(state, 7, env.lastLinkState());
        EXPECT_EQ(session->handleOpenURL(url), c.answer);
        EXPECT_EQ(session->isLinked(), c.linked);
        EXPECT_EQ(session->savedCredentials().has_value(), c.linked);
        if (c.linked) {
            // The token arrives as tok%26en and is stored unescaped as tok&en.
            EXPECT_EQ(tokensOf(*session, "77"), std::make_pair(std::string("tok&en"), std::string("sec")));
            // The same return again is not a second link.
            session->unlinkAll();
            // The URL is still claimed, but the link was used up, so it links nothing.
            EXPECT_TRUE(session->handleOpenURL(url));
            EXPECT_FALSE(session->isLinked());
        }
        // No log line may show the token or the app secret, whether the return was accepted or
        // not.
        for (const auto& line : env.log) {
            EXPECT_EQ(line.find("tok"), std::string::npos) << line;
            EXPECT_EQ(line.find(kAppSecret), std::string::npos) << line;
        }
    }
}

TEST(CSSession, LinkingOpensTheConnectPageWithTheKeyTheShortHashAndTheUser)
{
    CloudStoreEnvironment env;
    auto session = env.session();
    // Each link has a state of its own, 128 random bits, that its return must carry. The
    // browser's command line shows only a loopback address, which sends the browser on to
    // the connect page once.
    const std::string page = "https://www.cloudstore.test/1/connect?k=q7tnw2hd0zr8kbe&s=729f95ce";
    std::vector<std::string> states;
    for (const std::optional<std::string>& user :
        { std::optional<std::string>(), std::optional<std::string>("unknown"), std::optional<std::string>("7 8") }) {
        EXPECT_FALSE(session->linkUserId(user));
        ASSERT_EQ(env.opened.size(), states.size() + 1);
        const std::string opened = env.opened.back();
        EXPECT_EQ(opened.rfind("http://127.0.0.1:", 0), 0u) << opened;
        // The opened loopback address carries no state; the state appears only on the page it
        // leads to.
        EXPECT_EQ(opened.find("state"), std::string::npos) << opened;
        const std::string landed = env.followOnce(opened);
        EXPECT_EQ(env.followOnce(opened), "") << "the way to the connect page is given once";
        const std::string expected = page + (user == "7 8" ? "&u=7%208" : "") + "&state=";
        ASSERT_EQ(landed.rfind(expected, 0), 0u) << landed;
        // The state is whatever follows "&state=" on the landed page, and must be 32 lowercase hex
        // characters.
        states.push_back(landed.substr(expected.size()));
        EXPECT_EQ(states.back().size(), 32u);
        EXPECT_EQ(states.back().find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    EXPECT_NE(states[0], states[1]);
    EXPECT_NE(states[1], states[2]);
    // After three starts a link is waiting.
    EXPECT_TRUE(session->isLinkPending());

    // An application that does not declare the return scheme cannot link.
    auto undeclared = CSSession::initWithAppKey_appSecret_root("undeclaredkey", kAppSecret, "sandbox");
    // link returns a message when it cannot start; here the scheme cs-undeclaredkey is not
    // declared, so no page is opened (still three) and no link waits.
    EXPECT_EQ(undeclared->link(),
        "CloudStore cannot be linked: this application does not take the service's answer on cs-undeclaredkey (set cloudstore.app_key).");
    EXPECT_EQ(env.opened.size(), 3u);
    EXPECT_FALSE(undeclared->isLinkPending());
    EXPECT_TRUE(env.logged("[ERROR] CloudStoreSDK: unable to link; app isn't registered for correct URL scheme (cs-undeclaredkey)"));
}

TEST(CSSession, UnlinkingForgetsTheAccountsInTheDefaultsAndTheKeychain)
{
    CloudStoreEnvironment env;
    // User 1 is linked from the start; user 2 is added by a second link and its return.
    auto session = env.linkedSession("1", "t1", "s1");
    EXPECT_FALSE(session->link());
    session->handleOpenURL(env.serviceReturn("t2", "s2", "2"));
    ASSERT_EQ(session->userIds(), (std::vector<std::string> { "1", "2" }));
    // Query for every internet-password item; one is expected per linked user.
    platform::KeychainQuery all { platform::KeychainItemClass::InternetPassword, {}, platform::KeychainQuery::Limit::All, false };
    EXPECT_EQ(env.keychain->find(all).items.size(), 2u);

    // Unlinking one user removes its keychain item and its saved entry, which a fresh session
    // built after resetting the defaults confirms.
    session->unlinkUserId("1");
    EXPECT_EQ(env.keychain->find(all).items.size(), 1u);
    UserDefaults::resetStandard();
    EXPECT_EQ(env.session()->userIds(), (std::vector<std::string> { "2" }));

    session->unlinkAll();
    EXPECT_FALSE(session->isLinked());
    EXPECT_FALSE(session->savedCredentials());
    EXPECT_TRUE(env.keychain->find(all).items.empty());
}

TEST(CSSession, QueryParametersAreSplitAtEveryEqualsSignAndUnescaped)
{
    // The later a overrides the first, c without '=' is dropped, d=x=y keeps only x, e= gives an
    // empty value, and %41%42 decodes to AB.
    EXPECT_EQ(CSSession::parseURLParams("a=1&b=%41%42&a=3&c&d=x=y&e="),
        (std::map<std::string, std::string> { { "a", "3" }, { "b", "AB" }, { "d", "x" }, { "e", "" } }));
}

// A link waits in this process only, and for ten minutes: a return after a restart or
// after that time completes nothing, and a cancel ends it.
TEST(CSSession, AWaitingLinkEndsWithARestartItsTimeOrACancel)
{
    // Virtual time lets the test move the clock past the pending-link lifetime without waiting.
    testsupport::VirtualTime time;
    CloudStoreEnvironment env;
    auto first = env.session();
    // The link records what the person asked for, which takeCompletedLink hands back later.
    EXPECT_FALSE(first->link(CSSession::AfterLink::UploadDocument));
    const std::string firstReturn = env.serviceReturn("tok", "sec", "5");
    // What an earlier version kept for the next start is dropped too.
    UserDefaults::standard().set(kCSCloudStorePendingLink, Value(Dictionary { { "appKey", Value(std::string(kAppKey)) } }));
    // A second session stands for a restart: it has no pending link, removes the stored
    // pending-link entry, and claims the first link's return without linking.
    auto restarted = env.session();
    EXPECT_FALSE(restarted->isLinkPending());
    EXPECT_FALSE(UserDefaults::standard().dictionary(kCSCloudStorePendingLink));
    EXPECT_TRUE(restarted->handleOpenURL(firstReturn));
    EXPECT_FALSE(restarted->isLinked());

    // In time, with its state: linked, and told once with what the person asked for.
    EXPECT_TRUE(first->handleOpenURL(firstReturn));
    EXPECT_EQ(first->takeCompletedLink(), CSSession::AfterLink::UploadDocument);
    EXPECT_FALSE(first->takeCompletedLink()) << "told once";
    EXPECT_EQ(first->userIds(), (std::vector<std::string> { "5" }));
    EXPECT_FALSE(first->isLinkPending()) << "a completed link no longer waits";

    // Late: the return is refused and the link is over.
    first->unlinkAll();
    EXPECT_FALSE(first->link());
    // One unit past kPendingLinkLifetime is already late.
    time.advance(CSSession::kPendingLinkLifetime + 1);
    EXPECT_TRUE(first->handleOpenURL(env.serviceReturn("tok", "sec", "5")));
    EXPECT_FALSE(first->isLinked());
    EXPECT_FALSE(first->isLinkPending());

    // Cancelled: only a cancel with the link's state ends it (another process cannot), and
    // a later return finds nothing waiting.
    EXPECT_FALSE(first->link());
    // A cancel with no state, then one with a foreign state; neither ends the link.
    for (const std::string& state : { std::string(), std::string("0123456789abcdef0123456789abcdef") }) {
        EXPECT_TRUE(first->handleOpenURL(std::string("cs-") + kAppKey + "://1/cancelled" + (state.empty() ? "" : "?state=" + state)));
        EXPECT_TRUE(first->isLinkPending()) << state;
    }
    EXPECT_TRUE(first->handleOpenURL(std::string("cs-") + kAppKey + "://1/cancelled?state=" + env.lastLinkState()));
    EXPECT_FALSE(first->isLinkPending());
    // After the cancel, a return for the same user links nothing and leaves no completed link to
    // take.
    EXPECT_TRUE(first->handleOpenURL(env.serviceReturn("tok", "sec", "5")));
    EXPECT_FALSE(first->isLinked());
    EXPECT_FALSE(first->takeCompletedLink());
}

// Linking says what failed instead of opening a page that cannot help; the key the
// settings name is the one whose scheme the desktop registers, whatever the bundle says.
TEST(CSSession, LinkingSaysWhatFailedAndFollowsTheConfiguredKey)
{
    CloudStoreEnvironment env;
    // With the web-host setting removed, link returns a message instead of opening a page.
    platform::Settings::remove(kCSWebHostSetting);
    EXPECT_EQ(
        env.session()->link(), "CloudStore cannot be linked: the setting cloudstore.web_host does not name the service's connect page.");
    // An empty host fails too: link returns a message, opens nothing and leaves no link waiting.
    platform::Settings::set(kCSWebHostSetting, "");
    EXPECT_TRUE(env.session()->link());
    EXPECT_TRUE(env.opened.empty());
    EXPECT_FALSE(env.session()->isLinkPending());

    platform::Settings::set(kCSWebHostSetting, kWebHost);
    // The app key setting now names newkey42, and the connect page and the return scheme follow
    // it.
    platform::Settings::set(kCSAppKeySetting, "newkey42");
    auto rekeyed = CSSession::initWithAppKey_appSecret_root("newkey42", kAppSecret, "sandbox");
    EXPECT_FALSE(rekeyed->link());
    ASSERT_EQ(env.opened.size(), 1u);
    EXPECT_EQ(env.lastConnectPage().rfind("https://www.cloudstore.test/1/connect?k=newkey42&s=", 0), 0u);
    // A return on cs-newkey42 carrying the link's state is accepted and links user 3.
    EXPECT_TRUE(rekeyed->handleOpenURL("cs-newkey42://1/connect?oauth_token=t&oauth_token_secret=s&uid=3&state=" + env.lastLinkState()));
    EXPECT_TRUE(rekeyed->isLinked());
}
