#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Image.h"
#include "platform/render/TextInputGeometry.h"
#include "platform/render/ViewRenderer.h"
#include "platform/render/WindowPainter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace platform;

namespace {

// Stands for an engine widget: the painter leaves a hole in the layers there.
class NativeView final : public View {
public:
    using View::View;
};

bool isNative(const View& view)
{
    return dynamic_cast<const NativeView*>(&view) != nullptr;
}

std::shared_ptr<Image> solidColourImage(Size size, Color colour)
{
    auto context = BitmapContext::createForImage(size);
    context->setFillColor(colour);
    context->fillRect(Rect(0, 0, size.width, size.height));
    return context->makeUIImage();
}

// A window-sized tree: a header label, a picture, a field, a block of colour low down.
struct Screen {
    std::shared_ptr<View> root = View::create(Rect(0, 0, 540, 600));
    std::shared_ptr<Label> title = Label::create(Rect(20, 20, 200, 30));
    std::shared_ptr<ImageView> picture = std::make_shared<ImageView>(Rect(300, 300, 100, 100));
    std::shared_ptr<TextField> field = TextField::create(Rect(20, 460, 300, 32));
    std::shared_ptr<View> block = View::create(Rect(380, 500, 150, 80));

    Screen()
    {
        root->setBackgroundColor(Color::white());
        title->setText("Untitled");
        picture->setImage(solidColourImage({ 100, 100 }, Color::redColor()));
        field->setText("some text");
        field->setBorderStyle(TextBorderStyle::RoundedRect);
        block->setBackgroundColor(Color::blueColor());
        for (const auto& view : std::vector<std::shared_ptr<View>> { title, picture, field, block })
            root->addSubview(view);
    }
};

// The layer's tiles put together into one picture.
std::shared_ptr<const BitmapImage> composite(const WindowPainter& painter, std::size_t layer)
{
    std::vector<std::uint8_t> pixels(std::size_t(painter.pixelWidth()) * std::size_t(painter.pixelHeight()) * 4, 0);
    for (const auto& tile : painter.tiles(layer)) {
        if (!tile.pixels)
            continue;
        for (int row = 0; row < tile.height; ++row) {
            const auto* from = tile.pixels->argb32().data() + std::size_t(row) * std::size_t(tile.width) * 4;
            std::copy(from, from + std::size_t(tile.width) * 4,
                pixels.begin() + std::ptrdiff_t((std::size_t(tile.y + row) * std::size_t(painter.pixelWidth()) + std::size_t(tile.x)) * 4));
        }
    }
    return BitmapImage::fromARGB32(painter.pixelWidth(), painter.pixelHeight(), PixelFormat {}, std::move(pixels));
}

std::size_t differingPixels(const BitmapImage& a, const BitmapImage& b)
{
    const auto& left = a.argb32();
    const auto& right = b.argb32();
    if (left.size() != right.size())
        return std::max(left.size(), right.size()) / 4;
    std::size_t count = 0;
    for (std::size_t i = 0; i < left.size(); i += 4)
        count += !std::equal(left.begin() + std::ptrdiff_t(i), left.begin() + std::ptrdiff_t(i + 4), right.begin() + std::ptrdiff_t(i));
    return count;
}

// Paints a green square and counts how often it was asked to.
class CountingView final : public View {
public:
    using View::View;
    bool hasCustomDrawing() const override { return true; }
    void drawRect(GraphicsContext& context, const Rect&) override
    {
        ++drawn;
        context.setFillColor(Color::greenColor());
        context.fillRect(bounds());
    }
    int drawn { 0 };
};

// The tiles (as indices) that cover a rectangle of points.
std::set<std::size_t> tilesOver(const WindowPainter& painter, const Rect& area, double scale)
{
    std::set<std::size_t> result;
    const auto& tiles = painter.tiles(0);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const Rect tile(tiles[i].x / scale, tiles[i].y / scale, tiles[i].width / scale, tiles[i].height / scale);
        if (tile.intersects(area))
            result.insert(i);
    }
    return result;
}

}

