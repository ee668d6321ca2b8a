/*
 * Converts between the program's UTF-8 strings and byte sequences in the encodings of the
 * StringEncoding table. `encode` and `decode` pick a route by encoding: hand-written loops for
 * UTF-8, ASCII, Latin-1, UTF-16 and UTF-32, and an ICU converter, opened by its table name, for
 * every other encoding. Every failure becomes a Cocoa-domain error through `decodeError` or
 * `encodeError`, which name the encoding by its IANA name. `decodeDetectingEncoding` chooses an
 * encoding from a leading byte-order mark before calling `decode`, and `fromIANAName` maps charset
 * names onto the table through ICU's canonical converter names.
 */
#include "platform/foundation/Encoding.h"

#include "platform/foundation/Text.h"

#include <unicode/ucnv.h>

#include <array>
#include <memory>

namespace platform::encoding {

namespace {

// One row per supported encoding, tying the enum value to the name given to ucnv_open and the
// lower-case name reported to callers.
struct EncodingInfo {
    StringEncoding encoding;
    const char* converterName; // as ICU knows it
    const char* ianaName;
};

// Every lookup below walks this array from the start, so each encoding must appear in only one
// row; fromNumber and fromIANAName both answer only encodings listed here.
constexpr std::array kEncodings {
    EncodingInfo { StringEncoding::ASCII, "US-ASCII", "us-ascii" },
    EncodingInfo { StringEncoding::JapaneseEUC, "EUC-JP", "euc-jp" },
    EncodingInfo { StringEncoding::UTF8, "UTF-8", "utf-8" },
    EncodingInfo { StringEncoding::ISOLatin1, "ISO-8859-1", "iso-8859-1" },
    EncodingInfo { StringEncoding::ShiftJIS, "Shift_JIS", "shift_jis" },
    EncodingInfo { StringEncoding::ISOLatin2, "ISO-8859-2", "iso-8859-2" },
    EncodingInfo { StringEncoding::Unicode, "UTF-16", "utf-16" },
    EncodingInfo { StringEncoding::WindowsCP1251, "windows-1251", "windows-1251" },
    EncodingInfo { StringEncoding::WindowsCP1252, "windows-1252", "windows-1252" },
    EncodingInfo { StringEncoding::WindowsCP1253, "windows-1253", "windows-1253" },
    EncodingInfo { StringEncoding::WindowsCP1254, "windows-1254", "windows-1254" },
    EncodingInfo { StringEncoding::WindowsCP1250, "windows-1250", "windows-1250" },
    EncodingInfo { StringEncoding::MacOSRoman, "macintosh", "macintosh" },
    EncodingInfo { StringEncoding::UTF16BigEndian, "UTF-16BE", "utf-16be" },
    EncodingInfo { StringEncoding::UTF16LittleEndian, "UTF-16LE", "utf-16le" },
    EncodingInfo { StringEncoding::UTF32, "UTF-32", "utf-32" },
    EncodingInfo { StringEncoding::UTF32BigEndian, "UTF-32BE", "utf-32be" },
    EncodingInfo { StringEncoding::UTF32LittleEndian, "UTF-32LE", "utf-32le" },
};

// Linear search of the table; null for an enum value that has no row, which the callers turn into
// an error or a fallback name.
const EncodingInfo* infoFor(StringEncoding encoding)
{
    for (const auto& info : kEncodings) {
        if (info.encoding == encoding)
            return &info;
    }
    return nullptr;
}

// The offset is the byte where decoding stopped, for example 5 for an odd-length UTF-16 input of 6
// bytes.
Error decodeError(StringEncoding encoding, std::size_t offset)
{
    const EncodingInfo* info = infoFor(encoding);
    std::string description
        = "The text is not valid " + std::string(info ? info->ianaName : "text") + " (at byte " + std::to_string(offset) + ").";
    return Error(kCocoaErrorDomain, kReadInapplicableStringEncodingError, { { kLocalizedDescriptionKey, Value(description) } });
}

// The error that refuses an encoding, for text that cannot be represented in it or for an encoding
// that cannot be converted to.
Error encodeError(StringEncoding encoding)
{
    const EncodingInfo* info = infoFor(encoding);
    std::string description = "The text cannot be written as " + std::string(info ? info->ianaName : "this encoding") + ".";
    return Error(kCocoaErrorDomain, kWriteInapplicableStringEncodingError, { { kLocalizedDescriptionKey, Value(description) } });
}

enum class Order { Big, Little };

// Writes one 16-bit unit as two bytes: 0xFEFF becomes FE FF big-endian and FF FE little-endian.
void put16(Data& out, std::uint16_t unit, Order order)
{
    if (order == Order::Big) {
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
        out.push_back(static_cast<std::uint8_t>(unit));
    } else {
        out.push_back(static_cast<std::uint8_t>(unit));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
}

// Big-endian shifts by 24, 16, 8, 0 so the high byte comes first; little-endian shifts by 0, 8,
// 16, 24.
void put32(Data& out, std::uint32_t value, Order order)
{
    for (int i = 0; i < 4; ++i) {
        int shift = order == Order::Big ? 24 - 8 * i : 8 * i;
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// The caller must ensure that at + 1 lies inside the span; no bounds are checked here.
std::uint32_t get16(std::span<const std::uint8_t> bytes, std::size_t at, Order order)
{
    return order == Order::Big ? (std::uint32_t(bytes[at]) << 8) | bytes[at + 1] : (std::uint32_t(bytes[at + 1]) << 8) | bytes[at];
}

// Reads four bytes from at, shifting each in after the previous one; for little-endian the indices
// run from at + 3 down to at, so the last byte ends up as the high byte.
std::uint32_t get32(std::span<const std::uint8_t> bytes, std::size_t at, Order order)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        std::size_t index = order == Order::Big ? at + i : at + 3 - i;
        value = (value << 8) | bytes[index];
    }
    return value;
}

// Our own strings may hold bad UTF-8; writing it out in another encoding would turn it
// into U+FFFD silently, so it is refused unless the caller accepts loss.
Result<void> checkSource(std::string_view text, StringEncoding encoding, Lossy lossy)
{
    if (lossy == Lossy::No && !text::isValidUTF8(text))
        return encodeError(encoding);
    return Ok {};
}

// The reserve is only a size hint, two bytes per UTF-8 byte plus the mark; the UTF-16 units come
// from text::toUTF16, so characters outside the BMP are written as surrogate pairs.
Result<Data> encodeUTF16(std::string_view text, StringEncoding encoding, Order order, bool mark, Lossy lossy)
{
    TRY(checkSource(text, encoding, lossy));
    Data out;
    out.reserve(text.size() * 2 + 2);
    if (mark)
        put16(out, 0xFEFF, order);
    for (char16_t unit : text::toUTF16(text))
        put16(out, unit, order);
    return out;
}

// Each character decoded by text::decodeNext becomes one 32-bit value; decodeNext advances offset,
// so the loop ends once the whole input has been consumed.
Result<Data> encodeUTF32(std::string_view text, StringEncoding encoding, Order order, bool mark, Lossy lossy)
{
    TRY(checkSource(text, encoding, lossy));
    Data out;
    out.reserve(text.size() * 4 + 4);
    if (mark)
        put32(out, 0xFEFF, order);
    std::size_t offset = 0;
    while (offset < text.size())
        put32(out, text::decodeNext(text, offset), order);
    return out;
}

// A null order means the byte-order mark decides the order, and big-endian is used when there is
// no mark. A given order drops only a mark of that same order; a mark of the opposite order stays
// and is decoded as an ordinary unit.
Result<std::string> decodeUTF16(std::span<const std::uint8_t> bytes, StringEncoding encoding, std::optional<Order> order)
{
    // An odd byte count can never be whole units; the error points at the last byte.
    if (bytes.size() % 2)
        return decodeError(encoding, bytes.size() - 1);
    std::size_t at = 0;
    if (bytes.size() >= 2) {
        bool big = bytes[0] == 0xFE && bytes[1] == 0xFF;
        bool little = bytes[0] == 0xFF && bytes[1] == 0xFE;
        if (!order && (big || little)) {
            order = big ? Order::Big : Order::Little;
            at = 2;
        } else if ((order == Order::Big && big) || (order == Order::Little && little)) {
            at = 2;
        }
    }
    Order o = order.value_or(Order::Big);
    std::string out;
    out.reserve(bytes.size() / 2);
    while (at < bytes.size()) {
        std::uint32_t unit = get16(bytes, at, o);
        // A high surrogate needs a low surrogate right after it. For example D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A truncated pair, or a high surrogate followed
        // by something else, fails at the offset of the high surrogate.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (at + 4 > bytes.size())
                return decodeError(encoding, at);
            std::uint32_t trail = get16(bytes, at + 2, o);
            if (trail < 0xDC00 || trail > 0xDFFF)
                return decodeError(encoding, at);
            text::appendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00));
            at += 4;
            continue;
        }
        // A low surrogate with no high surrogate before it is invalid.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return decodeError(encoding, at);
        text::appendUTF8(out, unit);
        at += 2;
    }
    return out;
}

