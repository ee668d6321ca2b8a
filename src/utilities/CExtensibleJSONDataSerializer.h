#pragma once

// CExtensibleJSONDataSerializer: the JSON serializer with converters for values it could
// not write otherwise (data, dates) or should write differently.
//
// Before a value is written, each of `tests` is asked in turn for the name of its
// converter; the first that names one decides. The converter registered under that name in
// `convertersByName` replaces the value by another value, which is then written without
// being tested again (its elements are), or by already-written JSON, which goes into the
// output as it stands. A name with no converter leaves the value as it is.

#include "utilities/CSerializedJSONData.h"
#include "utilities/LJSONDataSerializer.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class CExtensibleJSONDataSerializer : public LJSONDataSerializer {
public:
    using Converted = std::variant<platform::Value, CSerializedJSONData>;
    // The name of the converter for a value, or nothing.
    using Test = std::function<std::optional<std::string>(const platform::Value&)>;
    // The value to write instead, or nothing (filling the error when one is given) when the
    // value cannot be converted; serializing then fails.
    using Converter = std::function<std::optional<Converted>(const platform::Value&, platform::Error*)>;

    static std::unique_ptr<CExtensibleJSONDataSerializer> serializer();

    std::vector<Test>& tests() { return m_tests; }
    std::map<std::string, Converter>& convertersByName() { return m_convertersByName; }

protected:
    bool writeObject(std::string& out, const platform::Value& value, platform::Error* error, int depth) override;

private:
    std::vector<Test> m_tests;
    std::map<std::string, Converter> m_convertersByName;
};
