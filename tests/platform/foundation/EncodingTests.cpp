/*
 * Tests the encoding module from outside. encode turns a UTF-8 std::string into the bytes of a
 * StringEncoding, and decode turns bytes back into UTF-8; both return a result read through ok(),
 * value(), error() and dereference. The cases cover the multi-byte Unicode forms with and without
 * byte-order marks, and single-byte code pages that hold only part of Unicode. They also cover
 * rejection of malformed input with specific error codes, mark-based detection through
 * decodeDetectingEncoding, and the mapping between encodings, IANA names and numbers. The tests
 * share no state.
 */
#include "platform/foundation/Encoding.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Builds a Data from integer literals so byte tables can mix characters and hex values; each value
// is narrowed to uint8_t, so a value above 255 would wrap.
Data bytes(std::initializer_list<int> values)
{
    Data out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

TEST(Encoding, WritesTheByteFormsOfEachEncoding)
{
    // "é" then U+1F600, which UTF-16 writes as a surrogate pair.
    const std::string text = "\xC3\xA9\xF0\x9F\x98\x80";
    // Pairs an encoding with the exact bytes encode must produce for text; decoding those bytes
    // must give the original string back.
    struct Case {
        StringEncoding encoding;
        Data expected;
    } cases[] = {
        { StringEncoding::UTF8, bytes({ 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80 }) },
        { StringEncoding::Unicode, bytes({ 0xFF, 0xFE, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE }) },
        { StringEncoding::UTF16LittleEndian, bytes({ 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE }) },
        { StringEncoding::UTF16BigEndian, bytes({ 0x00, 0xE9, 0xD8, 0x3D, 0xDE, 0x00 }) },
        { StringEncoding::UTF32, bytes({ 0xFF, 0xFE, 0, 0, 0xE9, 0, 0, 0, 0x00, 0xF6, 0x01, 0x00 }) },
        { StringEncoding::UTF32BigEndian, bytes({ 0, 0, 0, 0xE9, 0x00, 0x01, 0xF6, 0x00 }) },
        { StringEncoding::UTF32LittleEndian, bytes({ 0xE9, 0, 0, 0, 0x00, 0xF6, 0x01, 0x00 }) },
    };
    // The encoding's number is streamed into each assertion so a failure names the case that
    // broke.
    for (const auto& c : cases) {
        auto encoded = encoding::encode(text, c.encoding);
        // ASSERT rather than EXPECT so the next line never dereferences a failed result; a failure
        // ends the whole test and skips the remaining cases.
        ASSERT_TRUE(encoded.ok()) << static_cast<unsigned>(c.encoding);
        EXPECT_EQ(*encoded, c.expected) << static_cast<unsigned>(c.encoding);
        // Decodes the bytes encode just produced, so the Unicode and UTF32 cases also show that a
        // written byte-order mark is consumed rather than returned as text.
        auto decoded = encoding::decode(std::span<const std::uint8_t>(*encoded), c.encoding);
        ASSERT_TRUE(decoded.ok()) << static_cast<unsigned>(c.encoding);
        EXPECT_EQ(*decoded, text);
    }
}

// Latin-1 stores each of its characters in one byte, so the two-byte UTF-8 sequences of "Grüße"
// collapse and five characters give five bytes.
TEST(Encoding, SingleByteEncodingsRoundTripWhatTheyCanHold)
{
    // The literal is split so the hex escape does not swallow the following e, which is itself a
    // hex digit.
    const std::string latin = "Gr\xC3\xBC\xC3\x9F"
                              "e";
    auto latin1 = encoding::encode(latin, StringEncoding::ISOLatin1);
    ASSERT_TRUE(latin1.ok());
    EXPECT_EQ(*latin1, bytes({ 'G', 'r', 0xFC, 0xDF, 'e' }));
    EXPECT_EQ(encoding::decode(std::span<const std::uint8_t>(*latin1), StringEncoding::ISOLatin1).value(), latin);

    // The euro sign is 0x80 in Windows-1252 and missing from Latin-1 and ASCII.
    const std::string euro = "5 \xE2\x82\xAC";
    auto windows = encoding::encode(euro, StringEncoding::WindowsCP1252);
    ASSERT_TRUE(windows.ok());
    EXPECT_EQ(*windows, bytes({ '5', ' ', 0x80 }));
    EXPECT_EQ(encoding::decode(std::span<const std::uint8_t>(*windows), StringEncoding::WindowsCP1252).value(), euro);

    // Without Lossy, one character the target cannot hold fails the whole encode with the
    // Cocoa-domain write error instead of being substituted.
    auto refused = encoding::encode(euro, StringEncoding::ISOLatin1);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().domain(), kCocoaErrorDomain);
    EXPECT_EQ(refused.error().code(), encoding::kWriteInapplicableStringEncodingError);
    EXPECT_FALSE(encoding::encode(euro, StringEncoding::ASCII).ok());
    EXPECT_FALSE(encoding::encode(euro, StringEncoding::ISOLatin2).ok());
    // With Lossy::Yes each character that cannot be represented becomes a single '?', so the
    // three-byte euro sequence yields one byte and the result is three bytes long.
    EXPECT_EQ(encoding::encode(euro, StringEncoding::ASCII, Lossy::Yes).value(), bytes({ '5', ' ', '?' }));
    EXPECT_EQ(encoding::encode(euro, StringEncoding::ISOLatin2, Lossy::Yes).value(), bytes({ '5', ' ', '?' }));
    // Bad UTF-8 in our own string is refused rather than written as replacement characters.
    EXPECT_FALSE(encoding::encode("a\xFF", StringEncoding::UTF16LittleEndian).ok());
}

