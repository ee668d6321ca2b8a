// A person who uses no pointer at all: every step of the journey is a key pressed on the
// real keyboard (XTest), and after each the window's layout is sound and the control with
// the keyboard shows its focus ring.

#include "DesktopJourney.h"

#include "peers/OriginServer.h"

#include "browser/FindOnPage.h"
#include "browser/URLBar.h"
#include "browser/WebPanes.h"
#include "editor/DocumentEditor.h"
#include "editor/TextStylePicking.h"
#include "mainscreen/Launcher.h"
#include "mainscreen/ThumbImageView.h"
#include "speech/avatar/MVMorphProject.h"
#include "views/PVPopoverController.h"

#include "platform/audio/AudioSink.h"
#include "platform/gtk/SelectionMenuGtk.h"
#include "platform/gtk/WebViewWebKit.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/ScrollView.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cmath>
#include <cstring>

using namespace platform;
using journey::AnimationClock;
using journey::holds;
using journey::sendingControl;
using journey::type;

namespace {

std::string titledPage(const std::string& title, const std::string& body)
{
    return "<html><head><title>" + title + "</title></head><body style='background:#fff'>" + body + "</body></html>";
}

class KeyboardJourney : public journey::DesktopJourney {
protected:
    void SetUp() override
    {
        journey::DesktopJourney::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        server = std::make_unique<peers::OriginServer>();
        server->route(
            "/first", peers::Answer::text(titledPage("First page", "<p>The first page, <a href='/second'>next</a>.</p>"), "text/html"));
        server->route("/second", peers::Answer::text(titledPage("Second page", "<p>The second page.</p>"), "text/html"));
        goOnline();
        guitest::focusKeyboard(*shown);
    }

    void keys(const std::vector<std::string>& names) { guitest::pressKeys(names); }

    bool documentHasKeyboard() { return documentTextView()->isFirstResponder(); }
    bool pageHasKeyboard(const journey::Pane& pane)
    {
        return pane.webView()->stringByEvaluatingJavaScriptFromString("String(document.hasFocus())") == "true";
    }

    // Once the pane's page at `path` is in, F6 until it has the keyboard.
    void givePageTheKeyboard(journey::Pane& pane, const std::string& path)
    {
        ASSERT_TRUE(waitFor([&] { return !pane.webView()->isLoading() && pane.loadedAddress() == server->url(path); }))
            << pane.historyReport();
        for (int step = 0; step < 4 && !pageHasKeyboard(pane); ++step) {
            guitest::pressKey("F6");
            waitFor([&] { return pageHasKeyboard(pane); }, 3);
        }
        ASSERT_TRUE(pageHasKeyboard(pane)) << "F6 gives the page the keyboard";
    }

    // Where F6 left the keyboard: "document", or the current pane once its page has it.
    std::string keyboardPlace()
    {
        if (documentHasKeyboard())
            return "document";
        auto current = currentPane();
        return pageHasKeyboard(current) ? "pane " + std::to_string(current.number()) : "";
    }

    GtkWidget* focusedWidget() { return gtk_root_get_focus(GTK_ROOT(shown->nativeWindow())); }

    static bool isInPage(GtkWidget* widget)
    {
        for (; widget; widget = gtk_widget_get_parent(widget)) {
            if (std::strcmp(G_OBJECT_TYPE_NAME(widget), "WebKitWebView") == 0)
                return true;
        }
        return false;
    }

    // Where the focused widget lies, in window points.
    Rect focusedFrame()
    {
        GtkWidget* focused = focusedWidget();
        graphene_rect_t bounds;
        if (!focused || !gtk_widget_compute_bounds(focused, GTK_WIDGET(shown->nativeWindow()), &bounds))
            return {};
        double surfaceX = 0, surfaceY = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(shown->nativeWindow()), &surfaceX, &surfaceY);
        const Point origin = shown->contentOrigin();
        const double scale = shown->contentScale();
        return Rect((bounds.origin.x + surfaceX - origin.x) / scale, (bounds.origin.y + surfaceY - origin.y) / scale,
            bounds.size.width / scale, bounds.size.height / scale);
    }

    // Whether the keyboard is on the control drawn for `view` (a proxy over its frame).
    bool focusIsOn(const View& view)
    {
        const Rect on = focusedFrame();
        const Rect frame = view.convertRectToView(view.bounds(), nullptr);
        return !on.isEmpty() && frame.contains({ on.midX(), on.midY() }) && on.contains({ frame.midX(), frame.midY() });
    }

    static std::string describe(const Rect& area)
    {
        return std::to_string(int(area.minX())) + "," + std::to_string(int(area.minY())) + " " + std::to_string(int(area.width())) + "x"
            + std::to_string(int(area.height()));
    }

