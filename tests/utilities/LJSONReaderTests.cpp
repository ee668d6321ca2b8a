/*
 * Tests the lenient JSON reader and the writer checked against it. LJSONDeserializer takes bytes
 * in UTF-8, UTF-16 or UTF-32, with or without a byte order mark; LJSONScanner reads single
 * constructs from a settable scan location. Case tables run under SCOPED_TRACE so a failure names
 * its input. Failure tests check error codes, that the outermost construct's code wins, that a
 * failed scan puts the location back, and that the error's location, line, character and snippet
 * entries point at the failing construct. Written output is always checked by reading it back.
 */
#include "utilities/LJSONDataSerializer.h"
#include "utilities/LJSONDeserializer.h"
#include "utilities/LJSONScanner.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Error;
using platform::Value;

namespace {

// Copies the UTF-8 bytes of the text into Data with no terminator.
Data jsonBytes(std::string_view text)
{
    return Data(text.begin(), text.end());
}

// Reads any top-level value, unlike the dictionary-only and array-only entry points used further
// down.
std::optional<Value> readValue(std::string_view text, Error* error = nullptr)
{
    return LJSONDeserializer::deserializer()->deserialize_error(jsonBytes(text), error);
}

// Re-encodes ASCII text in a wider encoding.
Data widen(std::string_view text, int width, bool bigEndian)
{
    Data out;
    for (unsigned char c : text) {
        for (int i = 0; i < width; ++i) {
            // The character goes in the last byte for big-endian and the first for little-endian:
            // 'A' at width 2 is 00 41 big-endian and 41 00 little-endian, and width 4 pads with
            // three zeros.
            bool last = bigEndian ? i == width - 1 : i == 0;
            out.push_back(last ? c : 0);
        }
    }
    return out;
}

}

TEST(LJSONReader, LenientInputReadsToTheseValues)
{
    struct Case {
        const char* json;
        Value expected;
    };
    // Each case reads where strict JSON would refuse or differ: trailing commas are dropped, a
    // repeated key keeps its last value, even null, unknown escapes keep the escaped character,
    // unpaired surrogates and bad UTF-8 bytes become U+FFFD, and a number ends at the first
    // character that cannot continue it, so '1.2.3' is 1.2, '1e' is 1 and '-' is 0.
    const Case cases[] = {
        { R"({"a":1,})", Dictionary { { "a", 1.0 } } },
        { R"([1,2,])", Array { 1.0, 2.0 } },
        { R"({"a":1,"a":2})", Dictionary { { "a", 2.0 } } },
        { R"({"a":1,"a":null})", Dictionary { { "a", nullptr } } },
        // Names and values with escapes or non-ASCII text, read one after the other.
        { R"({"k\u00e9y":"v\nw","k\u00e9y":"z\t","ü":["x\n","é"]})",
            Dictionary { { "k\u00e9y", "z\t" }, { "\u00fc", Array { "x\n", "\u00e9" } } } },
        { R"("\x\q\/\"\\")", "xq/\"\\" },
        { R"("\b\f\n\r\t")", "\b\f\n\r\t" },
        { R"("\u00e9\u20AC")", "\u00e9\u20ac" },
        { R"("\é")", "\u00e9" },
        { R"("\ud83d\ude00")", "\U0001F600" },
        { R"("\ud83dx")", "\uFFFDx" },
        { R"("\ude00\ud83d")", "\uFFFD\uFFFD" },
        { R"("\ud83d\u0041")", "\uFFFDA" },
        { "\"a\xff"
          "b\xc3\"",
            "a\uFFFDb\uFFFD" },
        { "1.2.3", 1.2 },
        { "-", 0.0 },
        { "007", 7.0 },
        { "1e", 1.0 },
        { "-2.5e1", -25.0 },
        { " [true, false ,null]", Array { true, false, nullptr } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto value = readValue(c.json);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, c.expected);
    }

    // A bare word is no value, yet no failure either, and nothing is consumed.
    auto scanner = LJSONScanner::scannerWithData(jsonBytes("tru"));
    std::optional<Value> value;
    Error error;
    // True with no value: a caller has to check the value as well as the returned flag.
    EXPECT_TRUE(scanner->scanJSONObject_error(value, &error));
    EXPECT_FALSE(value.has_value());
    EXPECT_EQ(scanner->scanLocation(), 0u);
}

