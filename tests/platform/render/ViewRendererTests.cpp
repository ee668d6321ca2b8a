/*
 * Builds small view trees, renders them with ViewRenderer and compares exact pixels against opaque
 * white, red, blue and green. The tests cover frames, alpha grouping, hiding, transforms,
 * clipping, corner radius, borders, images, text, buttons, custom drawing, scroll offsets,
 * sublayers, shadows and stock controls. `coloured` and `solidImage` build the inputs, and `at`
 * reads a pixel by pixel index. Tests rendered at scale 2 therefore double every point coordinate.
 * CrossView and DotLayer supply custom drawing through a view's drawRect and a layer's
 * drawInContext. `inkRows` finds where text landed by comparing whole columns against the
 * background.
 */
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace platform;

namespace {

const RGBA8 kWhite { 255, 255, 255, 255 };
const RGBA8 kRed { 255, 0, 0, 255 };
const RGBA8 kBlue { 0, 0, 255, 255 };
const RGBA8 kGreen { 0, 255, 0, 255 };

// The frame and background colour are the only properties set; everything else keeps
// View::create's defaults.
std::shared_ptr<View> coloured(Rect frame, Color colour)
{
    auto view = View::create(frame);
    view->setBackgroundColor(colour);
    return view;
}

std::shared_ptr<Image> solidImage(Size size, Color colour)
{
    auto context = BitmapContext::createForImage(size);
    context->setFillColor(colour);
    context->fillRect(Rect(0, 0, size.width, size.height));
    return context->makeUIImage();
}

// Coordinates are pixel indices, not points, so callers scale them themselves.
RGBA8 at(const std::shared_ptr<Image>& image, int x, int y)
{
    return image->bitmap()->pixelAt(x, y);
}

// Paints a cross of the fill colour over its bounds.
class CrossView final : public View {
public:
    using View::View;
    bool hasCustomDrawing() const override { return true; }
    // The bars are 2 wide, centred on the rect. For the 40 × 40 view at (0, 80), this paints
    // columns 19..20 and rows 99..100 in window coordinates, which the test reads at x = 20 and y
    // = 100.
    void drawRect(GraphicsContext& context, const Rect& rect) override
    {
        context.setFillColor(Color::blueColor());
        context.fillRect(Rect(rect.midX() - 1, rect.minY(), 2, rect.height()));
        context.fillRect(Rect(rect.minX(), rect.midY() - 1, rect.width(), 2));
    }
};

class DotLayer final : public Layer {
public:
    // The 4 × 4 square sits at the layer's own origin; its place in the window comes from the
    // frame the test sets.
    void drawInContext(GraphicsContext& context) override
    {
        context.setFillColor(Color::greenColor());
        context.fillRect(Rect(0, 0, 4, 4));
    }
};

// The lowest and highest inked rows in a column range, or -1.
std::pair<int, int> inkRows(const std::shared_ptr<Image>& image, int x0, int x1, RGBA8 background)
{
    // Rows are scanned from the top, so the first differing row becomes top and the last becomes
    // bottom; both stay −1 when nothing differs. The comparison is exact, so antialiased edge
    // pixels count as ink.
    int top = -1, bottom = -1;
    for (int y = 0; y < image->pixelHeight(); ++y) {
        for (int x = x0; x < x1; ++x) {
            if (at(image, x, y) != background) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        }
    }
    return { top, bottom };
}

}

