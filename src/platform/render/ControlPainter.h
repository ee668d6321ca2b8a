#pragma once

// How the stand-in's controls look when a view tree is painted: toolbars (their bar and
// their titled or pictured items), segmented controls, search bars, progress bars and
// activity indicators. Each is drawn between the view's background and its subviews.

namespace platform {

class GraphicsContext;
class View;
struct Rect;

// Draws what `view` shows as a control; false when it is no control painted here.
bool paintControl(View& view, GraphicsContext& context, const Rect& bounds);

}
