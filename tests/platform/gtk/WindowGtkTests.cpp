/*
 * Drives the GTK desktop backend's window on a real display. Each test builds a view tree in a
 * white 768 by 1024 Window, shows it through DesktopBackend, and waits on the backend's run loop
 * for a first drawn frame. It then sends mouse, wheel and key input through the guitest helpers
 * and checks either pixels captured from the window or the state of the views. Changes made after
 * showing are posted to the main run loop so they land on a later turn. Every check that depends
 * on the display polls with runUntil, bounded by kWindowWait, rather than sleeping. Shared
 * singletons carry state between tests: the rotation test resets Application and Device, and
 * SayItem clears the menu's items.
 */
#include "support/gui/GuiTestSupport.h"
#include "support/gui/XTestInput.h"

#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Image.h"
#include "platform/gtk/DesktopBackend.h"
#include "platform/gtk/PointerInput.h"
#include "platform/gtk/SelectionMenuGtk.h"
#include "platform/gtk/WebViewWebKit.h"
#include "platform/gtk/WindowGtk.h"
#include "platform/render/TextInputGeometry.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include "support/TestSupport.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace platform;
using platform::gtk::DesktopBackend;
using platform::gtk::WindowGtk;

namespace {

// Seconds that each run-loop wait may take before its check fails.
constexpr double kWindowWait = 10;

// The pixel at a point of a captured picture, as 0xAARRGGBB.
std::uint32_t windowPixelAt(const Image& image, int x, int y)
{
    // The caller must pass a point inside the picture, because nothing here checks the bounds.
    const auto& bitmap = *image.bitmap();
    std::uint32_t pixel = 0;
    // Reads the four bytes of the pixel at row-major index y times width plus x. For x 60 and y 50
    // in a 768-wide picture, the byte offset is (50 × 768 + 60) × 4 = 153840. memcpy copies the
    // word without relying on the buffer's alignment.
    std::memcpy(&pixel, bitmap.argb32().data() + (std::size_t(y) * std::size_t(bitmap.width()) + std::size_t(x)) * 4, 4);
    return pixel;
}

// Records every touch phase a view receives, with its place in the window.
class TouchRecorder : public View {
public:
    using View::View;
    // One entry per touch per callback, so a callback with two touches adds two entries.
    struct Seen {
        TouchPhase phase;
        // In window coordinates, because locationInView is given nullptr.
        Point location;
        int taps;
    };
    std::vector<Seen> seen;

    // All four phases go through record, so seen keeps the order in which the callbacks arrived.
    void touchesBegan(const TouchSet& touches, const Event&) override { record(touches); }
    void touchesMoved(const TouchSet& touches, const Event&) override { record(touches); }
    void touchesEnded(const TouchSet& touches, const Event&) override { record(touches); }
    void touchesCancelled(const TouchSet& touches, const Event&) override { record(touches); }

private:
    void record(const TouchSet& touches)
    {
        for (const auto& touch : touches)
            seen.push_back({ touch->phase(), touch->locationInView(nullptr), touch->tapCount() });
    }
};

// Every test gets a fresh backend and a fresh window, so no view or shown window outlives its
// test.
class WindowGtkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checked before anything touches the toolkit, so the backend and window are created only
        // with a display at hand.
        REQUIRE_DISPLAY();
        backend = std::make_unique<DesktopBackend>();
        // The portrait size, which is also what the rotation test expects the bounds to return to.
        window = std::make_shared<Window>(Rect(0, 0, 768, 1024));
        window->setBackgroundColor(Color::white());
    }

    // Input helpers and capture need both a drawn frame and a nonzero X11 window id. EXPECT rather
    // than ASSERT means a timeout is reported, and the caller still gets the shown window.
    WindowGtk& showAndWaitForFrame()
    {
        auto& shown = backend->show(window);
        EXPECT_TRUE(backend->runLoop().runUntil([&] { return shown.framesDrawn() > 0 && shown.x11Window() != 0; }, kWindowWait));
        return shown;
    }

    void moveMouse(WindowGtk& shown, Point inWindow) { guitest::moveMouse(shown, inWindow); }
    void button(bool down) { guitest::mouseButton(down); }
    // Button 3 is the secondary button in X11 numbering. It is pressed and released at once, with
    // no wait between.
    void secondaryClick(WindowGtk& shown, Point inWindow)
    {
        moveMouse(shown, inWindow);
        guitest::mouseButton(true, 3);
        guitest::mouseButton(false, 3);
    }

    std::unique_ptr<DesktopBackend> backend;
    std::shared_ptr<Window> window;
};

}

