#pragma once

// The keychain: a process-wide store of small secrets (passwords, tokens) as the device
// kept them, in two item classes with the device's result codes:
//   generic password   identified by service + account (the sharers' stored logins)
//   internet password  identified by server, security domain, account, protocol, port,
//                      path and authentication type (the OAuth credential store)
// An item carries further attributes (label, item type) and its secret as data.
//
// Operations follow the device's item calls: add refuses an item whose identifying
// attributes are taken (errSecDuplicateItem); find, update and remove take a query whose
// absent attributes match anything and answer errSecItemNotFound when nothing matches;
// update and remove act on every match. A failed write changes nothing.
//
// Where the items live is a KeychainStore: tests install an in-memory store; the
// application uses the desktop secret service when one answers in time, otherwise an
// encrypted file in the configuration folder. Secrets are never stored in the clear and
// never logged.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using OSStatus = std::int32_t;

inline constexpr OSStatus errSecSuccess = 0;
inline constexpr OSStatus errSecUnimplemented = -4;
inline constexpr OSStatus errSecIO = -36;
inline constexpr OSStatus errSecParam = -50;
inline constexpr OSStatus errSecAllocate = -108;
inline constexpr OSStatus errSecNotAvailable = -25291;
inline constexpr OSStatus errSecAuthFailed = -25293;
inline constexpr OSStatus errSecDuplicateItem = -25299;
inline constexpr OSStatus errSecItemNotFound = -25300;
inline constexpr OSStatus errSecInteractionNotAllowed = -25308;
inline constexpr OSStatus errSecDecode = -26275;

enum class KeychainItemClass { GenericPassword, InternetPassword };

// Attributes of an item, or the filter of a query. In an item an absent attribute is
// simply not set (it identifies like the empty text); in a query it matches anything.
struct KeychainAttributes {
    std::optional<std::string> service;
    std::optional<std::string> account;
    std::optional<std::string> label;
    std::optional<std::string> server;
    std::optional<std::string> securityDomain;
    std::optional<std::string> protocol;
    std::optional<std::string> path;
    std::optional<std::int64_t> port;
    std::optional<std::string> authenticationType;
    // The item type, a four-character code as a number ('oaut').
    std::optional<std::int64_t> type;

    bool operator==(const KeychainAttributes&) const = default;
};

// A four-character code as the number the device stores ('oaut' -> 0x6F617574).
constexpr std::int64_t fourCharCode(const char (&code)[5])
{
    return (std::int64_t(std::uint8_t(code[0])) << 24) | (std::int64_t(std::uint8_t(code[1])) << 16)
        | (std::int64_t(std::uint8_t(code[2])) << 8) | std::int64_t(std::uint8_t(code[3]));
}

struct KeychainItem {
    KeychainItemClass itemClass { KeychainItemClass::GenericPassword };
    KeychainAttributes attributes;
    // The secret; an item may exist without one.
    std::optional<Data> data;

    bool operator==(const KeychainItem&) const = default;
};

struct KeychainQuery {
    enum class Limit { One, All };

    KeychainItemClass itemClass { KeychainItemClass::GenericPassword };
    KeychainAttributes match;
    Limit limit { Limit::One };
    // Found items always carry their attributes; their secret only when asked for.
    bool returnData { false };
};

struct KeychainSearchResult {
    OSStatus status { errSecItemNotFound };
    // In the order the items were added; at most one for Limit::One.
    std::vector<KeychainItem> items;
};

// Where the items live. Implementations are safe to call from any thread.
class KeychainStore {
public:
    virtual ~KeychainStore() = default;

    virtual OSStatus add(const KeychainItem&) = 0;
    virtual KeychainSearchResult find(const KeychainQuery&) = 0;
    // Sets the attributes present in `changes` and, when given, the new secret on every
    // item matching the query (its limit and returnData are ignored).
    virtual OSStatus update(const KeychainQuery&, const KeychainAttributes& changes, const std::optional<Data>& newData) = 0;
    virtual OSStatus remove(const KeychainQuery&) = 0;
};

// Posted once a process, on the main run loop, when the keychain keeps secrets in its
// encrypted file because no desktop secret service answered: that file's key lies beside
// it, so the secrets are only as safe as the account's own files, and the person should
// know.
inline constexpr const char* kKeychainWithoutSecretServiceNotification = "TelloraKeychainWithoutSecretService";

class Keychain {
public:
    static OSStatus add(const KeychainItem& item) { return store()->add(item); }
    static KeychainSearchResult find(const KeychainQuery& query) { return store()->find(query); }
    static OSStatus update(const KeychainQuery& query, const KeychainAttributes& changes, const std::optional<Data>& newData)
    {
        return store()->update(query, changes, newData);
    }
    static OSStatus remove(const KeychainQuery& query) { return store()->remove(query); }

    // The installed store; the first call without one chooses the application's store
    // (the secret service when it answers within the time-out, else the encrypted file).
    static std::shared_ptr<KeychainStore> store();
    // Installs a store for the whole process; nullptr returns to the application's choice.
    static void installStore(std::shared_ptr<KeychainStore>);
};

}