    // The pixels along the edges of `area` (window points) in one picture, in a band as wide
    // as the focus ring's two bands.
    std::vector<std::uint32_t> edgePixels(const Image& picture, const Rect& area)
    {
        constexpr int kEdge = 6;
        const double scale = shown->contentScale();
        const auto& bitmap = *picture.bitmap();
        const int x0 = int(std::floor(area.minX() * scale)), y0 = int(std::floor(area.minY() * scale));
        const int x1 = int(std::ceil(area.maxX() * scale)), y1 = int(std::ceil(area.maxY() * scale));
        std::vector<std::uint32_t> pixels;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const bool edge = x - x0 < kEdge || x1 - x <= kEdge || y - y0 < kEdge || y1 - y <= kEdge;
                if (!edge || x < 0 || y < 0 || x >= bitmap.width() || y >= bitmap.height())
                    continue;
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, bitmap.argb32().data() + (std::size_t(y) * std::size_t(bitmap.width()) + std::size_t(x)) * 4, 4);
                pixels.push_back(pixel);
            }
        }
        return pixels;
    }

    // Until GTK has drawn two frames more, so that the widgets' looks follow their states.
    void nextFrames()
    {
        GtkWidget* root = GTK_WIDGET(shown->nativeWindow());
        GdkFrameClock* clock = gtk_widget_get_frame_clock(root);
        if (!clock)
            return;
        const gint64 start = gdk_frame_clock_get_frame_counter(clock);
        // A loaded machine draws slowly: a picture taken before these frames would miss the
        // focus ring.
        EXPECT_TRUE(waitFor([&] {
            gtk_widget_queue_draw(root);
            return gdk_frame_clock_get_frame_counter(clock) >= start + 2;
        })) << "GTK draws two frames";
    }

    // The contrast of two pixels (ARGB) as the web's guidelines count it, from 1 to 21.
    static double contrastRatio(std::uint32_t one, std::uint32_t other)
    {
        auto luminance = [](std::uint32_t pixel) {
            auto channel = [](std::uint32_t value) {
                const double c = double(value & 0xff) / 255.0;
                return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(pixel >> 16) + 0.7152 * channel(pixel >> 8) + 0.0722 * channel(pixel);
        };
        const double a = luminance(one), b = luminance(other);
        return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
    }

    // The control or page with the keyboard shows a ring: the pixels around it stand out at
    // least 3:1 from the same window with no focus shown, on whatever lies under them. A
    // dialog or popover over the window is the desktop's own.
    void expectFocusRing(const std::string& step)
    {
        // Once it has settled on a control: not the stage (the window's own GtkFixed), where
        // it may pass while the control it was on goes.
        GtkWidget* focused = nullptr;
        waitFor(
            [&] {
                focused = focusedWidget();
                return focused && !GTK_IS_FIXED(focused);
            },
            5);
        ASSERT_TRUE(focused) << step << ": something has the keyboard";
        if (!gtk_widget_is_ancestor(focused, GTK_WIDGET(shown->nativeWindow())))
            return;
        // Its kind by name: the control may go while the pictures are taken.
        const std::string kind = G_OBJECT_TYPE_NAME(focused);
        const Rect area = focusedFrame();
        ASSERT_FALSE(area.isEmpty()) << step << ": the focused control lies in the window (" << kind << ")";
        auto* gtkWindow = GTK_WINDOW(shown->nativeWindow());
        ASSERT_TRUE(gtk_window_get_focus_visible(gtkWindow))
            << step << ": the keyboard's focus is shown on " << kind << " at " << area.minX() << "," << area.minY();
        nextFrames();
        std::shared_ptr<Image> ringed;
        ASSERT_TRUE(waitFor([&] { return bool(ringed = shown->capture()); })) << step << ": the window's picture";
        const auto withRing = edgePixels(*ringed, area);
        // The same window with the ring styled away.
        auto* noRing = gtk_css_provider_new();
        gtk_css_provider_load_from_data(
            noRing, "tellora-proxy, textview.tellora-mirror, webkitwebview { outline: none; box-shadow: none; }", -1);
        gtk_style_context_add_provider_for_display(
            gdk_display_get_default(), GTK_STYLE_PROVIDER(noRing), GTK_STYLE_PROVIDER_PRIORITY_USER + 1);
        nextFrames();
        double changed = 0;
        const bool differs = waitFor([&] {
            auto bare = shown->capture();
            const auto without = bare ? edgePixels(*bare, area) : std::vector<std::uint32_t> {};
            if (without.size() != withRing.size() || withRing.empty())
                return false;
            // A pixel of the ring counts where it stands out 3:1 from what it covers.
            std::size_t different = 0;
            for (std::size_t i = 0; i < withRing.size(); ++i)
                different += contrastRatio(withRing[i], without[i]) >= 3;
            changed = double(different) / double(withRing.size());
            return changed > 0.3;
        });
        gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(noRing));
        g_object_unref(noRing);
        nextFrames();
        EXPECT_TRUE(differs) << step << ": the focus ring shows around the focused " << kind << " at " << area.minX() << "," << area.minY()
                             << " " << area.width() << "x" << area.height() << " (" << changed * 100 << "% of its edge stands out 3:1)";
        if (!differs)
            keepWindowPicture("." + step + ".ring");
    }

    // After a step: the layout is sound and the focus shows.
    void expectStep(const std::string& step)
    {
        expectSoundLayout(step);
        expectFocusRing(step);
    }

    // Presses Tab until `reached`, at most `limit` times; whether it was reached. Control+Tab
    // leaves a text view, where Tab types a tab, and a page, where Tab goes through the
    // page's own elements first.
    bool tabUntil(const std::function<bool()>& reached, int limit = 150)
    {
        m_tabTrail.clear();
        for (int step = 0; step < limit; ++step) {
            GtkWidget* before = focusedWidget();
            const Rect was = focusedFrame();
            if (dynamic_cast<TextView*>(Responder::firstResponder().get()) || isInPage(before))
                keys({ "Control_L", "Tab" });
            else
                guitest::pressKey("Tab");
            const bool moved = waitFor([&] { return focusedWidget() != before || focusedFrame() != was; }, 3);
            if (!moved)
                ADD_FAILURE() << "Tab moves the focus on from " << (before ? G_OBJECT_TYPE_NAME(before) : "nothing") << " at " << was.minX()
                              << "," << was.minY();
            if (reached())
                return true;
            if (!moved)
                return false;
            const Rect at = focusedFrame();
            GtkWidget* now = focusedWidget();
            m_tabTrail += std::string(now ? G_OBJECT_TYPE_NAME(now) : "nothing") + "@" + std::to_string(int(at.minX())) + ","
                + std::to_string(int(at.minY())) + " ";
        }
        return false;
    }

    // The launcher's bookmarks row's icon of the kept page titled `title` (or the icon in
    // another row), or null.
    std::shared_ptr<ThumbImageView> keptIconOf(const std::string& title, const std::string& rowName = "bookmarksScrollView")
    {
        auto row = named<ScrollView>(rowName);
        for (const auto& child : row ? row->subviews() : std::vector<std::shared_ptr<View>> {}) {
            auto icon = std::dynamic_pointer_cast<ThumbImageView>(child);
            const auto said = icon && !icon->isHidden() ? accessibilityOf(*icon) : std::nullopt;
            if (said && said->name == title)
                return icon;
        }
        return nullptr;
    }
    bool isKept(const std::string& title) { return keptIconOf(title) != nullptr; }

    std::unique_ptr<peers::OriginServer> server;
    // Where the last tabUntil took the focus, for its failure's message.
    std::string m_tabTrail;
};

}

