/*
 * Builds the boundary from a fixed prefix and 16 secure random bytes, each written as two
 * lowercase hex digits, high nibble first.
 */
#include "http/MultipartBoundary.h"

#include "platform/foundation/Assertions.h"
#include "platform/foundation/Random.h"

std::string makeMultipartBoundary()
{
    static constexpr char kDigits[] = "0123456789abcdef";
    auto bytes = MUST(platform::secureRandomBytes(16));
    std::string boundary = "0xKhTmLbOuNdArY";
    for (std::uint8_t byte : bytes) {
        boundary += kDigits[byte >> 4];
        boundary += kDigits[byte & 0xF];
    }
    return boundary;
}
