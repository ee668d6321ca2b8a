#include "DesktopJourney.h"

#include "peers/OriginServer.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/WebView.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>

using namespace platform;

namespace {

// A page that writes down every mouse event it receives (type and page point) where the
// test's scripts can read it (the document, not the page's own script globals), with a
// field to type into, words to select and a link.
std::string loggingPage()
{
    return "<html><body style='margin:0; font: 20px sans-serif'>"
           "<input id=field style='position:absolute; left:20px; top:20px; width:200px; height:30px'>"
           "<p id=words style='position:absolute; left:20px; top:100px; margin:0'>alpha bravo charlie delta</p>"
           "<a id=link href='/elsewhere' style='position:absolute; left:20px; top:200px'>onwards</a>"
           "<script>"
           "for (const type of ['mousedown', 'mouseup', 'click', 'dblclick'])"
           "  document.addEventListener(type, e => { const d = document.documentElement.dataset;"
           "    d.seen = (d.seen ? d.seen + ' ' : '') + type + '@' + e.clientX + ',' + e.clientY; });"
           "</script></body></html>";
}

class PageInputJourney : public journey::DesktopJourney {
protected:
    void SetUp() override
    {
        journey::DesktopJourney::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        server = std::make_unique<peers::OriginServer>();
        server->route("/page", peers::Answer::text(loggingPage(), "text/html"));
        server->route("/elsewhere", peers::Answer::text("<html><body>elsewhere</body></html>", "text/html"));
    }

    std::string eval(WebView& web, const std::string& script) { return web.stringByEvaluatingJavaScriptFromString(script); }
    std::string seen(WebView& web) { return eval(web, "document.documentElement.dataset.seen || ''"); }

    // The window point of a page point (the page is laid out in the tree's points).
    Point onPage(WebView& web, double x, double y) { return web.convertPointToView({ x, y }, nullptr); }

    // The centre of an element of the page, in page points.
    Point centreOf(WebView& web, const std::string& id)
    {
        const std::string box = eval(web,
            "(() => { const r = document.getElementById('" + id
                + "').getBoundingClientRect(); return (r.left + r.width / 2) + ',' + (r.top + r.height / 2); })()");
        const auto comma = box.find(',');
        return comma == std::string::npos ? Point() : Point { std::stod(box.substr(0, comma)), std::stod(box.substr(comma + 1)) };
    }

    // The sheet's button with this label in its popover, and where its centre lies in the
    // screen's content: the popover's own surface is placed relative to the window's. Nothing
    // until the popover is laid out with the button inside its box: before that its surface
    // and the button have no place yet, and a point taken then is not where it opens.
    std::optional<Point> sheetButtonInContent(const std::string& label)
    {
        for (void* panel : shown->shownPanels()) {
            auto* popover = static_cast<GtkWidget*>(panel);
            if (!GTK_IS_POPOVER(popover))
                continue;
            GtkWidget* found = nullptr;
            std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
                if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) && label == gtk_button_get_label(GTK_BUTTON(widget)))
                    found = widget;
                for (GtkWidget* child = gtk_widget_get_first_child(widget); child && !found; child = gtk_widget_get_next_sibling(child))
                    walk(child);
            };
            walk(popover);
            if (!found || !gtk_widget_get_mapped(found) || gtk_widget_get_width(found) <= 0 || gtk_widget_get_height(found) <= 0)
                continue;
            graphene_point_t centre = GRAPHENE_POINT_INIT(float(gtk_widget_get_width(found)) / 2, float(gtk_widget_get_height(found)) / 2);
            graphene_point_t inPopover;
            if (!gtk_widget_compute_point(found, popover, &centre, &inPopover))
                return std::nullopt;
            double surfaceX = 0, surfaceY = 0;
            gtk_native_get_surface_transform(GTK_NATIVE(popover), &surfaceX, &surfaceY);
            GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(popover));
            const double inWindowX = gdk_popup_get_position_x(GDK_POPUP(surface)) + surfaceX + inPopover.x;
            const double inWindowY = gdk_popup_get_position_y(GDK_POPUP(surface)) + surfaceY + inPopover.y;
            const Point origin = shown->contentOrigin();
            const double scale = shown->contentScale();
            const Point inContent { (inWindowX - origin.x) / scale, (inWindowY - origin.y) / scale };
            const auto boxes = shown->popUpFrames();
            if (std::none_of(boxes.begin(), boxes.end(), [&](const Rect& box) { return box.contains(inContent); }))
                return std::nullopt;
            return inContent;
        }
        return std::nullopt;
    }

    std::unique_ptr<peers::OriginServer> server;
};

}

