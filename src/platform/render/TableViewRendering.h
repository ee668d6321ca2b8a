#pragma once

// How the renderer paints what table views and a few controls show of their own, between
// a view's background and its subviews: a grouped row's rounded background and border,
// separators, the selection, the drawn accessories (checkmark, disclosure chevron), the
// editing controls, the detail disclosure button and the on/off switch.

#include "platform/graphics/Geometry.h"

namespace platform {

class Button;
class GraphicsContext;
class Switch;
class TableViewCell;
class TableViewCellEditingControl;
class View;

namespace render {

// Whether the view fills its own background (in its own shape) instead of the layer's
// rectangle.
bool paintsOwnBackground(const View& view);

void drawTableViewCell(TableViewCell& cell, GraphicsContext& context, const Rect& bounds);
void drawEditingControl(TableViewCellEditingControl& control, GraphicsContext& context, const Rect& bounds);
void drawDetailDisclosureButton(Button& button, GraphicsContext& context, const Rect& bounds);
void drawSwitch(Switch& control, GraphicsContext& context, const Rect& bounds);

}

}
