#pragma once

// The keychain in the desktop's secret service (the session's keyring), reached through
// libsecret, which is loaded when first needed so the application also runs where it is
// not installed. All items are kept together as one secret of the application's own
// schema; the service encrypts it at rest and unlocks it with the user's session.

#include "platform/security/ListKeychainStore.h"

#include <memory>

namespace platform {

class SecretServiceKeychainStore final : public ListKeychainStore {
public:
    // Reads the keychain from the session's secret service, waiting at most
    // `timeoutSeconds` for an answer. Nothing when there is no session bus, no libsecret,
    // no service, or no answer in time; the caller then keeps its secrets elsewhere.
    static std::shared_ptr<SecretServiceKeychainStore> connect(double timeoutSeconds);

    struct Library;
    SecretServiceKeychainStore(const Library&, Loaded initial);

private:
    Loaded load() override;
    OSStatus save(const std::vector<KeychainItem>&) override;

    const Library& m_library;
    Loaded m_initial;
};

}
