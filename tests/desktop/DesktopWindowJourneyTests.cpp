#include "DesktopJourney.h"

#include "mainscreen/HaloMenuButton.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/ThumbImageView.h"
#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToastNotificationButton.h"
#include "peers/OriginServer.h"

#include "library/DbManager.h"
#include "platform/graphics/Image.h"
#include "platform/gtk/ToolTips.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ToolTip.h"

#include <algorithm>
#include <cstring>

using namespace platform;
using journey::AnimationClock;
using journey::centreInWindow;

namespace {

// Every shown button of the tree that draws a picture and no words of its own.
void collectIconButtons(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<Button>>& out)
{
    if (view->isHidden() || view->alpha() < 0.01)
        return;
    if (auto button = std::dynamic_pointer_cast<Button>(view);
        button && button->currentImage() && button->currentTitle().value_or("").empty())
        out.push_back(button);
    for (const auto& subview : view->subviews())
        collectIconButtons(subview, out);
}

// The share of the picture's pixels inside `area` (window points) whose brightness lies in
// [low, high).
double shareOfBrightness(const Image& picture, const Rect& area, double scale, int low, int high)
{
    const auto& bitmap = *picture.bitmap();
    int total = 0, within = 0;
    for (int y = int(area.minY() * scale); y < int(area.maxY() * scale); ++y) {
        for (int x = int(area.minX() * scale); x < int(area.maxX() * scale); ++x) {
            if (x < 0 || y < 0 || x >= bitmap.width() || y >= bitmap.height())
                continue;
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, bitmap.argb32().data() + (std::size_t(y) * std::size_t(bitmap.width()) + std::size_t(x)) * 4, 4);
            const int brightness = (int((pixel >> 16) & 0xff) + int((pixel >> 8) & 0xff) + int(pixel & 0xff)) / 3;
            ++total;
            within += brightness >= low && brightness < high;
        }
    }
    return total ? double(within) / total : 0;
}

class DesktopWindowJourney : public journey::DesktopJourney { };

}

// The keys people expect of a browser reach the commands of the tool bars even while a
// page has the keyboard: Ctrl+L opens the address bar, Ctrl+N starts a new document.
TEST_F(DesktopWindowJourney, KeyboardShortcutsSendTheToolBarsCommandsFromAPage)
{
    peers::OriginServer server;
    server.route("/page", peers::Answer::text("<html><body><input id=field autofocus></body></html>", "text/html"));
    auto web = loadIntoCurrentPane(server.url("/page")).webView();
    guitest::moveMouse(*shown, centreInWindow(*web));
    guitest::click();
    ASSERT_TRUE(waitFor([&] { return web->stringByEvaluatingJavaScriptFromString("String(document.hasFocus())") == "true"; }))
        << "the page has the keyboard";

    guitest::pressKeys({ "Control_L", "l" });
    auto field = named<TextField>("URLToolBarTextField");
    ASSERT_TRUE(field);
    EXPECT_TRUE(waitFor([&] { return field->isFirstResponder(); })) << "Ctrl+L: the address bar takes the typing";
    guitest::pressKeys({ "h", "i" });
    EXPECT_TRUE(waitFor([&] { return field->text().size() >= 2 && field->text().substr(field->text().size() - 2) == "hi"; }))
        << field->text();
    expectSoundLayout("Ctrl+L");

    guitest::pressKeys({ "Control_L", "n" });
    EXPECT_TRUE(waitFor([&] { return documentTitleField() && documentTitleField()->isFirstResponder(); }))
        << "Ctrl+N: a new document, its title ready for typing";
    expectSoundLayout("Ctrl+N");
}

