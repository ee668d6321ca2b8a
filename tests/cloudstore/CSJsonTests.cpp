/*
 * Tests for the JSON parser and writer. Each parse case runs on a fresh parser and must either
 * produce the expected value with an empty error trace, or fail with the expected code, domain and
 * optional message in the trace's last entry. Further tests cover error chaining, clearing the
 * trace on each call, depth limits, and writer output that reads back unchanged.
 */
#include "cloudstore/CSJsonParser.h"
#include "cloudstore/CSJsonWriter.h"

#include <gtest/gtest.h>

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// One row of the parse table: rows with a value check only the result, and rows without one check
// the error trace instead.
struct ParseCase {
    std::string text;
    std::optional<Value> value; // expected value, or nothing for a failure
    long code = 0; // the last error's code on failure
    std::string message = {}; // the last error's message on failure (empty: not checked)
};

// The strict call requires an array or object at the top level, while the fragment call also
// accepts a bare scalar; the table always uses the strict call, so a lone 3 fails with code 4.
std::optional<Value> parse(CSJsonParser& parser, std::string_view text, bool fragment)
{
    return fragment ? parser.fragmentWithString(text) : parser.objectWithString(text);
}

}

TEST(CSJsonParser, ReadsStrictJSONAndReportsEachFaultWithItsCodeAndMessage)
{
    // Duplicate keys keep the last value ({"k":1,"k":2} reads as k:2), and one past the largest
    // signed 64-bit integer falls back to a double. An unterminated string is reported as control
    // character 0x0, and a NUL after the document counts as trailing garbage.
    const ParseCase cases[] = {
        { "[1, 2]", Value(Array { 1, 2 }) },
        { " {\"a\" : [true, false, null], \"b\": -0.5e1 } ", Value(Dictionary { { "a", Array { true, false, nullptr } }, { "b", -5.0 } }) },
        { "{\"k\":1,\"k\":2}", Value(Dictionary { { "k", 2 } }) },
        { "{\"k\\u00e9y\":\"v\\n\",\"k\\u00e9y\":[\"\\u00fc\",1],\"\xC3\xBC\":\"\xC3\xA9\\t\"}",
            Value(Dictionary { { "k\xC3\xA9y", Array { "\xC3\xBC", 1 } }, { "\xC3\xBC", "\xC3\xA9\t" } }) },
        { "[9223372036854775807, 9223372036854775808]", Value(Array { Value(9223372036854775807LL), Value(9223372036854775808.0) }) },
        { "[\"a\\\"\\\\\\/\\b\\f\\n\\r\\t\"]", Value(Array { "a\"\\/\b\f\n\r\t" }) },
        { "[\"\\ud83d\\ude00\", \"\\uD83D\\uDFFF\", \"\\u00e9\"]", Value(Array { "\xF0\x9F\x98\x80", "\xF0\x9F\x9F\xBF", "\xC3\xA9" }) },
        { "[1] \n\t", Value(Array { 1 }) },
        { "[1,]", std::nullopt, 9, "Trailing comma disallowed in array" },
        { "[1 2]", std::nullopt, 3, "Expected value while parsing array" },
        { "[\"a\" \"b\"]", std::nullopt, 3, "Expected value while parsing array" },
        { "[[1][2]]", std::nullopt, 3, "Expected value while parsing array" },
        { "{\"a\":1 \"b\":2}", std::nullopt, 3, "Object key string expected" },
        { "{\"a\":{} \"b\":2}", std::nullopt, 3, "Object key string expected" },
        { "{\"a\":1,}", std::nullopt, 9, "Trailing comma disallowed in object" },
        { "[", std::nullopt, 11, "End of input while parsing array" },
        { "{", std::nullopt, 11, "End of input while parsing object" },
        { "{a:1}", std::nullopt, 3, "Object key string expected" },
        { "{\"a\" 1}", std::nullopt, 3, "Expected ':' separating key and value" },
        { "{\"a\":}", std::nullopt, 3, "Object value expected for key: a" },
        { "[tru]", std::nullopt, 3, "Expected value while parsing array" },
        { "[01]", std::nullopt, 3 },
        { "01", std::nullopt, 2, "Leading 0 disallowed in number" },
        { "-", std::nullopt, 2, "No digits after initial minus" },
        { "1.", std::nullopt, 2, "No digits after decimal point" },
        { "1e", std::nullopt, 2, "No digits after exponent" },
        { "+1", std::nullopt, 2, "Leading + disallowed in number" },
        { "1e999", std::nullopt, 2, "Failed creating decimal instance" },
        { "3", std::nullopt, 4, "Valid fragment, but not JSON" },
        { "[1] x", std::nullopt, 10, "Garbage after JSON" },
        { "", std::nullopt, 11, "Unexpected end of string" },
        { "x", std::nullopt, 3, "Unrecognised leading character" },
        { "\"a\tb\"", std::nullopt, 5, "Unescaped control character '0x9'" },
        { "\"abc", std::nullopt, 5, "Unescaped control character '0x0'" },
        { "\"\\x\"", std::nullopt, 8, "Illegal escape sequence '0x78'" },
        { "\"\\ude00\"", std::nullopt, 6, "Broken unicode character" },
        { "\"\\ud83d x\"", std::nullopt, 6, "Broken unicode character" },
        { "\"\\u12g4\"", std::nullopt, 6, "Broken unicode character" },
        { "\"\xff\xfe\"", std::nullopt, 6, "Broken unicode character" },
        { std::string("[1]\0", 4), std::nullopt, 10, "Garbage after JSON" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new parser per case, so no trace carries over from the previous case.
        CSJsonParser parser;
        auto value = parse(parser, c.text, false);
        EXPECT_EQ(value, c.value);
        if (c.value) {
            // Success must also leave the trace empty, not merely return a value.
            EXPECT_TRUE(parser.errorTrace().empty());
            continue;
        }
        // ASSERT ends this case before back() could be called on an empty trace.
        ASSERT_FALSE(parser.errorTrace().empty());
        EXPECT_EQ(parser.errorTrace().back().code(), c.code);
        EXPECT_EQ(parser.errorTrace().back().domain(), kCSJsonErrorDomain);
        if (!c.message.empty()) {
            EXPECT_EQ(parser.errorTrace().back().localizedDescription(), c.message);
        }
    }
}

TEST(CSJsonParser, ErrorsWrapTheOnesBeforeThemAndTheTraceStartsOverOnEachCall)
{
    CSJsonParser parser;
    // A lone low surrogate first records the surrogate-pair error, then a string-level error that
    // wraps it, so the inner error sits at index 0 and is reachable again through the outer one's
    // underlying().
    EXPECT_FALSE(parser.objectWithString("\"\\ude00\""));
    const auto& trace = parser.errorTrace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].localizedDescription(), "Invalid high character in surrogate pair");
    ASSERT_TRUE(trace[1].underlying());
    EXPECT_EQ(trace[1].underlying()->localizedDescription(), "Invalid high character in surrogate pair");

    // A later successful call on the same parser clears the earlier two-entry trace.
    EXPECT_EQ(parser.fragmentWithString("3"), Value(3));
    EXPECT_TRUE(parser.errorTrace().empty());
    // An absent string fails with code 12, distinct from code 11 for the empty string in the
    // table.
    EXPECT_FALSE(parser.objectWithString(std::nullopt));
    EXPECT_EQ(parser.errorTrace().back().code(), 12);
}