// Every case must fail with the read error code; none may decode to a partial or replaced string.
TEST(Encoding, InvalidInputIsAnErrorNeverGarbage)
{
    struct Case {
        const char* name;
        StringEncoding encoding;
        Data input;
    } cases[] = {
        { "overlong slash", StringEncoding::UTF8, bytes({ 0xC0, 0xAF }) },
        { "encoded surrogate", StringEncoding::UTF8, bytes({ 0xED, 0xA0, 0x80 }) },
        { "truncated sequence", StringEncoding::UTF8, bytes({ 'a', 0xE2, 0x82 }) },
        { "beyond U+10FFFF", StringEncoding::UTF8, bytes({ 0xF4, 0x90, 0x80, 0x80 }) },
        { "high byte", StringEncoding::ASCII, bytes({ 'a', 0x80 }) },
        { "odd length", StringEncoding::UTF16LittleEndian, bytes({ 'a', 0, 'b' }) },
        { "lone lead surrogate", StringEncoding::UTF16LittleEndian, bytes({ 0x3D, 0xD8, 'a', 0 }) },
        { "lone trail surrogate", StringEncoding::UTF16BigEndian, bytes({ 0xDE, 0x00 }) },
        { "lead at the end", StringEncoding::Unicode, bytes({ 0xFE, 0xFF, 0xD8, 0x3D }) },
        { "beyond U+10FFFF", StringEncoding::UTF32BigEndian, bytes({ 0, 0x11, 0, 0 }) },
        { "partial unit", StringEncoding::UTF32LittleEndian, bytes({ 'a', 0, 0 }) },
        { "bad Shift_JIS", StringEncoding::ShiftJIS, bytes({ 0x81 }) },
    };
    // The case name is streamed so the malformed input that slipped through can be identified.
    for (const auto& c : cases) {
        auto decoded = encoding::decode(std::span<const std::uint8_t>(c.input), c.encoding);
        ASSERT_FALSE(decoded.ok()) << c.name;
        EXPECT_EQ(decoded.error().code(), encoding::kReadInapplicableStringEncodingError) << c.name;
    }
}

