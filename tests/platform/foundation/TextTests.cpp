/*
 * Tests the UTF-8 text helpers, which measure, index and slice text in UTF-16 units and round to
 * character boundaries rather than split a surrogate pair. The tests cover offset conversion in
 * both directions and find and replace with case, diacritic, anchor, backward and range options.
 * They also cover ordering by UTF-16 units, trimming and splitting, Unicode and ASCII-only case
 * mapping, lenient number reading and the named and custom character sets.
 */
#include "platform/foundation/Text.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>

using namespace platform;
namespace text = platform::text;

namespace {

// "a", U+1F600 (a surrogate pair in UTF-16), "b".
const std::string kEmoji = "a\xF0\x9F\x98\x80"
                           "b";

TEST(Text, CountsUTF16UnitsAndNeverSplitsSurrogatePairs)
{
    // "a", the emoji's two units and "b" make 4. "Grüße" has five characters of one unit each.
    EXPECT_EQ(text::utf16Length(kEmoji), 4u);
    EXPECT_EQ(text::utf16Length("Grüße"), 5u);
    // Each invalid byte counts as one replacement character.
    EXPECT_EQ(text::utf16Length("a\xFF\xC3"), 3u);

    struct Case {
        std::size_t units;
        const char* prefix;
    } cases[] = {
        { 0, "" },
        { 1, "a" },
        { 2, "a" }, // between the halves: backs off
        { 3, "a\xF0\x9F\x98\x80" },
        { 4,
            "a\xF0\x9F\x98\x80"
            "b" },
        { 99,
            "a\xF0\x9F\x98\x80"
            "b" },
    };
    // prefix takes at most the given number of units, rounding down to a character boundary. 99 is
    // clamped to the whole text.
    for (const auto& c : cases)
        EXPECT_EQ(text::prefix(kEmoji, c.units), c.prefix) << c.units;

    EXPECT_EQ(text::fromIndex(kEmoji, 2),
        "\xF0\x9F\x98\x80"
        "b");
    // substring takes {location, length}. {1, 1} would cut the pair in half, so it yields nothing.
    // A length past the end is clamped. A location past the end, or notFound, gives empty text.
    EXPECT_EQ(text::substring(kEmoji, { 1, 2 }), "\xF0\x9F\x98\x80");
    EXPECT_EQ(text::substring(kEmoji, { 1, 1 }), "");
    EXPECT_EQ(text::substring(kEmoji, { 3, 100 }), "b");
    EXPECT_EQ(text::substring(kEmoji, { 9, 1 }), "");
    EXPECT_EQ(text::substring(kEmoji, TextRange::notFound()), "");

    // characterAt returns the raw UTF-16 unit, so the emoji gives its two surrogates. An index
    // equal to the length returns 0.
    EXPECT_EQ(text::characterAt(kEmoji, 1), 0xD83D);
    EXPECT_EQ(text::characterAt(kEmoji, 2), 0xDE00);
    EXPECT_EQ(text::characterAt(kEmoji, 3), u'b');
    EXPECT_EQ(text::characterAt(kEmoji, 4), 0);
}

TEST(Text, ConvertsOffsetsBetweenUTF16AndUTF8)
{
    // "é" is two bytes, the emoji four bytes and two units.
    const std::string s = "\xC3\xA9\xF0\x9F\x98\x80x";
    // Unit 1 ends "é", at byte 2. Unit 2 falls inside the pair and rounds back to byte 2. Unit 3
    // follows the emoji, at byte 6. Units past the end clamp to the byte size.
    EXPECT_EQ(text::utf8Offset(s, 1), 2u);
    EXPECT_EQ(text::utf8Offset(s, 2), 2u); // inside the pair
    EXPECT_EQ(text::utf8Offset(s, 3), 6u);
    EXPECT_EQ(text::utf8Offset(s, 50), s.size());
    // In the other direction, bytes are rounded back to the start of their character, so byte 4
    // maps to unit 1, and 99 clamps to the 4 units of the whole text.
    EXPECT_EQ(text::utf16Offset(s, 2), 1u);
    EXPECT_EQ(text::utf16Offset(s, 4), 1u); // inside the emoji's bytes
    EXPECT_EQ(text::utf16Offset(s, 6), 3u);
    EXPECT_EQ(text::utf16Offset(s, 99), 4u);
    // Converting to UTF-16 and back gives the same bytes for valid text.
    EXPECT_EQ(text::fromUTF16(text::toUTF16(s)), s);
    // A lone surrogate cannot be written as UTF-8.
    EXPECT_EQ(text::fromUTF16(u"a\xD800"), "a\xEF\xBF\xBD");
}

TEST(Text, FindsWithCaseAndDiacriticOptions)
{
    using enum CompareOptions;
    struct Case {
        const char* haystack;
        const char* needle;
        CompareOptions options;
        TextRange expected;
    } cases[] = {
        { "Hello World", "world", None, TextRange::notFound() },
        { "Hello World", "world", CaseInsensitive, { 6, 5 } },
        { "Un café noir", "cafe", None, TextRange::notFound() },
        { "Un café noir", "cafe", DiacriticInsensitive, { 3, 4 } },
        { "Un CAFÉ noir", "cafe", CaseInsensitive | DiacriticInsensitive, { 3, 4 } },
        // Decomposed accent: the mark after the match belongs to it.
        { "cafe\xCC\x81!", "cafe", DiacriticInsensitive, { 0, 5 } },
        // Full case folding: the sharp s matches "ss" as a whole character.
        { "Die Straße", "STRASSE", CaseInsensitive, { 4, 6 } },
        { "Die Straße", "s", CaseInsensitive, { 4, 1 } },
        // Plain letters fold as the rest of Unicode does: the Kelvin sign is a k, and the
        // signs beside the capitals and small letters fold to nothing else.
        { "\xE2\x84\xAA", "k", CaseInsensitive | DiacriticInsensitive, { 0, 1 } },
        { "x[@]", "{`}", CaseInsensitive | DiacriticInsensitive, TextRange::notFound() },
        { "Ab\xCC\x81", "aB", CaseInsensitive | DiacriticInsensitive, { 0, 3 } },
        // Locations count UTF-16 units of the original text.
        { "\xF0\x9F\x98\x80 abc", "ABC", CaseInsensitive, { 3, 3 } },
        { "abcabc", "abc", Backwards, { 3, 3 } },
        { "xabc", "abc", Anchored, TextRange::notFound() },
        { "abcx", "abc", Anchored, { 0, 3 } },
        { "abcx", "abc", Anchored | Backwards, TextRange::notFound() },
        { "abc", "", None, TextRange::notFound() },
        { "ab", "abc", None, TextRange::notFound() },
    };
    // Each case is haystack, needle, options and the expected {location, length}. The length
    // counts units of the haystack, so a match can differ from the needle: "Straße" matches
    // "STRASSE" over 6 units. With Backwards the last match wins, and with Backwards added,
    // Anchored ties the match to the end, which is why "abcx" fails there. An empty needle is
    // never found.
    for (const auto& c : cases)
        EXPECT_EQ(text::find(c.haystack, c.needle, c.options), c.expected) << c.haystack << " / " << c.needle;

    // The fourth argument limits the search. {1, 5} covers units 1 to 5 and holds the second "abc"
    // at 3. {1, 4} ends before unit 5 and cuts that match off.
    EXPECT_EQ(text::find("abcabc", "abc", CompareOptions::None, { 1, 5 }), (TextRange { 3, 3 }));
    EXPECT_EQ(text::find("abcabc", "abc", CompareOptions::None, { 1, 4 }), TextRange::notFound());
}

TEST(Text, ReplacesAllMatchesWithOptions)
{
    using enum CompareOptions;
    EXPECT_EQ(text::replaceAll("Café cafe CAFE", "cafe", "kaffee", CaseInsensitive | DiacriticInsensitive), "kaffee kaffee kaffee");
    // Matches do not overlap: the first "aa" in "aaa" is replaced and the last "a" stays, giving
    // "ba".
    EXPECT_EQ(text::replaceAll("aaa", "aa", "b"), "ba");
    // An empty needle replaces nothing.
    EXPECT_EQ(text::replaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(text::replaceAll("a.b.c", ".", ""), "abc");
    // The replacement is not searched again.
    EXPECT_EQ(text::replaceAll("ab", "a", "aa"), "aab");
    // Anchored limits the replacement to a match at the start, so only the first "ab" changes and
    // "cab" stays as it is.
    EXPECT_EQ(text::replaceAll("abab", "ab", "x", Anchored), "xab");
    EXPECT_EQ(text::replaceAll("cab", "ab", "x", Anchored), "cab");
}

TEST(Text, ComparesByUTF16Units)
{
    EXPECT_LT(text::compare("a", "b"), 0);
    EXPECT_EQ(text::compare("ABC", "abc", CompareOptions::CaseInsensitive), 0);
    // Without CaseInsensitive the uppercase letters sort first, so "abc" is greater than "ABC".
    EXPECT_GT(text::compare("abc", "ABC"), 0);
    // U+FF5E sorts after a surrogate pair's lead unit in UTF-16, though before it in UTF-8.
    EXPECT_GT(text::compare("\xEF\xBD\x9E", "\xF0\x9F\x98\x80"), 0);
}

TEST(Text, TrimsSplitsAndTestsAffixes)
{
    // trimWhitespace does not count newlines, so the trailing "\n" stops the trim at the end and
    // the blank before it stays.
    EXPECT_EQ(text::trimWhitespace(" \t a b \n"), "a b \n");
    // The newline-aware form trims every leading and trailing character shown here, leaving only
    // "a b".
    EXPECT_EQ(text::trimWhitespaceAndNewlines("\r\n\xC2\xA0 a b \xE2\x80\xA8"), "a b");
    EXPECT_EQ(text::trimWhitespaceAndNewlines(" \n "), "");
    EXPECT_EQ(text::trim("--x--", CharacterSet::fromCharacters("-")), "x");

    // components keeps empty pieces: a trailing separator adds a final "", and an empty string
    // gives one empty piece.
    EXPECT_EQ(text::components("a::b::", "::"), (std::vector<std::string> { "a", "b", "" }));
    EXPECT_EQ(text::components("", ","), (std::vector<std::string> { "" }));
    EXPECT_EQ(text::components("a b\nc", CharacterSet::whitespaceAndNewline()), (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_EQ(text::join({ "a", "b" }, ", "), "a, b");

    EXPECT_TRUE(text::hasPrefix("http://x", "http://"));
    EXPECT_TRUE(text::hasSuffix("doc.pdf", ".pdf"));
    // An empty prefix or suffix counts as no match.
    EXPECT_FALSE(text::hasPrefix("abc", ""));
    EXPECT_FALSE(text::hasSuffix("abc", ""));
    EXPECT_FALSE(text::hasPrefix("ab", "abc"));
}

TEST(Text, MapsCaseForWholeUnicode)
{
    // Full case mapping can change length: the sharp s upper-cases to two letters.
    EXPECT_EQ(text::toUpper("straße"), "STRASSE");
    EXPECT_EQ(text::toLower("\xC3\x89"
                            "COLE \xC4\xB0"),
        "\xC3\xA9"
        "cole i\xCC\x87");
    EXPECT_EQ(text::toLower("ABC"), "abc");
}

TEST(Text, LowerCasesOnlyASCIILettersForProtocolNames)
{
    EXPECT_EQ(text::toLowerASCII("HTTPS"), "https");
    EXPECT_EQ(text::toLowerASCII("Text/HTML; Charset=UTF-8"), "text/html; charset=utf-8");
    // Bytes of other characters stay as they are, even where a full mapping would change them.
    EXPECT_EQ(text::toLowerASCII("\xC3\x89"
                                 "COLE"),
        "\xC3\x89"
        "cole");
    // Only A to Z change, so the signs next to the letter ranges stay as they are.
    EXPECT_EQ(text::toLowerASCII("[@`{]"), "[@`{]");
}

TEST(Text, ReadsLeadingNumbersLikeThePlatform)
{
    struct Case {
        const char* text;
        long long expected;
    } integers[] = {
        { "42", 42 },
        { "  -17abc", -17 },
        { "+8", 8 },
        { "abc", 0 },
        { "", 0 },
        { "99999999999999999999999", LLONG_MAX },
        { "-99999999999999999999999", LLONG_MIN },
    };
    // Leading blanks and a sign are accepted, and reading stops at the first non-digit. No digits
    // gives 0, and overflow clamps to LLONG_MAX or LLONG_MIN.
    for (const auto& c : integers)
        EXPECT_EQ(text::longLongValue(c.text), c.expected) << c.text;
    // intValue clamps to the int range in the same way, and INT_MIN itself is read exactly.
    EXPECT_EQ(text::intValue("3000000000"), INT_MAX);
    EXPECT_EQ(text::intValue("-2147483648"), INT_MIN);

    // The value "-1.5e3" is -1500. "7e" stops before the exponent, which has no digits. A leading
    // letter gives 0.
    EXPECT_DOUBLE_EQ(text::doubleValue(" -1.5e3xyz"), -1500);
    EXPECT_DOUBLE_EQ(text::doubleValue(".5"), 0.5);
    EXPECT_DOUBLE_EQ(text::doubleValue("7e"), 7);
    EXPECT_DOUBLE_EQ(text::doubleValue("x1"), 0);

    EXPECT_TRUE(text::boolValue(" YES"));
    EXPECT_TRUE(text::boolValue("true"));
    // A sign and leading zeros in front of a nonzero digit still read as true.
    EXPECT_TRUE(text::boolValue("-007"));
    EXPECT_FALSE(text::boolValue("0"));
    EXPECT_FALSE(text::boolValue("no"));
}

TEST(CharacterSet, NamedSetsFollowUnicodeCategories)
{
    // whitespace leaves out line breaks, which whitespaceAndNewline and newline include.
    EXPECT_TRUE(CharacterSet::whitespace().contains(U'\t'));
    EXPECT_FALSE(CharacterSet::whitespace().contains(U'\n'));
    EXPECT_TRUE(CharacterSet::whitespaceAndNewline().contains(0x85));
    EXPECT_TRUE(CharacterSet::newline().contains(0x2029));
    EXPECT_FALSE(CharacterSet::newline().contains(U' '));
    EXPECT_TRUE(CharacterSet::punctuation().contains(U'¿'));
    EXPECT_FALSE(CharacterSet::punctuation().contains(U'+')); // a symbol
    EXPECT_TRUE(CharacterSet::alphanumerics().contains(U'ß'));
    EXPECT_TRUE(CharacterSet::decimalDigits().contains(U'٣'));
    EXPECT_FALSE(CharacterSet::letters().contains(U'3'));
    EXPECT_TRUE(CharacterSet::fromPattern("[:Lu:]").contains(U'Ä'));
    // A pattern that does not parse gives an empty set, not an error.
    EXPECT_TRUE(CharacterSet::fromPattern("[broken").isEmpty());

    CharacterSet notDigits = CharacterSet::decimalDigits().inverted();
    EXPECT_TRUE(notDigits.contains(U'a'));
    EXPECT_FALSE(notDigits.contains(U'5'));
    // The chain starts from "a" and the emoji, adds "z" and takes "a" back out, leaving the emoji
    // and "z".
    CharacterSet custom = CharacterSet::fromCharacters("a\xF0\x9F\x98\x80").adding("z").removing("a");
    EXPECT_TRUE(custom.contains(0x1F600));
    EXPECT_TRUE(custom.contains(U'z'));
    EXPECT_FALSE(custom.contains(U'a'));
}

}