// Every button that shows only a picture says in words what it does, and so does each
// item of the halo; the tooltip is found where the pointer rests on it.
TEST_F(DesktopWindowJourney, IconButtonsAndHaloItemsHaveTooltips)
{
    std::vector<std::shared_ptr<Button>> buttons;
    collectIconButtons(window, buttons);
    std::erase_if(buttons, [&](const auto& button) { return !window->bounds().contains(centreInWindow(*button)); });
    ASSERT_GT(buttons.size(), 10u);
    for (const auto& button : buttons)
        EXPECT_NE(toolTipOf(*button), "") << "a picture-only button at " << centreInWindow(*button).x << "," << centreInWindow(*button).y;

    // The large search mark of an empty pane, and the button of a folded pane, which puts
    // the pane away to its tab.
    for (int n = 1; n <= 3; ++n) {
        auto mark = named("logoGoogle" + std::to_string(n));
        ASSERT_TRUE(mark);
        if (mark->isHidden() || !window->bounds().contains(centreInWindow(*mark)))
            continue;
        auto markTip = gtk::toolTipAt(*window, centreInWindow(*mark));
        EXPECT_TRUE(markTip && markTip->text.find("type an address") != std::string::npos) << "pane " << n << "'s search mark";
    }
    ASSERT_TRUE(pane(1).webView()->isHidden()) << "pane 1 starts folded";
    auto folded = gtk::toolTipAt(*window, centreInWindow(*pane(1).minimizeButton()));
    ASSERT_TRUE(folded);
    EXPECT_EQ(folded->text, "Close pane 1 to its tab");

    auto ext = named<Button>("haloExtensionsMenu");
    ASSERT_TRUE(ext);
    auto tip = gtk::toolTipAt(*window, centreInWindow(*ext));
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->text, "Make pane 1 the current pane");

    // The extensions button shows that it made pane 1 the current pane.
    guitest::moveMouse(*shown, centreInWindow(*ext));
    guitest::click();
    EXPECT_TRUE(waitFor([&] {
        for (const auto& shownToast : ToastManager::sharedManager().shownButtons()) {
            if (shownToast->notification()->description() == "Pane 1 is the current pane")
                return true;
        }
        return false;
    }));
    EXPECT_EQ(currentPane().number(), 1);
    expectSoundLayout("the Ext button");

    RunLoop::main()->post([&] { openHaloFrom(*named<Button>("haloBrowserMenu")); });
    ASSERT_TRUE(waitFor([&] { return isHaloOpen() && !haloItems().empty(); }));
    for (const auto& item : haloItems()) {
        if (item->menuItem()) {
            EXPECT_NE(toolTipOf(*item), "") << item->menuItem()->at("title").toString();
        }
    }

    // Items whose pictures carry short codes ("TWT PAGE", "TO NORD") say in words what they
    // do where the pointer rests on them.
    // The back button in the middle of the ring leads up a level, and closes the top one.
    auto closeHalo = [&] {
        for (int level = 0; level < 3 && isHaloOpen(); ++level) {
            auto back = haloBackButton();
            ASSERT_TRUE(waitFor([&] { return back->alpha() > 0.9 && journey::AnimationClock::settled(); }));
            clickOn(*back);
            waitFor([&] { return journey::AnimationClock::settled(); });
        }
        ASSERT_TRUE(waitFor([&] { return !isHaloOpen(); })) << "the halo closes";
    };
    closeHalo();
    struct Coded {
        const char* submenu;
        const char* item;
        const char* words;
    };
    for (const Coded& coded : { Coded { "shareMenuKey", "twitterKeyL1", "Share the page on Twitter" },
             Coded { "translateKey", "nordicTranslationsKey", "Translate into a Nordic language" } }) {
        press("didPressHaloMenuButton", currentPane().toolBar());
        chooseHaloItem(coded.submenu);
        std::shared_ptr<HaloMenuButton> item;
        ASSERT_TRUE(waitFor([&] {
            for (const auto& button : haloItems()) {
                if (button->menuItem() && journey::holds(*button->menuItem(), "title", coded.item) && button->alpha() > 0.9)
                    item = button;
            }
            return item != nullptr;
        })) << coded.submenu
            << " offers " << coded.item;
        guitest::moveMouse(*shown, centreInWindow(*item));
        auto tip = gtk::toolTipAt(*window, centreInWindow(*item));
        ASSERT_TRUE(tip) << coded.item;
        EXPECT_EQ(tip->text, coded.words);
        expectSoundLayout(std::string("the halo's ") + coded.submenu);
        closeHalo();
    }
}