// After each change the tiles where it shows are painted again and none far from it, and
// the tiles together always show exactly what a whole repaint would.
TEST(WindowPainter, RepaintsOnlyTheTilesAChangeTouches)
{
    struct Case {
        const char* change;
        std::function<void(Screen&)> apply;
        // Where the pixels change, and how far the repaint may reach around it.
        Rect changed;
        Rect reach;
    };
    const Case cases[] = {
        { "nothing", [](Screen&) {}, Rect(), Rect() },
        { "label text", [](Screen& s) { s.title->setText("A longer title"); }, Rect(20, 20, 200, 30), Rect(0, 0, 250, 80) },
        { "picture",
            [](Screen& s) {
                s.picture->setImage(solidColourImage({ 100, 100 }, Color::greenColor()));
            },
            Rect(300, 300, 100, 100), Rect(296, 296, 108, 108) },
        { "hidden", [](Screen& s) { s.block->setHidden(true); }, Rect(380, 500, 150, 80), Rect(376, 496, 158, 88) },
        { "moved", [](Screen& s) { s.block->setFrame(Rect(20, 500, 150, 80)); }, Rect(20, 500, 150, 80), Rect(16, 496, 518, 88) },
        { "caret", [](Screen& s) { s.field->becomeFirstResponder(); }, Rect(20, 465, 100, 20), Rect(0, 450, 350, 60) },
        { "inserted below",
            [](Screen& s) {
                auto under = View::create(Rect(280, 280, 60, 60));
                under->setBackgroundColor(Color::yellowColor());
                s.root->insertSubviewBelow(under, s.picture);
            },
            Rect(280, 280, 60, 60), Rect(276, 276, 128, 128) },
        { "clipped wide picture shown",
            [](Screen& s) {
                auto banner = std::make_shared<ImageView>(Rect(300, 100, 100, 50));
                banner->setContentMode(ContentMode::ScaleAspectFill);
                banner->setClipsToBounds(true);
                banner->setImage(solidColourImage({ 400, 100 }, Color::greenColor()));
                s.root->addSubview(banner);
            },
            Rect(300, 100, 100, 50), Rect(296, 96, 108, 58) },
        // A box that paints nothing of its own (a clear curtain over the screen) changes no pixel.
        { "clear box shown", [](Screen& s) { s.root->addSubview(View::create(s.root->bounds())); }, Rect(), Rect() },
    };
    for (double scale : { 1.0, 1.5 }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.change) + " at scale " + std::to_string(scale));
            Screen screen;
            WindowPainter painter;
            auto first = painter.update(*screen.root, scale, isNative);
            EXPECT_TRUE(first.everything);
            c.apply(screen);
            auto second = painter.update(*screen.root, scale, isNative);
            EXPECT_FALSE(second.everything);
            ASSERT_EQ(second.repainted.size(), 1u);
            const std::set<std::size_t> repainted(second.repainted[0].begin(), second.repainted[0].end());
            for (std::size_t tile : tilesOver(painter, c.changed, scale))
                EXPECT_TRUE(repainted.count(tile)) << "tile " << tile << " shows the change";
            const auto allowed = tilesOver(painter, c.reach, scale);
            for (std::size_t tile : repainted)
                EXPECT_TRUE(allowed.count(tile)) << "tile " << tile << " is far from the change";

            auto whole = ViewRenderer::renderImage(*screen.root, scale, true);
            auto tiles = composite(painter, 0);
            ASSERT_TRUE(whole && tiles);
            EXPECT_EQ(differingPixels(*whole->bitmap(), *tiles), 0u);
            screen.field->resignFirstResponder();
        }
    }
}

