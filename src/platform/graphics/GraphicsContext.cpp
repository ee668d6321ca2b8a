/*
 * Implements GraphicsContext as a 2D drawing API over a cairo context, its target surface and a
 * stack of saved states. Stroke settings, path and transform live in cairo, while fill and stroke
 * colours, global alpha, blend mode, shadow and interpolation quality live in Impl::state, which
 * saveState and restoreState push and pop alongside cairo's own stack. Every painting call goes
 * through paint, which applies the blend mode and, when a shadow is set, draws the shape into a
 * group, blurs a shadow copy and composites both. Helpers that draw a temporary shape copy the
 * caller's current path first and append it back afterwards, so the path under construction
 * survives. Transparency layers are cairo groups that record the state and stack depth at their
 * begin.
 */
#include "platform/graphics/GraphicsContext.h"

#include "platform/graphics/GraphicsContextImpl.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextEngine.h"

#include <algorithm>
#include <cmath>
#include <pango/pangocairo.h>

namespace platform {

using namespace cairosupport;

namespace {

// Values outside the enum fall back to the normal over-compositing operator.
cairo_operator_t operatorFor(BlendMode mode)
{
    switch (mode) {
    case BlendMode::Normal:
        return CAIRO_OPERATOR_OVER;
    case BlendMode::Multiply:
        return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen:
        return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Overlay:
        return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::Darken:
        return CAIRO_OPERATOR_DARKEN;
    case BlendMode::Lighten:
        return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::ColorDodge:
        return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::ColorBurn:
        return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::SoftLight:
        return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::HardLight:
        return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::Difference:
        return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::Exclusion:
        return CAIRO_OPERATOR_EXCLUSION;
    case BlendMode::Hue:
        return CAIRO_OPERATOR_HSL_HUE;
    case BlendMode::Saturation:
        return CAIRO_OPERATOR_HSL_SATURATION;
    case BlendMode::Color:
        return CAIRO_OPERATOR_HSL_COLOR;
    case BlendMode::Luminosity:
        return CAIRO_OPERATOR_HSL_LUMINOSITY;
    case BlendMode::Clear:
        return CAIRO_OPERATOR_CLEAR;
    case BlendMode::Copy:
        return CAIRO_OPERATOR_SOURCE;
    case BlendMode::SourceIn:
        return CAIRO_OPERATOR_IN;
    case BlendMode::SourceOut:
        return CAIRO_OPERATOR_OUT;
    case BlendMode::SourceAtop:
        return CAIRO_OPERATOR_ATOP;
    case BlendMode::DestinationOver:
        return CAIRO_OPERATOR_DEST_OVER;
    case BlendMode::DestinationIn:
        return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::DestinationOut:
        return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::DestinationAtop:
        return CAIRO_OPERATOR_DEST_ATOP;
    case BlendMode::XOR:
        return CAIRO_OPERATOR_XOR;
    case BlendMode::PlusLighter:
        return CAIRO_OPERATOR_ADD;
    }
    return CAIRO_OPERATOR_OVER;
}

void setSource(cairo_t* cr, const Color& color, double alpha)
{
    // The global alpha scales the colour's own alpha: a colour at alpha 0.5 drawn with a global
    // alpha of 0.5 lands at 0.25.
    cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha() * alpha);
}

// Three passes of a box blur approximate a gaussian of the given radius.
void blurSurface(cairo_surface_t* surface, double radius)
{
    // The box radius is half the blur radius, rounded, so a blur under 1 (radius / 2 below 0.5)
    // does nothing. A blur of 6 gives r = 3, a 7-pixel window.
    int r = static_cast<int>(std::lround(radius / 2));
    if (r < 1)
        return;
    // Flushed before the raw pixel data is touched and marked dirty afterwards, so cairo's view of
    // the surface and the bytes stay in step.
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<unsigned char> line(static_cast<std::size_t>(std::max(width, height)) * 4);
    // Runs a sliding-window box filter along each of `count` lines of `length` pixels, channel by
    // channel. Pixels past the ends count as zero, so edges fade towards transparent. Results go
    // to the scratch line first, because writing them back in place would feed already blurred
    // values into the window.
    auto pass = [&](int count, int length, auto at) {
        for (int n = 0; n < count; ++n) {
            for (int channel = 0; channel < 4; ++channel) {
                int sum = 0;
                int window = 2 * r + 1;
                for (int i = -r; i <= r; ++i)
                    sum += (i >= 0 && i < length) ? *at(n, i, channel) : 0;
                for (int i = 0; i < length; ++i) {
                    line[static_cast<std::size_t>(i) * 4 + channel] = static_cast<unsigned char>(sum / window);
                    int out = i - r, in = i + r + 1;
                    sum -= (out >= 0) ? *at(n, out, channel) : 0;
                    sum += (in < length) ? *at(n, in, channel) : 0;
                }
                for (int i = 0; i < length; ++i)
                    *at(n, i, channel) = line[static_cast<std::size_t>(i) * 4 + channel];
            }
        }
    };
    // Both accessors return the byte of channel c at column x and row y. Their argument order
    // matches pass's (line, position, channel) order for rows and for columns.
    auto horizontal = [&](int y, int x, int c) { return data + static_cast<std::size_t>(y) * stride + x * 4 + c; };
    auto vertical = [&](int x, int y, int c) { return data + static_cast<std::size_t>(y) * stride + x * 4 + c; };
    // Three box passes in each direction approximate a gaussian.
    for (int i = 0; i < 3; ++i) {
        pass(height, width, horizontal);
        pass(width, height, vertical);
    }
    cairo_surface_mark_dirty(surface);
}

}

GraphicsContext::Impl::Impl(SurfacePtr target, BaseOrientation orientation_, Size size_, double deviceScale_)
    : surface(std::move(target)),
      cr(cairo_create(surface.get())),
      orientation(orientation_),
      size(size_),
      deviceScale(deviceScale_ > 0 ? deviceScale_ : 1)
{
    // Puts the fresh cairo context into the same defaults a reset gives later.
    reset();
}