// The left button works on a page as in any browser: a click reaches it at the page's own
// point with its release and click, a click focuses a field that then takes typing, a
// double click selects a word, a drag selects text and a click on a link follows it.
TEST_F(PageInputJourney, LeftClicksDoubleClicksDragsAndTypingReachThePage)
{
    auto web = loadIntoCurrentPane(server->url("/page")).webView();
    ASSERT_TRUE(waitFor([&] { return eval(*web, "document.readyState") == "complete"; }));

    const Point target = onPage(*web, 300, 160);
    guitest::moveMouse(*shown, target);
    guitest::click();
    ASSERT_TRUE(waitFor([&] { return seen(*web).find("click@") != std::string::npos; })) << "the page takes the click: " << seen(*web);
    // One press, one release, one click, each within a pixel of the page's point.
    const std::string events = seen(*web);
    int x[3] = {}, y[3] = {};
    ASSERT_EQ(std::sscanf(events.c_str(), "mousedown@%d,%d mouseup@%d,%d click@%d,%d", &x[0], &y[0], &x[1], &y[1], &x[2], &y[2]), 6)
        << events;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(x[i], 300, 1) << events;
        EXPECT_NEAR(y[i], 160, 1) << events;
    }

    const Point field = centreOf(*web, "field");
    guitest::moveMouse(*shown, onPage(*web, field.x, field.y));
    guitest::click();
    ASSERT_TRUE(waitFor([&] { return eval(*web, "document.activeElement && document.activeElement.id") == "field"; }))
        << "a click focuses the field";
    for (const char* key : { "h", "e", "y" })
        guitest::pressKey(key);
    EXPECT_TRUE(waitFor([&] { return eval(*web, "document.getElementById('field').value") == "hey"; }))
        << "typing reaches the field: " << eval(*web, "document.getElementById('field').value");
    expectSoundLayout("typing in a page's field");

    const Point words = centreOf(*web, "words");
    guitest::moveMouse(*shown, onPage(*web, 40, words.y));
    guitest::doubleClick();
    EXPECT_TRUE(waitFor([&] { return eval(*web, "String(getSelection())") == "alpha"; }))
        << "a double click selects the word: " << eval(*web, "String(getSelection())");

    // From inside the last word leftwards, away from the selected one.
    const double wordsEnd = centreOf(*web, "words").x * 2 - 20;
    guitest::moveMouse(*shown, onPage(*web, wordsEnd - 4, words.y));
    guitest::mouseButton(true);
    for (double x = wordsEnd - 40; x >= 100; x -= 40)
        guitest::moveMouse(*shown, onPage(*web, x, words.y));
    guitest::mouseButton(false);
    EXPECT_TRUE(waitFor([&] { return eval(*web, "String(getSelection())").find("charlie") != std::string::npos; }))
        << "a drag selects text: " << eval(*web, "String(getSelection())");
    expectSoundLayout("selecting on the page");

    const Point link = centreOf(*web, "link");
    guitest::moveMouse(*shown, onPage(*web, link.x, link.y));
    guitest::click();
    EXPECT_TRUE(waitFor([&] { return web->request() && web->request()->url().absoluteString() == server->url("/elsewhere"); }))
        << "a click on a link follows it: " << seen(*web) << " requests " << server->requests().size();
    expectSoundLayout("following a link");
}

// A right click on a link brings the program's link sheet in place of the page's own menu;
// choosing "Copy Link" with the mouse copies the link's address, and the page follows no
// link.
TEST_F(PageInputJourney, RightClickOnALinkOpensTheLinkSheetWhoseRowsAct)
{
    auto web = loadIntoCurrentPane(server->url("/page")).webView();
    ASSERT_TRUE(waitFor([&] { return eval(*web, "document.readyState") == "complete"; }));

    const Point link = centreOf(*web, "link");
    guitest::moveMouse(*shown, onPage(*web, link.x, link.y));
    // The pointer rests on the link until the engine has said what lies under it.
    ASSERT_TRUE(waitFor([&] { return web->pointerIsOverLinkOrPicture(); })) << "the engine reports the link under the pointer";
    guitest::mouseButton(true, 3);
    guitest::mouseButton(false, 3);
    ASSERT_TRUE(waitFor([] { return !ActionSheet::visibleSheets().empty(); })) << "the link sheet opens";
    auto sheet = ActionSheet::visibleSheets().back();
    std::vector<std::string> titles;
    for (std::size_t i = 0; i < sheet->numberOfButtons(); ++i)
        titles.push_back(sheet->buttonTitleAtIndex(static_cast<int>(i)));
    EXPECT_EQ(titles,
        (std::vector<std::string> {
            "Open in New Window", "Open in Safari", "Post Link to Twitter", "Share Link to Facebook", "Send Link by email", "Copy Link" }));
    EXPECT_TRUE(isContextualSheetShown());

    expectSoundLayout("the link sheet");
    // Taken once the sheet is at rest: the popover may still move inside the window after
    // it first opens.
    std::optional<Point> copy;
    ASSERT_TRUE(waitFor([&] { return (copy = sheetButtonInContent("Copy Link")).has_value(); })) << "the sheet shows its rows";
    Pasteboard::general().setString("before");
    guitest::moveMouse(*shown, *copy);
    guitest::click();
    EXPECT_TRUE(waitFor([&] { return Pasteboard::general().string().value_or("") == server->url("/elsewhere"); }))
        << "the copy-link row copied the link: " << Pasteboard::general().string().value_or("");
    EXPECT_TRUE(waitFor([] { return ActionSheet::visibleSheets().empty(); })) << "the sheet goes";
    EXPECT_FALSE(isContextualSheetShown());
    EXPECT_EQ(web->request()->url().absoluteString(), server->url("/page")) << "the right click followed no link";
    expectSoundLayout("the link copied");
}
