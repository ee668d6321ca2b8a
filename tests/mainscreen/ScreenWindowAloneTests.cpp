// The screen window built alone, against a fake of the roles the screen plays for it: a
// turn lays the phone's and the tablet's views out and recentres the avatar, and after it
// the panes keep their places against the turned screen; the keyboard makes room for the
// document's text unless the typing is given as laid out; touch-down closes what the tap
// curtain covers and turns each tap count into its operation; a moving finger drags the
// panes by their bars, carries the avatar or draws, and a lift ends the sketch's stroke.

#include "support/FakeScreenWindowRoles.h"
#include "support/TestSupport.h"

#include "mainscreen/ScreenWindow.h"

#include "platform/ui/Device.h"
#include "platform/ui/Event.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

using namespace platform;
using testsupport::FakeScreenWindowRoles;
using testsupport::ScreenWindowCallLog;

namespace {

// Where on the tablet's screen a finger goes down.
enum class WindowSpot { Page, DocumentBar, DocumentTitle, PaneTwoToolbar, PaneTwoBarBackground, Avatar };

std::shared_ptr<View> viewAtSpot(FakeScreenWindowRoles& screen, WindowSpot spot)
{
    switch (spot) {
    case WindowSpot::DocumentBar:
        return screen.documentBar;
    case WindowSpot::DocumentTitle:
        return screen.documentTitle;
    case WindowSpot::PaneTwoToolbar:
        return screen.paneToolbars[1];
    case WindowSpot::PaneTwoBarBackground:
        return screen.barBackgrounds[1];
    case WindowSpot::Page:
    case WindowSpot::Avatar:
        break;
    }
    // Pane 3's sheet, under its bar; the avatar floats over it.
    return screen.sheets[2];
}

Point pointAtSpot(WindowSpot spot)
{
    switch (spot) {
    case WindowSpot::DocumentBar:
        return { 100, 20 };
    case WindowSpot::DocumentTitle:
        return { 100, 60 };
    case WindowSpot::PaneTwoToolbar:
        return { 100, 930 };
    case WindowSpot::PaneTwoBarBackground:
        return { 600, 930 };
    case WindowSpot::Avatar:
        return { 350, 650 };
    case WindowSpot::Page:
        break;
    }
    return { 100, 500 };
}

// What the screen hears when a touch down on a page at 100,500 goes on to the page.
const ScreenWindowCallLog kWindowPageTouchGoesOn { "windowNoteTouchDown 100,500", "windowNoteDocumentToolbarTouched false",
    "windowCancelPendingResize", "windowDispatchFirstTouch 100,500" };
// What the screen hears when the keyboard comes up over the document's text and makes room.
const ScreenWindowCallLog kWindowKeyboardMakesRoom { "windowSetTypingInField true", "windowHideLauncherIfVisible", "windowResizeWebViews",
    "windowResizeTextEditor" };

struct AloneScreenWindow {
    explicit AloneScreenWindow(bool pad = true, InterfaceOrientation start = InterfaceOrientation::Portrait) : screen(pad)
    {
        platform::Screen::main().setBounds(pad ? Rect(0, 0, 768, 1024) : Rect(0, 0, 320, 480));
        window.startIn(start);
        window.outletsForBinding().hideKeyboardButton = hideKeyboardButton;
        window.outletsForBinding().scribelKeyboardToolBar = keyBar;
        screen.main->addSubview(keyBar);
    }
    ~AloneScreenWindow()
    {
        screen.documentText->resignFirstResponder();
        platform::Screen::main().reset();
    }

    // A finger on the view at `spot`, continuing `taps` taps.
    std::shared_ptr<Touch> touchAt(WindowSpot spot, int taps = 1)
    {
        return screen.touchOn(viewAtSpot(screen, spot), pointAtSpot(spot), taps);
    }

