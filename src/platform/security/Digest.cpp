/*
 * Computes MD5, SHA-1 and SHA-256 digests through OpenSSL's EVP interface, either in one call
 * (digest) or fed in pieces (Digester). Both paths map the enum to a library algorithm with
 * evpDigest, and the hex variants pass the raw digest through hexString. Any failure is logged and
 * returned as an empty Data, so a failed hex digest is the empty string. Digester keeps its
 * library context and a sticky failure flag in a hidden State and re-initializes the context after
 * each finish, so one object can digest several inputs in turn.
 */
#include "platform/security/Digest.h"

#include "platform/foundation/CryptoLibrary.h"
#include "platform/foundation/Log.h"

#include <openssl/evp.h>

// Set up when the program starts (see CryptoLibrary.h).
[[maybe_unused]] static const bool kDigestCryptoReady = (platform::setUpCryptoLibrary(), true);

namespace platform {

namespace {

// Any value outside the three enumerators is given the SHA-256 algorithm.
const EVP_MD* evpDigest(DigestAlgorithm algorithm)
{
    switch (algorithm) {
    case DigestAlgorithm::MD5:
        return EVP_md5();
    case DigestAlgorithm::SHA1:
        return EVP_sha1();
    case DigestAlgorithm::SHA256:
        return EVP_sha256();
    }
    return EVP_sha256();
}

// Views the text's bytes without copying; the span is valid only as long as the text it views.
std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

}

// A value outside the three enumerators gives 0.
std::size_t digestLength(DigestAlgorithm algorithm)
{
    switch (algorithm) {
    case DigestAlgorithm::MD5:
        return 16;
    case DigestAlgorithm::SHA1:
        return 20;
    case DigestAlgorithm::SHA256:
        return 32;
    }
    return 0;
}

Data digest(DigestAlgorithm algorithm, std::span<const std::uint8_t> bytes)
{
    // Sized for the largest digest the library can produce, then trimmed to the length it reports,
    // e.g. 32 bytes for SHA-256.
    Data result(EVP_MAX_MD_SIZE);
    unsigned length = 0;
    // Digesting in memory fails only when the crypto library cannot allocate or has the
    // algorithm switched off; an empty result then makes the failure visible to callers
    // instead of a digest of nothing.
    if (!EVP_Digest(bytes.data(), bytes.size(), result.data(), &length, evpDigest(algorithm), nullptr)) {
        log("Digest computation failed");
        return {};
    }
    result.resize(length);
    return result;
}

Data digest(DigestAlgorithm algorithm, std::string_view text)
{
    return digest(algorithm, bytesOf(text));
}

std::string digestHex(DigestAlgorithm algorithm, std::span<const std::uint8_t> bytes)
{
    return hexString(digest(algorithm, bytes));
}

std::string digestHex(DigestAlgorithm algorithm, std::string_view text)
{
    return hexString(digest(algorithm, text));
}

// Each byte becomes its high nibble's digit then its low nibble's, so 0xA7 gives "a7"; empty input
// gives an empty string.
std::string hexString(std::span<const std::uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

// The failure flag is sticky: once any step fails, later updates are skipped and finish reports
// the failure.
struct Digester::State {
    EVP_MD_CTX* context { EVP_MD_CTX_new() };
    bool failed { false };
    ~State() { EVP_MD_CTX_free(context); }
};

Digester::Digester(DigestAlgorithm algorithm) : m_algorithm(algorithm), m_state(std::make_unique<State>())
{
    // A null context or a failed init marks the digester failed from the start.
    m_state->failed = !m_state->context || !EVP_DigestInit_ex(m_state->context, evpDigest(algorithm), nullptr);
}

Digester::~Digester() = default;

void Digester::update(std::span<const std::uint8_t> bytes)
{
    if (!m_state->failed)
        m_state->failed = !EVP_DigestUpdate(m_state->context, bytes.data(), bytes.size());
}

void Digester::update(std::string_view text)
{
    update(bytesOf(text));
}

Data Digester::finish()
{
    Data result(EVP_MAX_MD_SIZE);
    unsigned length = 0;
    // Finalizing is tried only when no earlier step failed.
    bool failed = m_state->failed || !EVP_DigestFinal_ex(m_state->context, result.data(), &length);
    // Re-initialized whatever the outcome, so the next update starts a fresh digest; a failed
    // re-init makes the next round fail.
    m_state->failed = !m_state->context || !EVP_DigestInit_ex(m_state->context, evpDigest(m_algorithm), nullptr);
    if (failed) {
        log("Digest computation failed");
        return {};
    }
    result.resize(length);
    return result;
}

}
