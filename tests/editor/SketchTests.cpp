/*
 * Tests the sketch layer's drawing, its tool buttons, the size stepper, and the feedback from copy
 * and save. SketchFixture builds on the editor fixture: it binds a 200×200 image view, a tool bar
 * and five custom buttons into the sketch's outlets, then turns the editor on so that touches
 * draw. pixel() reads back one pixel by drawing the current sketch image into a fresh 200×200
 * bitmap. Strokes are driven by calling touchBegan, touchMoved and touchEnded directly on the
 * sketch, with no window or touch synthesis.
 */
#include "EditorFixture.h"

#include "editor/Sketch.h"
#include "editor/TSUpDownControl.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Settings.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

#include <gtest/gtest.h>

using namespace platform;
using editortest::Editor;

namespace {

struct SketchFixture : Editor {
    SketchFixture()
    {
        // outletsForBinding returns a mutable reference, and every outlet is assigned before
        // toggleEditor uses them.
        auto& s = screen.sketch().outletsForBinding();
        s.sketchView = ImageView::create(Rect(0, 0, 200, 200));
        s.sketchToolBar = View::create();
        s.yellowPainterButton = Button::create(ButtonType::Custom);
        s.redPainterButton = Button::create(ButtonType::Custom);
        s.deletePainterButton = Button::create(ButtonType::Custom);
        s.browserModeButton = Button::create(ButtonType::Custom);
        s.whiteBkgPainterButton = Button::create(ButtonType::Custom);
        // Turning the editor on only after the outlets are bound lets it find the view and buttons
        // it shows.
        screen.sketch().toggleEditor();
    }

    // Starts a stroke at p. The caller finishes it with touchEnded or continues it with
    // touchMoved.
    void down(Point p) { screen.sketch().touchBegan(p); }

    Sketch::Views& buttons() { return screen.sketch().outletsForBinding(); }

    RGBA8 pixel(int x, int y)
    {
        auto context = BitmapContext::createForImage(Size(200, 200));
        // Dereferences the sketch image, so a stroke must already have produced one.
        context->drawImage(*screen.sketch().sketchView()->image(), Rect(0, 0, 200, 200));
        return context->pixelAt(x, y);
    }
};

}

TEST(Sketch, TapLeavesADotAsWideAsThePen)
{
    SketchFixture sketch;
    sketch.down(Point(100, 100));
    sketch.screen.sketch().touchEnded();
    ASSERT_TRUE(sketch.screen.sketch().sketchView()->image());
    // The red pen is 10 points wide, so it reaches about 5 points from the centre. The pixel 4
    // points right is still mostly covered, and the pixel 8 points right is untouched.
    EXPECT_GT(sketch.pixel(100, 100).a, 200);
    EXPECT_GT(sketch.pixel(104, 100).a, 100) << "the red pen is 10 points wide";
    EXPECT_EQ(sketch.pixel(108, 100).a, 0);
}

TEST(Sketch, StrokesPaintTheEraserClearsAndTheHighlighterBuildsUp)
{
    SketchFixture sketch;
    sketch.down(Point(20, 50));
    // Pixel (100, 50) lies on the segment from x 20 to x 180.
    sketch.screen.sketch().touchMoved(Point(180, 50));
    RGBA8 red = sketch.pixel(100, 50);
    EXPECT_GT(red.r, 200);
    EXPECT_GT(red.a, 200);

    // The delete button selects the eraser, and the eraser stroke over the same line must leave
    // alpha 0.
    sketch.screen.sketch().changePaintingColor(*sketch.buttons().deletePainterButton);
    sketch.down(Point(20, 50));
    sketch.screen.sketch().touchMoved(Point(180, 50));
    EXPECT_EQ(sketch.pixel(100, 50).a, 0) << "the eraser clears to transparency";

    sketch.screen.sketch().changePaintingColor(*sketch.buttons().yellowPainterButton);
    int previous = 0;
    // Each yellow pass over the same line must raise the alpha at (100, 150). Because previous
    // starts at 0, the first pass only needs some coverage.
    for (int pass = 0; pass < 3; ++pass) {
        sketch.down(Point(20, 150));
        sketch.screen.sketch().touchMoved(Point(180, 150));
        int alpha = sketch.pixel(100, 150).a;
        EXPECT_GT(alpha, previous) << "pass " << pass;
        previous = alpha;
    }

    // Two toggles hide the editor and show it again.
    sketch.screen.sketch().toggleEditor();
    sketch.screen.sketch().toggleEditor();
    EXPECT_TRUE(sketch.screen.sketch().sketchView()->image()) << "hiding keeps the drawing";
    // eraseAll leaves no image at all, not just a blank one.
    sketch.screen.sketch().eraseAll();
    EXPECT_FALSE(sketch.screen.sketch().sketchView()->image());
}