TEST(ViewRenderer, PlacesBackgroundsByGeometryAlphaAndVisibility)
{
    auto root = coloured(Rect(0, 0, 100, 100), Color::white());
    root->addSubview(coloured(Rect(10, 10, 20, 20), Color::redColor()));
    auto faded = coloured(Rect(50, 10, 20, 20), Color::blueColor());
    faded->setAlpha(0.5);
    faded->addSubview(coloured(Rect(0, 0, 10, 10), Color::blueColor()));
    root->addSubview(faded);
    auto hidden = coloured(Rect(10, 50, 20, 20), Color::redColor());
    hidden->setHidden(true);
    root->addSubview(hidden);
    auto invisible = coloured(Rect(40, 50, 20, 20), Color::redColor());
    // The test expects no trace of this view at alpha 0.005, even though the view is not hidden.
    invisible->setAlpha(0.005);
    root->addSubview(invisible);
    // A 40 x 10 bar turned a quarter about its centre (70, 75) stands 10 x 40.
    auto turned = coloured(Rect(50, 70, 40, 10), Color::greenColor());
    // A quarter turn about the centre (70, 75) makes the bar span x 65..75 and y 55..95. Hence
    // (70, 58) is green and (85, 75), outside it, is white.
    turned->setTransform(AffineTransform::makeRotation(M_PI / 2));
    root->addSubview(turned);

    // At scale 2, the image keeps a size of 100 × 100 points but has 200 pixels across, so every
    // read below doubles its point.
    auto image = ViewRenderer::renderImage(*root, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size { 100, 100 }));
    EXPECT_EQ(image->pixelWidth(), 200);
    EXPECT_EQ(at(image, 2 * 20, 2 * 20), kRed);
    EXPECT_EQ(at(image, 2 * 5, 2 * 5), kWhite);
    // The faded view and its subview are one group: the overlap is no darker.
    RGBA8 group = at(image, 2 * 65, 2 * 25), overlap = at(image, 2 * 55, 2 * 15);
    EXPECT_NEAR(group.r, 127, 2);
    EXPECT_EQ(group, overlap);
    EXPECT_EQ(at(image, 2 * 20, 2 * 60), kWhite) << "hidden";
    EXPECT_EQ(at(image, 2 * 50, 2 * 60), kWhite) << "too transparent";
    EXPECT_EQ(at(image, 2 * 70, 2 * 58), kGreen) << "rotated upright";
    EXPECT_EQ(at(image, 2 * 85, 2 * 75), kWhite);
}

TEST(ViewRenderer, ClipsRoundsAndBordersByTheLayer)
{
    auto root = coloured(Rect(0, 0, 60, 60), Color::white());
    auto clipper = coloured(Rect(10, 10, 40, 40), Color::redColor());
    clipper->setClipsToBounds(true);
    // With a radius of 10, pixel (11, 11), near the clipper's corner at (10, 10), falls outside
    // the arc and stays white.
    clipper->layer().setCornerRadius(10);
    clipper->layer().setBorderWidth(2);
    clipper->layer().setBorderColor(Color::blueColor());
    // The subview lands at 30..130 in window points, and clipping cuts it at 50, so (40, 40) is
    // green and (55, 55) is white.
    clipper->addSubview(coloured(Rect(20, 20, 100, 100), Color::greenColor()));
    root->addSubview(clipper);

    auto image = ViewRenderer::renderImage(*root);
    EXPECT_EQ(at(image, 11, 11), kWhite) << "rounded corner";
    EXPECT_EQ(at(image, 20, 20), kRed);
    EXPECT_EQ(at(image, 40, 40), kGreen);
    EXPECT_EQ(at(image, 55, 55), kWhite) << "the subview is clipped";
    // (30, 10) lies on the clipper's top row and (49, 30) on its right column, both inside the
    // 2-point border.
    EXPECT_EQ(at(image, 30, 10), kBlue) << "the border is drawn over the contents";
    EXPECT_EQ(at(image, 49, 30), kBlue);
}

