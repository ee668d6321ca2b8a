#include "utilities/LJSONScanner.h"

#include "utilities/JSONStringRun.h"

#include "platform/foundation/Encoding.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/Text.h"

#include <algorithm>
#include <initializer_list>
#include <tuple>
#include <utility>

using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Error;
using platform::Value;

namespace {

using platform::StringEncoding;

// A byte-order mark names the encoding outright; it is not part of the text.
std::optional<std::pair<StringEncoding, std::size_t>> byteOrderMark(const Data& data)
{
    auto startsWith = [&](std::initializer_list<std::uint8_t> mark) {
        return data.size() >= mark.size() && std::equal(mark.begin(), mark.end(), data.begin());
    };
    if (startsWith({ 0x00, 0x00, 0xFE, 0xFF }))
        return std::pair { StringEncoding::UTF32BigEndian, std::size_t(4) };
    if (startsWith({ 0xFF, 0xFE, 0x00, 0x00 }))
        return std::pair { StringEncoding::UTF32LittleEndian, std::size_t(4) };
    if (startsWith({ 0xEF, 0xBB, 0xBF }))
        return std::pair { StringEncoding::UTF8, std::size_t(3) };
    if (startsWith({ 0xFE, 0xFF }))
        return std::pair { StringEncoding::UTF16BigEndian, std::size_t(2) };
    if (startsWith({ 0xFF, 0xFE }))
        return std::pair { StringEncoding::UTF16LittleEndian, std::size_t(2) };
    return std::nullopt;
}

// Without a mark, the encoding rule of RFC 4627, section 3: the pattern of zero bytes
// among the first four tells UTF-32 and UTF-16 of either byte order from UTF-8.
StringEncoding detectEncoding(const Data& data)
{
    if (data.size() < 4)
        return StringEncoding::UTF8;
    bool z0 = data[0] == 0, z1 = data[1] == 0, z2 = data[2] == 0, z3 = data[3] == 0;
    if (z0 && z1 && z2 && !z3)
        return StringEncoding::UTF32BigEndian;
    if (z0 && !z1 && z2 && !z3)
        return StringEncoding::UTF16BigEndian;
    if (!z0 && z1 && z2 && z3)
        return StringEncoding::UTF32LittleEndian;
    if (!z0 && z1 && !z2 && z3)
        return StringEncoding::UTF16LittleEndian;
    return StringEncoding::UTF8;
}

bool isContinuationByte(std::uint8_t c)
{
    return (c & 0xC0) == 0x80;
}

// Counts the dictionaries and arrays being read; a construct past the bound fails at
// once, and its enclosing construct then reports the failure as its own.
class DepthGuard {
public:
    DepthGuard(int& depth) : m_depth(depth) { ++m_depth; }
    ~DepthGuard() { --m_depth; }
    bool tooDeep() const { return m_depth > LJSONScanner::maxNestingDepth; }

private:
    int& m_depth;
};

// Restores the scan location when a construct fails, whatever way it returns.
class LocationGuard {
public:
    LocationGuard(LJSONScanner& scanner) : m_scanner(scanner), m_start(scanner.scanLocation()) { }
    void reset() { m_scanner.setScanLocation(m_start); }

private:
    LJSONScanner& m_scanner;
    std::size_t m_start;
};

}

std::unique_ptr<LJSONScanner> LJSONScanner::scannerWithData(Data data)
{
    auto scanner = std::make_unique<LJSONScanner>();
    scanner->setData(std::move(data));
    return scanner;
}

void LJSONScanner::setData(Data data)
{
    StringEncoding encoding;
    if (auto mark = byteOrderMark(data)) {
        encoding = mark->first;
        data.erase(data.begin(), data.begin() + std::ptrdiff_t(mark->second));
    } else {
        encoding = detectEncoding(data);
    }
    if (encoding == StringEncoding::UTF8) {
        CDataScanner::setData(std::move(data));
        return;
    }
    auto decoded = platform::encoding::decode(data, encoding);
    CDataScanner::setData(decoded.ok() ? Data(decoded->begin(), decoded->end()) : Data {});
}

