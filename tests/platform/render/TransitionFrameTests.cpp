// A transition's frames over a view's place: a table of kinds and points of their course,
// with what shows at a few places of the frame (the picture before in red, the one after in
// blue, the window under the frame where it is bare).

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Image.h"
#include "platform/render/TransitionFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Every picture and frame is 120 × 80. The sample points below are derived from this size: kMiddle
// is (60, 40) and kBottomRight is (116, 76).
constexpr Size kSize { 120, 80 };

std::shared_ptr<const BitmapImage> solid(Color colour)
{
    // Only the bitmap is kept; it is passed to drawFrame as the picture before or after.
    auto context = BitmapContext::createForImage(kSize);
    context->setFillColor(colour);
    context->fillRect(Rect(0, 0, kSize.width, kSize.height));
    return context->makeUIImage()->bitmap();
}

// What a pixel of the frame shows.
enum class Shows { Before, After, Bare, Backdrop, PageBack, HalfBefore, Other };

// Turned pictures darken: a colour is told by its hue, not its brightness.
Shows classify(RGBA8 pixel)
{
    // Each case draws into a fresh context, so alpha 0 means the frame left that pixel untouched.
    if (pixel.a == 0)
        return Shows::Bare;
    // This is tested before Before, which needs full alpha. Red at half opacity gives alpha near
    // 128, inside 90..160. Red itself is not checked, so the result does not depend on how the
    // colour channels are stored at partial alpha.
    if (pixel.a > 90 && pixel.a < 160 && pixel.g < 20 && pixel.b < 20)
        return Shows::HalfBefore;
    // Loose red and blue thresholds at full alpha let a darkened, turned picture still count as
    // before or after by its hue.
    if (pixel.a == 255 && pixel.r > 150 && pixel.g < 40 && pixel.b < 40)
        return Shows::Before;
    if (pixel.a == 255 && pixel.b > 150 && pixel.r < 40 && pixel.g < 40)
        return Shows::After;
    // Both grey tests ignore alpha. Equal channels above 150 are taken as the page's back, and
    // equal channels below 60 as the backdrop.
    if (pixel.r == pixel.g && pixel.g == pixel.b && pixel.r > 150)
        return Shows::PageBack;
    if (pixel.r < 60 && pixel.r == pixel.g && pixel.g == pixel.b)
        return Shows::Backdrop;
    return Shows::Other;
}

// The result is used only in failure messages, so that a mismatch reads as words.
const char* name(Shows shows)
{
    switch (shows) {
    case Shows::Before:
        return "the picture before";
    case Shows::After:
        return "the picture after";
    case Shows::Bare:
        return "nothing";
    case Shows::Backdrop:
        return "the backdrop";
    case Shows::PageBack:
        return "the page's back";
    case Shows::HalfBefore:
        return "the picture before half faded";
    case Shows::Other:
        return "something else";
    }
    // This return follows a switch that covers every enumerator, so it is reached only by a value
    // outside the enum.
    return "";
}

struct Spot {
    Point at;
    Shows shows;
};

struct Case {
    const char* name;
    TransitionKind kind;
    double progress;
    std::vector<Spot> spots;
};

const Point kTopLeft { 4, 4 };
const Point kBottomRight { kSize.width - 4, kSize.height - 4 };
const Point kMiddle { kSize.width / 2, kSize.height / 2 };
// x = 3 at mid height falls outside a flipping picture once it has narrowed about the centre,
// which is why the flip cases read the backdrop there.
const Point kLeftEdge { 3, kSize.height / 2 };

}