// An edit of a long text repaints the lines it changed (and those below only when they
// move), and a caret that moves repaints the lines it left and reached; the tiles always
// show what a whole repaint would.
TEST(WindowPainter, TextEditsRepaintTheLinesTheyChange)
{
    std::string text;
    for (int line = 1; line <= 24; ++line)
        text += "Line " + std::to_string(line) + " of a document long enough to scroll\n";
    const std::size_t lineLength = text.size() / 24;
    struct Case {
        const char* change;
        std::size_t caretBefore;
        std::function<void(TextView&)> apply;
        // Whether the lines below move, so that the view's bottom is painted too.
        bool reachesBottom;
    };
    const Case cases[] = {
        { "typed on the last line", text.size() - 1, [](TextView& view) { view.insertText("x"); }, false },
        { "typed on the first line", 0, [](TextView& view) { view.insertText("x"); }, false },
        { "a line broken in two", 4, [](TextView& view) { view.insertText("\n"); }, true },
        { "caret moved down", 3 * lineLength,
            [&](TextView& view) {
                view.setSelectedRange({ 6 * lineLength, 0 });
            },
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        auto root = View::create(Rect(0, 0, 540, 600));
        root->setBackgroundColor(Color::white());
        auto view = TextView::create(Rect(20, 20, 500, 560));
        root->addSubview(view);
        view->setText(text);
        view->becomeFirstResponder();
        view->setSelectedRange({ c.caretBefore, 0 });
        const Rect caretBefore = view->convertRectToView(textinput::caretRect(*view), nullptr);
        WindowPainter painter;
        painter.update(*root, 1, isNative);
        c.apply(*view);
        const Rect caretAfter = view->convertRectToView(textinput::caretRect(*view), nullptr);
        auto second = painter.update(*root, 1, isNative);
        ASSERT_FALSE(second.everything);
        const std::set<std::size_t> repainted(second.repainted[0].begin(), second.repainted[0].end());
        for (const Rect& caret : { caretBefore, caretAfter }) {
            for (std::size_t tile : tilesOver(painter, caret, 1))
                EXPECT_TRUE(repainted.count(tile)) << "tile " << tile << " shows the caret's line";
        }
        const Rect above(0, 0, 540, std::min(caretBefore.minY(), caretAfter.minY()) - 2 * view->font().lineHeight());
        const Rect below(0, std::max(caretBefore.maxY(), caretAfter.maxY()) + 2 * view->font().lineHeight(), 540, 600);
        // A tile wholly above or below the lines the change touched has no reason to be painted.
        for (std::size_t tile : repainted) {
            const auto& place = painter.tiles(0)[tile];
            EXPECT_FALSE(place.y + place.height <= above.maxY()) << "tile " << tile << " lies above the change";
            if (!c.reachesBottom) {
                EXPECT_FALSE(place.y >= below.minY()) << "tile " << tile << " lies below the change";
            }
        }
        auto whole = ViewRenderer::renderImage(*root, 1, true);
        auto tiles = composite(painter, 0);
        ASSERT_TRUE(whole && tiles);
        EXPECT_EQ(differingPixels(*whole->bitmap(), *tiles), 0u);
        view->resignFirstResponder();
    }
}

// A text view shows a few lines of a long text: its text replaced (a document opened) or
// scrolled repaints the tiles of its frame, never those of the window below it where the
// rest of its text would run on.
TEST(WindowPainter, ATextViewRepaintsWithinItsFrame)
{
    auto document = [](int lines, const char* words) {
        std::string text;
        for (int line = 1; line <= lines; ++line)
            text += std::to_string(line) + " " + words + "\n";
        return text;
    };
    struct Case {
        const char* change;
        std::function<void(TextView&)> apply;
    };
    const Case cases[] = {
        { "replaced by a longer text", [&](TextView& view) { view.setText(document(120, "a longer opened document")); } },
        { "replaced by a shorter text", [&](TextView& view) { view.setText(document(30, "short")); } },
        { "scrolled",
            [](TextView& view) {
                view.setContentOffset({ 0, 200 });
            } },
    };
    const Rect frame(20, 20, 500, 150);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        auto root = View::create(Rect(0, 0, 540, 600));
        root->setBackgroundColor(Color::white());
        auto view = TextView::create(frame);
        root->addSubview(view);
        view->setText(document(60, "lines of a document far taller than its view"));
        WindowPainter painter;
        painter.update(*root, 1, isNative);
        c.apply(*view);
        auto second = painter.update(*root, 1, isNative);
        ASSERT_FALSE(second.everything);
        const std::set<std::size_t> repainted(second.repainted[0].begin(), second.repainted[0].end());
        EXPECT_FALSE(repainted.empty());
        const auto allowed = tilesOver(painter, frame.insetBy(-4, -4), 1);
        for (std::size_t tile : repainted)
            EXPECT_TRUE(allowed.count(tile)) << "tile " << tile << " lies outside the view";
        auto whole = ViewRenderer::renderImage(*root, 1, true);
        auto tiles = composite(painter, 0);
        ASSERT_TRUE(whole && tiles);
        EXPECT_EQ(differingPixels(*whole->bitmap(), *tiles), 0u);
    }
}

