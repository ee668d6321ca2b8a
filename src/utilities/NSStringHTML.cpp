/*
 * Rewrites UTF-8 text for HTML and script use, walking it code point by code point or tag by tag
 * and building a new string. stringByStrippingTags hands its output to
 * stringByRemovingNewLinesAndWhitespace. The plain-text conversion collapses white space itself
 * and then decodes entities through the escaping struct, so decoding comes last. One
 * function-local set of white space and newline characters is shared by every helper that
 * classifies characters.
 */
#include "utilities/NSStringHTML.h"

#include "utilities/NSStringLMNSStringHTMLAdditions.h"

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Scanner.h"
#include "platform/foundation/Text.h"

#include <algorithm>
#include <array>

using platform::CharacterSet;

namespace {

const CharacterSet& whitespaceAndNewlines()
{
    // Built once on first use and shared by every caller, so classifying a character never
    // rebuilds the set.
    static const CharacterSet set = CharacterSet::whitespaceAndNewline();
    return set;
}

// The tag name of a tag's inside ("/span class=x" gives "span"), lower-cased.
std::string tagName(std::string_view inside)
{
    if (!inside.empty() && inside.front() == '/')
        inside.remove_prefix(1);
    std::size_t end = 0;
    // The name ends at the first blank, tab, line break or slash, so "br/" gives "br" and "/p
    // class=x" gives "p".
    while (end < inside.size() && inside[end] != ' ' && inside[end] != '\t' && inside[end] != '\n' && inside[end] != '\r'
        && inside[end] != '/')
        ++end;
    return platform::text::toLower(inside.substr(0, end));
}

}

std::string NSStringHTML::stringWithNewLinesAsSlashNs(std::string_view text)
{
    static const CharacterSet breaks = CharacterSet::fromCharacters("\n\r\u0085\u000C\u2028\u2029");
    platform::Scanner scanner(text);
    // Nothing may be skipped between scans, or a break would vanish instead of being counted.
    scanner.setCharactersToBeSkipped(std::nullopt);
    std::string result;
    result.reserve(text.size());
    // A do-while, so empty input still runs once; with nothing to scan, the result stays empty.
    do {
        std::string piece;
        if (scanner.scanUpToCharactersFromSet(breaks, &piece))
            result += piece;
        // Only a CR LF at the start of a break run is taken as one unit: "a\r\n\nb" gives two \n,
        // while "a\n\r\nb" puts all three characters into one run and gives three.
        if (scanner.scanString("\r\n")) {
            result += "\\n";
        } else if (std::string run; scanner.scanCharactersFromSet(breaks, &run)) {
            // Every break character lies in the basic plane, so the run's UTF-16 length is its
            // count of characters, one \n each.
            for (std::size_t i = platform::text::utf16Length(run); i > 0; --i)
                result += "\\n";
        }
    } while (!scanner.isAtEnd());
    return result;
}

std::string NSStringHTML::stringWithNewLinesAsBRs(std::string_view text)
{
    return stringWithNewLinesAsSlashNs(text);
}

std::string NSStringHTML::stringByRemovingNewLinesAndWhitespace(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    std::size_t offset = 0;
    bool inRun = false;
    while (offset < text.size()) {
        std::size_t start = offset;
        char32_t c = platform::text::decodeNext(text, offset);
        // Only the first character of a run writes a blank, so "a \t\n b" gives "a b"; a run at
        // either end still leaves one blank there.
        if (whitespaceAndNewlines().contains(c)) {
            if (!inRun)
                result += ' ';
            inRun = true;
            continue;
        }
        inRun = false;
        result.append(text.substr(start, offset - start));
    }
    return result;
}

std::string NSStringHTML::stringByStrippingTags(std::string_view text)
{
    static constexpr std::array<std::string_view, 8> kVanishing
        = { "<a>", "</a>", "<span>", "</span>", "<strong>", "</strong>", "<em>", "</em>" };
    std::string result;
    result.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t open = text.find('<', offset);
        // A "<" with no later ">" is no tag, and the rest of the text from offset on is copied as
        // it stands.
        std::size_t close = open == std::string_view::npos ? open : text.find('>', open);
        if (close == std::string_view::npos) {
            result.append(text.substr(offset));
            break;
        }
        result.append(text.substr(offset, open - offset));
        std::string_view tag = text.substr(open, close - open + 1);
        // Only an exact match vanishes, so "<a href=x>" or "<SPAN>" becomes a blank; "a<em>b</em>"
        // gives "ab" but "a<br>b" gives "a b".
        if (std::find(kVanishing.begin(), kVanishing.end(), tag) == kVanishing.end())
            result += ' ';
        offset = close + 1;
    }
    // Collapsing afterwards merges the blanks left by neighbouring tags with the text's own white
    // space into single blanks.
    return stringByRemovingNewLinesAndWhitespace(result);
}

std::string NSStringHTML::stringByConvertingHTMLToPlainText(std::string_view text)
{
    static constexpr std::array<std::string_view, 11> kInlineTags
        = { "a", "b", "i", "q", "span", "em", "strong", "cite", "abbr", "acronym", "label" };
    std::string result;
    result.reserve(text.size());
    bool pendingBlank = false;
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (text[offset] == '<') {
            // A comment is dropped through its "-->", or through the end of the text when it never
            // closes.
            if (text.substr(offset, 4) == "<!--") {
                std::size_t end = text.find("-->", offset + 4);
                offset = end == std::string_view::npos ? text.size() : end + 3;
                continue;
            }
            std::size_t close = text.find('>', offset);
            // The inside runs up to the ">", or to the end of the text when there is none; the tag
            // is then skipped the same way.
            std::string_view inside = text.substr(offset + 1, (close == std::string_view::npos ? text.size() : close) - offset - 1);
            // Only closing tags can ask for a blank, and a closing inline tag asks for none:
            // "<b>x</b>y" gives "xy" but "<p>x</p>y" gives "x y".
            if (!inside.empty() && inside.front() == '/') {
                std::string name = tagName(inside);
                if (std::find(kInlineTags.begin(), kInlineTags.end(), name) == kInlineTags.end())
                    pendingBlank = true;
            }
            offset = close == std::string_view::npos ? text.size() : close + 1;
            continue;
        }
        std::size_t next = offset;
        // White space only marks a pending blank, which is written later, before the next piece of
        // text.
        if (whitespaceAndNewlines().contains(platform::text::decodeNext(text, next))) {
            pendingBlank = true;
            offset = next;
            continue;
        }
        // A run of text up to the next tag or white space.
        std::size_t start = offset;
        while (offset < text.size() && text[offset] != '<') {
            std::size_t after = offset;
            if (whitespaceAndNewlines().contains(platform::text::decodeNext(text, after)))
                break;
            offset = after;
        }
        // The blank goes only between two pieces of text, so none ever leads or trails the result.
        if (pendingBlank && !result.empty())
            result += ' ';
        pendingBlank = false;
        result.append(text.substr(start, offset - start));
    }
    // Entities are decoded last, so an escaped "&lt;p&gt;" comes out as the text "<p>" instead of
    // being dropped as a tag.
    return stringByDecodingHTMLEntities(result);
}

std::string NSStringHTML::stringByDecodingHTMLEntities(std::string_view text)
{
    return NSStringLMNSStringHTMLAdditions::lmx_stringByUnescapingFromHTML(text);
}

std::string NSStringHTML::stringByEncodingHTMLEntities(std::string_view text)
{
    return NSStringLMNSStringHTMLAdditions::lmx_stringByEscapingForAsciiHTML(text);
}
