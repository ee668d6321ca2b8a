/*
 * Checks the wrapped encoder, which writes into a caller's buffer and breaks lines every 72
 * characters with CRLF, and the one-line encoder with its strict decoder. The size argument goes
 * in as the buffer's capacity and comes out as the length written.
 */
#include "platform/foundation/Base64.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

TEST(Base64, WrapsEvery72Characters)
{
    struct Case {
        std::string input;
        std::string expected;
    };
    // 54 bytes encode to exactly 72 characters (18 groups of 4), so that case ends with one CRLF.
    // 55 bytes add a final "AA==" on a new line, and 108 bytes make two full lines, each ended by
    // CRLF.
    std::string line(72, 'A');
    const Case cases[] = {
        { "abc", "YWJj" },
        { std::string(1, '\0'), "AA==" },
        { "ab", "YWI=" },
        { "", "" },
        { std::string(54, '\0'), line + "\r\n" },
        { std::string(55, '\0'), line + "\r\nAA==" },
        { std::string(108, '\0'), line + "\r\n" + line + "\r\n" },
    };
    for (const auto& c : cases) {
        // Eight spare '#' characters past the expected length reveal any write beyond the reported
        // size.
        std::string output(c.expected.size() + 8, '#');
        std::size_t size = output.size();
        ASSERT_TRUE(base64EncodeWrapped(reinterpret_cast<const std::uint8_t*>(c.input.data()), c.input.size(), output.data(), size));
        EXPECT_EQ(size, c.expected.size());
        EXPECT_EQ(output.substr(0, size), c.expected);
        EXPECT_EQ(output[size], '#') << "nothing written past the reported size";
    }

    // A signature digest: 20 bytes need 28 characters; 27 is too few and nothing changes.
    std::uint8_t digest[20] = { 0xFF };
    char buffer[32];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    std::size_t size = 27;
    // Too small a buffer fails without touching the buffer or the size.
    EXPECT_FALSE(base64EncodeWrapped(digest, sizeof digest, buffer, size));
    EXPECT_EQ(size, 27u);
    EXPECT_EQ(std::count(std::begin(buffer), std::end(buffer), '#'), 32);
    size = sizeof buffer;
    EXPECT_TRUE(base64EncodeWrapped(digest, sizeof digest, buffer, size));
    EXPECT_EQ(size, 28u);
    EXPECT_EQ(std::string(buffer, 4), "/wAA");
}

TEST(Base64, EncodesOnOneLineAndDecodesOnlyWellFormedText)
{
    using platform::Data;
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        { "", "" }, { "f", "Zg==" }, { "fo", "Zm8=" }, { "foo", "Zm9v" }, { std::string("\xFF\xFE\x00", 3), "//4A" },
        { std::string(57, '\0'), std::string(76, 'A') }, // longer than a wrapped line
    };
    for (const auto& c : cases) {
        Data bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(platform::base64Encode(bytes), c.text);
        EXPECT_EQ(platform::base64Decode(c.text), bytes) << c.text;
    }

    // Each is malformed: missing or excess padding, too short, data after padding, a space, a
    // foreign character, or padding at the start.
    for (const char* bad : { "Zg=", "Zg", "Z===", "Zg=A", "Zm 9v", "Zm9*", "=Zm9" })
        EXPECT_FALSE(platform::base64Decode(bad).has_value()) << bad;
}