TEST_F(WindowGtkTest, PaintsTheViewTreeAndFollowsChanges)
{
    auto red = View::create(Rect(20, 30, 100, 50));
    red->setBackgroundColor(Color::rgb(1, 0, 0));
    window->addSubview(red);
    auto hidden = View::create(Rect(200, 300, 40, 40));
    hidden->setBackgroundColor(Color::rgb(0, 0, 1));
    hidden->setHidden(true);
    window->addSubview(hidden);

    auto& shown = showAndWaitForFrame();
    auto picture = shown.capture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 768);
    EXPECT_EQ(picture->pixelHeight(), 1024);
    // (60, 50) lies inside the red frame, which covers x 20 to 120 and y 30 to 80. (5, 5) lies
    // outside every view.
    EXPECT_EQ(windowPixelAt(*picture, 60, 50), 0xFFFF0000u);
    EXPECT_EQ(windowPixelAt(*picture, 5, 5), 0xFFFFFFFFu);
    // (220, 320) lies inside the hidden view's frame, which covers x 200 to 240 and y 300 to 340.
    EXPECT_EQ(windowPixelAt(*picture, 220, 320), 0xFFFFFFFFu) << "hidden views are not drawn";

    // A change made on a turn of the run loop shows in the next frame.
    const auto frames = shown.framesDrawn();
    // The frame count is taken first, so the wait below is met only by a frame drawn after these
    // posted changes.
    RunLoop::main()->post([&] {
        hidden->setHidden(false);
        red->removeFromSuperview();
    });
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return shown.framesDrawn() > frames; }, kWindowWait));
    picture = shown.capture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(windowPixelAt(*picture, 220, 320), 0xFF0000FFu);
    EXPECT_EQ(windowPixelAt(*picture, 60, 50), 0xFFFFFFFFu);
}

TEST_F(WindowGtkTest, MouseBecomesTouchesForTapsAndDrags)
{
    auto target = std::make_shared<Button>(Rect(40, 40, 160, 60));
    int pressed = 0;
    // Given to addTarget as the action's owner and kept alive for the whole test.
    auto owner = std::make_shared<int>(0);
    target->addTarget(
        owner, "pressed:", [&](Control&) { ++pressed; }, ControlEventTouchUpInside);
    window->addSubview(target);
    auto recorder = std::make_shared<TouchRecorder>(Rect(0, 200, 400, 300));
    window->addSubview(recorder);
    auto& shown = showAndWaitForFrame();

    // A click on the button is a tap: its touch-up-inside action runs once.
    moveMouse(shown, { 100, 70 });
    button(true);
    button(false);
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return pressed > 0; }, kWindowWait));
    EXPECT_EQ(pressed, 1);

    // A drag is one touch: began where the button went down, moved, ended where it came up.
    moveMouse(shown, { 50, 250 });
    button(true);
    // Each step waits for the recorder, so each phase is seen before the next input is sent.
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return !recorder->seen.empty(); }, kWindowWait));
    moveMouse(shown, { 150, 300 });
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return recorder->seen.size() >= 2; }, kWindowWait));
    moveMouse(shown, { 250, 350 });
    button(false);
    // back() is safe here because the previous wait guarantees at least two entries.
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return recorder->seen.back().phase == TouchPhase::Ended; }, kWindowWait));
    const auto& seen = recorder->seen;
    EXPECT_EQ(seen.front().phase, TouchPhase::Began);
    EXPECT_EQ(seen.front().location.x, 50);
    EXPECT_EQ(seen.front().location.y, 250);
    EXPECT_EQ(seen.front().taps, 1);
    // Only the entries between the first and the last are checked, so any number of moves passes.
    for (std::size_t i = 1; i + 1 < seen.size(); ++i)
        EXPECT_EQ(seen[i].phase, TouchPhase::Moved);
    // At least began, one moved and ended.
    EXPECT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.back().location.x, 250);
    EXPECT_EQ(seen.back().location.y, 350);
    EXPECT_EQ(pressed, 1) << "the drag elsewhere pressed nothing";
}

