#pragma once

// Message digests over bytes or UTF-8 text: MD5 (request digests and the note service's
// body check), SHA-1 (cloud and analytics identifiers) and SHA-256, as raw bytes or as
// lower-case hexadecimal text. Digester takes the input in pieces.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform {

enum class DigestAlgorithm { MD5, SHA1, SHA256 };

// Length of a digest in bytes (16, 20, 32).
std::size_t digestLength(DigestAlgorithm);

Data digest(DigestAlgorithm, std::span<const std::uint8_t> bytes);
Data digest(DigestAlgorithm, std::string_view text);
std::string digestHex(DigestAlgorithm, std::span<const std::uint8_t> bytes);
std::string digestHex(DigestAlgorithm, std::string_view text);

inline Data md5(std::string_view text)
{
    return digest(DigestAlgorithm::MD5, text);
}
inline Data md5(std::span<const std::uint8_t> bytes)
{
    return digest(DigestAlgorithm::MD5, bytes);
}
inline std::string md5Hex(std::string_view text)
{
    return digestHex(DigestAlgorithm::MD5, text);
}
inline std::string md5Hex(std::span<const std::uint8_t> bytes)
{
    return digestHex(DigestAlgorithm::MD5, bytes);
}
inline Data sha1(std::string_view text)
{
    return digest(DigestAlgorithm::SHA1, text);
}
inline Data sha1(std::span<const std::uint8_t> bytes)
{
    return digest(DigestAlgorithm::SHA1, bytes);
}
inline std::string sha1Hex(std::string_view text)
{
    return digestHex(DigestAlgorithm::SHA1, text);
}
inline std::string sha1Hex(std::span<const std::uint8_t> bytes)
{
    return digestHex(DigestAlgorithm::SHA1, bytes);
}
inline Data sha256(std::string_view text)
{
    return digest(DigestAlgorithm::SHA256, text);
}
inline Data sha256(std::span<const std::uint8_t> bytes)
{
    return digest(DigestAlgorithm::SHA256, bytes);
}
inline std::string sha256Hex(std::string_view text)
{
    return digestHex(DigestAlgorithm::SHA256, text);
}
inline std::string sha256Hex(std::span<const std::uint8_t> bytes)
{
    return digestHex(DigestAlgorithm::SHA256, bytes);
}

// Bytes as lower-case hexadecimal, two digits a byte.
std::string hexString(std::span<const std::uint8_t> bytes);

// A digest fed in pieces; finish() returns it and starts over.
class Digester {
public:
    explicit Digester(DigestAlgorithm);
    ~Digester();
    Digester(const Digester&) = delete;
    Digester& operator=(const Digester&) = delete;

    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view text);
    Data finish();

private:
    struct State;
    DigestAlgorithm m_algorithm;
    std::unique_ptr<State> m_state;
};

}
