#pragma once

// One frame of a view's transition, as a window draws it over the view's place: the picture
// that showed there before and the one that shows after, combined by the transition's kind
// at a point of its course. A cross-dissolve fades the picture before out over the one
// after; a flip turns the picture before about the vertical middle until it stands edge
// on, and the picture after turns on from there; a curl lifts the picture before from its
// lower right corner, its back showing, until the picture after lies bare (curl down lays
// the picture after down the same way, reversed). Pictures are in pixels at the frame's
// scale; a missing picture shows what lies under the frame (the window itself).

#include "platform/graphics/Geometry.h"
#include "platform/ui/Animation.h"

#include <memory>

namespace platform {

class BitmapImage;
class GraphicsContext;

namespace transitions {

// The share of the transition's course shown `elapsed` of `duration` seconds after its
// start, through the animation's curve: 0 at the start, 1 once the duration has passed.
double progress(AnimationCurve curve, double elapsed, double duration);

// Whether drawing the kind needs the picture after: the window under the frame shows it
// already where the frame leaves it bare, except where the frame hides everything.
bool needsPictureAfter(TransitionKind kind);

// Draws the frame at `progress` into a context `size` points large (the view's place),
// the pictures filling it.
void drawFrame(
    GraphicsContext& context, Size size, TransitionKind kind, double progress, const BitmapImage* before, const BitmapImage* after);

}

}
