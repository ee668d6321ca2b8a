// The page gestures built alone, against a fake of the screen in each role they ask of it:
// a hold opens the link and picture halo at the pane point with what the page says lies
// there, unless something else has the screen or the pane moved on; a touch-down is moved
// by the screen's turn and makes pane 3 current; the text-selection menu takes the
// document's selection and tells its counts; taps, the top/bottom toggle, the secondary
// click's sheet, the panes' wait for memory and the first pane's selection.

#include "support/FakePageGesturesRoles.h"
#include "support/TestSupport.h"

#include "mainscreen/PageGestures.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/headless/WebViewDouble.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using testsupport::FakePageGesturesRoles;

namespace {

constexpr const char* kGesturesPage = "http://gestures.test/article.html";

// The window's report of a touch at a point, as it posts it.
Notification gestureTouchAt(Point point)
{
    Notification notification;
    notification.sender = std::make_shared<const Dictionary>(Dictionary { { "x", Value(point.x) }, { "y", Value(point.y) } });
    return notification;
}

struct AloneGestures {
    AloneGestures()
    {
        for (int number = 1; number <= 3; ++number)
            roles.load(number, kGesturesPage);
        time.advance(1);
    }
    ~AloneGestures()
    {
        for (auto& sheet : ActionSheet::visibleSheets())
            sheet->dismissWithClickedButtonIndex(-1, false);
    }

    // The page answers `tags` at every point, `selection` as its selection and `textAt` as
    // the text under a point. A document keeps the answers it was loaded with: the panes
    // showing the page load it again.
    void serve(const std::string& url, std::string tags, std::string selection = {}, std::string textAt = {})
    {
        roles.world->page(url).scriptHandler
            = [this, tags, selection, textAt](const headless::ScriptCall& call) -> std::optional<headless::ScriptReply> {
            if (call.script == "getWebSelection()" || call.script == "window.getSelection().toString()")
                return headless::ScriptReply(selection);
            if (call.script.rfind("kGetElementsAtText(", 0) == 0)
                return headless::ScriptReply(textAt);
            if (call.script.rfind("kGetElementsAt(", 0) == 0) {
                if (++probes == 1 && onFirstProbe)
                    onFirstProbe();
                return headless::ScriptReply(tags);
            }
            return std::nullopt;
        };
        bool shown = false;
        for (int number = 1; number <= 3; ++number) {
            auto request = roles.pane(number)->views().webView->request();
            if (request && request->url().absoluteString() == url) {
                roles.load(number, url);
                shown = true;
            }
        }
        if (shown)
            time.advance(1);
    }
    // Runs what is due now to its end: the page answers a turn at a time.
    void settle()
    {
        for (int turn = 0; turn < 100 && time.loop().runOnce(); ++turn) { }
    }
    void holdOverPane(int number)
    {
        gestures.contextualMenuAction(gestureTouchAt(roles.middleOf(number)));
        settle();
    }

    testsupport::VirtualTime time;
    FakePageGesturesRoles roles;
    PageGestures gestures { roles, roles, roles.roles() };
    int probes { 0 };
    std::function<void()> onFirstProbe;
};

}

