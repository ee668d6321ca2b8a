#include "GuiTestSupport.h"
#include "XTestInput.h"

#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Image.h"
#include "platform/gtk/DesktopBackend.h"
#include "platform/gtk/SelectionMenuGtk.h"
#include "platform/gtk/WebViewWebKit.h"
#include "platform/gtk/WindowGtk.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform;
using platform::gtk::DesktopBackend;
using platform::gtk::WindowGtk;

namespace {

constexpr double kWait = 10;

// The pixel at a point of a captured picture, as 0xAARRGGBB.
std::uint32_t pixelAt(const Image& image, int x, int y)
{
    const auto& bitmap = *image.bitmap();
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, bitmap.argb32().data() + (std::size_t(y) * std::size_t(bitmap.width()) + std::size_t(x)) * 4, 4);
    return pixel;
}

// Records every touch phase a view receives, with its place in the window.
class TouchRecorder : public View {
public:
    using View::View;
    struct Seen {
        TouchPhase phase;
        Point location;
        int taps;
    };
    std::vector<Seen> seen;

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

class WindowGtkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        backend = std::make_unique<DesktopBackend>();
        window = std::make_shared<Window>(Rect(0, 0, 768, 1024));
        window->setBackgroundColor(Color::white());
    }

    WindowGtk& showAndWaitForFrame()
    {
        auto& shown = backend->show(window);
        EXPECT_TRUE(backend->runLoop().runUntil([&] { return shown.framesDrawn() > 0 && shown.x11Window() != 0; }, kWait));
        return shown;
    }

    void moveMouse(WindowGtk& shown, Point inWindow) { guitest::moveMouse(shown, inWindow); }
    void button(bool down) { guitest::mouseButton(down); }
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
    EXPECT_EQ(pixelAt(*picture, 60, 50), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(*picture, 5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(pixelAt(*picture, 220, 320), 0xFFFFFFFFu) << "hidden views are not drawn";

    // A change made on a turn of the run loop shows in the next frame.
    const auto frames = shown.framesDrawn();
    RunLoop::main()->post([&] {
        hidden->setHidden(false);
        red->removeFromSuperview();
    });
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return shown.framesDrawn() > frames; }, kWait));
    picture = shown.capture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(pixelAt(*picture, 220, 320), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(*picture, 60, 50), 0xFFFFFFFFu);
}

TEST_F(WindowGtkTest, MouseBecomesTouchesForTapsAndDrags)
{
    auto target = std::make_shared<Button>(Rect(40, 40, 160, 60));
    int pressed = 0;
    auto owner = std::make_shared<int>(0);
    target->addTarget(owner, "pressed:", [&](Control&) { ++pressed; }, ControlEventTouchUpInside);
    window->addSubview(target);
    auto recorder = std::make_shared<TouchRecorder>(Rect(0, 200, 400, 300));
    window->addSubview(recorder);
    auto& shown = showAndWaitForFrame();

    // A click on the button is a tap: its touch-up-inside action runs once.
    moveMouse(shown, { 100, 70 });
    button(true);
    button(false);
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return pressed > 0; }, kWait));
    EXPECT_EQ(pressed, 1);

    // A drag is one touch: began where the button went down, moved, ended where it came up.
    moveMouse(shown, { 50, 250 });
    button(true);
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return !recorder->seen.empty(); }, kWait));
    moveMouse(shown, { 150, 300 });
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return recorder->seen.size() >= 2; }, kWait));
    moveMouse(shown, { 250, 350 });
    button(false);
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return recorder->seen.back().phase == TouchPhase::Ended; }, kWait));
    const auto& seen = recorder->seen;
    EXPECT_EQ(seen.front().phase, TouchPhase::Began);
    EXPECT_EQ(seen.front().location.x, 50);
    EXPECT_EQ(seen.front().location.y, 250);
    EXPECT_EQ(seen.front().taps, 1);
    for (std::size_t i = 1; i + 1 < seen.size(); ++i)
        EXPECT_EQ(seen[i].phase, TouchPhase::Moved);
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
    moveMouse(shown, { 400, 600 });
    guitest::focusKeyboard(shown);

    for (const char* key : { "a", "b", "BackSpace", "Left", "c" })
        guitest::pressKey(key);
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return field->text() == "ca"; }, kWait)) << field->text();
    EXPECT_EQ(field->selectedRange(), (TextRange { 1, 0 }));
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
        return picture ? pixelAt(*picture, int(point.x), int(point.y)) : 0u;
    };
    EXPECT_TRUE(backend->runLoop().runUntil([&] { return pixel({ 250, 500 }) == 0xFF00FF00u; }, kWait));
    EXPECT_EQ(pixel({ 90, 500 }), 0xFFFFFFFFu) << "nothing outside the web view's frame";

    // Hiding an ancestor hides the engine's widget too.
    RunLoop::main()->post([&] { pane->setHidden(true); });
    EXPECT_TRUE(backend->runLoop().runUntil([&] { return pixel({ 250, 500 }) == 0xFFFFFFFFu; }, kWait));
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
        if (text)
            return text->selectedText();
        return page ? page->stringByEvaluatingJavaScriptFromString("window.getSelection().toString()") : std::string();
    }
    bool canPerformAction_withSender(const std::string& action, Responder*) override { return action == "say:" && !selection().empty(); }
    bool performAction(const std::string& action, Responder*) override
    {
        said = action == "say:" ? selection() : said;
        return true;
    }
};