Error LJSONScanner::errorFor(long code, const char* message, std::size_t location) const
{
    const std::uint8_t* p = bytes();
    Position position = positionOf(location);

    // Up to 20 bytes on each side, moved inwards so that no character is cut in two.
    std::size_t before = location >= 20 ? location - 20 : 0;
    while (before < location && isContinuationByte(p[before]))
        ++before;
    std::size_t after = std::min(length(), location + 20);
    if (after < length()) {
        while (after > location && isContinuationByte(p[after]))
            --after;
    }
    std::string snippet;
    appendBytesAsUTF8(snippet, p + before, location - before);
    snippet += "!HERE>!";
    appendBytesAsUTF8(snippet, p + location, after - location);

    Dictionary info;
    info[platform::kLocalizedDescriptionKey] = Value(message);
    info["line"] = Value(position.line);
    info["character"] = Value(position.character);
    info["location"] = Value(long(location));
    info["snippet"] = Value(std::move(snippet));
    return Error(kLJSONScannerErrorDomain, code, std::move(info));
}

bool LJSONScanner::fail(long code, const char* message)
{
    m_failure = Failure { code, message, scanLocation() };
    return false;
}

bool LJSONScanner::report(bool succeeded, Error* error)
{
    if (!succeeded && error && m_failure)
        *error = errorFor(m_failure->code, m_failure->message, m_failure->location);
    m_failure.reset();
    return succeeded;
}

bool LJSONScanner::scanJSONObject_error(std::optional<Value>& outValue, Error* error)
{
    m_failure.reset();
    return report(scanValue(outValue), error);
}

bool LJSONScanner::scanJSONDictionary_error(Dictionary& outDictionary, Error* error)
{
    m_failure.reset();
    Dictionary dictionary;
    bool ok = scanDictionary(dictionary);
    if (ok)
        outDictionary = std::move(dictionary);
    return report(ok, error);
}

bool LJSONScanner::scanJSONArray_error(Array& outArray, Error* error)
{
    m_failure.reset();
    Array array;
    bool ok = scanArray(array);
    if (ok)
        outArray = std::move(array);
    return report(ok, error);
}

bool LJSONScanner::scanJSONStringConstant_error(std::string& outString, Error* error)
{
    m_failure.reset();
    return report(scanString(outString), error);
}

bool LJSONScanner::scanJSONNumberConstant_error(double& outNumber, Error* error)
{
    m_failure.reset();
    return report(scanNumberValue(outNumber), error);
}

bool LJSONScanner::scanValue(std::optional<Value>& outValue)
{
    outValue.reset();
    Value value;
    bool present = false;
    if (!readValue(value, present))
        return false;
    if (present)
        outValue = std::move(value);
    return true;
}

bool LJSONScanner::readValue(Value& out, bool& present)
{
    present = false;
    skipWhitespace();
    switch (currentCharacter()) {
    case '{':
        out = Value(Dictionary());
        return present = scanDictionary(out.asDictionary());
    case '[':
        out = Value(Array());
        return present = scanArray(out.asArray());
    case '"':
    case '\'': {
        std::string_view string;
        if (!scanStringView(string))
            return false;
        out = Value(string);
        return present = true;
    }
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
        double number = 0;
        std::int64_t beyondDouble = 0;
        if (scanWholeNumber(number))
            out = Value(number);
        else if (scanIntegerBeyondDouble(beyondDouble))
            out = Value(beyondDouble);
        else if (scanNumberValue(number))
            out = Value(number);
        else
            return false;
        return present = true;
    }
    case 't':
        if (scanUTF8String_intoString("true")) {
            out = Value(true);
            present = true;
        }
        return true;
    case 'f':
        if (scanUTF8String_intoString("false")) {
            out = Value(false);
            present = true;
        }
        return true;
    case 'n':
        if (scanUTF8String_intoString("null")) {
            out = Value(nullptr);
            present = true;
        }
        return true;
    default:
        return true;
    }
}