TEST_F(WindowGtkTest, KeysEditTheFirstResponder)
{
    auto field = TextField::create(Rect(20, 20, 300, 40));
    window->addSubview(field);
    auto& shown = showAndWaitForFrame();
    ASSERT_TRUE(field->becomeFirstResponder());
    // Puts the pointer inside the window, away from the field, before the keyboard is focused.
    moveMouse(shown, { 400, 600 });
    guitest::focusKeyboard(shown);

    // a and b give "ab". BackSpace leaves "a". Left moves the caret to offset 0. c inserts there,
    // giving "ca" with the caret at 1.
    for (const char* key : { "a", "b", "BackSpace", "Left", "c" })
        guitest::pressKey(key);
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return field->text() == "ca"; }, kWindowWait)) << field->text();
    EXPECT_EQ(field->selectedRange(), (TextRange { 1, 0 }));
}

// A command held down (push-to-talk's F8): the key's repeats start nothing more, and its
// coming up, whatever else is typed meanwhile, ends it once.
TEST_F(WindowGtkTest, AKeyCommandHeldDownEndsWhenItsKeyComesUp)
{
    auto field = TextField::create(Rect(20, 20, 300, 40));
    window->addSubview(field);
    int started = 0;
    int ended = 0;
    // The command has a start action, no second handler, and an end action. Only the start and end
    // actions are counted.
    setKeyCommands(window, { KeyCommand { "F8", KeyModifierNone, [&] { ++started; }, nullptr, [&] { ++ended; } } });
    auto& shown = showAndWaitForFrame();
    ASSERT_TRUE(field->becomeFirstResponder());
    moveMouse(shown, { 400, 600 });
    guitest::focusKeyboard(shown);

    guitest::holdKey("F8", true);
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return started == 1; }, kWindowWait));
    // A second press without a release in between.
    guitest::holdKey("F8", true); // what the keyboard's repeat sends
    guitest::pressKey("a");
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return field->text() == "a"; }, kWindowWait)) << "typing goes on meanwhile";
    EXPECT_EQ(ended, 0);
    // Releasing F8 must run the end action once, even though "a" was typed while it was held.
    guitest::holdKey("F8", false);
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return ended == 1; }, kWindowWait));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(field->text(), "a") << "the held key typed nothing";
}

