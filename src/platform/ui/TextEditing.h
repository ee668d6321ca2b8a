#pragma once

// Range arithmetic shared by the text inputs; all offsets are UTF-16 units.

#include "platform/foundation/Text.h"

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

}
