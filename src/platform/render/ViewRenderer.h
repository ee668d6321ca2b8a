#pragma once

// ViewRenderer: paints a view tree, the way the original's "render the layer into a
// context" did. The headless backend uses it to make pictures of views (sketches copied
// or mailed, thumbnails of pages); the desktop backend uses it to paint its window.
//
// A view is drawn in its bounds' coordinates: its background colour (rounded by the
// layer's corner radius), the layer's contents picture, what the view itself shows (an
// image view's picture by its content mode, a label's or text field's text, a button's
// background picture, a text view's text, a table row's group background, separator,
// selection and accessory, a switch, or the view's own drawRect), the layer's
// sublayers, then the subviews in order, then the layer's border. Alpha applies to the
// view and its subviews as one group; hidden views and views with alpha below 0.01 are
// skipped; clipsToBounds (masksToBounds) clips the contents and subviews to the bounds,
// rounded by the corner radius; a layer shadow is cast by the whole group; a mask layer
// clips by its alpha. A web view draws its last snapshot (blank in the headless backend).
// The text field or text view that is the first responder shows its selection and caret.
//
// A paint plan narrows a rendering to part of the tree: the desktop window paints in
// layers between its engine widgets and only where something changed.

#include "platform/graphics/Geometry.h"

#include <memory>

namespace platform {

class GraphicsContext;
class Image;
class ImageView;
class Layer;
class View;

class ViewRenderer {
public:
    class PaintPlan {
    public:
        virtual ~PaintPlan() = default;
        // Whether nothing of the view and its subviews is painted.
        virtual bool skipsSubtree(const View& view) const = 0;
        // Whether the view's own drawing before its subviews (background, contents, what
        // it shows, sublayers) and after them (its border) is painted.
        virtual bool paintsOwnContent(const View& view) const = 0;
        virtual bool paintsBorder(const View& view) const = 0;
        // Whether the plan drew the view and its subviews itself (from a picture it kept),
        // into the context in the view's bounds' coordinates.
        virtual bool drewSubtree(View&, GraphicsContext&) const { return false; }
    };

    // Draws `view` and its subviews into the context with the view's bounds origin at the
    // context's current origin (the view's own position and transform are not applied;
    // its alpha and hidden flag are). The context is expected in y-down coordinates.
    static void renderInContext(View& view, GraphicsContext& context, const PaintPlan* plan = nullptr);
    // A picture of the view at its bounds' size; null for an empty view.
    static std::shared_ptr<Image> renderImage(View& view, double scale = 1, bool opaque = false);
    // Draws a free-standing layer and its sublayers in its bounds' coordinates.
    static void renderLayer(Layer& layer, GraphicsContext& context);
    // Where an image view draws this picture, in its bounds' coordinates.
    static Rect pictureRect(const ImageView& view, const Image& picture);
};

}
