#pragma once

// GraphicsContext: the drawing context that views' custom drawing, layers, bitmap
// contexts and PDF pages share. It is the original platform's drawing model on cairo:
// a graphics state (transform, clip, colours, line style, alpha, blend mode, shadow,
// interpolation quality) saved and restored as a stack, one current path that filling,
// stroking and clipping consume, and operations to draw images, gradients, patterns
// and text.
//
// Coordinates. Each context has a base orientation chosen by its maker:
//   - y-up (origin at the bottom left, y growing upwards): bitmap contexts made with
//     BitmapContext::create, and PDF pages, as the original's drawing layer had them.
//     Code whose arithmetic was written for that convention (image resizing, corner
//     clipping, transparent borders) relies on it.
//   - y-down (origin at the top left): image contexts made for rendering views
//     (BitmapContext::createForImage) and every context a view or layer draws in.
// Paths, rectangles and transforms are taken in user space as given.
//   - Images and patterns are drawn upright with respect to the base orientation: a
//     picture's top row lands at the rect's maxY edge in a y-up context and at its minY
//     edge in a y-down one. Transforms the caller adds (a flip, a mirror, a turn) apply
//     to them as to everything else, which is what orientation-correcting code expects.
//   - Text always reads the right way up: its first line is at the rect's visual top
//     (maxY when the user space is flipped against the page, as a y-up context is; minY
//     when it is not, as in a y-down context or a y-up one the caller flipped to y-down).
//
// Shadows are offset in base units (a positive height moves the shadow up in a y-up
// context and down in a y-down one), whatever the current transform, as the original did.

#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/TextMeasure.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

class Image;

enum class BlendMode {
    Normal,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    ColorDodge,
    ColorBurn,
    SoftLight,
    HardLight,
    Difference,
    Exclusion,
    Hue,
    Saturation,
    Color,
    Luminosity,
    Clear,
    Copy,
    SourceIn,
    SourceOut,
    SourceAtop,
    DestinationOver,
    DestinationIn,
    DestinationOut,
    DestinationAtop,
    XOR,
    PlusLighter,
};
enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class FillRule { Winding, EvenOdd };
enum class BaseOrientation { YUp, YDown };

// Which side of a linear gradient keeps its end colours beyond the end points.
enum class GradientExtend { None, BeforeStart, AfterEnd, Both };

namespace textengine {
struct Laidout;
}

class GraphicsContext {
public:
    virtual ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    BaseOrientation baseOrientation() const;
    // The drawing area in base units (points for PDF, pixels over the scale for bitmaps).
    Size size() const;

    // Graphics state.
    void saveState();
    void restoreState();
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void rotate(double radians);
    void concat(const AffineTransform& transform);
    // The transform from user space to the base coordinates.
    AffineTransform currentTransform() const;
    void setInterpolationQuality(InterpolationQuality quality);
    InterpolationQuality interpolationQuality() const;
    void setBlendMode(BlendMode mode);
    BlendMode blendMode() const;
    void setAlpha(double alpha);
    double alpha() const;
    void setFillColor(const Color& color);
    void setStrokeColor(const Color& color);
    const Color& fillColor() const;
    const Color& strokeColor() const;
    void setLineWidth(double width);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(double limit);
    void setLineDash(double phase, const std::vector<double>& lengths);
    void setShadow(Size offset, double blur, std::optional<Color> color = std::nullopt);
    void clearShadow();
    void setShouldAntialias(bool antialias);

    // The current path.
    void beginPath();
    void moveTo(Point point);
    void addLineTo(Point point);
    void addQuadCurveTo(Point control, Point end);
    void addCurveTo(Point control1, Point control2, Point end);
    // A line towards `tangent1`, then an arc of `radius` tangent to the lines from the
    // current point to tangent1 and from tangent1 to tangent2.
    void addArcToPoint(Point tangent1, Point tangent2, double radius);
    // An arc around `center`; angles in radians from the positive x axis. Clockwise as
    // seen in a y-up space (angles decreasing), as the original defined it.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void addRect(const Rect& rect);
    // A rectangle whose corners are quarter ellipses of the given radii (the plain
    // rectangle when either radius is 0).
    void addRoundedRect(const Rect& rect, double cornerWidth, double cornerHeight);
    void addEllipseInRect(const Rect& rect);
    void closePath();
    bool isPathEmpty() const;
    std::optional<Point> currentPoint() const;
    // The bounding box of the current path in user space.
    Rect pathBoundingBox() const;

    // Painting the path (each consumes it).
    void fillPath(FillRule rule = FillRule::Winding);
    void strokePath();
    void fillAndStrokePath(FillRule rule = FillRule::Winding);
    // Intersects the clip with the path and consumes it.
    void clip(FillRule rule = FillRule::Winding);
    void clipToRect(const Rect& rect);
    // Clips to a grey mask stretched over `rect`: white keeps, black removes.
    void clipToMask(const Rect& rect, const BitmapImage& mask);
    Rect clipBoundingBox() const;

    void fillRect(const Rect& rect);
    void strokeRect(const Rect& rect);
    void strokeRect(const Rect& rect, double lineWidth);
    // Makes the rect fully transparent (black where the context has no alpha).
    void clearRect(const Rect& rect);
    void fillEllipseInRect(const Rect& rect);
    void strokeEllipseInRect(const Rect& rect);
    void strokeLineSegments(const std::vector<Point>& points);

    void drawLinearGradient(const Gradient& gradient, Point start, Point end, GradientExtend extend = GradientExtend::None);
    // Draws the raster upright in `rect` (see above).
    void drawImage(const BitmapImage& bitmap, const Rect& rect);
    // Draws the picture with its orientation applied; a stretchable picture drawn larger
    // than its size keeps its caps and stretches its middle.
    void drawImage(const Image& image, const Rect& rect);
    // Fills `rect` with copies of the tile, one every tile size (in points, the scale
    // applied), anchored at the base origin so neighbouring fills line up.
    void fillRectWithPattern(const Rect& rect, const Image& tile);

    // Draws text in `rect` with the fill colour; lines that do not fit the rect's height
    // are dropped (the first line always draws; a height of 0 keeps every line). The rect's width is the wrap width; a
    // width of 0 does not wrap. Returns the size drawn, equal to
    // measureText(text, font, rect.size, options.lineBreak) for the same options.
    Size drawText(std::string_view text, const Rect& rect, const Font& font, LineBreak lineBreak = LineBreak::WordWrap,
        TextAlignment alignment = TextAlignment::Left, int numberOfLines = 0);
    // One line with its top left at `point`.
    Size drawText(std::string_view text, Point point, const Font& font);
    // Lines laid out already (the shown paragraphs of a long text), their layout's origin
    // at `origin`.
    void drawTextLines(const textengine::Laidout& laid, Point origin);

    // Transparency layers: what is drawn between begin and end is composited as one
    // picture with the alpha, blend mode and shadow in force at begin (a view's alpha
    // applies to the view and its subviews together, not to each shape). Inside, the
    // state starts with full alpha, no shadow and the normal blend mode. Layers nest; an
    // end without a begin is ignored.
    void beginTransparencyLayer();
    void endTransparencyLayer();

    void flush();

    struct Impl;

protected:
    explicit GraphicsContext(std::unique_ptr<Impl> impl);
    Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

}