bool LJSONScanner::scanDictionary(Dictionary& dictionary)
{
    LocationGuard start(*this);
    const std::size_t base = m_members.size();
    auto failWith = [&](long code, const char* message) {
        m_members.resize(base);
        start.reset();
        return fail(code, message);
    };

    DepthGuard depth(m_depth);
    if (depth.tooDeep())
        return false;
    if (!scanCharacter('{'))
        return failWith(-1, "Could not scan dictionary. Dictionary that does not start with '{' character.");

    // The members are gathered above `base` in the scratch the nested dictionaries share,
    // and the dictionary takes them at once, sorted once. A later value for the same key
    // replaces an earlier one, and a missing value removes the key, as setting nil for a
    // key does.
    std::string_view key;
    while (currentCharacter() != '}') {
        skipWhitespace();
        if (currentCharacter() == '}')
            break;
        if (!scanStringView(key))
            return failWith(-2, "Could not scan dictionary. Failed to scan a key.");
        skipWhitespace();
        if (!scanCharacter(':'))
            return failWith(-3, "Could not scan dictionary. Key was not terminated with a ':' character.");
        // The key may be a view of the scratch text the value reads into: it is made first.
        // A nested dictionary or array adds to the scratch while it is read, so it is read
        // aside; any other value is read in place.
        skipWhitespace();
        bool present = false;
        // A key whose value is absent takes out any earlier member of the same name.
        const auto forget = [&](const std::string& name) {
            const auto first = m_members.begin() + std::ptrdiff_t(base);
            m_members.erase(
                std::remove_if(first, m_members.end(), [&](const auto& member) { return member.first == name; }), m_members.end());
        };
        if (currentCharacter() == '{' || currentCharacter() == '[') {
            std::string name(key);
            Value value;
            if (!readValue(value, present))
                return failWith(-4, "Could not scan dictionary. Failed to scan a value.");
            if (present)
                m_members.emplace_back(std::move(name), std::move(value));
            else
                forget(name);
        } else {
            auto& member = m_members.emplace_back(std::string(key), Value());
            if (!readValue(member.second, present))
                return failWith(-4, "Could not scan dictionary. Failed to scan a value.");
            if (!present) {
                const std::string name = std::move(m_members.back().first);
                m_members.pop_back();
                forget(name);
            }
        }
        skipWhitespace();
        if (!scanCharacter(',')) {
            if (currentCharacter() != '}')
                return failWith(-5, "Could not scan dictionary. Key value pairs not delimited with a ',' character.");
            break;
        }
        skipWhitespace();
        if (currentCharacter() == '}')
            break;
    }
    if (!scanCharacter('}'))
        return failWith(-6, "Could not scan dictionary. Dictionary not terminated by a '}' character.");
    const auto first = m_members.begin() + std::ptrdiff_t(base);
    dictionary = Dictionary::adopt(first, m_members.end());
    m_members.erase(first, m_members.end());
    return true;
}

