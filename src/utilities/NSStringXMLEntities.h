#pragma once

// XML entity helpers for text.

#include <string>
#include <string_view>

struct NSStringXMLEntities {
    // Decodes the five XML entities, numeric references and the HTML named entities.
    static std::string stringByDecodingXMLEntities(std::string_view text);
    // Writes &, <, >, " and ' as their XML entities.
    static std::string stringByEncodingXMLEntities(std::string_view text);
    // Writes each line break (a CR LF pair counting once) as "<br />".
    static std::string stringWithNewLinesAsBRs(std::string_view text);
    static std::string stringByRemovingNewLinesAndWhitespace(std::string_view text);
    static std::string stringByStrippingTags(std::string_view text);
};
