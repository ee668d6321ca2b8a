#include "platform/render/TransitionFrame.h"

#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace platform::transitions {

namespace {

// What a flip shows around the turning picture: the window's own backdrop.
const Color kBackdrop = Color::rgb(0x1e / 255.0, 0x1e / 255.0, 0x1e / 255.0);
// The back of a curled page, light at the fold and whiter away from it.
const Color kPageBackAtFold = Color::grey(0.78);
const Color kPageBack = Color::grey(0.96);
// The turning picture's strips: enough for its receding side to look drawn in depth.
constexpr int kFlipStrips = 32;
// How much shorter the receding edge of a turning picture is at a quarter turn.
constexpr double kFlipDepth = 0.18;

void tracePolygon(GraphicsContext& context, const std::vector<Point>& points)
{
    context.beginPath();
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0)
            context.moveTo(points[i]);
        else
            context.addLineTo(points[i]);
    }
    context.closePath();
}

// The part of a polygon where `side(point)` is not negative (one edge of Sutherland and
// Hodgman's clipping).
template<typename Side>
std::vector<Point> keepSide(const std::vector<Point>& polygon, Side side)
{
    std::vector<Point> kept;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const double sa = side(a), sb = side(b);
        if (sa >= 0)
            kept.push_back(a);
        if ((sa >= 0) != (sb >= 0)) {
            const double t = sa / (sa - sb);
            kept.push_back({ a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t });
        }
    }
    return kept;
}

// A page lifted `amount` (0 flat, 1 gone) from the lower right corner: the part still
// down, then its back folded over where it lifted, with the picture under it bare.
void drawCurl(GraphicsContext& context, Size size, double amount, const BitmapImage* page)
{
    const double w = size.width, h = size.height;
    const double diagonal = std::hypot(w, h);
    if (diagonal <= 0 || amount >= 1)
        return;
    // The fold runs across the diagonal, `reach` in from the corner.
    const Point corner { w, h };
    const Point toward { -w / diagonal, -h / diagonal };
    const double reach = std::max(0.0, amount) * diagonal;
    auto beyondFold = [&](Point p) { return (p.x - corner.x) * toward.x + (p.y - corner.y) * toward.y - reach; };
    const std::vector<Point> whole { { 0, 0 }, { w, 0 }, { w, h }, { 0, h } };
    const std::vector<Point> down = keepSide(whole, beyondFold);
    const std::vector<Point> lifted = keepSide(whole, [&](Point p) { return -beyondFold(p); });

    if (page && down.size() >= 3) {
        context.saveState();
        tracePolygon(context, down);
        context.clip();
        context.drawImage(*page, Rect(0, 0, w, h));
        context.restoreState();
    }
    if (lifted.size() < 3)
        return;
    // The lifted part, mirrored over the fold, lies on the page as its back.
    std::vector<Point> back;
    for (const Point& p : lifted) {
        const double d = beyondFold(p);
        back.push_back({ p.x - 2 * d * toward.x, p.y - 2 * d * toward.y });
    }
    const Point fold { corner.x + toward.x * reach, corner.y + toward.y * reach };
    const double depth = std::max(12.0, std::min(reach, diagonal / 3));
    context.saveState();
    context.clipToRect(Rect(0, 0, w, h));
    // The shadow the lifted page casts on what lies under it, along the fold.
    context.saveState();
    tracePolygon(context, lifted);
    context.clip();
    context.drawLinearGradient(
        Gradient::evenlySpaced({ Color::grey(0, 0.35), Color::grey(0, 0) }), fold, { fold.x - toward.x * 24, fold.y - toward.y * 24 });
    context.restoreState();
    tracePolygon(context, back);
    context.clip();
    context.drawLinearGradient(Gradient::evenlySpaced({ kPageBackAtFold, kPageBack }), fold,
        { fold.x + toward.x * depth, fold.y + toward.y * depth }, GradientExtend::Both);
    context.restoreState();
}

// The picture turned by `angle` (0 flat, a quarter turn edge on) about the vertical
// middle, its receding edge shorter.
void drawTurned(GraphicsContext& context, Size size, const BitmapImage& picture, double angle, bool leftRecedes)
{
    const double w = size.width, h = size.height;
    const double across = std::cos(angle);
    if (across <= 0.01)
        return;
    const double stripWidth = w / kFlipStrips;
    for (int i = 0; i < kFlipStrips; ++i) {
        const double from = i * stripWidth;
        // The strip's distance from the middle, -1 at the left edge and 1 at the right.
        const double middle = (from + stripWidth / 2) / w * 2 - 1;
        const double recede = (leftRecedes ? -middle : middle) * std::sin(angle);
        const double tall = h * (1 - kFlipDepth * std::max(0.0, recede));
        const double x = w / 2 + (from - w / 2) * across;
        const Rect strip(std::floor(x), (h - tall) / 2, std::ceil(stripWidth * across) + 1, tall);
        context.saveState();
        context.clipToRect(strip);
        // The whole picture placed so that this strip of it lands on the strip.
        context.drawImage(picture, Rect(x - from * across, strip.minY(), w * across, tall));
        context.restoreState();
    }
    // Turned away from the light, the picture darkens.
    context.setFillColor(Color::grey(0, 0.35 * std::sin(angle)));
    context.fillRect(Rect(w / 2 - w / 2 * across, 0, w * across, h));
}

}

double progress(AnimationCurve curve, double elapsed, double duration)
{
    const double t = duration > 0 ? std::clamp(elapsed / duration, 0.0, 1.0) : 1.0;
    switch (curve) {
    case AnimationCurve::Linear:
        return t;
    case AnimationCurve::EaseIn:
        return t * t;
    case AnimationCurve::EaseOut:
        return 1 - (1 - t) * (1 - t);
    case AnimationCurve::EaseInOut:
        break;
    }
    return t * t * (3 - 2 * t);
}

bool needsPictureAfter(TransitionKind kind)
{
    return kind == TransitionKind::FlipFromLeft || kind == TransitionKind::FlipFromRight || kind == TransitionKind::CurlDown;
}

void drawFrame(
    GraphicsContext& context, Size size, TransitionKind kind, double progress, const BitmapImage* before, const BitmapImage* after)
{
    progress = std::clamp(progress, 0.0, 1.0);
    const Rect whole(0, 0, size.width, size.height);
    switch (kind) {
    case TransitionKind::CrossDissolve:
        if (before && progress < 1) {
            context.saveState();
            context.setAlpha(1 - progress);
            context.drawImage(*before, whole);
            context.restoreState();
        }
        return;
    case TransitionKind::FlipFromLeft:
    case TransitionKind::FlipFromRight: {
        if (progress >= 1)
            return;
        context.setFillColor(kBackdrop);
        context.fillRect(whole);
        // The first half turns the picture before away, the second brings the one after on.
        const double angle = progress * std::numbers::pi;
        const bool fromLeft = kind == TransitionKind::FlipFromLeft;
        if (angle < std::numbers::pi / 2) {
            if (before)
                drawTurned(context, size, *before, angle, !fromLeft);
        } else if (after) {
            drawTurned(context, size, *after, std::numbers::pi - angle, fromLeft);
        }
        return;
    }
    case TransitionKind::CurlUp:
        drawCurl(context, size, progress, before);
        return;
    case TransitionKind::CurlDown:
        if (progress >= 1)
            return;
        if (before)
            context.drawImage(*before, whole);
        drawCurl(context, size, 1 - progress, after);
        return;
    case TransitionKind::None:
    case TransitionKind::CoverVertical:
        return;
    }
}

}