TEST(ViewRenderer, DrawsImagesLabelsButtonsFieldsAndCustomDrawing)
{
    auto root = coloured(Rect(0, 0, 200, 120), Color::white());
    auto imageView = std::make_shared<ImageView>(Rect(0, 0, 40, 20));
    // A 10 × 10 image fitted into 40 × 20 scales by 2 to 20 × 20, centred at x 10..30. Hence (20,
    // 10) is red and (5, 10) is white.
    imageView->setImage(solidImage({ 10, 10 }, Color::redColor()));
    imageView->setContentMode(ContentMode::ScaleAspectFit);
    root->addSubview(imageView);

    auto label = Label::create(Rect(50, 0, 150, 40));
    label->setText("Verdana label");
    label->setFont(Font("Verdana", 14));
    root->addSubview(label);

    auto button = Button::create(ButtonType::Custom, Rect(0, 50, 40, 20));
    button->setBackgroundImage(solidImage({ 4, 4 }, Color::blueColor()), ControlStateNormal);
    root->addSubview(button);

    auto field = std::make_shared<TextField>(Rect(50, 50, 150, 30));
    field->setPlaceholder("<Enter Name>");
    root->addSubview(field);

    root->addSubview(std::make_shared<CrossView>(Rect(0, 80, 40, 40)));

    auto image = ViewRenderer::renderImage(*root);
    // Aspect fit: a 20 x 20 square centred in 40 x 20.
    EXPECT_EQ(at(image, 20, 10), kRed);
    EXPECT_EQ(at(image, 5, 10), kWhite);
    // The label's text is centred vertically, one line high.
    auto [top, bottom] = inkRows(image, 50, 200, kWhite);
    ASSERT_GE(top, 0);
    double lineHeight = Font("Verdana", 14).lineHeight();
    // The label is 40 high, so its middle is 20; one centred line starts above 20, but by no more
    // than half a line height plus 1.
    EXPECT_GT(top, 20 - lineHeight / 2 - 1);
    EXPECT_LT(top, 20);
    // fieldBottom is the last inked row in columns 60..190. Anything past 55 lies in the field's
    // frame (50..80), which the label (0..40) cannot reach.
    auto [fieldTop, fieldBottom] = inkRows(image, 60, 190, kWhite);
    (void)fieldTop;
    EXPECT_GT(fieldBottom, 55) << "the placeholder shows in the empty field";
    // The 4 × 4 background picture is stretched over the whole 40 × 20 button.
    EXPECT_EQ(at(image, 20, 60), kBlue) << "the button's background picture fills it";
    EXPECT_EQ(at(image, 20, 90), kBlue) << "custom drawing, vertical bar";
    EXPECT_EQ(at(image, 5, 100), kBlue) << "custom drawing, horizontal bar";
    EXPECT_EQ(at(image, 5, 85), kWhite);
}

TEST(ViewRenderer, ScrollOffsetSublayersAndRenderInContext)
{
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 40, 40));
    scroll->setBackgroundColor(Color::white());
    scroll->setContentSize({ 40, 200 });
    scroll->addSubview(coloured(Rect(0, 100, 40, 10), Color::redColor()));
    // An offset of 90 moves content at 100 to 10. The sublayer at 120 moves with it to 30, so the
    // dot covers 30..34 and (31, 31) is green.
    scroll->setContentOffset({ 0, 90 });
    auto dots = std::make_shared<DotLayer>();
    dots->setFrame(Rect(30, 120, 4, 4));
    scroll->layer().addSublayer(dots);

    auto image = ViewRenderer::renderImage(*scroll);
    EXPECT_EQ(at(image, 10, 15), kRed) << "content at 100 shows at 10 when scrolled by 90";
    EXPECT_EQ(at(image, 10, 5), kWhite);
    EXPECT_EQ(at(image, 31, 31), kGreen) << "a sublayer's own drawing, placed by its frame";

    // Rendering into a context the caller set up keeps the caller's transform.
    auto context = BitmapContext::createForImage({ 80, 80 });
    // The translation places the 40 × 40 scroll view at 40..80, so the red bar at 10..20 shows at
    // 50..60. Pixel (10, 10) stays untouched in the new context, with alpha 0.
    context->translate(40, 40);
    ViewRenderer::renderInContext(*scroll, *context);
    EXPECT_EQ(context->pixelAt(50, 55), kRed);
    EXPECT_EQ(context->pixelAt(10, 10).a, 0);
    // A view with zero width yields no image.
    EXPECT_FALSE(ViewRenderer::renderImage(*View::create(Rect(0, 0, 0, 10))));
}

