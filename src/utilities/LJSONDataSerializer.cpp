/*
 * Turns a value tree into JSON bytes. The typed entry points wrap their argument as a value and go
 * through serializeObject_error, which writes into one string through the virtual writeObject.
 * writeValue does the encoding and sends each array element and dictionary value back through
 * writeObject with the depth raised by one, so a subclass can step in at any level. A failure
 * stops the writing at once and is reported through the optional error.
 */
#include "utilities/LJSONDataSerializer.h"

#include "utilities/JSONStringWriter.h"
#include "utilities/LJSONDeserializer.h"
#include "utilities/LJSONScanner.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

using platform::Data;
using platform::Error;
using platform::Value;

namespace {

// Every string, dictionary keys included, is written with '/' escaped.
void writeString(std::string& out, std::string_view string)
{
    json::appendString(out, string, json::Solidus::Escaped);
}

}

bool LJSONDataSerializer::unsupported(Error* error, const std::string& type)
{
    // With no error pointer the caller learns of the failure only from the false result.
    if (error) {
        platform::Dictionary info;
        info[platform::kLocalizedDescriptionKey] = Value("Cannot serialize data of type '" + type + "'");
        *error = Error(kLJSONDataSerializerErrorDomain, -1, std::move(info));
    }
    return false;
}

std::unique_ptr<LJSONDataSerializer> LJSONDataSerializer::serializer()
{
    return std::make_unique<LJSONDataSerializer>();
}

bool LJSONDataSerializer::writeObject(std::string& out, const Value& value, Error* error, int depth)
{
    return writeValue(out, value, error, depth);
}

// Depth is 0 for the top value and one more per enclosing array or dictionary, so with a bound of
// N a value N+1 levels down fails the whole write.
bool LJSONDataSerializer::writeValue(std::string& out, const Value& value, Error* error, int depth)
{
    // Values are trees built in memory, but a bound keeps a pathological one from
    // exhausting the stack, as the reader's bound does.
    if (depth > LJSONScanner::maxNestingDepth)
        return unsupported(error, "nested too deeply");
    switch (value.kind()) {
    case Value::Kind::Null:
        out += "null";
        return true;
    case Value::Kind::Bool:
        out += value.asBool() ? "true" : "false";
        return true;
    case Value::Kind::Integer:
        // Integers are written with all their digits, so large 64-bit values are not rounded.
        out += std::to_string(value.asInteger());
        return true;
    case Value::Kind::Real: {
        double real = value.asReal();
        if (!std::isfinite(real))
            return unsupported(error, "non-finite number");
        // A whole number is written as one (100000, not 1e+05); any other in the
        // shortest form that reads back to the same double. Beyond 2^53 a whole number
        // keeps its exponent, since digits alone would read back as an exact integer.
        char buffer[32];
        std::to_chars_result written;
        // Negative zero would lose its sign on the integer path, so "-0" is written by hand.
        if (real == 0 && std::signbit(real))
            written = { std::copy_n("-0", 2, buffer), std::errc() };
        else if (std::trunc(real) == real && std::fabs(real) < 0x1p53)
            written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(real));
        else if (std::trunc(real) == real)
            written = std::to_chars(buffer, buffer + sizeof buffer, real, std::chars_format::scientific);
        else
            written = std::to_chars(buffer, buffer + sizeof buffer, real);
        // Only the characters to_chars produced are appended: 1e20 is whole but past 2^53 and
        // comes out as 1e+20, 0.1 as 0.1, 100000.0 as 100000.
        out.append(buffer, written.ec == std::errc() ? written.ptr : buffer);
        return true;
    }
    case Value::Kind::String:
        writeString(out, value.asString());
        return true;
    case Value::Kind::Array: {
        out += '[';
        bool first = true;
        // A comma goes before each element but the first; a failing element returns false at once
        // with the output part-written.
        for (const auto& element : value.asArray()) {
            if (!first)
                out += ',';
            first = false;
            if (!writeObject(out, element, error, depth + 1))
                return false;
        }
        out += ']';
        return true;
    }
    case Value::Kind::Dictionary: {
        out += '{';
        bool first = true;
        // Members come out in the dictionary's own iteration order; keys go through writeString,
        // never through writeObject.
        for (const auto& [key, element] : value.asDictionary()) {
            if (!first)
                out += ',';
            first = false;
            writeString(out, key);
            out += ':';
            if (!writeObject(out, element, error, depth + 1))
                return false;
        }
        out += '}';
        return true;
    }
    case Value::Kind::Data:
        return unsupported(error, "Data");
    case Value::Kind::Date:
        return unsupported(error, "Date");
    }
    // Reached only when kind() answers something outside the listed kinds.
    return unsupported(error, "unknown");
}

std::optional<Data> LJSONDataSerializer::serializeObject_error(const Value& object, Error* error)
{
    std::string out;
    // On failure the partly written text is dropped along with the local string.
    if (!writeObject(out, object, error, 0))
        return std::nullopt;
    return Data(out.begin(), out.end());
}

std::optional<Data> LJSONDataSerializer::serializeNull_error(Error* error)
{
    return serializeObject_error(Value(), error);
}

std::optional<Data> LJSONDataSerializer::serializeNumber_error(const Value& number, Error* error)
{
    // Checked before writing, so a value of another kind fails with type 'not a number'.
    if (!number.isNumber()) {
        unsupported(error, "not a number");
        return std::nullopt;
    }
    return serializeObject_error(number, error);
}

std::optional<Data> LJSONDataSerializer::serializeString_error(std::string_view string, Error* error)
{
    return serializeObject_error(Value(string), error);
}

std::optional<Data> LJSONDataSerializer::serializeArray_error(const platform::Array& array, Error* error)
{
    return serializeObject_error(Value(array), error);
}

std::optional<Data> LJSONDataSerializer::serializeDictionary_error(const platform::Dictionary& dictionary, Error* error)
{
    return serializeObject_error(Value(dictionary), error);
}

std::unique_ptr<LJSONSerializer> LJSONSerializer::serializer()
{
    return std::make_unique<LJSONSerializer>();
}

std::optional<std::string> LJSONSerializer::serializeObject_error(const Value& object, Error* error)
{
    // The text is made from the data form, so both give the same bytes and the same errors.
    auto data = LJSONDataSerializer::serializer()->serializeObject_error(object, error);
    if (!data)
        return std::nullopt;
    return std::string(data->begin(), data->end());
}

std::optional<Value> dictionaryWithJSONData_error(const Data& data, Error* error)
{
    // Any top-level value is returned, not only a dictionary; empty data fails as the deserializer
    // makes it fail.
    return LJSONDeserializer::deserializer()->deserialize_error(data, error);
}