TEST(PageGesturesAlone, HoldOpensTheLinkMenuAtThePanePointWithWhatLiesThere)
{
    struct Case {
        const char* name;
        const char* url;
        std::string tags;
        std::string selection;
        bool opens;
        bool hasImage, hasPDF, isTalkable;
        const char* keptTags;
    };
    const Case cases[] = {
        { "link", kGesturesPage, "A||http://gestures.test/next||Next::", "", true, false, false, true,
            "A||http://gestures.test/next||Next::" },
        { "picture", kGesturesPage, "IMG||http://gestures.test/cat.png::", "", true, true, false, false,
            "IMG||http://gestures.test/cat.png::" },
        { "plain text", kGesturesPage, "P||words::", "", false, false, false, false, "" },
        { "nothing there", kGesturesPage, "::", "", true, false, false, false, "::" },
        { "text selected", kGesturesPage, "A||http://gestures.test/next||Next::", "some words", false, false, false, false, "" },
        { "a read-later PDF", "http://gestures.test/item/doc.pdf", "", "", false, false, false, false, "" },
        { "another PDF", "http://gestures.test/paper.pdf", "", "", true, false, true, false, "" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        AloneGestures alone;
        alone.serve(test.url, test.tags, test.selection);
        alone.roles.load(3, test.url);
        alone.time.advance(1);

        alone.holdOverPane(3);
        ASSERT_EQ(alone.roles.linkMenus.size(), test.opens ? 1u : 0u);
        EXPECT_EQ(alone.roles.contextualSheetVisible, test.opens);
        EXPECT_EQ(alone.roles.selectedWebTags, test.keptTags);
        if (!test.opens)
            continue;
        const auto& menu = alone.roles.linkMenus.front();
        EXPECT_EQ(menu.items.hasImage, test.hasImage);
        EXPECT_EQ(menu.items.hasPDF, test.hasPDF);
        EXPECT_EQ(menu.items.isTalkable, test.isTalkable);
        // On a tablet the menu opens where the finger held, in the panes' area.
        EXPECT_EQ(menu.at, alone.roles.middleOf(3));
    }
}

TEST(PageGesturesAlone, HoldOpensNothingWhileSomethingElseHasTheScreenOrThePaneMovedOn)
{
    struct Case {
        const char* name;
        std::function<void(AloneGestures&)> before;
        std::function<void(AloneGestures&)> meanwhile;
        bool probed;
    };
    const auto nothing = [](AloneGestures&) {};
    const Case cases[] = {
        { "a mail composer", [](AloneGestures& a) { a.roles.editingMail = true; }, nothing, false },
        { "the halo's menu", [](AloneGestures& a) { a.roles.haloMenuVisible = true; }, nothing, false },
        { "the launcher", [](AloneGestures& a) { a.roles.launcherVisible = true; }, nothing, false },
        { "typing in the launcher", [](AloneGestures& a) { a.roles.typingInLauncher = true; }, nothing, false },
        { "the avatar dragged", [](AloneGestures& a) { a.roles.avatarDragged = true; }, nothing, false },
        { "a feed in the pane", [](AloneGestures& a) { a.roles.feedShown[2] = true; }, nothing, false },
        { "another pane current", nothing, [](AloneGestures& a) { a.roles.current = 1; }, true },
        { "the launcher came up", nothing, [](AloneGestures& a) { a.roles.launcherVisible = true; }, true },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        AloneGestures alone;
        alone.serve(kGesturesPage, "A||http://gestures.test/next||Next::");
        test.before(alone);
        alone.onFirstProbe = [&alone, &test] { test.meanwhile(alone); };
        alone.holdOverPane(3);
        EXPECT_TRUE(alone.roles.linkMenus.empty());
        EXPECT_EQ(alone.probes > 0, test.probed);
    }
}

// A phone has no room for the menu at the finger: it opens in the middle of the screen,
// which becomes the tap's place.
TEST(PageGesturesAlone, OnAPhoneTheLinkMenuOpensInTheMiddleOfTheScreen)
{
    const struct {
        bool landscape;
        Point at;
    } cases[] = {
        { false, Point { 384, 512 } },
        { true, Point { 512, 224 } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.landscape ? "landscape" : "portrait");
        AloneGestures alone;
        alone.roles.pad = false;
        alone.roles.landscape = test.landscape;
        alone.serve(kGesturesPage, "A||http://gestures.test/next||Next::");
        alone.holdOverPane(3);
        ASSERT_EQ(alone.roles.linkMenus.size(), 1u);
        EXPECT_EQ(alone.roles.linkMenus.front().at, test.at);
        EXPECT_EQ(alone.gestures.locationTap(), test.at);
    }
}

// The window reports touches 52 points off towards the home button; the touch is moved
// back by the screen's turn before it looks for a page.
TEST(PageGesturesAlone, TouchDownIsMovedByTheTurnAndMakesPaneThreeCurrent)
{
    struct Case {
        const char* name;
        bool landscape, landscapeLeft, upsideDown;
        Point shift;
    };
    const Case cases[] = {
        { "upright", false, false, false, Point { 0, 52 } },
        { "upside down", false, false, true, Point { 0, -52 } },
        { "landscape left", true, true, false, Point { 52, 0 } },
        { "landscape right", true, false, false, Point { -52, 0 } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        AloneGestures alone;
        alone.roles.current = 1;
        alone.roles.landscape = test.landscape;
        alone.roles.landscapeLeft = test.landscapeLeft;
        alone.roles.upsideDown = test.upsideDown;
        const Point middle = alone.roles.middleOf(3);
        alone.gestures.touchScreenCoords(gestureTouchAt(Point { middle.x - test.shift.x, middle.y - test.shift.y }));
        EXPECT_EQ(alone.roles.current, 3);
        EXPECT_EQ(alone.gestures.locationTapWeb(), (Point { middle.x, middle.y - 32 }));
    }

    // A touch on another pane leaves the current one; with the about panel up a touch
    // only closes it; while the document is edited the touch is kept in its coordinates.
    AloneGestures alone;
    alone.roles.current = 2;
    alone.roles.pane(3)->views().browserView->setHidden(true);
    alone.roles.pane(2)->views().browserView->setHidden(true);
    const Point onPaneOne = alone.roles.middleOf(1);
    alone.gestures.touchScreenCoords(gestureTouchAt(Point { onPaneOne.x, onPaneOne.y - 52 }));
    EXPECT_EQ(alone.roles.current, 2);
    EXPECT_EQ(alone.gestures.locationTapWeb(), (Point { onPaneOne.x, onPaneOne.y - 32 }));

    alone.roles.aboutPanelVisible = true;
    alone.gestures.touchScreenCoords(gestureTouchAt(Point { 10, 200 }));
    EXPECT_FALSE(alone.roles.aboutPanelVisible);
    EXPECT_EQ(alone.gestures.locationTapWeb(), (Point { onPaneOne.x, onPaneOne.y - 32 }));

    alone.roles.editingDocument = true;
    alone.roles.screen->addSubview(alone.roles.document);
    alone.gestures.touchScreenCoords(gestureTouchAt(Point { 100, 548 }));
    EXPECT_EQ(alone.gestures.locationTap(), (Point { 100, 100 }));
}

// While the document is edited the text-selection menu offers its three items for a
// selection of the document, whose counter then shows the selection's counts.
TEST(PageGesturesAlone, SelectionMenuOnTheDocumentTakesItsSelectionAndShowsItsCounts)
{
    AloneGestures alone;
    alone.roles.editingDocument = true;
    alone.roles.document->setText("one two three");
    alone.roles.document->setSelectedRange(TextRange { 4, 9 });

    for (const char* action : { "talkContextMenu", "lumorandeContextMenu", "lookUpContextMenu" })
        EXPECT_TRUE(alone.gestures.canPerformAction(action)) << action;
    EXPECT_FALSE(alone.gestures.canPerformAction("copy:"));
    EXPECT_EQ(alone.roles.selectedWebText, "two three");
    ASSERT_FALSE(alone.roles.counter.empty());
    EXPECT_EQ(alone.roles.counter.back(), "selection two three");

    const struct {
        const char* name;
        std::function<void(AloneGestures&)> change;
    } refusals[] = {
        { "an export being made", [](AloneGestures& a) { a.roles.generatingMP3 = true; } },
        { "nothing selected",
            [](AloneGestures& a) {
                a.roles.document->setSelectedRange(TextRange { 0, 0 });
            } },
        { "a field of the screen typing", [](AloneGestures& a) { a.roles.typingInScreenField = true; } },
        { "the launcher", [](AloneGestures& a) { a.roles.launcherVisible = true; } },
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        AloneGestures refused;
        refused.roles.editingDocument = true;
        refused.roles.document->setText("one two three");
        refused.roles.document->setSelectedRange(TextRange { 4, 9 });
        refusal.change(refused);
        EXPECT_FALSE(refused.gestures.canPerformAction("lumorandeContextMenu"));
        EXPECT_EQ(refused.roles.selectedWebText, "");
    }
}

// The menu coming up over a page takes its selection, or the text under the point, and
// counts its parts at each space.
TEST(PageGesturesAlone, SelectionMenuOverAPageTakesItsSelectionOrTheTextUnderThePoint)
{
    const struct {
        const char* selection;
        const char* textAt;
        const char* taken;
        int parts;
    } cases[] = {
        { "picked words", "", "picked words", 2 },
        { "two  spaces", "", "two  spaces", 3 },
        { "", "text under the point", "text under the point", 4 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.taken);
        AloneGestures alone;
        alone.serve(kGesturesPage, "", test.selection, test.textAt);
        alone.gestures.setLocationTapWeb(alone.roles.middleOf(3));
        alone.gestures.contextualMenuAction2();
        alone.settle();
        EXPECT_EQ(alone.roles.selectedWebText, test.taken);
        EXPECT_EQ(alone.roles.nSelectedWebWords, test.parts);
    }
}

TEST(PageGesturesAlone, TapsScrollToTheTopShowSavedDocumentsOrPutTheAddressBarAway)
{
    const auto scrolled = [](AloneGestures& a) { return testsupport::timesEvaluated(*a.roles.pane(3), "window.scrollTo(0, 0);"); };
    {
        AloneGestures alone;
        alone.gestures.twoTaps();
        EXPECT_EQ(scrolled(alone), 1);
        EXPECT_EQ(alone.roles.counter, std::vector<std::string> { "document" });
    }
    {
        // A double tap on the document's bar brings the saved documents instead.
        AloneGestures alone;
        alone.roles.documentBarTapped = true;
        alone.gestures.twoTaps();
        EXPECT_EQ(alone.roles.savedDocumentsShown, 1);
        EXPECT_EQ(scrolled(alone), 0);
    }
    {
        AloneGestures alone;
        alone.roles.haloMenuVisible = true;
        alone.gestures.twoTaps();
        EXPECT_EQ(scrolled(alone), 0);
        EXPECT_TRUE(alone.roles.counter.empty());
    }
    {
        AloneGestures alone;
        alone.gestures.oneTap();
        EXPECT_EQ(alone.roles.addressBarHidden, 0);
        alone.roles.tapCurtainShown = true;
        alone.gestures.oneTap();
        EXPECT_EQ(alone.roles.addressBarHidden, 1);
        alone.roles.launcherVisible = true;
        alone.gestures.oneTap();
        EXPECT_EQ(alone.roles.addressBarHidden, 1);
    }
}

// The current pane and those below it go to the top, or back to their bars at the foot of
// the room the panes have (960 points here).
TEST(PageGesturesAlone, TopBottomToggleMovesTheCurrentPaneAndThoseBelowIt)
{
    struct Case {
        int current;
        float currentY;
        std::array<float, 3> paneYs;
    };
    const Case cases[] = {
        { 3, 44, { 44, 44, 0 } },
        { 1, 44, { 0, 0, 0 } },
        { 1, 0, { 872, 44, 44 } },
        { 2, 0, { 872, 828, 44 } },
        { 3, 0, { 872, 828, 784 } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.current);
        AloneGestures alone;
        alone.roles.current = test.current;
        Rect frame = alone.roles.pane(test.current)->views().browserView->frame();
        frame.origin.y = test.currentY;
        alone.roles.pane(test.current)->views().browserView->setFrame(frame);

        alone.gestures.goTopBottom();
        for (int number = 1; number <= 3; ++number)
            EXPECT_EQ(alone.roles.pane(number)->views().browserView->frame().origin.y, test.paneYs[static_cast<std::size_t>(number - 1)])
                << number;
        EXPECT_EQ(alone.roles.resizes, 1);
        EXPECT_EQ(alone.roles.textEditorResizes, 1);
    }

    // A tap on the avatar pauses its reading and moves no pane.
    AloneGestures alone;
    alone.roles.avatarDragged = true;
    alone.roles.reading = true;
    alone.gestures.goTopBottom();
    EXPECT_EQ(alone.roles.pauses, 1);
    EXPECT_EQ(alone.roles.pane(3)->views().browserView->frame().origin.y, 44);
    EXPECT_EQ(alone.roles.resizes, 0);
}

// A secondary click over a link makes its pane current and brings the sheet once the page
// has said what lies there; a touch before that drops it; the engine seeing nothing there
// leaves the page's own menu.
TEST(PageGesturesAlone, SecondaryClickOverALinkBringsTheSheetUnlessThePersonMovedOn)
{
    const Point inWeb { 100, 100 };
    {
        AloneGestures alone;
        alone.serve(kGesturesPage, "A||http://gestures.test/next||Next::");
        alone.roles.web(2).setPointerOverLinkOrPicture(true);
        EXPECT_TRUE(alone.gestures.showsOwnMenuAtPoint(alone.roles.web(2), inWeb));
        EXPECT_EQ(alone.roles.selectedTabs, std::vector<int> { 2 });
        EXPECT_FALSE(alone.gestures.isContextualSheetVisible()) << "the sheet waits for the page";
        alone.settle();
        EXPECT_TRUE(alone.gestures.isContextualSheetVisible());
        EXPECT_TRUE(alone.roles.contextualSheetVisible);
        EXPECT_EQ(alone.roles.selectedWebTags, "A||http://gestures.test/next||Next::");
        EXPECT_TRUE(alone.roles.linkMenus.empty()) << "the sheet is no halo";
    }
    {
        AloneGestures alone;
        alone.serve(kGesturesPage, "A||http://gestures.test/next||Next::");
        alone.roles.web(3).setPointerOverLinkOrPicture(true);
        EXPECT_TRUE(alone.gestures.showsOwnMenuAtPoint(alone.roles.web(3), inWeb));
        alone.gestures.touchScreenCoords(gestureTouchAt(Point { 10, 10 }));
        alone.settle();
        EXPECT_FALSE(alone.gestures.isContextualSheetVisible());
        EXPECT_FALSE(alone.roles.contextualSheetVisible);
    }
    {
        AloneGestures alone;
        alone.serve(kGesturesPage, "A||http://gestures.test/next||Next::");
        EXPECT_FALSE(alone.gestures.showsOwnMenuAtPoint(alone.roles.web(3), inWeb));
        alone.roles.web(3).setPointerOverLinkOrPicture(true);
        alone.roles.editingMail = true;
        EXPECT_FALSE(alone.gestures.showsOwnMenuAtPoint(alone.roles.web(3), inWeb));
        alone.settle();
        EXPECT_FALSE(alone.gestures.isContextualSheetVisible());
        EXPECT_TRUE(alone.roles.selectedTabs.empty());
    }
}

// Until free memory is back, pane 1 starts afresh on its page every three seconds; then
// the panes take touches.
TEST(PageGesturesAlone, PanesWaitForMemoryWhilePaneOneStartsAfresh)
{
    AloneGestures alone;
    alone.roles.area->setUserInteractionEnabled(false);
    alone.roles.freeMemory = 4000;
    alone.gestures.activateInteraction();
    const std::pair<int, std::string> restart { 1, kGesturesPage };
    EXPECT_EQ(alone.roles.restarts, (std::vector<std::pair<int, std::string>> { restart }));
    EXPECT_FALSE(alone.roles.area->isUserInteractionEnabled());
    alone.time.advance(3.1);
    EXPECT_EQ(alone.roles.restarts.size(), 2u);

    alone.roles.freeMemory = 5000;
    alone.time.advance(3.1);
    EXPECT_EQ(alone.roles.restarts.size(), 2u);
    EXPECT_TRUE(alone.roles.area->isUserInteractionEnabled());
    alone.time.advance(10);
    EXPECT_EQ(alone.roles.restarts.size(), 2u);
}

TEST(PageGesturesAlone, TheSelectionIsThatOfTheFirstPaneThatHasOne)
{
    AloneGestures alone;
    const char* selections[] = { "", "words in two", "words in three" };
    for (int number = 1; number <= 3; ++number) {
        const std::string url = "http://gestures.test/pane" + std::to_string(number);
        alone.serve(url, "", selections[number - 1]);
        alone.roles.load(number, url);
    }
    alone.time.advance(1);
    EXPECT_EQ(alone.gestures.getWebContentSelection(), "words in two");
}