// Detects and strips a byte-order mark the same way decodeUTF16 does, with four-byte marks 00 00
// FE FF and FF FE 00 00.
Result<std::string> decodeUTF32(std::span<const std::uint8_t> bytes, StringEncoding encoding, std::optional<Order> order)
{
    // The error points at the start of the incomplete trailing group: 6 bytes fail at offset 4.
    if (bytes.size() % 4)
        return decodeError(encoding, bytes.size() - bytes.size() % 4);
    std::size_t at = 0;
    if (bytes.size() >= 4) {
        bool big = get32(bytes, 0, Order::Big) == 0xFEFF;
        bool little = get32(bytes, 0, Order::Little) == 0xFEFF;
        if (!order && (big || little)) {
            order = big ? Order::Big : Order::Little;
            at = 4;
        } else if ((order == Order::Big && big) || (order == Order::Little && little)) {
            at = 4;
        }
    }
    Order o = order.value_or(Order::Big);
    std::string out;
    out.reserve(bytes.size() / 4);
    for (; at < bytes.size(); at += 4) {
        std::uint32_t value = get32(bytes, at, o);
        // Values above U+10FFFF and surrogate code points are not characters, so they are rejected
        // rather than passed to appendUTF8.
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return decodeError(encoding, at);
        text::appendUTF8(out, value);
    }
    return out;
}

