// No command leaves the window broken: commands of the panes and of the document, each
// given in the real window with the real mouse and keys, and the whole layout checked after
// each step (every control whole inside the window, nothing but a pop-up over the open
// document or the focused pane's bar, no animation left half-way).

#include "DesktopJourney.h"

#include "browser/WebPanes.h"
#include "mainscreen/HaloMenuButton.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/ThumbImageView.h"
#include "peers/OriginServer.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Control.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <optional>

using namespace platform;
using journey::AnimationClock;
using journey::centreInWindow;
using journey::holds;
using journey::LayoutCheck;
using journey::type;

namespace {

std::string segmentTitle(const SegmentedControl& control, std::size_t segment)
{
    return control.numberOfSegments() > segment ? control.titleForSegment(segment) : "";
}

class WholeWindowJourney : public journey::DesktopJourney {
protected:
    void SetUp() override
    {
        DeviceInfo::setIdiom(DeviceIdiom::Tablet);
        journey::DesktopJourney::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        server = std::make_unique<peers::OriginServer>();
        server->route("/words",
            peers::Answer::text("<html><head><title>Words</title></head><body style='background:#fff'>"
                                "<p>A needle, another needle and a third needle.</p></body></html>",
                "text/html"));
        server->route(
            "/other", peers::Answer::text("<html><head><title>Other</title></head><body>Another page.</body></html>", "text/html"));
    }

    // The document halo: a touch on the document's tool bar beside its title, then the halo button.
    void chooseFromDocumentHalo(const std::string& title)
    {
        const Rect titleFrame = documentTitleField()->frame();
        clickAt(named("scribelToolBar")->convertPointToView({ titleFrame.minX() - 2, titleFrame.midY() }, nullptr));
        ASSERT_TRUE(waitFor([&] { return touchedDocumentToolbar(); })) << "the touch lay on the document tool bar";
        clickOn(*named("haloBrowserMenu"));
        chooseHaloItem(title);
    }

    // Opens the address from the main tool bar's URL bar, as a person types it, into the
    // current pane.
    journey::Pane openFromURLBar(const std::string& address)
    {
        auto field = named<TextField>("URLToolBarTextField");
        journey::Pane state = currentPane();
        state.forgetPageReport();
        clickOn(*named("browserNewURLButton"));
        EXPECT_TRUE(waitFor([&] { return field->isFirstResponder() && AnimationClock::settled(); })) << "the URL bar comes up";
        type(address);
        EXPECT_TRUE(waitFor([&] { return field->text() == address; })) << "the bar reads: " << field->text();
        guitest::pressKey("Return");
        EXPECT_TRUE(waitFor([&] { return state.hasPageReport() && shows(state, address); })) << "the page opens";
        return state;
    }

    static bool shows(const journey::Pane& state, const std::string& address)
    {
        auto& web = *state.webView();
        return !web.isLoading()
            && web.stringByEvaluatingJavaScriptFromString("document.readyState == 'complete' ? location.href : ''") == address;
    }

    std::unique_ptr<peers::OriginServer> server;
};

}

// Find on page from the main tool bar's search halo counts the matches, and Done gives the
// panes back as they were.
TEST_F(WholeWindowJourney, FindOnPageCountsAndDoneGivesThePanesBack)
{
    expectSoundLayout("the first start");
    const int number = currentPane().number();
    auto pane = loadIntoCurrentPane(server->url("/words"));
    ASSERT_TRUE(waitFor([&] { return pane.hasPageReport(); })) << "the page has taken in its scripts";
    const Rect before = pane.browserView()->frame();

    clickOn(*named("searchButton"));
    chooseHaloItem("findOnPageKey");
    auto field = named<TextField>("findOnPage");
    ASSERT_TRUE(waitFor([&] { return field->isFirstResponder(); })) << "the find field takes the keys";
    expectSoundLayout("find on page opens");
    type("needle");
    guitest::pressKey("Return");
    auto& counter = *named<SegmentedControl>("findOnPageControl");
    EXPECT_TRUE(waitFor([&] { return segmentTitle(counter, 1) == "1/3"; })) << "the counter reads " << segmentTitle(counter, 1);
    const Rect steps = counter.convertRectToView(counter.bounds(), nullptr);
    clickAt({ steps.maxX() - steps.width() / 6, steps.midY() }); // next
    EXPECT_TRUE(waitFor([&] { return segmentTitle(counter, 1) == "2/3"; })) << "the counter reads " << segmentTitle(counter, 1);
    expectSoundLayout("a search in pane " + std::to_string(number));

    press("searchToolBarDone", named("searchToolBar"));
    EXPECT_TRUE(waitFor([&] { return segmentTitle(counter, 1) == "0/0"; }));
    expectSoundLayout("find's Done");
    EXPECT_EQ(pane.browserView()->frame(), before) << "the pane is back where it was";
}

