// The HTML helpers on text from pages and feeds: entity decoding, tag flattening and the
// escapers, whose output must stay text and decode back where the helpers promise it.

#include "FuzzInput.h"

#include "platform/foundation/Text.h"
#include "utilities/FlattenHTML.h"
#include "utilities/HTMLText.h"
#include "utilities/NSStringHTML.h"
#include "utilities/NSStringLMNSStringHTMLAdditions.h"
#include "utilities/NSStringXMLEntities.h"

#include <cstdlib>

// Every helper below runs on the raw input bytes, whatever they hold; only the escaper check and
// the round trips further down can abort on their own, and anything else shows up only as a crash
// or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);

    flattenHTML(text);
    // The escaped text may hold none of the four characters, so "a<b" must come out with its "<"
    // replaced.
    if (escapeHTMLText(text).find_first_of("<>\"'") != std::string::npos)
        std::abort();

    // These results are thrown away: the calls only exercise each helper on any text, including
    // bytes that are not UTF-8.
    NSStringHTML::stringWithNewLinesAsSlashNs(text);
    NSStringHTML::stringWithNewLinesAsBRs(text);
    NSStringHTML::stringByConvertingHTMLToPlainText(text);
    NSStringHTML::stringByDecodingHTMLEntities(text);
    NSStringHTML::stringByEncodingHTMLEntities(text);
    NSStringHTML::stringByRemovingNewLinesAndWhitespace(text);
    NSStringHTML::stringByStrippingTags(text);

    NSStringXMLEntities::stringWithNewLinesAsBRs(text);
    NSStringXMLEntities::stringByRemovingNewLinesAndWhitespace(text);
    NSStringXMLEntities::stringByStrippingTags(text);
    NSStringXMLEntities::stringByDecodingXMLEntities(text);
    NSStringLMNSStringHTMLAdditions::lmx_stringByEscapingForAsciiHTML(text);
    NSStringLMNSStringHTMLAdditions::lmx_stringByUnescapingFromHTML(text);

    // The round trips are demanded only of valid UTF-8; other bytes are only run through the
    // helpers above.
    if (platform::text::isValidUTF8(text)) {
        // Encoding then decoding XML entities must give back exactly the input.
        if (NSStringXMLEntities::stringByDecodingXMLEntities(NSStringXMLEntities::stringByEncodingXMLEntities(text)) != text)
            std::abort();
        // This pairs the plain escaper, not the ASCII one called above, with the unescaper; the
        // pair must also give back exactly the input.
        if (NSStringLMNSStringHTMLAdditions::lmx_stringByUnescapingFromHTML(
                NSStringLMNSStringHTMLAdditions::lmx_stringByEscapingForHTML(text))
            != text)
            std::abort();
    }
    return 0;
}
