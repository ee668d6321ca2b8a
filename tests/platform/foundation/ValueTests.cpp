#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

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
