/*
 * Tests for percent-escaping. escapeLegacy escapes the characters never legal in a URL, plus any
 * listed in its second argument. escapeComponent keeps only letters, digits and -._~. unescape and
 * unescapeForm reverse them. Escapes use two uppercase hex digits per byte, multibyte text is
 * escaped byte by byte, and escaping followed by unescaping returns the original.
 */
#include "platform/foundation/PercentEscape.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(PercentEscape, LegacySetEscapesOnlyWhatIsNeverLegal)
{
    struct Case {
        const char* input;
        const char* alsoEscape;
        const char* expected;
    } cases[] = {
        { "http://host/a b?q=1&r=2#top", "", "http://host/a%20b?q=1&r=2#top" },
        { ";/?:@&=+$,#", "", ";/?:@&=+$,#" },
        { "-_.!~*'()", "", "-_.!~*'()" },
        { "\"%<>[\\]^`{|}", "", "%22%25%3C%3E%5B%5C%5D%5E%60%7B%7C%7D" },
        { "tab\tnl\ndel\x7F", "", "tab%09nl%0Adel%7F" },
        { "caf\xC3\xA9 \xE2\x82\xAC", "", "caf%C3%A9%20%E2%82%AC" },
        // The share-page and look-up callers add the reserved characters; what remains is
        // the unreserved set.
        { "a!*'\"();:@&=+$,/?%#[] ~", "!*'\"();:@&=+$,/?%#[] ", "a%21%2A%27%22%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20~" },
        // The cloud path escaping keeps "/" but escapes "~".
        { "/My Files/a~b#1.txt", ":?=,!$&'()*+;[]@#~", "/My%20Files/a%7Eb%231.txt" },
    };
    // With an empty second argument, reserved delimiters, marks and parentheses pass through.
    // Space, control bytes, the percent sign, quotes, brackets and the like are escaped.
    for (const auto& c : cases)
        EXPECT_EQ(escapeLegacy(c.input, c.alsoEscape), c.expected) << c.input;
}

TEST(PercentEscape, ComponentSetKeepsOnlyUnreservedCharacters)
{
    EXPECT_EQ(escapeComponent("AZaz09-._~"), "AZaz09-._~");
    // Reserved characters such as space, &, =, +, / and ? are all escaped in a component.
    EXPECT_EQ(escapeComponent("a b&c=d+e/f?g#h"), "a%20b%26c%3Dd%2Be%2Ff%3Fg%23h");
    EXPECT_EQ(escapeComponent("!*'();:@$,[]%"), "%21%2A%27%28%29%3B%3A%40%24%2C%5B%5D%25");
    EXPECT_EQ(escapeComponent("\xC3\xBC"), "%C3%BC");
    EXPECT_EQ(escapeComponent(""), "");
}

TEST(PercentEscape, UnescapesValidSequencesAndRejectsBadUTF8)
{
    struct Case {
        const char* input;
        std::optional<std::string> expected;
    } cases[] = {
        { "a%20b%2fc", "a b/c" },
        { "caf%C3%A9", "caf\xC3\xA9" },
        { "100%", "100%" },
        { "%zz%2", "%zz%2" },
        { "%%41", "%A" },
        { "a+b", "a+b" },
        { "%C3", std::nullopt },
        { "%FF%FE", std::nullopt },
        { "%00", std::string("\0", 1) },
    };
    // A percent sign without two hex digits after it is kept literally, as in 100% and %zz%2; in
    // %%41 only the valid %41 is decoded. A plus sign stays a plus sign. Decoding to bytes that
    // are not valid UTF-8 gives nullopt, and %00 yields a NUL byte inside the string.
    for (const auto& c : cases)
        EXPECT_EQ(unescape(c.input), c.expected) << c.input;

    // unescapeForm also turns each literal + into a space, while an escaped %2B still decodes to
    // +.
    EXPECT_EQ(unescapeForm("a+b%2Bc"), "a b+c");
    // Escaping then unescaping gives the text back.
    const std::string original = "q=\xE2\x82\xAC 5 & more/%";
    EXPECT_EQ(unescape(escapeComponent(original)), original);
    EXPECT_EQ(unescape(escapeLegacy(original)), original);
}

}
