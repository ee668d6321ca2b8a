// The main screen's controls reach their operations: a finger taps each control where the
// interface put it (through the window, the halo view and the panes' area above it), and
// the operation's effect shows in the feature that owns it.

#include "StartUpEnvironment.h"
#include "browser/FindOnPage.h"
#include "browser/PaneLayout.h"
#include "browser/URLBar.h"
#include "browser/WebPanes.h"
#include "editor/DocumentEditor.h"
#include "editor/Sketch.h"
#include "mainscreen/Halo.h"
#include "mainscreen/Launcher.h"
#include "mainscreen/ScreenWindow.h"
#include "mainscreen/ToolBarSlides.h"
#include "speech/ReadAloud.h"
#include "support/MainScreenUnderTest.h"

#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToastNotificationButton.h"
#include "speech/avatar/MVMorphProject.h"

#include "platform/headless/WebViewDouble.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <functional>

using namespace platform;
using mainscreentest::StartUpEnvironment;

namespace {

using MainScreen = testsupport::MainScreenUnderTest;

// One row of the parameterized test below: `name` labels the failure trace, `effect` is checked
// after the tap and one more second of test time, and a case leaves `prepare` as `{}` when the
// control is already on screen at start-up.
struct ControlCase {
    const char* name;
    // The control to tap, after `prepare` has run.
    std::function<std::shared_ptr<View>(MainScreen&)> control;
    // Runs before `control` is looked up, so it can show or move the bar that holds the control;
    // an empty function is skipped by the test.
    std::function<void(MainScreen&)> prepare;
    std::function<bool(MainScreen&)> effect;
};

// Gives the description of the most recently shown toast's notification, or an empty string when
// none has been shown, so a comparison against a message fails instead of reading past an empty
// list.
std::string lastInterfaceToast()
{
    auto shown = ToastManager::sharedManager().shownButtons();
    return shown.empty() ? std::string() : shown.back()->notification()->description();
}

// The document tool bar's button that sends the action, found by its place: close, read
// aloud, undo and redo come first, left to right.
std::shared_ptr<View> documentButton(MainScreen& c, std::size_t index)
{
    // Only `Button` subviews are counted, so other items on the bar do not shift the index; the
    // redo case asks for index 3.
    std::vector<std::shared_ptr<View>> buttons;
    for (const auto& subview : c.documentEditor().toolBar()->subviews()) {
        if (std::dynamic_pointer_cast<Button>(subview))
            buttons.push_back(subview);
    }
    // An index past the end yields null, which the test's `ASSERT_TRUE(control)` reports.
    return index < buttons.size() ? buttons[index] : nullptr;
}

// Unhides the bar and sets only its top edge to `y`, keeping its x and size, so a bar parked out
// of sight lies where the window's hit test can reach it; the speech tool bar goes to y 0.
void bringIn(const std::shared_ptr<View>& bar, double y)
{
    bar->setHidden(false);
    Rect frame = bar->frame();
    frame.origin.y = y;
    bar->setFrame(frame);
}

// The side toolbar's buttons, pane 1's larger and smaller text first.
std::shared_ptr<View> sideToolBarButton(MainScreen& c, std::size_t index)
{
    // Unlike `documentButton`, every subview counts here, and the zoom-out case uses index 5 for
    // pane 3's smaller-text button.
    const auto& buttons = c.toolBarSlides().lateralToolbar()->subviews();
    return index < buttons.size() ? buttons[index] : nullptr;
}

// Each row becomes one test instance, named by its position in this array.
const ControlCase kCases[] = {
    { "the launcher's resize button gives it its maximized layout", [](MainScreen& c) { return c.launcher().views().resizeLauncherButton; },
        [](MainScreen& c) { c.launcher().showLauncher(); }, [](MainScreen& c) { return c.launcher().isLauncherMaximized(); } },
    { "the side toolbar's smaller text button zooms pane 3 out", [](MainScreen& c) { return sideToolBarButton(c, 5); },
        [](MainScreen& c) { c.toolBarSlides().showLateralToolBar(); },
        [](MainScreen& c) {
            // Pane 3's web view is read as the headless double so its evaluated scripts can be
            // checked; the case passes only if the last script is exactly `decreaseFontSize()`,
            // and an empty list fails.
            auto web = std::dynamic_pointer_cast<headless::WebViewDouble>(c.webPanes().pane(3)->views().webView);
            const auto& scripts = web->evaluatedScripts();
            return !scripts.empty() && scripts.back() == "decreaseFontSize()";
        } },
    { "the shared launcher button shows the launcher", [](MainScreen& c) { return c.webPanes().views().browserShowLauncher; }, {},
        [](MainScreen& c) { return c.launcher().isLauncherVisible(); } },
    { "the new address button brings the URL bar up", [](MainScreen& c) { return c.webPanes().views().browserNewURLButton; }, {},
        [](MainScreen& c) { return !c.urlBar().addressBar()->isHidden() && c.urlBar().addressBar()->frame().origin.y < 900; } },
    { "a closed pane's tab opens it", [](MainScreen& c) { return c.webPanes().pane(1)->views().maximizeBrowserView; },
        [](MainScreen& c) { c.paneLayout().toggleBrowserView(1); },
        [](MainScreen& c) { return !c.webPanes().pane(1)->views().browserView->isHidden(); } },
    { "pane 3's minimize button closes it", [](MainScreen& c) { return c.webPanes().pane(3)->views().minimizeBrowserView; }, {},
        [](MainScreen& c) { return c.webPanes().pane(3)->views().browserView->isHidden(); } },
    { "the halo button opens the main halo", [](MainScreen& c) { return c.webPanes().views().haloBrowserMenu; }, {},
        [](MainScreen& c) { return c.halo().isMenuVisible(); } },
    { "the full-screen button sends the panes away", [](MainScreen& c) { return c.documentEditor().fullScreenButton(); }, {},
        [](MainScreen& c) {
            // Both the editor's full-screen flag and pane 3's move to y 1000 or below in the
            // 1024-high window are required, so a flag set without moving the panes still fails.
            return c.documentEditor().isFullScreen() && c.webPanes().pane(3)->views().browserView->frame().origin.y >= 1000;
        } },
    { "the redo button without a change says so", [](MainScreen& c) { return documentButton(c, 3); }, {},
        [](MainScreen&) { return lastInterfaceToast() == "No actions Redo!"; } },
    { "the hash key types a hash into the document",
        [](MainScreen& c) { return c.screenWindow().views().scribelKeyboardToolBar->subviews().front(); },
        [](MainScreen& c) {
            // The caret goes to the start of the text so the typed key lands there; `rfind(..., 0)
            // == 0` is a prefix test for "## How".
            c.documentEditor().textView()->setSelectedRange({ 0, 0 });
            // The keyboard bar is placed at y 300 so the hit test finds its first key inside the
            // window.
            bringIn(c.screenWindow().views().scribelKeyboardToolBar, 300);
        },
        [](MainScreen& c) { return c.documentEditor().textView()->text().rfind("## How", 0) == 0; } },
    { "the launcher's edit button starts icon edit mode", [](MainScreen& c) { return c.launcher().views().editLauncherButton; },
        [](MainScreen& c) { c.launcher().showLauncher(); }, [](MainScreen& c) { return c.launcher().isEditingLauncher(); } },
    { "the speech tool bar's face button shows the avatar", [](MainScreen& c) { return c.readAloud().views().toggleAvatar; },
        [](MainScreen& c) { bringIn(c.readAloud().views().speechToolbar, 0); },
        [](MainScreen& c) { return !c.readAloud().prj()->isAvatarHidden(); } },
    { "the green pen takes the green ink", [](MainScreen& c) { return c.sketch().outletsForBinding().greenPainterButton; },
        [](MainScreen& c) { c.sketch().toggleEditor(); },
        [](MainScreen& c) {
            // The whole pen value must equal this one, so every field is checked, not only one.
            return c.sketch().pen() == Sketch::Pen { 0, 1, 0, 1, 15 };
        } },
};
}