TEST_F(KeyboardJourney, EveryStepByTheKeyboardAlone)
{
    auto record = std::make_shared<audio::RecordingSink::Record>();
    audio::setOutputSinkFactory([record] { return std::make_unique<audio::RecordingSink>(record); });
    ASSERT_TRUE(waitFor([&] { return avatar() && avatar()->isAvatarHidden() && !isSpeaking(); })) << "the first start's greeting is over";
    expectSoundLayout("the start");

    // The URL bar by its key: an address typed and opened in the current pane.
    auto field = named<TextField>("URLToolBarTextField");
    keys({ "Control_L", "l" });
    ASSERT_TRUE(waitFor([&] { return field->isFirstResponder(); })) << "Ctrl+L: the address bar takes the typing";
    expectStep("Ctrl+L");
    const auto second = server->url("/second");
    type(second);
    guitest::pressKey("Return");
    auto opened = currentPane();
    ASSERT_TRUE(waitFor([&] { return opened.loadedAddress() == second && !opened.webView()->isLoading(); })) << opened.historyReport();
    expectStep("an address opened");

    // The page kept in the library by its key: the launcher shows where it went, and goes.
    keys({ "Control_L", "d" });
    ASSERT_TRUE(waitFor([&] { return isKept("Second page"); })) << "Ctrl+D keeps the page in the library";
    ASSERT_TRUE(waitFor([&] { return !isLauncherShown() && AnimationClock::settled(); })) << "the launcher shows the kept page and goes";
    expectStep("Ctrl+D");

    // F6 and Shift+F6 take the keyboard from pane to document and back.
    std::vector<std::string> places;
    for (int step = 0; step < 2; ++step) {
        guitest::pressKey("F6");
        std::string place;
        ASSERT_TRUE(waitFor([&] { return !(place = keyboardPlace()).empty() && (places.empty() || place != places.back()); }))
            << "F6 moves the keyboard on from " << (places.empty() ? "the start" : places.back()) << "; the focus is on "
            << (focusedWidget() ? G_OBJECT_TYPE_NAME(focusedWidget()) : "nothing") << ", pane " << currentPane().number() << " is current";
        places.push_back(place);
        expectStep("F6 to " + place);
    }
    keys({ "Shift_L", "F6" });
    ASSERT_TRUE(waitFor([&] { return keyboardPlace() == places.front(); })) << "Shift+F6 goes back to " << places.front();
    expectStep("Shift+F6");

    // Tab reaches the bar's address button; Enter opens the URL bar, and an address typed
    // there opens in the current pane.
    auto addressButton = named<View>("browserNewURLButton");
    ASSERT_TRUE(addressButton);
    ASSERT_TRUE(tabUntil([&] { return focusIsOn(*addressButton); })) << "Tab reaches the address button: " << m_tabTrail;
    expectStep("Tab to the address button");
    guitest::pressKey("Return");
    ASSERT_TRUE(waitFor([&] { return screen->urlBar().isOpen() && field->isFirstResponder(); })) << "Enter on it opens the URL bar";
    expectStep("the URL bar by Enter");
    const auto first = server->url("/first");
    type(first);
    guitest::pressKey("Return");
    opened = currentPane();
    ASSERT_TRUE(waitFor([&] { return opened.loadedAddress() == first && !opened.webView()->isLoading(); })) << opened.historyReport();
    expectStep("an address opened from the URL bar reached by Tab");

    // The launcher by its key, and Escape to close it.
    keys({ "Control_L", "o" });
    ASSERT_TRUE(waitFor([&] { return isLauncherShown(); })) << "Ctrl+O opens the launcher";
    expectSoundLayout("Ctrl+O");
    guitest::pressKey("Escape");
    ASSERT_TRUE(waitFor([&] { return !isLauncherShown(); })) << "Escape closes the launcher";
    expectStep("Escape from the launcher");

    // A new document: its title typed over the one it starts with, then its text.
    keys({ "Control_L", "n" });
    ASSERT_TRUE(waitFor([&] { return documentTitleField()->isFirstResponder(); })) << "Ctrl+N: the new document's title takes the typing";
    expectStep("Ctrl+N");
    type("Keys");
    EXPECT_TRUE(waitFor([&] { return documentTitle() == "Keys"; })) << "typing replaces the title: " << documentTitle();
    guitest::pressKey("Return");
    for (int step = 0; step < 4 && !documentHasKeyboard(); ++step) {
        guitest::pressKey("F6");
        waitFor([&] { return documentHasKeyboard(); }, 3);
    }
    ASSERT_TRUE(documentHasKeyboard()) << "F6 reaches the document's text";
    type("Typed by keys.");
    EXPECT_TRUE(waitFor([&] { return documentText().find("Typed by keys.") != std::string::npos; })) << documentText();
    expectStep("the new document typed");

    // Read-aloud started and stopped by its key.
    keys({ "Control_L", "Shift_L", "s" });
    ASSERT_TRUE(waitFor([&] { return isSpeaking(); })) << "Ctrl+Shift+S reads the document aloud";
    expectStep("reading aloud");
    keys({ "Control_L", "Shift_L", "s" });
    ASSERT_TRUE(waitFor([&] { return !isSpeaking(); })) << "Ctrl+Shift+S again stops it";
    expectStep("reading stopped");

    // The document bar's pop-over and its full-screen editor, reached by Tab and opened by
    // Enter; Escape closes each.
    auto textStyle = sendingControl(mainView(), "increaseDecreaseFontSize");
    ASSERT_TRUE(textStyle) << "the document bar has its text style button";
    ASSERT_TRUE(tabUntil([&] { return focusIsOn(*textStyle); })) << "Tab reaches the text style button: " << m_tabTrail;
    expectStep("Tab to the text style button");
    guitest::pressKey("Return");
    auto textStylePopover = [&] {
        const auto& popover = screen->textStylePicking().popover();
        return popover && popover->isPopoverVisible();
    };
    ASSERT_TRUE(waitFor(textStylePopover)) << "Enter opens its pop-over";
    expectSoundLayout("the text style pop-over");
    guitest::pressKey("Escape");
    ASSERT_TRUE(waitFor([&] { return !textStylePopover(); })) << "Escape closes the pop-over";
    expectStep("Escape from the pop-over");
    auto fullScreen = sendingControl(mainView(), "didPressFullEditorScreen");
    ASSERT_TRUE(fullScreen) << "the document bar has its full-screen button";
    ASSERT_TRUE(tabUntil([&] { return focusIsOn(*fullScreen); })) << "Tab reaches the full-screen button: " << m_tabTrail;
    guitest::pressKey("Return");
    ASSERT_TRUE(waitFor([&] { return screen->documentEditor().isFullScreen(); })) << "Enter opens the full-screen editor";
    expectStep("the full-screen editor");
    guitest::pressKey("Escape");
    ASSERT_TRUE(waitFor([&] { return !screen->documentEditor().isFullScreen(); })) << "Escape leaves the full-screen editor";
    expectStep("Escape from the full-screen editor");

    // The halo by Shift+F10.
    for (int step = 0; step < 4 && keyboardPlace().rfind("pane", 0) != 0; ++step) {
        guitest::pressKey("F6");
        waitFor([&] { return keyboardPlace().rfind("pane", 0) == 0; }, 3);
    }
    ASSERT_EQ(keyboardPlace().rfind("pane", 0), 0u) << "F6 takes the keyboard to a pane";
    keys({ "Shift_L", "F10" });
    ASSERT_TRUE(waitFor([&] { return isHaloOpen() && !haloItems().empty() && haloItems().front()->alpha() > 0.9; }))
        << "Shift+F10 opens the halo";
    expectSoundLayout("Shift+F10");
    // Tab reaches one of its items, and Enter chooses it: the halo runs it or shows the
    // item's own ring.
    const auto ring = haloItems();
    std::shared_ptr<HaloMenuButton> chosen;
    ASSERT_TRUE(tabUntil([&] {
        chosen = nullptr;
        for (const auto& item : ring) {
            if (item->menuItem() && focusIsOn(*item))
                chosen = item;
        }
        return chosen != nullptr;
    })) << "Tab reaches an item of the halo: "
        << m_tabTrail;
    expectStep("Tab to a halo item");
    guitest::pressKey("Return");
    ASSERT_TRUE(waitFor([&] { return !isHaloOpen() || haloItems() != ring; })) << "Enter chooses the item";
    expectSoundLayout("a halo item chosen");
    for (int step = 0; step < 3 && isHaloOpen(); ++step) {
        guitest::pressKey("Escape");
        waitFor([&] { return !isHaloOpen(); }, 5);
    }
    for (int step = 0; step < 3 && screen->findOnPage().isOpen(); ++step) {
        guitest::pressKey("Escape");
        waitFor([&] { return !screen->findOnPage().isOpen(); }, 5);
    }
    ASSERT_TRUE(!isHaloOpen() && !screen->findOnPage().isOpen()) << "Escape closes what the item opened";

    // The halo by the Menu key, and Escape closes it.
    guitest::pressKey("Menu");
    ASSERT_TRUE(waitFor([&] { return isHaloOpen() && !haloItems().empty(); })) << "the Menu key opens the halo";
    expectSoundLayout("the Menu key");
    guitest::pressKey("Escape");
    ASSERT_TRUE(waitFor([&] { return !isHaloOpen(); })) << "Escape closes the halo";
    expectStep("Escape from the halo");

    // The URL bar and the find bar close with Escape.
    keys({ "Control_L", "l" });
    ASSERT_TRUE(waitFor([&] { return screen->urlBar().isOpen() && field->isFirstResponder(); }));
    guitest::pressKey("Escape");
    ASSERT_TRUE(waitFor([&] { return !screen->urlBar().isOpen(); })) << "Escape closes the URL bar";
    expectStep("Escape from the URL bar");
    keys({ "Control_L", "f" });
    ASSERT_TRUE(waitFor([&] { return screen->findOnPage().isOpen(); })) << "Ctrl+F opens the find bar";
    expectStep("Ctrl+F");
    guitest::pressKey("Escape");
    ASSERT_TRUE(waitFor([&] { return !screen->findOnPage().isOpen(); })) << "Escape closes the find bar";
    expectStep("Escape from the find bar by Ctrl+F");

    // A sheet that pops over the window closes with Escape as a click beside it would.
    auto sheet = ActionSheet::create("Keys", {});
    sheet->addButtonWithTitle("One");
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle("Cancel"));
    sheet->showInView(mainView());
    shown->update();
    ASSERT_TRUE(waitFor([&] { return shown->shownPanels().size() == 1; })) << "the sheet pops up";
    guitest::pressKey("Escape");
    ASSERT_TRUE(waitFor([&] { return !sheet->isVisible() && shown->shownPanels().empty(); })) << "Escape closes the sheet";
    expectSoundLayout("Escape from a sheet");

    // An alert's Escape is its cancel button. (The test's X server runs no window manager
    // to give the new dialog the keyboard, so the test hands it over.)
    auto alert = AlertView::create("Keys", "Escape answers this alert.", {}, "Cancel", { "OK" });
    alert->show();
    shown->update();
    ASSERT_TRUE(waitFor([&] { return shown->shownPanels().size() == 1; })) << "the alert shows";
    auto* dialog = static_cast<GtkWidget*>(shown->shownPanels().front());
    ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(dialog); }));
    guitest::focusKeyboard(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(dialog))));
    guitest::pressKey("Escape");
    ASSERT_TRUE(waitFor([&] { return !alert->isVisible() && shown->shownPanels().empty(); })) << "Escape answers the alert";
    guitest::focusKeyboard(*shown);
    expectSoundLayout("Escape from an alert");

    // A launcher item opened by Tab and Enter: focus passing the launcher's search field
    // leaves its rows as they are, and the kept page opens in the first pane.
    ASSERT_NE(pane(1).loadedAddress(), second) << "the first pane shows another page than the kept one";
    keys({ "Control_L", "o" });
    ASSERT_TRUE(waitFor([&] { return isLauncherShown() && AnimationClock::settled(); })) << "Ctrl+O opens the launcher";
    std::shared_ptr<ThumbImageView> keptIcon;
    ASSERT_TRUE(tabUntil([&] { return (keptIcon = keptIconOf("Second page")) && focusIsOn(*keptIcon); }))
        << "Tab reaches the kept page's icon: " << m_tabTrail;
    EXPECT_FALSE(screen->launcher().isLauncherSearching()) << "Tab through the search field starts no search";
    expectStep("Tab to a launcher icon");

    // F2 renames the icon: its name takes the typing, and Return keeps the new one. The
    // keyboard comes back to the icon.
    guitest::pressKey("F2");
    std::shared_ptr<TextField> iconName;
    for (const auto& child : keptIcon->subviews()) {
        if (auto name = std::dynamic_pointer_cast<TextField>(child))
            iconName = name;
    }
    ASSERT_TRUE(iconName);
    ASSERT_TRUE(waitFor([&] { return iconName->isFirstResponder(); })) << "F2 on the icon edits its name";
    expectStep("F2 on a launcher icon");
    type("Kept by keys");
    guitest::pressKey("Return");
    // The row may build its icons anew meanwhile (the session is kept): the icon is found
    // by its name each time.
    auto keyboardOnKeptIcon = [&] { return (keptIcon = keptIconOf("Kept by keys")) && focusIsOn(*keptIcon); };
    auto whereFocusIs = [&] {
        return "the keyboard at " + describe(focusedFrame()) + ", the icon at "
            + (keptIcon ? describe(keptIcon->convertRectToView(keptIcon->bounds(), nullptr)) : std::string("nowhere"));
    };
    ASSERT_TRUE(waitFor([&] { return !iconName->isFirstResponder() && keptIconOf("Kept by keys"); }))
        << "Return renames the icon: its name is '" << iconName->text() << "'";
    ASSERT_TRUE(waitFor([&] { return AnimationClock::settled() && keyboardOnKeptIcon(); })) << "back on the icon: " << whereFocusIs();
    expectStep("a launcher icon renamed");

    // Shift+F10 on the icon does what a held finger does: the icons show their delete
    // buttons; again, and they go.
    // The key holds a finger on the icon, lifted a while after the hold has done its work:
    // the icon then stops standing out.
    auto iconLaidDown = [&] {
        auto icon = keptIconOf("Kept by keys");
        return icon && icon->transform().isIdentity();
    };
    keys({ "Shift_L", "F10" });
    ASSERT_TRUE(waitFor([&] { return screen->launcher().isEditingLauncher() && iconLaidDown() && AnimationClock::settled(); }))
        << "Shift+F10 on an icon starts editing the icons";
    EXPECT_FALSE(isHaloOpen()) << "the icon's menu key is the icon's, not the halo's";
    ASSERT_TRUE(waitFor(keyboardOnKeptIcon)) << "the keyboard stays on the icon: " << whereFocusIs();
    expectStep("Shift+F10 on a launcher icon");
    keys({ "Shift_L", "F10" });
    ASSERT_TRUE(waitFor([&] { return !screen->launcher().isEditingLauncher() && iconLaidDown() && AnimationClock::settled(); }))
        << "Shift+F10 again ends it";
    ASSERT_TRUE(waitFor(keyboardOnKeptIcon)) << "the keyboard stays on the icon: " << whereFocusIs();
    guitest::pressKey("Return");
    ASSERT_TRUE(waitFor([&] { return pane(1).loadedAddress() == second && !pane(1).webView()->isLoading(); })) << pane(1).historyReport();
    ASSERT_TRUE(waitFor([&] { return !isLauncherShown() && AnimationClock::settled(); })) << "the launcher goes once its item opens";
    ASSERT_TRUE(waitFor([&] { return isInPage(focusedWidget()) && pageHasKeyboard(pane(1)); }))
        << "the keyboard goes to the page the item opened, not to " << (focusedWidget() ? G_OBJECT_TYPE_NAME(focusedWidget()) : "nothing")
        << " at " << describe(focusedFrame());
    expectStep("a launcher item opened by Enter");

    // A new document after the launcher's item: every pane's bar stays in sight, and the
    // find bar has its room under the current page.
    keys({ "Control_L", "n" });
    ASSERT_TRUE(waitFor([&] { return documentTitleField()->isFirstResponder() && AnimationClock::settled(); }))
        << "Ctrl+N after the launcher's item";
    expectStep("Ctrl+N after a launcher item");
    keys({ "Control_L", "f" });
    ASSERT_TRUE(waitFor([&] { return screen->findOnPage().isOpen() && AnimationClock::settled(); })) << "Ctrl+F opens the find bar";
    std::shared_ptr<TextField> findField;
    ASSERT_TRUE(waitFor([&] {
        findField = std::dynamic_pointer_cast<TextField>(Responder::firstResponder());
        return findField && focusIsOn(*findField);
    })) << "the keyboard follows the find field that takes the typing; it is at "
        << describe(focusedFrame());
    expectStep("Ctrl+F after a launcher item");
}