TEST(LJSONReader, HugeNumbersSaturate)
{
    // Magnitudes past the double range become plus or minus infinity and an underflowing one
    // becomes zero, without failing the read.
    auto value = readValue("[1e999,-1e999,1e-999]");
    ASSERT_TRUE(value);
    const auto& numbers = value->asArray();
    EXPECT_TRUE(std::isinf(numbers[0].asReal()) && numbers[0].asReal() > 0);
    EXPECT_TRUE(std::isinf(numbers[1].asReal()) && numbers[1].asReal() < 0);
    EXPECT_EQ(numbers[2].asReal(), 0.0);
}

TEST(LJSONReader, FailuresCarryTheEnclosingConstructsCode)
{
    // Picks the entry point for a case, so dictionary-level and array-level codes are checked
    // separately.
    enum class Read { Dictionary, Array };
    struct Case {
        const char* json;
        Read read;
        long code;
        const char* message;
    };
    // Dictionary failures use codes -1 to -5 and array failures -7 to -9; an inner failure is
    // reported with the enclosing construct's code, so a bad escape inside an array gives -8 and a
    // bad array inside a dictionary gives -4. Whitespace before the opening brace is not skipped,
    // and data ending after '[1,' counts as a missing value.
    const Case cases[] = {
        { "[1]", Read::Dictionary, -1, "Could not scan dictionary. Dictionary that does not start with '{' character." },
        { " {}", Read::Dictionary, -1, "Could not scan dictionary. Dictionary that does not start with '{' character." },
        { "\n{}", Read::Dictionary, -1, "Could not scan dictionary. Dictionary that does not start with '{' character." },
        { "{1:2}", Read::Dictionary, -2, "Could not scan dictionary. Failed to scan a key." },
        { "{'a':2}", Read::Dictionary, -2, "Could not scan dictionary. Failed to scan a key." },
        { "{", Read::Dictionary, -2, "Could not scan dictionary. Failed to scan a key." },
        { R"({"a" 1})", Read::Dictionary, -3, "Could not scan dictionary. Key was not terminated with a ':' character." },
        { R"({"a":"x})", Read::Dictionary, -4, "Could not scan dictionary. Failed to scan a value." },
        { R"({"a":[tru]})", Read::Dictionary, -4, "Could not scan dictionary. Failed to scan a value." },
        { R"({"a":tru})", Read::Dictionary, -5, "Could not scan dictionary. Key value pairs not delimited with a ',' character." },
        { R"({"a":1)", Read::Dictionary, -5, "Could not scan dictionary. Key value pairs not delimited with a ',' character." },
        { "{}", Read::Array, -7, "Could not scan array. Array not started by a '{' character." },
        { R"(["\u12G4"])", Read::Array, -8, "Could not scan array. Could not scan a value." },
        { "[tru]", Read::Array, -9, "Could not scan array. Value is NULL." },
        { "[1,", Read::Array, -9, "Could not scan array. Value is NULL." },
        { "[1 2]", Read::Array, -9, "Could not scan array. Array not terminated by a ']' character." },
    };
    auto deserializer = LJSONDeserializer::deserializer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        Error error;
        bool read = c.read == Read::Dictionary ? deserializer->deserializeAsDictionary_error(jsonBytes(c.json), &error).has_value()
                                               : deserializer->deserializeAsArray_error(jsonBytes(c.json), &error).has_value();
        ASSERT_FALSE(read);
        EXPECT_EQ(error.domain(), kLJSONScannerErrorDomain);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.localizedDescription(), c.message);
        // Every case starts at byte 0, and the location is where the failing construct began, not
        // where the inner fault was found.
        EXPECT_EQ(error.userInfo().at("location").asInteger(), 0);
    }
}

TEST(LJSONReader, StringErrorsAndEmptyData)
{
    struct Case {
        const char* json;
        long code;
    };
    const Case cases[] = {
        { "'a'", -11 },
        { R"("\u12")", -12 },
        { R"("abc)", -14 },
        { R"("abc\)", -14 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto scanner = LJSONScanner::scannerWithData(jsonBytes(c.json));
        std::string text;
        Error error;
        EXPECT_FALSE(scanner->scanJSONStringConstant_error(text, &error));
        EXPECT_EQ(error.code(), c.code);
        // A failed string scan leaves the scanner where it started.
        EXPECT_EQ(scanner->scanLocation(), 0u);
    }

    Error error;
    // Empty data fails in the deserializer's domain with code -1 and an empty user info, with no
    // location record.
    EXPECT_FALSE(LJSONDeserializer::deserializer()->deserializeAsDictionary_error({}, &error));
    EXPECT_EQ(error.domain(), kLJSONDeserializerErrorDomain);
    EXPECT_EQ(error.code(), -1);
    EXPECT_TRUE(error.userInfo().empty());
}