// One process per control, as each case builds the whole screen.
class InterfaceControl : public ::testing::TestWithParam<ControlCase> { };

TEST_P(InterfaceControl, ReachesItsOperationThroughTheWindow)
{
    const ControlCase& testCase = GetParam();
    SCOPED_TRACE(testCase.name);
    StartUpEnvironment env;
    // The window is a 768 by 1024 screen, and the screen's view is attached to it so hit testing
    // and coordinate conversion go through the real view tree.
    auto window = std::make_shared<Window>(Rect(0, 0, 768, 1024));
    testsupport::MainScreenUnderTest screen;
    window->addSubview(screen.view());
    // One second before `prepare` lets start-up layout settle; the second one after it lets any
    // showing or moving settle before frames are read.
    env.time.advance(1);
    if (testCase.prepare)
        testCase.prepare(screen);
    env.time.advance(1);
    auto control = testCase.control(screen);
    ASSERT_TRUE(control);
    // Converting to a null view gives window coordinates, and the tap goes to the centre of that
    // rectangle.
    Rect place = control->convertRectToView(control->bounds(), nullptr);
    Point centre { place.midX(), place.midY() };
    auto hit = window->hitTest(centre, nullptr);
    // The point must hit the control or one of its subviews; otherwise another view lying over it
    // would take the tap.
    ASSERT_TRUE(hit && (hit == control || hit->isDescendantOfView(control.get()))) << "something covers the control";
    TouchSynthesizer(window).tap(centre);
    // The effect is checked only after time advances, so the operation's response to the tap has a
    // chance to show.
    env.time.advance(1);
    EXPECT_TRUE(testCase.effect(screen));
}