TEST(CSJsonParser, NestingIsLimitedAndNoLimitStillCannotExhaustTheStack)
{
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    CSJsonParser parser;
    // The default limit admits 512 nested arrays and refuses 513, and the depth error is the
    // trace's first, innermost entry.
    EXPECT_TRUE(parser.objectWithString(nested(512)));
    EXPECT_FALSE(parser.objectWithString(nested(513)));
    EXPECT_EQ(parser.errorTrace().front().localizedDescription(), "Nested too deep");

    // Zero lifts the configured limit, so 1000 levels parse; the 200000-level input must still
    // fail, with code 7 first in the trace.
    parser.setMaxDepth(0);
    EXPECT_TRUE(parser.objectWithString(nested(1000)));
    // Hostile depth ends in an error, not a crash.
    EXPECT_FALSE(parser.objectWithString(nested(200000)));
    EXPECT_EQ(parser.errorTrace().front().code(), 7);
}

TEST(CSJsonWriter, WritesCompactAndHumanReadableTextThatReadsBack)
{
    CSJsonWriter writer;
    Value object(Dictionary { { "b", Array { true, false, nullptr, 1, 2.5 } }, { "a", "q\"\\/\x01\xC3\xA9\n" } });
    auto text = writer.stringWithObject(object);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "{\"a\":\"q\\\"\\\\/\\u0001\xC3\xA9\\n\",\"b\":[true,false,null,1,2.5]}");
    CSJsonParser parser;
    EXPECT_EQ(parser.objectWithString(*text), object);

    // Indented mode uses two spaces per level and spaces around the colon.
    writer.setHumanReadable(true);
    EXPECT_EQ(writer.stringWithObject(Value(Dictionary { { "a", Array { 1 } } })), "{\n  \"a\" : [\n    1\n  ]\n}");

    // A bare boolean fails as an object with code 4 but writes as true through the fragment call.
    EXPECT_FALSE(writer.stringWithObject(Value(true)));
    EXPECT_EQ(writer.errorTrace().back().code(), 4);
    EXPECT_EQ(writer.stringWithFragment(Value(true)), "true");
    // Data has no JSON form, and the error message names the key where it was found.
    EXPECT_FALSE(writer.stringWithFragment(Value(Dictionary { { "d", platform::Data { 1 } } })));
    EXPECT_EQ(writer.errorTrace().back().localizedDescription(), "Unsupported value for key d in object");
}