TEST(LJSONReader, ErrorLocatesTheFailureWithoutCuttingCharacters)
{
    // Nine two-byte characters, a line break and two blanks before an unterminated string:
    // 20 bytes back from the quote land inside a character, which the snippet leaves out.
    std::string text = "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\n  \"\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac";
    auto scanner = LJSONScanner::scannerWithData(jsonBytes(text));
    // Byte 18 is the line break after nine two-byte characters; the quote is at 21. The snippet
    // starts 20 bytes back, at byte 1, the second byte of the first character, so that character
    // is dropped. Forward, 20 bytes would end inside the seventh euro sign, so only six are shown.
    scanner->setScanLocation(18);
    std::string string;
    Error error;
    ASSERT_FALSE(scanner->scanJSONStringConstant_error(string, &error));
    const auto& info = error.userInfo();
    EXPECT_EQ(info.at("location").asInteger(), 21);
    EXPECT_EQ(info.at("line").asInteger(), 1);
    EXPECT_EQ(info.at("character").asInteger(), 21 - 18 + 1);
    EXPECT_EQ(
        info.at("snippet").asString(), "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\n  !HERE>!\"\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac");
}

TEST(LJSONReader, EveryEncodingReadsToTheSameDictionary)
{
    const char* json = R"({"lang":"de","score":0.5,"list":[1,true]})";
    auto deserializer = LJSONDeserializer::deserializer();
    auto expected = deserializer->deserializeAsDictionary_error(jsonBytes(json));
    ASSERT_TRUE(expected);
    EXPECT_EQ(expected->at("lang"), Value("de"));
    // Width and byte order are told from the bytes alone; none of these inputs has a byte order
    // mark.
    for (auto [width, big] : { std::pair { 4, true }, { 4, false }, { 2, true }, { 2, false } }) {
        SCOPED_TRACE(testing::Message() << width << (big ? " BE" : " LE"));
        auto read = deserializer->deserializeAsDictionary_error(widen(json, width, big));
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, *expected);
    }

    // Three bytes are too few to tell an encoding: read as UTF-8.
    EXPECT_EQ(deserializer->deserializeAsDictionary_error(jsonBytes("{ }")), Dictionary {});
    // UTF-16 with a lone surrogate cannot be decoded: nothing is read, nothing crashes.
    Data broken = { '{', 0, '}', 0, 0x00, 0xD8 };
    Error error;
    EXPECT_FALSE(deserializer->deserializeAsDictionary_error(broken, &error));
    EXPECT_EQ(error.code(), -1);
}

TEST(LJSONReader, DeepNestingFailsAsTheEnclosingValue)
{
    auto deserializer = LJSONDeserializer::deserializer();
    // 200000 unclosed brackets fail inside the dictionary's value, so the reported code is the
    // dictionary's -4, not an array code.
    std::string deep = R"({"a":)" + std::string(200000, '[');
    Error error;
    EXPECT_FALSE(deserializer->deserializeAsDictionary_error(jsonBytes(deep), &error));
    EXPECT_EQ(error.code(), -4);

    // With the dictionary, maxNestingDepth - 1 arrays make maxNestingDepth levels, which read; one
    // array more fails with the dictionary's -4.
    int depth = LJSONScanner::maxNestingDepth - 1;
    std::string nested = R"({"a":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    EXPECT_TRUE(deserializer->deserializeAsDictionary_error(jsonBytes(nested)));
    std::string tooDeep = R"({"a":)" + std::string(depth + 1, '[') + std::string(depth + 1, ']') + "}";
    EXPECT_FALSE(deserializer->deserializeAsDictionary_error(jsonBytes(tooDeep), &error));
    EXPECT_EQ(error.code(), -4);
}

TEST(LJSONReader, SerializedValuesReadBack)
{
    Dictionary original {
        { "text", "quote \" slash / back \\ tab \t bell \x07 caf\u00e9" },
        { "list", Array { 1.5, true, false, nullptr, Array {}, Dictionary {} } },
        { "count", 3 },
    };
    auto text = LJSONSerializer::serializer()->serializeObject_error(Value(original));
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"("quote \" slash \/ back \\ tab \t bell \u0007 caf)"), std::string::npos) << *text;
    auto read = dictionaryWithJSONData_error(jsonBytes(*text));
    ASSERT_TRUE(read);
    Dictionary expected = original;
    expected["count"] = 3.0; // numbers read back as doubles
    EXPECT_EQ(*read, Value(expected));

    Error error;
    // Raw Data has no JSON form, so the data serializer refuses it and names the type in its
    // message.
    EXPECT_FALSE(LJSONDataSerializer::serializer()->serializeObject_error(Value(Array { Value(Data { 1 }) }), &error));
    EXPECT_EQ(error.localizedDescription(), "Cannot serialize data of type 'Data'");
}