TEST_F(WindowGtkTest, WebViewsShowOverTheirFramesAndHideWithTheirViews)
{
    auto pane = View::create(Rect(100, 400, 300, 200));
    window->addSubview(pane);
    auto web = WebView::create(Rect(0, 0, 300, 200));
    ASSERT_TRUE(std::dynamic_pointer_cast<gtk::WebViewWebKit>(web));
    pane->addSubview(web);
    web->loadHTMLString_baseURL("<html><body style='margin:0; background:#00ff00'></body></html>", std::nullopt);
    auto& shown = showAndWaitForFrame();

    auto pixel = [&](Point point) {
        auto picture = shown.capture();
        return picture ? windowPixelAt(*picture, int(point.x), int(point.y)) : 0u;
    };
    // (250, 500) is inside the pane, which covers x 100 to 400 and y 400 to 600. (90, 500) is just
    // left of it.
    EXPECT_TRUE(backend->runLoop().runUntil([&] { return pixel({ 250, 500 }) == 0xFF00FF00u; }, kWindowWait));
    EXPECT_EQ(pixel({ 90, 500 }), 0xFFFFFFFFu) << "nothing outside the web view's frame";

    // Hiding an ancestor hides the engine's widget too.
    RunLoop::main()->post([&] { pane->setHidden(true); });
    EXPECT_TRUE(backend->runLoop().runUntil([&] { return pixel({ 250, 500 }) == 0xFFFFFFFFu; }, kWindowWait));

    // A web view that goes away leaves the window, and one put in its place shows its page;
    // the toolkit is never handed the widget of a view that went away.
    const GLogLevelFlags fatalBefore = g_log_set_always_fatal(GLogLevelFlags(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
    for (const auto& [colour, expected] : { std::pair("#ff0000", 0xFFFF0000u), std::pair("#0000ff", 0xFF0000FFu) }) {
        // The colour is copied into an owned string for the posted block. expected is copied into
        // the wait's lambda.
        RunLoop::main()->post([&, colour = std::string(colour)] {
            // Unhides the pane first, so the new page is visible and its pixel can be waited for.
            pane->setHidden(false);
            web->removeFromSuperview();
            web = WebView::create(Rect(0, 0, 300, 200));
            pane->addSubview(web);
            web->loadHTMLString_baseURL("<html><body style='margin:0; background:" + colour + "'></body></html>", std::nullopt);
        });
        EXPECT_TRUE(backend->runLoop().runUntil(
            [&, expected = expected] {
                return pixel({ 250, 500 }) == expected;
            },
            kWindowWait))
            << colour;
    }
    g_log_set_always_fatal(fatalBefore);
}

namespace {

// Where the caret sits before the character at `offset`, in window points.
Point caretPoint(View& input, std::size_t offset)
{
    // input must be a TextField or a TextView: anything that is not a TextField is cast to
    // TextView. The current selection is saved here and put back after the caret is measured.
    const TextRange kept = std::dynamic_pointer_cast<TextField>(input.sharedAs<View>())
        ? std::static_pointer_cast<TextField>(input.sharedAs<View>())->selectedRange()
        : std::static_pointer_cast<TextView>(input.sharedAs<View>())->selectedRange();
    auto select = [&](TextRange range) {
        if (auto field = std::dynamic_pointer_cast<TextField>(input.sharedAs<View>()))
            field->setSelectedRange(range);
        else
            std::static_pointer_cast<TextView>(input.sharedAs<View>())->setSelectedRange(range);
    };
    // Collapses the selection at offset, so caretRect reports the caret before that character.
    select({ offset, 0 });
    const Rect caret = textinput::caretRect(input);
    select(kept);
    // Half a point in from the caret's left edge and at its vertical middle, converted to window
    // coordinates.
    return input.convertPointToView({ caret.minX() + 0.5, caret.midY() }, nullptr);
}

// Accepts every orientation and counts rotations and screen resizes, so tests can tell a turn from
// a plain resize.
class TurningController : public ViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }
    void didRotateFromInterfaceOrientation(InterfaceOrientation) override { ++turns; }
    void didResizeScreen() override { ++resizes; }
    int turns { 0 };
    int resizes { 0 };
};

}

// A view the tree puts above a web view is drawn over the page and takes the click there;
// the rest of the page stays the engine's.
TEST_F(WindowGtkTest, AViewAboveAPageCoversItAndTakesItsClicks)
{
    // The page covers x 100 to 500 and y 400 to 700. The button, added later, sits above it at x
    // 150 to 250 and y 450 to 550.
    auto web = WebView::create(Rect(100, 400, 400, 300));
    window->addSubview(web);
    // The page counts its mousedowns in a data attribute, so the test can read clicks back through
    // script.
    web->loadHTMLString_baseURL("<html><body style='margin:0; background:#00ff00'>"
                                "<script>document.addEventListener('mousedown', () => { document.documentElement.dataset.downs = "
                                "String(Number(document.documentElement.dataset.downs || 0) + 1); });</script>"
                                "</body></html>",
        std::nullopt);
    auto halo = std::make_shared<Button>(Rect(150, 450, 100, 100));
    halo->setBackgroundColor(Color::rgb(1, 0, 0));
    int pressed = 0;
    auto owner = std::make_shared<int>(0);
    halo->addTarget(
        owner, "pressed:", [&](Control&) { ++pressed; }, ControlEventTouchUpInside);
    window->addSubview(halo);
    auto& shown = showAndWaitForFrame();
    auto pixel = [&](Point point) {
        auto picture = shown.capture();
        return picture ? windowPixelAt(*picture, int(point.x), int(point.y)) : 0u;
    };
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return pixel({ 400, 600 }) == 0xFF00FF00u; }, kWindowWait));
    EXPECT_EQ(pixel({ 200, 500 }), 0xFFFF0000u) << "the button is drawn above the page";

    moveMouse(shown, { 200, 500 });
    guitest::click();
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return pressed > 0; }, kWindowWait));
    // '0' is the fallback when the attribute was never set, which means no mousedown reached the
    // page.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.documentElement.dataset.downs || '0'"), "0") << "the page saw nothing";

    moveMouse(shown, { 400, 600 });
    guitest::click();
    EXPECT_TRUE(backend->runLoop().runUntil(
        [&] { return web->stringByEvaluatingJavaScriptFromString("document.documentElement.dataset.downs || '0'") == "1"; }, kWindowWait));
    EXPECT_EQ(pressed, 1);

    // Moved away, the button uncovers the page.
    RunLoop::main()->post([&] { halo->setFrame(Rect(10, 10, 50, 50)); });
    EXPECT_TRUE(backend->runLoop().runUntil([&] { return pixel({ 200, 500 }) == 0xFF00FF00u; }, kWindowWait));
}

