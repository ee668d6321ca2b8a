#pragma once

// LJSONDataSerializer: writes values as UTF-8 JSON. Null, booleans, numbers, strings,
// arrays and dictionaries are written; data and dates cannot be, and fail with
// "Cannot serialize data of type '<type>'". LJSONSerializer gives the same as text.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

inline constexpr const char* kLJSONDataSerializerErrorDomain = "LJSONDataSerializerErrorDomain";

class LJSONDataSerializer {
public:
    static std::unique_ptr<LJSONDataSerializer> serializer();
    virtual ~LJSONDataSerializer() = default;

    // Each returns nothing on failure and then fills `error` when one is given.
    std::optional<platform::Data> serializeObject_error(const platform::Value& object, platform::Error* error = nullptr);
    std::optional<platform::Data> serializeNull_error(platform::Error* error = nullptr);
    std::optional<platform::Data> serializeNumber_error(const platform::Value& number, platform::Error* error = nullptr);
    std::optional<platform::Data> serializeString_error(std::string_view string, platform::Error* error = nullptr);
    std::optional<platform::Data> serializeArray_error(const platform::Array& array, platform::Error* error = nullptr);
    std::optional<platform::Data> serializeDictionary_error(const platform::Dictionary& dictionary, platform::Error* error = nullptr);

protected:
    // Writes one value; arrays and dictionaries write each element through it again, so
    // a subclass that changes it sees every value of the tree, the top one included.
    virtual bool writeObject(std::string& out, const platform::Value& value, platform::Error* error, int depth);
    // The plain encoding of one value, elements going through writeObject.
    bool writeValue(std::string& out, const platform::Value& value, platform::Error* error, int depth);
    // Fills `error` with "Cannot serialize data of type '<type>'"; answers false.
    static bool unsupported(platform::Error* error, const std::string& type);
};

class LJSONSerializer {
public:
    static std::unique_ptr<LJSONSerializer> serializer();
    std::optional<std::string> serializeObject_error(const platform::Value& object, platform::Error* error = nullptr);
};

// A dictionary (or any value) read from JSON data by a new lenient deserializer.
std::optional<platform::Value> dictionaryWithJSONData_error(const platform::Data& data, platform::Error* error = nullptr);
