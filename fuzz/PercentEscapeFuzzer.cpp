// Percent-escapes: unescaping text from anywhere, and escaping it, which unescaping must
// undo exactly.

#include "FuzzInput.h"

#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/Text.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    // The text before the first NUL is the legacy escaper's extra set; an input without NUL leaves
    // the text empty.
    std::string_view alsoEscape = input.part();
    std::string_view text = input.rest();

    // When unescaping succeeds, its result must be valid UTF-8, even for escapes such as "%FF".
    auto unescaped = platform::unescape(text);
    if (unescaped && !platform::text::isValidUTF8(*unescaped))
        std::abort();
    // Its result is unused.
    platform::unescapeForm(text);

    if (platform::text::isValidUTF8(text)) {
        // Escaping as a component, then unescaping, must return the text exactly.
        auto component = platform::unescape(platform::escapeComponent(text));
        if (!component || *component != text)
            std::abort();
        auto legacy = platform::unescape(platform::escapeLegacy(text, alsoEscape));
        if (!legacy || *legacy != text)
            std::abort();
    }
    return 0;
}
