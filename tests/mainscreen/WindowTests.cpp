// Rotation, the on-screen keyboard and the main view's touches on a built main screen, on
// the virtual clock.

#include "mainscreen/LumorandeViewController.h"
#include "mainscreen/StartUpEnvironment.h"

#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyboardNotifications.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

double yOf(const std::shared_ptr<View>& view)
{
    return view->frame().origin.y;
}

void setY(const std::shared_ptr<View>& view, double y)
{
    Rect frame = view->frame();
    frame.origin.y = y;
    view->setFrame(frame);
}

}

TEST(Rotation, PhoneMovesPaneThreeUpInLandscapeAndBackDownOnlyFromBelow212)
{
    mainscreentest::StartUpEnvironment env(DeviceIdiom::Phone);
    auto c = env.buildController();
    auto pane3 = c->pane(3)->browserView;
    ASSERT_TRUE(pane3);
    // Pane 3 keeps its own layout here; only the rotation's moves are looked at.
    auto rotate = [&](InterfaceOrientation o, double startY) {
        setY(pane3, startY);
        EXPECT_TRUE(c->shouldAutorotateToInterfaceOrientation(o));
        return pane3->frame();
    };
    Rect landscape = rotate(InterfaceOrientation::LandscapeLeft, 300);
    EXPECT_EQ(landscape.size.width, 480);
    EXPECT_TRUE(c->screenWindow().isLandscape());
    EXPECT_TRUE(c->screenWindow().isLandscapeLeft());
    EXPECT_EQ(rotate(InterfaceOrientation::Portrait, 212).size.width, 320);
    EXPECT_FALSE(c->screenWindow().isLandscape());
    EXPECT_FALSE(c->screenWindow().wasPortraitUpsideDown());
    EXPECT_TRUE(rotate(InterfaceOrientation::PortraitUpsideDown, 212).origin.y <= 256);
    EXPECT_TRUE(c->screenWindow().isUpsideDown());
    EXPECT_TRUE(c->screenWindow().wasPortraitUpsideDown());
}

TEST(Rotation, TabletToolbarsFollowTheOrientationUnlessParked)
{
    mainscreentest::StartUpEnvironment env;
    auto c = env.buildController();
    auto urlBar = std::static_pointer_cast<View>(c->urlBar().addressBar());
    ASSERT_TRUE(urlBar);
    setY(urlBar, 1005);
    for (auto o : { InterfaceOrientation::LandscapeRight, InterfaceOrientation::Portrait })
        c->shouldAutorotateToInterfaceOrientation(o);
    EXPECT_EQ(yOf(urlBar), 1005);
    setY(urlBar, 500);
    c->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(yOf(urlBar), 354);
    c->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait);
    EXPECT_EQ(yOf(urlBar), 696);
}

// Turning the tablet keeps the stacked panes 1 and 2 at the bottom of the turned screen,
// and measures pane 3's page against that screen's height, not its width.
TEST(Rotation, TabletKeepsTheStackedPanesAtTheBottomOfTheTurnedScreen)
{
    mainscreentest::StartUpEnvironment env;
    auto c = env.buildController();
    auto window = std::make_shared<Window>(Rect(0, 0, 768, 1024));
    window->makeKeyAndVisible();
    window->addSubview(c->view());
    auto aboveTheBottom = [&](int n) {
        const auto& sheet = c->pane(n)->browserView;
        return sheet->superview()->bounds().size.height - sheet->frame().origin.y;
    };
    ASSERT_TRUE(c->pane(1)->browserView && c->pane(2)->browserView);
    ASSERT_EQ(aboveTheBottom(1), 44);
    ASSERT_EQ(aboveTheBottom(2), 88);

    for (auto o : { InterfaceOrientation::LandscapeLeft, InterfaceOrientation::Portrait }) {
        ASSERT_TRUE(Application::shared().rotateTo(o));
        EXPECT_EQ(aboveTheBottom(1), 44);
        EXPECT_EQ(aboveTheBottom(2), 88);
        EXPECT_EQ(c->pane(1)->browserView->frame().size.height, 44);
        EXPECT_EQ(c->view()->frame(), Screen::main().applicationFrame()) << "the main view stays under the status bar";
        EXPECT_EQ(c->availableHeight(), c->view()->frame().size.height);
        auto& third = *c->pane(3);
        c->resizeWebViews();
        EXPECT_EQ(third.browserView->frame().origin.y + third.webView->frame().size.height, c->availableHeight() - 44);
    }
}

