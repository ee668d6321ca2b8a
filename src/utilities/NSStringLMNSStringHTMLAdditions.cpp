/*
 * Escapes text by decoding it code point by code point and looking each one up in a sorted entity
 * table, and unescapes it by scanning backwards for "&...;" references. Both directions use the
 * tables of HTMLEntityTables.h. Escaping binary-searches the given table by code unit, while
 * unescaping compares whole names against the full table in order and parses numeric references
 * itself.
 */
#include "utilities/NSStringLMNSStringHTMLAdditions.h"

#include "platform/foundation/Text.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

const HTMLEscapeMap* findByCodeUnit(std::span<const HTMLEscapeMap> table, char32_t codePoint)
{
    // Code points above the basic plane are never looked up; the search needs the table sorted by
    // uchar in ascending order.
    if (codePoint > 0xFFFF)
        return nullptr;
    auto it = std::lower_bound(
        table.begin(), table.end(), codePoint, [](const HTMLEscapeMap& entry, char32_t unit) { return entry.uchar < unit; });
    return it != table.end() && it->uchar == codePoint ? &*it : nullptr;
}

// The character a reference such as "&amp;", "&#38;" or "&#x26;" stands for, or nothing.
std::optional<char32_t> resolveReference(std::string_view escape)
{
    if (escape.size() > 2 && escape[1] == '#') {
        // The escape keeps its "&" and ";", so the digits lie between "&#" and ";": "&#x26;"
        // leaves "x26", then "26" in base 16, which is 38, the ampersand.
        std::string_view digits = escape.substr(2, escape.size() - 3);
        int base = 10;
        if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
            digits.remove_prefix(1);
            base = 16;
        }
        unsigned value = 0;
        auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
        // Empty digits, a non-digit, or a number too large for unsigned all leave the reference as
        // text.
        if (digits.empty() || status != std::errc() || end != digits.data() + digits.size())
            return std::nullopt;
        // Zero and values from 0xFFFF up are refused, so only 1 to 65534 decode.
        if (value == 0 || value >= 0xFFFF)
            return std::nullopt;
        // Half a surrogate pair is no character on its own.
        if (value >= 0xD800 && value <= 0xDFFF)
            return platform::text::kReplacementCharacter;
        return char32_t(value);
    }
    // Names are compared whole, "&" and ";" included, in one linear pass over the table.
    for (const auto& entry : htmlFullEntityTable()) {
        if (escape == entry.escapeSequence)
            return char32_t(entry.uchar);
    }
    return std::nullopt;
}

}

std::string NSStringLMNSStringHTMLAdditions::lmx_stringByEscapingHTMLUsingTable_ofSize_escapingUnicode(
    std::string_view text, std::span<const HTMLEscapeMap> table, EscapeUnicode escapeUnicode)
{
    if (text.empty())
        return std::string(text);
    std::string result;
    result.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t start = offset;
        char32_t codePoint = platform::text::decodeNext(text, offset);
        if (auto* entry = findByCodeUnit(table, codePoint)) {
            result += entry->escapeSequence;
        } else if (escapeUnicode == EscapeUnicode::Yes && codePoint >= 128) {
            result += "&#" + std::to_string(unsigned(codePoint)) + ";";
        } else if (codePoint == platform::text::kReplacementCharacter) {
            platform::text::appendUTF8(result, codePoint);
        } else {
            result.append(text.substr(start, offset - start));
        }
    }
    return result;
}

std::string NSStringLMNSStringHTMLAdditions::lmx_stringByEscapingForHTML(std::string_view text)
{
    return lmx_stringByEscapingHTMLUsingTable_ofSize_escapingUnicode(text, htmlSpecialCharactersTable(), EscapeUnicode::No);
}

std::string NSStringLMNSStringHTMLAdditions::lmx_stringByEscapingForAsciiHTML(std::string_view text)
{
    return lmx_stringByEscapingHTMLUsingTable_ofSize_escapingUnicode(text, htmlFullEntityTable(), EscapeUnicode::Yes);
}

std::string NSStringLMNSStringHTMLAdditions::lmx_stringByUnescapingFromHTML(std::string_view text)
{
    // Working from the end: each "&" looks for its ";" only up to the "&" after it.
    std::string result(text);
    std::size_t limit = text.size();
    while (limit > 0) {
        // The search starts one byte before limit, so each pass only looks left of the "&" handled
        // before it.
        std::size_t ampersand = text.rfind('&', limit - 1);
        if (ampersand == std::string_view::npos)
            break;
        std::size_t semicolon = text.substr(0, limit).find(';', ampersand);
        limit = ampersand;
        if (semicolon == std::string_view::npos)
            continue;
        std::string_view escape = text.substr(ampersand, semicolon - ampersand + 1);
        // A reference shorter than "&lt;" or longer than ten characters is left as it stands.
        if (escape.size() < 4 || escape.size() > 10)
            continue;
        if (auto character = resolveReference(escape)) {
            std::string replacement;
            platform::text::appendUTF8(replacement, *character);
            // Replacing from right to left leaves every offset to the left unchanged, so positions
            // found in text still fit result; "&amp;lt;" gives "&lt;" and is not decoded a second
            // time.
            result.replace(ampersand, escape.size(), replacement);
        }
    }
    return result;
}