    void began(const std::shared_ptr<Touch>& touch)
    {
        const TouchSet touches { touch };
        window.touchesBegan(touches, Event(touches, 0));
    }
    void moved(const std::shared_ptr<Touch>& touch) { window.touchesMoved(TouchSet { touch }); }
    void ended(const std::shared_ptr<Touch>& touch) { window.touchesEnded(TouchSet { touch }); }

    testsupport::VirtualTime time;
    FakeScreenWindowRoles screen;
    ScreenWindow window { screen.roles() };
    std::shared_ptr<View> hideKeyboardButton { View::create(Rect(10, 10, 40, 40)) };
    std::shared_ptr<View> keyBar { View::create(Rect(0, 900, 768, 44)) };
};

// A finger at a spot, with or without the sketch on, and what the screen hears of it.
struct WindowFingerCase {
    const char* name;
    WindowSpot spot;
    bool sketching;
    ScreenWindowCallLog heard;
};

// Each case's finger, in a window of its own, does `gesture` once.
template<std::size_t N>
void expectEachFinger(const WindowFingerCase (&cases)[N], void (AloneScreenWindow::*gesture)(const std::shared_ptr<Touch>&))
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AloneScreenWindow f;
        f.screen.sketching = c.sketching;
        (f.*gesture)(f.touchAt(c.spot));
        EXPECT_EQ(f.screen.calls, c.heard);
    }
}

void placeViewAtY(const std::shared_ptr<View>& view, double y)
{
    Rect frame = view->frame();
    frame.origin.y = y;
    view->setFrame(frame);
}

}

TEST(ScreenWindowAlone, ATurnMovesEachDevicesViewsAndRecentresTheAvatar)
{
    const ScreenWindowCallLog turned { "windowPrepareForTurn", "windowTurnHaloMenu landscape", "windowRecentreAvatar",
        "windowResizeTextEditor", "windowResizeWebViews" };
    const ScreenWindowCallLog turnedBack { "windowPrepareForTurn", "windowTurnHaloMenu portrait", "windowRecentreAvatar",
        "windowResizeTextEditor", "windowResizeWebViews" };
    const ScreenWindowCallLog phoneTurned { "windowPrepareForTurn", "windowClosePopoverAndCurtain", "windowTurnHaloMenu landscape",
        "windowRecentreAvatar", "windowResizeTextEditor", "windowResizeWebViews" };
    struct Case {
        const char* name;
        bool pad;
        InterfaceOrientation from;
        InterfaceOrientation to;
        double pane3Top;
        double pane3TopAfter;
        double urlBarY;
        double urlBarYAfter;
        // The panes', pane 3's and the document's width, the document's top and the
        // keyboard-close button's place after the turn.
        double width;
        double documentY;
        Point keyboardButton;
        const ScreenWindowCallLog& heard;
    };
    using enum InterfaceOrientation;
    const Case cases[] = {
        { "tablet to landscape: a low pane 3 comes up", true, Portrait, LandscapeLeft, 700, 600, 500, 354, 768, 0, { 10, 10 }, turned },
        { "tablet to landscape: a higher pane 3 stays", true, Portrait, LandscapeRight, 650, 650, 500, 354, 768, 0, { 10, 10 }, turned },
        { "tablet: a parked URL bar stays parked", true, Portrait, LandscapeLeft, 400, 400, 1005, 1005, 768, 0, { 10, 10 }, turned },
        { "tablet back to portrait", true, LandscapeLeft, Portrait, 650, 650, 354, 696, 768, 0, { 10, 10 }, turnedBack },
        { "phone to landscape: pane 3 comes up to 212", false, Portrait, LandscapeRight, 300, 212, 500, 500, 480, -94, { 415, 3 },
            phoneTurned },
        { "phone to landscape: a higher pane 3 stays", false, Portrait, LandscapeLeft, 100, 100, 500, 500, 480, -94, { 415, 3 },
            phoneTurned },
        { "phone back to portrait: pane 3 below 212 goes to 256", false, LandscapeLeft, PortraitUpsideDown, 230, 256, 500, 696, 320, 0,
            { 125, 3 }, turnedBack },
        { "phone back to portrait: pane 3 at 212 stays", false, LandscapeRight, Portrait, 212, 212, 500, 696, 320, 0, { 125, 3 },
            turnedBack },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AloneScreenWindow f(c.pad, c.from);
        placeViewAtY(f.screen.sheetOf(3), c.pane3Top);
        placeViewAtY(f.screen.URLToolbar, c.urlBarY);

        EXPECT_TRUE(f.window.shouldAutorotateTo(c.to));
        EXPECT_EQ(f.screen.calls, c.heard);
        EXPECT_EQ(f.screen.sheetOf(3)->frame().origin.y, c.pane3TopAfter);
        EXPECT_EQ(f.screen.URLToolbar->frame().origin.y, c.urlBarYAfter);
        EXPECT_EQ(f.screen.searchToolbar->frame().origin.y, FakeScreenWindowRoles::kParkedY);
        EXPECT_EQ(f.screen.panesArea->frame().width(), c.width);
        EXPECT_EQ(f.screen.sheetOf(3)->frame().width(), c.width);
        EXPECT_EQ(f.screen.document->frame().width(), c.width);
        EXPECT_EQ(f.screen.document->frame().origin.y, c.documentY);
        EXPECT_EQ(f.hideKeyboardButton->frame().origin, c.keyboardButton);
        EXPECT_EQ(f.window.isOrientationLandscape(), isLandscape(c.to));
    }
}

