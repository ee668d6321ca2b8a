/*
 * Writes a value through the first test that names a converter. The converter's value goes to
 * writeValue, so it is not tested again, while already-written JSON is appended unchanged.
 */
#include "utilities/CExtensibleJSONDataSerializer.h"

using platform::Error;
using platform::Value;

std::unique_ptr<CExtensibleJSONDataSerializer> CExtensibleJSONDataSerializer::serializer()
{
    return std::make_unique<CExtensibleJSONDataSerializer>();
}

bool CExtensibleJSONDataSerializer::writeObject(std::string& out, const Value& value, Error* error, int depth)
{
    for (const auto& test : m_tests) {
        std::optional<std::string> name = test ? test(value) : std::nullopt;
        if (!name)
            continue;
        auto found = m_convertersByName.find(*name);
        // A name with a missing or empty converter stops the search: later tests are not asked,
        // and the value is written as it is.
        if (found == m_convertersByName.end() || !found->second)
            break;
        Error converterError;
        std::optional<Converted> converted = found->second(value, &converterError);
        if (!converted) {
            // A converter that fails without saying why still leaves a clear error.
            if (converterError.domain().empty())
                return unsupported(error, *name);
            if (error)
                *error = std::move(converterError);
            return false;
        }
        if (const auto* written = std::get_if<CSerializedJSONData>(&*converted)) {
            out.append(written->data().begin(), written->data().end());
            return true;
        }
        return writeValue(out, std::get<Value>(*converted), error, depth);
    }
    return writeValue(out, value, error, depth);
}
