/*
 * Tests for PropertyList, which writes a Value tree as XML property list text and reads it back.
 * serialize returns the text or an error. parse fills a Value and returns a result with a status,
 * line, offset and description, and leaves the Value null when it fails. readFile and writeFile
 * add file access and report errors in the Cocoa or POSIX error domain. The tests cover round
 * trips of every value kind, lenient reading of hand-written lists, the status and line for each
 * kind of bad input, refusal of declared entities, and refusal to write values that could not be
 * read back.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::PropertyList;
using platform::Value;
using Status = platform::PropertyListParseResult::Status;

TEST(PropertyList, RoundTripsEveryKind)
{
    Dictionary nested;
    nested["empty array"] = Value(Array {});
    nested["empty dict"] = Value(Dictionary {});
    nested["empty string"] = Value("");
    Dictionary root;
    root["bool yes"] = Value(true);
    root["bool no"] = Value(false);
    // The smallest 64-bit integer is written as an expression because the positive literal would
    // not fit a long long.
    root["integer"] = Value(-9223372036854775807LL - 1);
    root["real"] = Value(0.1);
    root["real big"] = Value(6.02214076e23);
    // Infinity must survive the round trip just like finite reals.
    root["infinity"] = Value(-std::numeric_limits<double>::infinity());
    // Markup characters, quotes, multibyte text, tabs and each line-ending style must come back
    // unchanged after escaping.
    root["string"] = Value("a < b & c > d \"q\" 'a' \u00e9\u4e2d\U0001F600\ttab\nline\r\nwindows\rmac");
    // Nine bytes fill whole Base64 groups, while the two-byte blob below needs padding.
    root["data"] = Value(Data { 0, 1, 2, 250, 251, 252, 253, 254, 255 });
    root["data short"] = Value(Data { 'M', 'a' });
    // Date holds seconds counted from the Unix epoch and is written as a UTC timestamp ending in
    // Z, as the find below checks.
    root["date"] = Value(Date { 1335867630 });
    root["array"] = Value(Array { Value(1), Value("two"), Value(Array { Value(3.5) }) });
    root["nested"] = Value(nested);
    // A key containing markup characters must be escaped inside its key element as well.
    root["key & <odd>"] = Value("x");

    auto text = PropertyList::serialize(Value(root));
    // On failure, error() holds the reason in place of the text.
    ASSERT_TRUE(text) << text.error().localizedDescription();
    Value back;
    auto parsed = PropertyList::parse(*text, back);
    // The result converts to true on success; on failure, description and line say what went wrong
    // and where.
    ASSERT_TRUE(parsed) << parsed.description << " at line " << parsed.line;
    EXPECT_EQ(back, Value(root));
    EXPECT_NE(text->find("<date>2012-05-01T10:20:30Z</date>"), std::string::npos);
}

TEST(PropertyList, WritesAndReadsFiles)
{
    std::string path = platform::Folders::temporary() + "/list.plist";
    Value root(Array { Value("menu"), Value(Dictionary { { "title", Value("Open") } }) });
    ASSERT_TRUE(PropertyList::writeFile(path, root));
    auto read = PropertyList::readFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, root);

    ASSERT_TRUE(platform::FileManager::writeText(path, "<plist><dict><key>a</key></dict></plist>"));
    auto broken = PropertyList::readFile(path);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().domain(), platform::kCocoaErrorDomain);
    EXPECT_NE(broken.error().localizedDescription().find("list.plist:1"), std::string::npos);
    // A missing file is reported in the POSIX domain instead.
    EXPECT_EQ(PropertyList::readFile(path + ".absent").error().domain(), platform::kPOSIXErrorDomain);
}

TEST(PropertyList, ReadsHandWrittenListsLeniently)
{
    // What a hand-edited bundle list looks like: a doctype, comments, CDATA, padded numbers,
    // Base64 broken over lines, a bare value without the plist wrapper.
    const char* text = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Example//DTD PLIST 1.0//EN" "http://example.invalid/plist.dtd">
<plist version="1.0">
<!-- halo menu -->
<dict>
    <key>count</key> <integer> +42 </integer>
    <key>ratio</key> <real>-1.5e3</real>
    <key>nan</key> <real>NaN</real>
    <key>code</key> <string><![CDATA[if (a < b) {}]]></string>
    <key>blob</key> <data>
        SGVs
        bG8=
    </data>
    <key>dup</key> <string>first</string>
    <key>dup</key> <string>second</string>
</dict>
</plist>)";
    Value root;
    auto result = PropertyList::parse(text, root);
    ASSERT_TRUE(result) << result.description;
    // A leading plus sign and surrounding spaces inside integer are accepted.
    EXPECT_EQ(root["count"], Value(42));
    EXPECT_EQ(root["ratio"], Value(-1500.0));
    // NaN never compares equal, even to itself, so it is checked with isnan rather than EXPECT_EQ.
    EXPECT_TRUE(std::isnan(root["nan"].asReal()));
    EXPECT_EQ(root["code"], Value("if (a < b) {}"));
    // Base64 broken over indented lines decodes as one blob.
    EXPECT_EQ(root["blob"], Value(Data { 'H', 'e', 'l', 'l', 'o' }));
    // For a repeated key, the last value wins.
    EXPECT_EQ(root["dup"], Value("second"));

    // A bare array with no plist wrapper parses, and an empty string element gives an empty
    // string.
    ASSERT_TRUE(PropertyList::parse("<array><true/><string/></array>", root));
    EXPECT_EQ(root, Value(Array { Value(true), Value("") }));
}

TEST(PropertyList, ReportsWhatAndWhereForBadInput)
{
    struct Case {
        const char* text;
        Status status;
        int line;
    };
    const Case cases[] = {
        { "", Status::Empty, 0 },
        { "  \n ", Status::Empty, 0 },
        { "<plist version=\"1.0\"></plist>", Status::Empty, 1 },
        { "bplist00\x01\x02", Status::UnsupportedFormat, 0 },
        { "{ a = b; }", Status::UnsupportedFormat, 0 },
        { "<plist>\n<dict>\n<key>a</key>\n</plist>", Status::MalformedXML, 4 },
        { "<plist><dict>\n<key>a</key>\n</dict></plist>", Status::MissingValue, 2 },
        { "<plist><dict><string>a</string><string>b</string></dict></plist>", Status::UnexpectedElement, 1 },
        { "<plist><array>\nloose text</array></plist>", Status::UnexpectedElement, 2 },
        { "<plist>\n\n<integer>12x</integer></plist>", Status::BadValue, 3 },
        { "<plist><integer>99999999999999999999</integer></plist>", Status::BadValue, 1 },
        { "<plist><integer></integer></plist>", Status::BadValue, 1 },
        { "<plist><real>1,5</real></plist>", Status::BadValue, 1 },
        { "<plist><date>2012-05-01 10:20:30</date></plist>", Status::BadValue, 1 },
        { "<plist><date>2012-13-01T10:20:30Z</date></plist>", Status::BadValue, 1 },
        { "<plist><date>-999-01-01T-1:00:00Z</date></plist>", Status::BadValue, 1 },
        { "<plist><data>@@@@</data></plist>", Status::BadValue, 1 },
        { "<plist><data>QQ==QQ==</data></plist>", Status::BadValue, 1 },
        { "<plist><float>1</float></plist>", Status::UnexpectedElement, 1 },
        { "<plist><true>x</true></plist>", Status::UnexpectedElement, 1 },
        { "<plist><string>a</string><string>b</string></plist>", Status::UnexpectedElement, 1 },
        { "<plist><string>a<b/></string></plist>", Status::UnexpectedElement, 1 },
    };
    for (const Case& c : cases) {
        // root starts non-null, so the null check below shows that a failed parse clears any
        // earlier value.
        Value root(1);
        auto result = PropertyList::parse(c.text, root);
        EXPECT_EQ(result.status, c.status) << c.text << " -> " << result.description;
        EXPECT_EQ(result.line, c.line) << c.text;
        EXPECT_FALSE(result.description.empty()) << c.text;
        EXPECT_TRUE(root.isNull()) << c.text;
    }

    // The offset points into the input at the reported line.
    Value root;
    std::string text = "<plist>\n<array>\n<integer>x</integer></array></plist>";
    auto result = PropertyList::parse(text, root);
    // The offset is the byte position where the element with the bad value begins.
    EXPECT_EQ(result.offset, text.find("<integer>"));
}

TEST(PropertyList, RefusesEntityExpansion)
{
    // A declared entity would let a few bytes grow into gigabytes; only the predefined
    // entities and character references are read.
    const char* text = R"(<?xml version="1.0"?>
<!DOCTYPE plist [ <!ENTITY a "aaaaaaaaaa"> <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"> ]>
<plist><string>&b;</string></plist>)";
    Value root;
    auto result = PropertyList::parse(text, root);
    // Any declared entity makes the parse fail, and root is left null.
    EXPECT_FALSE(result);
    EXPECT_TRUE(root.isNull());

    // Predefined entities and decimal and hex character references are decoded.
    ASSERT_TRUE(PropertyList::parse("<plist><string>&amp;&#65;&#x42;</string></plist>", root));
    EXPECT_EQ(root, Value("&AB"));
}

TEST(PropertyList, RefusesToWriteWhatCannotBeReadBack)
{
    // Each value below is one that parse could not give back: a null, alone or nested; text that
    // is not valid UTF-8 or that holds a control byte, a NUL or an encoded surrogate; a key with a
    // control byte; and dates outside four-digit years.
    const Value cases[] = {
        Value(),
        Value(Array { Value(1), Value() }),
        Value(Dictionary { { "k", Value() } }),
        Value(std::string("bad \xff utf-8")),
        Value(std::string("bell \x07")),
        Value(std::string("nul \0 inside", 12)),
        Value(std::string("surrogate \xed\xa0\x80")),
        Value(Dictionary { { std::string("key\x01"), Value(1) } }),
        // A second before the year 0000, and the first of the year 10000.
        Value(Date { -62167219201.0 }),
        Value(Date { 253402300800.0 }),
    };
    for (const Value& value : cases) {
        auto text = PropertyList::serialize(value);
        // Each is refused with an error in the Cocoa domain instead of being written.
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error().domain(), platform::kCocoaErrorDomain);
    }
}