// The notice that a page holds more than a hundred matches leaves the find bar's buttons
// where a click reaches them.
TEST_F(WholeWindowJourney, TheHundredMatchesNoticeLeavesTheFindBarInReach)
{
    // As wide as a desktop's screen.
    shown->resize(1920, 1080);
    ASSERT_TRUE(waitFor([&] { return isLandscape() && AnimationClock::settled(); })) << "the screen turns to landscape";
    std::string needles;
    for (int i = 0; i < 120; ++i)
        needles += "needle ";
    server->route("/many", peers::Answer::text("<html><body><p>" + needles + "</p></body></html>", "text/html"));
    // In pane 2, whose find bar lies where the notice comes.
    screen->webPanes().setCurrentLumorandeViewId(2);
    auto pane = openFromURLBar(server->url("/many"));
    ASSERT_EQ(pane.number(), 2);
    expectSoundLayout("a page of many words in pane 2");

    clickOn(*named("searchButton"));
    chooseHaloItem("findOnPageKey");
    auto field = named<TextField>("findOnPage");
    ASSERT_TRUE(waitFor([&] { return field->isFirstResponder(); })) << "the find field takes the keys";
    type("needle");
    guitest::pressKey("Return");
    auto& counter = *named<SegmentedControl>("findOnPageControl");
    EXPECT_TRUE(waitFor([&] { return segmentTitle(counter, 1) == "+100"; })) << "the counter reads " << segmentTitle(counter, 1);
    ASSERT_TRUE(waitFor([&] { return !ToastManager::sharedManager().shownButtons().empty(); })) << "the notice shows";
    expectSoundLayout("the notice of more than a hundred matches");

    auto done = journey::sendingControl(named("searchToolBar"), "searchToolBarDone");
    ASSERT_TRUE(done);
    ASSERT_FALSE(ToastManager::sharedManager().shownButtons().empty()) << "the notice still shows";
    EXPECT_EQ(window->hitTest(centreInWindow(*done), nullptr), done) << "a click on Done reaches it";
    clickOn(*done);
    EXPECT_TRUE(waitFor([&] { return segmentTitle(counter, 1) == "0/0"; })) << "Done closes the find bar";
    expectSoundLayout("find's Done under the notice");
}

