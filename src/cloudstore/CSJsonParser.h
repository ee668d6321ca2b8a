#pragma once

// CSJsonParser: the cloud store client's own strict JSON reader, a recursive descent over
// the UTF-8 bytes of a text. It builds Values: objects become dictionaries, arrays arrays,
// numbers integers (when the text is a whole number that fits in 64 bits) or reals,
// true and false booleans, null the null value. Every failure leaves a trace of errors
// with a code and a message (see CSJsonBase).
//
// It is strict where JSON is strict (no leading "+" or "0", no trailing commas, no
// unescaped control characters, no garbage after the value) and, as the service's
// answers have always been read, it accepts a missing comma between two array elements
// or two object members. Bytes that are not UTF-8 inside a string are refused.
//
// The system's other JSON reader (utilities' lenient one) is separate on purpose.

#include "cloudstore/CSJsonBase.h"

#include "platform/foundation/Value.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CSJsonParser : public CSJsonBase {
public:
    // A dictionary or an array; nothing on error (code 4 for any other value). No text
    // at all is error 12.
    std::optional<platform::Value> objectWithString(std::optional<std::string_view> text);
    // Any JSON value; nothing on error.
    std::optional<platform::Value> fragmentWithString(std::optional<std::string_view> text);

private:
    bool atEnd() const { return m_c >= m_text.size(); }
    unsigned char peek() const { return atEnd() ? 0 : static_cast<unsigned char>(m_text[m_c]); }
    void skipWhitespace();

    // Each scan reads into `out` in place and answers false on error; the caller then
    // drops whatever `out` holds.
    bool scanValue(platform::Value& out);
    bool scanRestOfArray(platform::Value& out);
    bool scanRestOfObject(platform::Value& out);
    // A view of the text or of m_string: valid until the next string is read.
    bool scanRestOfString(std::string_view& out);
    bool scanEscapedString(std::string& out);
    bool scanNumber(platform::Value& out);
    bool scanRestOfLiteral(std::string_view rest, const char* message);
    bool scanUnicodeChar(std::string& out);
    std::optional<unsigned> scanHexQuad();

    std::string_view m_text;
    std::size_t m_c { 0 };
    // The elements of the arrays being read, innermost array's last: each array is built
    // once at its full size instead of growing element by element.
    std::vector<platform::Value> m_elements;
    // The same for the members of the objects being read.
    std::vector<platform::Dictionary::value_type> m_members;
    // Where a string with escapes or non-ASCII text is put together.
    std::string m_string;
};

// The string category: a fresh parser per call, the trace logged on failure.
std::optional<platform::Value> JSONValue(std::optional<std::string_view> text);
std::optional<platform::Value> JSONFragmentValue(std::optional<std::string_view> text);