// The launcher's white names read on any wallpaper: each sits on a dark band of its own.
TEST_F(DesktopWindowJourney, TheLaunchersNamesAreLegibleOnTheWallpaper)
{
    peers::OriginServer server;
    server.route("/page", peers::Answer::text("<html><head><title>Kept</title></head><body>kept</body></html>", "text/html"));
    auto kept = loadIntoCurrentPane(server.url("/page"));
    // The page's title, which names the bookmark, lands a turn after its load.
    ASSERT_TRUE(waitFor([&] { return kept.title() && kept.title()->text() == "Kept"; })) << "the page's title shows";
    auto row = named<ScrollView>("bookmarksScrollView");
    ASSERT_TRUE(row);
    const std::size_t before = row->subviews().size();
    RunLoop::main()->post([&] { addCurrentPageToLibrary(); });
    ASSERT_TRUE(waitFor([&] { return row->subviews().size() > before; })) << "the page is kept as a bookmark";
    RunLoop::main()->post([&] {
        if (!isLauncherShown())
            toggleLauncher();
    });
    ASSERT_TRUE(waitFor([&] { return isLauncherShown(); }));

    std::size_t shownNames = 0;
    for (const auto& icon : row->subviews()) {
        for (const auto& part : icon->subviews()) {
            auto name = std::dynamic_pointer_cast<TextField>(part);
            if (!name || icon->isHidden())
                continue;
            ++shownNames;
            EXPECT_TRUE(name->backgroundColor() && name->backgroundColor()->alpha() > 0.3) << name->text() << ": white on the wallpaper";
        }
    }
    EXPECT_GT(shownNames, 0u) << "the kept page shows";
    // What a person sees: a dark plate under the white letters, whatever the picture under it.
    ASSERT_TRUE(waitFor([&] { return AnimationClock::settled(); }));
    std::shared_ptr<Image> picture;
    ASSERT_TRUE(waitFor([&] { return bool(picture = shown->capture()); }));
    for (const auto& icon : row->subviews()) {
        for (const auto& part : icon->subviews()) {
            auto name = std::dynamic_pointer_cast<TextField>(part);
            if (!name || icon->isHidden() || name->text().empty())
                continue;
            const Rect area = name->convertRectToView(name->bounds(), nullptr).insetBy(4, 3);
            EXPECT_GT(shareOfBrightness(*picture, area, shown->contentScale(), 0, 150), 0.6) << name->text() << ": the plate is dark";
            EXPECT_GT(shareOfBrightness(*picture, area, shown->contentScale(), 220, 256), 0.02)
                << name->text() << ": the letters are light";
        }
    }
    expectSoundLayout("the launcher");
}
// The saved session is kept among the bookmarks but is none a person made: the launcher
// shows no icon for it, and moving and deleting the bookmarks around it keeps each icon on
// its own record and the library's order whole.
TEST_F(DesktopWindowJourney, TheLauncherShowsNoSessionAndKeepsTheOrderAroundIt)
{
    peers::OriginServer server;
    for (const char* name : { "One", "Two" })
        server.route(std::string("/") + name,
            peers::Answer::text(
                std::string("<html><head><title>") + name + "</title></head><body>" + name + "</body></html>", "text/html"));
    auto& db = library();
    ASSERT_TRUE(db.getLumoRecordWithTitle_tableName(kLastSessionTitle, "bookmarks_table").title) << "the first start has a session";
    auto row = named<ScrollView>("bookmarksScrollView");
    for (const char* name : { "One", "Two" }) {
        auto title = loadIntoCurrentPane(server.url(std::string("/") + name)).title();
        ASSERT_TRUE(waitFor([&] { return title->text() == name; })) << "the pane is titled " << name;
        RunLoop::main()->post([&] { addCurrentPageToLibrary(); });
        ASSERT_TRUE(waitFor([&] { return isLauncherShown(); })) << "the launcher shows where " << name << " went";
        ASSERT_TRUE(waitFor([&] { return !isLauncherShown() && AnimationClock::settled(); })) << "and goes";
    }
    RunLoop::main()->post([&] { toggleLauncher(); });
    ASSERT_TRUE(waitFor([&] { return isLauncherShown() && !row->isHidden() && AnimationClock::settled(); })) << "the bookmarks show";
    expectSoundLayout("the launcher with two kept pages");

    // Each icon in its place, left to right, and the record its tag names.
    auto shownIcons = [&] {
        std::vector<std::shared_ptr<ThumbImageView>> icons;
        for (const auto& child : row->subviews()) {
            if (auto icon = std::dynamic_pointer_cast<ThumbImageView>(child); icon && !icon->isHidden())
                icons.push_back(icon);
        }
        std::sort(icons.begin(), icons.end(), [](const auto& a, const auto& b) { return a->home().minX() < b->home().minX(); });
        return icons;
    };
    auto named = [&](const std::shared_ptr<ThumbImageView>& icon) {
        return db.getLumoRecordAt_tableName(int(icon->tag()), "bookmarks_table").title.value_or("");
    };
    auto nameShown = [](const std::shared_ptr<ThumbImageView>& icon) {
        for (const auto& part : icon->subviews()) {
            if (auto field = std::dynamic_pointer_cast<TextField>(part))
                return field->text();
        }
        return std::string();
    };
    auto expectRow = [&](const std::vector<std::string>& names, const char* step) {
        std::vector<std::string> shownNames, stored;
        for (const auto& icon : shownIcons()) {
            shownNames.push_back(nameShown(icon));
            EXPECT_EQ(named(icon), nameShown(icon)) << step << ": the icon's tag names its own record";
        }
        EXPECT_EQ(shownNames, names) << step;
        // The session, which the program keeps while it runs, may move to the end at any
        // time; the stored indexes stay 0..n-1 and the bookmarks keep their order.
        int expected = 0;
        for (const auto& record : db.getLumoRecords_filter("bookmarks_table", "")) {
            EXPECT_EQ(record.orderIndex, expected++) << step;
            if (!isSessionRecord(record))
                stored.push_back(record.title.value_or(""));
        }
        EXPECT_EQ(stored, names) << step << ": the stored order";
    };
    expectRow({ "One", "Two" }, "two kept pages");

    // Two dragged with the mouse over One's place.
    auto icons = shownIcons();
    const Point from = centreInWindow(*icons[1]);
    guitest::moveMouse(*shown, from);
    guitest::mouseButton(true);
    // The first move past the threshold only grabs the icon; a busy window may fold the
    // later moves into that one, so the rest wait for the grab.
    guitest::moveMouse(*shown, { from.x - 10.0, from.y });
    ASSERT_TRUE(waitFor([&] { return icons[1]->isDragging(); })) << "the icon is grabbed";
    for (double left : { 100.0, 200.0, 260.0 }) {
        guitest::moveMouse(*shown, { from.x - left, from.y });
        pause(0.05);
    }
    guitest::mouseButton(false);
    ASSERT_TRUE(waitFor([&] { return !isDraggingLauncherIcon() && AnimationClock::settled(); })) << "the drag ends";
    expectRow({ "Two", "One" }, "the drag");
    expectSoundLayout("a bookmark moved");

    // One deleted: a held press gives the delete buttons, a click on One's and the
    // confirmation.
    icons = shownIcons();
    guitest::moveMouse(*shown, centreInWindow(*icons[0]));
    guitest::mouseButton(true);
    const bool editing = waitFor([&] { return isEditingLauncherIcons(); }, 5);
    guitest::mouseButton(false);
    ASSERT_TRUE(editing) << "a held press turns on the edit mode";
    std::shared_ptr<Button> remove;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& part : icons[1]->subviews()) {
            if (auto button = std::dynamic_pointer_cast<Button>(part); button && !button->isHidden() && button->alpha() > 0.9)
                remove = button;
        }
        return remove != nullptr && AnimationClock::settled();
    })) << "One's delete button shows";
    clickOn(*remove);
    ASSERT_TRUE(waitFor([] { return !ActionSheet::visibleSheets().empty(); })) << "the deletion is to be confirmed";
    expectSoundLayout("the deletion to confirm");
    auto sheet = ActionSheet::visibleSheets().front();
    sheet->tapButton(sheet->destructiveButtonIndex());
    ASSERT_TRUE(waitFor([&] { return ActionSheet::visibleSheets().empty() && shownIcons().size() == 1 && AnimationClock::settled(); }));
    expectRow({ "Two" }, "the deletion");
    expectSoundLayout("a bookmark deleted");
}

