#pragma once

// CSJSON: one parser and one writer behind one object. Its own error trace is a copy of
// the trace of whichever part failed last, and a caller that asks for the error gets that
// trace's last error (which wraps the ones before it). The nesting limit read is the
// parser's; setting it sets both.

#include "cloudstore/CSJsonParser.h"
#include "cloudstore/CSJsonWriter.h"

class CSJSON : public CSJsonBase {
public:
    std::optional<platform::Value> objectWithString(std::optional<std::string_view> text) { return objectWithString_error(text, nullptr); }
    std::optional<platform::Value> objectWithString_error(std::optional<std::string_view> text, platform::Error* error)
    {
        return objectWithString_allowScalar_error(text, false, error);
    }
    std::optional<platform::Value> fragmentWithString_error(std::optional<std::string_view> text, platform::Error* error)
    {
        return objectWithString_allowScalar_error(text, true, error);
    }
    std::optional<platform::Value> objectWithString_allowScalar_error(
        std::optional<std::string_view> text, bool allowScalar, platform::Error* error);

    std::optional<std::string> stringWithObject(const platform::Value& value) { return stringWithObject_error(value, nullptr); }
    std::optional<std::string> stringWithObject_error(const platform::Value& value, platform::Error* error)
    {
        return stringWithObject_allowScalar_error(value, false, error);
    }
    std::optional<std::string> stringWithFragment_error(const platform::Value& value, platform::Error* error)
    {
        return stringWithObject_allowScalar_error(value, true, error);
    }
    std::optional<std::string> stringWithObject_allowScalar_error(const platform::Value& value, bool allowScalar, platform::Error* error);

    bool sortKeys() const { return m_writer.sortKeys(); }
    void setSortKeys(bool sort) { m_writer.setSortKeys(sort); }
    bool humanReadable() const { return m_writer.humanReadable(); }
    void setHumanReadable(bool readable) { m_writer.setHumanReadable(readable); }
    std::uint32_t maxDepth() const { return m_parser.maxDepth(); }
    void setMaxDepth(std::uint32_t depth)
    {
        m_parser.setMaxDepth(depth);
        m_writer.setMaxDepth(depth);
    }

private:
    void takeTraceOf(const CSJsonBase& part, platform::Error* error);

    CSJsonParser m_parser;
    CSJsonWriter m_writer;
};
