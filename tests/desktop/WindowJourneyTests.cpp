#include "DesktopJourney.h"

#include "mainscreen/HaloMenuButton.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToastNotificationButton.h"
#include "peers/OriginServer.h"
#include "platform/graphics/Image.h"
#include "platform/net/CookieJar.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "views/PVPopoverContainerView.h"
#include "views/PVPopoverController.h"

#include <gtk/gtk.h>

#include <cmath>

using namespace platform;
using journey::centreInWindow;

namespace {

constexpr std::uint32_t kPageGreen = 0xFF00FF00u;

// A green page that is one big link and counts the presses it receives.
std::string greenLinkPage()
{
    return "<html><body style='margin:0; background:#00ff00'>"
           "<a href='/elsewhere' style='display:block; height:3000px; color:#00ff00'>&nbsp;</a>"
           "<script>document.addEventListener('mousedown', () => { document.documentElement.dataset.downs = "
           "String(Number(document.documentElement.dataset.downs || 0) + 1); });</script>"
           "</body></html>";
}

std::size_t requestsFor(const peers::OriginServer& server, const std::string& path)
{
    std::size_t count = 0;
    for (const auto& request : server.requests())
        count += request.path() == path;
    return count;
}

class WindowJourney : public journey::DesktopJourney {
protected:
    // The part of a green page that shows (from its top down to where something of the
    // tree covers it); empty until the page has drawn.
    Rect greenPart(View& web)
    {
        auto picture = shown->capture();
        if (!picture)
            return {};
        const Rect part = web.convertRectToView(web.bounds(), nullptr).intersection(window->bounds());
        double bottom = part.minY() + 4;
        while (bottom < part.maxY() && shareNotOf(*picture, Rect(part.minX() + 20, bottom, part.width() - 40, 4), kPageGreen) == 0)
            bottom += 4;
        return bottom - part.minY() > 40 ? Rect(part.minX(), part.minY() + 4, part.width(), bottom - part.minY() - 4) : Rect();
    }

    Rect shownPageOf(View& web)
    {
        Rect shown;
        EXPECT_TRUE(waitFor([&] {
            shown = greenPart(web);
            return !shown.isEmpty();
        })) << "the page shows";
        return shown;
    }

    // Drags the pane's bar up, held at a point of the bar itself beside its buttons, through
    // each distance in turn as a person does, and lets go; false when the bar has no room.
    bool dragBarUp(const journey::Pane& pane, std::initializer_list<double> distances)
    {
        Point onBar;
        const auto toolBar = pane.toolBar();
        const Rect bar = toolBar->convertRectToView(toolBar->bounds(), nullptr);
        for (double x = bar.minX() + 4; x < bar.maxX() && onBar == Point(); x += 4) {
            auto hit = window->hitTest({ x, bar.midY() }, nullptr);
            if (hit == toolBar || hit == pane.barBackground())
                onBar = { x, bar.midY() };
        }
        if (onBar == Point())
            return false;
        const auto browserView = pane.browserView();
        const double paneTop = browserView->frame().minY();
        guitest::moveMouse(*shown, onBar);
        guitest::mouseButton(true);
        for (double up : distances) {
            guitest::moveMouse(*shown, { onBar.x, onBar.y - up });
            EXPECT_TRUE(waitFor([&] { return browserView->frame().minY() < paneTop - up + 30; }))
                << "the pane follows the pointer up by " << up << ": " << browserView->frame().minY();
        }
        guitest::mouseButton(false);
        return true;
    }

    void SetUp() override
    {
        journey::DesktopJourney::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        server = std::make_unique<peers::OriginServer>();
        server->route("/page", peers::Answer::text(greenLinkPage(), "text/html"));
        server->route("/elsewhere", peers::Answer::text("<html><body>elsewhere</body></html>", "text/html"));
    }

    std::unique_ptr<peers::OriginServer> server;
};

}

