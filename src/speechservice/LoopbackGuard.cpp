/*
 * Makes and checks the secret that local services require. freshSecret turns kSecretBytes secure
 * random bytes into lower-case hex. isSecretForm accepts only hex at least that long. admit checks
 * the Host field first and the secret second, and compares the secret without an early exit.
 */
#include "speechservice/LoopbackGuard.h"

#include "platform/foundation/Random.h"
#include "platform/foundation/Text.h"

namespace speechservice {

std::string LoopbackGuard::freshSecret()
{
    auto bytes = platform::secureRandomBytes(kSecretBytes);
    if (!bytes.ok())
        return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string secret;
    for (auto byte : bytes.value()) {
        // The high nibble comes first, so a byte of 0x3f becomes "3f" and 32 bytes give 64 digits.
        secret += kDigits[std::uint8_t(byte) >> 4];
        secret += kDigits[std::uint8_t(byte) & 15];
    }
    return secret;
}

bool LoopbackGuard::isSecretForm(std::string_view secret)
{
    // Fewer than 64 characters is refused; longer hex strings pass.
    if (secret.size() < 2 * kSecretBytes)
        return false;
    for (char c : secret) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

LoopbackGuard::LoopbackGuard(std::string secret, int port) : m_secret(std::move(secret)), m_host("127.0.0.1:" + std::to_string(port))
{
}

LoopbackGuard::Verdict LoopbackGuard::admit(std::optional<std::string_view> host, std::optional<std::string_view> secret) const
{
    // Exactly the address the service listens on: a rebound name, "localhost" or another
    // port is somebody else's page.
    if (!host || *host != m_host)
        return Verdict::ForeignHost;
    // A guard holding an empty secret admits nothing.
    if (m_secret.empty() || !secret || !constantTimeEquals(*secret, m_secret))
        return Verdict::WrongSecret;
    return Verdict::Admitted;
}

bool constantTimeEquals(std::string_view a, std::string_view b)
{
    // Only a length mismatch returns early; equal-length inputs are always compared in full.
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

}