// Lets unique_ptr release ICU converters, so every return path closes the converter it opened.
struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Answers null when ICU does not know the name or cannot open the converter.
Converter openConverter(const char* name)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name, &status));
    if (U_FAILURE(status))
        return nullptr;
    return converter;
}

// Used for the table encodings that have no hand-written route. A missing table row or a converter
// that will not open gives encodeError.
Result<Data> encodeWithConverter(std::string_view text, StringEncoding encoding, Lossy lossy)
{
    TRY(checkSource(text, encoding, lossy));
    const EncodingInfo* info = infoFor(encoding);
    Converter converter = info ? openConverter(info->converterName) : nullptr;
    if (!converter)
        return encodeError(encoding);
    // Status carries through the setup calls into ucnv_fromUChars. By ICU convention a call that
    // receives a failing status does nothing, so a setup failure shows up as the check after the
    // conversion.
    UErrorCode status = U_ZERO_ERROR;
    if (lossy == Lossy::Yes) {
        ucnv_setSubstChars(converter.get(), "?", 1, &status);
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
    } else {
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    std::u16string units = text::toUTF16(text);
    // The buffer allows the converter's maximum bytes per UTF-16 unit, plus slack. If it is still
    // too small, ICU reports an overflow, which is handled as a failure and gives encodeError.
    Data out(units.size() * static_cast<std::size_t>(ucnv_getMaxCharSize(converter.get())) + 16);
    int32_t written = ucnv_fromUChars(converter.get(), reinterpret_cast<char*>(out.data()), static_cast<int32_t>(out.size()),
        reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()), &status);
    if (U_FAILURE(status))
        return encodeError(encoding);
    out.resize(static_cast<std::size_t>(written));
    return out;
}