// The main tool bar's three-pane and half-and-half buttons arrange the panes over the
// upright screen; pressed again, each gives the document back in sight.
TEST_F(WholeWindowJourney, TheArrangementButtonsGiveTheDocumentBack)
{
    ASSERT_TRUE(LayoutCheck(*screen, *window).shownDocument()) << "the document shows at the first start";
    auto bar = named("mainToolBar");
    auto third = pane(3).browserView();

    press("toggleTriView", bar);
    ASSERT_TRUE(waitFor([&] { return third->frame().width() < window->bounds().size.width / 2 + 1; })) << "pane 3 narrows";
    expectSoundLayout("the three panes");
    press("toggleTriView", bar);
    ASSERT_TRUE(waitFor([&] { return third->frame().width() == window->bounds().size.width && AnimationClock::settled(); }));
    expectSoundLayout("the three panes undone");
    EXPECT_TRUE(LayoutCheck(*screen, *window).shownDocument()) << "the document shows again";

    const double rest = third->frame().minY();
    press("showBrowser3", bar);
    ASSERT_TRUE(waitFor([&] { return third->frame().minY() == 0; })) << "pane 3 goes to the top";
    expectSoundLayout("half and half");
    const double second = pane(2).browserView()->frame().minY();
    EXPECT_TRUE(0 < second && second < pane(1).browserView()->frame().minY()) << "the panes lie one under the other from " << second;
    press("showBrowser3", bar);
    ASSERT_TRUE(waitFor([&] { return third->frame().minY() == rest; })) << "pressed again, pane 3 goes back";
    expectSoundLayout("half and half undone");
    EXPECT_TRUE(LayoutCheck(*screen, *window).shownDocument()) << "the document shows again";
}

// NEW DOC makes one document and shows it at once; a document opened again from the
// library shows whole.
TEST_F(WholeWindowJourney, NewDocumentsShowAndReopenWhole)
{
    auto document = named("scribelsView");
    const long first = document->tag();

    // Each NEW DOC makes one document and shows it, empty, with its title to be typed.
    std::vector<long> made { first };
    for (const char* step : { "the first NEW DOC", "the second NEW DOC" }) {
        chooseFromDocumentHalo("scribelKey");
        ASSERT_TRUE(waitFor([&] { return document->tag() != made.back(); })) << step << " makes a document";
        made.push_back(document->tag());
        expectSoundLayout(step);
        EXPECT_EQ(documentTitle(), "New Document Title");
        EXPECT_EQ(documentText(), "");
        EXPECT_TRUE(documentTitleField()->isFirstResponder()) << "the title takes the keys";
        EXPECT_TRUE(LayoutCheck(*screen, *window).shownDocument()) << step << " shows";
    }
    EXPECT_NE(made[1], made[2]);

    // Closed, then opened again from its icon in the library.
    clickOn(*named("closeScribelButton"));
    ASSERT_TRUE(waitFor([&] { return document->isHidden(); })) << "the close button puts the window away";
    expectSoundLayout("closing the document");
    // A touch on pane 1's bar makes the pane halo the browser's, not the document's.
    clickOn(*pane(1).title());
    clickOn(*pane(1).haloButton());
    chooseHaloItem("halo_document");
    chooseHaloItem("savedScribelsKey");
    std::shared_ptr<View> icon;
    ASSERT_TRUE(waitFor([&] {
        auto row = named("scribelsScrollView");
        icon.reset();
        if (!isLauncherShown() || !row || row->isHidden())
            return false;
        for (auto& view : row->subviews()) {
            if (std::dynamic_pointer_cast<ThumbImageView>(view) && view->tag() == first && !view->isHidden())
                icon = view;
        }
        return icon != nullptr && AnimationClock::settled();
    })) << "the documents row shows the first document";
    clickOn(*icon);
    ASSERT_TRUE(waitFor([&] { return document->tag() == first && !document->isHidden(); })) << "the first document opens";
    expectSoundLayout("opening a document again");
    const Rect shownWindow = LayoutCheck(*screen, *window).visiblePart(*document);
    EXPECT_GT(shownWindow.width(), 300) << "the document shows whole, not as a shrunken box";
    EXPECT_GT(shownWindow.height(), 200) << "the document shows whole, not as a shrunken box";
}