// The screen is scaled to any window size and widens to a window wider than its shape; a
// window wider than tall turns the interface to landscape and a taller one back to
// portrait, and clicks land where the tree says.
TEST_F(WindowGtkTest, TheScreenFitsAnyWindowSizeAndTurnsWithItsShape)
{
    auto controller = std::make_shared<TurningController>();
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    auto corner = std::make_shared<Button>(Rect(0, 0, 80, 80));
    // Flexible left and top margins keep the button at the same distance from the right and bottom
    // edges as the bounds change.
    corner->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleTopMargin);
    int pressed = 0;
    auto owner = std::make_shared<int>(0);
    corner->addTarget(
        owner, "pressed:", [&](Control&) { ++pressed; }, ControlEventTouchUpInside);
    auto& shown = showAndWaitForFrame();

    // 1200 by 800 is wider than tall, so the interface turns to landscape. The short side stays
    // 768 points at scale 800/768, which gives a width of 1200 × 768 / 800 = 1152.
    shown.resize(1200, 800);
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return isLandscape(Device::current().orientation()); }, kWindowWait));
    EXPECT_EQ(window->bounds().size, (Size { 1152, 768 }));
    EXPECT_EQ(controller->view()->frame(), Rect(0, 0, 1152, 768));
    EXPECT_EQ(controller->turns, 1);
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return std::abs(shown.contentScale() - 800.0 / 768) < 1e-6; }, kWindowWait));
    RunLoop::main()->post([&] {
        // The bottom-right corner of 1152 by 768 bounds: 1152 − 80 and 768 − 80. The click below
        // is at its centre, 1072 + 40 and 688 + 40.
        corner->setFrame(Rect(1072, 688, 80, 80));
        controller->view()->addSubview(corner);
    });
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return corner->window() != nullptr; }, kWindowWait));
    moveMouse(shown, { 1112, 728 });
    guitest::click();
    EXPECT_TRUE(backend->runLoop().runUntil([&] { return pressed == 1; }, kWindowWait)) << "a click in the scaled corner";
    // The screen shows at its new scale once GTK has laid the window out again.
    std::shared_ptr<Image> picture;
    EXPECT_TRUE(backend->runLoop().runUntil(
        [&] {
            picture = shown.capture();
            // One pixel of slack allows for rounding in the scaled size.
            return picture && std::abs(picture->pixelWidth() - 1200) <= 1 && std::abs(picture->pixelHeight() - 800) <= 1;
        },
        kWindowWait));

    // Only wider, the screen widens without a turn.
    const int resizesBefore = controller->resizes;
    // At the same height, 1500 × 768 / 800 = 1440 points wide, still landscape, so only a resize
    // is counted.
    shown.resize(1500, 800);
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return window->bounds().size == Size { 1440, 768 }; }, kWindowWait));
    EXPECT_EQ(controller->view()->frame(), Rect(0, 0, 1440, 768));
    EXPECT_EQ(controller->turns, 1) << "a wider window is no turn";
    EXPECT_GT(controller->resizes, resizesBefore);

    // Taller than wide gives portrait at scale 600/768. The bounds return to 768 by 1024, whose
    // scaled height of 800 fits within 900.
    shown.resize(600, 900);
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return isPortrait(Device::current().orientation()); }, kWindowWait));
    EXPECT_EQ(window->bounds().size, (Size { 768, 1024 }));
    EXPECT_TRUE(backend->runLoop().runUntil([&] { return std::abs(shown.contentScale() - 600.0 / 768) < 1e-6; }, kWindowWait));
    EXPECT_EQ(controller->turns, 2);
    // Puts the shared application and device back, so this test's orientation does not carry into
    // later tests.
    Application::shared().reset();
    Device::current().reset();
}