// Tab through a page: past its last link the keyboard comes back to the window's next
// control, and Shift+Tab before its first to the one before, never to nothing.
TEST_F(KeyboardJourney, TabPastAPageReturnsToTheWindow)
{
    auto pane = loadIntoCurrentPane(server->url("/first"));
    ASSERT_NO_FATAL_FAILURE(givePageTheKeyboard(pane, "/first"));
    ASSERT_TRUE(isInPage(focusedWidget()));
    guitest::pressKey("Tab");
    ASSERT_TRUE(waitFor([&] {
        return pane.webView()->stringByEvaluatingJavaScriptFromString("document.activeElement && document.activeElement.tagName") == "A";
    })) << "the first Tab takes the page's link";
    guitest::pressKey("Tab");
    ASSERT_TRUE(waitFor([&] {
        GtkWidget* focused = focusedWidget();
        return focused && !isInPage(focused) && !focusedFrame().isEmpty();
    })) << "past the link the keyboard leaves the page for the window's next control";
    expectStep("Tab past the page");
    const Rect after = focusedFrame();

    // Back into the page, and Shift+Tab before its link leaves it the other way.
    keys({ "Shift_L", "Tab" });
    ASSERT_TRUE(waitFor([&] {
        return pane.webView()->stringByEvaluatingJavaScriptFromString("document.activeElement && document.activeElement.tagName") == "A";
    })) << "Shift+Tab comes back to the page's link";
    keys({ "Shift_L", "Tab" });
    ASSERT_TRUE(waitFor([&] {
        GtkWidget* focused = focusedWidget();
        return focused && !isInPage(focused) && !focusedFrame().isEmpty() && focusedFrame() != after;
    })) << "before the link the keyboard leaves the page for the window's control before it; the focus is on "
        << (focusedWidget() ? G_OBJECT_TYPE_NAME(focusedWidget()) : "nothing") << " at " << describe(focusedFrame()) << ", the page's on "
        << pane.webView()->stringByEvaluatingJavaScriptFromString("document.activeElement && document.activeElement.tagName")
        << "; after the page it was at " << describe(after);
    expectStep("Shift+Tab past the page");
}

