/*
 * Tests loading a sketch from the photo library through the main screen's halo command. The
 * fixture puts the screen in a key window, empties the library folder, then writes one solid blue
 * 40×30 image and one text file under a .png name. openPicker opens the picker popover, and
 * tapRowShowing taps the row for a given path, waits for the caller's condition and then lets the
 * popover's fade run out. The test checks three things: the unreadable file raises one alert and
 * leaves the sketch empty, the photo fills the sketch view and dismisses the popover, and a second
 * load shows the same popover object.
 */
#include "mainscreen/StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"
#include "support/TestSupport.h"

#include "editor/Sketch.h"
#include "mainscreen/ScreenWindow.h"
#include "views/PVPopoverController.h"

#include "platform/foundation/FileManager.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/services/ImagePickerController.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace platform;

namespace {

// The main screen in a key window, a library with one blue photo and one file that only
// claims to be a picture.
struct SketchPhotoFixture {
    SketchPhotoFixture()
    {
        // The window must be key and hold the screen's view so that touches synthesized through it
        // reach the picker's table.
        window->makeKeyAndVisible();
        window->addSubview(screen.view());
        // Emptying the folder first keeps the picker's row count at exactly the two files written
        // below.
        mainscreentest::emptyFolder(PhotoLibrary::folder());
        auto context = BitmapContext::createForImage(Size(40, 30));
        context->setFillColor(Color::blueColor());
        context->fillRect(Rect(0, 0, 40, 30));
        // The path the library returns is kept so that a test can find the photo's row by path
        // rather than by position.
        photo = *PhotoLibrary::writeImage(*context->makeUIImage());
        broken = PhotoLibrary::folder() + "/broken.png";
        // Plain text under a .png name gives the picker a row whose file cannot be decoded.
        EXPECT_TRUE(FileManager::writeData(broken, std::string_view("not a picture at all")).ok());
    }
    // Shared application state is reset so that the window, alerts and popovers of one test do not
    // reach the next.
    ~SketchPhotoFixture() { Application::shared().reset(); }

    std::shared_ptr<ImagePickerController> openPicker()
    {
        screen.pressHaloCommand("loadSketchFromPhotosKey");
        // The fade has to run out on the virtual clock before the popover counts as visible.
        env.time.advance(PVPopoverController::kFadeDuration);
        const auto& popover = screen.sketch().photoPopover();
        // Returns null when the command shows nothing, so callers can assert on the result.
        if (!popover || !popover->isPopoverVisible())
            return nullptr;
        // Also null when the popover's content is not an image picker.
        return std::dynamic_pointer_cast<ImagePickerController>(popover->contentViewController());
    }

    // The row's file is decoded on a worker: `answered` says when its outcome has come.
    void tapRowShowing(ImagePickerController& picker, const std::string& path, const std::function<bool()>& answered)
    {
        const auto& paths = picker.imagePaths();
        // A path missing from the picker fails the assertion below, which returns from this void
        // helper before anything is tapped.
        auto at = std::find(paths.begin(), paths.end(), path);
        ASSERT_NE(at, paths.end()) << path;
        auto table = picker.tableView();
        // Layout has to be current, or the row rectangle may be stale or empty.
        table->layoutIfNeeded();
        // The row index is the path's position in imagePaths. For example, a path that is second
        // in the list is row 1 of section 0.
        Rect row = table->rectForRowAtIndexPath({ 0, static_cast<int>(at - paths.begin()) });
        // The row's centre is converted out of the table's coordinates, because the synthesizer
        // taps through the window.
        TouchSynthesizer(window).tap(table->convertPointToView({ row.midX(), row.midY() }, nullptr));
        // Fails if the worker's outcome never arrives within runUntil's limit.
        ASSERT_TRUE(testsupport::runUntil(answered));
        // Lets a dismissal or any other popover fade finish before the caller checks visibility.
        env.time.advance(PVPopoverController::kFadeDuration);
    }

    mainscreentest::StartUpEnvironment env;
    std::shared_ptr<Window> window { std::make_shared<Window>(Rect(0, 0, 1024, 768)) };
    testsupport::MainScreenUnderTest screen;
    std::string photo;
    std::string broken;
};

}

TEST(SketchFromPhotos, APickedPhotoBecomesTheSketchAndAnUnreadableOneChangesNothing)
{
    SketchPhotoFixture f;
    const auto& sketchView = f.screen.sketch().sketchView();
    ASSERT_TRUE(sketchView);
    auto picker = f.openPicker();
    ASSERT_TRUE(picker) << "the load key shows the photo picker in its popover";
    EXPECT_EQ(picker->title(), "Load Sketch");
    // Two rows: the blue photo and the broken file.
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 2);

    // A file that cannot be read: an alert, the picker stays, the sketch is as it was.
    f.tapRowShowing(*picker, f.broken, [] { return !AlertView::visibleAlerts().empty(); });
    // Exactly one alert, which is dismissed through its first button so that the picker can be
    // used again.
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    AlertView::visibleAlerts()[0]->tapButton(0);
    EXPECT_FALSE(sketchView->image());
    EXPECT_TRUE(f.screen.sketch().photoPopover()->isPopoverVisible());

    // The photo: it becomes the sketch over the panes' width, and the popover goes.
    const Rect before = sketchView->frame();
    // The sketch view's image goes from null to set once the decoded photo is applied.
    f.tapRowShowing(*picker, f.photo, [&] { return sketchView->image() != nullptr; });
    ASSERT_TRUE(sketchView->image());
    // Pixel (5, 5) lies inside the all-blue image, so it must be opaque pure blue.
    EXPECT_EQ(sketchView->image()->bitmap()->pixelAt(5, 5), (RGBA8 { 0, 0, 255, 255 }));
    // The frame keeps its x origin and starts at y -44. In landscape it becomes 1024×724; in
    // portrait it is 768 wide and keeps its old height.
    const Rect expected = f.screen.screenWindow().isOrientationLandscape() ? Rect(before.origin.x, -44, 1024, 724)
                                                                           : Rect(before.origin.x, -44, 768, before.height());
    EXPECT_EQ(sketchView->frame(), expected);
    EXPECT_FALSE(f.screen.sketch().photoPopover()->isPopoverVisible());

    // The popover is kept: a second load shows the same one again.
    auto popover = f.screen.sketch().photoPopover();
    // A second load must show the same popover pointer again, not a new one.
    EXPECT_TRUE(f.openPicker());
    EXPECT_EQ(f.screen.sketch().photoPopover(), popover);
}
