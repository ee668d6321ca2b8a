#pragma once

// Text encodings and conversions between them and our UTF-8 strings.
//
// The numeric values are the original platform's string-encoding constants, because
// stored values and the HTTP client's defaults name encodings by number. Conversions are
// strict: bytes that are not valid in the source encoding, and characters the target
// encoding cannot hold, give an error rather than altered text.

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

enum class StringEncoding : std::uint32_t {
    ASCII = 1,
    JapaneseEUC = 3,
    UTF8 = 4,
    ISOLatin1 = 5,
    ShiftJIS = 8,
    ISOLatin2 = 9,
    // UTF-16 with a byte-order mark. Written little-endian (the device's byte order); read
    // in the order its mark gives, big-endian when there is none.
    Unicode = 10,
    WindowsCP1251 = 11,
    WindowsCP1252 = 12,
    WindowsCP1253 = 13,
    WindowsCP1254 = 14,
    WindowsCP1250 = 15,
    MacOSRoman = 30,
    UTF16BigEndian = 0x90000100,
    UTF16LittleEndian = 0x94000100,
    // UTF-32 with a byte-order mark, written little-endian; read like Unicode above.
    UTF32 = 0x8c000100,
    UTF32BigEndian = 0x98000100,
    UTF32LittleEndian = 0x9c000100,
};

// Whether characters the target encoding cannot hold may be replaced ("?") instead of
// failing the conversion.
enum class Lossy { No, Yes };

namespace encoding {

// Error codes in the Cocoa error domain, as the original platform reported them.
inline constexpr long kReadInapplicableStringEncodingError = 261;
inline constexpr long kReadUnknownStringEncodingError = 264;
inline constexpr long kWriteInapplicableStringEncodingError = 517;

// The encoding for a number, when it is one we know.
std::optional<StringEncoding> fromNumber(std::uint64_t number);

// UTF-8 text to bytes in `encoding`.
Result<Data> encode(std::string_view text, StringEncoding encoding, Lossy lossy = Lossy::No);
// Bytes in `encoding` to UTF-8 text. The byte-order-specific UTF-16 and UTF-32 forms drop
// a leading byte-order mark of their own order.
Result<std::string> decode(std::span<const std::uint8_t> bytes, StringEncoding encoding);
Result<std::string> decode(std::string_view bytes, StringEncoding encoding);

// Reads text of unknown encoding the way the platform's file reader did: a UTF-8, UTF-16
// or UTF-32 byte-order mark decides; otherwise the bytes must be UTF-8. Answers the text
// and the encoding used.
Result<std::pair<std::string, StringEncoding>> decodeDetectingEncoding(std::span<const std::uint8_t> bytes);

// The encoding an IANA character-set name stands for ("utf-8", "ISO-8859-1", "latin1",
// "windows-1252", ...), compared without regard to case; nothing for unknown names.
std::optional<StringEncoding> fromIANAName(std::string_view name);
// The IANA name of an encoding, in lower case ("utf-8", "iso-8859-1", "utf-16").
std::string ianaName(StringEncoding encoding);

}

}
