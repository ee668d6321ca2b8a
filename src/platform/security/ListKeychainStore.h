#pragma once

// A keychain store that holds every item in memory and, in the stores derived from it,
// writes the whole list through to a backing (a file, the secret service) after each
// change. The backing is read on first use; until it reads, every operation answers its
// failure. A change the backing refuses is taken back, so memory and backing agree.

#include "platform/security/Keychain.h"

#include <mutex>
#include <vector>

namespace platform {

class ListKeychainStore : public KeychainStore {
public:
    OSStatus add(const KeychainItem&) override;
    KeychainSearchResult find(const KeychainQuery&) override;
    OSStatus update(const KeychainQuery&, const KeychainAttributes& changes, const std::optional<Data>& newData) override;
    OSStatus remove(const KeychainQuery&) override;

protected:
    struct Loaded {
        OSStatus status { errSecSuccess };
        // The stored items; none when nothing was stored yet.
        std::vector<KeychainItem> items;
    };
    // The backing's items, read once. The plain store has no backing.
    virtual Loaded load() { return {}; }
    // Writes the whole list; errSecSuccess or the failure.
    virtual OSStatus save(const std::vector<KeychainItem>&) { return errSecSuccess; }

private:
    OSStatus ensureLoaded();
    OSStatus commit(std::vector<KeychainItem> next);

    std::mutex m_mutex;
    bool m_loaded { false };
    std::vector<KeychainItem> m_items;
};

}