// With text selected in the page that has the keyboard, Shift+F10 (or Menu) opens the
// selection's own menu, where Look Up and Say are, instead of the pane's halo.
TEST_F(KeyboardJourney, ShiftF10OnASelectionInAPageOpensTheSelectionsMenu)
{
    auto pane = loadIntoCurrentPane(server->url("/first"));
    ASSERT_NO_FATAL_FAILURE(givePageTheKeyboard(pane, "/first"));
    ASSERT_EQ(pane.webView()->stringByEvaluatingJavaScriptFromString(
                  "var r = document.createRange(); r.selectNodeContents(document.querySelector('p'));"
                  "getSelection().removeAllRanges(); getSelection().addRange(r); String(getSelection())"),
        "The first page, next.");

    keys({ "Shift_L", "F10" });
    auto& menu = MenuController::shared();
    ASSERT_TRUE(waitFor([&] {
        const auto& shown = menu.visibleActions();
        return menu.isMenuVisible() && std::find(shown.begin(), shown.end(), "lookUpContextMenu") != shown.end();
    })) << "the selection's menu offers its look-up; menu shown "
        << menu.isMenuVisible() << ", halo " << isHaloOpen() << ", page has keyboard " << pageHasKeyboard(pane) << ", selection '"
        << pane.webView()->stringByEvaluatingJavaScriptFromString("String(getSelection())") << "'";
    EXPECT_FALSE(isHaloOpen()) << "not the pane's halo";
    // Its items are buttons the keyboard chooses from: Look Up opens the look-ups' ring.
    auto& selectionMenu = shown->selectionMenu();
    ASSERT_TRUE(waitFor([&] { return selectionMenu.popover() != nullptr; })) << "the menu shows over the selection";
    const auto titles = selectionMenu.shownTitles();
    const auto lookUp = std::find(titles.begin(), titles.end(), "LOOK UP");
    ASSERT_NE(lookUp, titles.end()) << testing::PrintToString(titles);
    for (auto step = titles.begin(); step != lookUp; ++step)
        guitest::pressKey("Right");
    guitest::pressKey("Return");
    ASSERT_TRUE(waitFor([&] { return !menu.isMenuVisible() && isHaloOpen(); })) << "Look Up was chosen by the keyboard";
    guitest::pressKey("Escape");
    ASSERT_TRUE(waitFor([&] { return !isHaloOpen(); }));

    // Without a selection the keys open the halo as before.
    pane.webView()->stringByEvaluatingJavaScriptFromString("getSelection().removeAllRanges()");
    keys({ "Shift_L", "F10" });
    ASSERT_TRUE(waitFor([&] { return isHaloOpen(); })) << "Shift+F10 opens the halo";
    guitest::pressKey("Escape");
    ASSERT_TRUE(waitFor([&] { return !isHaloOpen(); }));
}

