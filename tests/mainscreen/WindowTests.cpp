// Rotation, the on-screen keyboard and the main view's touches on a built main screen, on
// the virtual clock.

#include "mainscreen/StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"

#include "browser/PaneLayout.h"
#include "browser/URLBar.h"
#include "browser/WebPanes.h"
#include "editor/DocumentEditor.h"
#include "editor/Sketch.h"
#include "mainscreen/Launcher.h"
#include "mainscreen/ScreenWindow.h"

#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace platform;
using testsupport::MainScreenUnderTest;

namespace {

double yOf(const std::shared_ptr<View>& view)
{
    return view->frame().origin.y;
}

// Moves only the y origin and keeps the x origin and size.
void setY(const std::shared_ptr<View>& view, double y)
{
    Rect frame = view->frame();
    frame.origin.y = y;
    view->setFrame(frame);
}

}

TEST(Rotation, PhoneMovesPaneThreeUpInLandscapeAndBackDownOnlyFromBelow212)
{
    // A phone environment, unlike the other tests here, which use the default tablet one.
    mainscreentest::StartUpEnvironment env(DeviceIdiom::Phone);
    MainScreenUnderTest screen;
    auto& window = screen.screenWindow();
    auto pane3 = screen.paneView(3);
    ASSERT_TRUE(pane3);
    // Pane 3 keeps its own layout here; only the rotation's moves are looked at.
    auto rotate = [&](InterfaceOrientation o, double startY) {
        setY(pane3, startY);
        EXPECT_TRUE(window.shouldAutorotateTo(o));
        return pane3->frame();
    };
    // Starting from y 300 in landscape left, the pane comes out 480 wide.
    Rect landscape = rotate(InterfaceOrientation::LandscapeLeft, 300);
    EXPECT_EQ(landscape.size.width, 480);
    EXPECT_TRUE(window.isOrientationLandscape());
    EXPECT_TRUE(window.isOrientationLandscapeLeft());
    EXPECT_EQ(rotate(InterfaceOrientation::Portrait, 212).size.width, 320);
    EXPECT_FALSE(window.isOrientationLandscape());
    // Plain portrait does not count as PortraitUpDown; only upside-down portrait does, as the last
    // checks show.
    EXPECT_FALSE(window.isOrientationPortraitUpDown());
    // Starting from 212, upside-down portrait leaves the pane at y 256 or above it.
    EXPECT_TRUE(rotate(InterfaceOrientation::PortraitUpsideDown, 212).origin.y <= 256);
    EXPECT_TRUE(window.isOrientationUpDown());
    EXPECT_TRUE(window.isOrientationPortraitUpDown());
}

