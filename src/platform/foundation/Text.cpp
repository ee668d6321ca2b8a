/*
 * Works on UTF-8 text while counting positions in UTF-16 units. decodeNext walks the bytes one
 * code point at a time, turning any malformed byte into U+FFFD and moving on, and the offset,
 * conversion, trimming and splitting helpers are all built on that walk. Searching and comparing
 * convert both texts to UTF-16 and fold each character by the requested options through ICU,
 * recording where every folded unit came from. They match folded units only on whole characters
 * and map a match back to original UTF-16 offsets. The value readers skip leading white space and
 * line breaks and parse with the shared number helpers.
 */
#include "platform/foundation/Text.h"

#include "platform/foundation/NumberText.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace platform::text {

// Decodes the code point at `offset` and advances past it. Every malformed case advances by
// exactly one byte and answers U+FFFD, so a loop always progresses and resynchronizes on the next
// byte. Example: E2 82 AC builds 0x2, then 0x82, then 0x20AC, and moves offset by three.
char32_t decodeNext(std::string_view text, std::size_t& offset)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(offset);
    if (lead < 0x80) {
        ++offset;
        return lead;
    }
    std::size_t needed;
    char32_t codePoint;
    char32_t minimum;
    // C0 and C1 are excluded because they could only start overlong two-byte forms; F5 and above,
    // and stray continuation bytes 80 to BF, land in the final else.
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++offset;
        return kReplacementCharacter;
    }
    if (offset + needed >= text.size()) {
        // Not enough bytes left for the whole sequence.
        ++offset;
        return kReplacementCharacter;
    }
    for (std::size_t i = 1; i <= needed; ++i) {
        unsigned char next = byte(offset + i);
        if ((next & 0xC0) != 0x80) {
            ++offset;
            return kReplacementCharacter;
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF that an F4
    // lead can reach, and surrogate values.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        ++offset;
        return kReplacementCharacter;
    }
    offset += needed + 1;
    return codePoint;
}

void appendUTF8(std::string& out, char32_t c)
{
    // Surrogates and out-of-range values cannot be encoded, so they are written as U+FFFD;
    // fromUTF16 relies on this for unpaired surrogates.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = kReplacementCharacter;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isValidUTF8(std::string_view text)
{
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t before = offset;
        char32_t c = decodeNext(text, offset);
        // A real U+FFFD takes three bytes; a replacement for bad input advances by one.
        if (c == kReplacementCharacter && offset - before == 1)
            return false;
    }
    return true;
}

namespace {

std::size_t unitsOf(char32_t c)
{
    return c >= 0x10000 ? 2 : 1;
}

void appendUTF16(std::u16string& out, char32_t c)
{
    // Example: 0x1F600 less 0x10000 is 0xF600, whose high ten bits 0x3D give 0xD83D and low ten
    // bits 0x200 give 0xDE00.
    if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

}

std::u16string toUTF16(std::string_view text)
{
    std::u16string out;
    // Every decoded character, replacements included, takes at least as many bytes as UTF-16
    // units, so the byte count bounds the result.
    out.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size())
        appendUTF16(out, decodeNext(text, offset));
    return out;
}

std::string fromUTF16(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        // Only a lead followed by a trail is combined; an unpaired surrogate goes to appendUTF8
        // alone and comes out as U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            appendUTF8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else {
            appendUTF8(out, unit);
        }
    }
    return out;
}

std::size_t utf16Length(std::string_view text)
{
    std::size_t units = 0;
    std::size_t offset = 0;
    while (offset < text.size())
        units += unitsOf(decodeNext(text, offset));
    return units;
}

// Answers the byte start of the character holding UTF-16 unit `utf16Offset`, so an offset inside a
// surrogate pair rounds down: in "a" followed by a four-byte character, unit 2 gives byte 1.
// Offsets at or past the end give text.size().
std::size_t utf8Offset(std::string_view text, std::size_t utf16Offset)
{
    std::size_t units = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t start = offset;
        std::size_t width = unitsOf(decodeNext(text, offset));
        if (units + width > utf16Offset)
            return start;
        units += width;
    }
    return text.size();
}

// Counts the units of characters that end at or before `utf8Offset`, so a byte offset inside a
// character rounds down: byte 1 of a two-byte character gives 0.
std::size_t utf16Offset(std::string_view text, std::size_t utf8Offset)
{
    std::size_t units = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t next = offset;
        char32_t c = decodeNext(text, next);
        if (next > utf8Offset)
            break;
        units += unitsOf(c);
        offset = next;
    }
    return units;
}