struct SayItem {
    SayItem() { MenuController::shared().setMenuItems({ { "SAY", "say:" } }); }
    ~SayItem()
    {
        MenuController::shared().setMenuVisible(false);
        MenuController::shared().setMenuItems({});
    }
};
}

TEST_F(WindowGtkTest, ASecondaryClickOnSelectedTextShowsTheSelectionMenuAndReturnChoosesSay)
{
    SayItem item;
    auto sayer = std::make_shared<Sayer>(Rect(20, 20, 400, 200));
    window->addSubview(sayer);
    sayer->text = TextView::create(Rect(0, 0, 400, 200));
    sayer->addSubview(sayer->text);
    sayer->text->setText("hello world");
    sayer->text->setSelectedRange({ 6, 5 });
    auto& shown = showAndWaitForFrame();

    secondaryClick(shown, { 100, 60 });
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return !shown.selectionMenu().shownTitles().empty(); }, kWait));
    EXPECT_EQ(shown.selectionMenu().shownTitles(), std::vector<std::string> { "SAY" });
    EXPECT_TRUE(sayer->text->isFirstResponder()) << "the text view holding the selection takes the menu";

    guitest::pressKey("Return");
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return !sayer->said.empty(); }, kWait));
    EXPECT_EQ(sayer->said, "world");
    EXPECT_FALSE(MenuController::shared().isMenuVisible());
    EXPECT_TRUE(shown.selectionMenu().shownTitles().empty());

    // Without a selection there is nothing to offer and no menu.
    sayer->said.clear();
    sayer->text->setSelectedRange({ 0, 0 });
    secondaryClick(shown, { 100, 60 });
    backend->runLoop().runUntil([] { return false; }, 0.5);
    EXPECT_TRUE(shown.selectionMenu().shownTitles().empty());
    EXPECT_FALSE(MenuController::shared().isMenuVisible());
}

TEST_F(WindowGtkTest, APagesContextMenuOnASelectionCarriesSayAndClosingItHidesTheMenu)
{
    SayItem item;
    auto sayer = std::make_shared<Sayer>(Rect(100, 100, 400, 300));
    window->addSubview(sayer);
    sayer->page = WebView::create(Rect(0, 0, 400, 300));
    sayer->addSubview(sayer->page);
    sayer->page->loadHTMLString_baseURL("<html><body style='margin:0; font-size:40px'><p id='t'>spoken words</p></body></html>", std::nullopt);
    auto& shown = showAndWaitForFrame();
    ASSERT_TRUE(backend->runLoop().runUntil(
        [&] { return sayer->page->stringByEvaluatingJavaScriptFromString("document.getElementById('t') ? 'yes' : ''") == "yes"; }, kWait));
    sayer->page->stringByEvaluatingJavaScriptFromString(
        "var r = document.createRange(); r.selectNodeContents(document.getElementById('t'));"
        "getSelection().removeAllRanges(); getSelection().addRange(r); 'ok'");

    secondaryClick(shown, { 160, 160 });
    ASSERT_TRUE(backend->runLoop().runUntil([] { return MenuController::shared().isMenuVisible(); }, kWait));
    EXPECT_EQ(MenuController::shared().visibleActions(), std::vector<std::string> { "say:" });

    guitest::pressKey("Escape");
    EXPECT_TRUE(backend->runLoop().runUntil([] { return !MenuController::shared().isMenuVisible(); }, kWait));
    EXPECT_TRUE(sayer->said.empty()) << "closed without a choice";
}
