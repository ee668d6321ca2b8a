/*
 * Tests GOAuthCredentialConcreteStore's use of the keychain and the URL helpers isIPAddress,
 * domainMatches and the two parameter-adding functions. The fixture installs a fresh in-memory
 * keychain store and a log capture before each test and removes both afterwards. A locked store,
 * whose every call returns errSecNotAvailable, shows how failures are reported without losing
 * in-memory values. The helper tests are tables of inputs and expected results.
 */
#include "cloudstore/GOAuthCredentialConcreteStore.h"
#include "cloudstore/GOAuthURLHelpers.h"

#include "platform/foundation/Log.h"
#include "platform/security/MemoryKeychainStore.h"

#include <gtest/gtest.h>

using platform::net::URL;

namespace {

URL url(const std::string& text)
{
    return URL::parse(text).value();
}

// A keychain that is locked: every call answers "not available", as a device keychain
// does before the first unlock.
class LockedKeychainStore final : public platform::KeychainStore {
public:
    platform::OSStatus add(const platform::KeychainItem&) override { return platform::errSecNotAvailable; }
    platform::KeychainSearchResult find(const platform::KeychainQuery&) override { return { platform::errSecNotAvailable, {} }; }
    platform::OSStatus update(
        const platform::KeychainQuery&, const platform::KeychainAttributes&, const std::optional<platform::Data>&) override
    {
        return platform::errSecNotAvailable;
    }
    platform::OSStatus remove(const platform::KeychainQuery&) override { return platform::errSecNotAvailable; }
};

class GOAuthKeychain : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::Keychain::installStore(keychain);
        platform::setLogSink([this](std::string_view line) { log.emplace_back(line); });
    }
    // Uninstalls the store and log sink, so no later test reaches this fixture's members.
    void TearDown() override
    {
        platform::setLogSink({});
        platform::Keychain::installStore(nullptr);
    }

    // Every internet-password item with its data, to count and inspect what the store wrote.
    std::vector<platform::KeychainItem> items()
    {
        platform::KeychainQuery all;
        all.itemClass = platform::KeychainItemClass::InternetPassword;
        all.limit = platform::KeychainQuery::Limit::All;
        all.returnData = true;
        return platform::Keychain::find(all).items;
    }

    std::shared_ptr<platform::MemoryKeychainStore> keychain { std::make_shared<platform::MemoryKeychainStore>() };
    std::vector<std::string> log;
};

}

TEST_F(GOAuthKeychain, CredentialsOfAStoreWithURLsLiveInTheKeychainUnderItsHosts)
{
    GOAuthCredentialConcreteStore store(
        { { kGOAuthCredentialConsumerKey, "ck" } }, url("https://api.example.org/1/"), url("https://auth.example.org/oauth"));
    store.setCredential_withName("t0k", kGOAuthCredentialAccessToken);
    store.setCredential_withName("s3cret", kGOAuthCredentialAccessTokenSecret);
    // Setting a name twice updates its item, so two items are kept, not three.
    store.setCredential_withName("s3cret-2", kGOAuthCredentialAccessTokenSecret);

    auto stored = items();
    ASSERT_EQ(stored.size(), 2u);
    // Index 1 is the secret's item, as stored second. Its security domain comes from the base
    // URL's host and its server from the auth URL's host.
    const auto& attributes = stored[1].attributes;
    EXPECT_EQ(attributes.securityDomain, "api.example.org");
    EXPECT_EQ(attributes.server, "auth.example.org");
    EXPECT_EQ(attributes.account, kGOAuthCredentialAccessTokenSecret);
    EXPECT_EQ(attributes.type, platform::fourCharCode("oaut"));
    EXPECT_EQ(store.findValueFromKeychainUsingName(kGOAuthCredentialAccessTokenSecret), "s3cret-2");
    EXPECT_EQ(store.accessTokenSecret(), "s3cret-2");

    // Setting a token directly keeps it in memory; clearing it removes the keychain item too.
    store.setRequestToken("req");
    EXPECT_EQ(items().size(), 2u);
    store.setAccessToken(std::nullopt);
    store.removeCredentialNamed(kGOAuthCredentialAccessTokenSecret);
    EXPECT_TRUE(items().empty());
    EXPECT_FALSE(store.accessTokenSecret());
    EXPECT_EQ(store.requestToken(), "req");
    EXPECT_TRUE(log.empty());
}