// A native view splits the picture: what the tree paints after it lies in the layer above
// it, and a change there repaints that layer only.
TEST(WindowPainter, ViewsAboveANativeViewPaintInTheLayerAboveIt)
{
    Screen screen;
    auto page = std::make_shared<NativeView>(Rect(0, 100, 540, 300));
    page->setBackgroundColor(Color::grayColor());
    screen.root->insertSubviewBelow(page, screen.picture);
    auto popup = Label::create(Rect(100, 200, 200, 40));
    popup->setText("Over the page");
    popup->setBackgroundColor(Color::yellowColor());
    screen.root->addSubview(popup);

    WindowPainter painter;
    auto first = painter.update(*screen.root, 1, isNative);
    ASSERT_EQ(painter.layerCount(), 2u);
    ASSERT_EQ(painter.tracker().nativeViews().size(), 1u);
    EXPECT_EQ(painter.tracker().nativeViews()[0].frame, Rect(0, 100, 540, 300));
    auto below = composite(painter, 0);
    auto above = composite(painter, 1);
    EXPECT_EQ(below->pixelAt(150, 220), (RGBA8 { 255, 255, 255, 255 })) << "the page's own look is its widget's, not painted";
    EXPECT_EQ(above->pixelAt(150, 220).a, 255) << "the pop-up is above the page";
    EXPECT_EQ(above->pixelAt(350, 350), (RGBA8 { 255, 0, 0, 255 })) << "the picture was added after the page";
    EXPECT_EQ(above->pixelAt(50, 150).a, 0) << "nothing above the page there";
    EXPECT_EQ(below->pixelAt(30, 30).a, 255) << "the title is below";

    popup->setText("Changed");
    auto second = painter.update(*screen.root, 1, isNative);
    EXPECT_FALSE(second.everything);
    EXPECT_TRUE(second.repainted[0].empty());
    EXPECT_FALSE(second.repainted[1].empty());

    // Hiding the page joins the layers again.
    page->setHidden(true);
    auto third = painter.update(*screen.root, 1, isNative);
    EXPECT_TRUE(third.everything);
    EXPECT_EQ(painter.layerCount(), 1u);
}

// A layer under an opaque cover (a launch picture over the whole window) is not painted
// while it is hidden, and is painted, as a fresh painter would, once the cover goes; a
// translucent cover hides nothing.
TEST(WindowPainter, TilesUnderAnOpaqueLayerWaitUntilTheyShow)
{
    for (double coverAlpha : { 1.0, 0.5 }) {
        SCOPED_TRACE("cover alpha " + std::to_string(coverAlpha));
        Screen screen;
        screen.root->insertSubviewBelow(std::make_shared<NativeView>(Rect(0, 100, 540, 300)), screen.picture);
        auto cover = View::create(screen.root->bounds());
        cover->setBackgroundColor(Color::blueColor());
        cover->setAlpha(coverAlpha);
        screen.root->addSubview(cover);

        WindowPainter painter;
        auto first = painter.update(*screen.root, 1, isNative);
        ASSERT_TRUE(first.everything);
        ASSERT_EQ(painter.layerCount(), 2u);
        const std::size_t count = painter.tiles(0).size();
        const bool hides = coverAlpha == 1.0;
        for (const auto& tile : painter.tiles(0))
            EXPECT_EQ(tile.pixels == nullptr, hides);
        EXPECT_EQ(painter.tilesPainted(), hides ? count : 2 * count);

        cover->setHidden(true);
        auto second = painter.update(*screen.root, 1, isNative);
        EXPECT_FALSE(second.everything);
        EXPECT_EQ(second.repainted[0].size(), hides ? count : 0u);
        WindowPainter fresh;
        fresh.update(*screen.root, 1, isNative);
        EXPECT_EQ(differingPixels(*composite(painter, 0), *composite(fresh, 0)), 0u);
        EXPECT_EQ(differingPixels(*composite(painter, 1), *composite(fresh, 1)), 0u);
    }
}