TEST(ViewRenderer, LayerShadowFallsBehindTheView)
{
    auto root = coloured(Rect(0, 0, 60, 60), Color::white());
    auto card = coloured(Rect(10, 10, 20, 20), Color::redColor());
    card->layer().setShadowColor(Color::black());
    card->layer().setShadowOpacity(1);
    card->layer().setShadowRadius(0);
    // Opacity 1, radius 0 and offset 10 cast a hard black copy at 20..40. The card covers its
    // upper-left part, (35, 35) shows it, and (45, 45) lies beyond it.
    card->layer().setShadowOffset({ 10, 10 });
    root->addSubview(card);
    auto image = ViewRenderer::renderImage(*root);
    EXPECT_EQ(at(image, 20, 20), kRed);
    EXPECT_EQ(at(image, 35, 35), (RGBA8 { 0, 0, 0, 255 }));
    EXPECT_EQ(at(image, 45, 45), kWhite);
}

TEST(ViewRenderer, PaintsTheControlsAndAButtonsPictureDimmedWhenDisabled)
{
    auto root = coloured(Rect(0, 0, 300, 200), Color::white());
    auto bar = Toolbar::create(Rect(0, 0, 300, 44));
    bar->setBarStyle(BarStyle::Black);
    root->addSubview(bar);
    // The two segments split the 200-point width, so index 1 covers x 100..200. Hence (150, 65)
    // must be dark and (50, 72) light.
    auto segments = std::make_shared<SegmentedControl>(std::vector<std::string> { "A", "B" }, Rect(0, 50, 200, 30));
    segments->setSelectedSegmentIndex(1);
    root->addSubview(segments);
    auto progress = std::make_shared<ProgressView>(ProgressViewStyle::Bar, Rect(0, 90, 200, 10));
    // Half of 200 points is filled, so x = 50 and x = 150 fall on different sides of the fill's
    // end.
    progress->setProgress(0.5f);
    root->addSubview(progress);
    auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::Gray, Rect(220, 50, 20, 20));
    root->addSubview(spinner);
    auto button = Button::create(ButtonType::Custom, Rect(0, 110, 40, 40));
    button->setImage(solidImage({ 20, 20 }, Color::redColor()), ControlStateNormal);
    root->addSubview(button);

    // A search bar's shading stays inside it.
    auto search = std::make_shared<SearchBar>(Rect(250, 150, 50, 44));
    root->addSubview(search);

    auto image = ViewRenderer::renderImage(*root);
    EXPECT_LT(at(image, 150, 20).r, 100) << "a black bar is dark";
    // The search bar spans x 250..300, so this point, outside both the toolbar and the search bar,
    // must stay white.
    EXPECT_EQ(at(image, 150, 170), kWhite);
    // The selected segment is filled; the other is light.
    EXPECT_LT(at(image, 150, 65).r, 100);
    EXPECT_GT(at(image, 50, 72).r, 200);
    // The progress bar fills its first half.
    EXPECT_NE(at(image, 50, 95), at(image, 150, 95));
    EXPECT_EQ(at(image, 230, 52), kWhite) << "a stopped spinner that hides shows nothing";
    // A picture set on a button shows without asking for its image view first.
    EXPECT_EQ(at(image, 20, 130), kRed);
    button->setEnabled(false);
    image = ViewRenderer::renderImage(*root);
    // The red picture must not stay pure red once disabled: green above 100 means it was blended
    // toward the light background.
    EXPECT_GT(at(image, 20, 130).g, 100) << "a disabled button's picture is dimmed";

    spinner->startAnimating();
    image = ViewRenderer::renderImage(*root);
    int inked = 0;
    // This counts non-white pixels in the spinner's 20 × 20 frame. More than 20 of these 400
    // pixels must change once it animates.
    for (int y = 50; y < 70; ++y) {
        for (int x = 220; x < 240; ++x)
            inked += at(image, x, y) != kWhite;
    }
    EXPECT_GT(inked, 20) << "a spinning indicator shows its spokes";
}
