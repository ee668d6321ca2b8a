/*
 * Tests the shared sharing state and helpers: favourites per share type kept in the user defaults,
 * the registry of sharer ids, the offline queue list with the separate files that hold item bytes,
 * items and their custom values, the keychain helpers and sharer credentials, and the text and
 * style helpers. The failure tests rely on fixture hooks that make the keychain unwritable or
 * block the queue directory. Every test checks results through the public calls, and reads the
 * files or defaults behind them where that matters.
 */
#include "SharingTestSupport.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/Image.h"
#include "sharing/SHRItem.h"
#include "sharing/SHRKeychainUtils.h"
#include "sharing/SHRSharer.h"

#include <sys/stat.h>

using namespace platform;
using platform::net::URL;
using sharingtest::SharingTest;

namespace {

// Turns a braced list of literals into strings, so cases compare directly with the vectors
// returned.
std::vector<std::string> strings(std::initializer_list<const char*> list)
{
    return { list.begin(), list.end() };
}

}

TEST_F(SharingTest, FavouritesFollowDefaultsExclusionsAndPushes)
{
    struct Case {
        int type;
        std::vector<std::string> excluded;
        std::vector<std::string> expected;
    };
    // Each case gives a share type, the sharer ids excluded in the defaults and the favourites
    // expected; type 7 has no default favourites.
    const Case cases[] = {
        { 1, {}, strings({ "SHRTwitter", "SHRReadItLater", "SHRMail" }) },
        { 3, {}, strings({ "SHRMail", "SHRPhotoAlbum", "SHRCopy" }) },
        { 3, strings({ "SHRMail" }), strings({ "SHRPhotoAlbum", "SHRCopy" }) },
        { 4, {}, strings({ "SHRMail", "SHRNoteService" }) },
        { 7, {}, {} },
    };
    // Removes every defaults key that starts with "SHR", so favourites and exclusions stored by
    // one case cannot reach the next one.
    auto clear = [] {
        for (auto& [key, value] : UserDefaults::standard().dictionaryRepresentation()) {
            if (key.rfind("SHR", 0) == 0)
                UserDefaults::standard().remove(key);
        }
    };
    for (auto& c : cases) {
        clear();
        if (!c.excluded.empty()) {
            Dictionary excluded;
            for (auto& id : c.excluded)
                excluded[id] = Value("1");
            UserDefaults::standard().set(kSHRExcludedKey, Value(excluded));
        }
        // Favourites are built from the defaults minus exclusions, then stored under "SHR_FAVS_"
        // and the type, for example "SHR_FAVS_3".
        EXPECT_EQ(SHR::favoriteSharersForType(c.type), c.expected) << c.type;
        // The list is stored, so the next read needs no defaults.
        EXPECT_EQ(UserDefaults::standard().array(format("SHR_FAVS_%d", c.type)).has_value(), true);
    }

    clear();
    SHR::setFavorites_forType(strings({ "SHRTwitter", "SHRFacebook", "SHRReadItLater" }), 1);
    // Pushing puts the id first and keeps the list at three, so the last of the three stored ids
    // drops off.
    SHR::pushOnFavorites_forType("SHRCopy", 1);
    EXPECT_EQ(SHR::favoriteSharersForType(1), strings({ "SHRCopy", "SHRTwitter", "SHRFacebook" }));
    // Pushing an id already first changes nothing; there are no duplicates.
    SHR::pushOnFavorites_forType("SHRCopy", 1);
    EXPECT_EQ(SHR::favoriteSharersForType(1), strings({ "SHRCopy", "SHRTwitter", "SHRFacebook" }));
    // An id already in the list moves to the front instead of being added again.
    SHR::pushOnFavorites_forType("SHRFacebook", 1);
    EXPECT_EQ(SHR::favoriteSharersForType(1), strings({ "SHRFacebook", "SHRCopy", "SHRTwitter" }));
}