TEST(TextInputGeometry, PointsAndCaretsAgreeAlongTheText)
{
    auto field = TextField::create(Rect(0, 0, 300, 30));
    field->setText("abcdef");
    std::size_t previous = 0;
    double previousX = -1;
    for (std::size_t offset = 0; offset <= 6; ++offset) {
        field->setSelectedRange({ offset, 0 });
        const Rect caret = textinput::caretRect(*field);
        EXPECT_GT(caret.minX(), previousX) << offset;
        previousX = caret.minX();
        // A point just right of the caret finds the same boundary.
        EXPECT_EQ(textinput::offsetAtPoint(*field, { caret.minX() + 0.5, caret.midY() }), offset);
        previous = offset;
    }
    EXPECT_EQ(textinput::offsetAtPoint(*field, { 290, 15 }), 6u) << "past the end";
    EXPECT_EQ(textinput::offsetAtPoint(*field, { -5, 15 }), 0u) << "before the start";

    field->setSelectedRange({ 1, 3 });
    auto rects = textinput::selectionRects(*field);
    ASSERT_EQ(rects.size(), 1u);
    field->setSelectedRange({ 1, 0 });
    const double from = textinput::caretRect(*field).minX();
    field->setSelectedRange({ 4, 0 });
    EXPECT_NEAR(rects[0].minX(), from, 0.5);
    EXPECT_NEAR(rects[0].maxX(), textinput::caretRect(*field).minX(), 0.5);
    (void)previous;
}

// A view wholly under an opaque picture that paints later in its layer is not drawn, and
// the layer's pixels stay exactly those of a full painting; a view a translucent,
// turned or faded picture covers, or that reaches into pixels the picture covers only in
// part, or that paints above it, is drawn.
TEST(WindowPainter, ViewsUnderAnOpaquePictureAreNotDrawn)
{
    struct Case {
        const char* name;
        Rect under;
        Color pictureColour = Color::redColor();
        double pictureAlpha = 1;
        bool turned = false;
        bool above = false;
        bool drawn = false;
    };
    const Case cases[] {
        { "inside", Rect(40, 40, 100, 60) },
        { "shares the picture's edge pixels", Rect(10, 40, 100, 60), Color::redColor(), 1, false, false, true },
        { "translucent picture", Rect(40, 40, 100, 60), Color::redColor().withAlpha(0.5), 1, false, false, true },
        { "faded picture", Rect(40, 40, 100, 60), Color::redColor(), 0.99, false, false, true },
        { "turned picture", Rect(40, 40, 100, 60), Color::redColor(), 1, true, false, true },
        { "above the picture", Rect(40, 40, 100, 60), Color::redColor(), 1, false, true, true },
    };
    for (const Case& c : cases) {
        for (double scale : { 1.0, 1.5 }) {
            SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(scale));
            Screen screen;
            auto under = std::make_shared<CountingView>(c.under);
            // Its picture is drawn at (10.5, 10.5): the edge pixels are shared with what lies below.
            auto picture = std::make_shared<ImageView>(Rect(10.5, 10.5, 400, 300));
            picture->setImage(solidColourImage({ 400, 300 }, c.pictureColour));
            picture->setAlpha(c.pictureAlpha);
            if (c.turned)
                picture->setTransform(AffineTransform::makeRotation(0.001));
            screen.root->insertSubviewBelow(under, screen.title);
            screen.root->insertSubviewBelow(picture, screen.field);
            if (c.above)
                screen.root->addSubview(under);

            WindowPainter painter;
            painter.update(*screen.root, scale, isNative);
            EXPECT_EQ(under->drawn > 0, c.drawn);
            auto whole = ViewRenderer::renderImage(*screen.root, scale);
            EXPECT_EQ(differingPixels(*composite(painter, 0), *whole->bitmap()), 0u);
        }
    }
}

