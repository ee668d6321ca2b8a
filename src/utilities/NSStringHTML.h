#pragma once

// Text helpers for HTML: line breaks for script literals, tag stripping and plain-text
// conversion.

#include <string>
#include <string_view>

struct NSStringHTML {
    // Each line break (LF, CR, U+0085, U+000C, U+2028, U+2029) written as the two
    // characters backslash and n. A CR LF pair counts once where it starts a run of
    // breaks; inside a longer run every character counts.
    static std::string stringWithNewLinesAsSlashNs(std::string_view text);
    // The same as stringWithNewLinesAsSlashNs.
    static std::string stringWithNewLinesAsBRs(std::string_view text);
    // Drops comments and tags (a closing block-level tag leaves one blank), collapses
    // white space to single blanks without any at either end, and decodes entities.
    static std::string stringByConvertingHTMLToPlainText(std::string_view text);
    static std::string stringByDecodingHTMLEntities(std::string_view text);
    static std::string stringByEncodingHTMLEntities(std::string_view text);
    // Every run of white space and line breaks becomes one blank.
    static std::string stringByRemovingNewLinesAndWhitespace(std::string_view text);
    // Removes the plain <a>, <span>, <strong> and <em> tags and their closing tags without
    // trace and puts a blank in place of any other tag; then collapses white space.
    static std::string stringByStrippingTags(std::string_view text);
};