// A pane that never loaded a page holds nothing to go through: Tab and Shift+Tab leave it
// at once, with the launcher open or not.
TEST_F(KeyboardJourney, TabLeavesAPaneThatNeverLoadedAPage)
{
    auto pageWidget = [&](int number) -> GtkWidget* {
        auto* web = dynamic_cast<gtk::WebViewWebKit*>(pane(number).webView().get());
        return web ? static_cast<GtkWidget*>(web->nativeWidget()) : nullptr;
    };
    for (const bool launcher : { false, true }) {
        const std::string when = launcher ? " with the launcher open" : "";
        if (launcher) {
            keys({ "Control_L", "o" });
            ASSERT_TRUE(waitFor([&] { return isLauncherShown() && AnimationClock::settled(); })) << "Ctrl+O opens the launcher";
        }
        for (const bool backwards : { false, true }) {
            GtkWidget* blank = nullptr;
            for (int step = 0; step < 6 && !blank; ++step) {
                guitest::pressKey("F6");
                waitFor(
                    [&] {
                        for (int number = 1; number <= 3; ++number) {
                            GtkWidget* page = pageWidget(number);
                            if (page && focusedWidget() == page && !webkit_web_view_get_uri(WEBKIT_WEB_VIEW(page)))
                                blank = page;
                        }
                        return blank != nullptr;
                    },
                    3);
            }
            ASSERT_TRUE(blank) << "F6 reaches a pane that never loaded a page" << when;
            if (backwards)
                keys({ "Shift_L", "Tab" });
            else
                guitest::pressKey("Tab");
            const std::string step = std::string(backwards ? "Shift+Tab" : "Tab") + " from a blank pane" + when;
            ASSERT_TRUE(waitFor([&] {
                GtkWidget* focused = focusedWidget();
                return focused && !isInPage(focused) && !focusedFrame().isEmpty();
            })) << step
                << " leaves it for the window's controls";
            expectStep(step);
        }
    }
}

