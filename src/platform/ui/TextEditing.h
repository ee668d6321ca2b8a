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
// Caret stops inside one line of text (no line feed in it), as the arrow keys and
// Ctrl+arrows find them. A character is what a person sees as one (a letter with its
// accents, an emoji with its modifiers), so no stop splits a surrogate pair or a cluster.
// The words are the text's own (letters, digits and marks, an apostrophe inside a word),
// so punctuation and emoji between them are passed over. Nothing when no stop lies that way.
std::optional<std::size_t> previousCharacterStop(std::string_view line, std::size_t location);
std::optional<std::size_t> nextCharacterStop(std::string_view line, std::size_t location);
// The start of the word the caret is in, or of the one before it.
std::optional<std::size_t> previousWordStart(std::string_view line, std::size_t location);
// The end of the word the caret is in, or of the one after it.
std::optional<std::size_t> nextWordEnd(std::string_view line, std::size_t location);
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