TEST_F(SharingTest, RegistryListsExistingSharers)
{
    // Every id under both keys must resolve to a sharer, and an unknown key gives an empty list.
    auto services = SHR::sharersListForKey("services");
    auto actions = SHR::sharersListForKey("actions");
    EXPECT_FALSE(actions.empty());
    for (auto& list : { services, actions }) {
        for (auto& id : list)
            EXPECT_TRUE(SHRSharer::sharerNamed(id)) << id;
    }
    EXPECT_TRUE(SHR::sharersListForKey("no such list").empty());
}

TEST_F(SharingTest, ItemSurvivesTheOfflineQueueFile)
{
    // The escaped slash in the path is stored decoded, as the checks further down show.
    auto url = URL::parse("http://example.com/a%2Fb?q=1");
    ASSERT_TRUE(url);
    auto item = SHRItem::URL_title(*url, "Title");
    item->tags = "t1 t2";
    item->itemText = "notes";
    item->setCustomValue_forKey("1", "flag");
    // A file item with no title, whose bytes are queued beside the list entry.
    auto file = SHRItem::file_filename_mimeType_title(Data { 1, 2, 3 }, "f.bin", "application/octet-stream", std::nullopt);

    EXPECT_TRUE(SHR::addToOfflineQueue_forSharer(*item, "SHRMail"));
    EXPECT_TRUE(SHR::addToOfflineQueue_forSharer(*file, "SHRMail"));

    auto list = SHR::getOfflineQueueList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    auto& first = (*list)[0].asDictionary();
    EXPECT_EQ(first.at("sharer").asString(), "SHRMail");
    // The entry's uid starts with the sharer id and "1", followed by a suffix.
    EXPECT_EQ(first.at("uid").asString().rfind("SHRMail-1-", 0), 0u);
    auto back = SHRItem::itemFromDictionary(first.at("item").asDictionary());
    EXPECT_EQ(back->shareType, SHRShareTypeURL);
    ASSERT_TRUE(back->url);
    EXPECT_EQ(first.at("item").asDictionary().at("URL").asString(), "http://example.com/a/b?q=1");
    EXPECT_EQ(back->url->absoluteString(), "http://example.com/a/b?q=1");
    EXPECT_EQ(back->title, "Title");
    EXPECT_EQ(back->tags, "t1 t2");
    EXPECT_EQ(back->itemText, "notes");
    EXPECT_TRUE(back->customBoolForSwitchKey("flag"));

    // The file's bytes travel beside the entry, not inside it.
    auto& second = (*list)[1].asDictionary();
    auto fileBack = SHRItem::itemFromDictionary(second.at("item").asDictionary());
    EXPECT_FALSE(fileBack->data);
    EXPECT_FALSE(fileBack->filename);
    // The bytes sit in a file named after the uid inside the queue directory, whose mode must be
    // 0700.
    auto body = FileManager::readData(SHR::offlineQueuePath() + "/" + second.at("uid").asString());
    ASSERT_TRUE(body.ok());
    EXPECT_EQ(body.value(), (Data { 1, 2, 3 }));
    struct stat info { };
    ASSERT_EQ(::stat(SHR::offlineQueuePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "what waits to be shared is the person's alone";
}

TEST_F(SharingTest, DamagedOfflineQueueIsKeptAside)
{
    std::string path = SHR::offlineQueueListPath();
    // An unfinished property list stands for a damaged queue file.
    ASSERT_TRUE(FileManager::writeText(path, "<plist><array><dict>broken").ok());
    auto item = SHRItem::text("hello");
    // Adding still succeeds; the list starts over with only the new entry, and the old file is
    // renamed with a ".damaged-" suffix and its bytes kept.
    EXPECT_TRUE(SHR::addToOfflineQueue_forSharer(*item, "SHRMail"));

    auto list = SHR::getOfflineQueueList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 1u);
    auto names = FileManager::contentsOfDirectory(SHR::offlineQueuePath());
    ASSERT_TRUE(names.ok());
    bool keptAside = false;
    for (auto& name : names.value()) {
        if (name.rfind("SHROfflineQueue.plist.damaged-", 0) == 0) {
            keptAside = true;
            auto old = FileManager::readData(SHR::offlineQueuePath() + "/" + name);
            ASSERT_TRUE(old.ok());
            EXPECT_EQ(std::string(old.value().begin(), old.value().end()), "<plist><array><dict>broken");
        }
    }
    EXPECT_TRUE(keptAside);
}

TEST_F(SharingTest, ItemCustomValuesAndUnparsableAddress)
{
    auto item = SHRItem::create();
    EXPECT_FALSE(item->customBoolForSwitchKey("missing"));
    // None of "0", "yes" or "" reads as on for a switch key.
    for (const char* value : { "0", "yes", "" }) {
        item->setCustomValue_forKey(value, "k");
        EXPECT_FALSE(item->customBoolForSwitchKey("k")) << value;
    }
    // Setting no value removes the key but leaves the custom dictionary in place, empty.
    item->setCustomValue_forKey(std::nullopt, "k");
    ASSERT_TRUE(item->custom);
    EXPECT_TRUE(item->custom->empty());

    // An address that is no address once its escapes are gone comes back without one.
    Dictionary dictionary { { "shareType", Value(std::int64_t(1)) }, { "URL", Value("http://exa mple.com/%") } };
    EXPECT_FALSE(SHRItem::itemFromDictionary(dictionary)->url);
}

TEST_F(SharingTest, KeychainStoresReadsAndKeepsSamePassword)
{
    std::optional<Error> error;
    // A missing item gives nothing and leaves the error empty; an empty username gives nothing and
    // sets error code -2000.
    EXPECT_FALSE(SHRKeychainUtils::getPasswordForUsername_andServiceName_error("user", "svc", &error));
    EXPECT_FALSE(error);
    EXPECT_FALSE(SHRKeychainUtils::getPasswordForUsername_andServiceName_error("", "svc", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -2000);

    // With update on, the store writes; with update off, an existing password is kept; with update
    // on again, it is replaced. The non-ASCII password is read back unchanged.
    EXPECT_TRUE(SHRKeychainUtils::storeUsername_andPassword_forServiceName_updateExisting_error("user", "pässword", "svc", true, &error));
    EXPECT_EQ(SHRKeychainUtils::getPasswordForUsername_andServiceName_error("user", "svc"), "pässword");
    EXPECT_TRUE(SHRKeychainUtils::storeUsername_andPassword_forServiceName_updateExisting_error("user", "new", "svc", false));
    EXPECT_EQ(SHRKeychainUtils::getPasswordForUsername_andServiceName_error("user", "svc"), "pässword");
    EXPECT_TRUE(SHRKeychainUtils::storeUsername_andPassword_forServiceName_updateExisting_error("user", "new", "svc", true));
    EXPECT_EQ(SHRKeychainUtils::getPasswordForUsername_andServiceName_error("user", "svc"), "new");
    EXPECT_TRUE(SHRKeychainUtils::deleteItemForUsername_andServiceName_error("user", "svc"));
    EXPECT_FALSE(SHRKeychainUtils::getPasswordForUsername_andServiceName_error("user", "svc"));

    // Sharer credentials are keychain items under the sharer's service name.
    SHR::setAuthValue_forKey_forSharer("secret", "password", "SHRTest");
    EXPECT_EQ(SHRKeychainUtils::getPasswordForUsername_andServiceName_error("password", "SHR_AUTH_SHRTest"), "secret");
    EXPECT_FALSE(UserDefaults::standard().dictionaryRepresentation().contains("password"));
}

TEST(SharingTexts, PercentEncodingAndStyles)
{
    // No text gives an empty string, and the entity "&amp;" is unescaped first, so it comes out as
    // "%26" like a bare '&'.
    EXPECT_EQ(shrPercentEncodeString(std::nullopt), "");
    EXPECT_EQ(shrPercentEncodeString("a &amp; b&c"), "a%20%26%20b%26c");
    // Nothing a form body or a query gives a meaning stays as it is.
    EXPECT_EQ(shrPercentEncodeString("a+b=c;d/e?f"), "a%2Bb%3Dc%3Bd%2Fe%3Ff");
    EXPECT_EQ(shrPercentEncodeURL("http://a.b/?x=1&y"), "http%3A%2F%2Fa.b%2F%3Fx%3D1%26y");
    EXPECT_EQ(shrLocalizedFormat("Send to %@", "Email"), "Send to Email");
    EXPECT_EQ(SHR::modalPresentationStyle(), ModalPresentationStyle::FormSheet);
    EXPECT_EQ(SHR::modalTransitionStyle(), ModalTransitionStyle::CrossDissolve);
    EXPECT_EQ(SHR::barStyle(), SHRBarStyle::Black);
    // An unknown style name falls back to the current-context style.
    EXPECT_EQ(SHR::modalPresentationStyleNamed("other"), ModalPresentationStyle::CurrentContext);
    EXPECT_EQ(SHR::barStyleNamed("UIBarStyleBlackTranslucent"), SHRBarStyle::BlackTranslucent);
}

TEST_F(SharingTest, KeychainFailuresAreAnsweredEvenWithoutAnErrorHolder)
{
    // From here every keychain write fails; the store answers false whether or not an error holder
    // is passed, and fills the holder with the helper's error domain.
    installUnwritableKeychain();

    EXPECT_FALSE(SHRKeychainUtils::storeUsername_andPassword_forServiceName_updateExisting_error("me", "pw", "service", true));
    std::optional<Error> error;
    EXPECT_FALSE(SHRKeychainUtils::storeUsername_andPassword_forServiceName_updateExisting_error("me", "pw", "service", true, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), kSHRKeychainUtilsErrorDomain);

    // The sharing core hears of it and logs it, never the value.
    std::vector<std::string> lines;
    // The log sink collects every line, so the test can check that the value appears in none; the
    // empty sink afterwards ends the capture.
    setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_FALSE(SHR::setAuthValue_forKey_forSharer("s3cret-value", "password", "SHRTwitter"));
    setLogSink({});
    ASSERT_FALSE(lines.empty());
    for (auto& line : lines)
        EXPECT_EQ(line.find("s3cret-value"), std::string::npos) << line;
    // Nothing was stored, so reading the value back gives nothing.
    EXPECT_FALSE(SHR::getAuthValueForKey_forSharer("password", "SHRTwitter"));

    // A delete that finds nothing fails, with or without a holder; for the sharing core
    // removing what was never stored is no failure.
    Keychain::installStore(std::make_shared<MemoryKeychainStore>());
    EXPECT_FALSE(SHRKeychainUtils::deleteItemForUsername_andServiceName_error("nobody", "service"));
    // Removing a credential that was never stored counts as success for the sharing core.
    EXPECT_TRUE(SHR::removeAuthValueForKey_forSharer("username", "SHRTwitter"));
}

TEST_F(SharingTest, AnOfflineQueueThatCannotBeWrittenQueuesNothing)
{
    // With the queue directory blocked, file and text items both fail to queue, and reading the
    // list gives nothing.
    blockOfflineQueue();
    auto file = SHRItem::file_filename_mimeType_title(Data { 1, 2, 3 }, "f.bin", "application/octet-stream", std::nullopt);
    EXPECT_FALSE(SHR::addToOfflineQueue_forSharer(*file, "SHRMail"));
    EXPECT_FALSE(SHR::addToOfflineQueue_forSharer(*SHRItem::text("hello"), "SHRMail"));
    EXPECT_FALSE(SHR::getOfflineQueueList());
}