TEST(Sketch, BrowseThroughDropsTheWhiteBackground)
{
    SketchFixture sketch;
    auto& s = sketch.buttons();
    sketch.screen.sketch().changePaintingColor(*s.whiteBkgPainterButton);
    EXPECT_EQ(s.sketchView->backgroundColor(), Color::white());
    // Browser mode clears the white background, leaves painting mode and stops the view from
    // taking touches.
    sketch.screen.sketch().changePaintingColor(*s.browserModeButton);
    EXPECT_EQ(s.sketchView->backgroundColor(), Color::clear());
    EXPECT_FALSE(sketch.screen.sketch().isPaintingMode());
    EXPECT_FALSE(s.sketchView->isUserInteractionEnabled());
}

TEST(SizeStepper, StepsWithinItsRangeAndSendsOneEventPerStep)
{
    // Only the fixture's run loop and virtual clock are used. The stepper stands alone.
    Editor editor; // the run loop and clock
    auto control = std::make_shared<TSUpDownControl>(Rect(0, 0, 120, 60));
    control->setMinimumAllowedValue(8);
    control->setMaximumAllowedValue(72);
    int events = 0;
    control->addTarget(
        control, "changed", [&](Control&) { ++events; }, ControlEventValueChanged);
    // On a 60-point-high control, y 10 falls in the upper half and y 50 in the lower.
    const Point upper(10, 10), lower(10, 50);

    // At the maximum the upper half refuses tracking, and at the minimum the lower half does.
    // Neither refusal sends an event.
    control->setValue(72);
    EXPECT_FALSE(control->beginTrackingWithTouch_withEvent(upper));
    control->setValue(8);
    EXPECT_FALSE(control->beginTrackingWithTouch_withEvent(lower));
    EXPECT_EQ(events, 0);

    // From 8, one upper tap gives 9 and exactly one value-changed event.
    ASSERT_TRUE(control->beginTrackingWithTouch_withEvent(upper));
    control->endTrackingWithTouch_withEvent(upper);
    EXPECT_EQ(control->value(), 9);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(control->pressedHalf(), 1) << "a short tap still shows the pressed half";
    // The pressed half stays marked after the touch ends and is cleared within 0.1 seconds.
    editor.env.time.advance(0.1);
    EXPECT_EQ(control->pressedHalf(), 0);

    ASSERT_TRUE(control->beginTrackingWithTouch_withEvent(lower));
    // A press in the lower half that is dragged out to (500, 500) and released there leaves the
    // value and the event count unchanged.
    control->continueTrackingWithTouch_withEvent(Point(500, 500));
    control->endTrackingWithTouch_withEvent(Point(500, 500));
    EXPECT_EQ(control->value(), 9) << "ending outside changes nothing";
    EXPECT_EQ(events, 1);
}

TEST(Sketch, CopyAndSaveSayDoneOnlyWhenTheyWereDone)
{
    SketchFixture sketch;
    // A photos folder that cannot be made (a file stands in its place): nothing is written.
    const std::string blocked = Folders::documents() + "/not-a-folder";
    // A plain file at this path means no folder can be created beneath it.
    ASSERT_TRUE(FileManager::writeData(blocked, Data { 'x' }).ok());
    // The photos folder setting points the save under that file, so the save must fail.
    Settings::set("photos.folder", blocked + "/Pictures");
    sketch.screen.sketch().saveInPhotos();
    // Without the panes nothing can be drawn, so nothing is copied.
    auto panes = std::exchange(sketch.screen.documentEditor().outletsForBinding().browsersView, nullptr);
    sketch.screen.sketch().copy();
    sketch.screen.documentEditor().outletsForBinding().browsersView = panes;
    // Both failures are announced, in call order: the save, then the copy.
    EXPECT_EQ(sketch.toastTexts(),
        (std::vector<std::string> { "The sketch could not be saved in your Photos Library.", "The sketch could not be copied." }));

    // A folder that can be created lets the save succeed, which shows the success toast and leaves
    // exactly one image in the library.
    Settings::set("photos.folder", Folders::documents() + "/Pictures");
    sketch.screen.sketch().saveInPhotos();
    EXPECT_EQ(sketch.toastTexts().back(), "Sketch saved in your Photos Library");
    EXPECT_EQ(PhotoLibrary::imagePaths().size(), 1u);
}