// With the STOP callback, any byte sequence that is illegal in the source encoding fails the whole
// call. The error always reports offset 0, because no position is taken from ICU.
Result<std::string> decodeWithConverter(std::span<const std::uint8_t> bytes, StringEncoding encoding)
{
    const EncodingInfo* info = infoFor(encoding);
    Converter converter = info ? openConverter(info->converterName) : nullptr;
    if (!converter)
        return decodeError(encoding, 0);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // Two UTF-16 units per input byte plus slack is the capacity offered; the string is trimmed to
    // the written length afterwards.
    std::u16string units(bytes.size() * 2 + 16, u'\0');
    int32_t written = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()),
        reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status))
        return decodeError(encoding, 0);
    units.resize(static_cast<std::size_t>(written));
    return text::fromUTF16(units);
}

}

// Matches the raw number against the enum values in the table, so a value such as 2 that names no
// row answers nothing.
std::optional<StringEncoding> fromNumber(std::uint64_t number)
{
    for (const auto& info : kEncodings) {
        if (static_cast<std::uint64_t>(info.encoding) == number)
            return info.encoding;
    }
    return std::nullopt;
}

Result<Data> encode(std::string_view text, StringEncoding encoding, Lossy lossy)
{
    switch (encoding) {
    // In strict mode checkSource has already refused bad UTF-8, so valid text is copied unchanged.
    // In lossy mode bad input is rebuilt through a UTF-16 round trip, so the output comes from how
    // text::toUTF16 reads the bad sequences rather than from the original bytes.
    case StringEncoding::UTF8: {
        TRY(checkSource(text, encoding, lossy));
        if (text::isValidUTF8(text))
            return Data(text.begin(), text.end());
        std::string cleaned = text::fromUTF16(text::toUTF16(text));
        return Data(cleaned.begin(), cleaned.end());
    }
    case StringEncoding::ASCII:
    case StringEncoding::ISOLatin1: {
        TRY(checkSource(text, encoding, lossy));
        // Latin-1 code points U+0000 to U+00FF equal their byte values, which is why one limit and
        // a plain cast serve both encodings.
        char32_t limit = encoding == StringEncoding::ASCII ? 0x7F : 0xFF;
        Data out;
        out.reserve(text.size());
        std::size_t offset = 0;
        while (offset < text.size()) {
            char32_t c = text::decodeNext(text, offset);
            if (c > limit) {
                if (lossy == Lossy::No)
                    return encodeError(encoding);
                c = '?';
            }
            out.push_back(static_cast<std::uint8_t>(c));
        }
        return out;
    }
    // Unicode and UTF32 are written little-endian with a leading mark; the order-specific forms
    // are written without one.
    case StringEncoding::Unicode:
        return encodeUTF16(text, encoding, Order::Little, true, lossy);
    case StringEncoding::UTF16BigEndian:
        return encodeUTF16(text, encoding, Order::Big, false, lossy);
    case StringEncoding::UTF16LittleEndian:
        return encodeUTF16(text, encoding, Order::Little, false, lossy);
    case StringEncoding::UTF32:
        return encodeUTF32(text, encoding, Order::Little, true, lossy);
    case StringEncoding::UTF32BigEndian:
        return encodeUTF32(text, encoding, Order::Big, false, lossy);
    case StringEncoding::UTF32LittleEndian:
        return encodeUTF32(text, encoding, Order::Little, false, lossy);
    default:
        return encodeWithConverter(text, encoding, lossy);
    }
}