// Text comes through the input method: a compose sequence and a dead key each type one
// character.
TEST_F(WindowGtkTest, ComposeSequencesAndDeadKeysTypeOneCharacter)
{
    auto field = TextField::create(Rect(20, 20, 300, 40));
    window->addSubview(field);
    auto& shown = showAndWaitForFrame();
    ASSERT_TRUE(field->becomeFirstResponder());
    guitest::focusKeyboard(shown);
    // A compose sequence and a dead-key pair should each yield one accented character, and a plain
    // key serves as a control.
    const std::pair<std::vector<const char*>, const char*> cases[] = {
        { { "Multi_key", "apostrophe", "e" }, "\u00e9" },
        { { "dead_grave", "a" }, "\u00e0" },
        { { "x" }, "x" },
    };
    for (const auto& [keys, typed] : cases) {
        // Clearing on a run-loop turn and waiting for the empty text keeps one case's text from
        // satisfying the next case.
        RunLoop::main()->post([&] { field->setText(""); });
        ASSERT_TRUE(backend->runLoop().runUntil([&] { return field->text().empty(); }, kWindowWait));
        for (const char* key : keys)
            guitest::pressKey(key);
        EXPECT_TRUE(backend->runLoop().runUntil([&] { return field->text() == typed; }, kWindowWait))
            << typed << " came as " << field->text();
    }
}

// The mouse selects in text inputs (a drag, a double click for a word), and the editing
// keys with Control reach the first responder.
TEST_F(WindowGtkTest, TheMouseSelectsTextAndEditKeysReachTheResponder)
{
    auto field = TextField::create(Rect(20, 20, 400, 40));
    field->setText("hello world");
    window->addSubview(field);
    auto notes = TextView::create(Rect(20, 100, 400, 200));
    window->addSubview(notes);
    auto& shown = showAndWaitForFrame();
    guitest::focusKeyboard(shown);

    // Press at offset 0, move through offset 2 to offset 5, then release. That selects "hello" as
    // location 0, length 5.
    moveMouse(shown, caretPoint(*field, 0));
    guitest::mouseButton(true);
    moveMouse(shown, caretPoint(*field, 2));
    moveMouse(shown, caretPoint(*field, 5));
    guitest::mouseButton(false);
    ASSERT_TRUE(backend->runLoop().runUntil(
        [&] {
            return field->isFirstResponder() && field->selectedRange() == TextRange { 0, 5 };
        },
        kWindowWait))
        << field->selectedRange().location << "+" << field->selectedRange().length;

    guitest::pressKeys({ "Control_L", "c" });
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return Pasteboard::general().string() == "hello"; }, kWindowWait));
    // End puts the caret after "hello world", so pasting appends the copied "hello".
    guitest::pressKey("End");
    guitest::pressKeys({ "Control_L", "v" });
    EXPECT_TRUE(backend->runLoop().runUntil([&] { return field->text() == "hello worldhello"; }, kWindowWait)) << field->text();

    // A double click takes the word.
    moveMouse(shown, caretPoint(*field, 8));
    guitest::click();
    guitest::click();
    EXPECT_TRUE(backend->runLoop().runUntil(
        [&] {
            return field->selectedRange() == TextRange { 6, 10 };
        },
        kWindowWait))
        << field->selectedRange().location << "+" << field->selectedRange().length;

    // Typing in the text view, then undoing it.
    moveMouse(shown, { 200, 200 });
    guitest::click();
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return notes->isFirstResponder(); }, kWindowWait));
    // Return types a newline. One Control+Z undoes all of the typing, and Control+Shift+Z brings
    // it back.
    for (const char* key : { "a", "b", "Return", "c" })
        guitest::pressKey(key);
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return notes->text() == "ab\nc"; }, kWindowWait)) << notes->text();
    guitest::pressKeys({ "Control_L", "z" });
    EXPECT_TRUE(backend->runLoop().runUntil([&] { return notes->text().empty(); }, kWindowWait)) << notes->text();
    guitest::pressKeys({ "Control_L", "Shift_L", "z" });
    EXPECT_TRUE(backend->runLoop().runUntil([&] { return notes->text() == "ab\nc"; }, kWindowWait)) << notes->text();
}