// Returns the lead or trail half when `index` falls on a character above U+FFFF, and 0 past the
// end.
char16_t characterAt(std::string_view text, std::size_t index)
{
    std::size_t units = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        char32_t c = decodeNext(text, offset);
        std::size_t width = unitsOf(c);
        if (index < units + width) {
            if (width == 1)
                return static_cast<char16_t>(c);
            char32_t v = c - 0x10000;
            return index == units ? static_cast<char16_t>(0xD800 + (v >> 10)) : static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        }
        units += width;
    }
    return 0;
}

std::string prefix(std::string_view text, std::size_t units)
{
    return std::string(text.substr(0, utf8Offset(text, units)));
}

std::string fromIndex(std::string_view text, std::size_t index)
{
    return std::string(text.substr(utf8Offset(text, index)));
}

std::string substring(std::string_view text, TextRange range)
{
    if (!range.found())
        return {};
    std::size_t start = utf8Offset(text, range.location);
    // Guards location + length against wrapping: a length reaching past kNotFound is treated as
    // running to the end, which utf8Offset maps to text.size().
    std::size_t endUnits = range.length > kNotFound - range.location ? kNotFound : range.end();
    std::size_t end = utf8Offset(text, endUnits);
    return end > start ? std::string(text.substr(start, end - start)) : std::string();
}

namespace {

// A text prepared for searching: its UTF-16 units after the requested folding, and for
// each folded unit the original range of the character it came from. A match must start
// at the first unit of a character's folding and end at the last unit of one.
struct Folded {
    std::u16string units;
    // Offsets in the unfolded UTF-16 input; a match's range ends on the originEnd of its last
    // unit.
    std::vector<std::uint32_t> originStart;
    std::vector<std::uint32_t> originEnd;
    std::vector<bool> startsCharacter;
    std::vector<bool> endsCharacter;
};

bool isCombiningMark(UChar32 c)
{
    return u_charType(c) == U_NON_SPACING_MARK;
}

// Diacritics go first: the character is decomposed and its non-spacing marks are dropped (é
// becomes e). Case folding then runs on what is left, which can lengthen it, as ß folds to ss. A
// character that is itself a mark folds to nothing.
std::u16string foldCharacter(UChar32 c, CompareOptions options)
{
    icu::UnicodeString piece(c);
    if (hasOption(options, CompareOptions::DiacriticInsensitive)) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
        if (U_SUCCESS(status)) {
            icu::UnicodeString decomposed;
            if (nfd->getDecomposition(c, decomposed))
                piece = decomposed;
        }
        icu::UnicodeString kept;
        for (int32_t i = 0; i < piece.length();) {
            UChar32 part = piece.char32At(i);
            if (!isCombiningMark(part))
                kept.append(part);
            i += U16_LENGTH(part);
        }
        piece = kept;
    }
    if (hasOption(options, CompareOptions::CaseInsensitive))
        piece.foldCase();
    return std::u16string(piece.getBuffer(), piece.getBuffer() + piece.length());
}

Folded fold(std::u16string_view text, CompareOptions options)
{
    Folded folded;
    // With neither folding option the units are copied as they are, and only the
    // character-boundary bookkeeping is built.
    bool plain = !hasOption(options, CompareOptions::CaseInsensitive) && !hasOption(options, CompareOptions::DiacriticInsensitive);
    const bool lowerCapitals = hasOption(options, CompareOptions::CaseInsensitive);
    folded.units.reserve(text.size());
    folded.originStart.reserve(text.size());
    folded.originEnd.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] < 0x80) {
            // ASCII has no marks and no decompositions, and folds only its capitals: the
            // common case skips the per-character Unicode work, which made reading a long
            // text aloud wait on its pronunciation table.
            const char16_t unit = lowerCapitals && text[i] >= u'A' && text[i] <= u'Z' ? char16_t(text[i] + (u'a' - u'A')) : text[i];
            folded.units += unit;
            folded.originStart.push_back(static_cast<std::uint32_t>(i));
            folded.originEnd.push_back(static_cast<std::uint32_t>(i + 1));
            folded.startsCharacter.push_back(true);
            folded.endsCharacter.push_back(true);
            ++i;
            continue;
        }
        UChar32 c;
        std::size_t width = 1;
        // An unpaired surrogate is taken as a character of its own, one unit wide.
        if (U16_IS_LEAD(text[i]) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
            c = U16_GET_SUPPLEMENTARY(text[i], text[i + 1]);
            width = 2;
        } else {
            c = text[i];
        }
        std::u16string piece = plain ? std::u16string(text.substr(i, width)) : foldCharacter(c, options);
        // A mark at the very start, with nothing before it, leaves no trace in the folded units or
        // their origin ranges.
        if (piece.empty() && !folded.units.empty()) {
            // A dropped mark belongs to the character before it.
            folded.originEnd.back() = static_cast<std::uint32_t>(i + width);
        }
        for (std::size_t k = 0; k < piece.size(); ++k) {
            folded.units += piece[k];
            folded.originStart.push_back(static_cast<std::uint32_t>(i));
            folded.originEnd.push_back(static_cast<std::uint32_t>(i + width));
            folded.startsCharacter.push_back(k == 0);
            folded.endsCharacter.push_back(k + 1 == piece.size());
        }
        i += width;
    }
    return folded;
}