cairo_matrix_t GraphicsContext::Impl::baseMatrix() const
{
    cairo_matrix_t m;
    // For y-up the base flips y and moves the origin to the bottom. With height 100 and scale 2,
    // user (0, 0) maps to device (0, 200) and user (0, 100) to device (0, 0).
    if (orientation == BaseOrientation::YUp)
        cairo_matrix_init(&m, deviceScale, 0, 0, -deviceScale, 0, size.height * deviceScale);
    else
        cairo_matrix_init_scale(&m, deviceScale, deviceScale);
    return m;
}

void GraphicsContext::Impl::reset()
{
    // Unwinds every outstanding save, one cairo_restore per stack entry, so the cairo stack and
    // Impl::stack are empty together.
    while (!stack.empty()) {
        cairo_restore(cr.get());
        stack.pop_back();
    }
    state = State();
    cairo_reset_clip(cr.get());
    cairo_new_path(cr.get());
    cairo_matrix_t m = baseMatrix();
    cairo_set_matrix(cr.get(), &m);
    cairo_set_line_width(cr.get(), 1);
    cairo_set_line_cap(cr.get(), CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr.get(), CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr.get(), 10);
    cairo_set_dash(cr.get(), nullptr, 0, 0);
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
}

GraphicsContext::GraphicsContext(std::unique_ptr<Impl> impl) : m_impl(std::move(impl))
{
}

GraphicsContext::~GraphicsContext() = default;

BaseOrientation GraphicsContext::baseOrientation() const
{
    return m_impl->orientation;
}
Size GraphicsContext::size() const
{
    return m_impl->size;
}

// Graphics state ------------------------------------------------------------------------

void GraphicsContext::saveState()
{
    cairo_save(m_impl->cr.get());
    // The cairo save and the state push always pair up, so restoreState can pop both.
    m_impl->stack.push_back(m_impl->state);
}

void GraphicsContext::restoreState()
{
    // An unbalanced restore is ignored, as the original ignored it; inside a transparency
    // layer, so is one that would reach past the layer's begin.
    if (m_impl->stack.empty())
        return;
    // beginTransparencyLayer records the depth before its own save, so the stack is depth + 1 deep
    // right after it; popping that entry here would unbalance the layer's group.
    if (!m_impl->transparencyLayers.empty() && m_impl->stack.size() <= m_impl->transparencyLayers.back().second + 1)
        return;
    cairo_restore(m_impl->cr.get());
    m_impl->state = m_impl->stack.back();
    m_impl->stack.pop_back();
}

void GraphicsContext::translate(double dx, double dy)
{
    cairo_translate(m_impl->cr.get(), dx, dy);
}
void GraphicsContext::scale(double sx, double sy)
{
    // A zero scale would make the transform singular, which cairo treats as an error that
    // ends all drawing on the context; the original simply drew nothing visible.
    if (sx == 0 || sy == 0) {
        // A zero factor becomes a tiny one, keeping the matrix invertible while the drawing still
        // collapses to nothing visible.
        sx = sx == 0 ? 1e-9 : sx;
        sy = sy == 0 ? 1e-9 : sy;
    }
    cairo_scale(m_impl->cr.get(), sx, sy);
}
void GraphicsContext::rotate(double radians)
{
    cairo_rotate(m_impl->cr.get(), radians);
}

void GraphicsContext::concat(const AffineTransform& transform)
{
    // A singular transform is ignored for the same reason a zero scale is avoided: cairo would put
    // the context into an error state.
    if (transform.a * transform.d - transform.b * transform.c == 0)
        return;
    cairo_matrix_t m = toCairo(transform);
    cairo_transform(m_impl->cr.get(), &m);
}

AffineTransform GraphicsContext::currentTransform() const
{
    cairo_matrix_t ctm, base, result;
    cairo_get_matrix(m_impl->cr.get(), &ctm);
    // The base matrix is divided out, so the result is user-to-base space and callers never see
    // the device scale or the y-up flip.
    base = m_impl->baseMatrix();
    cairo_matrix_invert(&base);
    cairo_matrix_multiply(&result, &ctm, &base);
    return fromCairo(result);
}

void GraphicsContext::setInterpolationQuality(InterpolationQuality quality)
{
    m_impl->state.quality = quality;
}
InterpolationQuality GraphicsContext::interpolationQuality() const
{
    return m_impl->state.quality;
}
void GraphicsContext::setBlendMode(BlendMode mode)
{
    m_impl->state.blend = mode;
}
BlendMode GraphicsContext::blendMode() const
{
    return m_impl->state.blend;
}
void GraphicsContext::setAlpha(double alpha)
{
    // Stored clamped to 0 to 1; every drawing call multiplies this into its source.
    m_impl->state.alpha = std::clamp(alpha, 0.0, 1.0);
}
double GraphicsContext::alpha() const
{
    return m_impl->state.alpha;
}
void GraphicsContext::setFillColor(const Color& color)
{
    m_impl->state.fill = color;
}
void GraphicsContext::setStrokeColor(const Color& color)
{
    m_impl->state.stroke = color;
}
const Color& GraphicsContext::fillColor() const
{
    return m_impl->state.fill;
}
const Color& GraphicsContext::strokeColor() const
{
    return m_impl->state.stroke;
}
void GraphicsContext::setLineWidth(double width)
{
    // Negative widths are clamped to zero.
    cairo_set_line_width(m_impl->cr.get(), std::max(width, 0.0));
}

void GraphicsContext::setLineCap(LineCap cap)
{
    cairo_set_line_cap(m_impl->cr.get(),
        cap == LineCap::Round        ? CAIRO_LINE_CAP_ROUND
            : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                     : CAIRO_LINE_CAP_BUTT);
}

