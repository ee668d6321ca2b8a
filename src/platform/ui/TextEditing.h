#pragma once

// Range arithmetic shared by the text inputs; all offsets are UTF-16 units.

#include "platform/foundation/Text.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::textediting {

// Clamps a range to the text; ends inside a surrogate pair move back to its start.
TextRange clamp(std::string_view text, TextRange range);
// The text with the range replaced.
std::string replace(std::string_view text, TextRange range, std::string_view replacement);
// What one press of the delete key removes: the selection, or the character before the
// caret (a whole surrogate pair); nothing at the start.
TextRange deletionRange(std::string_view text, TextRange selection);
// What the forward delete key removes: the selection, or the character after the caret.
TextRange forwardDeletionRange(std::string_view text, TextRange selection);
// The caret one character to the left (direction -1) or right (+1) of `location`, never
// inside a surrogate pair.
std::size_t stepCaret(std::string_view text, std::size_t location, int direction);
// The caret on the line above (-1) or below (+1), at the same column where that line is
// long enough; the text's start or end past the first or last line.
std::size_t lineCaret(std::string_view text, std::size_t location, int direction);
// The word around an offset (letters and digits), or an empty range there.
TextRange wordRange(std::string_view text, std::size_t offset);

// Where text inputs cut, copy and paste their text. The general pasteboard installs itself
// here; until it does, text stays in a private buffer.
struct TextPasteboard {
    std::function<std::optional<std::string>()> read;
    std::function<void(const std::string&)> write;
};
void setTextPasteboard(TextPasteboard pasteboard);
std::optional<std::string> pasteboardText();
void setPasteboardText(const std::string& text);

// The standard edit actions of a text input ("cut:", "copy:", "paste:", "select:",
// "selectAll:", "delete:"), answered from its text, selection and whether it may be edited
// and its text shown.
bool canPerformEditAction(const std::string& action, std::string_view text, TextRange selection, bool editable, bool revealsText);

}
