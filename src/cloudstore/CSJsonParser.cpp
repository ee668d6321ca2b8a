/*
 * Reads JSON by recursive descent, with one cursor, m_c, over the viewed text. fragmentWithString
 * resets the state and calls scanValue, which dispatches on the first byte to the string, array,
 * object, literal and number scanners. Arrays and objects collect their items on shared scratch
 * vectors above a base mark and build the container when the closer comes; on failure they cut the
 * scratch back to that mark. Each failure adds an error, and enclosing scanners may add theirs on
 * the way out, so the last error wraps the whole chain.
 */
#include "cloudstore/CSJsonParser.h"

#include "utilities/JSONStringRun.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <tuple>

using platform::Value;

namespace {

// This is the C locale's whitespace set, so vertical tab and form feed are skipped between tokens
// along with JSON's four.
bool isCWhitespace(unsigned char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

bool isDigit(unsigned char byte)
{
    return byte >= '0' && byte <= '9';
}

void appendCodePoint(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}

std::optional<Value> CSJsonParser::fragmentWithString(std::optional<std::string_view> text)
{
    // Clearing first means the trace afterwards belongs to this call alone.
    clearErrorTrace();
    if (!text) {
        addErrorWithCode_description(12, "Input was 'nil'");
        return std::nullopt;
    }
    // Failures return without leaving their levels, so depth and scratch are reset for every call.
    m_depth = 0;
    m_text = *text;
    m_c = 0;
    m_elements.clear();
    m_members.clear();
    Value value;
    if (!scanValue(value))
        return std::nullopt;
    // Only whitespace may follow the value: "[1] x" reads the array and then fails with error 10.
    skipWhitespace();
    if (!atEnd()) {
        addErrorWithCode_description(10, "Garbage after JSON");
        return std::nullopt;
    }
    return value;
}

std::optional<Value> CSJsonParser::objectWithString(std::optional<std::string_view> text)
{
    auto value = fragmentWithString(text);
    if (!value)
        return std::nullopt;
    // For example, "42" is a valid fragment but is refused here with error 4.
    if (!value->isDictionary() && !value->isArray()) {
        addErrorWithCode_description(4, "Valid fragment, but not JSON");
        return std::nullopt;
    }
    return value;
}

void CSJsonParser::skipWhitespace()
{
    while (!atEnd() && isCWhitespace(peek()))
        ++m_c;
}

bool CSJsonParser::scanValue(Value& out)
{
    skipWhitespace();
    if (atEnd()) {
        addErrorWithCode_description(11, "Unexpected end of string");
        return false;
    }
    unsigned char ch = peek();
    // The first byte is consumed here, so each scanner reads only the rest of its token. A number
    // steps back one byte because its sign or first digit belongs to it.
    ++m_c;
    switch (ch) {
    case '"': {
        std::string_view string;
        if (!scanRestOfString(string))
            return false;
        out = Value(string);
        return true;
    }
    case '[':
        return scanRestOfArray(out);
    case '{':
        return scanRestOfObject(out);
    case 't':
        if (!scanRestOfLiteral("rue", "Expected 'true'"))
            return false;
        out = Value(true);
        return true;
    case 'f':
        if (!scanRestOfLiteral("alse", "Expected 'false'"))
            return false;
        out = Value(false);
        return true;
    case 'n':
        if (!scanRestOfLiteral("ull", "Expected 'null'"))
            return false;
        out = Value(nullptr);
        return true;
    case '+':
        addErrorWithCode_description(2, "Leading + disallowed in number");
        return false;
    default:
        if (ch == '-' || isDigit(ch)) {
            --m_c;
            return scanNumber(out);
        }
        addErrorWithCode_description(3, "Unrecognised leading character");
        return false;
    }
}

bool CSJsonParser::scanRestOfLiteral(std::string_view rest, const char* message)
{
    // Compared byte by byte: a library call costs more than these three or four bytes.
    bool matches = m_text.size() - m_c >= rest.size();
    // For example, "tru" at the end of the text leaves two bytes for "rue", fails the length test
    // and gives error 3.
    for (std::size_t i = 0; matches && i < rest.size(); ++i)
        matches = m_text[m_c + i] == rest[i];
    // The byte after the literal is not checked here: "truex" matches, then fails in the caller as
    // garbage or as a missing separator.
    if (matches) {
        m_c += rest.size();
        return true;
    }
    addErrorWithCode_description(3, message);
    return false;
}

bool CSJsonParser::scanRestOfArray(Value& out)
{
    // The depth check comes first, so a too-deep array fails with error 7 before touching the
    // scratch.
    if (!enterLevel())
        return false;
    // Slots below base belong to arrays still open further out.
    const std::size_t base = m_elements.size();
    auto fail = [&](long code, const char* message) {
        m_elements.resize(base);
        addErrorWithCode_description(code, message);
        return false;
    };
    for (;;) {
        // For example, "[ " passes this test but finds no value after the whitespace, so it fails
        // with 11 from scanValue and then 3.
        if (atEnd())
            return fail(11, "End of input while parsing array");
        skipWhitespace();
        if (peek() == ']') {
            ++m_c;
            // The closer moves this array's elements out of the scratch into one Array and erases
            // their slots, which leaves the enclosing array's elements on top again.
            leaveLevel();
            auto first = m_elements.begin() + std::ptrdiff_t(base);
            out = Value(platform::Array(std::make_move_iterator(first), std::make_move_iterator(m_elements.end())));
            m_elements.erase(first, m_elements.end());
            return true;
        }
        // A nested array adds to the scratch while it is read, so containers are read
        // aside; anything else goes straight into its place.
        if (peek() == '[' || peek() == '{') {
            // A reference into m_elements would dangle if the nested container's own pushes
            // reallocated the vector.
            Value value;
            if (!scanValue(value))
                return fail(3, "Expected value while parsing array");
            m_elements.push_back(std::move(value));
        } else if (!scanValue(m_elements.emplace_back())) {
            return fail(3, "Expected value while parsing array");
        }
        skipWhitespace();
        // For example, "[1,]" fails with 9 here, while "[1" runs out of text and fails with 11 at
        // the loop's top.
        if (peek() == ',') {
            ++m_c;
            skipWhitespace();
            if (peek() == ']')
                return fail(9, "Trailing comma disallowed in array");
        } else if (peek() != ']' && !atEnd()) {
            // Elements are separated by commas: "[1 2]" is not an array of two.
            return fail(3, "Expected value while parsing array");
        }
    }
}

bool CSJsonParser::scanRestOfObject(Value& out)
{
    if (!enterLevel())
        return false;
    // The members are gathered above `base` in the scratch the nested objects share, and
    // the object takes them at once, sorted once; a later member of the same name replaces
    // the earlier one. A failure leaves the scratch as it found it.
    const std::size_t base = m_members.size();
    auto failWith = [&](long code, const std::string& description) {
        m_members.resize(base);
        addErrorWithCode_description(code, description);
        return false;
    };
    // Reused for each member; it may view m_text or m_string.
    std::string_view key;
    for (;;) {
        if (atEnd())
            return failWith(11, "End of input while parsing object");
        skipWhitespace();
        if (peek() == '}') {
            ++m_c;
            leaveLevel();
            const auto first = m_members.begin() + std::ptrdiff_t(base);
            // The erase drops this object's entries, so the enclosing object's members are on top
            // again.
            out = Value(platform::Dictionary::adopt(first, m_members.end()));
            m_members.erase(first, m_members.end());
            return true;
        }
        bool haveKey = false;
        // Keys must be strings: "{a:1}" fails with error 3.
        if (peek() == '"') {
            ++m_c;
            haveKey = scanRestOfString(key);
        }
        if (!haveKey)
            return failWith(3, "Object key string expected");
        skipWhitespace();
        if (peek() != ':')
            return failWith(3, "Expected ':' separating key and value");
        ++m_c;
        // The key may be a view of m_string, which the value may read into: it is made
        // first. A nested object or array adds to the scratch while it is read, so it is read
        // aside; any other value is read in place.
        skipWhitespace();
        if (peek() == '{' || peek() == '[') {
            std::string name(key);
            Value value;
            if (!scanValue(value))
                return failWith(3, platform::format("Object value expected for key: %@", name));
            m_members.emplace_back(std::move(name), std::move(value));
        } else {
            // A scalar never grows m_members, so this reference stays valid while the value is
            // read into it, and the failure message can read the key back from it.
            auto& member = m_members.emplace_back(std::string(key), Value());
            if (!scanValue(member.second))
                return failWith(3, platform::format("Object value expected for key: %@", m_members.back().first));
        }
        skipWhitespace();
        // For example, "{"a":1,}" fails with 9, while "{"a":1" runs out of text and fails with 11
        // at the loop's top.
        if (peek() == ',') {
            ++m_c;
            skipWhitespace();
            if (peek() == '}')
                return failWith(9, "Trailing comma disallowed in object");
        } else if (peek() != '}' && !atEnd()) {
            // Members are separated by commas: "{"a":1 "b":2}" is not an object of two.
            return failWith(3, "Object key string expected");
        }
    }
}

bool CSJsonParser::scanRestOfString(std::string_view& out)
{
    // Most strings hold no escape and are plain ASCII: they are the bytes themselves.
    // Anything else takes the full reading below from the same place, into m_string.
    const std::size_t start = m_c;
    std::uint8_t high = 0;
    // The fast path is taken only when the run ends at a closing quote and `high` stays below
    // 0x80. The view then points into m_text, and m_c moves past the quote.
    const std::size_t end = json::stringRunEnd(reinterpret_cast<const std::uint8_t*>(m_text.data()), start, m_text.size(), true, high);
    if (end < m_text.size() && m_text[end] == '"' && high < 0x80) {
        out = m_text.substr(start, end - start);
        m_c = end + 1;
        return true;
    }
    // Otherwise m_c is still at the string's first byte, so the full reading starts there. The
    // view of m_string lasts until the next string that needs it.
    m_string.clear();
    if (!scanEscapedString(m_string))
        return false;
    out = m_string;
    return true;
}

bool CSJsonParser::scanEscapedString(std::string& string)
{
    for (;;) {
        // Each pass copies a run of plain bytes, then handles the byte that stopped it: a closing
        // quote ends the string, a backslash starts an escape, and anything else is an error.
        std::size_t start = m_c;
        std::uint8_t high = 0;
        m_c = json::stringRunEnd(reinterpret_cast<const std::uint8_t*>(m_text.data()), start, m_text.size(), true, high);
        if (m_c > start) {
            std::string_view run = m_text.substr(start, m_c - start);
            // A run holding a byte of 0x80 or more must be valid UTF-8 as a whole, or the string
            // fails with error 6.
            if (high >= 0x80 && !platform::text::isValidUTF8(run)) {
                addErrorWithCode_description(6, "Broken unicode character");
                return false;
            }
            string.append(run);
        }

        unsigned char byte = peek();
        if (!atEnd() && byte == '"') {
            ++m_c;
            return true;
        }
        if (!atEnd() && byte == '\\') {
            ++m_c;
            unsigned char escape = peek();
            if (atEnd()) {
                addErrorWithCode_description(11, "Unexpected EOF while parsing string");
                return false;
            }
            ++m_c;
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                string.push_back(static_cast<char>(escape));
                break;
            case 'b':
                string.push_back('\b');
                break;
            case 'f':
                string.push_back('\f');
                break;
            case 'n':
                string.push_back('\n');
                break;
            case 'r':
                string.push_back('\r');
                break;
            case 't':
                string.push_back('\t');
                break;
            case 'u':
                // scanUnicodeChar adds its own errors first, so a broken escape leaves several
                // code 6 errors, the last wrapping the rest.
                if (!scanUnicodeChar(string)) {
                    addErrorWithCode_description(6, "Broken unicode character");
                    return false;
                }
                break;
            default:
                addErrorWithCode_description(8, platform::format("Illegal escape sequence '0x%x'", static_cast<unsigned>(escape)));
                return false;
            }
            // An escape that ends the text is reported as end of input (11) rather than as the
            // byte-0 control error below.
            if (atEnd()) {
                addErrorWithCode_description(11, "Unexpected EOF while parsing string");
                return false;
            }
            continue;
        }
        // A raw control byte, or the end of the text (reported as byte 0).
        addErrorWithCode_description(5, platform::format("Unescaped control character '0x%x'", static_cast<unsigned>(atEnd() ? 0 : byte)));
        return false;
    }
}

std::optional<unsigned> CSJsonParser::scanHexQuad()
{
    // For example, "00e9" gives the digits 0, 0, 14 and 9, and the value 0xE9. A fifth hex digit
    // is not read and stays in the string as text.
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned char ch = peek();
        unsigned digit;
        if (!atEnd() && ch >= '0' && ch <= '9')
            digit = ch - '0';
        else if (!atEnd() && ch >= 'a' && ch <= 'f')
            digit = ch - 'a' + 10;
        else if (!atEnd() && ch >= 'A' && ch <= 'F')
            digit = ch - 'A' + 10;
        else {
            addErrorWithCode_description(6, "Missing hex digit in quad");
            return std::nullopt;
        }
        ++m_c;
        value = value * 16 + digit;
    }
    return value;
}

