/*
 * Checks the variant Value type and its sorted Dictionary. It covers lenient conversions between
 * kinds, null results for missing keys or non-dictionaries, and one member per key kept in key
 * order whatever the insertion order. It also covers adoption of reader-built member lists, which
 * sorts them and keeps the later of duplicate keys.
 */
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using platform::Value;

TEST(Value, LenientConversionsReadNumbersAndStringsLikeThePlatform)
{
    struct Case {
        Value value;
        bool asBool;
        std::int64_t asInteger;
        double asReal;
        std::string asString;
    };
    // Text reads a leading number after whitespace and ignores the rest, "YES" is true but not a
    // number, 0.1 gives integer 0, a whole real prints without a fraction, and a real beyond the
    // int64 range clamps to INT64_MAX.
    const Case cases[] = {
        { Value("  42abc"), true, 42, 42, "  42abc" },
        { Value("YES"), true, 0, 0, "YES" },
        { Value("0"), false, 0, 0, "0" },
        { Value(0.1), true, 0, 0.1, "0.1" },
        { Value(20.0), true, 20, 20, "20" },
        { Value(true), true, 1, 1, "1" },
        { Value(), false, 0, 0, "" },
        { Value(1e300), true, INT64_MAX, 1e300, "1e+300" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.toBool(), c.asBool) << c.asString;
        EXPECT_EQ(c.value.toInteger(), c.asInteger) << c.asString;
        EXPECT_DOUBLE_EQ(c.value.toReal(), c.asReal) << c.asString;
        EXPECT_EQ(c.value.toString(), c.asString);
    }
}

TEST(Value, DictionaryLookupOfMissingKeyOrNonDictionaryIsNull)
{
    platform::Dictionary dictionary { { "title", Value("Home") } };
    Value value(dictionary);
    EXPECT_EQ(value["title"].asString(), "Home");
    EXPECT_TRUE(value["icon"].isNull());
    EXPECT_TRUE(Value("text")["title"].isNull());
}

// Members live in one sorted block: whatever order they come in, they iterate by key,
// one per key, and lookups find them.
TEST(Value, DictionaryKeepsOneMemberPerKeyInKeyOrder)
{
    // Of the two "b" members in the list the first stays, so the loop reads b2.
    platform::Dictionary dictionary { { "b", Value(2) }, { "a", Value(1) }, { "b", Value(9) } };
    dictionary["d"] = Value(4);
    dictionary.insert_or_assign("c", Value(3));
    // insert and try_emplace leave an existing key untouched and report false.
    EXPECT_FALSE(dictionary.insert({ "a", Value(7) }).second);
    EXPECT_FALSE(dictionary.try_emplace("d", 8).second);
    std::string keys;
    for (const auto& [key, value] : dictionary)
        keys += key + std::to_string(value.asInteger());
    EXPECT_EQ(keys, "a1b2c3d4");
    EXPECT_EQ(dictionary.erase("b"), 1u);
    EXPECT_EQ(dictionary.erase("b"), 0u);
    EXPECT_FALSE(dictionary.contains("b"));
    EXPECT_EQ(dictionary.at("c"), Value(3));
    const platform::Dictionary& readOnly = dictionary;
    // Indexing a const dictionary returns null for a missing key without adding it, as the size of
    // 3 confirms.
    EXPECT_TRUE(readOnly["missing"].isNull());
    EXPECT_EQ(dictionary.size(), 3u);
}

// A reader hands over its members in the order it read them; of the same key read twice
// the later one stays, as with a map member set twice.
TEST(Value, DictionaryAdoptedMembersAreSortedAndTheLaterOfTwinsStays)
{
    for (std::size_t count : { std::size_t(5), std::size_t(200) }) {
        platform::Dictionary::Members members;
        for (std::size_t i = 0; i < count; ++i)
            members.emplace_back("k" + std::to_string((i * 7919) % count), Value(std::int64_t(i)));
        // A second "k0" after the first, so the size stays count and the later "last" must win.
        members.emplace_back("k0", Value("last"));
        // A copy for the iterator-range overload, since members is moved into the first adopt.
        platform::Dictionary::Members scratch = members;
        // Whole, and as a range of a reader's scratch.
        for (auto dictionary :
            { platform::Dictionary::adopt(std::move(members)), platform::Dictionary::adopt(scratch.begin(), scratch.end()) }) {
            ASSERT_EQ(dictionary.size(), count) << count;
            EXPECT_TRUE(
                std::is_sorted(dictionary.begin(), dictionary.end(), [](const auto& a, const auto& b) { return a.first < b.first; }));
            EXPECT_EQ(dictionary["k0"], Value("last"));
            EXPECT_EQ(dictionary["k1"], Value(std::int64_t(count == 5 ? 4 : 79)));
        }
    }
}