// Instances are named `Control0`, `Control1` and so on, because the case names contain spaces,
// which test names cannot hold.
INSTANTIATE_TEST_SUITE_P(EachArea, InterfaceControl, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return "Control" + std::to_string(info.index); });

TEST(InterfaceActions, FindBarStepsAndTheLauncherSegmentsPickTheirRows)
{
    StartUpEnvironment env;
    testsupport::MainScreenUnderTest screen;
    env.time.advance(1);

    // The segments choose the row; the launcher's operation hides the others.
    auto& segments = screen.launcher().views().launcherControl;
    // The value-changed event is sent directly rather than by a tap; choosing segment 2 must show
    // the RSS scroll view and hide the bookmarks one.
    segments->setSelectedSegmentIndex(2);
    segments->sendActionsForControlEvents(ControlEventValueChanged);
    EXPECT_FALSE(screen.launcher().views().RSSScrollView->isHidden());
    EXPECT_TRUE(screen.launcher().views().bookmarksScrollView->isHidden());

    // The shared find bar's next segment steps the current pane's match, and Done parks it.
    auto& page = env.world->pagesMatching("http://steps.test/*");
    page.html = "<html><body><p>a a a</p></body></html>";
    // Any script beginning with `JSL.setKW(` is answered with "3", which is the match count the
    // find bar later shows; every other script gets no reply from the stub.
    page.scriptHandler = [](const headless::ScriptCall& call) -> std::optional<headless::ScriptReply> {
        if (call.script.rfind("JSL.setKW(", 0) == 0)
            return headless::ScriptReply("3");
        return std::nullopt;
    };
    screen.paneWebView(3)->loadRequest(net::URLRequest(*net::URL::parse("http://steps.test/")));
    // Five seconds let the stubbed page load into pane 3 before the search starts.
    env.time.advance(5);
    // Pane 3 is made current so the shared find bar's steps act on its matches.
    screen.webPanes().setCurrentLumorandeViewId(3);
    screen.findOnPage().findOnPage_keywords(3, "a");
    env.time.advance(0.1);
    const auto& steps = screen.findOnPage().views().sharedControl;
    // Segment 2 steps to the next match: from the first match it moves to index 1, and segment 1's
    // title then reads "2/3", that is, the one-based position out of the 3 matches the stub
    // reported.
    steps->setSelectedSegmentIndex(2);
    steps->sendActionsForControlEvents(ControlEventValueChanged);
    EXPECT_EQ(screen.findOnPage().currentMatch(3), 1);
    EXPECT_EQ(steps->titleForSegment(1), "2/3");
}
