#pragma once

// The keychain where no secret service runs: the items in one file, encrypted and
// authenticated with AES-256-GCM under a random key kept in a separate file. Both files
// are private to the user (mode 0600) and are replaced atomically, so a crash leaves the
// old keychain or the new one. A keychain file that cannot be read or decrypted is left
// untouched and every operation answers errSecDecode (or errSecIO for a read failure):
// nothing stored is ever overwritten by an empty list.

#include "platform/security/ListKeychainStore.h"

#include <string>

namespace platform {

class EncryptedFileKeychainStore final : public ListKeychainStore {
public:
    // Files "keychain.data" and "keychain.key" in `folder` (the configuration folder by
    // default); the folder is made on the first write.
    explicit EncryptedFileKeychainStore(std::string folder = {});

    const std::string& dataPath() const { return m_dataPath; }
    const std::string& keyPath() const { return m_keyPath; }

private:
    Loaded load() override;
    OSStatus save(const std::vector<KeychainItem>&) override;

    std::string m_folder;
    std::string m_dataPath;
    std::string m_keyPath;
};

}
