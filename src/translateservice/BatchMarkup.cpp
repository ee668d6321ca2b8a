/*
 * Joins texts into one HTML document and splits a translated one back. Plain texts are escaped on
 * the way in and unescaped on the way out, so markup characters inside a text are not read as
 * tags. Splitting relies on the cut mark coming back unchanged and checks the number of pieces
 * against the number sent.
 */
#include "translateservice/BatchMarkup.h"

#include "platform/foundation/Text.h"

#include <cstdlib>

namespace translateservice {

namespace {

constexpr std::string_view kCut = "<hr id=\"tellora-cut\">";

// Undoes the wrapper joinedForTranslation adds, after trimming spaces and newlines the translation
// may put around it; at most one "<p>" and one "</p>" are removed.
std::string_view withoutParagraph(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n'))
        text.remove_suffix(1);
    if (text.starts_with("<p>"))
        text.remove_prefix(3);
    if (text.ends_with("</p>"))
        text.remove_suffix(4);
    return text;
}

}

std::string escapeHTMLText(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '&':
            escaped += "&amp;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string unescapeHTMLText(std::string_view text)
{
    // "&nbsp;" becomes the UTF-8 bytes of U+00A0, not a plain space.
    static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
        { "&lt;", "<" },
        { "&gt;", ">" },
        { "&amp;", "&" },
        { "&quot;", "\"" },
        { "&apos;", "'" },
        { "&nbsp;", "\xC2\xA0" },
    };
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            plain += text[i++];
            continue;
        }
        bool replaced = false;
        for (auto [entity, character] : kNamed) {
            if (text.substr(i).starts_with(entity)) {
                plain += character;
                i += entity.size();
                replaced = true;
                break;
            }
        }
        // "&#x41;" has its ';' 5 bytes after the '&' and number "x41", hex 0x41, giving "A";
        // "&#65;" gives the same in decimal. The ';' must lie within 10 bytes, and 0 or values
        // above 0x10FFFF are refused.
        if (!replaced && text.substr(i).starts_with("&#")) {
            std::size_t end = text.find(';', i);
            if (end != std::string_view::npos && end - i <= 10) {
                std::string number(text.substr(i + 2, end - i - 2));
                bool hex = !number.empty() && (number[0] == 'x' || number[0] == 'X');
                char* stop = nullptr;
                unsigned long value = std::strtoul(number.c_str() + (hex ? 1 : 0), &stop, hex ? 16 : 10);
                if (stop && *stop == '\0' && value > 0 && value <= 0x10FFFF) {
                    platform::text::appendUTF8(plain, char32_t(value));
                    i = end + 1;
                    replaced = true;
                }
            }
        }
        // An '&' that starts no known reference, as in "fish & chips", is copied and scanning goes
        // on from the next byte.
        if (!replaced)
            plain += text[i++];
    }
    return plain;
}

std::string sanitizedText(std::string_view bytes)
{
    // Valid text without NUL is returned as it is; only otherwise is it decoded character by
    // character.
    if (platform::text::isValidUTF8(bytes) && bytes.find('\0') == std::string_view::npos)
        return std::string(bytes);
    std::string clean;
    for (std::size_t offset = 0; offset < bytes.size();) {
        char32_t c = platform::text::decodeNext(bytes, offset);
        // NUL is valid UTF-8, so it is swapped for the replacement character explicitly.
        platform::text::appendUTF8(clean, c == 0 ? platform::text::kReplacementCharacter : c);
    }
    return clean;
}

std::string joinedForTranslation(const std::vector<std::string>& texts, bool escape)
{
    std::string document;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // ["a<b", "c"] with escape gives "<p>a&lt;b</p>", the cut mark, then "<p>c</p>".
        if (i)
            document += kCut;
        document += "<p>";
        document += escape ? escapeHTMLText(texts[i]) : texts[i];
        document += "</p>";
    }
    return document;
}

std::optional<std::vector<std::string>> splitTranslation(std::string_view document, std::size_t expected, bool escaped)
{
    std::vector<std::string> texts;
    for (;;) {
        // The last piece runs to the end, so k marks give k+1 texts and even an empty document
        // gives one empty text.
        std::size_t cut = document.find(kCut);
        std::string_view piece = withoutParagraph(document.substr(0, cut));
        texts.push_back(escaped ? unescapeHTMLText(piece) : std::string(piece));
        if (cut == std::string_view::npos)
            break;
        document.remove_prefix(cut + kCut.size());
    }
    // A lost or extra mark changes the count, and the whole batch is refused rather than texts
    // being paired with the wrong sources.
    if (texts.size() != expected)
        return std::nullopt;
    return texts;
}

}