// The wheel scrolls the scroll view under the pointer; a row that only scrolls sideways
// takes the wheel sideways.
TEST_F(WindowGtkTest, TheWheelScrollsTheScrollViewUnderThePointer)
{
    // The column has extra content only vertically, and the row only horizontally.
    auto column = std::make_shared<ScrollView>(Rect(0, 0, 300, 300));
    column->setContentSize({ 300, 1000 });
    window->addSubview(column);
    auto row = std::make_shared<ScrollView>(Rect(0, 400, 300, 100));
    row->setContentSize({ 1000, 100 });
    window->addSubview(row);
    auto& shown = showAndWaitForFrame();

    moveMouse(shown, { 150, 150 });
    // Two steps down move the column by two wheel steps.
    guitest::scrollWheel(2);
    EXPECT_TRUE(backend->runLoop().runUntil([&] { return column->contentOffset().y == 2 * gtk::PointerInput::kWheelStep; }, kWindowWait))
        << column->contentOffset().y;
    // Five steps up would go below zero, so the offset stops at 0.
    guitest::scrollWheel(-5);
    EXPECT_TRUE(backend->runLoop().runUntil([&] { return column->contentOffset().y == 0; }, kWindowWait)) << "not past the top";

    moveMouse(shown, { 150, 450 });
    // A vertical wheel step over the row moves it sideways. Its vertical offset stays 0.
    guitest::scrollWheel(1);
    EXPECT_TRUE(backend->runLoop().runUntil([&] { return row->contentOffset().x == gtk::PointerInput::kWheelStep; }, kWindowWait))
        << row->contentOffset().x;
    EXPECT_EQ(row->contentOffset().y, 0);
}

namespace {
// Offers "SAY" for the text selected in its text view or its page, and says it.
class Sayer : public View {
public:
    using View::View;
    std::shared_ptr<TextView> text;
    std::shared_ptr<WebView> page;
    std::string said;

    std::string selection() const
    {
        // The text view's selection wins. Otherwise the page's selection is read through script,
        // and with neither the result is empty.
        if (text)
            return text->selectedText();
        return page ? page->stringByEvaluatingJavaScriptFromString("window.getSelection().toString()") : std::string();
    }
    // Offers only "say:", and only while something is selected.
    bool canPerformAction_withSender(const std::string& action, Responder*) override { return action == "say:" && !selection().empty(); }
    bool performAction(const std::string& action, Responder*) override
    {
        // Records the selection for "say:" and keeps the previous value for other actions, yet
        // reports every action as performed.
        said = action == "say:" ? selection() : said;
        return true;
    }
};

// Installs the SAY item while in scope. Destruction hides the menu and clears the items, even when
// a test stops early.
struct SayItem {
    SayItem() { MenuController::shared().setMenuItems({ { "SAY", "say:" } }); }
    ~SayItem()
    {
        MenuController::shared().setMenuVisible(false);
        MenuController::shared().setMenuItems({});
    }
};
}