// Upside down is remembered through upright portrait and forgotten in landscape.
TEST(ScreenWindowAlone, TheOrientationFlagsFollowEachTurn)
{
    struct Step {
        InterfaceOrientation to;
        bool landscape;
        bool landscapeLeft;
        bool upsideDown;
        bool portraitUpsideDownSeen;
    };
    using enum InterfaceOrientation;
    const Step steps[] = {
        { LandscapeLeft, true, true, false, false },
        { LandscapeRight, true, false, false, false },
        { PortraitUpsideDown, false, false, true, true },
        { Portrait, false, false, false, true },
        { LandscapeLeft, true, true, false, false },
    };
    AloneScreenWindow f;
    for (const auto& s : steps) {
        SCOPED_TRACE(static_cast<int>(s.to));
        f.window.shouldAutorotateTo(s.to);
        EXPECT_EQ(f.window.isOrientationLandscape(), s.landscape);
        EXPECT_EQ(f.window.isOrientationLandscapeLeft(), s.landscapeLeft);
        EXPECT_EQ(f.window.isOrientationUpDown(), s.upsideDown);
        EXPECT_EQ(f.window.isOrientationPortraitUpDown(), s.portraitUpsideDownSeen);
    }

    AloneScreenWindow upsideDown(true, PortraitUpsideDown);
    EXPECT_TRUE(upsideDown.window.isOrientationUpDown());
    EXPECT_TRUE(upsideDown.window.isOrientationPortraitUpDown());
}

