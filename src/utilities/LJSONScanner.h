#pragma once

// LJSONScanner: the lenient JSON reader's scanner. It accepts a little more than strict
// JSON (a comma before a closing brace or bracket, unknown escapes taken literally,
// numbers read by their longest valid prefix) and reads UTF-8, UTF-16 and UTF-32 input.
//
// Each scan returns true on success. A successful value scan may still yield no value
// (an unknown bare word, or the end of the data); `outValue` is then empty. On failure a
// dictionary, array or string scan moves back to where it began and, when `error` is
// given, fills it in the "LJSONScannerErrorDomain" with the line, character, location
// and a snippet of the input around the failing spot.
//
// Input comes from the network, so nesting is bounded: a dictionary or array deeper than
// maxNestingDepth (counting the outermost) fails as a value of its enclosing construct.

#include "utilities/CDataScanner.h"

#include "platform/foundation/Error.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kLJSONScannerErrorDomain = "LJSONScannerErrorDomain";

class LJSONScanner : public CDataScanner {
public:
    static constexpr int maxNestingDepth = 512;

    static std::unique_ptr<LJSONScanner> scannerWithData(platform::Data data);

    // Detects UTF-32 and UTF-16 (either byte order) from a byte-order mark or else from
    // the first four bytes, and keeps the text as UTF-8 without the mark; undecodable
    // input leaves the scanner without data.
    void setData(platform::Data data) override;

    bool strictEscapeCodes() const { return m_strictEscapeCodes; }

    bool scanJSONObject_error(std::optional<platform::Value>& outValue, platform::Error* error);
    bool scanJSONDictionary_error(platform::Dictionary& outDictionary, platform::Error* error);
    bool scanJSONArray_error(platform::Array& outArray, platform::Error* error);
    bool scanJSONStringConstant_error(std::string& outString, platform::Error* error);
    bool scanJSONNumberConstant_error(double& outNumber, platform::Error* error);

    // Appends the longest run of bytes other than the double quote and the backslash, as
    // text; false when the run is empty.
    bool scanNotQuoteCharactersIntoString(std::string& intoString);

private:
    // The scans themselves. A failing construct records its failure, replacing any that a
    // construct inside it recorded; the public scan that started it all turns the last
    // record into an error once, so a failure deep in a large document locates itself
    // once rather than once per enclosing level.
    //
    // Values are read in place: readValue() fills `out` and says whether there was a value
    // at all; a dictionary or array scan fills `out`, which the caller drops on failure.
    bool scanValue(std::optional<platform::Value>& outValue);
    bool readValue(platform::Value& out, bool& present);
    bool scanDictionary(platform::Dictionary& out);
    bool scanArray(platform::Array& out);
    bool scanString(std::string& outString);
    // The same, as a view of the data or of m_text: valid until the next string is read.
    bool scanStringView(std::string_view& outString);
    bool scanEscapedString(std::string& string, std::size_t quote);
    bool scanNumberValue(double& outNumber);
    bool scanIntegerBeyondDouble(std::int64_t& outNumber);
    bool scanWholeNumber(double& outNumber);
    // The four hex digits of a \u escape at `at`; nothing moves.
    bool unicodeEscapeAt(std::size_t at, std::uint32_t& unit) const;

    bool fail(long code, const char* message);
    bool report(bool succeeded, platform::Error* error);
    platform::Error errorFor(long code, const char* message, std::size_t location) const;

    struct Failure {
        long code;
        const char* message;
        std::size_t location;
    };
    std::optional<Failure> m_failure;
    // The elements of the arrays being read, innermost array's last: each array is built
    // once at its full size instead of growing element by element.
    std::vector<platform::Value> m_elements;
    // The same for the members of the dictionaries being read.
    std::vector<platform::Dictionary::value_type> m_members;
    // Where a string with escapes is put together before it is copied out at its size.
    std::string m_text;
    bool m_strictEscapeCodes { false };
    int m_depth { 0 };
};
