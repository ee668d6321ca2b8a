#include "platform/ui/TextEditing.h"

#include <algorithm>
#include <vector>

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

namespace platform::textediting {

TextRange forwardDeletionRange(std::string_view text, TextRange selection)
{
    if (selection.length > 0)
        return selection;
    const std::size_t length = text::utf16Length(text);
    if (selection.location >= length)
        return { selection.location, 0 };
    char16_t unit = text::characterAt(text, selection.location);
    const bool pair = unit >= 0xD800 && unit <= 0xDBFF && selection.location + 1 < length;
    return { selection.location, std::size_t(pair ? 2 : 1) };
}

namespace {

bool isWordUnit(char16_t unit)
{
    return unit >= 0x80 || (unit >= '0' && unit <= '9') || (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') || unit == '_'
        || unit == '\'';
}

std::optional<std::string>& privateBuffer()
{
    static std::optional<std::string> buffer;
    return buffer;
}

TextPasteboard& installedPasteboard()
{
    static TextPasteboard pasteboard;
    return pasteboard;
}

}

TextRange wordRange(std::string_view text, std::size_t offset)
{
    const std::size_t length = text::utf16Length(text);
    offset = std::min(offset, length);
    std::size_t start = offset, end = offset;
    while (start > 0 && isWordUnit(text::characterAt(text, start - 1)))
        --start;
    while (end < length && isWordUnit(text::characterAt(text, end)))
        ++end;
    return clamp(text, { start, end - start });
}

void setTextPasteboard(TextPasteboard pasteboard)
{
    installedPasteboard() = std::move(pasteboard);
}

std::optional<std::string> pasteboardText()
{
    const auto& installed = installedPasteboard();
    return installed.read ? installed.read() : privateBuffer();
}

void setPasteboardText(const std::string& text)
{
    const auto& installed = installedPasteboard();
    if (installed.write)
        installed.write(text);
    else
        privateBuffer() = text;
}

bool canPerformEditAction(const std::string& action, std::string_view text, TextRange selection, bool editable, bool revealsText)
{
    if (action == "copy:")
        return revealsText && selection.length > 0;
    if (action == "cut:")
        return revealsText && editable && selection.length > 0;
    if (action == "delete:")
        return editable && selection.length > 0;
    if (action == "paste:") {
        auto pasted = editable ? pasteboardText() : std::nullopt;
        return pasted && !pasted->empty();
    }
    if (action == "select:")
        return !text.empty() && selection.length == 0;
    if (action == "selectAll:")
        return !text.empty() && selection.length < text::utf16Length(text);
    return false;
}

}

namespace platform::textediting {

namespace {

std::size_t sequenceLength(unsigned char lead)
{
    return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

}

std::size_t stepCaret(std::string_view text, std::size_t location, int direction)
{
    std::size_t offset = 0;
    for (std::size_t byte = 0; byte < text.size();) {
        const std::size_t length = sequenceLength(static_cast<unsigned char>(text[byte]));
        const std::size_t width = length == 4 ? 2 : 1;
        if (direction > 0 && offset >= location)
            return offset + width;
        if (direction < 0 && offset + width >= location)
            return offset;
        offset += width;
        byte += length;
    }
    return direction > 0 ? offset : 0;
}

std::size_t lineCaret(std::string_view text, std::size_t location, int direction)
{
    std::vector<std::size_t> lineStarts { 0 };
    std::size_t offset = 0;
    for (std::size_t byte = 0; byte < text.size();) {
        const auto lead = static_cast<unsigned char>(text[byte]);
        const std::size_t length = sequenceLength(lead);
        offset += length == 4 ? 2 : 1;
        byte += length;
        if (lead == '\n')
            lineStarts.push_back(offset);
    }
    const std::size_t total = offset;
    std::size_t line = 0;
    while (line + 1 < lineStarts.size() && lineStarts[line + 1] <= location)
        ++line;
    const std::size_t column = location - lineStarts[line];
    if (direction < 0 && line == 0)
        return 0;
    if (direction > 0 && line + 1 == lineStarts.size())
        return total;
    const std::size_t target = direction < 0 ? line - 1 : line + 1;
    const std::size_t end = target + 1 < lineStarts.size() ? lineStarts[target + 1] - 1 : total;
    return std::min(lineStarts[target] + column, end);
}

}
