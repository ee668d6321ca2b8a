#pragma once

// CSJsonWriter: writes Values as JSON text, the counterpart of CSJsonParser. Strings are
// escaped only where JSON requires it (controls, the double quote and the backslash;
// "/" and non-ASCII characters stay as they are). Human-readable output indents two
// spaces per level and separates keys from values with " : ". Dictionary keys are
// written in sorted order, which is also the order Values keep them in.

#include "cloudstore/CSJsonBase.h"

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

class CSJsonWriter : public CSJsonBase {
public:
    // A dictionary or an array; nothing (error 4) for anything else.
    std::optional<std::string> stringWithObject(const platform::Value& value);
    // Any value JSON can hold; nothing (error 1) for data and dates.
    std::optional<std::string> stringWithFragment(const platform::Value& value);

    bool sortKeys() const { return m_sortKeys; }
    void setSortKeys(bool sort) { m_sortKeys = sort; }
    bool humanReadable() const { return m_humanReadable; }
    void setHumanReadable(bool readable) { m_humanReadable = readable; }

private:
    bool appendValue(const platform::Value& value, std::string& out);
    void appendIndent(std::string& out) const;
    static void appendString(const std::string& text, std::string& out);

    bool m_sortKeys { false };
    bool m_humanReadable { false };
};

// The object category: a fresh writer per call, the trace logged on failure.
std::optional<std::string> JSONRepresentation(const platform::Value& value);
std::optional<std::string> JSONFragment(const platform::Value& value);