TEST_F(GOAuthKeychain, AStoreWithoutURLsNeverTouchesTheKeychainAndALockedOneIsReportedWithoutTheSecret)
{
    // With no URLs the value is kept in memory, and the keychain is neither read nor written.
    GOAuthCredentialConcreteStore plain({});
    plain.setCredential_withName("t0k", kGOAuthCredentialAccessToken);
    EXPECT_EQ(plain.accessToken(), "t0k");
    EXPECT_FALSE(plain.findValueFromKeychainUsingName(kGOAuthCredentialAccessToken));
    EXPECT_TRUE(items().empty());

    platform::Keychain::installStore(std::make_shared<LockedKeychainStore>());
    GOAuthCredentialConcreteStore store({}, url("https://api.example.org/"));
    // A locked keychain's status comes back as the error code, with its own description.
    auto added = store.addToKeychainUsingName_andValue("oauth_token", "hunter2");
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error().code(), platform::errSecNotAvailable);
    EXPECT_EQ(added.error().localizedDescription(), "Keychain Access Not Currently Available");
    EXPECT_FALSE(store.removeValueFromKeychainUsingName("oauth_token").ok());

    // The value is still kept in memory. The single log line must not contain the secret.
    store.setCredential_withName("hunter2", "oauth_token");
    EXPECT_EQ(store.credentialNamed("oauth_token"), "hunter2");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].find("hunter2"), std::string::npos) << log[0];
}

TEST(GOAuthURLHelpers, IPAddressesAndDomains)
{
    struct Case {
        std::string text;
        bool isIP;
    };
    // Four dotted decimal parts are required. The table rejects a last part of 255 while 254
    // passes, and rejects three or five parts, an empty part, letters and 1000.
    for (const auto& [text, isIP] :
        std::vector<Case> { { "10.0.0.1", true }, { "254.254.254.254", true }, { "10.0.0.255", false }, { "10.0.0", false },
            { "10.0.0.1.2", false }, { "10..0.1", false }, { "1a.0.0.1", false }, { "1000.0.0.1", false }, { "", false } })
        EXPECT_EQ(isIPAddress(text), isIP) << text;

    struct DomainCase {
        std::string url, domain;
        bool matches;
    };
    // A leading dot is optional and case is ignored. A bare "y.z" does not match the host y.z
    // itself, a match must fall on a label boundary, and an IP address matches only itself.
    for (const auto& [address, domain, matches] : std::vector<DomainCase> {
             { "https://x.y.z/a", ".y.z", true },
             { "https://x.y.z/a", "y.z", true },
             { "https://y.z/a", ".Y.Z", true },
             { "https://y.z/a", "y.z", false },
             { "https://x.y.zz/a", "y.z", false },
             { "https://evil-y.z.attacker.org/", "y.z", false },
             { "https://10.0.0.1/", "10.0.0.1", true },
             { "https://10.0.0.1/", "0.0.1", false },
         })
        EXPECT_EQ(domainMatches(url(address), domain), matches) << address << " in " << domain;
}

TEST(GOAuthURLHelpers, AddingParametersKeepsTheURLsOwnQuery)
{
    // Appended pairs follow the URL's own query, with the space encoded as %20. An empty list adds
    // no "?".
    EXPECT_EQ(urlByAddingParameters(url("https://h/p?a=1"), { { "b", "x y" } }).absoluteString(), "https://h/p?a=1&b=x%20y");
    EXPECT_EQ(urlByAddingParameters(url("https://h/p"), {}).absoluteString(), "https://h/p");
    EXPECT_EQ(urlByAddingParameterDictionary(url("https://h/p"), {}).absoluteString(), "https://h/p");
    EXPECT_EQ(urlByAddingParameterDictionary(url("https://h/p"), { { "t", "1" } }).absoluteString(), "https://h/p?t=1");
    // The URL's own pair wins over a given one of the same name.
    EXPECT_EQ(urlByAddingParameterDictionary(url("https://h/p?t=own&a=2"), { { "t", "given" }, { "c", "3" } }).absoluteString(),
        "https://h/p?a=2&c=3&t=own");
}