bool CSJsonParser::scanUnicodeChar(std::string& out)
{
    auto high = scanHexQuad();
    if (!high) {
        addErrorWithCode_description(6, "Missing hex quad");
        return false;
    }
    // Anything outside D800 to DFFF is a whole code point of at most three UTF-8 bytes.
    if (*high < 0xD800 || *high >= 0xE000) {
        appendCodePoint(out, *high);
        return true;
    }
    // A quad from DC00 to DFFF may only follow a high surrogate, so one standing first is refused.
    if (*high >= 0xDC00) {
        addErrorWithCode_description(6, "Invalid high character in surrogate pair");
        return false;
    }
    if (m_text.substr(m_c, 2) != "\\u") {
        addErrorWithCode_description(6, "Missing low character in surrogate pair");
        return false;
    }
    m_c += 2;
    auto low = scanHexQuad();
    if (!low) {
        addErrorWithCode_description(6, "Missing hex quad");
        return false;
    }
    if (*low < 0xDC00 || *low > 0xDFFF) {
        addErrorWithCode_description(6, "Invalid low surrogate char");
        return false;
    }
    // For example, D83D and DE00 give 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which is written
    // as four bytes.
    appendCodePoint(out, 0x10000 + (*high - 0xD800) * 0x400 + (*low - 0xDC00));
    return true;
}