Result<std::string> decode(std::span<const std::uint8_t> bytes, StringEncoding encoding)
{
    switch (encoding) {
    // decodeNext returns the replacement character and advances one byte for an invalid byte. A
    // real U+FFFD in the input spans three bytes, so it passes this check. Valid input is returned
    // byte for byte.
    case StringEncoding::UTF8: {
        std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        std::size_t offset = 0;
        while (offset < text.size()) {
            std::size_t start = offset;
            if (text::decodeNext(text, offset) == text::kReplacementCharacter && offset - start == 1)
                return decodeError(encoding, start);
        }
        return std::string(text);
    }
    // Any byte with the high bit set is outside ASCII; the error names its index.
    case StringEncoding::ASCII: {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] > 0x7F)
                return decodeError(encoding, i);
        }
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // Every byte is a valid Latin-1 character, so this route cannot fail.
    case StringEncoding::ISOLatin1: {
        std::string out;
        out.reserve(bytes.size());
        for (std::uint8_t byte : bytes)
            text::appendUTF8(out, byte);
        return out;
    }
    case StringEncoding::Unicode:
        return decodeUTF16(bytes, encoding, std::nullopt);
    case StringEncoding::UTF16BigEndian:
        return decodeUTF16(bytes, encoding, Order::Big);
    case StringEncoding::UTF16LittleEndian:
        return decodeUTF16(bytes, encoding, Order::Little);
    case StringEncoding::UTF32:
        return decodeUTF32(bytes, encoding, std::nullopt);
    case StringEncoding::UTF32BigEndian:
        return decodeUTF32(bytes, encoding, Order::Big);
    case StringEncoding::UTF32LittleEndian:
        return decodeUTF32(bytes, encoding, Order::Little);
    default:
        return decodeWithConverter(bytes, encoding);
    }
}

// Views the string's bytes as unsigned bytes and forwards them without copying.
Result<std::string> decode(std::string_view bytes, StringEncoding encoding)
{
    return decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), encoding);
}

Result<std::pair<std::string, StringEncoding>> decodeDetectingEncoding(std::span<const std::uint8_t> bytes)
{
    auto startsWith = [&](std::initializer_list<std::uint8_t> mark) {
        return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
    };
    // The UTF-8 mark is stripped here because decode's UTF-8 route would keep it. The UTF-16 and
    // UTF-32 marks stay in the body so that the unordered decoders can read the order from them
    // and then drop them. Input with no mark is decoded as UTF-8.
    StringEncoding encoding = StringEncoding::UTF8;
    std::span<const std::uint8_t> body = bytes;
    // The UTF-32 little-endian mark begins like the UTF-16 one, so it is tried first.
    if (startsWith({ 0xEF, 0xBB, 0xBF }))
        body = bytes.subspan(3);
    else if (startsWith({ 0x00, 0x00, 0xFE, 0xFF }) || startsWith({ 0xFF, 0xFE, 0x00, 0x00 }))
        encoding = StringEncoding::UTF32;
    else if (startsWith({ 0xFE, 0xFF }) || startsWith({ 0xFF, 0xFE }))
        encoding = StringEncoding::Unicode;
    // A failure is reported as an unknown-encoding error, and the specific decode error is kept as
    // the underlying error.
    auto text = decode(body, encoding);
    if (!text.ok()) {
        Error error(kCocoaErrorDomain, kReadUnknownStringEncodingError,
            { { kLocalizedDescriptionKey, Value("The text encoding of the contents could not be determined.") } });
        error.setUnderlying(text.error());
        return error;
    }
    return std::pair { std::move(text).value(), encoding };
}

std::optional<StringEncoding> fromIANAName(std::string_view name)
{
    // An empty name or one longer than 64 bytes is refused before any converter is opened.
    if (name.empty() || name.size() > 64)
        return std::nullopt;
    std::string wanted(name);
    // ICU resolves the aliases ("latin1", "utf8", "cp1252", ...) to one canonical name.
    Converter converter = openConverter(wanted.c_str());
    if (!converter)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::string canonical = ucnv_getName(converter.get(), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Each row's converter is opened to get its canonical name, so one lookup can open every
    // converter in the table; the first row whose canonical name matches wins.
    for (const auto& info : kEncodings) {
        Converter candidate = openConverter(info.converterName);
        if (!candidate)
            continue;
        status = U_ZERO_ERROR;
        const char* candidateName = ucnv_getName(candidate.get(), &status);
        if (U_SUCCESS(status) && canonical == candidateName)
            return info.encoding;
    }
    return std::nullopt;
}

// Falls back to "utf-8" for an encoding with no table row.
std::string ianaName(StringEncoding encoding)
{
    const EncodingInfo* info = infoFor(encoding);
    return info ? info->ianaName : "utf-8";
}

}
