/*
 * Writes a Value as JSON in one recursive pass, appendValue, which switches on the value's kind
 * and appends to a single output string. Each container goes one level deeper and may fail with
 * error 7. Each failure adds to the trace, and a failing dictionary member adds a second error
 * naming its key.
 */
#include "cloudstore/CSJsonWriter.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "utilities/JSONStringWriter.h"

#include <charconv>
#include <cmath>

using platform::Value;

std::optional<std::string> CSJsonWriter::stringWithObject(const Value& value)
{
    if (value.isDictionary() || value.isArray())
        return stringWithFragment(value);
    // A bare string or number is refused here with error 4. The trace is cleared here because
    // stringWithFragment, which clears it otherwise, is never reached.
    clearErrorTrace();
    addErrorWithCode_description(4, "Not valid type for JSON");
    return std::nullopt;
}

std::optional<std::string> CSJsonWriter::stringWithFragment(const Value& value)
{
    clearErrorTrace();
    // Depth restarts at zero because a failed call returns without leaving the levels it entered.
    m_depth = 0;
    std::string out;
    out.reserve(128);
    if (!appendValue(value, out))
        return std::nullopt;
    return out;
}

void CSJsonWriter::appendIndent(std::string& out) const
{
    out.push_back('\n');
    // For example, at depth 2 this appends a newline and four spaces.
    out.append(2 * m_depth, ' ');
}

void CSJsonWriter::appendString(const std::string& text, std::string& out)
{
    json::appendString(out, text);
}

bool CSJsonWriter::appendValue(const Value& value, std::string& out)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        out += "null";
        return true;
    case Value::Kind::Bool:
        out += value.asBool() ? "true" : "false";
        return true;
    case Value::Kind::Integer:
        out += std::to_string(value.asInteger());
        return true;
    case Value::Kind::Real: {
        char buffer[32];
        // to_chars writes the shortest text that reads back the same, so 1.0 becomes "1", which
        // CSJsonParser reads back as an integer.
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value.asReal());
        // JSON has no text for infinities and NaN.
        if (ec != std::errc() || !std::isfinite(value.asReal())) {
            addErrorWithCode_description(1, "JSON serialisation not supported for NSDecimalNumber");
            return false;
        }
        out.append(buffer, end);
        return true;
    }
    case Value::Kind::String:
        appendString(value.asString(), out);
        return true;
    case Value::Kind::Array: {
        if (!enterLevel())
            return false;
        out.push_back('[');
        bool first = true;
        for (const auto& element : value.asArray()) {
            if (!first)
                out.push_back(',');
            first = false;
            if (m_humanReadable)
                appendIndent(out);
            if (!appendValue(element, out))
                return false;
        }
        // In human-readable form, [1] comes out as "[", then "\n  1", then "\n]" after leaving the
        // level; an empty array stays "[]".
        leaveLevel();
        if (m_humanReadable && !value.asArray().empty())
            appendIndent(out);
        out.push_back(']');
        return true;
    }
    case Value::Kind::Dictionary: {
        if (!enterLevel())
            return false;
        out.push_back('{');
        bool first = true;
        // Dictionaries keep their keys sorted, so sorted and unsorted output agree.
        for (const auto& [key, member] : value.asDictionary()) {
            if (!first)
                out.push_back(',');
            first = false;
            if (m_humanReadable)
                appendIndent(out);
            appendString(key, out);
            out += m_humanReadable ? " : " : ":";
            if (!appendValue(member, out)) {
                // The member's own error comes first in the trace; this one, naming the key, wraps
                // it.
                addErrorWithCode_description(1, platform::format("Unsupported value for key %@ in object", key));
                return false;
            }
        }
        leaveLevel();
        if (m_humanReadable && !value.asDictionary().empty())
            appendIndent(out);
        out.push_back('}');
        return true;
    }
    case Value::Kind::Data:
        addErrorWithCode_description(1, "JSON serialisation not supported for NSData");
        return false;
    case Value::Kind::Date:
        addErrorWithCode_description(1, "JSON serialisation not supported for NSDate");
        return false;
    }
    // Any kind not handled above fails without adding an error.
    return false;
}

// A new writer is made per call, and the whole trace is logged when it fails.
std::optional<std::string> JSONRepresentation(const Value& value)
{
    CSJsonWriter writer;
    auto text = writer.stringWithObject(value);
    if (!text)
        platform::log(
            platform::format("-JSONRepresentation failed. Error trace is: %@", CSJsonBase::describeErrorTrace(writer.errorTrace())));
    return text;
}

std::optional<std::string> JSONFragment(const Value& value)
{
    CSJsonWriter writer;
    auto text = writer.stringWithFragment(value);
    if (!text)
        platform::log(platform::format("-JSONFragment failed. Error trace is: %@", CSJsonBase::describeErrorTrace(writer.errorTrace())));
    return text;
}
