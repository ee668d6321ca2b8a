/*
 * Keeps keychain items in two private files: the archive encrypted with AES-256-GCM, and the
 * 32-byte key it is sealed under. load reads the key, decrypts the archive and decodes it with
 * KeychainArchive; save encodes the items, reuses the stored key or makes one, seals the archive
 * under a fresh nonce and writes it through writePrivateFile. A sealed file is the header, a
 * 12-byte nonce, the ciphertext and a 16-byte tag, and the header is authenticated too. Keys and
 * plaintext are held in Wiped so their bytes are cleared when they go out of scope.
 */
#include "platform/security/EncryptedFileKeychainStore.h"

#include "platform/foundation/CryptoLibrary.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Random.h"
#include "platform/security/KeychainArchive.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

// Set up when the program starts (see CryptoLibrary.h).
[[maybe_unused]] static const bool kKeychainFileCryptoReady = (platform::setUpCryptoLibrary(), true);

namespace platform {

namespace {

// Leading bytes of every sealed file; they are also fed to the cipher as authenticated data, so a
// changed header fails decryption.
constexpr std::array<std::uint8_t, 5> kHeader { 'T', 'K', 'C', 'E', 1 };
// 32 bytes is the AES-256 key size; 12 bytes is the GCM nonce length set explicitly below; the tag
// is GCM's full 16 bytes.
constexpr std::size_t kKeyLength = 32;
constexpr std::size_t kNonceLength = 12;
constexpr std::size_t kTagLength = 16;

// Clears secret bytes before their memory is given back.
struct Wiped {
    Data bytes;
    ~Wiped()
    {
        if (!bytes.empty())
            OPENSSL_cleanse(bytes.data(), bytes.size());
    }
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Output is header, nonce, ciphertext as long as the plaintext, then tag: a 100-byte plaintext
// gives 5 + 12 + 100 + 16 = 133 bytes. A new random nonce is drawn on every call because the same
// key seals every save.
std::optional<Data> encrypt(const Data& key, const Data& plain)
{
    auto nonce = secureRandomBytes(kNonceLength);
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!nonce || !context)
        return std::nullopt;
    Data out(kHeader.begin(), kHeader.end());
    out.insert(out.end(), nonce->begin(), nonce->end());
    std::size_t cipherAt = out.size();
    out.resize(cipherAt + plain.size() + kTagLength);
    int length = 0;
    int finalLength = 0;
    // The first init picks the cipher so the nonce length can be set before the second init
    // supplies key and nonce; the update with a null output feeds the header as authenticated data
    // only.
    bool ok = EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr)
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr)
        && EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce->data())
        && EVP_EncryptUpdate(context.get(), nullptr, &length, kHeader.data(), kHeader.size())
        && EVP_EncryptUpdate(context.get(), out.data() + cipherAt, &length, plain.data(), static_cast<int>(plain.size()))
        && EVP_EncryptFinal_ex(context.get(), out.data() + cipherAt + length, &finalLength)
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, out.data() + cipherAt + plain.size());
    // Written ciphertext must equal the plaintext's length, or the tag slot reserved after it
    // would be misplaced.
    if (!ok || std::size_t(length) + std::size_t(finalLength) != plain.size())
        return std::nullopt;
    return out;
}