void GraphicsContext::setLineJoin(LineJoin join)
{
    cairo_set_line_join(m_impl->cr.get(),
        join == LineJoin::Round       ? CAIRO_LINE_JOIN_ROUND
            : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                      : CAIRO_LINE_JOIN_MITER);
}

void GraphicsContext::setMiterLimit(double limit)
{
    cairo_set_miter_limit(m_impl->cr.get(), limit);
}

void GraphicsContext::setLineDash(double phase, const std::vector<double>& lengths)
{
    // A pattern with no positive length or with any negative length is replaced by a solid line:
    // {0, 0} or {4, -1} both draw solid.
    bool usable = std::any_of(lengths.begin(), lengths.end(), [](double l) { return l > 0; })
        && std::none_of(lengths.begin(), lengths.end(), [](double l) { return l < 0; });
    if (!usable) {
        cairo_set_dash(m_impl->cr.get(), nullptr, 0, 0);
        return;
    }
    cairo_set_dash(m_impl->cr.get(), lengths.data(), static_cast<int>(lengths.size()), phase);
}

void GraphicsContext::setShadow(Size offset, double blur, std::optional<Color> color)
{
    // With no colour given, the shadow is black at one third alpha. A fully transparent colour
    // removes the shadow instead of setting one that draws nothing.
    Color c = color.value_or(Color::grey(0, 1.0 / 3.0));
    if (c.alpha() <= 0) {
        m_impl->state.shadow.reset();
        return;
    }
    m_impl->state.shadow = Impl::Shadow { offset, std::max(blur, 0.0), c };
}

void GraphicsContext::clearShadow()
{
    m_impl->state.shadow.reset();
}

