/*
 * Converts between query strings and string maps, and compares cloud-store paths without regard to
 * case or Unicode form.
 */
#include "cloudstore/CSCategories.h"

#include "cloudstore/GOURLRequestParameter.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/Text.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

std::map<std::string, std::string> dictionaryWithQueryString(std::string_view query)
{
    std::map<std::string, std::string> params;
    for (const auto& piece : platform::text::components(query, "&")) {
        auto parts = platform::text::components(piece, "=");
        // A pair without "=" has no value and is left out.
        if (parts.size() < 2)
            continue;
        // Only values are unescaped, and keys are kept as written. A value that fails to unescape
        // is kept raw, and a repeated key keeps its last value, so "a=1&a=2" gives a=2.
        auto unescaped = platform::unescape(parts[1]);
        params.insert_or_assign(parts[0], unescaped.value_or(parts[1]));
    }
    return params;
}

std::string urlRepresentation(const std::map<std::string, std::string>& dictionary)
{
    std::string out;
    // The map iterates in key order, so the pairs come out sorted by key whatever order they were
    // added in.
    for (const auto& [key, value] : dictionary) {
        if (!out.empty())
            out += "&";
        out += GOAuthEscape(key) + "=" + GOAuthEscape(value);
    }
    return out;
}

std::string normalizedCloudStorePath(std::string_view path)
{
    // The root compares equal to the empty path.
    if (path == "/")
        return {};
    std::string lowered = platform::text::toLower(path);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // If ICU cannot give its normalizer, the lowercased text alone is returned, so "/Foo" still
    // matches "/foo".
    if (U_FAILURE(status))
        return lowered;
    icu::UnicodeString normalized = nfc->normalize(icu::UnicodeString::fromUTF8(lowered), status);
    if (U_FAILURE(status))
        return lowered;
    std::string out;
    normalized.toUTF8String(out);
    return out;
}

bool isEqualToCloudStorePath(std::string_view path, std::string_view other)
{
    return normalizedCloudStorePath(path) == normalizedCloudStorePath(other);
}
