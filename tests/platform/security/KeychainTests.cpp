/*
 * Tests keychain stores through one parameterized suite that runs the same add, find, update and
 * remove checks against a memory store and an encrypted file store. They then cover the encrypted
 * file store alone (reopening, damaged files, failed writes), the archive format's round trip and
 * its refusal of cut or padded input, and the process-wide Keychain choosing its store. Small
 * builders make generic and internet items and queries, and folderFor hands file-backed stores an
 * emptied temporary path. The Keychain tests change process-wide state (installed store, settings,
 * environment, an observer) and undo it before returning, so later tests start from the default
 * store.
 */
#include "platform/security/EncryptedFileKeychainStore.h"
#include "platform/security/Keychain.h"
#include "platform/security/KeychainArchive.h"
#include "platform/security/MemoryKeychainStore.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Settings.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>

using namespace platform;

namespace {

// Copies the view byte for byte; the length comes from the view, so embedded NULs are kept.
Data bytesOf(std::string_view text)
{
    return Data(text.begin(), text.end());
}

// The label repeats the service, which the find test reads back; an empty password still becomes
// present, empty data.
KeychainItem genericItem(std::string service, std::string account, std::string password)
{
    KeychainItem item;
    item.itemClass = KeychainItemClass::GenericPassword;
    item.attributes.service = service;
    item.attributes.account = account;
    item.attributes.label = service;
    item.data = bytesOf(password);
    return item;
}

// Security domain mirrors the server and the type is always the "oaut" code, which the internet
// query in ClassesAndInternetIdentityAreKeptApart filters on.
KeychainItem internetItem(std::string server, std::string account, std::string value)
{
    KeychainItem item;
    item.itemClass = KeychainItemClass::InternetPassword;
    item.attributes.server = server;
    item.attributes.securityDomain = server;
    item.attributes.account = account;
    item.attributes.type = fourCharCode("oaut");
    item.data = bytesOf(value);
    return item;
}

// A nullopt service or account leaves that attribute unconstrained, so genericQuery(nullopt,
// nullopt) matches every generic item.
KeychainQuery genericQuery(std::optional<std::string> service, std::optional<std::string> account)
{
    KeychainQuery query;
    query.itemClass = KeychainItemClass::GenericPassword;
    query.match.service = std::move(service);
    query.match.account = std::move(account);
    return query;
}

// Deletes whatever an earlier run left at the path, ignoring failure when nothing is there; the
// folder itself is not created here.
std::string folderFor(const std::string& name)
{
    std::string folder = Folders::temporary() + "/" + name;
    (void)FileManager::removeItem(folder);
    return folder;
}

// Pairs a display name with a factory so each parameterized test builds its own fresh store.
struct StoreKind {
    const char* name;
    std::function<std::shared_ptr<KeychainStore>()> make;
};

// Lets gtest print the parameter by its name in failure output instead of raw bytes.
void PrintTo(const StoreKind& kind, std::ostream* out)
{
    *out << kind.name;
}

class KeychainStoreTest : public ::testing::TestWithParam<StoreKind> {
protected:
    // Built once per test; for the file kind the factory calls folderFor again, so each test
    // starts from an empty folder.
    std::shared_ptr<KeychainStore> store = GetParam().make();
};

TEST_P(KeychainStoreTest, AddFindUpdateRemoveWithTheDeviceCodes)
{
    EXPECT_EQ(store->find(genericQuery("Twitter", "ann")).status, errSecItemNotFound);
    EXPECT_EQ(store->add(genericItem("Twitter", "ann", "pw1")), errSecSuccess);
    // Same class, service and account is a duplicate even with a different secret: the secret is
    // not part of an item's identity.
    EXPECT_EQ(store->add(genericItem("Twitter", "ann", "other")), errSecDuplicateItem);
    EXPECT_EQ(store->add(genericItem("Twitter", "bob", "pw2")), errSecSuccess);
    EXPECT_EQ(store->add(genericItem("Tumblr", "ann", "pw3")), errSecSuccess);

    // Attributes only unless the secret is asked for.
    auto found = store->find(genericQuery("Twitter", "ann"));
    ASSERT_EQ(found.status, errSecSuccess);
    ASSERT_EQ(found.items.size(), 1u);
    EXPECT_EQ(found.items[0].attributes.label, "Twitter");
    // returnData is false by default, so the secret stays absent even though it exists.
    EXPECT_FALSE(found.items[0].data);
    auto query = genericQuery("Twitter", "ann");
    query.returnData = true;
    EXPECT_EQ(store->find(query).items.at(0).data, bytesOf("pw1"));

    // An absent attribute matches anything; the limit decides how many come back.
    auto twitter = genericQuery("Twitter", std::nullopt);
    // The default limit returns a single item although two match.
    EXPECT_EQ(store->find(twitter).items.size(), 1u);
    twitter.limit = KeychainQuery::Limit::All;
    auto all = store->find(twitter);
    ASSERT_EQ(all.items.size(), 2u);
    // The test expects ann before bob, which is both the order they were added and alphabetical
    // order.
    EXPECT_EQ(all.items[0].attributes.account, "ann");
    EXPECT_EQ(all.items[1].attributes.account, "bob");

    // Empty attributes change nothing but the secret; a query matching no item reports not-found
    // rather than success.
    EXPECT_EQ(store->update(genericQuery("Twitter", "ann"), {}, bytesOf("new")), errSecSuccess);
    EXPECT_EQ(store->find(query).items.at(0).data, bytesOf("new"));
    EXPECT_EQ(store->update(genericQuery("Twitter", "zoe"), {}, bytesOf("x")), errSecItemNotFound);

    // Renaming an item onto another's identity is refused and changes nothing.
    KeychainAttributes rename;
    rename.account = "bob";
    EXPECT_EQ(store->update(genericQuery("Twitter", "ann"), rename, std::nullopt), errSecDuplicateItem);
    EXPECT_EQ(store->find(query).items.at(0).data, bytesOf("new"));

    EXPECT_EQ(store->remove(genericQuery("Twitter", "ann")), errSecSuccess);
    EXPECT_EQ(store->remove(genericQuery("Twitter", "ann")), errSecItemNotFound);
    EXPECT_EQ(store->find(genericQuery("Twitter", "ann")).status, errSecItemNotFound);
    // Removing by a partial query takes every match.
    EXPECT_EQ(store->remove(genericQuery(std::nullopt, std::nullopt)), errSecSuccess);
    // With the service cleared the query matches any generic item, proving none survived the
    // removal.
    twitter.match.service.reset();
    EXPECT_EQ(store->find(twitter).status, errSecItemNotFound);
}

TEST_P(KeychainStoreTest, ClassesAndInternetIdentityAreKeptApart)
{
    EXPECT_EQ(store->add(internetItem("", "kGOAuthCredentialAccessToken", "token-a")), errSecSuccess);
    // Same account on another server, and the same names as a generic item, are new items.
    EXPECT_EQ(store->add(internetItem("api.example", "kGOAuthCredentialAccessToken", "token-b")), errSecSuccess);
    EXPECT_EQ(store->add(genericItem("", "kGOAuthCredentialAccessToken", "generic")), errSecSuccess);
    // An absent server identifies like the empty one.
    KeychainItem noServer = internetItem("", "kGOAuthCredentialAccessToken", "again");
    noServer.attributes.server.reset();
    noServer.attributes.securityDomain.reset();
    // Refused because it duplicates the first item, whose server was the empty string.
    EXPECT_EQ(store->add(noServer), errSecDuplicateItem);
    // The path and port identify too.
    KeychainItem withPath = internetItem("api.example", "kGOAuthCredentialAccessToken", "token-c");
    withPath.attributes.path = "/1/oauth";
    withPath.attributes.port = 443;
    EXPECT_EQ(store->add(withPath), errSecSuccess);

    KeychainQuery query;
    query.itemClass = KeychainItemClass::InternetPassword;
    query.match.server = "api.example";
    query.match.account = "kGOAuthCredentialAccessToken";
    query.match.type = fourCharCode("oaut");
    query.limit = KeychainQuery::Limit::All;
    query.returnData = true;
    auto found = store->find(query);
    // The first item (empty server) is excluded; withPath still matches because the query leaves
    // path and port unconstrained.
    ASSERT_EQ(found.items.size(), 2u);
    EXPECT_EQ(found.items[0].data, bytesOf("token-b"));
    EXPECT_EQ(found.items[1].data, bytesOf("token-c"));

    // An item may exist without a secret; it is found with none.
    KeychainItem empty = genericItem("Delicious", "ann", "");
    // reset makes the secret absent, which differs from the empty secret the builder set.
    empty.data.reset();
    EXPECT_EQ(store->add(empty), errSecSuccess);
    auto bare = genericQuery("Delicious", "ann");
    bare.returnData = true;
    auto result = store->find(bare);
    ASSERT_EQ(result.status, errSecSuccess);
    // Asking for data on an item without a secret succeeds and returns none, not an empty buffer.
    EXPECT_FALSE(result.items.at(0).data);
}

// Each TEST_P runs once per store kind, and the name generator puts "Memory" or "EncryptedFile" in
// the test names.
INSTANTIATE_TEST_SUITE_P(Stores, KeychainStoreTest,
    ::testing::Values(StoreKind { "Memory", [] { return std::make_shared<MemoryKeychainStore>(); } },
        StoreKind { "EncryptedFile", [] { return std::make_shared<EncryptedFileKeychainStore>(folderFor("keychain-param")); } }),
    [](const auto& info) { return std::string(info.param.name); });

bool contains(const Data& haystack, std::string_view needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

TEST(EncryptedFileKeychainStore, SurvivesReopenWithoutPlainSecretsInPrivateFiles)
{
    std::string folder = folderFor("keychain-reopen");
    {
        // Scoped so this store is destroyed before reopening; the reopened store can only see what
        // was written to disk.
        EncryptedFileKeychainStore store(folder);
        ASSERT_EQ(store.add(genericItem("Instapaper", "reader@example.org", "correct horse battery")), errSecSuccess);
        ASSERT_EQ(store.add(internetItem("cloud.example", "kGOAuthCredentialAccessTokenSecret", "s3cr3t-token")), errSecSuccess);
    }
    EncryptedFileKeychainStore reopened(folder);
    auto query = genericQuery("Instapaper", "reader@example.org");
    query.returnData = true;
    auto found = reopened.find(query);
    ASSERT_EQ(found.status, errSecSuccess);
    EXPECT_EQ(found.items.at(0).data, bytesOf("correct horse battery"));

    auto data = FileManager::readData(reopened.dataPath());
    ASSERT_TRUE(data);
    // Checks attribute values such as the service and account as well as the secrets, so the whole
    // file content is encrypted, not just the data.
    for (std::string_view plain : { "correct horse battery", "s3cr3t-token", "reader@example.org", "Instapaper" })
        EXPECT_FALSE(contains(*data, plain)) << plain;

    for (const auto& path : { reopened.dataPath(), reopened.keyPath() }) {
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // Masks the permission bits: only the owner may read or write either file.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
    }
    // Only the two files remain: no temporary left behind.
    EXPECT_EQ(FileManager::contentsOfDirectory(folder).value(), (std::vector<std::string> { "keychain.data", "keychain.key" }));
}

TEST(EncryptedFileKeychainStore, UnreadableKeychainIsReportedAndNeverOverwritten)
{
    struct Case {
        const char* name;
        std::function<void(const EncryptedFileKeychainStore&)> damage;
    } cases[] = {
        { "flipped byte",
            [](const auto& store) {
                Data bytes = FileManager::readData(store.dataPath()).value();
                // Flips the lowest bit of the middle byte, leaving the size unchanged.
                bytes[bytes.size() / 2] ^= 0x01;
                ASSERT_TRUE(FileManager::writeData(store.dataPath(), bytes));
            } },
        { "truncated", [](const auto& store) { ASSERT_TRUE(FileManager::writeData(store.dataPath(), std::string_view("TKCE"))); } },
        { "missing key", [](const auto& store) { ASSERT_TRUE(FileManager::removeItem(store.keyPath())); } },
        { "other key", [](const auto& store) { ASSERT_TRUE(FileManager::writeData(store.keyPath(), Data(32, 0x42))); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = folderFor("keychain-damaged");
        {
            EncryptedFileKeychainStore store(folder);
            ASSERT_EQ(store.add(genericItem("Pinboard", "ann", "pw")), errSecSuccess);
            c.damage(store);
        }
        EncryptedFileKeychainStore store(folder);
        // Snapshot taken before any call, so the final check proves none of the three refused
        // calls rewrote the file.
        Data before = FileManager::readData(store.dataPath()).value();
        // Every operation reports errSecDecode instead of treating the unreadable file as an empty
        // keychain that a write would replace.
        EXPECT_EQ(store.find(genericQuery("Pinboard", "ann")).status, errSecDecode);
        EXPECT_EQ(store.add(genericItem("Pinboard", "bob", "pw")), errSecDecode);
        EXPECT_EQ(store.remove(genericQuery(std::nullopt, std::nullopt)), errSecDecode);
        EXPECT_EQ(FileManager::readData(store.dataPath()).value(), before);
    }
}

TEST(EncryptedFileKeychainStore, FailedWriteLeavesTheItemsAsTheyWere)
{
    // The store's folder cannot be made where a file stands.
    std::string blocked = folderFor("keychain-blocked");
    ASSERT_TRUE(FileManager::writeData(blocked, std::string_view("not a folder")));
    // A regular file stands at the parent path, so any attempt to create the store's folder fails.
    EncryptedFileKeychainStore store(blocked + "/inner");
    EXPECT_EQ(store.add(genericItem("Tumblr", "ann", "pw")), errSecIO);
    // The failed add is not kept in memory either: the item is simply not found afterwards.
    EXPECT_EQ(store.find(genericQuery("Tumblr", "ann")).status, errSecItemNotFound);
}

TEST(KeychainArchive, RoundTripsAndRefusesEveryDamagedForm)
{
    KeychainItem full = internetItem("h", "a", "v");
    full.attributes.label = "l";
    full.attributes.protocol = "htps";
    full.attributes.path = "/p";
    full.attributes.port = -1;
    full.attributes.authenticationType = "dflt";
    // The default-constructed third item checks that a fully empty item survives, and the generic
    // secret carries a NUL and 0xff.
    std::vector<KeychainItem> items { genericItem("s", "a", std::string("\0\xff", 2)), full, KeychainItem {} };
    Data archive = KeychainArchive::encode(items);
    auto decoded = KeychainArchive::decode(archive);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, items);

    // Every strict prefix, from zero bytes up, must be refused.
    for (std::size_t length = 0; length < archive.size(); ++length)
        EXPECT_FALSE(KeychainArchive::decode(std::span(archive.data(), length))) << length;
    // One extra byte is refused too, so decode must consume the input exactly.
    Data trailing = archive;
    trailing.push_back(0);
    EXPECT_FALSE(KeychainArchive::decode(trailing));
    // A huge item count or length in a short block is refused, not allocated.
    Data huge = KeychainArchive::encode({});
    std::fill(huge.end() - 4, huge.end(), 0xff);
    EXPECT_FALSE(KeychainArchive::decode(huge));
}

TEST(Keychain, InstalledStoreServesTheProcessAndTheFileSettingChoosesTheFile)
{
    auto memory = std::make_shared<MemoryKeychainStore>();
    // From here Keychain calls go to this store, as the direct find on memory confirms.
    Keychain::installStore(memory);
    EXPECT_EQ(Keychain::add(genericItem("Twitter", "ann", "pw")), errSecSuccess);
    EXPECT_EQ(memory->find(genericQuery("Twitter", "ann")).status, errSecSuccess);

    Settings::set("keychain.store", "file");
    Keychain::installStore(nullptr);
    // With the file setting, the cleared store is replaced by a file store, which does not hold
    // the item added to the memory store.
    EXPECT_EQ(Keychain::find(genericQuery("Twitter", "ann")).status, errSecItemNotFound);
    EXPECT_EQ(Keychain::add(genericItem("Twitter", "ann", "pw")), errSecSuccess);
    EXPECT_TRUE(FileManager::fileExists(Folders::configuration() + "/keychain.data"));
    // Reset before the setting is removed so later tests do not keep using the file store.
    Keychain::installStore(nullptr);
    Settings::remove("keychain.store");
}

}
TEST(Keychain, WithoutASecretServiceThePersonIsToldOnce)
{
    // A session bus that is not there: no secret service can answer.
    const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied because a later setenv may invalidate the pointer getenv returned.
    const std::string kept = previous ? previous : "";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tellora-test-bus", 1);
    // Keeps each failed attempt to reach the secret service short.
    Settings::set("keychain.secret_service_timeout_ms", "100");
    int told = 0;
    auto token
        = NotificationCenter::defaultCenter().addObserver(kKeychainWithoutSecretServiceNotification, [&](const Notification&) { ++told; });
    testsupport::VirtualTime time;
    // Both installs fall back to the encrypted file store, yet the notification must fire only
    // once across them.
    for (int i = 0; i < 2; ++i) {
        Keychain::installStore(nullptr);
        ASSERT_TRUE(std::dynamic_pointer_cast<EncryptedFileKeychainStore>(Keychain::store()));
        time.advance(0.1);
    }
    EXPECT_EQ(told, 1);
    Keychain::installStore(nullptr);
    Settings::remove("keychain.secret_service_timeout_ms");
    // Restores the variable exactly, unsetting it if it was absent before.
    if (previous)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", kept.c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Removed before returning because the observer's lambda holds a reference to told, which ends
    // with this test.
    NotificationCenter::defaultCenter().removeObserver(token);
}