std::optional<Data> decrypt(const Data& key, const Data& sealed)
{
    // Anything shorter than header, nonce and tag (33 bytes) or starting with another header is
    // refused before any offset is computed.
    if (sealed.size() < kHeader.size() + kNonceLength + kTagLength || !std::equal(kHeader.begin(), kHeader.end(), sealed.begin()))
        return std::nullopt;
    const std::uint8_t* nonce = sealed.data() + kHeader.size();
    const std::uint8_t* cipher = nonce + kNonceLength;
    // A 133-byte file leaves 133 - 5 - 12 - 16 = 100 ciphertext bytes.
    std::size_t cipherLength = sealed.size() - kHeader.size() - kNonceLength - kTagLength;
    Data tag(cipher + cipherLength, cipher + cipherLength + kTagLength);
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context)
        return std::nullopt;
    Data plain(cipherLength);
    int length = 0;
    int finalLength = 0;
    // The expected tag must be set before the final call, which returns a positive value only when
    // the tag matches the header and ciphertext.
    bool ok = EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr)
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr)
        && EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce)
        && EVP_DecryptUpdate(context.get(), nullptr, &length, kHeader.data(), kHeader.size())
        && EVP_DecryptUpdate(context.get(), plain.data(), &length, cipher, static_cast<int>(cipherLength))
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, tag.data())
        && EVP_DecryptFinal_ex(context.get(), plain.data() + length, &finalLength) > 0;
    if (!ok) {
        // Plaintext already produced for an unauthenticated file is cleared before it is dropped.
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

// Writes `bytes` to `path` through a private temporary file (mode 0600 from its
// creation) that is flushed and renamed over the destination.
bool writePrivateFile(const std::string& path, const Data& bytes)
{
    // mkostemp replaces the trailing X's with unique characters, keeping the temporary in the
    // destination's folder so the rename stays on one filesystem.
    std::string temporary = path + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // Mode 0600 is set before any byte is written.
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    std::size_t written = 0;
    // Short writes continue from where they stopped and EINTR retries; an error or a zero-byte
    // write ends the loop as a failure.
    while (ok && written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += std::size_t(n);
    }
    // Data is flushed before the rename so the new name never points at unwritten content; close
    // runs even after a failure.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    // On any failure the temporary is removed and the destination keeps its old content.
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The folder is synced so the rename itself survives a crash; its failure is not reported. For
    // "/keychain.data" the prefix is empty and the root is opened.
    std::string folder = path.substr(0, path.find_last_of('/'));
    if (int dirFd = ::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}

// An empty folder falls back to the configuration folder.
EncryptedFileKeychainStore::EncryptedFileKeychainStore(std::string folder)
    : m_folder(folder.empty() ? Folders::configuration() : std::move(folder)),
      m_dataPath(m_folder + "/keychain.data"),
      m_keyPath(m_folder + "/keychain.key")
{
}

ListKeychainStore::Loaded EncryptedFileKeychainStore::load()
{
    // Without a data file there is nothing to decrypt, so a default Loaded with no items is
    // returned.
    if (!FileManager::fileExists(m_dataPath))
        return {};
    auto sealed = FileManager::readData(m_dataPath);
    if (!sealed) {
        log("Keychain file could not be read: " + sealed.error().localizedDescription());
        return { errSecIO, {} };
    }
    auto key = FileManager::readData(m_keyPath);
    // An unreadable key leaves the bytes empty, which the length check below treats like a damaged
    // key.
    Wiped keyBytes { key ? std::move(key.value()) : Data {} };
    if (keyBytes.bytes.size() != kKeyLength) {
        log("Keychain key is missing or damaged; the keychain file is left untouched");
        return { errSecDecode, {} };
    }
    auto plain = decrypt(keyBytes.bytes, *sealed);
    if (!plain) {
        log("Keychain file could not be decrypted; it is left untouched");
        return { errSecDecode, {} };
    }
    // The decrypted archive is wiped once decoding has copied its fields out.
    Wiped plainBytes { std::move(*plain) };
    auto items = KeychainArchive::decode(plainBytes.bytes);
    if (!items) {
        log("Keychain file is damaged; it is left untouched");
        return { errSecDecode, {} };
    }
    return { errSecSuccess, std::move(items.value()) };
}

OSStatus EncryptedFileKeychainStore::save(const std::vector<KeychainItem>& items)
{
    if (auto made = FileManager::createDirectory(m_folder, Intermediates::Create); !made) {
        log("Keychain folder could not be made: " + made.error().localizedDescription());
        return errSecIO;
    }
    Wiped keyBytes;
    // An existing key must be exactly 32 bytes; otherwise nothing is written, so a data file is
    // never resealed under a replacement key.
    if (FileManager::fileExists(m_keyPath)) {
        auto key = FileManager::readData(m_keyPath);
        if (key)
            keyBytes.bytes = std::move(key.value());
        if (keyBytes.bytes.size() != kKeyLength) {
            log("Keychain key is missing or damaged; nothing was written");
            return errSecDecode;
        }
    } else {
        // A new key is made only while there is no keychain file it would orphan.
        if (FileManager::fileExists(m_dataPath)) {
            log("Keychain key is missing; the keychain file is left untouched");
            return errSecDecode;
        }
        // The key is written before the data file, so a data file never exists without its key
        // file.
        auto fresh = secureRandomBytes(kKeyLength);
        if (!fresh || !writePrivateFile(m_keyPath, *fresh)) {
            log("Keychain key could not be written");
            return errSecIO;
        }
        keyBytes.bytes = std::move(fresh.value());
    }
    // The encoded plaintext is wiped once it has been sealed.
    Wiped plain { KeychainArchive::encode(items) };
    auto sealed = encrypt(keyBytes.bytes, plain.bytes);
    if (!sealed) {
        log("Keychain could not be encrypted");
        return errSecIO;
    }
    // The data file is replaced as a whole through a temporary file, so a failure leaves the
    // previous keychain.
    if (!writePrivateFile(m_dataPath, *sealed)) {
        log("Keychain file could not be written");
        return errSecIO;
    }
    return errSecSuccess;
}

}