// A panel dragged across the screen (a pane by its bar, a sliding panel) is drawn once and
// then copied to each new place: its views are not drawn again while only its place
// changes, and are as soon as something in it changes; what its opaque picture covers is
// not drawn either. Moved by whole pixels the tiles
// show exactly what a whole repaint would; moved by parts of a pixel, the copy stays
// within half a pixel of the place.
TEST(WindowPainter, AMovingPanelIsCopiedFromItsPicture)
{
    for (double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        Screen screen;
        // Under the panel wherever it goes: once the panel's picture shows it opaque, not drawn.
        auto under = std::make_shared<CountingView>(Rect(140, 200, 40, 40));
        screen.root->addSubview(under);
        auto panel = View::create(Rect(40, 150, 420, 260));
        panel->setBackgroundColor(Color::grayColor());
        auto drawing = std::make_shared<CountingView>(Rect(10, 50, 80, 80));
        auto caption = Label::create(Rect(100, 10, 200, 30));
        caption->setText("Pane three");
        panel->addSubview(drawing);
        panel->addSubview(caption);
        screen.root->addSubview(panel);

        WindowPainter painter;
        painter.update(*screen.root, scale, isNative);
        ASSERT_EQ(drawing->drawn, 1);
        auto matchesWholeRepaint = [&] {
            const int drawn = drawing->drawn, drawnUnder = under->drawn;
            auto whole = ViewRenderer::renderImage(*screen.root, scale, true);
            drawing->drawn = drawn;
            under->drawn = drawnUnder;
            return differingPixels(*composite(painter, 0), *whole->bitmap()) == 0;
        };
        for (double up : { 10.0, 20.0, 30.0, 20.0 }) {
            panel->setFrame(Rect(40, 150 - up, 420, 260));
            painter.update(*screen.root, scale, isNative);
            EXPECT_TRUE(matchesWholeRepaint()) << "moved up " << up;
        }
        EXPECT_EQ(drawing->drawn, 2) << "drawn into its picture once, then copied";
        EXPECT_EQ(under->drawn, 2) << "drawn until the panel's picture showed it covered";
        EXPECT_EQ(painter.pictures().picturesMade(), 1u);

        caption->setText("Pane three, renamed");
        painter.update(*screen.root, scale, isNative);
        panel->setFrame(Rect(40, 100, 420, 260));
        painter.update(*screen.root, scale, isNative);
        EXPECT_TRUE(matchesWholeRepaint()) << "a new picture after the change";
        EXPECT_EQ(painter.pictures().picturesMade(), 2u);

        // A third of a pixel down: the copy lands on the nearest whole pixel, edges crisp.
        panel->setFrame(Rect(40, 100 + 0.3 / scale, 420, 260));
        const int before = drawing->drawn;
        painter.update(*screen.root, scale, isNative);
        EXPECT_EQ(drawing->drawn, before);
        auto tiles = composite(painter, 0);
        const int x = int(60 * scale), top = int(100 * scale);
        EXPECT_EQ(tiles->pixelAt(x, top), tiles->pixelAt(x, top + 5));
        EXPECT_EQ(tiles->pixelAt(x, top - 1), (RGBA8 { 255, 255, 255, 255 }));

        // A view two levels down that asks to be drawn again on every move (a face that
        // animates on a sliding panel) is drawn afresh at each place: no kept picture holds.
        auto inner = View::create(Rect(200, 60, 100, 100));
        auto animated = std::make_shared<CountingView>(Rect(10, 10, 40, 40));
        inner->addSubview(animated);
        panel->addSubview(inner);
        painter.update(*screen.root, scale, isNative);
        for (double y : { 90.0, 80.0, 70.0 }) {
            const int drawnBefore = animated->drawn;
            animated->setNeedsDisplay();
            panel->setFrame(Rect(40, y, 420, 260));
            painter.update(*screen.root, scale, isNative);
            EXPECT_GT(animated->drawn, drawnBefore) << "moved to " << y;
        }
    }
}

// A view kept as a picture (a curtain with its grain) is drawn once and shown from its
// picture each time it comes back, exactly as a whole repaint shows it, until it is asked
// to draw again, also while it is hidden; a view that ends takes its picture along.
TEST(WindowPainter, ARasterizedViewShowsAgainFromItsPicture)
{
    for (double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        Screen screen;
        auto curtain = std::make_shared<CountingView>(Rect(0, 0, 540, 600));
        curtain->setAlpha(0.4);
        curtain->layer().setShouldRasterize(true);
        screen.root->addSubview(curtain);

        WindowPainter painter;
        painter.update(*screen.root, scale, isNative);
        ASSERT_EQ(curtain->drawn, 1);
        auto matchesWholeRepaint = [&] {
            const int drawn = curtain->drawn;
            auto whole = ViewRenderer::renderImage(*screen.root, scale, true);
            curtain->drawn = drawn;
            return differingPixels(*composite(painter, 0), *whole->bitmap()) == 0;
        };
        EXPECT_TRUE(matchesWholeRepaint());
        for (int slide = 0; slide < 3; ++slide) {
            curtain->setHidden(true);
            painter.update(*screen.root, scale, isNative);
            EXPECT_TRUE(matchesWholeRepaint()) << "hidden " << slide;
            curtain->setHidden(false);
            painter.update(*screen.root, scale, isNative);
            EXPECT_TRUE(matchesWholeRepaint()) << "shown " << slide;
        }
        EXPECT_EQ(curtain->drawn, 1) << "shown again from its picture";

        curtain->setHidden(true);
        painter.update(*screen.root, scale, isNative);
        curtain->setNeedsDisplay();
        curtain->setHidden(false);
        painter.update(*screen.root, scale, isNative);
        EXPECT_EQ(curtain->drawn, 2) << "asked to draw again while hidden";

        curtain->removeFromSuperview();
        curtain.reset();
        painter.update(*screen.root, scale, isNative);
        EXPECT_EQ(painter.pictures().pictureCount(), 0u);
    }
}