TextRange findIn(std::u16string_view text, std::u16string_view target, CompareOptions options)
{
    Folded haystack = fold(text, options);
    std::u16string needle = fold(target, options).units;
    const std::size_t n = haystack.units.size();
    const std::size_t m = needle.size();
    // An empty needle is never found, including one that folds to nothing, such as a lone mark
    // with diacritics ignored.
    if (m == 0 || m > n)
        return TextRange::notFound();
    // The boundary checks stop a needle from matching part of one character's folding. Searching
    // "s" in "ß" (folded to "ss") fails because neither unit both starts and ends a character,
    // while "ss" matches with the range {0, 1}.
    auto matchesAt = [&](std::size_t p) {
        return haystack.startsCharacter[p] && haystack.endsCharacter[p + m - 1]
            && std::equal(needle.begin(), needle.end(), haystack.units.begin() + static_cast<std::ptrdiff_t>(p));
    };
    auto rangeAt = [&](std::size_t p) {
        return TextRange { haystack.originStart[p], haystack.originEnd[p + m - 1] - haystack.originStart[p] };
    };
    bool anchored = hasOption(options, CompareOptions::Anchored);
    if (hasOption(options, CompareOptions::Backwards)) {
        // Runs p from n - m down to 0. With Anchored only that last position is tried, so the
        // match must end the text; a forward anchored search tries only 0.
        for (std::size_t p = n - m + 1; p-- > 0;) {
            if (matchesAt(p))
                return rangeAt(p);
            if (anchored)
                break;
        }
    } else {
        for (std::size_t p = 0; p + m <= n; ++p) {
            if (matchesAt(p))
                return rangeAt(p);
            if (anchored)
                break;
        }
    }
    return TextRange::notFound();
}

}

TextRange find(std::string_view text, std::string_view target, CompareOptions options)
{
    return find(text, target, options, TextRange { 0, kNotFound });
}

TextRange find(std::string_view text, std::string_view target, CompareOptions options, TextRange range)
{
    if (!range.found())
        return TextRange::notFound();
    std::u16string units = toUTF16(text);
    // Both ends are clamped to the text, so an over-long range searches to the end instead of
    // failing.
    std::size_t start = std::min(range.location, units.size());
    std::size_t length = std::min(range.length, units.size() - start);
    // Keep the range on whole characters, as every other cut does.
    if (start > 0 && start < units.size() && U16_IS_TRAIL(units[start]) && U16_IS_LEAD(units[start - 1])) {
        --start;
        ++length;
    }
    std::u16string_view window(units.data() + start, length);
    TextRange found = findIn(window, toUTF16(target), options);
    if (found.found())
        found.location += start;
    return found;
}

bool contains(std::string_view text, std::string_view target, CompareOptions options)
{
    // With no folding, a plain byte search is used instead of converting both texts; an empty
    // target is never contained, as with the folded search.
    if (options == CompareOptions::None)
        return !target.empty() && text.find(target) != std::string_view::npos;
    return find(text, target, options).found();
}

std::string replaceAll(std::string_view text, std::string_view target, std::string_view replacement, CompareOptions options)
{
    if (target.empty())
        return std::string(text);
    std::u16string units = toUTF16(text);
    std::u16string needle = toUTF16(target);
    std::u16string replacementUnits = toUTF16(replacement);
    // Matches are replaced from the start; an anchored replacement happens at most once,
    // at the start of the text.
    bool anchored = hasOption(options, CompareOptions::Anchored);
    CompareOptions forward
        = static_cast<CompareOptions>(static_cast<unsigned>(options) & ~static_cast<unsigned>(CompareOptions::Backwards));
    std::u16string out;
    std::size_t position = 0;
    while (position < units.size()) {
        std::u16string_view rest(units.data() + position, units.size() - position);
        TextRange found = findIn(rest, needle, forward);
        if (!found.found())
            break;
        out.append(rest.substr(0, found.location));
        out += replacementUnits;
        // found is relative to rest, so its end moves position just past the match. A match always
        // covers at least one unit, so the loop progresses.
        position += found.end();
        if (anchored)
            break;
    }
    // Whatever follows the last match, or the whole text when nothing matched, is copied
    // unchanged.
    out.append(units, position, std::u16string::npos);
    return fromUTF16(out);
}

