#pragma once

// Where the text of a text field or text view sits in the view, as the renderer draws it:
// the caret, the selection's rectangles and the character under a pointer. Offsets are the
// inputs' own UTF-16 offsets; geometry is in the view's bounds coordinates (a text view's
// are its content coordinates, scrolled by its bounds origin).

#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/TextMeasure.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class View;

namespace textinput {

// A text laid out at an origin with the options the renderer draws it with.
struct Placement {
    std::string text;
    Font font;
    TextLayoutOptions options;
    Point origin;
};

// Nothing for a view that is neither a text field nor a text view. A field shows its
// display text (bullets for secure entry); an empty field places its caret as if typing.
std::optional<Placement> placementFor(const View& view);

Rect caretRect(const View& view);
std::vector<Rect> selectionRects(const View& view);
// The offset of the character boundary nearest the point.
std::optional<std::size_t> offsetAtPoint(const View& view, Point point);

}

}