TEST(Encoding, ByteOrderMarksDecideOrderAndAreDropped)
{
    // Under Unicode the mark picks the byte order, FE FF for big-endian and FF FE for
    // little-endian, and is not part of the decoded text.
    EXPECT_EQ(encoding::decode(bytes({ 0xFE, 0xFF, 0, 'h', 0, 'i' }), StringEncoding::Unicode).value(), "hi");
    EXPECT_EQ(encoding::decode(bytes({ 0xFF, 0xFE, 'h', 0, 'i', 0 }), StringEncoding::Unicode).value(), "hi");
    // Without a mark the 16-bit form is read big-endian.
    EXPECT_EQ(encoding::decode(bytes({ 0, 'h', 0, 'i' }), StringEncoding::Unicode).value(), "hi");
    // With an explicit little-endian encoding, a matching little-endian mark is still stripped.
    EXPECT_EQ(encoding::decode(bytes({ 0xFF, 0xFE, 'h', 0 }), StringEncoding::UTF16LittleEndian).value(), "h");
    // A mark of the other order is a character, not a mark.
    EXPECT_EQ(encoding::decode(bytes({ 0xFF, 0xFE, 0, 'h' }), StringEncoding::UTF16BigEndian).value(), "\xEF\xBF\xBEh");

    // Each input must decode to "hi" and report the encoding it detected; UTF-16 of either order
    // reports Unicode and UTF-32 of either order reports UTF32, never an endian-specific value.
    struct Case {
        const char* name;
        Data input;
        StringEncoding encoding;
    } detected[] = {
        { "UTF-8 mark", bytes({ 0xEF, 0xBB, 0xBF, 'h', 'i' }), StringEncoding::UTF8 },
        { "no mark", bytes({ 'h', 'i' }), StringEncoding::UTF8 },
        { "UTF-16 little-endian", bytes({ 0xFF, 0xFE, 'h', 0, 'i', 0 }), StringEncoding::Unicode },
        { "UTF-16 big-endian", bytes({ 0xFE, 0xFF, 0, 'h', 0, 'i' }), StringEncoding::Unicode },
        { "UTF-32 little-endian", bytes({ 0xFF, 0xFE, 0, 0, 'h', 0, 0, 0, 'i', 0, 0, 0 }), StringEncoding::UTF32 },
        { "UTF-32 big-endian", bytes({ 0, 0, 0xFE, 0xFF, 0, 0, 0, 'h', 0, 0, 0, 'i' }), StringEncoding::UTF32 },
    };
    for (const auto& c : detected) {
        auto result = encoding::decodeDetectingEncoding(c.input);
        ASSERT_TRUE(result.ok()) << c.name;
        EXPECT_EQ(result->first, "hi") << c.name;
        EXPECT_EQ(result->second, c.encoding) << c.name;
    }
    // Bytes that are not valid UTF-8 and carry no mark give the unknown-encoding error rather than
    // a guessed encoding.
    auto unknown = encoding::decodeDetectingEncoding(bytes({ 'h', 0xE9, 0xFF }));
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().code(), encoding::kReadUnknownStringEncodingError);
}

// fromIANAName ignores case and accepts aliases with or without the hyphen; unrecognised names and
// the empty name give nullopt.
TEST(Encoding, NamesAndNumbers)
{
    struct Case {
        const char* name;
        std::optional<StringEncoding> expected;
    } cases[] = {
        { "utf-8", StringEncoding::UTF8 },
        { "UTF8", StringEncoding::UTF8 },
        { "ISO-8859-1", StringEncoding::ISOLatin1 },
        { "latin1", StringEncoding::ISOLatin1 },
        { "US-ASCII", StringEncoding::ASCII },
        { "windows-1252", StringEncoding::WindowsCP1252 },
        { "Shift_JIS", StringEncoding::ShiftJIS },
        { "utf-16", StringEncoding::Unicode },
        { "UTF-16BE", StringEncoding::UTF16BigEndian },
        { "no-such-charset", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(encoding::fromIANAName(c.name), c.expected) << c.name;

    // ianaName returns the lowercase form of the name.
    EXPECT_EQ(encoding::ianaName(StringEncoding::ISOLatin1), "iso-8859-1");
    EXPECT_EQ(encoding::ianaName(StringEncoding::UTF8), "utf-8");
    // The enum's underlying value is a fixed number, and fromNumber maps such numbers back,
    // including large ones; a number with no encoding gives nullopt.
    EXPECT_EQ(static_cast<std::uint32_t>(StringEncoding::ISOLatin1), 5u);
    EXPECT_EQ(encoding::fromNumber(4), StringEncoding::UTF8);
    EXPECT_EQ(encoding::fromNumber(0x94000100), StringEncoding::UTF16LittleEndian);
    EXPECT_EQ(encoding::fromNumber(999), std::nullopt);
}

}
