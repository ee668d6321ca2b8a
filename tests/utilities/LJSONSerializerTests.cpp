/*
 * Tests CExtensibleJSONDataSerializer, where test functions map a value to a converter name and
 * converters are registered under those names. A named converter's answer is either a Value
 * serialized in the original's place or CSerializedJSONData written into the output as it stands.
 * The tests check that converters reach values nested in arrays and dictionaries, that a
 * converter's answer is not converted again, and how failed conversions and values no test claims
 * are reported.
 */
#include "utilities/CExtensibleJSONDataSerializer.h"

#include <gtest/gtest.h>

using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::Error;
using platform::Value;

namespace {

std::string textOf(const std::optional<Data>& data)
{
    // A failed serialization shows as '<failed>', so the expectation prints it as text.
    return data ? std::string(data->begin(), data->end()) : "<failed>";
}

}

TEST(CExtensibleJSONDataSerializer, ConvertersApplyToEveryValueOnce)
{
    auto serializer = CExtensibleJSONDataSerializer::serializer();
    serializer->tests().push_back([](const Value& value) -> std::optional<std::string> {
        if (value.isDate())
            return "date";
        if (value.isData())
            return "raw";
        if (value.isInteger())
            return "plus one";
        if (value.isString() && value.asString() == "missing")
            return "unregistered";
        return std::nullopt;
    });
    auto& converters = serializer->convertersByName();
    converters["date"] = [](const Value& value, Error*) -> std::optional<CExtensibleJSONDataSerializer::Converted> {
        // Replaces a date with a two-element array: a tag and the date's seconds since 1970.
        return Value(Array { "date", value.asDate().secondsSince1970 });
    };
    converters["raw"] = [](const Value& value, Error*) -> std::optional<CExtensibleJSONDataSerializer::Converted> {
        // Bytes wrapped in CSerializedJSONData are written unchanged, which is why the bytes '{',
        // '}', ' ' come out exactly as '{} '.
        return CSerializedJSONData(value.asData());
    };
    // Its answer is an integer again, which must not be converted a second time.
    converters["plus one"] = [](const Value& value, Error*) -> std::optional<CExtensibleJSONDataSerializer::Converted> {
        return Value(value.asInteger() + 1);
    };

    struct Case {
        Value value;
        const char* json;
    };
    // The integer 1 becomes 2, not 3, and the date nested in the dictionary is converted too;
    // 'missing' is mapped to a name with no registered converter, so it is written as a plain
    // string.
    const Case cases[] = {
        { Value(Date { 2.5 }), R"(["date",2.5])" },
        { Value(Array { 1, Dictionary { { "when", Date { 1 } } } }), R"([2,{"when":["date",1]}])" },
        { Value(Data { '{', '}', ' ' }), "{} " },
        { Value(Array { "missing", 1.5, nullptr }), R"(["missing",1.5,null])" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        Error error;
        EXPECT_EQ(textOf(serializer->serializeObject_error(c.value, &error)), c.json);
    }
}

TEST(CExtensibleJSONDataSerializer, FailedConversionsGiveAClearError)
{
    auto serializer = CExtensibleJSONDataSerializer::serializer();
    serializer->tests().push_back([](const Value& value) -> std::optional<std::string> {
        if (value.isDate())
            return "silent";
        if (value.isString())
            return "explained";
        return std::nullopt;
    });
    // A converter that returns nothing without setting the error gets a generic error in the data
    // serializer's domain naming the converter.
    serializer->convertersByName()["silent"]
        = [](const Value&, Error*) -> std::optional<CExtensibleJSONDataSerializer::Converted> { return std::nullopt; };
    // A converter that fills the error itself has its own domain and code passed through.
    serializer->convertersByName()["explained"]
        = [](const Value&, Error* error) -> std::optional<CExtensibleJSONDataSerializer::Converted> {
        *error = Error("Mine", 7);
        return std::nullopt;
    };

    Error error;
    EXPECT_FALSE(serializer->serializeObject_error(Value(Array { Date {} }), &error));
    EXPECT_EQ(error.domain(), kLJSONDataSerializerErrorDomain);
    EXPECT_EQ(error.localizedDescription(), "Cannot serialize data of type 'silent'");
    EXPECT_FALSE(serializer->serializeObject_error(Value(Dictionary { { "k", "v" } }), &error));
    EXPECT_EQ(error.domain(), "Mine");
    EXPECT_EQ(error.code(), 7);
    // Values no test claims fail as the plain serializer fails them.
    EXPECT_FALSE(serializer->serializeObject_error(Value(Data { 1 }), &error));
    EXPECT_EQ(error.localizedDescription(), "Cannot serialize data of type 'Data'");
    // Failing with no error holder still just returns no data.
    EXPECT_FALSE(serializer->serializeObject_error(Value(Data { 1 }), nullptr));
}
