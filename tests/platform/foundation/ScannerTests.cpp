/*
 * Checks Scanner, a cursor over UTF-8 text whose location is counted in UTF-16 units. It covers
 * blank skipping before each scan, case-insensitive string matching, reading numbers with
 * clamping, and a location that never lands inside a character. A scan either consumes text and
 * returns true, or fails and leaves the location unchanged. The flatten helper and the line-break
 * loop rely on that rule, alternating a scan-up-to step with a step that consumes the delimiter so
 * that each round makes progress.
 */
#include "platform/foundation/Scanner.h"

#include "platform/foundation/Text.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>

using namespace platform;

namespace {

// Tag stripping as the string helpers do it: text up to "<" is kept, the tag is dropped.
std::string flatten(std::string_view html)
{
    // Each round keeps the text before the next "<", scans the tag's text up to ">", then steps
    // over the ">" by hand, because scanUpToString stops before it.
    Scanner scanner(html);
    std::string out;
    while (!scanner.isAtEnd()) {
        std::string piece;
        if (scanner.scanUpToString("<", &piece))
            out += piece;
        scanner.scanUpToString(">", nullptr);
        // When no ">" follows, the unclosed tag ran to the end and is dropped. The step only
        // happens while text remains.
        if (!scanner.isAtEnd())
            scanner.setScanLocation(scanner.scanLocation() + 1);
    }
    return out;
}

TEST(Scanner, SkipsWhiteSpaceBeforeEachScanByDefault)
{
    // Blanks that start a text run (after a tag) are skipped, those inside one are kept.
    EXPECT_EQ(flatten("  <p>Hello <b>big</b> world</p>\n"), "Hello bigworld");
    // The ">" in "a > b" is outside any tag, so it is kept along with the blank before "<". The
    // tag "<unclosed" has no ">" and is dropped.
    EXPECT_EQ(flatten("a > b <unclosed"), "a > b ");
    EXPECT_EQ(flatten(""), "");

    // Counting words: up to the next blank, skipping the blanks in between.
    Scanner words(" one, two-three \n  four ");
    int count = 0;
    // Each successful scan takes one word, and the blanks before the next word are skipped at the
    // start of the following scan. So "one," and "two-three" each count once, and the count
    // reaches 3.
    while (words.scanUpToCharactersFromSet(CharacterSet::whitespaceAndNewline(), nullptr))
        ++count;
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(words.isAtEnd());
}

TEST(Scanner, FailedScanLeavesTheLocationAlone)
{
    Scanner scanner("   abc");
    // Every scan skips the leading blanks to test what follows, but because each one fails, the
    // location stays at 0, before the blanks.
    EXPECT_FALSE(scanner.scanString("x"));
    EXPECT_FALSE(scanner.scanUpToString("a"));
    EXPECT_FALSE(scanner.scanInt());
    EXPECT_FALSE(scanner.scanCharactersFromSet(CharacterSet::decimalDigits()));
    EXPECT_EQ(scanner.scanLocation(), 0u);
    std::string word;
    EXPECT_TRUE(scanner.scanCharactersFromSet(CharacterSet::letters(), &word));
    EXPECT_EQ(word, "abc");
    // 6 is the three skipped blanks plus the three letters of "abc".
    EXPECT_EQ(scanner.scanLocation(), 6u);
    EXPECT_TRUE(scanner.isAtEnd());
    // At the end, scanning up to a string has nothing to consume, so it fails.
    EXPECT_FALSE(scanner.scanUpToString("z"));
}

TEST(Scanner, WithoutSkippingEveryCharacterCounts)
{
    // Line breaks written as backslash n for a script literal.
    CharacterSet breaks = CharacterSet::fromCharacters("\n\r\xC2\x85\x0C\xE2\x80\xA8\xE2\x80\xA9");
    Scanner scanner("a\r\nb\n\r\nc  ");
    // With skipping off, the blanks after "c" and every line break are characters that the scans
    // must consume themselves.
    scanner.setCharactersToBeSkipped(std::nullopt);
    std::string out;
    while (!scanner.isAtEnd()) {
        std::string piece;
        if (scanner.scanUpToCharactersFromSet(breaks, &piece))
            out += piece;
        if (scanner.isAtEnd())
            break;
        // A CR LF pair becomes one "\\n". Any other run of breaks becomes one "\\n" per UTF-16
        // unit: after "b", the run "\n\r\n" does not start with CR LF, so it is taken whole and
        // gives three.
        if (scanner.scanString("\r\n")) {
            out += "\\n";
            continue;
        }
        std::string run;
        scanner.scanCharactersFromSet(breaks, &run);
        for (std::size_t i = 0; i < text::utf16Length(run); ++i)
            out += "\\n";
    }
    EXPECT_EQ(out, "a\\nb\\n\\n\\nc  ");
}

TEST(Scanner, ComparesStringsWithoutCaseUnlessAsked)
{
    // The content-type reading of the HTTP client.
    Scanner scanner("text/html ; Charset=UTF-8; q=1");
    std::string mime;
    // Scanning up to ";" yields "text/html " with its trailing blank, which is why it is trimmed.
    ASSERT_TRUE(scanner.scanUpToString(";", &mime));
    EXPECT_EQ(text::trimWhitespace(mime), "text/html");
    ASSERT_TRUE(scanner.scanUpToString("charset=", nullptr));
    std::string matched;
    // The match ignores case, but the text it returns is the original's spelling, "Charset=".
    ASSERT_TRUE(scanner.scanString("charset=", &matched));
    EXPECT_EQ(matched, "Charset=");
    std::string name;
    ASSERT_TRUE(scanner.scanUpToString(";", &name));
    EXPECT_EQ(name, "UTF-8");

    Scanner strict("ABC");
    strict.setCaseSensitive(true);
    EXPECT_FALSE(strict.scanString("abc"));
    EXPECT_TRUE(strict.scanString("ABC"));
}

TEST(Scanner, LocationCountsUTF16UnitsAndStaysOnCharacters)
{
    Scanner scanner("\xF0\x9F\x98\x80 x");
    // The emoji is two UTF-16 units, so the blank sits at location 2.
    EXPECT_TRUE(scanner.scanUpToString(" "));
    EXPECT_EQ(scanner.scanLocation(), 2u);
    // Location 1 falls between the emoji's two units and is moved back to 0. 99 is clamped to the
    // length of 4: two units for the emoji, one for the blank, one for "x".
    scanner.setScanLocation(1);
    EXPECT_EQ(scanner.scanLocation(), 0u);
    scanner.setScanLocation(99);
    EXPECT_EQ(scanner.scanLocation(), 4u);
    scanner.setScanLocation(2);
    EXPECT_EQ(scanner.remainingString(), " x");
}

TEST(Scanner, ReadsNumbers)
{
    struct IntCase {
        const char* text;
        bool found;
        long long value;
        std::size_t location;
    } integers[] = {
        { "  42 rest", true, 42, 4 },
        { "-17", true, -17, 3 },
        { "+5x", true, 5, 2 },
        { "- 5", false, 0, 0 },
        { "99999999999999999999", true, LLONG_MAX, 20 },
        { "-99999999999999999999", true, LLONG_MIN, 21 },
    };
    // Each case gives the text, whether a number is found, the value and the location afterwards.
    // "+5x" stops at 2, before the x. "- 5" fails because the sign must touch its digits.
    // Out-of-range digit runs are consumed whole while the value clamps to LLONG_MAX or LLONG_MIN.
    for (const auto& c : integers) {
        Scanner scanner(c.text);
        long long value = 0;
        EXPECT_EQ(scanner.scanLongLong(&value), c.found) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(scanner.scanLocation(), c.location) << c.text;
    }
    Scanner overflow("3000000000");
    int small = 0;
    // scanInt succeeds on an out-of-range value and clamps it to INT_MAX rather than failing.
    EXPECT_TRUE(overflow.scanInt(&small));
    EXPECT_EQ(small, INT_MAX);

    struct DoubleCase {
        const char* text;
        double value;
        std::size_t location;
    } doubles[] = {
        { "3.25", 3.25, 4 },
        { " -.5e2,", -50, 6 },
        { "7e", 7, 1 },
        { "1.", 1, 2 },
    };
    // " -.5e2," skips the blank and reads -0.5e2 = -50, stopping at 6 before the comma. "7e" reads
    // only the 7, at location 1, because the exponent has no digits. "1." takes the dot, ending at
    // 2.
    for (const auto& c : doubles) {
        Scanner scanner(c.text);
        double value = 0;
        EXPECT_TRUE(scanner.scanDouble(&value)) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        EXPECT_EQ(scanner.scanLocation(), c.location) << c.text;
    }
    // A lone dot has no digits, so the scan fails.
    EXPECT_FALSE(Scanner(".").scanDouble());

    struct HexCase {
        const char* text;
        bool found;
        unsigned value;
        std::size_t location;
    } hex[] = {
        { "0x1F!", true, 0x1F, 4 },
        { "ffFF", true, 0xFFFF, 4 },
        { "0xg", true, 0, 1 },
        { "123456789", true, UINT_MAX, 9 },
        { "xyz", false, 0, 0 },
    };
    // The "0x" prefix is optional. "0xg" reads only the 0, ending at location 1. "123456789" is
    // too large for 32 bits, so it clamps to UINT_MAX while consuming all nine digits.
    for (const auto& c : hex) {
        Scanner scanner(c.text);
        unsigned value = 0;
        EXPECT_EQ(scanner.scanHexInt(&value), c.found) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(scanner.scanLocation(), c.location) << c.text;
    }
}

}