void GraphicsContext::setShouldAntialias(bool antialias)
{
    cairo_set_antialias(m_impl->cr.get(), antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

// Path ----------------------------------------------------------------------------------

void GraphicsContext::beginPath()
{
    cairo_new_path(m_impl->cr.get());
}
void GraphicsContext::moveTo(Point p)
{
    cairo_move_to(m_impl->cr.get(), p.x, p.y);
}

void GraphicsContext::addLineTo(Point p)
{
    // Without a current point the first segment just starts there, so a line can be added to an
    // empty path.
    if (!cairo_has_current_point(m_impl->cr.get()))
        cairo_move_to(m_impl->cr.get(), p.x, p.y);
    else
        cairo_line_to(m_impl->cr.get(), p.x, p.y);
}

void GraphicsContext::addQuadCurveTo(Point control, Point end)
{
    cairo_t* cr = m_impl->cr.get();
    // Without a current point the control point becomes the start, so the curve begins there.
    if (!cairo_has_current_point(cr))
        cairo_move_to(cr, control.x, control.y);
    double x0, y0;
    cairo_get_current_point(cr, &x0, &y0);
    // The cubic with the same curve: control points two thirds of the way to the
    // quadratic's control point.
    cairo_curve_to(cr, x0 + 2.0 / 3.0 * (control.x - x0), y0 + 2.0 / 3.0 * (control.y - y0), end.x + 2.0 / 3.0 * (control.x - end.x),
        end.y + 2.0 / 3.0 * (control.y - end.y), end.x, end.y);
}

void GraphicsContext::addCurveTo(Point c1, Point c2, Point end)
{
    cairo_t* cr = m_impl->cr.get();
    if (!cairo_has_current_point(cr))
        cairo_move_to(cr, c1.x, c1.y);
    cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
}

void GraphicsContext::addArcToPoint(Point p1, Point p2, double radius)
{
    cairo_t* cr = m_impl->cr.get();
    // Without a current point there is no incoming tangent, so only the first point is moved to.
    if (!cairo_has_current_point(cr)) {
        cairo_move_to(cr, p1.x, p1.y);
        return;
    }
    double x0, y0;
    cairo_get_current_point(cr, &x0, &y0);
    double ux = x0 - p1.x, uy = y0 - p1.y, vx = p2.x - p1.x, vy = p2.y - p1.y;
    double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    double cross = ux * vy - uy * vx;
    // A non-positive radius, a zero-length leg, or collinear legs cannot take a tangent arc, so a
    // straight line to p1 is drawn.
    if (radius <= 0 || lu == 0 || lv == 0 || std::abs(cross) < 1e-12 * lu * lv) {
        cairo_line_to(cr, p1.x, p1.y);
        return;
    }
    ux /= lu, uy /= lu, vx /= lv, vy /= lv;
    double half = std::acos(std::clamp(ux * vx + uy * vy, -1.0, 1.0)) / 2;
    // Distance from the corner to each tangent point. From (0, 0) through corner (10, 0) towards
    // (10, 10) with radius 5, the half angle is π/4 and along is 5, giving tangent points (5, 0)
    // and (10, 5).
    double along = radius / std::tan(half);
    double t1x = p1.x + ux * along, t1y = p1.y + uy * along;
    double t2x = p1.x + vx * along, t2y = p1.y + vy * along;
    double bx = ux + vx, by = uy + vy, lb = std::hypot(bx, by);
    // The centre lies on the angle's bisector at radius / sin(half) from the corner; in the
    // example that is (5, 5).
    double toCenter = radius / std::sin(half);
    double cx = p1.x + bx / lb * toCenter, cy = p1.y + by / lb * toCenter;
    double a1 = std::atan2(t1y - cy, t1x - cx), a2 = std::atan2(t2y - cy, t2x - cx);
    // remainder keeps the sweep within ±π, so the short arc is always taken; its sign picks
    // cairo's direction. In the example the sweep is from -π/2 to 0, a positive quarter turn.
    double delta = std::remainder(a2 - a1, 2 * M_PI);
    cairo_line_to(cr, t1x, t1y);
    if (delta > 0)
        cairo_arc(cr, cx, cy, radius, a1, a1 + delta);
    else
        cairo_arc_negative(cr, cx, cy, radius, a1, a1 + delta);
}

void GraphicsContext::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise)
{
    // Clockwise means decreasing angles, which cairo_arc_negative draws. A negative radius is
    // drawn as its magnitude.
    if (clockwise)
        cairo_arc_negative(m_impl->cr.get(), center.x, center.y, std::abs(radius), startAngle, endAngle);
    else
        cairo_arc(m_impl->cr.get(), center.x, center.y, std::abs(radius), startAngle, endAngle);
}

void GraphicsContext::addRect(const Rect& rect)
{
    // Passed as stored, so a negative width or height still adds a valid rectangle, wound the
    // other way.
    cairo_rectangle(m_impl->cr.get(), rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

void GraphicsContext::addRoundedRect(const Rect& r, double cornerWidth, double cornerHeight)
{
    if (cornerWidth <= 0 || cornerHeight <= 0) {
        addRect(r);
        return;
    }
    Rect rect = r.standardized();
    // Corner radii are capped at half the side: a 100 by 20 rect with 15 by 15 corners gets 15 by
    // 10 corners.
    double rx = std::min(cornerWidth, rect.width() / 2), ry = std::min(cornerHeight, rect.height() / 2);
    cairo_t* cr = m_impl->cr.get();
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_new_sub_path(cr);
    // Each corner is a quarter of a unit circle drawn in a scaled space, giving elliptical
    // corners. The save and restore undo the scale, while the path points stay where they were
    // drawn.
    auto corner = [&](double cx, double cy, double from) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, from, from + M_PI / 2);
        cairo_restore(cr);
    };
    // Corners go clockwise on screen from the top right, each arc joining the last one by an
    // implied straight edge.
    corner(rect.maxX() - rx, rect.minY() + ry, -M_PI / 2);
    corner(rect.maxX() - rx, rect.maxY() - ry, 0);
    corner(rect.minX() + rx, rect.maxY() - ry, M_PI / 2);
    corner(rect.minX() + rx, rect.minY() + ry, M_PI);
    cairo_close_path(cr);
}

void GraphicsContext::addEllipseInRect(const Rect& r)
{
    Rect rect = r.standardized();
    // An empty rect adds nothing, so no degenerate sub-path appears.
    if (rect.isEmpty())
        return;
    cairo_t* cr = m_impl->cr.get();
    cairo_new_sub_path(cr);
    cairo_save(cr);
    cairo_translate(cr, rect.midX(), rect.midY());
    cairo_scale(cr, rect.width() / 2, rect.height() / 2);
    // A unit circle in a space scaled to the half sizes becomes the ellipse; the restore undoes
    // the scale but keeps the path.
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_close_path(cr);
}

void GraphicsContext::closePath()
{
    // Closing is skipped on a path with no current point, so closing an empty path does nothing.
    if (cairo_has_current_point(m_impl->cr.get()))
        cairo_close_path(m_impl->cr.get());
}

bool GraphicsContext::isPathEmpty() const
{
    cairo_path_t* path = cairo_copy_path(m_impl->cr.get());
    bool empty = path->num_data == 0;
    cairo_path_destroy(path);
    return empty;
}

std::optional<Point> GraphicsContext::currentPoint() const
{
    if (!cairo_has_current_point(m_impl->cr.get()))
        return std::nullopt;
    double x, y;
    cairo_get_current_point(m_impl->cr.get(), &x, &y);
    return Point { x, y };
}

Rect GraphicsContext::pathBoundingBox() const
{
    double x1, y1, x2, y2;
    // cairo reports the extents in user space; an empty path gives a zero rect.
    cairo_path_extents(m_impl->cr.get(), &x1, &y1, &x2, &y2);
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

// Painting ------------------------------------------------------------------------------

namespace {

// Runs one drawing operation with the state's blend mode and shadow. The operation draws
// with its own source and applies the global alpha itself.
template<typename Draw>
void paint(GraphicsContext::Impl& impl, Draw draw)
{
    // Runs `draw` either straight onto the target or, when a shadow is set, into a group that is
    // painted twice: once as the blurred shadow and once as the shape. Each path ends with the
    // operator back at over.
    cairo_t* cr = impl.cr.get();
    const auto& state = impl.state;
    cairo_operator_t op = operatorFor(state.blend);
    // Clearing and copying act on the shape whatever the source's alpha (an eraser with a
    // transparent colour still erases), so they never go through a group.
    if (!state.shadow || op == CAIRO_OPERATOR_CLEAR || op == CAIRO_OPERATOR_SOURCE) {
        cairo_set_operator(cr, op);
        draw(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        return;
    }
    cairo_push_group(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    draw(cr);
    // The group holds the shape as drawn with normal compositing; the state's blend mode applies
    // only when the group is painted.
    PatternPtr group(cairo_pop_group(cr));

    const auto& shadow = *state.shadow;
    // The shadow surface has the size of the whole target in device pixels, so shadows anywhere on
    // the target fit.
    int width = static_cast<int>(std::ceil(impl.size.width * impl.deviceScale));
    int height = static_cast<int>(std::ceil(impl.size.height * impl.deviceScale));
    if (width > 0 && height > 0) {
        SurfacePtr shadowSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        ContextPtr sc(cairo_create(shadowSurface.get()));
        cairo_matrix_t ctm, base = impl.baseMatrix();
        cairo_get_matrix(cr, &ctm);
        // The offset is in base space, so it goes through the base matrix. In a y-up context at
        // scale 2, an offset of (3, 4) moves the shadow 6 device pixels right and 8 up.
        ctm.x0 += base.xx * shadow.offset.width + base.xy * shadow.offset.height;
        ctm.y0 += base.yx * shadow.offset.width + base.yy * shadow.offset.height;
        cairo_set_matrix(sc.get(), &ctm);
        setSource(sc.get(), shadow.color, 1);
        // The group's alpha masks the shadow colour, so the shadow takes the shape's outline and
        // coverage but not its colours.
        cairo_mask(sc.get(), group.get());
        // Releases the drawing context before the pixels are blurred in place.
        sc.reset();
        blurSurface(shadowSurface.get(), shadow.blur * impl.deviceScale);
        cairo_save(cr);
        // The shadow surface is already in device pixels, so it is painted with the identity
        // matrix.
        cairo_identity_matrix(cr);
        cairo_set_operator(cr, op);
        cairo_set_source_surface(cr, shadowSurface.get(), 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    // The shape goes over its own shadow.
    cairo_save(cr);
    cairo_set_operator(cr, op);
    cairo_set_source(cr, group.get());
    cairo_paint(cr);
    cairo_restore(cr);
}

cairo_fill_rule_t fillRule(FillRule rule)
{
    return rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

}

void GraphicsContext::fillPath(FillRule rule)
{
    auto& impl = *m_impl;
    paint(impl, [&](cairo_t* cr) {
        // The fill keeps the path so fillAndStrokePath can stroke it afterwards. The path is
        // cleared only after paint, whichever way paint drew.
        setSource(cr, impl.state.fill, impl.state.alpha);
        cairo_set_fill_rule(cr, fillRule(rule));
        cairo_fill_preserve(cr);
    });
    cairo_new_path(impl.cr.get());
}

void GraphicsContext::strokePath()
{
    auto& impl = *m_impl;
    paint(impl, [&](cairo_t* cr) {
        setSource(cr, impl.state.stroke, impl.state.alpha);
        cairo_stroke_preserve(cr);
    });
    cairo_new_path(impl.cr.get());
}

void GraphicsContext::fillAndStrokePath(FillRule rule)
{
    auto& impl = *m_impl;
    // Fill and stroke share one paint, so a shadow is cast once, for the combined shape.
    paint(impl, [&](cairo_t* cr) {
        setSource(cr, impl.state.fill, impl.state.alpha);
        cairo_set_fill_rule(cr, fillRule(rule));
        cairo_fill_preserve(cr);
        setSource(cr, impl.state.stroke, impl.state.alpha);
        cairo_stroke_preserve(cr);
    });
    cairo_new_path(impl.cr.get());
}

void GraphicsContext::clip(FillRule rule)
{
    cairo_set_fill_rule(m_impl->cr.get(), fillRule(rule));
    // cairo_clip consumes the path, leaving the context with none.
    cairo_clip(m_impl->cr.get());
}

void GraphicsContext::clipToRect(const Rect& rect)
{
    cairo_t* cr = m_impl->cr.get();
    // The caller's path is copied aside, because clipping consumes the path; it is appended back
    // afterwards.
    cairo_path_t* saved = cairo_copy_path(cr);
    cairo_new_path(cr);
    addRect(rect);
    cairo_clip(cr);
    cairo_append_path(cr, saved);
    cairo_path_destroy(saved);
}

void GraphicsContext::clipToMask(const Rect& rect, const BitmapImage& mask)
{
    // Cairo clips by geometry only, so the masked part of the clip is kept as an
    // intersection of the rect and the mask's opaque region at pixel resolution: the
    // mask is turned into a path of its covered pixel runs (level at least half).
    cairo_t* cr = m_impl->cr.get();
    cairo_path_t* saved = cairo_copy_path(cr);
    cairo_new_path(cr);
    Rect r = rect.standardized();
    // Mask pixels are stretched over the rect; sx and sy are the rect's points per mask pixel.
    double sx = r.width() / mask.width(), sy = r.height() / mask.height();
    bool yUp = m_impl->orientation == BaseOrientation::YUp;
    for (int y = 0; y < mask.height(); ++y) {
        int x = 0;
        while (x < mask.width()) {
            auto on = [&](int px) {
                RGBA8 p = mask.pixelAt(px, y);
                // A pixel counts as covered when its luminance times alpha is at least half of
                // full scale: opaque white (255) is in, while opaque grey 100 and white at alpha
                // 100 are out.
                return (0.299 * p.r + 0.587 * p.g + 0.114 * p.b) * p.a / 255 >= 127.5;
            };
            if (!on(x)) {
                ++x;
                continue;
            }
            int start = x;
            // Adjacent covered pixels in a row form one rectangle, which keeps the clip path far
            // smaller than one rect per pixel.
            while (x < mask.width() && on(x))
                ++x;
            // Mask row 0 is the top of the image, so in a y-up context it lies just below maxY.
            double top = yUp ? r.maxY() - (y + 1) * sy : r.minY() + y * sy;
            cairo_rectangle(cr, r.minX() + start * sx, top, (x - start) * sx, sy);
        }
    }
    cairo_clip(cr);
    cairo_append_path(cr, saved);
    cairo_path_destroy(saved);
}

Rect GraphicsContext::clipBoundingBox() const
{
    double x1, y1, x2, y2;
    // Clip extents are in user space; with no clip set this is the whole target.
    cairo_clip_extents(m_impl->cr.get(), &x1, &y1, &x2, &y2);
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

void GraphicsContext::fillRect(const Rect& rect)
{
    cairo_t* cr = m_impl->cr.get();
    cairo_path_t* saved = cairo_copy_path(cr);
    cairo_new_path(cr);
    addRect(rect);
    // fillPath paints and clears the temporary rect, then the caller's saved path is appended
    // back.
    fillPath();
    cairo_append_path(cr, saved);
    cairo_path_destroy(saved);
}

void GraphicsContext::strokeRect(const Rect& rect)
{
    cairo_t* cr = m_impl->cr.get();
    cairo_path_t* saved = cairo_copy_path(cr);
    cairo_new_path(cr);
    addRect(rect);
    strokePath();
    cairo_append_path(cr, saved);
    cairo_path_destroy(saved);
}

void GraphicsContext::strokeRect(const Rect& rect, double lineWidth)
{
    cairo_t* cr = m_impl->cr.get();
    // The line width lives in cairo, so it is saved and put back directly. setLineWidth would
    // clamp it and make that width permanent.
    double saved = cairo_get_line_width(cr);
    setLineWidth(lineWidth);
    strokeRect(rect);
    cairo_set_line_width(cr, saved);
}

void GraphicsContext::clearRect(const Rect& rect)
{
    cairo_t* cr = m_impl->cr.get();
    cairo_save(cr);
    cairo_new_path(cr);
    addRect(rect);
    cairo_clip(cr);
    // A surface without an alpha channel cannot become transparent, so the rect is painted opaque
    // black instead.
    if (cairo_surface_get_content(m_impl->surface.get()) == CAIRO_CONTENT_COLOR) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    } else {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    }
    cairo_paint(cr);
    cairo_restore(cr);
}

void GraphicsContext::fillEllipseInRect(const Rect& rect)
{
    beginPath();
    addEllipseInRect(rect);
    fillPath();
}

void GraphicsContext::strokeEllipseInRect(const Rect& rect)
{
    beginPath();
    addEllipseInRect(rect);
    strokePath();
}

void GraphicsContext::strokeLineSegments(const std::vector<Point>& points)
{
    beginPath();
    // Points pair up as separate segments (0 to 1, 2 to 3, ...); an odd last point is ignored.
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
        moveTo(points[i]);
        addLineTo(points[i + 1]);
    }
    strokePath();
}

void GraphicsContext::drawLinearGradient(const Gradient& gradient, Point start, Point end, GradientExtend extend)
{
    // A gradient with no stops draws nothing.
    if (gradient.stops().empty())
        return;
    auto& impl = *m_impl;
    PatternPtr pattern(cairo_pattern_create_linear(start.x, start.y, end.x, end.y));
    for (const GradientStop& stop : gradient.stops()) {
        // Locations are clamped to 0 to 1. Stop colours keep their own alpha, and the global alpha
        // is applied when painting.
        cairo_pattern_add_color_stop_rgba(pattern.get(), std::clamp(stop.location, 0.0, 1.0), stop.color.red(), stop.color.green(),
            stop.color.blue(), stop.color.alpha());
    }
    cairo_pattern_set_extend(pattern.get(), extend == GradientExtend::None ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_PAD);
    cairo_t* cr = impl.cr.get();
    cairo_save(cr);
    double dx = end.x - start.x, dy = end.y - start.y;
    // When start and end coincide there is no axis to cut across, so both sides stay padded.
    if ((extend == GradientExtend::BeforeStart || extend == GradientExtend::AfterEnd) && (dx != 0 || dy != 0)) {
        // Keep the padded side only: clip to the half-plane that ends at the other end
        // point, perpendicular to the gradient's axis.
        Point edge = extend == GradientExtend::BeforeStart ? end : start;
        double far = 1e6;
        double len = std::hypot(dx, dy);
        // far points is used as an effectively unbounded half-plane extent. With start (0, 0), end
        // (100, 0) and BeforeStart, the quad through end runs back to x ≈ -1e6, so only x ≤ 100 is
        // painted.
        double nx = -dy / len * far, ny = dx / len * far;
        double sign = extend == GradientExtend::BeforeStart ? -1 : 1;
        double ax = dx / len * far * sign, ay = dy / len * far * sign;
        cairo_path_t* saved = cairo_copy_path(cr);
        cairo_new_path(cr);
        cairo_move_to(cr, edge.x + nx, edge.y + ny);
        cairo_line_to(cr, edge.x - nx, edge.y - ny);
        cairo_line_to(cr, edge.x - nx + ax, edge.y - ny + ay);
        cairo_line_to(cr, edge.x + nx + ax, edge.y + ny + ay);
        cairo_close_path(cr);
        cairo_clip(cr);
        cairo_append_path(cr, saved);
        cairo_path_destroy(saved);
    }
    // Painting the pattern fills the whole clip, so the gradient covers the clipped area and not
    // any path.
    paint(impl, [&](cairo_t* c) {
        cairo_set_source(c, pattern.get());
        cairo_paint_with_alpha(c, impl.state.alpha);
    });
    cairo_restore(cr);
}

namespace {

// Draws `bitmap`'s pixel rectangle `source` (origin top left) upright into `dest`.
void drawBitmapPart(
    GraphicsContext::Impl& impl, const BitmapImage& bitmap, const Rect& source, const Rect& dest, const AffineTransform& orientation = {})
{
    // Nothing is drawn for an empty destination or source; that also keeps the scale factors below
    // finite.
    Rect d = dest.standardized();
    if (d.isEmpty() || source.isEmpty())
        return;
    cairo_t* cr = impl.cr.get();
    SurfacePtr surface = wrapBitmap(bitmap);
    cairo_save(cr);
    cairo_path_t* saved = cairo_copy_path(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, d.minX(), d.minY(), d.width(), d.height());
    // The clip keeps padded edge pixels from spilling past the destination.
    cairo_clip(cr);
    // Map the upright source rectangle onto the destination, top row at the visual top.
    if (impl.orientation == BaseOrientation::YUp) {
        cairo_translate(cr, d.minX(), d.maxY());
        cairo_scale(cr, d.width() / source.width(), -d.height() / source.height());
    } else {
        cairo_translate(cr, d.minX(), d.minY());
        cairo_scale(cr, d.width() / source.width(), d.height() / source.height());
    }
    // The source rect's origin moves to the destination corner, so only that part of the bitmap
    // lands in the clip.
    cairo_translate(cr, -source.minX(), -source.minY());
    cairo_matrix_t m = toCairo(orientation);
    // The orientation maps stored bitmap pixels into upright coordinates before the
    // source-to-destination mapping applies.
    cairo_transform(cr, &m);
    paint(impl, [&](cairo_t* c) {
        cairo_set_source_surface(c, surface.get(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(c), filterFor(impl.state.quality));
        // Pad the edges so that scaling does not fade the border pixels into nothing.
        cairo_pattern_set_extend(cairo_get_source(c), CAIRO_EXTEND_PAD);
        cairo_paint_with_alpha(c, impl.state.alpha);
    });
    cairo_restore(cr);
    cairo_append_path(cr, saved);
    cairo_path_destroy(saved);
}

}

void GraphicsContext::drawImage(const BitmapImage& bitmap, const Rect& rect)
{
    drawBitmapPart(*m_impl, bitmap, Rect(0, 0, bitmap.width(), bitmap.height()), rect);
}

void GraphicsContext::drawImage(const Image& image, const Rect& rect)
{
    Rect dest = rect.standardized();
    const BitmapImage& bitmap = *image.bitmap();
    AffineTransform orientation = image.uprightTransform();
    // The upright pixel size: a quarter-turn orientation swaps the bitmap's width and height.
    double pw = orientation.apply(Rect(0, 0, bitmap.width(), bitmap.height())).width();
    double ph = orientation.apply(Rect(0, 0, bitmap.width(), bitmap.height())).height();
    EdgeInsets caps = image.capInsets();
    // Parts are only cut when there are left or top caps and the image is drawn at a size other
    // than its own; otherwise the image is drawn whole.
    bool stretch = (caps.left > 0 || caps.top > 0) && (dest.width() != image.size().width || dest.height() != image.size().height);
    if (!stretch) {
        drawBitmapPart(*m_impl, bitmap, Rect(0, 0, pw, ph), dest, orientation);
        return;
    }
    // Nine parts: the corners as they are, the edges stretched along, the middle both ways.
    double s = image.scale();
    // Destination caps are capped at half the destination, so a destination narrower than both
    // caps keeps its corners from overlapping.
    double left = std::min(caps.left, dest.width() / 2), right = std::min(caps.right, dest.width() / 2);
    double top = std::min(caps.top, dest.height() / 2), bottom = std::min(caps.bottom, dest.height() / 2);
    // Source cuts are in pixels (caps in points times the image scale). For a 30 by 30 point image
    // at scale 2 with 10 point caps, the cuts are 0, 20, 40, 60.
    double sxs[4] = { 0, caps.left * s, pw - caps.right * s, pw };
    double sys[4] = { 0, caps.top * s, ph - caps.bottom * s, ph };
    double dxs[4] = { 0, left, dest.width() - right, dest.width() };
    double dys[4] = { 0, top, dest.height() - bottom, dest.height() };
    bool yUp = m_impl->orientation == BaseOrientation::YUp;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            Rect source(sxs[column], sys[row], sxs[column + 1] - sxs[column], sys[row + 1] - sys[row]);
            double h = dys[row + 1] - dys[row];
            // Rows count from the visual top, so in y-up space row 0 lies just under maxY.
            double y = yUp ? dest.maxY() - dys[row + 1] : dest.minY() + dys[row];
            Rect part(dest.minX() + dxs[column], y, dxs[column + 1] - dxs[column], h);
            // A part with no pixels or no room is skipped, such as a middle column when the left
            // and right caps use the full width.
            if (source.width() > 0 && source.height() > 0 && part.width() > 0 && part.height() > 0)
                drawBitmapPart(*m_impl, bitmap, source, part, orientation);
        }
    }
}

void GraphicsContext::fillRectWithPattern(const Rect& rect, const Image& tile)
{
    auto& impl = *m_impl;
    auto upright = tile.uprightBitmap();
    if (!upright)
        return;
    cairo_t* cr = impl.cr.get();
    SurfacePtr surface = wrapBitmap(*upright);
    PatternPtr pattern(cairo_pattern_create_for_surface(surface.get()));
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern.get(), filterFor(impl.state.quality));
    // The pattern space is the base space: tiles line up across fills whatever the
    // current transform. Pattern matrices map user space to pattern space.
    cairo_matrix_t userToDevice, baseToDevice = impl.baseMatrix(), deviceToBase, userToBase, toTile;
    cairo_get_matrix(cr, &userToDevice);
    deviceToBase = baseToDevice;
    cairo_matrix_invert(&deviceToBase);
    cairo_matrix_multiply(&userToBase, &userToDevice, &deviceToBase);
    double s = tile.scale();
    if (impl.orientation == BaseOrientation::YUp)
        cairo_matrix_init(&toTile, s, 0, 0, -s, 0, 0);
    else
        cairo_matrix_init_scale(&toTile, s, s);
    cairo_matrix_t m;
    cairo_matrix_multiply(&m, &userToBase, &toTile);
    cairo_pattern_set_matrix(pattern.get(), &m);
    cairo_path_t* saved = cairo_copy_path(cr);
    cairo_new_path(cr);
    addRect(rect);
    paint(impl, [&](cairo_t* c) {
        cairo_set_source(c, pattern.get());
        // A fill has no alpha parameter, so partial alpha clips to the rect and paints with alpha;
        // the preserve keeps the path for the later cleanup.
        if (impl.state.alpha >= 1) {
            cairo_fill_preserve(c);
        } else {
            cairo_save(c);
            cairo_clip_preserve(c);
            cairo_paint_with_alpha(c, impl.state.alpha);
            cairo_restore(c);
        }
    });
    cairo_new_path(cr);
    cairo_append_path(cr, saved);
    cairo_path_destroy(saved);
}

// Text ----------------------------------------------------------------------------------

namespace {

// Draws the lines of `laid` with the fill colour, the layout's top left at the rect's
// (its bottom left in a flipped context); a clipped line break cuts at the rect's width.
void showLines(GraphicsContext::Impl& impl, const textengine::Laidout& laid, const Rect& r, bool clipLines)
{
    cairo_t* cr = impl.cr.get();
    cairo_save(cr);
    cairo_path_t* saved = cairo_copy_path(cr);
    cairo_new_path(cr);
    // Text reads the right way up on the page: a user space that is flipped against the
    // device (a y-up context, unless the caller flipped it back) lays lines downwards
    // from the rect's maxY.
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    // A negative determinant means user space is flipped against the device.
    bool flipped = ctm.xx * ctm.yy - ctm.xy * ctm.yx < 0;
    if (flipped) {
        cairo_translate(cr, r.minX(), r.maxY());
        // Lines then run downwards from the rect's top, so text reads upright in a y-up space.
        cairo_scale(cr, 1, -1);
    } else {
        cairo_translate(cr, r.minX(), r.minY());
    }
    paint(impl, [&](cairo_t* c) {
        setSource(c, impl.state.fill, impl.state.alpha);
        if (clipLines) {
            cairo_save(c);
            // Clipping uses the rect's width and the laid-out height, so only the horizontal cut
            // applies.
            cairo_rectangle(c, 0, 0, r.width(), laid.result.size.height);
            cairo_clip(c);
        }
        // Only the lines that reach into the clip are drawn: a tile of a long document
        // holds a few of its lines. A line's ink may stand out of its box by a line's
        // height; a shadow may fall anywhere, so shadowed text is drawn whole.
        double clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
        cairo_clip_extents(c, &clipLeft, &clipTop, &clipRight, &clipBottom);
        const bool cull = !impl.state.shadow;
        for (std::size_t i = 0; i < laid.result.lines.size(); ++i) {
            const Rect& box = laid.result.lines[i].frame;
            // Lines whose box, widened by one line height above and below, misses the clip are
            // skipped. A line at y 40 to 60 is skipped when the clip starts below 80 or ends above
            // 20.
            if (cull && (box.maxY() + box.height() < clipTop || box.minY() - box.height() > clipBottom))
                continue;
            // Each line is placed at its horizontal offset and baseline from the layout, relative
            // to the rect's corner set above.
            cairo_move_to(c, laid.lineOffsets[i], laid.result.lines[i].baseline);
            pango_cairo_show_layout_line(c, laid.pangoLines[i]);
        }
        if (clipLines)
            cairo_restore(c);
        cairo_new_path(c);
    });
    cairo_restore(cr);
    cairo_new_path(cr);
    cairo_append_path(cr, saved);
    cairo_path_destroy(saved);
}

}

Size GraphicsContext::drawText(
    std::string_view text, const Rect& rect, const Font& font, LineBreak lineBreak, TextAlignment alignment, int numberOfLines)
{
    Rect r = rect.standardized();
    TextLayoutOptions options;
    options.width = r.width();
    options.height = r.height();
    options.numberOfLines = numberOfLines;
    options.lineBreak = lineBreak;
    options.alignment = alignment;
    const auto shared = textengine::layOutShared(text, font, options, r.width());
    // Lines are clipped only for the clip line break with a real width; a zero-width rect never
    // clips.
    showLines(*m_impl, *shared, r, lineBreak == LineBreak::Clip && r.width() > 0);
    return shared->result.size;
}

void GraphicsContext::drawTextLines(const textengine::Laidout& laid, Point origin)
{
    // A zero width means no clipping; the height places the lines in a flipped space.
    showLines(*m_impl, laid, Rect(origin.x, origin.y, 0, laid.result.size.height), false);
}

Size GraphicsContext::drawText(std::string_view text, Point point, const Font& font)
{
    Size size = measureText(text, font);
    cairo_matrix_t ctm;
    cairo_get_matrix(m_impl->cr.get(), &ctm);
    // In a flipped space the rect reaches up to point.y, which showLines uses as the top. Either
    // way the point is the text's visual top left.
    double y = ctm.xx * ctm.yy - ctm.xy * ctm.yx < 0 ? point.y - size.height : point.y;
    return drawText(text, Rect(point.x, y, 0, size.height), font, LineBreak::WordWrap, TextAlignment::Left, 0);
}

void GraphicsContext::beginTransparencyLayer()
{
    auto& impl = *m_impl;
    // The depth is recorded before saveState, so restoreState and endTransparencyLayer can find
    // the layer's own save at depth + 1.
    impl.transparencyLayers.emplace_back(impl.state, impl.stack.size());
    saveState();
    cairo_push_group(impl.cr.get());
    // Inside the layer, drawing runs with full alpha, no shadow and normal blending. The outer
    // values apply once, when the finished group is composited.
    impl.state.alpha = 1;
    impl.state.shadow.reset();
    impl.state.blend = BlendMode::Normal;
}

void GraphicsContext::endTransparencyLayer()
{
    auto& impl = *m_impl;
    // An end without a matching begin is ignored.
    if (impl.transparencyLayers.empty())
        return;
    auto [outer, depth] = impl.transparencyLayers.back();
    impl.transparencyLayers.pop_back();
    // States saved inside the layer and never restored end with it.
    while (impl.stack.size() > depth + 1) {
        cairo_restore(impl.cr.get());
        impl.stack.pop_back();
    }
    PatternPtr group(cairo_pop_group(impl.cr.get()));
    // Undoes the layer's own saveState; the outer state recorded at begin then replaces the stack
    // copy.
    cairo_restore(impl.cr.get());
    impl.stack.pop_back();
    impl.state = outer;
    // A fully transparent layer is discarded without painting.
    if (outer.alpha <= 0)
        return;
    cairo_t* cr = impl.cr.get();
    cairo_path_t* saved = cairo_copy_path(cr);
    cairo_new_path(cr);
    // A named copy: the fuzzers' clang cannot capture a structured binding.
    const double alpha = outer.alpha;
    // Painting goes through paint, so the outer blend mode and shadow apply to the layer as a
    // whole.
    paint(impl, [&](cairo_t* c) {
        cairo_set_source(c, group.get());
        cairo_paint_with_alpha(c, alpha);
    });
    cairo_append_path(cr, saved);
    cairo_path_destroy(saved);
}

void GraphicsContext::flush()
{
    // Pending drawing is written to the surface, for readers that go to its pixels directly.
    cairo_surface_flush(m_impl->surface.get());
}

}