// Holding the mouse on a link opens the halo over the page: its buttons are drawn above
// the page and take the click (the copy-link command runs; the page is not clicked).
TEST_F(WindowJourney, AHaloOverAPageIsDrawnAboveItAndTakesTheClick)
{
    auto web = loadIntoCurrentPane(server->url("/page")).webView();
    const Rect shownPage = shownPageOf(*web);
    ASSERT_FALSE(shownPage.isEmpty());
    const Point centre { shownPage.midX(), shownPage.midY() };

    guitest::moveMouse(*shown, centre);
    guitest::mouseButton(true);
    ASSERT_TRUE(waitFor([&] { return isHaloOpen(); }, 15)) << "holding still opens the halo";
    guitest::mouseButton(false);

    std::shared_ptr<HaloMenuButton> copyLink;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& button : haloItems()) {
            const auto& item = button->menuItem();
            auto title = item ? item->find("title") : Dictionary::const_iterator();
            if (item && title != item->end() && title->second.isString() && title->second.asString() == "copyLinkKey"
                && button->alpha() > 0.9)
                copyLink = button;
        }
        return copyLink != nullptr;
    })) << "the link menu spreads";
    const Point at = centreInWindow(*copyLink);
    EXPECT_TRUE(waitFor([&] { return shareNotOf(Rect(at.x - 8, at.y - 8, 16, 16), kPageGreen) > 0.5; }))
        << "the button is drawn over the page";
    expectSoundLayout("the link halo");

    Pasteboard::general().setString("before");
    guitest::moveMouse(*shown, at);
    guitest::click();
    EXPECT_TRUE(waitFor([&] { return Pasteboard::general().string().value_or("").find("/elsewhere") != std::string::npos; }))
        << "the halo's copy-link command ran: " << Pasteboard::general().string().value_or("");
    pause(0.5); // a followed link would have reached the server by then: nothing to wait for
    EXPECT_EQ(requestsFor(*server, "/elsewhere"), 0u) << "neither the hold nor the halo's click followed the link";
    EXPECT_EQ(web->request()->url().absoluteString(), server->url("/page"));
    expectSoundLayout("the link copied from the halo");
}

// A pop-up and a popover shown over a page are drawn above it; the popover's surroundings
// take the click that closes it, and the page gets none.
TEST_F(WindowJourney, PopUpsAndPopoversShowAbovePages)
{
    // Pane 3, shown from the start, dragged up to where pop-ups come down from the top of
    // the screen.
    auto pane = loadIntoPane(3, server->url("/page"));
    auto web = pane.webView();
    ASSERT_TRUE(dragBarUp(pane, { 100.0, 200.0, 300.0 }));
    const Rect page = shownPageOf(*web);
    ASSERT_FALSE(page.isEmpty());

    RunLoop::main()->post([&] { showNotice("Tellora", "Shown over the page", 5.0); });
    ASSERT_TRUE(waitFor([&] { return !ToastManager::sharedManager().shownButtons().empty(); }));
    auto toast = ToastManager::sharedManager().shownButtons().front();
    const Rect toastArea = toast->convertRectToView(toast->bounds(), nullptr).intersection(page);
    ASSERT_FALSE(toastArea.isEmpty()) << "the pop-up lies over the page";
    EXPECT_TRUE(waitFor([&] { return shareNotOf(toastArea, kPageGreen) > 0.5; })) << "the pop-up is drawn above the page";

    auto content = std::make_shared<ViewController>();
    content->view()->setBackgroundColor(Color::white());
    auto popover = PVPopoverController::initWithContentViewController(content);
    popover->setPopoverContentSize({ 200, 150 });
    const Point centre { page.midX(), page.midY() };
    RunLoop::main()->post([&] {
        popover->presentPopoverFromRect_inView_permittedArrowDirections_animated(
            Rect(centre.x - 5, centre.y - 5, 10, 10), window, PVPopoverArrowDirectionAny, false);
    });
    ASSERT_TRUE(waitFor([&] { return popover->isPopoverVisible(); }));
    const Rect popoverArea = popover->view()->convertRectToView(popover->view()->bounds(), nullptr).intersection(page);
    ASSERT_FALSE(popoverArea.isEmpty());
    EXPECT_TRUE(waitFor([&] { return shareNotOf(popoverArea.insetBy(10, 10), kPageGreen) > 0.5; }))
        << "the popover is drawn above the page";
    expectSoundLayout("a pop-up and a popover");

    // A click on the page beside the popover closes it and reaches nothing under it.
    guitest::moveMouse(*shown, { page.minX() + 10, page.maxY() - 10 });
    guitest::click();
    EXPECT_TRUE(waitFor([&] { return !popover->isPopoverVisible(); }));
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.documentElement.dataset.downs || '0'"), "0");
}