// A sliding panel whose icons are kept as pictures (the launcher's rows): each icon is drawn
// once, and the panel's picture, made again after something else in it changed, is put
// together from the icons' pictures. An icon whose picture changes during a slide shows
// the new one; at every step the tiles show exactly what a whole repaint would.
TEST(WindowPainter, IconsKeptAsPicturesSlideWithTheirPanel)
{
    for (double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        Screen screen;
        // The panel slides over the picture and the block, not the field.
        screen.field->removeFromSuperview();
        auto panel = View::create(Rect(0, 600, 540, 260));
        panel->setBackgroundColor(Color::darkGrayColor());
        auto caption = Label::create(Rect(10, 10, 200, 30));
        caption->setText("Bookmarks");
        panel->addSubview(caption);
        auto row = View::create(Rect(7, 56, 520, 180));
        panel->addSubview(row);
        std::vector<std::shared_ptr<CountingView>> marks;
        std::vector<std::shared_ptr<ImageView>> thumbnails;
        for (int i = 0; i < 3; ++i) {
            auto icon = View::create(Rect(i * 170, 0, 160, 170));
            icon->layer().setShouldRasterize(true);
            marks.push_back(std::make_shared<CountingView>(Rect(10, 10, 40, 40)));
            thumbnails.push_back(std::make_shared<ImageView>(Rect(60, 10, 90, 90)));
            thumbnails.back()->setImage(solidColourImage({ 90, 90 }, Color::redColor()));
            auto name = Label::create(Rect(10, 120, 140, 30));
            name->setText("Icon " + std::to_string(i));
            icon->addSubview(marks.back());
            icon->addSubview(thumbnails.back());
            icon->addSubview(name);
            row->addSubview(icon);
        }
        screen.root->addSubview(panel);

        WindowPainter painter;
        painter.update(*screen.root, scale, isNative);
        auto drawnMarks = [&] {
            int drawn = 0;
            for (const auto& mark : marks)
                drawn += mark->drawn;
            return drawn;
        };
        auto matchesWholeRepaint = [&] {
            std::vector<int> drawn(marks.size());
            for (std::size_t i = 0; i < marks.size(); ++i)
                drawn[i] = marks[i]->drawn;
            auto whole = ViewRenderer::renderImage(*screen.root, scale, true);
            for (std::size_t i = 0; i < marks.size(); ++i)
                marks[i]->drawn = drawn[i];
            return differingPixels(*composite(painter, 0), *whole->bitmap()) == 0;
        };
        auto slideTo = [&](double y) {
            panel->setFrame(Rect(0, y, 540, 260));
            painter.update(*screen.root, scale, isNative);
        };

        slideTo(340);
        EXPECT_TRUE(matchesWholeRepaint()) << "up";
        EXPECT_EQ(drawnMarks(), 3);
        for (int slide = 0; slide < 2; ++slide) {
            caption->setText("Bookmarks " + std::to_string(slide));
            painter.update(*screen.root, scale, isNative);
            slideTo(600);
            EXPECT_TRUE(matchesWholeRepaint()) << "down " << slide;
            slideTo(340);
            EXPECT_TRUE(matchesWholeRepaint()) << "up " << slide;
        }
        EXPECT_EQ(drawnMarks(), 3) << "each icon drawn once, then copied from its picture";

        // A new thumbnail while the panel slides: that icon is drawn again, with it.
        thumbnails[1]->setImage(solidColourImage({ 90, 90 }, Color::blueColor()));
        slideTo(330);
        EXPECT_TRUE(matchesWholeRepaint()) << "new thumbnail";
        EXPECT_EQ(drawnMarks(), 4);
        const Point middle = thumbnails[1]->convertPointToView({ 45, 45 }, nullptr);
        EXPECT_EQ(composite(painter, 0)->pixelAt(int(middle.x * scale), int(middle.y * scale)), (RGBA8 { 0, 0, 255, 255 }));
    }
}
