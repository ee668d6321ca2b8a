/*
 * Drives the software bitmap context and its images through orientation, creation limits, pixel
 * formats, clipping, cropping, masking, blending, the state stack, paths, gradients, shadows,
 * patterns, named colours and transparency layers, checking single pixels. Contexts from create
 * are y-up, so drawing at y = 0 lands on pixelAt's bottom row, while createForImage gives a y-down
 * context sized in points at a scale. addRoundedRectByArcs builds a clip path the way icon drawing
 * does, and solid makes a one-colour image in a chosen pixel format.
 */
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Eight-bit premultiplied RGBA, the format most tests draw into.
const PixelFormat kRGBA { 8, ColorSpace::RGB, AlphaInfo::PremultipliedLast };
const RGBA8 kRed { 255, 0, 0, 255 };
const RGBA8 kClear { 0, 0, 0, 0 };

// The rounded rectangle path as the icon code builds it: arcs of radius 1 through the
// corners of a rectangle scaled by the oval size.
void addRoundedRectByArcs(GraphicsContext& context, const Rect& rect, double ovalWidth, double ovalHeight)
{
    // The save and restore bracket only the transform; points already added keep their place, so
    // the path survives restoreState for the caller's clip.
    context.saveState();
    context.translate(rect.minX(), rect.minY());
    context.scale(ovalWidth, ovalHeight);
    // In the scaled space the rectangle is fw by fh units and each radius-1 arc becomes a corner
    // ovalWidth wide and ovalHeight tall; 40 by 40 with a 10 oval gives fw = fh = 4.
    double fw = rect.width() / ovalWidth, fh = rect.height() / ovalHeight;
    // Starts at the middle of the right edge and goes round through each corner back to it.
    context.moveTo({ fw, fh / 2 });
    context.addArcToPoint({ fw, fh }, { fw / 2, fh }, 1);
    context.addArcToPoint({ 0, fh }, { 0, fh / 2 }, 1);
    context.addArcToPoint({ 0, 0 }, { fw / 2, 0 }, 1);
    context.addArcToPoint({ fw, 0 }, { fw, fh / 2 }, 1);
    context.closePath();
    context.restoreState();
}

std::shared_ptr<const BitmapImage> solid(int width, int height, RGBA8 colour, PixelFormat format)
{
    auto context = BitmapContext::create(width, height, format);
    // RGBA8 components run 0 to 255, while Color takes 0 to 1.
    context->setFillColor(Color::rgb(colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0));
    context->fillRect(Rect(0, 0, width, height));
    return context->makeImage();
}

}

TEST(BitmapContext, OriginFollowsBaseOrientation)
{
    auto up = BitmapContext::create(10, 10, kRGBA);
    up->setFillColor(Color::rgb(1, 0, 0));
    up->fillRect(Rect(0, 0, 2, 2));
    EXPECT_EQ(up->pixelAt(0, 9), kRed) << "y-up: the origin is the bottom row";
    EXPECT_EQ(up->pixelAt(0, 0), kClear);

    // A 5 by 5 point context at scale 2 is 10 pixels wide, so one point covers two pixels.
    auto down = BitmapContext::createForImage({ 5, 5 }, false, 2);
    ASSERT_EQ(down->width(), 10);
    down->setFillColor(Color::rgb(1, 0, 0));
    down->fillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(down->pixelAt(1, 1), kRed) << "y-down at scale 2: one point is two pixels from the top";
    EXPECT_EQ(down->pixelAt(1, 9), kClear);
    EXPECT_EQ(down->makeUIImage()->size(), (Size { 5, 5 }));
}

TEST(BitmapContext, RejectsImpossibleContexts)
{
    // Zero or negative sizes, 16 bits per component in this layout, a width of 100000 and an empty
    // image size each give a null context.
    EXPECT_FALSE(BitmapContext::create(0, 10, kRGBA));
    EXPECT_FALSE(BitmapContext::create(10, -1, kRGBA));
    EXPECT_FALSE(BitmapContext::create(10, 10, { 16, ColorSpace::RGB, AlphaInfo::PremultipliedLast }));
    EXPECT_FALSE(BitmapContext::create(100000, 10, kRGBA));
    EXPECT_FALSE(BitmapContext::createForImage({ 0, 10 }));
}