bool LJSONScanner::scanArray(Array& array)
{
    LocationGuard start(*this);
    const std::size_t base = m_elements.size();
    auto failWith = [&](long code, const char* message) {
        m_elements.resize(base);
        start.reset();
        return fail(code, message);
    };

    // The message names the wrong bracket; it is kept as callers have always seen it.
    DepthGuard depth(m_depth);
    if (depth.tooDeep())
        return false;
    if (!scanCharacter('['))
        return failWith(-7, "Could not scan array. Array not started by a '{' character.");
    skipWhitespace();

    while (currentCharacter() != ']') {
        bool present = false;
        const std::uint8_t first = currentCharacter();
        if (first == '[' || first == '{') {
            // A nested array adds to the scratch while it is read, so it is read aside.
            Value value;
            if (!readValue(value, present))
                return failWith(-8, "Could not scan array. Could not scan a value.");
            m_elements.push_back(std::move(value));
        } else {
            if (!readValue(m_elements.emplace_back(), present))
                return failWith(-8, "Could not scan array. Could not scan a value.");
            if (!present)
                return failWith(-9, "Could not scan array. Value is NULL.");
        }
        skipWhitespace();
        bool comma = scanCharacter(',');
        skipWhitespace();
        if (!comma && currentCharacter() != ']')
            return failWith(-9, "Could not scan array. Array not terminated by a ']' character.");
    }
    skipWhitespace();
    if (!scanCharacter(']'))
        return failWith(-10, "Could not scan array. Array not terminated by a ']' character.");
    auto first = m_elements.begin() + std::ptrdiff_t(base);
    array.assign(std::make_move_iterator(first), std::make_move_iterator(m_elements.end()));
    m_elements.erase(first, m_elements.end());
    return true;
}

bool LJSONScanner::unicodeEscapeAt(std::size_t at, std::uint32_t& unit) const
{
    if (at > length() || length() - at < 4)
        return false;
    const std::uint8_t* p = bytes() + at;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
        int digit = platform::hexDigitValue(p[i]);
        if (digit < 0)
            return false;
        unit = unit << 4 | std::uint32_t(digit);
    }
    return true;
}

bool LJSONScanner::scanString(std::string& outString)
{
    std::string_view string;
    if (!scanStringView(string))
        return false;
    outString.assign(string);
    return true;
}

bool LJSONScanner::scanStringView(std::string_view& outString)
{
    skipWhitespace();
    if (!scanCharacter('"'))
        return fail(-11, "Could not scan string constant. String not started by a '\"' character.");
    // Most strings hold no escape and are plain ASCII: they are the bytes themselves.
    const std::uint8_t* p = bytes();
    const std::size_t begin = scanLocation();
    std::uint8_t high = 0;
    const std::size_t end = json::stringRunEnd(p, begin, length(), false, high);
    if (end < length() && p[end] == '"') {
        if (high < 0x80) {
            outString = std::string_view(reinterpret_cast<const char*>(p + begin), end - begin);
        } else {
            m_text.clear();
            appendBytesAsUTF8(m_text, p + begin, end - begin);
            outString = m_text;
        }
        setScanLocation(end + 1);
        return true;
    }
    m_text.clear();
    if (!scanEscapedString(m_text, begin - 1))
        return false;
    outString = m_text;
    return true;
}

// The rest of a string that holds escapes (or is not closed), from just after its opening
// quote; a failure moves back to the quote at `quote` and is recorded there.
bool LJSONScanner::scanEscapedString(std::string& string, std::size_t quote)
{
    auto failWith = [&](long code, const char* message) {
        setScanLocation(quote);
        return fail(code, message);
    };
    const std::uint8_t* p = bytes();
    const std::size_t n = length();
    std::size_t at = scanLocation();
    for (;;) {
        if (at < n && p[at] == '"')
            break;
        std::uint8_t high = 0;
        const std::size_t end = json::stringRunEnd(p, at, n, false, high);
        if (end > at) {
            if (high < 0x80)
                string.append(reinterpret_cast<const char*>(p + at), end - at);
            else
                appendBytesAsUTF8(string, p + at, end - at);
            at = end;
            continue;
        }
        if (at >= n)
            return failWith(-14, "Could not scan string constant. No terminating double quote character.");
        // A backslash; the byte after it (0 at the end) says what it stands for.
        ++at;
        const std::uint8_t escaped = at < n ? p[at++] : 0;
        switch (escaped) {
        case '"':
        case '\\':
        case '/':
            string += char(escaped);
            break;
        case 'b':
            string += '\b';
            break;
        case 'f':
            string += '\f';
            break;
        case 'n':
            string += '\n';
            break;
        case 'r':
            string += '\r';
            break;
        case 't':
            string += '\t';
            break;
        case 'u': {
            std::uint32_t unit;
            if (!unicodeEscapeAt(at, unit))
                return failWith(-12, "Could not scan string constant. Unicode character could not be decoded.");
            at += 4;
            // A high surrogate combines with a low one written right after it; any
            // surrogate left alone becomes U+FFFD so the text stays well-formed.
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                std::uint32_t low;
                if (n - at >= 2 && p[at] == '\\' && p[at + 1] == 'u' && unicodeEscapeAt(at + 2, low) && low >= 0xDC00 && low <= 0xDFFF) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    at += 6;
                }
            }
            platform::text::appendUTF8(string, unit);
            break;
        }
        case 0:
            // The backslash was the last byte; the loop ends in the missing-quote error.
            if (at >= n)
                break;
            [[fallthrough]];
        default:
            if (m_strictEscapeCodes)
                return failWith(-13, "Could not scan string constant. Unknown escape code.");
            if (escaped >= 0x80) {
                // The whole escaped character is taken as itself, not just its first byte.
                --at;
                break;
            }
            string += char(escaped);
            break;
        }
    }
    setScanLocation(at + 1);
    return true;
}