// The document's share sheet opens inside the window, where its choices can be clicked.
TEST_F(WholeWindowJourney, TheDocumentsShareSheetOpensInsideTheWindow)
{
    chooseFromDocumentHalo("halo_share");
    chooseHaloItem("shareDocumentTextWithKey");
    ASSERT_TRUE(waitFor([] { return !ActionSheet::visibleSheets().empty(); })) << "the share sheet opens";
    GtkWidget* popover = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (void* panel : shown->shownPanels()) {
            if (GTK_IS_POPOVER(panel) && gtk_widget_get_mapped(GTK_WIDGET(panel)))
                popover = GTK_WIDGET(panel);
        }
        return popover != nullptr;
    })) << "its popover is on screen";
    GdkSurface* sheet = gtk_native_get_surface(GTK_NATIVE(popover));
    GdkSurface* main = gtk_native_get_surface(GTK_NATIVE(shown->nativeWindow()));
    ASSERT_TRUE(sheet && main && GDK_IS_POPUP(sheet));
    ASSERT_TRUE(waitFor([&] { return gdk_surface_get_height(sheet) > 1; }));
    const int x = gdk_popup_get_position_x(GDK_POPUP(sheet)), y = gdk_popup_get_position_y(GDK_POPUP(sheet));
    const int width = gdk_surface_get_width(sheet), height = gdk_surface_get_height(sheet);
    EXPECT_TRUE(x >= 0 && y >= 0 && x + width <= gdk_surface_get_width(main) && y + height <= gdk_surface_get_height(main))
        << "the sheet at (" << x << ", " << y << ", " << width << " x " << height << ") lies inside the window of "
        << gdk_surface_get_width(main) << " x " << gdk_surface_get_height(main);

    auto shownSheet = ActionSheet::visibleSheets().front();
    shownSheet->tapButton(shownSheet->cancelButtonIndex());
    ASSERT_TRUE(waitFor([] { return ActionSheet::visibleSheets().empty(); })) << "Cancel closes the sheet";
    expectSoundLayout("the share sheet cancelled");
}

// A page kept in the library opens where the person sees it, and stays when its pane is
// brought back to the front.
TEST_F(WholeWindowJourney, ALibraryPageOpensInSight)
{
    const int current = currentPane().number();
    auto state = openFromURLBar(server->url("/words"));
    const std::string number = std::to_string(current);
    press("addNewIcon" + number, state.toolBar());
    auto row = named<ScrollView>("bookmarksScrollView");
    std::shared_ptr<ThumbImageView> icon;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& child : row->subviews()) {
            if (auto thumb = std::dynamic_pointer_cast<ThumbImageView>(child); thumb && !thumb->isHidden())
                icon = thumb;
        }
        return icon && isLauncherShown();
    })) << "the launcher comes up with the bookmark's icon";
    ASSERT_TRUE(waitFor([&] { return !isLauncherShown(); })) << "and goes down again";
    expectSoundLayout("keeping a page in the library");

    openFromURLBar(server->url("/other"));
    press("toggleLauncher" + number, state.toolBar());
    ASSERT_TRUE(waitFor([&] { return isLauncherShown() && AnimationClock::settled(); })) << "the launcher shows";
    auto segments = named<SegmentedControl>("launcherControl");
    const Rect bar = segments->convertRectToView(segments->bounds(), nullptr);
    clickAt({ bar.minX() + bar.width() / double(segments->numberOfSegments()) / 2, bar.midY() }); // the bookmarks come first
    ASSERT_TRUE(waitFor([&] { return !row->isHidden() && segments->selectedSegmentIndex() == 0 && AnimationClock::settled(); }));
    clickOn(*icon);
    ASSERT_TRUE(waitFor([&] { return !isLauncherShown(); })) << "the launcher goes";
    std::optional<journey::Pane> opened;
    EXPECT_TRUE(waitFor([&] {
        for (int n = 1; n <= 3; ++n) {
            if (shows(pane(n), server->url("/words")))
                opened = pane(n);
        }
        return opened.has_value();
    })) << "the kept page opens in a pane";
    ASSERT_TRUE(opened);
    expectSoundLayout("opening the kept page");
    LayoutCheck check(*screen, *window);
    auto web = opened->webView();
    EXPECT_TRUE(check.showsInWindow(*web) && check.visiblePart(*web).height() > 150)
        << "the page is in sight: " << check.visiblePart(*web).height() << " points of it";
    EXPECT_EQ(currentPane().number(), opened->number()) << "its pane has the focus";
}