bool CSJsonParser::scanNumber(Value& out)
{
    // The grammar is checked first, moving m_c to the number's end; the text from start to m_c is
    // converted afterwards.
    std::size_t start = m_c;
    bool integral = true;
    if (peek() == '-') {
        ++m_c;
        if (atEnd() || !isDigit(peek())) {
            addErrorWithCode_description(2, "No digits after initial minus");
            return false;
        }
    }
    // A leading 0 stands alone: "0.5" and "-0" pass, but "01" is error 2.
    if (peek() == '0') {
        ++m_c;
        if (!atEnd() && isDigit(peek())) {
            addErrorWithCode_description(2, "Leading 0 disallowed in number");
            return false;
        }
    } else {
        while (!atEnd() && isDigit(peek()))
            ++m_c;
    }
    // A fraction or exponent makes the number a real even when its value is whole, so "1.0" and
    // "1e2" both give reals.
    if (!atEnd() && peek() == '.') {
        integral = false;
        ++m_c;
        if (atEnd() || !isDigit(peek())) {
            addErrorWithCode_description(2, "No digits after decimal point");
            return false;
        }
        while (!atEnd() && isDigit(peek()))
            ++m_c;
    }
    if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
        integral = false;
        ++m_c;
        if (!atEnd() && (peek() == '+' || peek() == '-'))
            ++m_c;
        if (atEnd() || !isDigit(peek())) {
            addErrorWithCode_description(2, "No digits after exponent");
            return false;
        }
        while (!atEnd() && isDigit(peek()))
            ++m_c;
    }

    const char* first = m_text.data() + start;
    const char* last = m_text.data() + m_c;
    // For example, "-12" gives the integer -12 and "-0" the integer 0. "9223372036854775808"
    // overflows int64_t, so from_chars fails and the text is read as a real instead.
    if (integral) {
        std::int64_t integer = 0;
        auto [end, ec] = std::from_chars(first, last, integer);
        if (ec == std::errc() && end == last) {
            out = Value(static_cast<long long>(integer));
            return true;
        }
    }
    // Fractions, exponents and whole numbers beyond 64 bits are kept as reals.
    double real = 0;
    auto [end, ec] = std::from_chars(first, last, real);
    // The grammar has already matched, so this fails for values beyond double's range, such as
    // "1e400", which from_chars reports as result_out_of_range.
    if (ec != std::errc() || end != last) {
        addErrorWithCode_description(2, "Failed creating decimal instance");
        return false;
    }
    out = Value(real);
    return true;
}

// A new parser is made per call, so no state is shared. On failure the whole trace is logged as
// "(first, second, ...)".
std::optional<Value> JSONValue(std::optional<std::string_view> text)
{
    CSJsonParser parser;
    auto value = parser.objectWithString(text);
    if (!value)
        platform::log(platform::format("-JSONValue failed. Error trace is: %@", CSJsonBase::describeErrorTrace(parser.errorTrace())));
    return value;
}

std::optional<Value> JSONFragmentValue(std::optional<std::string_view> text)
{
    CSJsonParser parser;
    auto value = parser.fragmentWithString(text);
    if (!value)
        platform::log(
            platform::format("-JSONFragmentValue failed. Error trace is: %@", CSJsonBase::describeErrorTrace(parser.errorTrace())));
    return value;
}