// Each format lays a half-transparent orange pixel out in its own byte order.
TEST(BitmapContext, DataFollowsTheDeclaredFormat)
{
    struct Case {
        PixelFormat format;
        std::vector<std::uint8_t> bytes;
        std::size_t bytesPerRow;
    } cases[] = {
        { { 8, ColorSpace::RGB, AlphaInfo::PremultipliedLast }, { 128, 64, 0, 128 }, 12 },
        { { 8, ColorSpace::RGB, AlphaInfo::PremultipliedFirst }, { 128, 128, 64, 0 }, 12 },
        { { 8, ColorSpace::RGB, AlphaInfo::Last }, { 255, 128, 0, 128 }, 12 },
        { { 8, ColorSpace::RGB, AlphaInfo::NoneSkipLast }, { 128, 64, 0, 255 }, 12 },
        { { 8, ColorSpace::RGB, AlphaInfo::NoneSkipFirst }, { 255, 128, 64, 0 }, 12 },
        { { 8, ColorSpace::Grey, AlphaInfo::None }, { 76 }, 4 },
        { { 8, ColorSpace::RGB, AlphaInfo::Only }, { 128 }, 4 },
    };
    // Half-transparent orange premultiplies to about 128, 64, 0, 128; the Last form keeps 255,
    // 128, 0 with alpha 128, the skip forms put the premultiplied colour beside a 255 filler byte,
    // and one-byte formats pad 3-byte rows to 4.
    for (const Case& c : cases) {
        auto context = BitmapContext::create(3, 1, c.format);
        ASSERT_TRUE(context);
        context->setFillColor(Color::rgb(1, 0.5, 0, 0.5));
        context->fillRect(Rect(0, 0, 3, 1));
        Data data = context->data();
        EXPECT_EQ(context->bytesPerRow(), c.bytesPerRow);
        ASSERT_EQ(data.size(), c.bytesPerRow);
        for (std::size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_NEAR(data[i], c.bytes[i], 1) << "alpha kind " << static_cast<int>(c.format.alphaInfo) << " byte " << i;
    }
}

TEST(BitmapContext, RoundedCornerClipLeavesCornersTransparent)
{
    // An opaque picture without alpha, clipped on a y-up context with alpha.
    auto picture = solid(40, 40, kRed, { 8, ColorSpace::RGB, AlphaInfo::NoneSkipLast });
    // The picture has no alpha, so any transparency in the result comes from the clip.
    ASSERT_FALSE(picture->hasAlpha());
    auto context = BitmapContext::create(40, 40, kRGBA);
    context->beginPath();
    addRoundedRectByArcs(*context, Rect(0, 0, 40, 40), 10, 10);
    context->closePath();
    // Pixels outside the rounded path keep the context's clear start, so the result gains alpha
    // though the picture has none.
    context->clip();
    context->drawImage(*picture, Rect(0, 0, 40, 40));
    auto result = context->makeImage();
    EXPECT_TRUE(result->hasAlpha());
    // The corner pixels and (1, 1) lie outside the corner arcs; (6, 6) and the edge midpoints lie
    // inside.
    for (auto [x, y] : { std::pair { 0, 0 }, { 39, 0 }, { 0, 39 }, { 39, 39 }, { 1, 1 } })
        EXPECT_EQ(result->pixelAt(x, y).a, 0) << x << "," << y;
    for (auto [x, y] : { std::pair { 20, 20 }, { 20, 0 }, { 0, 20 }, { 39, 20 }, { 6, 6 } })
        EXPECT_EQ(result->pixelAt(x, y), kRed) << x << "," << y;
}

TEST(BitmapContext, RoundedRectWithZeroOvalIsPlain)
{
    auto context = BitmapContext::create(10, 10, kRGBA);
    // An oval width of zero gives a plain rectangle, so the corner pixel (0, 0) is painted.
    context->addRoundedRect(Rect(0, 0, 10, 10), 0, 4);
    context->clip();
    context->setFillColor(Color::rgb(1, 0, 0));
    context->fillRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(context->pixelAt(0, 0), kRed);
}

TEST(BitmapContext, CropTakesPixelsFromTheTopLeft)
{
    // Red in the visual top-left quarter, drawn in y-up coordinates.
    auto context = BitmapContext::create(10, 10, kRGBA);
    context->setFillColor(Color::rgb(1, 0, 0));
    // In y-up coordinates y = 5 to 10 is the upper half.
    context->fillRect(Rect(0, 5, 5, 5));
    auto image = context->makeImage();
    // cropped takes a pixel rectangle measured from the raster's top left.
    auto topLeft = image->cropped(Rect(0, 0, 5, 5));
    ASSERT_TRUE(topLeft);
    EXPECT_EQ(topLeft->width(), 5);
    EXPECT_EQ(topLeft->pixelAt(0, 0), kRed);
    EXPECT_EQ(topLeft->pixelAt(4, 4), kRed);
    // The 10 by 10 rectangle at (5, 5) runs past the 10-pixel raster and is cut to 5 by 5; a
    // rectangle wholly outside gives null.
    auto bottomRight = image->cropped(Rect(5, 5, 10, 10));
    ASSERT_TRUE(bottomRight);
    EXPECT_EQ(bottomRight->width(), 5) << "cut to the raster";
    EXPECT_EQ(bottomRight->pixelAt(0, 0), kClear);
    EXPECT_FALSE(image->cropped(Rect(20, 20, 5, 5)));
}

TEST(BitmapContext, GreyMaskMakesABorderTransparent)
{
    auto picture = solid(12, 12, kRed, { 8, ColorSpace::RGB, AlphaInfo::NoneSkipLast });
    auto maskContext = BitmapContext::create(12, 12, { 8, ColorSpace::Grey, AlphaInfo::None });
    // Black in a grey mask hides the picture and white keeps it.
    maskContext->setFillColor(Color::grey(0));
    maskContext->fillRect(Rect(0, 0, 12, 12));
    maskContext->setFillColor(Color::grey(1));
    // Rect(2, 2, 8, 8) covers pixels 2 to 9 on both axes and sits 2 from every edge, so y-up and
    // y-down rows agree.
    maskContext->fillRect(Rect(2, 2, 8, 8));
    auto masked = picture->masked(*maskContext->makeImage());
    EXPECT_TRUE(masked->hasAlpha());
    EXPECT_EQ(masked->pixelAt(0, 0).a, 0);
    EXPECT_EQ(masked->pixelAt(1, 6).a, 0);
    EXPECT_EQ(masked->pixelAt(2, 2), kRed);
    EXPECT_EQ(masked->pixelAt(9, 9), kRed);
    EXPECT_EQ(masked->pixelAt(10, 9).a, 0);
}

TEST(BitmapContext, ImagesDrawUprightInBothOrientations)
{
    // Top row red, bottom row blue.
    std::uint8_t rgba[] = { 255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255 };
    auto bitmap = BitmapImage::fromData(2, 2, { 8, ColorSpace::RGB, AlphaInfo::Last }, 8, rgba, sizeof rgba);
    auto up = BitmapContext::create(2, 2, kRGBA);
    // With no interpolation each source pixel lands on one destination pixel, so colours stay
    // unmixed.
    up->setInterpolationQuality(InterpolationQuality::None);
    up->drawImage(*bitmap, Rect(0, 0, 2, 2));
    // On both contexts pixelAt's row 0 is the visual top, so red there means the image was not
    // flipped.
    EXPECT_EQ(up->pixelAt(0, 0), kRed);
    auto down = BitmapContext::createForImage({ 2, 2 });
    down->setInterpolationQuality(InterpolationQuality::None);
    down->drawImage(*bitmap, Rect(0, 0, 2, 2));
    EXPECT_EQ(down->pixelAt(0, 0), kRed);

    // An oriented picture is turned upright: turned right, the raster's top row becomes
    // the right-hand column.
    auto turned = BitmapContext::createForImage({ 2, 2 });
    turned->setInterpolationQuality(InterpolationQuality::None);
    turned->drawImage(Image(bitmap, 1, ImageOrientation::Right), Rect(0, 0, 2, 2));
    EXPECT_EQ(turned->pixelAt(1, 0), kRed);
    // The raster's blue bottom row becomes the left-hand column.
    EXPECT_EQ(turned->pixelAt(0, 0), (RGBA8 { 0, 0, 255, 255 }));
}

TEST(BitmapContext, ClearBlendModeErasesWithATransparentPen)
{
    auto context = BitmapContext::createForImage({ 20, 20 });
    context->setFillColor(Color::rgb(1, 0, 0));
    context->fillRect(Rect(0, 0, 20, 20));
    context->setLineCap(LineCap::Round);
    context->setLineWidth(6);
    // The pen is fully transparent; in Clear mode the stroke erases whatever its colour.
    context->setStrokeColor(Color::rgb(1, 1, 1, 0));
    context->setBlendMode(BlendMode::Clear);
    context->moveTo({ 10, 10 });
    // A zero-length line with round caps strokes a dot of radius 3 around (10, 10), so (10, 16),
    // six pixels away, stays red.
    context->addLineTo({ 10, 10 });
    context->strokePath();
    EXPECT_EQ(context->pixelAt(10, 10).a, 0) << "a round dot of the pen's width";
    EXPECT_EQ(context->pixelAt(10, 16), kRed);
    // The same stroke with the normal mode paints nothing.
    context->setBlendMode(BlendMode::Normal);
    context->moveTo({ 3, 3 });
    context->addLineTo({ 3, 3 });
    context->strokePath();
    EXPECT_EQ(context->pixelAt(3, 3), kRed);
}

TEST(BitmapContext, StateStackRestoresColourAlphaAndTransform)
{
    auto context = BitmapContext::createForImage({ 10, 10 });
    context->setFillColor(Color::rgb(1, 0, 0));
    context->saveState();
    context->translate(5, 5);
    context->setAlpha(0.5);
    context->setFillColor(Color::rgb(0, 0, 1));
    // Translation, alpha, fill colour and clip all belong to the saved state and go with the first
    // restoreState.
    context->clipToRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(context->currentTransform(), AffineTransform::makeTranslation(5, 5));
    context->restoreState();
    context->restoreState(); // unbalanced: ignored
    EXPECT_TRUE(context->currentTransform().isIdentity());
    context->fillRect(Rect(0, 0, 10, 10));
    // Were the clip, the blue fill or the half alpha still in force, (9, 9) would not be opaque
    // red.
    EXPECT_EQ(context->pixelAt(9, 9), kRed);
}

TEST(BitmapContext, QuadraticCurveAndPathQueries)
{
    auto context = BitmapContext::createForImage({ 20, 20 });
    EXPECT_TRUE(context->isPathEmpty());
    context->moveTo({ 0, 10 });
    // At t = 0.5 the curve's y is 0.25 * 10 + 0.5 * 0 + 0.25 * 10 = 5, its highest point.
    context->addQuadCurveTo({ 10, 0 }, { 20, 10 });
    EXPECT_EQ(context->currentPoint(), (Point { 20, 10 }));
    Rect box = context->pathBoundingBox();
    EXPECT_NEAR(box.minY(), 5, 0.5) << "a quadratic peaks halfway to its control point";
    // Stroking consumes the path.
    context->strokePath();
    EXPECT_TRUE(context->isPathEmpty());
}

TEST(BitmapContext, LinearGradientShadowAndPattern)
{
    auto gradient = BitmapContext::createForImage({ 100, 4 });
    // Black to white across 100 pixels, so x = 50 is about half of 255.
    gradient->drawLinearGradient(Gradient::evenlySpaced({ Color::black(), Color::white() }), { 0, 0 }, { 100, 0 });
    EXPECT_NEAR(gradient->pixelAt(50, 2).r, 128, 4);
    EXPECT_LT(gradient->pixelAt(2, 2).r, 10);

    auto shadowed = BitmapContext::createForImage({ 40, 40 });
    // A y-down offset of (10, 10) with no blur puts a hard-edged copy of the square 10 pixels
    // right and down.
    shadowed->setShadow({ 10, 10 }, 0, Color::black());
    shadowed->setFillColor(Color::rgb(1, 0, 0));
    shadowed->fillRect(Rect(5, 5, 10, 10));
    EXPECT_EQ(shadowed->pixelAt(10, 10), kRed);
    // The shadow spans 15 to 25, past the red square's 5 to 15, and (30, 30) is beyond both.
    EXPECT_EQ(shadowed->pixelAt(22, 22), (RGBA8 { 0, 0, 0, 255 })) << "the shadow sits below and to the right";
    EXPECT_EQ(shadowed->pixelAt(30, 30).a, 0);

    // A 2 x 2 checker tile repeated across the fill.
    auto tileContext = BitmapContext::createForImage({ 2, 2 });
    tileContext->setFillColor(Color::rgb(1, 0, 0));
    tileContext->fillRect(Rect(0, 0, 1, 1));
    // Red at (0, 0) and (1, 1) makes a checker; repeated every 2 pixels, (6, 6) matches (0, 0) and
    // (7, 6) matches (1, 0).
    tileContext->fillRect(Rect(1, 1, 1, 1));
    auto patterned = BitmapContext::createForImage({ 8, 8 });
    patterned->setInterpolationQuality(InterpolationQuality::None);
    patterned->fillRectWithPattern(Rect(0, 0, 8, 8), *tileContext->makeUIImage());
    EXPECT_EQ(patterned->pixelAt(6, 6), kRed);
    EXPECT_EQ(patterned->pixelAt(7, 6).a, 0);
}

TEST(Color, ComponentCountsFollowTheColourSpace)
{
    struct Case {
        const char* name;
        std::vector<double> components;
    } cases[] = {
        { "black", { 0, 1 } },
        { "darkGray", { 1.0 / 3.0, 1 } },
        { "clear", { 0, 0 } },
        { "red", { 1, 0, 0, 1 } },
        { "orange", { 1, 0.5, 0, 1 } },
        { "brown", { 0.6, 0.4, 0.2, 1 } },
    };
    for (const Case& c : cases) {
        // named gives an empty result for unknown names.
        auto colour = Color::named(c.name);
        ASSERT_TRUE(colour) << c.name;
        // Grey colours carry two components, level and alpha, and RGB colours four.
        EXPECT_EQ(colour->componentCount(), static_cast<int>(c.components.size())) << c.name;
        EXPECT_EQ(colour->components(), c.components) << c.name;
    }
    EXPECT_FALSE(Color::named("chartreuse"));
    // A grey reads as equal red, green and blue, which is how it is written out as text.
    Color grey = Color::grey(0.25, 0.5);
    EXPECT_EQ(grey.red(), grey.blue());
    EXPECT_NE(Color::grey(1), Color::rgb(1, 1, 1)) << "colour spaces differ, as the original's equality did";
}

TEST(BitmapContext, TransparencyLayerAppliesAlphaToTheGroup)
{
    // Two overlapping opaque squares at alpha 0.5: as one layer the overlap is no darker
    // than the rest; drawn one by one it would be.
    auto context = BitmapContext::createForImage({ 30, 10 });
    // Inside the layer alpha resets to 1; the group is composited at the saved 0.5 when the layer
    // ends.
    context->setAlpha(0.5);
    context->beginTransparencyLayer();
    EXPECT_EQ(context->alpha(), 1);
    context->setFillColor(Color::blueColor());
    context->fillRect(Rect(0, 0, 20, 10));
    // The two squares overlap from x = 10 to 20.
    context->fillRect(Rect(10, 0, 20, 10));
    context->saveState(); // left open: closed with the layer
    context->endTransparencyLayer();
    context->endTransparencyLayer(); // unbalanced: ignored
    EXPECT_EQ(context->alpha(), 0.5);
    // Composited as a group, opaque blue comes out near alpha 128 inside and outside the overlap
    // alike.
    EXPECT_NEAR(context->pixelAt(5, 5).a, 128, 1);
    EXPECT_EQ(context->pixelAt(15, 5).a, context->pixelAt(5, 5).a);
    context->restoreState(); // the state saved inside went with the layer
    EXPECT_EQ(context->alpha(), 0.5);
}