// A whole number of at most 15 digits, optionally negative, that ends the run of number
// bytes: the common case, read without a conversion call (it is exact as a double). False,
// without a move, for anything else.
bool LJSONScanner::scanWholeNumber(double& outNumber)
{
    const std::uint8_t* p = bytes();
    const std::size_t n = length();
    std::size_t at = scanLocation();
    const bool negative = at < n && p[at] == '-';
    const std::size_t first = at + negative;
    std::uint64_t value = 0;
    for (at = first; at < n && at - first < 16 && p[at] >= '0' && p[at] <= '9'; ++at)
        value = value * 10 + (p[at] - '0');
    const std::size_t digits = at - first;
    if (digits == 0 || digits > 15)
        return false;
    if (at < n) {
        const std::uint8_t next = p[at];
        if ((next >= '0' && next <= '9') || next == '.' || next == 'e' || next == 'E' || next == '-')
            return false;
    }
    outNumber = negative ? -double(value) : double(value);
    setScanLocation(at);
    return true;
}

// A whole number too large to be exact as a double (beyond 2^53) that a 64-bit integer
// holds: kept as that integer, so identifiers survive the round trip. False, without a
// move, for anything else.
bool LJSONScanner::scanIntegerBeyondDouble(std::int64_t& outNumber)
{
    const std::uint8_t* p = bytes();
    const std::size_t n = length();
    std::size_t at = scanLocation();
    const bool negative = at < n && p[at] == '-';
    const std::size_t first = at + negative;
    std::uint64_t value = 0;
    constexpr std::uint64_t kLimit = std::uint64_t(1) << 63;
    for (at = first; at < n && p[at] >= '0' && p[at] <= '9'; ++at) {
        const unsigned digit = p[at] - '0';
        if (value > (kLimit - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    if (at == first || (!negative && value == kLimit) || value <= (std::uint64_t(1) << 53))
        return false;
    if (at < n && (p[at] == '.' || p[at] == 'e' || p[at] == 'E'))
        return false;
    outNumber = negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
    setScanLocation(at);
    return true;
}

bool LJSONScanner::scanNumberValue(double& outNumber)
{
    if (scanNumber(outNumber))
        return true;
    return fail(-14, "Could not scan number constant.");
}

bool LJSONScanner::scanNotQuoteCharactersIntoString(std::string& intoString)
{
    std::size_t begin = scanLocation();
    const std::uint8_t* p = bytes();
    std::uint8_t high = 0;
    std::size_t end = json::stringRunEnd(p, begin, length(), false, high);
    if (end == begin)
        return false;
    appendBytesAsUTF8(intoString, p + begin, end - begin);
    setScanLocation(end);
    return true;
}
