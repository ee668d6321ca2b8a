#include "utilities/LJSONScanner.h"

#include "platform/foundation/Encoding.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/Text.h"

#include <algorithm>
#include <initializer_list>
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
    DepthGuard(int& depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    ~DepthGuard() { --m_depth; }
    bool tooDeep() const { return m_depth > LJSONScanner::maxNestingDepth; }

private:
    int& m_depth;
};

// Restores the scan location when a construct fails, whatever way it returns.
class LocationGuard {
public:
    LocationGuard(LJSONScanner& scanner)
        : m_scanner(scanner)
        , m_start(scanner.scanLocation())
    {
    }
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
    return report(scanDictionary(outDictionary), error);
}

bool LJSONScanner::scanJSONArray_error(Array& outArray, Error* error)
{
    m_failure.reset();
    return report(scanArray(outArray), error);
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
    skipWhitespace();
    switch (currentCharacter()) {
    case '{': {
        Dictionary dictionary;
        bool ok = scanDictionary(dictionary);
        if (ok)
            outValue = Value(std::move(dictionary));
        return ok;
    }
    case '[': {
        Array array;
        bool ok = scanArray(array);
        if (ok)
            outValue = Value(std::move(array));
        return ok;
    }
    case '"':
    case '\'': {
        std::string string;
        if (!scanString(string))
            return false;
        outValue = Value(std::move(string));
        return true;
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
        if (!scanNumberValue(number))
            return false;
        outValue = Value(number);
        return true;
    }
    case 't':
        if (scanUTF8String_intoString("true"))
            outValue = Value(true);
        return true;
    case 'f':
        if (scanUTF8String_intoString("false"))
            outValue = Value(false);
        return true;
    case 'n':
        if (scanUTF8String_intoString("null"))
            outValue = Value(nullptr);
        return true;
    default:
        return true;
    }
}

bool LJSONScanner::scanDictionary(Dictionary& outDictionary)
{
    LocationGuard start(*this);
    auto failWith = [&](long code, const char* message) {
        start.reset();
        return fail(code, message);
    };

    DepthGuard depth(m_depth);
    if (depth.tooDeep())
        return false;
    if (!scanCharacter('{'))
        return failWith(-1, "Could not scan dictionary. Dictionary that does not start with '{' character.");

    Dictionary dictionary;
    while (currentCharacter() != '}') {
        skipWhitespace();
        if (currentCharacter() == '}')
            break;
        std::string key;
        if (!scanString(key))
            return failWith(-2, "Could not scan dictionary. Failed to scan a key.");
        skipWhitespace();
        if (!scanCharacter(':'))
            return failWith(-3, "Could not scan dictionary. Key was not terminated with a ':' character.");
        std::optional<Value> value;
        if (!scanValue(value))
            return failWith(-4, "Could not scan dictionary. Failed to scan a value.");
        // A missing value removes the key, as setting nil for a key does.
        if (value)
            dictionary.insert_or_assign(std::move(key), std::move(*value));
        else
            dictionary.erase(key);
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
    outDictionary = std::move(dictionary);
    return true;
}

bool LJSONScanner::scanArray(Array& outArray)
{
    LocationGuard start(*this);
    auto failWith = [&](long code, const char* message) {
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

    Array array;
    while (currentCharacter() != ']') {
        std::optional<Value> value;
        if (!scanValue(value))
            return failWith(-8, "Could not scan array. Could not scan a value.");
        if (!value)
            return failWith(-9, "Could not scan array. Value is NULL.");
        array.push_back(std::move(*value));
        skipWhitespace();
        bool comma = scanCharacter(',');
        skipWhitespace();
        if (!comma && currentCharacter() != ']')
            return failWith(-9, "Could not scan array. Array not terminated by a ']' character.");
    }
    skipWhitespace();
    if (!scanCharacter(']'))
        return failWith(-10, "Could not scan array. Array not terminated by a ']' character.");
    outArray = std::move(array);
    return true;
}

bool LJSONScanner::scanUnicodeEscape(std::uint32_t& unit)
{
    if (length() - scanLocation() < 4)
        return false;
    const std::uint8_t* p = bytes() + scanLocation();
    unit = 0;
    for (int i = 0; i < 4; ++i) {
        int digit = platform::hexDigitValue(p[i]);
        if (digit < 0)
            return false;
        unit = unit << 4 | std::uint32_t(digit);
    }
    setScanLocation(scanLocation() + 4);
    return true;
}

bool LJSONScanner::scanString(std::string& outString)
{
    skipWhitespace();
    LocationGuard start(*this);
    auto failWith = [&](long code, const char* message) {
        start.reset();
        return fail(code, message);
    };

    if (!scanCharacter('"'))
        return failWith(-11, "Could not scan string constant. String not started by a '\"' character.");

    std::string string;
    while (!scanCharacter('"')) {
        if (scanNotQuoteCharactersIntoString(string))
            continue;
        if (!scanCharacter('\\'))
            return failWith(-14, "Could not scan string constant. No terminating double quote character.");
        std::uint8_t escaped = scanCharacter();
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
            if (!scanUnicodeEscape(unit))
                return failWith(-12, "Could not scan string constant. Unicode character could not be decoded.");
            // A high surrogate combines with a low one written right after it; any
            // surrogate left alone becomes U+FFFD so the text stays well-formed.
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                std::size_t afterHigh = scanLocation();
                std::uint32_t low;
                if (scanUTF8String_intoString("\\u") && scanUnicodeEscape(low) && low >= 0xDC00 && low <= 0xDFFF) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                } else {
                    setScanLocation(afterHigh);
                }
            }
            platform::text::appendUTF8(string, unit);
            break;
        }
        case 0:
            // The backslash was the last byte; the loop ends in the missing-quote error.
            if (isAtEnd())
                break;
            [[fallthrough]];
        default:
            if (m_strictEscapeCodes)
                return failWith(-13, "Could not scan string constant. Unknown escape code.");
            if (escaped >= 0x80) {
                // The whole escaped character is taken as itself, not just its first byte.
                setScanLocation(scanLocation() - 1);
                break;
            }
            string += char(escaped);
            break;
        }
    }
    outString = std::move(string);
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
    std::size_t end = begin;
    while (end < length() && p[end] != '"' && p[end] != '\\')
        ++end;
    if (end == begin)
        return false;
    appendBytesAsUTF8(intoString, p + begin, end - begin);
    setScanLocation(end);
    return true;
}