// Once the tablet has turned, the folded panes 1 and 2 lie as far above the new bottom as
// before, and pane 3 left resting rests at the turned screen's place; panes moved by hand
// stay where they were.
TEST(ScreenWindowAlone, AfterATurnTheTabletsPanesKeepTheirPlacesAgainstTheNewBottom)
{
    struct Case {
        const char* name;
        double pane1Top;
        double pane1TopAfter;
        double pane3Top;
        double pane3TopAfter;
        ScreenWindowCallLog heard;
    };
    // The turned area is 748 high: pane 3 rests under the document's share of it.
    const Case cases[] = {
        { "all resting", 960, 704, 400, 337, { "windowResizeTextEditor", "windowResizeWebViews" } },
        { "pane 3 moved by hand", 960, 704, 500, 500, {} },
        { "pane 1 opened", 300, 300, 400, 337, { "windowResizeTextEditor", "windowResizeWebViews" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AloneScreenWindow f;
        f.screen.placeSheet(1, c.pane1Top);
        f.screen.placeSheet(3, c.pane3Top);
        f.window.shouldAutorotateTo(InterfaceOrientation::LandscapeLeft);
        f.screen.turnMainView(1024, 748);
        f.screen.calls.clear();

        f.window.didRotate();
        EXPECT_EQ(f.screen.calls, c.heard);
        EXPECT_EQ(f.screen.sheetOf(1)->frame().origin.y, c.pane1TopAfter);
        EXPECT_EQ(f.screen.sheetOf(2)->frame(), Rect(0, 748 - 88, 768, 88));
        EXPECT_EQ(f.screen.sheetOf(3)->frame().origin.y, c.pane3TopAfter);
        if (c.pane3TopAfter != c.pane3Top)
            EXPECT_EQ(f.screen.sheetOf(3)->frame().maxY(), 748);
    }
}

// The phone's turn gave its views the device's turned width; the main view's turn decides:
// the views take its width, and pane 3 reaches down to its bottom again.
TEST(ScreenWindowAlone, AfterATurnThePhonesViewsTakeTheMainViewsWidth)
{
    AloneScreenWindow f(false);
    f.screen.placeSheet(3, 300);
    f.window.shouldAutorotateTo(InterfaceOrientation::LandscapeLeft);
    ASSERT_EQ(f.screen.panesArea->frame().width(), 480);
    f.screen.turnMainView(560, 300);
    Rect shrunk = f.screen.sheetOf(3)->frame();
    shrunk.size.height = 20;
    f.screen.sheetOf(3)->setFrame(shrunk);
    f.screen.calls.clear();

    f.window.didRotate();
    EXPECT_EQ(f.screen.panesArea->frame().width(), 560);
    EXPECT_EQ(f.screen.document->frame().width(), 560);
    EXPECT_EQ(f.screen.sheetOf(3)->frame(), Rect(0, 212, 560, 300 - 212));
    EXPECT_EQ(f.screen.calls, ScreenWindowCallLog {});
}

// A window that only changed its width lays out again what a turn lays out, and leaves what
// a turn closes; the full-screen editor keeps its own layout.
TEST(ScreenWindowAlone, AResizedWindowLaysOutAgainWithoutATurn)
{
    struct Case {
        const char* name;
        bool pad;
        bool fullScreen;
        double widthAfter;
        ScreenWindowCallLog heard;
    };
    const Case cases[] = {
        { "tablet", true, false, 768, { "windowRecentreAvatar", "windowResizeTextEditor", "windowResizeWebViews" } },
        { "tablet, full-screen editor", true, true, 768, { "windowRecentreAvatar" } },
        { "phone", false, false, 400, { "windowRecentreAvatar", "windowResizeTextEditor", "windowResizeWebViews" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AloneScreenWindow f(c.pad);
        f.screen.editorFullScreen = c.fullScreen;
        const Rect main = f.screen.main->frame();
        f.screen.main->setFrame(Rect(main.origin.x, main.origin.y, 400, main.height()));

        f.window.screenResized();
        EXPECT_EQ(f.screen.calls, c.heard);
        EXPECT_EQ(f.screen.document->frame().width(), c.widthAfter);
        EXPECT_EQ(f.screen.sheetOf(3)->frame().width(), c.widthAfter);
    }
}

TEST(ScreenWindowAlone, TheKeyboardComingUpMakesRoomForTheDocumentsTextOnly)
{
    const ScreenWindowCallLog fullScreen { "windowSetTypingInField true", "windowHideLauncherIfVisible" };
    struct Case {
        const char* name;
        bool pad;
        bool landscape;
        bool editingMail;
        bool documentTyping;
        bool editorFullScreen;
        bool keyBarInDocument;
        ScreenWindowCallLog heard;
        Rect keyBarAfter;
        double textHeightAfter;
    };
    // The document's text ends at 400, its bar starts at 74.
    const Case cases[] = {
        { "a mail composer's keyboard", true, false, true, true, false, false, {}, Rect(0, 900, 768, 44), 326 },
        { "another field's keyboard", true, false, false, false, false, false, {}, Rect(0, 900, 768, 44), 326 },
        { "tablet upright", true, false, false, true, false, false, kWindowKeyboardMakesRoom, Rect(0, 673, 768, 44), 326 },
        { "tablet turned", true, true, false, true, false, false, kWindowKeyboardMakesRoom, Rect(0, 330, 768, 44), 326 },
        { "the key bar over the end of the document's text", true, false, false, true, false, true, kWindowKeyboardMakesRoom,
            Rect(0, 356, 768, 44), 326 },
        { "phone: no key bar", false, false, false, true, false, false, kWindowKeyboardMakesRoom, Rect(0, 900, 768, 44), 326 },
        { "full-screen editor upright", true, false, false, true, true, false, fullScreen, Rect(0, 673, 768, 44), 571 },
        { "full-screen editor turned", true, true, false, true, true, false, fullScreen, Rect(0, 330, 768, 44), 229 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AloneScreenWindow f(c.pad, c.landscape ? InterfaceOrientation::LandscapeLeft : InterfaceOrientation::Portrait);
        f.screen.editingMail = c.editingMail;
        f.screen.editorFullScreen = c.editorFullScreen;
        if (c.keyBarInDocument)
            f.screen.document->addSubview(f.keyBar);
        if (c.documentTyping)
            ASSERT_TRUE(f.screen.documentText->becomeFirstResponder());

        f.window.keyboardWillShow();
        EXPECT_TRUE(f.window.isSoftKeyboardActived());
        EXPECT_EQ(f.screen.calls, c.heard);
        EXPECT_EQ(f.keyBar->frame(), c.keyBarAfter);
        EXPECT_EQ(f.screen.documentText->frame().height(), c.textHeightAfter);
    }
}

// Typing given as laid out moves nothing; the next keyboard lays out again.
TEST(ScreenWindowAlone, TypingGivenAsLaidOutLeavesTheLayout)
{
    AloneScreenWindow f;
    f.window.giveTypingAsLaidOut([&] {
        f.screen.documentText->becomeFirstResponder();
        f.window.keyboardWillShow();
    });
    EXPECT_EQ(f.screen.calls, ScreenWindowCallLog { "windowSetTypingInField true" });
    EXPECT_EQ(f.keyBar->frame().origin.y, 900);

    f.screen.calls.clear();
    f.window.keyboardWillShow();
    EXPECT_EQ(f.screen.calls, kWindowKeyboardMakesRoom);
    EXPECT_EQ(f.keyBar->frame().origin.y, 673);
}

TEST(ScreenWindowAlone, TheKeyboardGoingDownEndsTheTyping)
{
    struct Case {
        const char* name;
        bool documentTyping;
        ScreenWindowCallLog heard;
    };
    const Case cases[] = {
        { "from the document", true,
            { "windowSetTypingInField false", "windowResizeTextEditor", "windowKeyboardHidden", "windowResizeWebViews" } },
        { "from another field", false, { "windowSetTypingInField false", "windowKeyboardHidden", "windowResizeWebViews" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AloneScreenWindow f;
        if (c.documentTyping)
            ASSERT_TRUE(f.screen.documentText->becomeFirstResponder());
        f.window.keyboardWillShow();
        f.screen.calls.clear();

        f.window.keyboardWillHide();
        EXPECT_FALSE(f.window.isSoftKeyboardActived());
        EXPECT_EQ(f.screen.calls, c.heard);
        EXPECT_EQ(f.hideKeyboardButton->isHidden(), c.documentTyping);
    }
}

// The curtain closes what it covers; the touch goes on unless it ends there. Parts that
// handle their own touches, or that take every touch now, keep the touch.
TEST(ScreenWindowAlone, ATouchDownGoesOnOnlyWhereNothingElseTakesIt)
{
    struct Case {
        const char* name;
        std::shared_ptr<View> FakeScreenWindowRoles::*touched;
        bool curtainLetsTouchOn;
        bool takenElsewhere;
        ScreenWindowCallLog heard;
    };
    ScreenWindowCallLog curtainThenOn { "windowCurtainTouched" };
    curtainThenOn.insert(curtainThenOn.end(), kWindowPageTouchGoesOn.begin(), kWindowPageTouchGoesOn.end());
    const Case cases[] = {
        { "the curtain closes what it covers", &FakeScreenWindowRoles::curtain, true, false, curtainThenOn },
        { "the curtain ends the touch", &FakeScreenWindowRoles::curtain, false, false, { "windowCurtainTouched" } },
        { "the launcher's toolbar", &FakeScreenWindowRoles::launcherToolbar, true, false, {} },
        { "the URL bar", &FakeScreenWindowRoles::URLToolbar, true, false, {} },
        { "a part takes every touch", &FakeScreenWindowRoles::panesArea, true, true, {} },
        { "the panes", &FakeScreenWindowRoles::panesArea, true, false, kWindowPageTouchGoesOn },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AloneScreenWindow f;
        f.screen.curtainLetsTouchOn = c.curtainLetsTouchOn;
        f.screen.touchesTakenElsewhere = c.takenElsewhere;
        f.began(f.screen.touchOn(f.screen.*c.touched, { 100, 500 }));
        EXPECT_EQ(f.screen.calls, c.heard);
    }

    AloneScreenWindow f;
    f.began(f.screen.touchOn(f.screen.documentText, { 100, 300 }));
    EXPECT_EQ(f.screen.calls, ScreenWindowCallLog {}) << "the document's text handles its own touches";
}

// Points are the main view's, under the status bar.
TEST(ScreenWindowAlone, EachTapCountReachesItsOperationWhereItFalls)
{
    struct Case {
        const char* name;
        WindowSpot spot;
        int taps;
        ScreenWindowCallLog heard;
    };
    using enum WindowSpot;
    const Case cases[] = {
        { "a tap on a page", Page, 1, kWindowPageTouchGoesOn },
        { "a tap on the document's bar is only noted", DocumentBar, 1,
            { "windowNoteTouchDown 100,20", "windowNoteDocumentToolbarTouched true", "windowCancelPendingResize" } },
        { "a tap on the avatar", Avatar, 1,
            { "windowNoteTouchDown 350,650", "windowNoteDocumentToolbarTouched false", "windowAvatarTapped" } },
        { "a double tap on a page taps it again", Page, 2, kWindowPageTouchGoesOn },
        { "a double tap on pane 2's toolbar shows the pane", PaneTwoToolbar, 2,
            { "windowNoteTouchDown 100,930", "windowNoteDocumentToolbarTouched false", "windowCancelPendingResize",
                "windowShowSelectedTab 2", "windowTwoTapsSoon" } },
        { "a double tap beside pane 2's toolbar taps its bar", PaneTwoBarBackground, 2,
            { "windowNoteTouchDown 600,930", "windowNoteDocumentToolbarTouched false", "windowCancelPendingResize",
                "windowDispatchFirstTouch 600,930" } },
        { "a double tap on the document's bar", DocumentBar, 2,
            { "windowNoteTouchDown 100,20", "windowNoteDocumentToolbarTouched true", "windowCancelPendingResize", "windowTwoTapsSoon" } },
        { "a double tap on the document's title", DocumentTitle, 2,
            { "windowNoteTouchDown 100,60", "windowNoteDocumentToolbarTouched false", "windowCancelPendingResize", "windowTwoTapsSoon" } },
        { "a double tap on the avatar", Avatar, 2,
            { "windowNoteTouchDown 350,650", "windowNoteDocumentToolbarTouched false", "windowCancelPendingResize", "windowTwoTapsSoon" } },
        { "a triple tap on a page", Page, 3, kWindowPageTouchGoesOn },
        { "a triple tap on the document's bar", DocumentBar, 3,
            { "windowNoteTouchDown 100,20", "windowNoteDocumentToolbarTouched true", "windowCancelPendingResize" } },
        { "four taps", Page, 4, { "windowNoteTouchDown 100,500", "windowNoteDocumentToolbarTouched false" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AloneScreenWindow f;
        f.began(f.touchAt(c.spot, c.taps));
        EXPECT_EQ(f.screen.calls, c.heard);
    }
}

// The sketch lies under the document's bar: its points are its own, 44 above the main
// view's.
TEST(ScreenWindowAlone, TheSketchDrawsAStrokeAndADot)
{
    AloneScreenWindow f;
    f.screen.sketching = true;
    auto stroke = f.screen.touchOn(f.screen.panesArea, { 100, 500 });
    f.began(stroke);
    stroke->update(TouchPhase::Moved, f.screen.main->convertPointToView(Point(150, 520), nullptr), 0.1);
    f.moved(stroke);
    f.ended(stroke);
    EXPECT_EQ(f.screen.calls,
        (ScreenWindowCallLog { "windowNoteTouchDown 100,500", "windowSketchBegan 100,456", "windowSketchMoved 150,476",
            "windowReleaseAvatar", "windowSketchEnded" }));

    f.screen.calls.clear();
    auto dot = f.screen.touchOn(f.screen.panesArea, { 200, 600 });
    f.began(dot);
    f.ended(dot);
    EXPECT_EQ(f.screen.calls,
        (ScreenWindowCallLog { "windowNoteTouchDown 200,600", "windowSketchBegan 200,556", "windowReleaseAvatar", "windowSketchEnded" }));
}

// A pane's bar (its toolbar or the bar's background) drags the panes even while the sketch
// is on; the shown avatar is carried; anything else draws while the sketch is on.
TEST(ScreenWindowAlone, AMovingFingerDragsThePanesByTheirBarsCarriesTheAvatarOrDraws)
{
    using enum WindowSpot;
    const WindowFingerCase cases[] = {
        { "pane 2's toolbar", PaneTwoToolbar, false, { "windowCancelPendingResize and halo", "windowDragPanes 100,930" } },
        { "pane 2's bar beside its toolbar", PaneTwoBarBackground, false,
            { "windowCancelPendingResize and halo", "windowDragPanes 600,930" } },
        { "a pane's bar while sketching", PaneTwoToolbar, true, { "windowCancelPendingResize and halo", "windowDragPanes 100,930" } },
        { "the avatar", Avatar, false, { "windowDragAvatar 350,650" } },
        { "the avatar while sketching", Avatar, true, { "windowDragAvatar 350,650" } },
        { "a page while sketching", Page, true, { "windowSketchMoved 100,456" } },
        { "a page", Page, false, {} },
        { "the document's bar", DocumentBar, false, {} },
    };
    expectEachFinger(cases, &AloneScreenWindow::moved);

    AloneScreenWindow hidden;
    hidden.screen.avatarShown = false;
    hidden.moved(hidden.touchAt(Avatar));
    EXPECT_EQ(hidden.screen.calls, ScreenWindowCallLog {}) << "a hidden avatar is not carried";
}

// A lift always lets the avatar go; it ends the sketch's stroke only off the panes' bars
// and the avatar.
TEST(ScreenWindowAlone, ALiftLetsTheAvatarGoAndEndsTheStrokeOffTheBarsAndTheAvatar)
{
    using enum WindowSpot;
    const WindowFingerCase cases[] = {
        { "a page while sketching", Page, true, { "windowReleaseAvatar", "windowSketchEnded" } },
        { "a page", Page, false, { "windowReleaseAvatar" } },
        { "a pane's bar while sketching", PaneTwoBarBackground, true, { "windowReleaseAvatar" } },
        { "the avatar while sketching", Avatar, true, { "windowReleaseAvatar" } },
    };
    expectEachFinger(cases, &AloneScreenWindow::ended);
}
