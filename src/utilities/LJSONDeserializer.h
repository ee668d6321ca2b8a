#pragma once

// LJSONDeserializer: reads JSON data with the lenient scanner. Empty data, and data that
// holds no value, fail in the "LJSONDeserializerErrorDomain" with code -1; scan failures
// come back with the scanner's error. Bytes after the top-level value are not looked at.
// A top-level dictionary or array must start at the first byte (no white space is skipped
// before it).

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>

inline constexpr const char* kLJSONDeserializerErrorDomain = "LJSONDeserializerErrorDomain";

class LJSONDeserializer {
public:
    static std::unique_ptr<LJSONDeserializer> deserializer();

    // Each returns nothing on failure and then fills `error` when one is given.
    std::optional<platform::Dictionary> deserializeAsDictionary_error(const platform::Data& data, platform::Error* error = nullptr);
    std::optional<platform::Array> deserializeAsArray_error(const platform::Data& data, platform::Error* error = nullptr);
    std::optional<platform::Value> deserialize_error(const platform::Data& data, platform::Error* error = nullptr);
};
