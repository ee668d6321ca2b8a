/*
 * Forwards each read to the parser and each write to the writer. When a part fails, its error
 * trace is copied into this object and the caller is handed the last error.
 */
#include "cloudstore/CSJSON.h"

void CSJSON::takeTraceOf(const CSJsonBase& part, platform::Error* error)
{
    setErrorTrace(part.errorTrace());
    if (error && !errorTrace().empty())
        *error = errorTrace().back();
}

std::optional<platform::Value> CSJSON::objectWithString_allowScalar_error(
    std::optional<std::string_view> text, bool allowScalar, platform::Error* error)
{
    // On success this object's own trace is left as it was; only a failure replaces it.
    auto value = allowScalar ? m_parser.fragmentWithString(text) : m_parser.objectWithString(text);
    if (!value)
        takeTraceOf(m_parser, error);
    return value;
}

std::optional<std::string> CSJSON::stringWithObject_allowScalar_error(
    const platform::Value& value, bool allowScalar, platform::Error* error)
{
    auto text = allowScalar ? m_writer.stringWithFragment(value) : m_writer.stringWithObject(value);
    if (!text)
        takeTraceOf(m_writer, error);
    return text;
}
