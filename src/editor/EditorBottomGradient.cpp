/*
 * Paints a vertical fade over the view's own bounds, from a clear grey at the top to white at the
 * bottom, in a see-through view that takes no touches.
 */
#include "editor/EditorBottomGradient.h"

#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"

using namespace platform;

EditorBottomGradient::EditorBottomGradient(Rect frame) : View(frame)
{
    setOpaque(false);
    setBackgroundColor(Color::clear());
    setUserInteractionEnabled(false);
}

void EditorBottomGradient::drawRect(GraphicsContext& context, const Rect&)
{
    const Rect area = bounds();
    context.drawLinearGradient(Gradient::evenlySpaced({ Color::grey(1, 0), Color::white() }), Point(0, area.minY()), Point(0, area.maxY()));
}