TEST(LJSONReader, DeepFailureLocatesTheOutermostConstructLikeAShallowOne)
{
    // The same dictionary failing on a value right inside it and 600 levels down: each
    // enclosing level replaces the error, and the outermost one must come out whole.
    const std::string prefix = "x\r\ny\n  ";
    const std::string shallow = prefix + R"({"a":[1 2]})";
    const std::string deep = prefix + R"({"a":)" + std::string(600, '[');
    auto failure = [&](const std::string& text) {
        auto scanner = LJSONScanner::scannerWithData(jsonBytes(text));
        // Starting after the prefix makes the location, line and character count it; after either
        // failure the scan location is back at the prefix's end.
        scanner->setScanLocation(prefix.size());
        Dictionary dictionary;
        Error error;
        EXPECT_FALSE(scanner->scanJSONDictionary_error(dictionary, &error));
        EXPECT_EQ(scanner->scanLocation(), prefix.size());
        return error;
    };
    Error deepError = failure(deep);
    Error shallowError = failure(shallow);
    EXPECT_EQ(deepError.domain(), kLJSONScannerErrorDomain);
    EXPECT_EQ(deepError.code(), -4);
    EXPECT_EQ(deepError.localizedDescription(), "Could not scan dictionary. Failed to scan a value.");
    const auto& info = deepError.userInfo();
    EXPECT_EQ(info.at("location").asInteger(), 7);
    EXPECT_EQ(info.at("line").asInteger(), 3);
    EXPECT_EQ(info.at("character").asInteger(), 7 - 4 + 1);
    // The prefix is shorter than 20 bytes, so all of it shows before the marker, followed by the
    // next 20 bytes of the dictionary.
    EXPECT_EQ(info.at("snippet").asString(), prefix + "!HERE>!" + deep.substr(prefix.size(), 20));
    EXPECT_EQ(shallowError.code(), deepError.code());
    for (const char* key : { "location", "line", "character" })
        EXPECT_EQ(shallowError.userInfo().at(key), info.at(key)) << key;

    // A failing scan leaves no trace for the next one on the same scanner.
    auto scanner = LJSONScanner::scannerWithData(jsonBytes("[1 2] [3]"));
    Array array;
    Error error;
    EXPECT_FALSE(scanner->scanJSONArray_error(array, &error));
    scanner->setScanLocation(6);
    Error untouched;
    EXPECT_TRUE(scanner->scanJSONArray_error(array, &untouched));
    EXPECT_EQ(array, Array { 3.0 });
    // The holder passed to the successful scan stays default, with an empty domain.
    EXPECT_TRUE(untouched.domain().empty());
}

