/*
 * Reads and writes XML property lists. parse hands the text to libxml2 without network access or
 * entity substitution. A Reader then walks the resulting tree recursively, turning each element
 * into a Value, and reports the first problem as a status with a line, byte offset and
 * description. serialize goes the other way through writeValue: it appends tab-indented XML and
 * checks strings, keys and dates so that the output can be read back. readFile and writeFile wrap
 * these around FileManager and turn a parse failure into an error in the Cocoa domain.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/FileManager.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>

namespace platform {

namespace {

using Status = PropertyListParseResult::Status;

// Codes used with kCocoaErrorDomain: the first for readFile when parsing fails, the second for
// each refusal in writeValue.
constexpr long kPropertyListReadCorruptError = 3840;
constexpr long kPropertyListWriteInvalidError = 3851;

// --- Base64 -------------------------------------------------------------------------

// Data elements may be broken into lines and indented, and their padding may be left out.
bool decodeBase64(std::string_view text, Data& out)
{
    // Whitespace is dropped and '=' is only counted, so "QUJD\n  RA" collects "QUJDRA" with no
    // padding.
    std::string digits;
    std::size_t padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        // Once an '=' has been seen, any further digit fails, so padding can only come at the end.
        if (padding > 0)
            return false; // data after padding
        digits += c;
    }
    // Valid Base64 never needs more than two pad characters, so "QQ===" fails.
    if (padding > 2)
        return false;
    // A last lone digit holds no whole byte.
    if (digits.size() % 4 == 1)
        digits.pop_back();
    // Refills the padding to a whole group of four whatever was written: "QUI" gets one '=' and
    // "QUJDRA" gets two before base64Decode reads them.
    digits.append((4 - digits.size() % 4) % 4, '=');
    auto bytes = base64Decode(digits);
    if (!bytes)
        return false;
    // Appends to out rather than replacing it; the caller passes a fresh Data.
    out.insert(out.end(), bytes->begin(), bytes->end());
    return true;
}

// --- Dates --------------------------------------------------------------------------

std::string formatDate(Date date)
{
    // floor keeps a negative fractional time in its own second: -0.5 becomes -1, which is
    // 1969-12-31T23:59:59Z, where a cast toward zero would give 0. Fractions of a second are
    // dropped.
    double whole = std::floor(date.secondsSince1970);
    std::time_t seconds = static_cast<std::time_t>(whole);
    std::tm parts {};
    // An empty string is how callers learn that the date cannot be formatted.
    if (!::gmtime_r(&seconds, &parts))
        return {};
    // The form has room for four digits of year; anything else could not be read back.
    if (parts.tm_year < -1900 || parts.tm_year > 9999 - 1900)
        return {};
    char text[64];
    // Fixed-width fields: with the year held to 0 through 9999, the text is always 20 characters,
    // the exact length parseDate demands.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
        parts.tm_min, parts.tm_sec);
    return text;
}

bool parseDate(std::string_view text, Date& out)
{
    // YYYY-MM-DDTHH:MM:SSZ, exactly.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != 'Z')
        return false;
    // Each field must start with a digit, and from_chars must use up its whole width. So "1a"
    // fails on the leftover character, and "+1" or " 1" fails on the first character.
    auto number = [&](std::size_t at, std::size_t length, int& value) {
        // Digits only: no sign.
        if (text[at] < '0' || text[at] > '9')
            return false;
        auto [end, error] = std::from_chars(text.data() + at, text.data() + at + length, value);
        return error == std::errc() && end == text.data() + at + length;
    };
    std::tm parts {};
    int year, month, day, hour, minute, second;
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour) || !number(14, 2, minute)
        || !number(17, 2, second))
        return false;
    // Second 60 is let through for a leap second. No field needs a lower bound of zero, because
    // its digits carry no sign.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return false;
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm reads the fields as UTC, matching the trailing 'Z'.
    out.secondsSince1970 = double(::timegm(&parts));
    return true;
}

// --- Reading ------------------------------------------------------------------------

std::string_view trimmed(std::string_view text)
{
    // Empty or whitespace-only input gives an empty view, which the number parsers then reject.
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The whole of `content` as a number, a leading "+" allowed; false for an empty text or
// anything left over.
template<typename T>
bool parseWholeNumber(std::string_view content, T& number)
{
    const char* begin = content.data();
    const char* end = content.data() + content.size();
    // from_chars takes no leading plus, so it is skipped here; a lone "+" leaves nothing to parse
    // and fails.
    if (!content.empty() && *begin == '+')
        ++begin;
    auto [stop, error] = std::from_chars(begin, end, number);
    // The emptiness test rejects an empty text, and stop == end rejects trailing matter such as
    // "12abc".
    return !content.empty() && error == std::errc() && stop == end;
}

bool isBlank(const xmlChar* text)
{
    // A null text counts as blank.
    for (; text && *text; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n')
            return false;
    }
    return true;
}

// Turns a libxml2 element tree into Values, recursing through value and dictionary, and builds the
// failure results. It keeps the original text only to turn line numbers into byte offsets.
class Reader {
public:
    explicit Reader(std::string_view input) : m_input(input) { }

    PropertyListParseResult fail(Status status, const xmlNode* node, std::string description)
    {
        PropertyListParseResult result;
        result.status = status;
        result.line = node ? static_cast<int>(xmlGetLineNo(node)) : 0;
        // A negative line is clamped to 0, which offsetOfLine maps to offset 0.
        if (result.line < 0)
            result.line = 0;
        // With no column known for a node, the offset points at the start of the node's line.
        result.offset = offsetOfLine(result.line, 0);
        result.description = std::move(description);
        return result;
    }

    std::size_t offsetOfLine(int line, int column) const
    {
        if (line <= 0)
            return 0;
        std::size_t offset = 0;
        for (int current = 1; current < line; ++current) {
            std::size_t newline = m_input.find('\n', offset);
            if (newline == std::string_view::npos)
                return m_input.size();
            offset = newline + 1;
        }
        if (column > 1)
            offset += static_cast<std::size_t>(column - 1);
        return std::min(offset, m_input.size());
    }

    // The element's text, from text and CDATA children only. Entity references other than
    // the predefined ones are refused: expanding them is how a small file becomes a huge one.
    bool textOf(const xmlNode* element, std::string& out, PropertyListParseResult& failure)
    {
        // Text and CDATA pieces are joined in order, so "a<!--x-->b" yields "ab".
        for (const xmlNode* child = element->children; child; child = child->next) {
            switch (child->type) {
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                if (child->content)
                    out += reinterpret_cast<const char*>(child->content);
                break;
            case XML_COMMENT_NODE:
            case XML_PI_NODE:
                break;
            case XML_ENTITY_REF_NODE:
                failure = fail(Status::BadValue, child, "entity references are not supported");
                return false;
            default:
                // Any other child, such as an element in <string><b/></string>, fails.
                failure = fail(Status::UnexpectedElement, child,
                    std::string("unexpected element inside <") + reinterpret_cast<const char*>(element->name) + ">");
                return false;
            }
        }
        return true;
    }

    // The element children of a container; stray text is an error.
    bool elementChildren(const xmlNode* element, std::vector<const xmlNode*>& out, PropertyListParseResult& failure)
    {
        for (const xmlNode* child = element->children; child; child = child->next) {
            if (child->type == XML_ELEMENT_NODE) {
                out.push_back(child);
            } else if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && !isBlank(child->content)) {
                failure = fail(Status::UnexpectedElement, child,
                    std::string("text where an element belongs inside <") + reinterpret_cast<const char*>(element->name) + ">");
                return false;
            } else if (child->type == XML_ENTITY_REF_NODE) {
                failure = fail(Status::BadValue, child, "entity references are not supported");
                return false;
            }
        }
        return true;
    }

    bool value(const xmlNode* node, Value& out, PropertyListParseResult& failure)
    {
        std::string_view name = reinterpret_cast<const char*>(node->name);
        // Elements are matched by name. Containers recurse, <true/> and <false/> must be empty,
        // the five scalar names take their text, and any other name fails.
        if (name == "dict")
            return dictionary(node, out, failure);
        if (name == "array") {
            std::vector<const xmlNode*> children;
            if (!elementChildren(node, children, failure))
                return false;
            Array array;
            array.reserve(children.size());
            for (const xmlNode* child : children) {
                Value item;
                if (!value(child, item, failure))
                    return false;
                array.push_back(std::move(item));
            }
            out = Value(std::move(array));
            return true;
        }
        if (name == "true" || name == "false") {
            std::vector<const xmlNode*> children;
            if (!elementChildren(node, children, failure))
                return false;
            if (!children.empty()) {
                failure = fail(Status::UnexpectedElement, children.front(), "<" + std::string(name) + "> must be empty");
                return false;
            }
            out = Value(name == "true");
            return true;
        }
        std::string text;
        if (name == "string" || name == "integer" || name == "real" || name == "date" || name == "data") {
            if (!textOf(node, text, failure))
                return false;
        } else {
            failure = fail(Status::UnexpectedElement, node, "unknown element <" + std::string(name) + ">");
            return false;
        }
        // String text is kept exactly, whitespace included; the other scalars are trimmed first.
        if (name == "string") {
            out = Value(std::move(text));
            return true;
        }
        std::string_view content = trimmed(text);
        if (name == "integer") {
            // Read as 64 bits, so "9223372036854775808" fails as out of range rather than
            // wrapping.
            std::int64_t number = 0;
            if (!parseWholeNumber(content, number)) {
                failure = fail(Status::BadValue, node, "not an integer: \"" + std::string(content) + "\"");
                return false;
            }
            out = Value(static_cast<long long>(number));
            return true;
        }
        if (name == "real") {
            double number = 0;
            std::string lower;
            for (char c : content)
                lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // The special values are matched without regard to case, which covers the "nan",
            // "+infinity" and "-infinity" that formatReal writes.
            if (lower == "nan") {
                number = std::numeric_limits<double>::quiet_NaN();
            } else if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity") {
                number = std::numeric_limits<double>::infinity();
            } else if (lower == "-inf" || lower == "-infinity") {
                number = -std::numeric_limits<double>::infinity();
            } else if (!parseWholeNumber(content, number)) {
                failure = fail(Status::BadValue, node, "not a real number: \"" + std::string(content) + "\"");
                return false;
            }
            out = Value(number);
            return true;
        }
        if (name == "date") {
            Date date;
            if (!parseDate(content, date)) {
                failure = fail(Status::BadValue, node, "not an ISO 8601 date: \"" + std::string(content) + "\"");
                return false;
            }
            out = Value(date);
            return true;
        }
        Data bytes;
        // Decodes the untrimmed text, since decodeBase64 skips whitespace itself.
        if (!decodeBase64(text, bytes)) {
            failure = fail(Status::BadValue, node, "data is not Base64");
            return false;
        }
        out = Value(std::move(bytes));
        return true;
    }

    bool dictionary(const xmlNode* node, Value& out, PropertyListParseResult& failure)
    {
        std::vector<const xmlNode*> children;
        if (!elementChildren(node, children, failure))
            return false;
        Dictionary dictionary;
        // Children are read in pairs, key then value, so
        // <dict><key>a</key><integer>1</integer></dict> gives {"a": 1}.
        for (std::size_t i = 0; i < children.size(); i += 2) {
            const xmlNode* keyNode = children[i];
            if (std::strcmp(reinterpret_cast<const char*>(keyNode->name), "key") != 0) {
                failure = fail(Status::UnexpectedElement, keyNode,
                    std::string("<") + reinterpret_cast<const char*>(keyNode->name) + "> where a <key> belongs");
                return false;
            }
            std::string key;
            if (!textOf(keyNode, key, failure))
                return false;
            // An odd number of children leaves the last key without a value.
            if (i + 1 >= children.size()) {
                failure = fail(Status::MissingValue, keyNode, "key \"" + key + "\" has no value");
                return false;
            }
            Value item;
            if (!value(children[i + 1], item, failure))
                return false;
            // Stored through operator[], so a repeated key's later value takes the place of the
            // earlier one.
            dictionary[std::move(key)] = std::move(item);
        }
        out = Value(std::move(dictionary));
        return true;
    }

private:
    // A view only: the Reader must not outlive the text handed to parse.
    std::string_view m_input;
};

// Deleters for unique_ptr, so the document and the parser context are freed on every return path.
struct DocumentDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
struct ContextDeleter {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

void initializeLibrary()
{
    // call_once makes concurrent first parses initialize libxml2 a single time.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// --- Writing ------------------------------------------------------------------------

// Checks UTF-8 and escapes for XML text; characters XML 1.0 cannot carry fail.
bool appendEscaped(std::string& out, std::string_view text)
{
    // Walks the text one character at a time. An ASCII byte is escaped or copied, and a byte of
    // 0x80 or above starts a UTF-8 sequence that is decoded and checked before it is copied.
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            // A bare carriage return would be read back as a line feed.
            case '\r':
                out += "&#13;";
                break;
            case '\t':
            case '\n':
                out += static_cast<char>(c);
                break;
            default:
                // XML 1.0 cannot carry other control characters, not even as character references,
                // so the whole value is refused.
                if (c < 0x20)
                    return false;
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // The length comes from the lead byte. A continuation byte (0x80 to 0xBF) in lead position
        // gives 0 and fails, and so does a sequence cut short by the end of the text.
        std::size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 0;
        if (length == 0 || c > 0xf4 || i + length > text.size())
            return false;
        // Keeps the lead byte's payload bits. For "é" (C3 A9): 0xC3 & 0x1F = 0x03, then (0x03 <<
        // 6) | 0x29 = 0xE9.
        std::uint32_t codePoint = c & (0x7f >> length);
        for (std::size_t k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3f);
        }
        static constexpr std::uint32_t minimum[] = { 0, 0, 0x80, 0x800, 0x10000 };
        // Rejects overlong forms (C0 80 decodes to 0, below the minimum 0x80), values above
        // U+10FFFF, surrogates, and U+FFFE and U+FFFF, none of which XML text may hold.
        if (codePoint < minimum[length] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff) || codePoint == 0xfffe
            || codePoint == 0xffff)
            return false;
        // Once valid, the original bytes are copied as they are; non-ASCII characters do not
        // become references.
        out.append(text.substr(i, length));
        i += length;
    }
    return true;
}

std::string formatReal(double number)
{
    if (std::isnan(number))
        return "nan";
    if (std::isinf(number))
        return number > 0 ? "+infinity" : "-infinity";
    char buffer[64];
    // to_chars without a precision writes the shortest text that reads back as the same double, so
    // 0.1 is written as "0.1".
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

Result<void> writeValue(std::string& out, const Value& value, int depth)
{
    // One tab per level. Dictionary keys get one tab more than their dict, the same depth as their
    // values.
    std::string indent(static_cast<std::size_t>(depth), '\t');
    auto invalid = [](std::string what) {
        Dictionary info;
        info[kLocalizedDescriptionKey] = Value("Property list invalid for format: " + what);
        return Error(kCocoaErrorDomain, kPropertyListWriteInvalidError, std::move(info));
    };
    switch (value.kind()) {
    case Value::Kind::Null:
        // Null has no element, so any tree holding a null cannot be serialized.
        return invalid("a null value has no property-list form");
    case Value::Kind::Bool:
        out += indent + (value.asBool() ? "<true/>\n" : "<false/>\n");
        return Ok {};
    case Value::Kind::Integer:
        out += indent + "<integer>" + std::to_string(value.asInteger()) + "</integer>\n";
        return Ok {};
    case Value::Kind::Real:
        out += indent + "<real>" + formatReal(value.asReal()) + "</real>\n";
        return Ok {};
    case Value::Kind::String:
        out += indent + "<string>";
        if (!appendEscaped(out, value.asString()))
            return invalid("a string that is not UTF-8 or holds control characters");
        out += "</string>\n";
        return Ok {};
    case Value::Kind::Data:
        out += indent + "<data>" + base64Encode(value.asData()) + "</data>\n";
        return Ok {};
    case Value::Kind::Date: {
        std::string text = formatDate(value.asDate());
        if (text.empty())
            return invalid("a date out of range");
        out += indent + "<date>" + text + "</date>\n";
        return Ok {};
    }
    case Value::Kind::Array:
        // Empty containers are written in self-closing form.
        if (value.asArray().empty()) {
            out += indent + "<array/>\n";
            return Ok {};
        }
        out += indent + "<array>\n";
        for (const Value& item : value.asArray())
            TRY(writeValue(out, item, depth + 1));
        out += indent + "</array>\n";
        return Ok {};
    case Value::Kind::Dictionary:
        if (value.asDictionary().empty()) {
            out += indent + "<dict/>\n";
            return Ok {};
        }
        out += indent + "<dict>\n";
        for (const auto& [key, item] : value.asDictionary()) {
            out += indent + "\t<key>";
            if (!appendEscaped(out, key))
                return invalid("a key that is not UTF-8 or holds control characters");
            out += "</key>\n";
            TRY(writeValue(out, item, depth + 1));
        }
        out += indent + "</dict>\n";
        return Ok {};
    }
    // Reached only when kind() answers something outside the cases above.
    return invalid("an unknown value");
}

}

PropertyListParseResult PropertyList::parse(std::string_view text, Value& root)
{
    // Reset first, so every failed return leaves root null.
    root = Value();
    Reader reader(text);
    PropertyListParseResult result;
    std::string_view start = trimmed(text);
    if (start.empty()) {
        result.status = Status::Empty;
        result.description = "empty document";
        return result;
    }
    // Binary lists begin with "bplist" and the old text format with '{' or '('. Both are refused
    // before libxml2 sees them.
    if (start.substr(0, 6) == "bplist" || start.front() == '{' || start.front() == '(') {
        result.status = Status::UnsupportedFormat;
        result.description = "only XML property lists are read";
        return result;
    }
    // xmlCtxtReadMemory takes an int length, so a larger text could not be passed to it.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        result.status = Status::MalformedXML;
        result.description = "document too large";
        return result;
    }

    initializeLibrary();
    std::unique_ptr<xmlParserCtxt, ContextDeleter> context(xmlNewParserCtxt());
    if (!context) {
        result.status = Status::MalformedXML;
        result.description = "out of memory";
        return result;
    }
    // No network, no external DTD, no entity substitution, and errors come back to us
    // rather than to stderr.
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    // XML_PARSE_NOCDATA merges CDATA sections into text nodes. Without XML_PARSE_NOENT, any entity
    // reference other than the predefined ones stays a node, which the Reader refuses.
    std::unique_ptr<xmlDoc, DocumentDeleter> document(
        xmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()), nullptr, nullptr, options));
    if (!document) {
        const xmlError* error = xmlCtxtGetLastError(context.get());
        result.status = Status::MalformedXML;
        result.line = error ? error->line : 0;
        // libxml2 reports the column in int2, so the offset points at the error itself rather than
        // at the start of its line.
        result.offset = reader.offsetOfLine(result.line, error ? error->int2 : 0);
        std::string message = error && error->message ? error->message : "malformed XML";
        // The trailing newline of libxml2's message is trimmed so the description fits on one
        // line.
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        result.description = message;
        return result;
    }

    const xmlNode* top = xmlDocGetRootElement(document.get());
    if (!top)
        return reader.fail(Status::Empty, nullptr, "no root element");
    const xmlNode* valueNode = top;
    // A bare value element at the top, such as <dict> with no <plist> around it, is read as the
    // value itself.
    if (std::strcmp(reinterpret_cast<const char*>(top->name), "plist") == 0) {
        std::vector<const xmlNode*> children;
        if (!reader.elementChildren(top, children, result))
            return result;
        if (children.empty())
            return reader.fail(Status::Empty, top, "<plist> holds no value");
        // Reported at the line of the second value.
        if (children.size() > 1)
            return reader.fail(Status::UnexpectedElement, children[1], "<plist> holds more than one value");
        valueNode = children.front();
    }
    Value parsed;
    if (!reader.value(valueNode, parsed, result))
        return result;
    // root is set only after the whole tree has been converted, so a failure deep inside leaves it
    // null.
    root = std::move(parsed);
    return result;
}

Result<Value> PropertyList::readFile(std::string_view path)
{
    // TRY hands a read failure back unchanged.
    std::string text = TRY(FileManager::readText(path));
    Value root;
    PropertyListParseResult parsed = parse(text, root);
    if (!parsed) {
        Dictionary info;
        // The description takes the form "path:line: description", for example "a.plist:3: not an
        // integer: "x"".
        info[kLocalizedDescriptionKey] = Value(std::string(path) + ":" + std::to_string(parsed.line) + ": " + parsed.description);
        return Error(kCocoaErrorDomain, kPropertyListReadCorruptError, std::move(info));
    }
    return root;
}

Result<std::string> PropertyList::serialize(const Value& root)
{
    // The declaration promises UTF-8, which appendEscaped has checked for every string and key.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<plist version=\"1.0\">\n";
    // The top value is written at depth 0, unindented inside <plist>.
    TRY(writeValue(out, root, 0));
    out += "</plist>\n";
    return out;
}

Result<void> PropertyList::writeFile(std::string_view path, const Value& root)
{
    std::string text = TRY(serialize(root));
    // Nothing is written when serialization fails.
    return FileManager::writeText(path, text);
}

}
