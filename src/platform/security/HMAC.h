#pragma once

// Keyed message authentication (RFC 2104) with SHA-1, as OAuth 1.0 and the sharing
// services sign with, and SHA-256. Keys and messages are bytes or UTF-8 text; results
// are the raw code (20 or 32 bytes).

#include "platform/foundation/Value.h"
#include "platform/security/Digest.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

Data hmac(DigestAlgorithm, std::span<const std::uint8_t> key, std::span<const std::uint8_t> message);
Data hmac(DigestAlgorithm, std::string_view key, std::string_view message);

inline Data hmacSHA1(std::string_view key, std::string_view message)
{
    return hmac(DigestAlgorithm::SHA1, key, message);
}
inline Data hmacSHA256(std::string_view key, std::string_view message)
{
    return hmac(DigestAlgorithm::SHA256, key, message);
}

}