// The keys the help document lists work in the window: Alt+Left and Alt+Right step back
// and forward in the pane, Ctrl+F finds on its page and Ctrl+Q closes the window. (F11
// asks the window manager for the whole screen; the test's X server runs none.)
TEST_F(DesktopWindowJourney, TheKeysTheHelpDocumentListsWork)
{
    const std::string help = documentText();
    for (const char* key : { "Ctrl+L", "Ctrl+F", "Ctrl+N", "F11", "Ctrl+Q", "Alt+Left", "Alt+Right" })
        EXPECT_NE(help.find(key), std::string::npos) << key << " is listed in the help document";

    peers::OriginServer server;
    for (const char* path : { "/first", "/second" })
        server.route(path, peers::Answer::text(std::string("<html><body>") + path + "</body></html>", "text/html"));
    loadIntoCurrentPane(server.url("/first"));
    auto second = loadIntoCurrentPane(server.url("/second"));
    auto web = second.webView();
    auto showing = [&](const std::string& path) {
        return !web->isLoading() && web->request() && web->request()->url().absoluteString() == server.url(path);
    };
    // The web view may not have begun the second load when it first looks idle: the pane's
    // own history holds the page once it has been shown.
    const std::string both = "history " + server.url("/first") + " " + server.url("/second") + ", at 1";
    ASSERT_TRUE(waitFor([&] { return second.historyReport() == both; })) << second.historyReport();
    auto back = named<Button>("browserBackButton");
    ASSERT_TRUE(waitFor([&] { return !back->isHidden() && back->isEnabled(); })) << "there is a page to go back to";
    clickOn(*web);
    ASSERT_TRUE(waitFor([&] { return web->stringByEvaluatingJavaScriptFromString("String(document.hasFocus())") == "true"; }))
        << "the page has the keyboard";

    guitest::pressKeys({ "Alt_L", "Left" });
    EXPECT_TRUE(waitFor([&] { return showing("/first"); })) << "Alt+Left goes back";
    auto forward = named<Button>("browserForwardButton");
    ASSERT_TRUE(waitFor([&] { return !forward->isHidden() && forward->isEnabled(); })) << "there is a page to go forward to";
    guitest::pressKeys({ "Alt_L", "Right" });
    EXPECT_TRUE(waitFor([&] { return showing("/second"); })) << "Alt+Right goes forward";
    expectSoundLayout("back and forward by the keys");

    guitest::pressKeys({ "Control_L", "f" });
    EXPECT_TRUE(waitFor([&] { return named<TextField>("findOnPage")->isFirstResponder(); })) << "Ctrl+F: the find field takes the typing";
    expectSoundLayout("Ctrl+F");
    press("searchToolBarDone", named("searchToolBar"));

    auto closed = std::make_shared<bool>(false);
    shown->setCloseHandler([closed] { *closed = true; });
    guitest::pressKeys({ "Control_L", "q" });
    EXPECT_TRUE(waitFor([&] { return *closed; })) << "Ctrl+Q closes the window";
}
