#pragma once

// Value: the one variant for property lists, user defaults, user-info dictionaries and
// the halo menu lists: null, bool, integer, real, string, data, date, array, dictionary.

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace platform {

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value, std::less<>>;
using Data = std::vector<std::uint8_t>;

// A moment as seconds since 1970-01-01 00:00:00 GMT.
struct Date {
    double secondsSince1970 { 0 };
    bool operator==(const Date&) const = default;
};

class Value {
public:
    enum class Kind { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };

    Value() = default;
    Value(std::nullptr_t) { }
    Value(bool value) : m_storage(value) { }
    Value(int value) : m_storage(std::int64_t(value)) { }
    Value(long value) : m_storage(std::int64_t(value)) { }
    Value(long long value) : m_storage(std::int64_t(value)) { }
    Value(unsigned value) : m_storage(std::int64_t(value)) { }
    Value(double value) : m_storage(value) { }
    Value(const char* value) : m_storage(std::string(value)) { }
    Value(std::string value) : m_storage(std::move(value)) { }
    Value(std::string_view value) : m_storage(std::string(value)) { }
    Value(platform::Data value) : m_storage(std::move(value)) { }
    Value(platform::Date value) : m_storage(value) { }
    Value(platform::Array value) : m_storage(std::move(value)) { }
    Value(platform::Dictionary value) : m_storage(std::move(value)) { }

    Kind kind() const { return static_cast<Kind>(m_storage.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInteger() const { return kind() == Kind::Integer; }
    bool isReal() const { return kind() == Kind::Real; }
    bool isNumber() const { return isInteger() || isReal() || isBool(); }
    bool isString() const { return kind() == Kind::String; }
    bool isData() const { return kind() == Kind::Data; }
    bool isDate() const { return kind() == Kind::Date; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isDictionary() const { return kind() == Kind::Dictionary; }

    // Strict accessors: the caller checked the kind.
    bool asBool() const { return std::get<bool>(m_storage); }
    std::int64_t asInteger() const { return std::get<std::int64_t>(m_storage); }
    double asReal() const { return std::get<double>(m_storage); }
    const std::string& asString() const { return std::get<std::string>(m_storage); }
    const platform::Data& asData() const { return std::get<platform::Data>(m_storage); }
    platform::Date asDate() const { return std::get<platform::Date>(m_storage); }
    const platform::Array& asArray() const { return std::get<platform::Array>(m_storage); }
    platform::Array& asArray() { return std::get<platform::Array>(m_storage); }
    const platform::Dictionary& asDictionary() const { return std::get<platform::Dictionary>(m_storage); }
    platform::Dictionary& asDictionary() { return std::get<platform::Dictionary>(m_storage); }

    // Lenient conversions the way the original's boolValue / integerValue / doubleValue /
    // stringValue read numbers and strings; anything else gives the fallback.
    bool toBool(bool fallback = false) const;
    std::int64_t toInteger(std::int64_t fallback = 0) const;
    double toReal(double fallback = 0) const;
    std::string toString(std::string fallback = {}) const;

    // Dictionary member, or a null value when absent or when this is no dictionary.
    const Value& operator[](std::string_view key) const;

    bool operator==(const Value&) const = default;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, platform::Data, platform::Date, platform::Array,
        platform::Dictionary>
        m_storage;
};

}