// A document opened from the launcher by a click takes the typing. (Enter on its icon taps
// it the same way.)
TEST_F(KeyboardJourney, ADocumentOpenedFromTheLauncherTakesTheTyping)
{
    const std::string help = documentTitle();
    ASSERT_FALSE(help.empty());
    // Another document is open: the first waits in the library.
    keys({ "Control_L", "n" });
    ASSERT_TRUE(waitFor([&] { return documentTitle() != help && documentTitleField()->isFirstResponder() && AnimationClock::settled(); }))
        << "Ctrl+N";
    clickOn(*named("browserShowLauncher"));
    ASSERT_TRUE(waitFor([&] { return isLauncherShown() && AnimationClock::settled(); })) << "the launcher comes up";
    press("showSavedDocuments", named("launcherToolbar"));
    std::shared_ptr<ThumbImageView> icon;
    ASSERT_TRUE(waitFor([&] { return (icon = keptIconOf(help, "scribelsScrollView")) && AnimationClock::settled(); }))
        << "the documents row shows";
    clickOn(*icon);
    ASSERT_TRUE(waitFor([&] { return documentTitle() == help && !isLauncherShown() && AnimationClock::settled(); }))
        << "the document opened is " << documentTitle();
    type("Clicked");
    EXPECT_TRUE(waitFor([&] { return documentText().rfind("Clicked", 0) == 0; }))
        << "typing goes into the document opened, at its start: " << documentText().substr(0, 40);
    expectStep("a document opened from the launcher and typed into");
}

