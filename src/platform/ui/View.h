#pragma once

// View: one rectangle of the interface tree. A view keeps its geometry as center, bounds
// and transform (the frame is derived from them), its look in its layer (alpha, hidden,
// background colour, clipping), an ordered list of subviews (the last is in front) and a
// weak link to its superview. Touches reach views through the window: hit-testing picks
// the deepest visible, interactive view under the finger, skipping views that are hidden,
// transparent (alpha below 0.01) or that ignore touches.
//
// Views are shared: make them with View::create or std::make_shared. Nothing here draws;
// a renderer reads the tree (frame, bounds, transform, layer, drawRect) and paints it.

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Responder.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform {

class Event;
class GestureRecognizer;
class GraphicsContext;
class Layer;
class ViewController;
class Window;

enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

class View : public Responder {
public:
    explicit View(Rect frame = {});
    ~View() override;
    static std::shared_ptr<View> create(Rect frame = {}) { return std::make_shared<View>(frame); }

    // Geometry. Setting the frame sets the center and the bounds size; a changed size
    // resizes the subviews by their autoresizing masks and asks for layout.
    Rect frame() const;
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return m_bounds; }
    void setBounds(const Rect& bounds);
    Point center() const { return m_center; }
    void setCenter(Point center) { m_center = center; }
    const AffineTransform& transform() const { return m_transform; }
    void setTransform(const AffineTransform& transform) { m_transform = transform; }

    // Look, kept in the view's layer.
    Layer& layer() const { return *m_layer; }
    const std::shared_ptr<Layer>& layerPointer() const { return m_layer; }
    double alpha() const;
    void setAlpha(double alpha);
    bool isHidden() const;
    virtual void setHidden(bool hidden);
    bool clipsToBounds() const;
    void setClipsToBounds(bool clips);
    std::optional<Color> backgroundColor() const;
    void setBackgroundColor(std::optional<Color> color);
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode) { m_contentMode = mode; }

    long tag() const { return m_tag; }
    void setTag(long tag) { m_tag = tag; }
    // This view or the first descendant, depth first in subview order, with the tag.
    std::shared_ptr<View> viewWithTag(long tag);

    // The tree.
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    std::shared_ptr<View> superview() const { return m_superview.lock(); }
    std::shared_ptr<Window> window() const;
    void addSubview(const std::shared_ptr<View>& view);
    // An index past the end appends.
    void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    void removeFromSuperview();
    bool isDescendantOfView(const View* view) const;

    // Touch handling flags.
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    bool isMultipleTouchEnabled() const { return m_multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool enabled) { m_multipleTouchEnabled = enabled; }
    bool isExclusiveTouch() const { return m_exclusiveTouch; }
    void setExclusiveTouch(bool exclusive) { m_exclusiveTouch = exclusive; }

    // Layout.
    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool autoresizes) { m_autoresizesSubviews = autoresizes; }
    void setNeedsLayout();
    bool needsLayout() const { return m_needsLayout; }
    // Runs layoutSubviews here when asked for, then in the subviews that wait for layout:
    // a subtree in which no view asked for layout is not walked.
    void layoutIfNeeded();
    virtual void layoutSubviews() { }
    virtual Size sizeThatFits(Size size) const
    {
        return Size { size.width > 0 ? bounds().width() : 0, size.height > 0 ? bounds().height() : 0 };
    }
    void sizeToFit();

    // Coordinates. A null view means the window (the root of the tree). Views in
    // different trees share their roots' coordinates.
    Point convertPointToView(Point point, const View* view) const;
    Point convertPointFromView(Point point, const View* view) const;
    Rect convertRectToView(const Rect& rect, const View* view) const;
    Rect convertRectFromView(const Rect& rect, const View* view) const;

    // Hit-testing, in this view's coordinates.
    virtual std::shared_ptr<View> hitTest(Point point, const Event* event);
    virtual bool pointInside(Point point, const Event* event) const;

    // Drawing. A view with custom drawing answers hasCustomDrawing and draws in drawRect
    // (in its bounds' coordinates).
    void setNeedsDisplay();
    bool needsDisplay() const;
    virtual bool hasCustomDrawing() const { return false; }
    virtual void drawRect(GraphicsContext& context, const Rect& rect);

    // Gesture recognisers see the touches of this view and its subviews first.
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_gestureRecognizers; }

    // Resigns the first responder when it is this view or inside it.
    bool endEditing(bool force);

    // The controller whose view this is, the next responder after this view.
    std::shared_ptr<ViewController> viewController() const { return m_viewController.lock(); }
    void setViewController(const std::shared_ptr<ViewController>& controller);
    std::shared_ptr<Responder> nextResponder() const override;

protected:
    // Tree notifications; the defaults do nothing.
    virtual void willMoveToSuperview(View*) { }
    virtual void didMoveToSuperview() { }
    virtual void didMoveToWindow() { }
    virtual void didAddSubview(View*) { }
    virtual void willRemoveSubview(View*) { }

private:
    void resizeSubviews(Size oldSize);
    void autoresize(Size oldSuperSize, Size newSuperSize);
    void notifyMovedToWindow();
    // Tells the ancestors that a view below them waits for layout.
    void markSuperviewsForLayout();
    Point toSuperview(Point point) const;
    Point fromSuperview(Point point) const;
    const View* root() const;

    Point m_center;
    Rect m_bounds;
    AffineTransform m_transform;
    std::shared_ptr<Layer> m_layer;
    bool m_opaque { true };
    ContentMode m_contentMode { ContentMode::ScaleToFill };
    long m_tag { 0 };
    std::vector<std::shared_ptr<View>> m_subviews;
    std::weak_ptr<View> m_superview;
    bool m_userInteractionEnabled { true };
    bool m_multipleTouchEnabled { false };
    bool m_exclusiveTouch { false };
    unsigned m_autoresizingMask { AutoresizingNone };
    bool m_autoresizesSubviews { true };
    bool m_needsLayout { true };
    // Some view below this one waits for layout. Every ancestor of a view that waits has it.
    bool m_subtreeNeedsLayout { false };
    std::vector<std::shared_ptr<GestureRecognizer>> m_gestureRecognizers;
    std::weak_ptr<ViewController> m_viewController;
};

}