TEST(Keyboard, OnlyTheEditorsKeyboardSetsEditingAndMovesItsToolbar)
{
    mainscreentest::StartUpEnvironment env;
    auto c = env.buildController();
    auto toolbar = View::create(Rect(0, 900, 768, 44));
    c->screenWindow().outletsForBinding().scribelKeyboardToolBar = toolbar;
    ASSERT_TRUE(c->urlBar().addressField());
    ASSERT_TRUE(c->documentEditor().textView());

    c->urlBar().addressField()->becomeFirstResponder();
    // The URL bar's own editing start raises the flag; the keyboard must not.
    c->launcher().setTypingInField(false);
    c->keyboardWillShow(Notification {});
    EXPECT_TRUE(c->screenWindow().isSoftKeyboardShown());
    EXPECT_FALSE(c->launcher().isTypingInField());
    EXPECT_EQ(yOf(toolbar), 900);
    c->urlBar().addressField()->resignFirstResponder();

    c->documentEditor().textView()->becomeFirstResponder();
    c->keyboardWillShow(Notification {});
    EXPECT_TRUE(c->launcher().isTypingInField());
    env.time.advance(0.5);
    EXPECT_EQ(yOf(toolbar), 673);

    c->keyboardWillHide(Notification {});
    EXPECT_FALSE(c->screenWindow().isSoftKeyboardShown());
    EXPECT_FALSE(c->launcher().isTypingInField());
}

// The main view's moves: a finger on pane 3's bar drags the pane's top edge; on the sketch
// it draws, and a lift without a move leaves a dot.
TEST(MainViewTouches, MovesOnAPaneBarDragPaneThreeAndElsewhereDrawOnTheSketch)
{
    mainscreentest::StartUpEnvironment env;
    auto c = env.buildController();
    auto window = std::make_shared<Window>(Rect(0, 0, 768, 1024));
    window->makeKeyAndVisible();
    window->addSubview(c->view());
    TouchSynthesizer fingers(window);

    auto& third = *c->pane(3);
    ASSERT_TRUE(third.toolBar && third.browserView);
    third.browserView->setHidden(false);
    c->webPanes().setCurrentPaneNumber(3);
    const Point onBar = third.toolBar->convertPointToView(Point(300, 20), nullptr);
    ASSERT_EQ(window->hitTest(onBar, nullptr).get(), third.toolBar.get()) << "pane 3's bar is under the finger";
    fingers.drag(onBar, Point(onBar.x, 500));
    // The main view sits under the status bar, so the finger's y is taken in its own space.
    const double paneTop = c->view()->convertPointFromView(Point(onBar.x, 500), nullptr).y - 44;
    EXPECT_EQ(third.browserView->frame().origin.y, paneTop);

    auto sketch = std::make_shared<ImageView>(c->view()->bounds());
    sketch->setUserInteractionEnabled(true);
    c->view()->addSubview(sketch);
    c->sketch().outletsForBinding().sketchView = sketch;
    c->toggleSkecthEditor();
    fingers.drag(Point(100, 600), Point(300, 650));
    EXPECT_TRUE(sketch->image()) << "the stroke is drawn into the sketch";
    EXPECT_EQ(third.browserView->frame().origin.y, paneTop) << "a stroke does not move the panes";

    sketch->setImage(nullptr);
    fingers.tap(Point(400, 700));
    EXPECT_TRUE(sketch->image()) << "a tap leaves a dot";
}