// With the launcher up, Tab goes round the controls a person can reach: never to a pane's
// bar the launcher lies over.
TEST_F(KeyboardJourney, TabPassesOverTheBarsTheLauncherCovers)
{
    keys({ "Control_L", "o" });
    ASSERT_TRUE(waitFor([&] { return isLauncherShown() && AnimationClock::settled(); })) << "Ctrl+O opens the launcher";
    const View& launcher = *named("launcherView");
    const Rect panel = launcher.convertRectToView(launcher.bounds(), nullptr);
    // The controls on the bars the launcher lies over.
    std::vector<std::pair<int, std::shared_ptr<View>>> covered;
    std::function<void(int, const Rect&, const std::shared_ptr<View>&)> collect
        = [&](int number, const Rect& bar, const std::shared_ptr<View>& view) {
              if (view->isHidden())
                  return;
              const Rect frame = view->convertRectToView(view->bounds(), nullptr);
              if (std::dynamic_pointer_cast<Control>(view) && frame.intersects(panel) && frame.intersects(bar))
                  covered.emplace_back(number, view);
              for (const auto& child : view->subviews())
                  collect(number, bar, child);
          };
    for (int number = 1; number <= 3; ++number) {
        const auto bar = pane(number).toolBar();
        collect(number, bar->convertRectToView(bar->bounds(), nullptr), pane(number).browserView());
    }
    ASSERT_FALSE(covered.empty()) << "the launcher lies over a pane's bar";
    for (const auto& way : std::vector<std::vector<std::string>> { { "Tab" }, { "Shift_L", "Tab" } }) {
        for (int step = 0; step < 40; ++step) {
            GtkWidget* before = focusedWidget();
            keys(way);
            waitFor([&] { return focusedWidget() != before; }, 3);
            ASSERT_TRUE(isLauncherShown()) << "Tab leaves the launcher up";
            const Rect at = focusedFrame();
            for (const auto& [number, control] : covered) {
                const Rect frame = control->convertRectToView(control->bounds(), nullptr);
                const bool onIt = std::abs(at.minX() - frame.minX()) < 2 && std::abs(at.minY() - frame.minY()) < 2
                    && std::abs(at.maxX() - frame.maxX()) < 2 && std::abs(at.maxY() - frame.maxY()) < 2;
                EXPECT_FALSE(onIt) << way.back() << " takes the keyboard to pane " << number << "'s bar under the launcher, at "
                                   << describe(at);
            }
            if (HasFailure()) {
                keepWindowPicture(".under the launcher");
                return;
            }
        }
    }
}
