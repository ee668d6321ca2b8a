#include "platform/ui/TextEditing.h"

#include <algorithm>

namespace platform::textediting {

TextRange clamp(std::string_view text, TextRange range)
{
    std::size_t length = text::utf16Length(text);
    std::size_t start = std::min(range.location, length);
    std::size_t end = start + std::min(range.length, length - start);
    start = text::utf16Offset(text, text::utf8Offset(text, start));
    end = text::utf16Offset(text, text::utf8Offset(text, end));
    return { start, end - start };
}

std::string replace(std::string_view text, TextRange range, std::string_view replacement)
{
    std::string result = text::prefix(text, range.location);
    result += replacement;
    result += text::fromIndex(text, range.end());
    return result;
}

TextRange deletionRange(std::string_view text, TextRange selection)
{
    if (selection.length > 0 || selection.location == 0)
        return selection;
    std::size_t start = selection.location - 1;
    char16_t unit = text::characterAt(text, start);
    if (start > 0 && unit >= 0xDC00 && unit <= 0xDFFF)
        --start;
    return { start, selection.location - start };
}

}