// Dragging with the mouse is one touch that moves: on pane 3's bar it moves the pane with
// the pointer; with the sketch on, it draws a stroke over the page, above it and without
// the page seeing the mouse.
TEST_F(WindowJourney, DragsMoveAPaneAndDrawSketchStrokesOverThePage)
{
    auto pane = loadIntoPane(3, server->url("/page"));
    auto web = pane.webView();
    const Rect page = shownPageOf(*web);
    ASSERT_FALSE(page.isEmpty());

    const double paneTop = pane.browserView()->frame().minY();
    ASSERT_TRUE(dragBarUp(pane, { 20.0, 60.0, 100.0 })) << "the bar has room beside its buttons";
    ASSERT_TRUE(waitFor([&] { return pane.browserView()->frame().minY() < paneTop - 60; }));
    expectSoundLayout("pane 3 moved");

    // The sketch on, the red pen chosen with a click on its button.
    auto pens = named("sketchToolBar");
    auto redPen = named<Button>("redPainterButton");
    RunLoop::main()->post([&] { toggleSketch(); });
    ASSERT_TRUE(waitFor([&] { return isSketching() && !pens->isHidden(); }));
    guitest::moveMouse(*shown, centreInWindow(*redPen));
    guitest::click();
    ASSERT_TRUE(waitFor([&] { return redPen->isSelected(); }));
    expectSoundLayout("the sketch's red pen");

    const Rect shownNow = shownPageOf(*web);
    ASSERT_FALSE(shownNow.isEmpty());
    const double y = shownNow.midY();
    const Point from { shownNow.minX() + 40, y };
    const Point to { shownNow.maxX() - 40, y };
    auto& sketchView = *named<ImageView>("sketchView");
    // The stroke has reached the point when the sketch shows paint there.
    auto paintedAt = [&](Point inSketch) {
        auto image = sketchView.image();
        const auto* bitmap = image ? image->bitmap().get() : nullptr;
        const auto px = static_cast<int>(std::lround(inSketch.x)), py = static_cast<int>(std::lround(inSketch.y));
        return bitmap && px >= 0 && py >= 0 && px < bitmap->width() && py < bitmap->height() && bitmap->pixelAt(px, py).a > 0;
    };
    guitest::moveMouse(*shown, from);
    guitest::mouseButton(true);
    for (int step = 1; step <= 8; ++step) {
        const Point at { from.x + (to.x - from.x) * step / 8, y };
        guitest::moveMouse(*shown, at);
        const Point inSketch = sketchView.convertPointFromView(at, nullptr);
        EXPECT_TRUE(waitFor([&] { return paintedAt(inSketch); })) << "the stroke reaches step " << step;
    }
    guitest::mouseButton(false);
    ASSERT_TRUE(sketchView.image()) << "the stroke is drawn into the sketch";

    constexpr std::uint32_t kPenRed = 0xFFFF0000u;
    const Rect alongTheStroke(from.x + 20, y - 2, to.x - from.x - 40, 4);
    EXPECT_TRUE(waitFor([&] { return shareNotOf(alongTheStroke, kPenRed) < 0.1; })) << "the stroke shows red over the page";
    EXPECT_TRUE(waitFor([&] { return shareNotOf(Rect(from.x, y + 30, to.x - from.x, 10), kPageGreen) == 0; }))
        << "the page shows beside it";
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.documentElement.dataset.downs || '0'"), "0") << "the page saw no press";
    expectSoundLayout("a stroke drawn");
}

// Making the window wider than tall turns the screen to landscape, as wide as the window's
// shape; taller turns it back.
TEST_F(WindowJourney, ReshapingTheWindowTurnsTheScreen)
{
    shown->resize(1300, 900);
    ASSERT_TRUE(waitFor([&] { return isLandscape(); }));
    const double wide = std::floor(768.0 * 1300 / 900);
    EXPECT_EQ(window->bounds().size, (Size { wide, 768 }));
    EXPECT_EQ(mainView()->frame().width(), wide);
    EXPECT_TRUE(waitFor([&] { return std::abs(shown->contentScale() - 900.0 / 768) < 1e-6; }));
    expectSoundLayout("landscape");

    shown->resize(800, 1100);
    ASSERT_TRUE(waitFor([&] { return !isLandscape(); }));
    EXPECT_EQ(window->bounds().size, (Size { 768, 1024 }));
    EXPECT_EQ(mainView()->frame().width(), 768);
    expectSoundLayout("portrait again");
}

