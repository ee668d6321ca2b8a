/*
 * Each entry point refuses empty data first, then builds a fresh scanner over the bytes and asks
 * it for one construct, handing back the scanner's result and error unchanged.
 */
#include "utilities/LJSONDeserializer.h"

#include "utilities/LJSONScanner.h"

using platform::Data;
using platform::Error;

namespace {

// Answers true when the data was empty and so refused; that error carries code -1 and no
// description.
bool rejectEmpty(const Data& data, Error* error)
{
    if (!data.empty())
        return false;
    if (error)
        *error = Error(kLJSONDeserializerErrorDomain, -1);
    return true;
}

}

std::unique_ptr<LJSONDeserializer> LJSONDeserializer::deserializer()
{
    return std::make_unique<LJSONDeserializer>();
}

std::optional<platform::Dictionary> LJSONDeserializer::deserializeAsDictionary_error(const Data& data, Error* error)
{
    if (rejectEmpty(data, error))
        return std::nullopt;
    // The scanner gets its own copy of the bytes, so stripping a byte-order mark or decoding
    // leaves the caller's data untouched.
    auto scanner = LJSONScanner::scannerWithData(data);
    platform::Dictionary dictionary;
    if (!scanner->scanJSONDictionary_error(dictionary, error))
        return std::nullopt;
    return dictionary;
}

std::optional<platform::Array> LJSONDeserializer::deserializeAsArray_error(const Data& data, Error* error)
{
    if (rejectEmpty(data, error))
        return std::nullopt;
    auto scanner = LJSONScanner::scannerWithData(data);
    platform::Array array;
    if (!scanner->scanJSONArray_error(array, error))
        return std::nullopt;
    return array;
}

std::optional<platform::Value> LJSONDeserializer::deserialize_error(const Data& data, Error* error)
{
    if (rejectEmpty(data, error))
        return std::nullopt;
    auto scanner = LJSONScanner::scannerWithData(data);
    std::optional<platform::Value> value;
    if (!scanner->scanJSONObject_error(value, error))
        return std::nullopt;
    // A bare word, a stray byte or nothing but white space reads as no value at all: as
    // with empty data, that is a failure and says so.
    if (!value && error) {
        platform::Dictionary info;
        info[platform::kLocalizedDescriptionKey] = platform::Value("No value to read.");
        *error = Error(kLJSONDeserializerErrorDomain, -1, std::move(info));
    }
    // With no error pointer, the empty optional alone tells the caller that nothing was read.
    return value;
}
