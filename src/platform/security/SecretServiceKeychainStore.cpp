#include "platform/security/SecretServiceKeychainStore.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/CryptoLibrary.h"
#include "platform/foundation/Log.h"
#include "platform/security/KeychainArchive.h"

#include <openssl/crypto.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

// Set up when the program starts (see CryptoLibrary.h).
[[maybe_unused]] static const bool kSecretServiceCryptoReady = (platform::setUpCryptoLibrary(), true);

namespace platform {

namespace {

// The parts of libsecret's and GLib's public interface used here, declared as their
// documentation gives them; the library is opened at run time.
struct GErrorRecord {
    std::uint32_t domain;
    int code;
    char* message;
};

struct SecretSchemaAttribute {
    const char* name;
    int type; // 0: string
};

struct SecretSchema {
    const char* name;
    int flags;
    SecretSchemaAttribute attributes[32];
    int reserved;
    void* reserved1;
    void* reserved2;
    void* reserved3;
    void* reserved4;
    void* reserved5;
    void* reserved6;
    void* reserved7;
};

using LookupSync = char* (*)(const SecretSchema*, void* cancellable, GErrorRecord**, ...);
using StoreSync
    = int (*)(const SecretSchema*, const char* collection, const char* label, const char* password, void* cancellable, GErrorRecord**, ...);
using PasswordFree = void (*)(char*);
using ErrorFree = void (*)(GErrorRecord*);

const SecretSchema kSchema = { "org.tellora.Keychain", 0, { { "application", 0 }, { nullptr, 0 } }, 0, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr };
constexpr const char* kApplication = "tellora";
constexpr const char* kLabel = "Tellora keychain";

void wipe(std::string& text)
{
    if (!text.empty())
        OPENSSL_cleanse(text.data(), text.size());
}

bool sessionBusExists()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    // Without an address the bus library looks for the per-user socket.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat info;
        return ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
    }
    return false;
}

}

struct SecretServiceKeychainStore::Library {
    LookupSync lookup { nullptr };
    StoreSync store { nullptr };
    PasswordFree passwordFree { nullptr };
    ErrorFree errorFree { nullptr };

    // Opened once and kept for the life of the process: a look-up that outlived its
    // time-out may still be running in it.
    static const Library* shared()
    {
        static const Library* library = []() -> const Library* {
            void* handle = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                return nullptr;
            auto* loaded = new Library;
            loaded->lookup = reinterpret_cast<LookupSync>(::dlsym(handle, "secret_password_lookup_sync"));
            loaded->store = reinterpret_cast<StoreSync>(::dlsym(handle, "secret_password_store_sync"));
            loaded->passwordFree = reinterpret_cast<PasswordFree>(::dlsym(handle, "secret_password_free"));
            loaded->errorFree = reinterpret_cast<ErrorFree>(::dlsym(handle, "g_error_free"));
            if (!loaded->lookup || !loaded->store || !loaded->passwordFree || !loaded->errorFree) {
                delete loaded;
                return nullptr;
            }
            return loaded;
        }();
        return library;
    }

    // The stored items; a failure status when the service does not answer or refuses.
    Loaded read() const
    {
        GErrorRecord* error = nullptr;
        char* secret = lookup(&kSchema, nullptr, &error, "application", kApplication, nullptr);
        if (error) {
            errorFree(error);
            return { errSecNotAvailable, {} };
        }
        if (!secret)
            return {};
        auto archive = base64Decode(secret);
        passwordFree(secret);
        if (!archive) {
            log("Keychain in the secret service is damaged; it is left untouched");
            return { errSecDecode, {} };
        }
        auto items = KeychainArchive::decode(*archive);
        OPENSSL_cleanse(archive->data(), archive->size());
        if (!items) {
            log("Keychain in the secret service is damaged; it is left untouched");
            return { errSecDecode, {} };
        }
        return { errSecSuccess, std::move(items.value()) };
    }

    OSStatus write(const std::vector<KeychainItem>& items) const
    {
        Data archive = KeychainArchive::encode(items);
        std::string text = base64Encode(archive);
        OPENSSL_cleanse(archive.data(), archive.size());
        GErrorRecord* error = nullptr;
        int stored = store(&kSchema, nullptr, kLabel, text.c_str(), nullptr, &error, "application", kApplication, nullptr);
        wipe(text);
        if (error) {
            log(std::string("Keychain could not be written to the secret service: ") + (error->message ? error->message : ""));
            errorFree(error);
            return errSecNotAvailable;
        }
        return stored ? errSecSuccess : errSecNotAvailable;
    }
};

std::shared_ptr<SecretServiceKeychainStore> SecretServiceKeychainStore::connect(double timeoutSeconds)
{
    if (!sessionBusExists())
        return nullptr;
    const Library* library = Library::shared();
    if (!library)
        return nullptr;

    // The first look-up starts the service or finds it missing; it runs on its own thread
    // so that a bus that never answers costs at most the time-out.
    struct Pending {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Loaded> result;
    };
    auto pending = std::make_shared<Pending>();
    std::thread([pending, library] {
        Loaded loaded = library->read();
        std::lock_guard lock(pending->mutex);
        pending->result = std::move(loaded);
        pending->done.notify_all();
    }).detach();

    std::unique_lock lock(pending->mutex);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    if (!pending->done.wait_until(lock, deadline, [&] { return pending->result.has_value(); })) {
        log("Secret service did not answer; using the keychain file");
        return nullptr;
    }
    if (pending->result->status == errSecNotAvailable)
        return nullptr;
    return std::make_shared<SecretServiceKeychainStore>(*library, std::move(*pending->result));
}

SecretServiceKeychainStore::SecretServiceKeychainStore(const Library& library, Loaded initial)
    : m_library(library),
      m_initial(std::move(initial))
{
}

ListKeychainStore::Loaded SecretServiceKeychainStore::load()
{
    // The items read while connecting serve the first use; a damaged keychain is read
    // again on every use, so it is never replaced by an empty one.
    if (m_initial.status == errSecSuccess)
        return std::exchange(m_initial, {});
    return m_library.read();
}

OSStatus SecretServiceKeychainStore::save(const std::vector<KeychainItem>& items)
{
    return m_library.write(items);
}

}