TEST(TransitionFrame, EachKindDrawsItsCourseOverThePlace)
{
    // Each case names a kind, a progress in 0..1 and the expected class at each sample point. For
    // example, FlipFromLeft at 0.3 has already narrowed past x = 3 while its middle still shows
    // the picture before, and a flip at 0.5 is edge on, so even the middle shows the backdrop.
    const Case cases[] = {
        { "a dissolve starts with the picture before", TransitionKind::CrossDissolve, 0, { { kMiddle, Shows::Before } } },
        { "a dissolve half way fades it", TransitionKind::CrossDissolve, 0.5, { { kMiddle, Shows::HalfBefore } } },
        { "a dissolve ends bare", TransitionKind::CrossDissolve, 1, { { kMiddle, Shows::Bare } } },
        { "a curl up starts flat", TransitionKind::CurlUp, 0, { { kTopLeft, Shows::Before }, { kBottomRight, Shows::Before } } },
        { "a curl up lifts the lower right corner first, its back on the page", TransitionKind::CurlUp, 0.4,
            { { kTopLeft, Shows::Before }, { kBottomRight, Shows::Bare }, { kMiddle, Shows::PageBack } } },
        { "a curl up ends bare", TransitionKind::CurlUp, 1, { { kTopLeft, Shows::Bare }, { kMiddle, Shows::Bare } } },
        { "a curl down starts with the picture before", TransitionKind::CurlDown, 0,
            { { kTopLeft, Shows::Before }, { kBottomRight, Shows::Before } } },
        { "a curl down lays the picture after from the upper left", TransitionKind::CurlDown, 0.6,
            { { kTopLeft, Shows::After }, { kBottomRight, Shows::Before } } },
        { "a curl down ends bare", TransitionKind::CurlDown, 1, { { kMiddle, Shows::Bare } } },
        { "a flip starts with the picture before", TransitionKind::FlipFromLeft, 0, { { kLeftEdge, Shows::Before } } },
        { "a flip turns it narrower about the middle", TransitionKind::FlipFromLeft, 0.3,
            { { kLeftEdge, Shows::Backdrop }, { kMiddle, Shows::Before } } },
        { "a flip edge on shows the backdrop", TransitionKind::FlipFromRight, 0.5, { { kMiddle, Shows::Backdrop } } },
        { "a flip turns the picture after on", TransitionKind::FlipFromRight, 0.7,
            { { kLeftEdge, Shows::Backdrop }, { kMiddle, Shows::After } } },
        { "a flip ends bare", TransitionKind::FlipFromLeft, 1, { { kMiddle, Shows::Bare } } },
    };
    // The picture before is red and the picture after is blue, matching the hues that classify
    // tells apart.
    const auto before = solid(Color::rgb(1, 0, 0));
    const auto after = solid(Color::rgb(0, 0, 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new context per case keeps the frames from leaking into each other and keeps Bare
        // meaningful.
        auto context = BitmapContext::createForImage(kSize);
        transitions::drawFrame(*context, kSize, c.kind, c.progress, before.get(), after.get());
        const auto frame = context->makeUIImage()->bitmap();
        for (const Spot& spot : c.spots) {
            // The spot coordinates are truncated to pixel indices; all of them are whole numbers
            // already.
            const Shows shown = classify(frame->pixelAt(int(spot.at.x), int(spot.at.y)));
            EXPECT_EQ(shown, spot.shows) << "at (" << spot.at.x << ", " << spot.at.y << "): " << name(shown) << " for " << name(spot.shows);
        }
    }
}

TEST(TransitionFrame, TheCourseFollowsTheCurveAndEndsWithTheDuration)
{
    struct Case {
        AnimationCurve curve;
        double elapsed;
        double progress;
    };
    // With duration 0.8, elapsed 0.2 is a quarter of the way (linear 0.25). Elapsed 0.4 is half
    // way and expects 0.25 for EaseIn, 0.75 for EaseOut and 0.5 for EaseInOut. Elapsed −1 and 3
    // fall outside the duration and are expected to clamp to 0 and 1.
    const Case cases[] = {
        { AnimationCurve::Linear, 0.2, 0.25 },
        { AnimationCurve::EaseIn, 0.4, 0.25 },
        { AnimationCurve::EaseOut, 0.4, 0.75 },
        { AnimationCurve::EaseInOut, 0.4, 0.5 },
        { AnimationCurve::EaseInOut, -1, 0 },
        { AnimationCurve::EaseIn, 3, 1 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(transitions::progress(c.curve, c.elapsed, 0.8), c.progress, 1e-9) << int(c.curve) << " at " << c.elapsed;
    // A zero duration is expected to yield 1, the end of the course.
    EXPECT_EQ(transitions::progress(AnimationCurve::Linear, 0, 0), 1) << "no duration: at its end at once";
}