// Text copied from the editor with the keyboard is on the desktop clipboard and pastes into
// a pane's address field; another program's text pastes there too; a compose sequence
// types one character.
TEST_F(WindowJourney, CopyFromTheEditorPastesIntoAnAddressFieldThroughTheDesktopClipboard)
{
    auto editorText = documentTextView();
    ASSERT_TRUE(editorText);
    RunLoop::main()->post([&] {
        editorText->setText("Notes to share");
        editorText->becomeFirstResponder();
    });
    ASSERT_TRUE(waitFor([&] { return editorText->isFirstResponder(); }));
    guitest::focusKeyboard(*shown);
    guitest::pressKeys({ "Control_L", "a" });
    guitest::pressKeys({ "Control_L", "c" });
    ASSERT_TRUE(waitFor([&] { return Pasteboard::general().string() == std::optional<std::string>("Notes to share"); }));
    // The desktop clipboard takes the copy a little later, and an earlier test's copy may
    // still be there: read it until it holds ours. A read still under way when the test
    // ends writes into its own shared state, never into the test's.
    struct ClipboardRead {
        std::optional<std::string> text;
        bool pending { false };
    };
    auto read = std::make_shared<ClipboardRead>();
    EXPECT_TRUE(waitFor([&] {
        if (read->text == "Notes to share")
            return true;
        if (!read->pending) {
            read->pending = true;
            gdk_clipboard_read_text_async(
                gdk_display_get_clipboard(gdk_display_get_default()), nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    std::unique_ptr<std::shared_ptr<ClipboardRead>> state(static_cast<std::shared_ptr<ClipboardRead>*>(data));
                    char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
                    (*state)->text = text ? text : "";
                    (*state)->pending = false;
                    g_free(text);
                },
                new std::shared_ptr<ClipboardRead>(read));
        }
        return false;
    })) << "the desktop clipboard holds the copy: "
        << read->text.value_or("(nothing)");

    RunLoop::main()->post([&] { openURLBar(1); });
    auto field = named<TextField>("URLToolBarTextField");
    ASSERT_TRUE(field);
    ASSERT_TRUE(waitFor([&] { return field->isFirstResponder(); }));
    guitest::pressKeys({ "Control_L", "v" });
    EXPECT_TRUE(waitFor([&] { return field->text() == "Notes to share"; })) << field->text();
    expectSoundLayout("pasting into the address field");

    guitest::pressKeys({ "Multi_key" });
    guitest::pressKeys({ "apostrophe" });
    guitest::pressKeys({ "e" });
    EXPECT_TRUE(waitFor([&] { return field->text() == "Notes to share\u00e9"; })) << field->text();

    // What another program copies pastes here as well.
    gdk_clipboard_set_text(gdk_display_get_clipboard(gdk_display_get_default()), "https://example.org/copied");
    ASSERT_TRUE(waitFor([&] { return Pasteboard::general().string() == std::optional<std::string>("https://example.org/copied"); }));
    guitest::pressKeys({ "Control_L", "a" });
    guitest::pressKeys({ "Control_L", "v" });
    EXPECT_TRUE(waitFor([&] { return field->text() == "https://example.org/copied"; })) << field->text();
}

// Deleting cookies deletes the pages' own cookies too, as its message says.
TEST_F(WindowJourney, DeletingCookiesEmptiesThePagesCookies)
{
    server->route("/cookies",
        peers::Answer::text("<html><body><script>document.cookie = 'fromScript=2; path=/';</script></body></html>", "text/html")
            .header("Set-Cookie", "fromServer=1; Path=/"));
    auto web = loadIntoCurrentPane(server->url("/cookies")).webView();
    auto& jar = net::CookieJar::shared();
    auto jarHas = [&](const std::string& name) {
        auto cookies = jar.cookies();
        return std::any_of(cookies.begin(), cookies.end(), [&](const net::Cookie& c) { return c.name == name; });
    };
    ASSERT_TRUE(waitFor([&] { return jarHas("fromServer") && jarHas("fromScript"); }));
    ASSERT_NE(web->stringByEvaluatingJavaScriptFromString("document.cookie"), "");

    RunLoop::main()->post([&] { forgetCookies(); });
    EXPECT_TRUE(waitFor([&] {
        for (const auto& button : ToastManager::sharedManager().shownButtons()) {
            if (button->notification()->description() == "Web Browser Cookies deleted")
                return true;
        }
        return false;
    }));
    EXPECT_TRUE(waitFor([&] {
        return backend->cookiesSettled() && web->stringByEvaluatingJavaScriptFromString("document.cookie").empty();
    })) << web->stringByEvaluatingJavaScriptFromString("document.cookie");
    EXPECT_TRUE(jar.cookies().empty());
    expectSoundLayout("cookies deleted");
}