// The menu lists the text view's own edit actions for the selection, then the added items.
TEST_F(WindowGtkTest, ASecondaryClickOnSelectedTextShowsTheSelectionMenuAndSayIsChosenFromIt)
{
    SayItem item;
    auto sayer = std::make_shared<Sayer>(Rect(20, 20, 400, 200));
    window->addSubview(sayer);
    sayer->text = TextView::create(Rect(0, 0, 400, 200));
    sayer->addSubview(sayer->text);
    sayer->text->setText("hello world");
    // Location 6, length 5: "world".
    sayer->text->setSelectedRange({ 6, 5 });
    auto& shown = showAndWaitForFrame();

    // (100, 60) lies inside the text view, which the Sayer places at x 20 to 420 and y 20 to 220
    // in the window.
    secondaryClick(shown, { 100, 60 });
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return !shown.selectionMenu().shownTitles().empty(); }, kWindowWait));
    auto titles = shown.selectionMenu().shownTitles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Copy"), titles.end()) << "the edit actions are offered";
    EXPECT_EQ(titles.back(), "SAY") << "the added item follows them";
    EXPECT_TRUE(sayer->text->isFirstResponder()) << "the text view holding the selection takes the menu";

    // Choosing SAY reaches Sayer::performAction, which reads the text view's selection.
    ASSERT_TRUE(shown.selectionMenu().choose("SAY"));
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return !sayer->said.empty(); }, kWindowWait));
    EXPECT_EQ(sayer->said, "world");
    EXPECT_FALSE(MenuController::shared().isMenuVisible());
    EXPECT_TRUE(shown.selectionMenu().shownTitles().empty());

    // Without a selection there is nothing to say: the menu, if any, has no SAY.
    sayer->said.clear();
    sayer->text->setSelectedRange({ 0, 0 });
    secondaryClick(shown, { 100, 60 });
    // Nothing should appear, so there is no condition to wait for: half a second shows it.
    backend->runLoop().runUntil([] { return false; }, 0.5);
    titles = shown.selectionMenu().shownTitles();
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "SAY"), titles.end());
    EXPECT_TRUE(sayer->said.empty());
    // A menu left open would hold the pointer for the next window on this display.
    guitest::pressKey("Escape");
    EXPECT_TRUE(backend->runLoop().runUntil([&] { return shown.selectionMenu().shownTitles().empty(); }, kWindowWait));
}

// A secondary click on selected words of a page brings the engine's context menu with SAY
// among its entries; closing it without a choice hides the menu.
TEST_F(WindowGtkTest, APagesContextMenuOnASelectionCarriesSayAndClosingItHidesTheMenu)
{
    SayItem item;
    auto sayer = std::make_shared<Sayer>(Rect(100, 100, 400, 300));
    window->addSubview(sayer);
    sayer->page = WebView::create(Rect(0, 0, 400, 300));
    sayer->addSubview(sayer->page);
    sayer->page->loadHTMLString_baseURL(
        "<html><body style='margin:0; font-size:40px'><p id='t'>spoken words</p></body></html>", std::nullopt);
    auto& shown = showAndWaitForFrame();
    // Waits until the paragraph exists, so the selection below has a node to select.
    ASSERT_TRUE(backend->runLoop().runUntil(
        [&] { return sayer->page->stringByEvaluatingJavaScriptFromString("document.getElementById('t') ? 'yes' : ''") == "yes"; },
        kWindowWait));
    // Selects the paragraph's contents with a Range. The trailing 'ok' gives the script a string
    // result.
    sayer->page->stringByEvaluatingJavaScriptFromString(
        "var r = document.createRange(); r.selectNodeContents(document.getElementById('t'));"
        "getSelection().removeAllRanges(); getSelection().addRange(r); 'ok'");
    // The middle of the selected words, in the window.
    const std::string centre = sayer->page->stringByEvaluatingJavaScriptFromString(
        "var b = document.getElementById('t').getBoundingClientRect(); (b.x + b.width / 2) + ' ' + (b.y + b.height / 2)");
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(centre.c_str(), "%lf %lf", &x, &y), 2) << centre;
    const Point words = sayer->page->convertPointToView({ x, y }, nullptr);
    // A person clicks on the words they see: the engine takes no input before it has drawn the page.
    ASSERT_TRUE(backend->runLoop().runUntil(
        [&] {
            auto picture = shown.capture();
            // Alpha is masked off, and any pixel that is not pure white counts as drawn text.
            return picture && (windowPixelAt(*picture, int(words.x), int(words.y)) & 0xFFFFFFu) != 0xFFFFFFu;
        },
        kWindowWait))
        << "the page shows its words";

    secondaryClick(shown, words);
    ASSERT_TRUE(backend->runLoop().runUntil([] { return MenuController::shared().isMenuVisible(); }, kWindowWait));
    // The engine's context menu is checked through the shared menu controller's actions, not
    // through the window's own selection menu.
    auto actions = MenuController::shared().visibleActions();
    EXPECT_NE(std::find(actions.begin(), actions.end(), "say:"), actions.end());

    guitest::pressKey("Escape");
    EXPECT_TRUE(backend->runLoop().runUntil([] { return !MenuController::shared().isMenuVisible(); }, kWindowWait));
    EXPECT_TRUE(sayer->said.empty()) << "closed without a choice";
}
