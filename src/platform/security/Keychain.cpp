/*
 * Holds the process-wide keychain store in a function-local shared pointer guarded by one mutex.
 * store() chooses the application's store on the first call without one; installStore replaces or
 * clears it. Callers get a shared_ptr, so a store they hold stays alive after another is
 * installed.
 */
#include "platform/security/Keychain.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/security/EncryptedFileKeychainStore.h"
#include "platform/security/SecretServiceKeychainStore.h"

#include <mutex>

namespace platform {

namespace {

std::mutex& storeMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<KeychainStore>& installedStore()
{
    static std::shared_ptr<KeychainStore> store;
    return store;
}

std::shared_ptr<KeychainStore> applicationStore()
{
    // "keychain.store = file" keeps secrets in the encrypted file even where a secret
    // service runs.
    if (Settings::string("keychain.store") != "file") {
        // The setting is in milliseconds: the default 2000 becomes a 2.0-second time-out.
        double timeout = double(Settings::integer("keychain.secret_service_timeout_ms", 2000)) / 1000.0;
        if (auto store = SecretServiceKeychainStore::connect(timeout))
            return store;
        // The notice goes out at most once per process, deferred to the main run loop; without a
        // main loop nothing is posted and the flag is still used up.
        static std::once_flag told;
        std::call_once(told, [] {
            if (auto loop = RunLoop::main())
                loop->post([] { NotificationCenter::defaultCenter().post(kKeychainWithoutSecretServiceNotification); });
        });
    }
    return std::make_shared<EncryptedFileKeychainStore>();
}

}

std::shared_ptr<KeychainStore> Keychain::store()
{
    std::lock_guard lock(storeMutex());
    auto& store = installedStore();
    // Choosing runs under the lock, so concurrent first callers connect only once, though they
    // wait up to the time-out.
    if (!store)
        store = applicationStore();
    return store;
}

void Keychain::installStore(std::shared_ptr<KeychainStore> store)
{
    std::lock_guard lock(storeMutex());
    installedStore() = std::move(store);
}

}