TEST(LJSONReader, ExponentSignsAndByteOrderMarksRead)
{
    // Exponents with an explicit plus, a capital E and a zero mantissa all read.
    const std::string object = R"({"n":[1e+2,2.5E+1,0e+1,-1e-2]})";
    const Value expected = Dictionary { { "n", Array { 100.0, 25.0, 0.0, -0.01 } } };
    // Puts the mark before the text in the given width and byte order; width 1 leaves the text as
    // UTF-8.
    auto marked = [&](Data mark, int width, bool bigEndian) {
        Data text = width == 1 ? jsonBytes(object) : widen(object, width, bigEndian);
        mark.insert(mark.end(), text.begin(), text.end());
        return mark;
    };
    struct Case {
        const char* name;
        Data data;
    };
    const Case cases[] = {
        { "no mark", marked({}, 1, false) },
        { "UTF-8 mark", marked({ 0xEF, 0xBB, 0xBF }, 1, false) },
        { "UTF-16 LE mark", marked({ 0xFF, 0xFE }, 2, false) },
        { "UTF-16 BE mark", marked({ 0xFE, 0xFF }, 2, true) },
        { "UTF-32 LE mark", marked({ 0xFF, 0xFE, 0, 0 }, 4, false) },
        { "UTF-32 BE mark", marked({ 0, 0, 0xFE, 0xFF }, 4, true) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        auto read = LJSONDeserializer::deserializer()->deserializeAsDictionary_error(c.data, &error);
        ASSERT_TRUE(read) << error.localizedDescription();
        EXPECT_EQ(Value(*read), expected);
    }

    // A mark in UTF-16 text read in the other byte order is a different character and
    // the text does not read as the object.
    Data wrongOrder = marked({ 0xFF, 0xFE }, 2, true);
    EXPECT_FALSE(LJSONDeserializer::deserializer()->deserializeAsDictionary_error(wrongOrder));
    // "+" still never starts a number.
    Error error;
    EXPECT_FALSE(LJSONDeserializer::deserializer()->deserializeAsArray_error(jsonBytes("[+1]"), &error));
    // '+' is refused like a bare word, with the array's value-is-null code -9.
    EXPECT_EQ(error.code(), -9);
}

TEST(LJSONReader, EveryRefusalFillsTheErrorHolder)
{
    // Blank text, a stray character, a closing bracket, a bare word and a UTF-8 mark with nothing
    // after it all give no value and a filled error with code -1, even 'tru', which the scanner
    // alone does not treat as a failure.
    for (const char* text : { " ", "*", "]", "tru", "\xEF\xBB\xBF", "\xEF\xBB\xBF " }) {
        SCOPED_TRACE(text);
        Error error;
        EXPECT_FALSE(readValue(text, &error));
        EXPECT_EQ(error.domain(), kLJSONDeserializerErrorDomain);
        EXPECT_EQ(error.code(), -1);
        EXPECT_FALSE(error.localizedDescription().empty());
    }
}

TEST(LJSONWriter, NumbersAreWrittenSoTheyReadBackEqual)
{
    struct Case {
        double number;
        const char* written; // nullptr: any form that reads back
    };
    // Whole numbers up to 2^53 - 1 are written as plain digits, negative zero keeps its sign and
    // 0.1 takes its shortest form; the other cases pass with any spelling that reads back to the
    // same double.
    const Case cases[] = {
        { 100000, "100000" },
        { -123456789012, "-123456789012" },
        { 9007199254740991, "9007199254740991" },
        { -0.0, "-0" },
        { 0.1, "0.1" },
        { 1e21, nullptr },
        { 1.5e-7, nullptr },
        { 9007199254740994, nullptr },
        { 555555555555555584.0, nullptr },
        { 1.7976931348623157e308, nullptr },
        { 5e-324, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        auto written = LJSONSerializer::serializer()->serializeObject_error(Value(Array { c.number }));
        ASSERT_TRUE(written);
        if (c.written) {
            EXPECT_EQ(*written, "[" + std::string(c.written) + "]");
        }
        auto read = readValue(*written);
        ASSERT_TRUE(read) << *written;
        EXPECT_EQ(read->asArray().at(0).toReal(), c.number) << *written;
        // Equality cannot tell -0 from 0, so the sign bit is compared on its own.
        EXPECT_EQ(std::signbit(read->asArray().at(0).toReal()), std::signbit(c.number)) << *written;
        // Beyond 2^53 digits alone read back as an exact integer: a double stays a double.
        if (std::fabs(c.number) >= 0x1p53) {
            EXPECT_TRUE(read->asArray().at(0).isReal()) << *written;
        }
    }
}

// Identifiers beyond 2^53 are whole numbers a double cannot hold: they stay exact 64-bit
// integers through reading and writing; smaller numbers and larger ones stay doubles.
TEST(LJSONReader, WholeNumbersBeyondDoublesStayExact)
{
    // 9007199254740992 is 2^53 and stays a double; 2^53 + 1 up to INT64_MAX and down to INT64_MIN
    // read as exact 64-bit integers; 2^63 does not fit int64 and becomes a double, and a decimal
    // point keeps a whole number a double.
    auto value = readValue("[9007199254740992,9007199254740993,-9007199254740993,9223372036854775807,-9223372036854775808,"
                           "9223372036854775808,12345678901234567.0]");
    ASSERT_TRUE(value);
    const Array expected { 9007199254740992.0, Value(std::int64_t(9007199254740993)), Value(std::int64_t(-9007199254740993)),
        Value(std::int64_t(INT64_MAX)), Value(std::int64_t(INT64_MIN)), 9223372036854775808.0, 12345678901234568.0 };
    EXPECT_EQ(value->asArray(), expected);
    auto written = LJSONSerializer::serializer()->serializeObject_error(Value(Array { Value(std::int64_t(9007199254740993)) }));
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, "[9007199254740993]");
    EXPECT_EQ(readValue(*written)->asArray().at(0), Value(std::int64_t(9007199254740993)));
}