TEST(Rotation, TabletToolbarsFollowTheOrientationUnlessParked)
{
    mainscreentest::StartUpEnvironment env;
    MainScreenUnderTest screen;
    auto& window = screen.screenWindow();
    // Cast to View so the frame helpers above can take it.
    auto urlBar = std::static_pointer_cast<View>(screen.urlBar().addressBar());
    ASSERT_TRUE(urlBar);
    // A bar at 1005, near the 1024-high bottom, is unchanged after a turn and back. A bar at 500
    // moves to 354 in landscape right and to 696 on returning to portrait.
    setY(urlBar, 1005);
    for (auto o : { InterfaceOrientation::LandscapeRight, InterfaceOrientation::Portrait })
        window.shouldAutorotateTo(o);
    EXPECT_EQ(yOf(urlBar), 1005);
    setY(urlBar, 500);
    window.shouldAutorotateTo(InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(yOf(urlBar), 354);
    window.shouldAutorotateTo(InterfaceOrientation::Portrait);
    EXPECT_EQ(yOf(urlBar), 696);
}

// Turning the tablet keeps the stacked panes 1 and 2 at the bottom of the turned screen,
// and measures pane 3's page against that screen's height, not its width.
TEST(Rotation, TabletKeepsTheStackedPanesAtTheBottomOfTheTurnedScreen)
{
    mainscreentest::StartUpEnvironment env;
    MainScreenUnderTest screen;
    auto window = std::make_shared<Window>(Rect(0, 0, 768, 1024));
    window->makeKeyAndVisible();
    window->addSubview(screen.view());
    // Measures the distance from a pane's top to its superview's bottom. Pane 1 at 44 fills the
    // last bar height, and pane 2 at 88 sits one bar above it.
    auto aboveTheBottom = [&](int n) {
        const auto sheet = screen.paneView(n);
        return sheet->superview()->bounds().size.height - sheet->frame().origin.y;
    };
    ASSERT_TRUE(screen.paneView(1) && screen.paneView(2));
    ASSERT_EQ(aboveTheBottom(1), 44);
    ASSERT_EQ(aboveTheBottom(2), 88);

    for (auto o : { InterfaceOrientation::LandscapeLeft, InterfaceOrientation::Portrait }) {
        ASSERT_TRUE(Application::shared().rotateTo(o));
        EXPECT_EQ(aboveTheBottom(1), 44);
        EXPECT_EQ(aboveTheBottom(2), 88);
        EXPECT_EQ(screen.paneView(1)->frame().size.height, 44);
        EXPECT_EQ(screen.view()->frame(), Screen::main().applicationFrame()) << "the main view stays under the status bar";
        EXPECT_EQ(screen.availableHeight(), screen.view()->frame().size.height);
        // The web views are resized before pane 3's page bottom is compared with pane 2's top.
        screen.paneLayout().resizeWebViews();
        // Pane 3's page ends where the folded bars begin.
        EXPECT_EQ(screen.paneView(3)->frame().origin.y + screen.paneWebView(3)->frame().maxY(), screen.paneView(2)->frame().origin.y);
    }
}

TEST(Keyboard, OnlyTheEditorsKeyboardSetsEditingAndMovesItsToolbar)
{
    mainscreentest::StartUpEnvironment env;
    MainScreenUnderTest screen;
    auto& window = screen.screenWindow();
    auto& launcher = screen.launcher();
    // A plain 44-high view at y 900, bound as the scribel keyboard toolbar, so its y shows whether
    // the keyboard moved it.
    auto toolbar = View::create(Rect(0, 900, 768, 44));
    window.outletsForBinding().scribelKeyboardToolBar = toolbar;
    ASSERT_TRUE(screen.urlBar().addressField());
    ASSERT_TRUE(screen.documentEditor().textView());

    screen.urlBar().addressField()->becomeFirstResponder();
    // The URL bar's own editing start raises the flag; the keyboard must not.
    launcher.setTypingInField(false);
    window.keyboardWillShow();
    EXPECT_TRUE(window.isSoftKeyboardActived());
    EXPECT_FALSE(launcher.isTypingInField());
    EXPECT_EQ(yOf(toolbar), 900);
    screen.urlBar().addressField()->resignFirstResponder();

    screen.documentEditor().textView()->becomeFirstResponder();
    window.keyboardWillShow();
    EXPECT_TRUE(launcher.isTypingInField());
    // The toolbar reaches 673 only after half a second of virtual time.
    env.time.advance(0.5);
    EXPECT_EQ(yOf(toolbar), 673);

    // Hiding the keyboard clears both the soft-keyboard flag and the typing flag.
    window.keyboardWillHide();
    EXPECT_FALSE(window.isSoftKeyboardActived());
    EXPECT_FALSE(launcher.isTypingInField());
}

// The main view's moves: a finger on pane 3's bar drags the pane's top edge; on the sketch
// it draws, and a lift without a move leaves a dot.
TEST(MainViewTouches, MovesOnAPaneBarDragPaneThreeAndElsewhereDrawOnTheSketch)
{
    mainscreentest::StartUpEnvironment env;
    MainScreenUnderTest screen;
    auto window = std::make_shared<Window>(Rect(0, 0, 768, 1024));
    window->makeKeyAndVisible();
    window->addSubview(screen.view());
    TouchSynthesizer fingers(window);

    auto& third = *screen.webPanes().pane(3);
    ASSERT_TRUE(third.views().toolBar && third.views().browserView);
    // Pane 3's browser view is shown and pane 3 made current before the drag.
    third.views().browserView->setHidden(false);
    screen.webPanes().setCurrentLumorandeViewId(3);
    const Point onBar = third.views().toolBar->convertPointToView(Point(300, 20), nullptr);
    ASSERT_EQ(window->hitTest(onBar, nullptr).get(), third.views().toolBar.get()) << "pane 3's bar is under the finger";
    fingers.drag(onBar, Point(onBar.x, 500));
    // The main view sits under the status bar, so the finger's y is taken in its own space.
    const double paneTop = screen.view()->convertPointFromView(Point(onBar.x, 500), nullptr).y - 44;
    EXPECT_EQ(third.views().browserView->frame().origin.y, paneTop);

    // A full-size image view that accepts touches, bound as the sketch view before the editor is
    // toggled, so that strokes land in it.
    auto sketch = std::make_shared<ImageView>(screen.view()->bounds());
    sketch->setUserInteractionEnabled(true);
    screen.view()->addSubview(sketch);
    screen.sketch().outletsForBinding().sketchView = sketch;
    screen.sketch().toggleEditor();
    fingers.drag(Point(100, 600), Point(300, 650));
    EXPECT_TRUE(sketch->image()) << "the stroke is drawn into the sketch";
    EXPECT_EQ(third.views().browserView->frame().origin.y, paneTop) << "a stroke does not move the panes";

    // The stroke's image is cleared so that only the tap's dot can satisfy the next check.
    sketch->setImage(nullptr);
    fingers.tap(Point(400, 700));
    EXPECT_TRUE(sketch->image()) << "a tap leaves a dot";
}
