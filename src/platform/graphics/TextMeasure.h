#pragma once

// Measuring text the way it will be drawn: the same engine lays out text for measuring
// and for drawing, so a size measured here is the size drawn.

#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"

#include <string_view>

namespace platform {

enum class LineBreak { WordWrap, CharacterWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// The size of `text` in `font` on one line.
Size measureText(std::string_view text, const Font& font);
// The size of `text` wrapped to `width` (height unbounded).
Size measureText(std::string_view text, const Font& font, double width, LineBreak lineBreak = LineBreak::WordWrap);

}
