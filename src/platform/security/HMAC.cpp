/*
 * Computes keyed message authentication codes with OpenSSL's one-shot HMAC call; the text overload
 * reinterprets the text's bytes and forwards to the byte overload. Results are trimmed to the
 * length the library reports, and failures are logged and returned as an empty Data.
 */
#include "platform/security/HMAC.h"

#include "platform/foundation/CryptoLibrary.h"
#include "platform/foundation/Log.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <climits>

// Set up when the program starts (see CryptoLibrary.h).
[[maybe_unused]] static const bool kHmacCryptoReady = (platform::setUpCryptoLibrary(), true);

namespace platform {

Data hmac(DigestAlgorithm algorithm, std::span<const std::uint8_t> key, std::span<const std::uint8_t> message)
{
    // MD5 and SHA-1 map directly; any other value uses SHA-256.
    const EVP_MD* md = algorithm == DigestAlgorithm::MD5 ? EVP_md5() : algorithm == DigestAlgorithm::SHA1 ? EVP_sha1() : EVP_sha256();
    // The library takes the key length as an int, so a longer key is refused.
    if (key.size() > static_cast<std::size_t>(INT_MAX)) {
        log("HMAC key too long");
        return {};
    }
    // Trimmed after the call to the reported length: 20 bytes for SHA-1, 32 for SHA-256.
    Data result(EVP_MAX_MD_SIZE);
    unsigned length = 0;
    // An empty key is legal for HMAC; the library wants a non-null pointer for it.
    static const std::uint8_t emptyKey = 0;
    const std::uint8_t* keyBytes = key.empty() ? &emptyKey : key.data();
    if (!HMAC(md, keyBytes, static_cast<int>(key.size()), message.data(), message.size(), result.data(), &length)) {
        log("HMAC computation failed");
        return {};
    }
    result.resize(length);
    return result;
}

Data hmac(DigestAlgorithm algorithm, std::string_view key, std::string_view message)
{
    return hmac(algorithm, std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()),
        std::span(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
}

}