int compare(std::string_view a, std::string_view b, CompareOptions options)
{
    // Orders by folded UTF-16 units, not by any language's collation, and reduces the result to
    // -1, 0 or 1.
    std::u16string left = fold(toUTF16(a), options).units;
    std::u16string right = fold(toUTF16(b), options).units;
    int result = left.compare(right);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

std::string trim(std::string_view text, const CharacterSet& set)
{
    // begin starts at the end and end at zero, so a text made only of characters in `set`, or an
    // empty one, gives an empty result. Example: "  ab " with white space gives begin 2, end 4 and
    // "ab".
    std::size_t begin = text.size();
    std::size_t end = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t start = offset;
        char32_t c = decodeNext(text, offset);
        if (!set.contains(c)) {
            if (begin == text.size())
                begin = start;
            end = offset;
        }
    }
    return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
}

std::string trimWhitespace(std::string_view text)
{
    return trim(text, CharacterSet::whitespace());
}

std::string trimWhitespaceAndNewlines(std::string_view text)
{
    return trim(text, CharacterSet::whitespaceAndNewline());
}

std::string toLower(std::string_view text)
{
    // The root locale keeps case mapping the same whatever the user's language.
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string out;
    s.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

std::string toUpper(std::string_view text)
{
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string out;
    s.toUpper(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

// Changes only A to Z, leaving every other byte, including those of multi-byte characters,
// untouched.
std::string toLowerASCII(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Keeps empty pieces: "a,,b" split on "," gives "a", "" and "b", and a trailing separator gives a
// trailing empty piece. An empty text gives one empty piece.
std::vector<std::string> components(std::string_view text, std::string_view separator)
{
    if (separator.empty())
        return { std::string(text) };
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t found = text.find(separator, start);
        if (found == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, found - start));
        start = found + separator.size();
    }
}

// Each character in `set` ends a piece, so adjacent separators give empty pieces and the result
// has one more piece than separators found.
std::vector<std::string> components(std::string_view text, const CharacterSet& set)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t here = offset;
        char32_t c = decodeNext(text, offset);
        if (set.contains(c)) {
            pieces.emplace_back(text.substr(start, here - start));
            start = offset;
        }
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i)
            out += separator;
        out += pieces[i];
    }
    return out;
}

// An empty prefix or suffix answers false, unlike std::string_view's own starts_with and
// ends_with.
bool hasPrefix(std::string_view text, std::string_view prefix)
{
    return !prefix.empty() && text.starts_with(prefix);
}

bool hasSuffix(std::string_view text, std::string_view suffix)
{
    return !suffix.empty() && text.ends_with(suffix);
}

namespace {

// Skips leading white space and line breaks; answers the byte offset of the first other
// character.
std::size_t skipLeadingSpace(std::string_view text)
{
    const CharacterSet& space = CharacterSet::whitespaceAndNewline();
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t start = offset;
        if (!space.contains(decodeNext(text, offset)))
            return start;
    }
    return text.size();
}

template<typename T>
T integerValue(std::string_view text)
{
    // Reading starts after leading white space and line breaks, and only the value field of the
    // result is used.
    return readDecimalInteger<T>(text, skipLeadingSpace(text)).value;
}

}

int intValue(std::string_view text)
{
    return integerValue<int>(text);
}

long long longLongValue(std::string_view text)
{
    return integerValue<long long>(text);
}

double doubleValue(std::string_view text)
{
    std::size_t start = skipLeadingSpace(text);
    std::size_t end = decimalNumberEnd(text, start);
    // Text with no number after the leading space gives 0.
    if (end == start)
        return 0;
    return decimalToDouble(text.substr(start, end - start));
}

// Skips leading space, one sign and any zeros, then looks at a single character: "  -007" and
// "Yes" give true, while "0", "00" and "no" give false.
bool boolValue(std::string_view text)
{
    std::size_t i = skipLeadingSpace(text);
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i >= text.size())
        return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}
