#pragma once

// XML property lists to and from Value: the bundle's lists (halo menus, the information
// dictionary) and the user defaults. Elements: dict, array, string, integer, real,
// true/false, date (ISO 8601 in UTC, "2012-05-01T10:20:30Z") and data (Base64).
//
// Writing refuses what the reader could not give back unchanged: a null value, text that
// is not UTF-8 or holds control characters XML cannot carry. Dates are written to the
// whole second, as the format has no fractions.

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// What went wrong while reading a list, and where.
struct PropertyListParseResult {
    enum class Status {
        Ok,
        Empty, // no document, or a plist element without a value
        MalformedXML, // the text is not well-formed XML
        UnsupportedFormat, // a binary or old-style list
        UnexpectedElement, // an element that is no property-list value where one belongs
        BadValue, // an integer, real, date or data element whose text does not parse
        MissingValue, // a dict key without a value after it
    };

    Status status { Status::Ok };
    std::size_t offset { 0 }; // byte offset into the input (start of the line when only the line is known)
    int line { 0 }; // 1-based; 0 when unknown
    std::string description;

    bool ok() const { return status == Status::Ok; }
    explicit operator bool() const { return ok(); }
};

class PropertyList {
public:
    // Parses `text` into `root`; on failure `root` is left null.
    static PropertyListParseResult parse(std::string_view text, Value& root);
    // Reads a file; a failed read or parse becomes an Error whose description names the file,
    // the line and the problem (kCocoaErrorDomain, code 3840 for parse failures).
    static Result<Value> readFile(std::string_view path);

    // The XML text of a list with `root` as its top value.
    static Result<std::string> serialize(const Value& root);
    // Serializes and writes atomically.
    static Result<void> writeFile(std::string_view path, const Value& root);
};

}
