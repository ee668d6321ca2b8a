/*
 * Drives the launcher inside a started main screen, with the document editor, web panes, websites
 * strip, curtains and session life cycle it reaches, over the device's library file emptied of its
 * four tables. LauncherScreen builds the screen in a window, seeds records (each with a 230 x 240
 * thumbnail in its item folder unless told otherwise) and reads the file back through its own
 * sqlite connection for visit counts and stored order. Touches go through a synthesizer on the
 * window and time through the environment's virtual clock. Each test adds records first, then
 * builds or shows a row, acts on it by touch or by calling the launcher, and compares the stored
 * "title@orderIndex" list with what the icons show.
 */
#include "StartUpEnvironment.h"
#include "browser/LoadFilter.h"
#include "browser/ReadingList.h"
#include "browser/WebPanes.h"
#include "editor/DocumentEditor.h"
#include "mainscreen/Curtains.h"
#include "mainscreen/Launcher.h"
#include "mainscreen/NetworkMonitor.h"
#include "mainscreen/SessionLifeCycle.h"
#include "mainscreen/ToolBarSlides.h"
#include "mainscreen/WebsitesStrip.h"
#include "support/MainScreenUnderTest.h"
#include "support/TestSupport.h"

#include "mainscreen/ThumbImageView.h"
#include "mainscreen/ToastManager.h"
#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToastNotificationButton.h"

#include "library/DbManager.h"
#include "library/ItemFolders.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/headless/WebViewDouble.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace platform;
using mainscreentest::StartUpEnvironment;

namespace {

// A started main screen in a window, over a library whose four tables hold only what the
// test adds (each record with a 230 x 240 thumbnail unless told otherwise).
struct LauncherScreen {
    // The environment is built with the given idiom before the window, screen and touches,
    // following member order. Each of the four tables is emptied through a separate connection, so
    // only what a test adds shows in the rows, and the network reads as connected unless a test
    // changes it.
    explicit LauncherScreen(DeviceIdiom idiom = DeviceIdiom::Tablet) : env(idiom)
    {
        window->addSubview(screen.view());
        for (const char* table : { "bookmarks_table", "scribels_table", "RSS_table", "readlater_table" })
            sql(std::string("DELETE FROM ") + table);
        screen.networkMonitor().setConnected(true);
        // The panel takes touches above the tap-blocking curtain.
        screen.view()->bringSubviewToFront(screen.launcher().views().launcherView);
    }

    static std::string libraryFile()
    {
        // The file follows the device: the pad idiom uses ".lumorande.sqlite" and any other
        // ".lumorande_iPhone.sqlite", so a phone fixture empties and reads the phone's library.
        return path::appendingPathComponent(Folders::documents(),
            Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad ? ".lumorande.sqlite" : ".lumorande_iPhone.sqlite");
    }

    void sql(const std::string& statement)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(libraryFile().c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        // A failing statement fails the test with sqlite's own message; the ASSERT on opening
        // returns from this helper only.
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // Answers the visit count of the first record with this title, 0 when its visits are null, and
    // -1 when no record has the title; the title is bound as a parameter while the table name is
    // spliced into the statement.
    int visits(const std::string& table, const std::string& title)
    {
        sqlite3* db = nullptr;
        sqlite3_open(libraryFile().c_str(), &db);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, ("SELECT COALESCE(visits,0) FROM " + table + " WHERE title=?").c_str(), -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, title.c_str(), -1, SQLITE_TRANSIENT);
        int result = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return result;
    }

    void add(const std::string& table, const std::string& type, const std::string& title, bool thumbnail = true,
        const std::string& content = {}, const std::function<void(LumoItem&)>& fill = {})
    {
        LumoItem record;
        record.title = title;
        record.kType = type;
        record.kUUID = makeUUIDString();
        record.isEditable = true;
        record.scribelContent = content;
        // The order index is the table's count before saving, so records added in turn take places
        // 0, 1, 2.
        record.orderIndex = screen.library().getLumoRecordsCount(table);
        // fill runs after the defaults are set and before the thumbnail and the save, so it can
        // set a URL or an offline copy path from the record's own UUID.
        if (fill)
            fill(record);
        if (thumbnail) {
            // The thumbnail goes to thumbnail.png in the record's item folder; the delete test
            // checks that this folder goes with its record.
            auto folder = path::appendingPathComponent(Folders::documents(), *library::itemFolderPath(*record.kUUID));
            ASSERT_TRUE(FileManager::createDirectory(folder, Intermediates::Create).ok());
            auto context = BitmapContext::createForImage(Size { 230, 240 }, true);
            auto png = Image::withBitmap(context->makeImage())->pngData();
            ASSERT_TRUE(png.ok());
            ASSERT_TRUE(FileManager::writeData(path::appendingPathComponent(folder, "thumbnail.png"), png.value()).ok());
        }
        // A failed ASSERT here returns from add only; the test goes on, already marked failed,
        // with the record missing.
        ASSERT_TRUE(screen.library().saveRecordLumorandeDB_parent_tableName(record, nullptr, table));
    }

    std::vector<std::shared_ptr<ThumbImageView>> icons(const std::shared_ptr<ScrollView>& row)
    {
        std::vector<std::shared_ptr<ThumbImageView>> found;
        for (auto& child : row->subviews())
            if (auto icon = std::dynamic_pointer_cast<ThumbImageView>(child))
                found.push_back(icon);
        // Sorting by x makes index 0 the leftmost place, whatever order the subviews were added
        // in.
        std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a->frame().origin.x < b->frame().origin.x; });
        return found;
    }

    std::vector<std::string> titles(const std::string& table)
    {
        std::vector<std::string> result;
        for (auto& record : screen.library().getLumoRecords_filter(table, ""))
            result.push_back(record.title.value_or("") + "@" + std::to_string(record.orderIndex));
        return result;
    }

    // The addresses pane n's current web view was asked to load.
    std::vector<std::string> loadsOf(int n)
    {
        // Answers nothing when pane n's current web view isn't the headless double.
        auto web = std::dynamic_pointer_cast<headless::WebViewDouble>(screen.paneWebView(n));
        return web ? web->requestURLs() : std::vector<std::string>();
    }

    // The centre of an icon in window coordinates, below its delete corner.
    Point centreOf(const std::shared_ptr<ThumbImageView>& icon) { return icon->convertPointToView(Point { 120, 120 }, nullptr); }

    StartUpEnvironment env;
    std::shared_ptr<Window> window { std::make_shared<Window>(Rect(0, 0, 768, 1024)) };
    testsupport::MainScreenUnderTest screen;
    TouchSynthesizer touches { window };
};

}

TEST(Launcher, RowIsBuiltFromItsTableWithPlaceholderForAMissingThumbnail)
{
    LauncherScreen launcher;
    // The 41-character title and 276-character text each come back one shorter: the name cut to 40
    // characters and the preview to 275.
    launcher.add("scribels_table", kTypeScribel, std::string(41, 'a'), true, std::string(276, 'x'));
    launcher.add("scribels_table", kTypeScribel, "no picture", false);
    launcher.add("scribels_table", kTypeScribel, std::string(40, 'b'), true, std::string(275, 'y'));
    // updateScribelsScrollView builds the documents row from the table.
    launcher.screen.launcher().updateScribelsScrollView();

    auto& row = launcher.screen.launcher().views().scribelsScrollView;
    auto icons = launcher.icons(row);
    ASSERT_EQ(icons.size(), 3u);
    for (std::size_t i = 0; i < icons.size(); ++i) {
        // Icons stand 245 apart, each 245 x 295, the 230 x 240 thumbnail plus 15 wide and 55 tall;
        // the placeholder icon gets the same frame, and each tag equals its place.
        EXPECT_EQ(icons[i]->frame(), Rect(245.0 * static_cast<double>(i), 0, 245, 295));
        EXPECT_EQ(icons[i]->tag(), static_cast<long>(i));
        EXPECT_EQ(icons[i]->type(), kTypeScribel);
    }
    // Worked: three icons of 245 give a width of 735; the height 230 is the row's own.
    EXPECT_EQ(row->contentSize(), (Size { 735, 230 }));
    // The record without a picture stays in the library.
    EXPECT_EQ(launcher.screen.library().getLumoRecordsCount("scribels_table"), 3);

    // Pairs an icon's name field text with its preview text view's text.
    auto textOf = [](const std::shared_ptr<ThumbImageView>& icon) {
        std::pair<std::string, std::string> texts;
        for (auto& child : icon->subviews()) {
            if (auto field = std::dynamic_pointer_cast<TextField>(child))
                texts.first = field->text();
            else if (auto preview = std::dynamic_pointer_cast<TextView>(child))
                texts.second = preview->text();
        }
        return texts;
    };
    EXPECT_EQ(textOf(icons[0]), std::make_pair(std::string(40, 'a'), std::string(275, 'x')));
    EXPECT_EQ(textOf(icons[2]), std::make_pair(std::string(40, 'b'), std::string(275, 'y')));
}

TEST(Launcher, SegmentsShowOneRowAndToggleKeepsTheSelection)
{
    LauncherScreen launcher;
    auto& c = launcher.screen;
    // Showing puts the panel at y 635.
    c.launcher().showLauncher();
    EXPECT_TRUE(c.launcher().isLauncherVisible());
    EXPECT_EQ(c.launcher().views().launcherView->frame().origin.y, 635);
    // Segment 2 shows the feeds row and hides the bookmarks row.
    c.launcher().views().launcherControl->setSelectedSegmentIndex(2);
    c.launcher().launcherControlAction();
    EXPECT_FALSE(c.launcher().views().RSSScrollView->isHidden());
    EXPECT_TRUE(c.launcher().views().bookmarksScrollView->isHidden());
    // Three toggles from shown go hidden, shown, hidden; the selected segment and its row survive
    // the hiding.
    c.launcher().toggleLauncher();
    c.launcher().toggleLauncher();
    c.launcher().toggleLauncher();
    EXPECT_FALSE(c.launcher().isLauncherVisible());
    EXPECT_EQ(c.launcher().views().launcherView->frame().origin.y, 1030);
    EXPECT_EQ(c.launcher().views().launcherControl->selectedSegmentIndex(), 2);
    EXPECT_FALSE(c.launcher().views().RSSScrollView->isHidden());
    for (auto* row : { &c.launcher().views().bookmarksScrollView, &c.launcher().views().readLaterScrollView,
             &c.launcher().views().topScrollView, &c.launcher().views().searchScrollView })
        EXPECT_TRUE((*row)->isHidden());

    // After the documents launcher, showing selects bookmarks again.
    c.launcher().showSavedDocuments();
    // The documents launcher leaves no segment selected, so the next show selects segment 0 and
    // shows the bookmarks row.
    EXPECT_EQ(c.launcher().views().launcherControl->selectedSegmentIndex(), SegmentedControl::kNoSegment);
    c.launcher().hideLauncher(false);
    c.launcher().showLauncher();
    EXPECT_EQ(c.launcher().views().launcherControl->selectedSegmentIndex(), 0);
    EXPECT_FALSE(c.launcher().views().bookmarksScrollView->isHidden());
}

TEST(Launcher, TapOpensADocumentAndCountsAVisitButNotOnTheDeleteCorner)
{
    LauncherScreen launcher;
    launcher.add("scribels_table", kTypeScribel, "First", true, "first text");
    launcher.add("scribels_table", kTypeScribel, "Second", true, "second text");
    auto& c = launcher.screen;
    c.launcher().showSavedDocuments();
    auto icons = launcher.icons(c.launcher().views().scribelsScrollView);
    ASSERT_EQ(icons.size(), 2u);

    // The second icon's delete corner: no visit is counted and the panel stays up.
    launcher.touches.tap(icons[1]->convertPointToView(Point { 10, 10 }, nullptr));
    EXPECT_EQ(launcher.visits("scribels_table", "Second"), 0);
    EXPECT_TRUE(c.launcher().isLauncherVisible());

    // A tap at the centre counts one visit, loads the record's text and title into the editor,
    // makes its tag 1 the open index and hides the panel.
    launcher.touches.tap(launcher.centreOf(icons[1]));
    EXPECT_EQ(launcher.visits("scribels_table", "Second"), 1);
    EXPECT_EQ(c.documentEditor().textView()->text(), "second text");
    EXPECT_EQ(c.documentEditor().titleField()->text(), "Second");
    EXPECT_EQ(c.documentEditor().openDocumentIndex(), 1);
    EXPECT_FALSE(c.launcher().isLauncherVisible());
}

TEST(Launcher, OfflineBookmarkShowsTheNoticeAndHoldTogglesEditMode)
{
    LauncherScreen launcher;
    launcher.add("bookmarks_table", kTypeBookmark, "Site");
    launcher.add("scribels_table", kTypeScribel, "Doc");
    auto& c = launcher.screen;
    // With the network down, opening the bookmark at tag 0 counts no visit and pane 3's browser
    // view stays hidden.
    c.networkMonitor().setConnected(false);
    c.launcher().addIconsToScrollView("bookmarks_table");
    c.tapLauncherIcon(0, kTypeBookmark);
    EXPECT_EQ(launcher.visits("bookmarks_table", "Site"), 0);
    EXPECT_TRUE(c.webPanes().pane(3)->views().browserView->isHidden());

    c.launcher().showSavedDocuments();
    auto icon = launcher.icons(c.launcher().views().scribelsScrollView).at(0);
    // Holding half a second enters edit mode.
    launcher.touches.hold(launcher.centreOf(icon), 0.5);
    EXPECT_TRUE(c.launcher().isEditingLauncher());
    // The delete button shows, and a tap while editing opens nothing.
    auto button = std::dynamic_pointer_cast<Button>(icon->subviews().at(1));
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isHidden());
    // A tap while editing opens nothing, and a second hold leaves edit mode.
    launcher.touches.tap(launcher.centreOf(icon));
    EXPECT_EQ(launcher.visits("scribels_table", "Doc"), 0);
    launcher.touches.hold(launcher.centreOf(icon), 0.5);
    EXPECT_FALSE(c.launcher().isEditingLauncher());
}

TEST(Launcher, DraggingPastTheNextIconSwapsThemAndStoresTheOrder)
{
    LauncherScreen launcher;
    for (const char* title : { "A", "B", "C" })
        launcher.add("bookmarks_table", kTypeBookmark, title);
    auto& c = launcher.screen;
    c.launcher().addIconsToScrollView("bookmarks_table");
    c.launcher().showLauncher();
    auto icons = launcher.icons(c.launcher().views().bookmarksScrollView);
    ASSERT_EQ(icons.size(), 3u);

    // The finger goes down on A's centre and moves right by 10, 100, 200 and 260 points; 260 is
    // past one icon width of 245.
    auto finger = launcher.touches.touchDown(launcher.centreOf(icons[0]));
    Point at = launcher.centreOf(icons[0]);
    for (double dx : { 10.0, 100.0, 200.0, 260.0 }) {
        launcher.touches.moveTo(finger, Point { at.x + dx, at.y });
    }
    // The homes trade places during the drag, before the finger lifts: B's at 0, A's at 245.
    EXPECT_EQ(icons[1]->home().origin.x, 0);
    EXPECT_EQ(icons[0]->home().origin.x, 245);
    // Lifting stores the new order B@0, A@1, C@2 and swaps the two icons' tags.
    launcher.touches.lift(finger);
    EXPECT_EQ(launcher.titles("bookmarks_table"), (std::vector<std::string> { "B@0", "A@1", "C@2" }));
    EXPECT_EQ(icons[0]->tag(), 1);
    EXPECT_EQ(icons[1]->tag(), 0);
}

// A long row builds icons only around the places it shows, more as it scrolls; dragging
// and deleting far along keep each icon's tag, name and place on its own record.
TEST(Launcher, ALongRowBuildsTheIconsItShowsAndEditsFarAlongKeepTheOrder)
{
    LauncherScreen launcher;
    constexpr int kRecords = 40;
    for (int n = 0; n < kRecords; ++n)
        launcher.add("bookmarks_table", kTypeBookmark, "B" + std::to_string(n), false);
    auto& c = launcher.screen;
    c.launcher().addIconsToScrollView("bookmarks_table");
    c.launcher().showLauncher();
    auto& row = c.launcher().views().bookmarksScrollView;
    // Worked: 40 records of 245 give 9800; the width covers each record although few icons exist.
    EXPECT_EQ(row->contentSize().width, 245.0 * kRecords);

    // Each built icon sits at its record's place and names it.
    auto expectIconsMatchTheTable = [&](const char* when) {
        SCOPED_TRACE(when);
        const auto records = c.library().getLumoRecords_filter("bookmarks_table", "");
        for (auto& icon : launcher.icons(row)) {
            // An icon's place is its x divided by 245.
            const long place = static_cast<long>(icon->frame().origin.x / 245);
            ASSERT_LT(place, static_cast<long>(records.size()));
            EXPECT_EQ(icon->tag(), place);
            auto name = std::dynamic_pointer_cast<TextField>(icon->subviews().at(2));
            ASSERT_TRUE(name);
            EXPECT_EQ(name->text(), records[static_cast<std::size_t>(place)].title.value_or(""));
        }
    };
    auto icons = launcher.icons(row);
    ASSERT_FALSE(icons.empty());
    // At the start fewer than 20 icons exist, the first at tag 0.
    EXPECT_LT(icons.size(), static_cast<std::size_t>(kRecords) / 2);
    EXPECT_EQ(icons.front()->tag(), 0);
    expectIconsMatchTheTable("at the start");

    // An offset of 30 x 245 = 7350 brings place 30 to the left edge; icons at tags 30 and 31 exist
    // afterwards and tag 0's is gone.
    row->setContentOffset(Point { 30 * 245, 0 });
    icons = launcher.icons(row);
    // iconAt searches the icons last collected, so the list is collected again after each scroll
    // or edit.
    auto iconAt = [&](long tag) {
        auto found = std::find_if(icons.begin(), icons.end(), [tag](auto& icon) { return icon->tag() == tag; });
        return found == icons.end() ? nullptr : *found;
    };
    ASSERT_TRUE(iconAt(30) && iconAt(31));
    EXPECT_FALSE(iconAt(0)) << "icons far out of sight leave the row";
    expectIconsMatchTheTable("scrolled far along");

    auto dragged = iconAt(30);
    auto finger = launcher.touches.touchDown(launcher.centreOf(dragged));
    const Point at = launcher.centreOf(dragged);
    // A drag of 260 moves B30 past B31: they trade indexes 30 and 31 while their neighbours keep
    // theirs.
    for (double dx : { 10.0, 100.0, 200.0, 260.0 })
        launcher.touches.moveTo(finger, Point { at.x + dx, at.y });
    launcher.touches.lift(finger);
    auto titles = launcher.titles("bookmarks_table");
    ASSERT_EQ(titles.size(), static_cast<std::size_t>(kRecords));
    EXPECT_EQ(titles[29], "B29@29");
    EXPECT_EQ(titles[30], "B31@30");
    EXPECT_EQ(titles[31], "B30@31");
    EXPECT_EQ(titles[32], "B32@32");
    expectIconsMatchTheTable("after a drag");

    c.launcher().editLauncherIcons();
    icons = launcher.icons(row);
    // After the drag, tag 31 is B30's icon, so deleting it leaves B32 at index 31.
    auto button = std::dynamic_pointer_cast<Button>(iconAt(31)->subviews().at(1));
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isHidden());
    c.launcher().didPressDeleteIconButton(button);
    auto sheets = ActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    sheets[0]->tapButton(sheets[0]->destructiveButtonIndex());
    titles = launcher.titles("bookmarks_table");
    ASSERT_EQ(titles.size(), static_cast<std::size_t>(kRecords - 1));
    EXPECT_EQ(titles[31], "B32@31");
    expectIconsMatchTheTable("after a deletion");
    // Icons built while editing show their delete buttons too.
    launcher.env.time.advance(0.6);
    row->setContentOffset(Point { 36 * 245, 0 });
    icons = launcher.icons(row);
    ASSERT_TRUE(iconAt(38));
    EXPECT_FALSE(iconAt(38)->subviews().at(1)->isHidden());

    row->setContentOffset(Point { 0, 0 });
    icons = launcher.icons(row);
    ASSERT_TRUE(iconAt(0));
    expectIconsMatchTheTable("scrolled back");
}

// The row reads its records a page at a time as it scrolls: far along, past the saved
// session near its start, each icon still names the record of its place, and the newest
// record's icon is built where the row ends.
TEST(Launcher, ARowReadByPageStepsOverTheSessionFarAlong)
{
    LauncherScreen launcher;
    constexpr int kRecords = 60;
    for (int n = 0; n < kRecords; ++n)
        launcher.add("bookmarks_table", kTypeBookmark, n == 3 ? std::string(kLastSessionTitle) : "B" + std::to_string(n), false);
    auto& c = launcher.screen;
    c.launcher().addIconsToScrollView("bookmarks_table");
    c.launcher().showLauncher();
    auto& row = c.launcher().views().bookmarksScrollView;
    // Worked: 60 records less the session leave 59 places, 245 x 59 = 14455 wide.
    EXPECT_EQ(row->contentSize().width, 245.0 * (kRecords - 1));

    // The offsets 0, 40 and 10 places go forward and then back, so pages are read in both
    // directions.
    for (double place : { 0.0, 40.0, 10.0 }) {
        row->setContentOffset(Point { place * 245, 0 });
        auto icons = launcher.icons(row);
        ASSERT_FALSE(icons.empty());
        for (auto& icon : icons) {
            const long at = static_cast<long>(icon->frame().origin.x / 245);
            // Places below 3 hold their own order index; from 3 on the session's index is skipped,
            // so place 40 holds order 41, named "B41".
            const long orderIndex = at < 3 ? at : at + 1;
            EXPECT_EQ(icon->tag(), orderIndex) << "place " << at;
            auto name = std::dynamic_pointer_cast<TextField>(icon->subviews().at(2));
            ASSERT_TRUE(name);
            EXPECT_EQ(name->text(), "B" + std::to_string(orderIndex));
        }
    }
    // Order index 59 is the newest record; with the session taking no place it sits at place 58, x
    // 245 x 58 = 14210.
    auto newest = c.launcher().iconForOrderIndex("bookmarks_table", kRecords - 1);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->frame().origin.x, 245.0 * (kRecords - 2));
}

// The saved session is a bookmark with no icon. Moving and deleting the icons around it
// keeps each icon's tag on its own record and the stored order dense, and the next save
// puts the session last again.
TEST(Launcher, TheSessionHasNoIconAndEditsAroundItKeepTheStoredOrder)
{
    LauncherScreen launcher;
    // The session is stored at index 1, between A and B.
    for (const char* title : { "A", kLastSessionTitle, "B", "C" })
        launcher.add("bookmarks_table", kTypeBookmark, title);
    auto& c = launcher.screen;
    c.launcher().addIconsToScrollView("bookmarks_table");
    c.launcher().showLauncher();
    auto& row = c.launcher().views().bookmarksScrollView;
    auto nameOf = [](const std::shared_ptr<ThumbImageView>& icon) {
        for (auto& child : icon->subviews())
            if (auto field = std::dynamic_pointer_cast<TextField>(child))
                return field->text();
        return std::string();
    };
    // Each icon, in its place, names the record stored at its tag; the places leave no gap.
    auto expectIconsOnTheirRecords = [&](const std::vector<std::string>& names) {
        auto icons = launcher.icons(row);
        std::vector<std::string> shown;
        for (std::size_t place = 0; place < icons.size(); ++place) {
            shown.push_back(nameOf(icons[place]));
            EXPECT_EQ(icons[place]->home().origin.x, 245.0 * double(place)) << nameOf(icons[place]);
            EXPECT_EQ(c.library().getLumoRecordAt_tableName(int(icons[place]->tag()), "bookmarks_table").title.value_or(""),
                nameOf(icons[place]));
        }
        EXPECT_EQ(shown, names);
    };
    expectIconsOnTheirRecords({ "A", "B", "C" });

    // A dragged past B.
    auto icons = launcher.icons(row);
    auto finger = launcher.touches.touchDown(launcher.centreOf(icons[0]));
    const Point at = launcher.centreOf(icons[0]);
    for (double dx : { 10.0, 100.0, 200.0, 260.0 })
        launcher.touches.moveTo(finger, Point { at.x + dx, at.y });
    launcher.touches.lift(finger);
    launcher.env.time.advance(1);
    // The session keeps index 1; A and B trade 0 and 2.
    EXPECT_EQ(launcher.titles("bookmarks_table"), (std::vector<std::string> { "B@0", "Last Session@1", "A@2", "C@3" }));
    expectIconsOnTheirRecords({ "B", "A", "C" });

    // A deleted.
    c.launcher().editLauncherIcons();
    // The second place now holds A, since the places read B, A, C.
    auto button = std::dynamic_pointer_cast<Button>(launcher.icons(row)[1]->subviews().at(1));
    ASSERT_TRUE(button);
    c.launcher().didPressDeleteIconButton(button);
    auto sheets = ActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    sheets[0]->tapButton(sheets[0]->destructiveButtonIndex());
    launcher.env.time.advance(1);
    // A's index 2 goes and C moves from 3 to 2; the session stays at 1.
    EXPECT_EQ(launcher.titles("bookmarks_table"), (std::vector<std::string> { "B@0", "Last Session@1", "C@2" }));
    expectIconsOnTheirRecords({ "B", "C" });

    // The next save writes the session last; C's icon follows its record.
    c.sessionLifeCycle().saveSession();
    EXPECT_EQ(launcher.titles("bookmarks_table"), (std::vector<std::string> { "B@0", "C@1", "Last Session@2" }));
    expectIconsOnTheirRecords({ "B", "C" });

    // Neither the most visited row nor a search offers it.
    c.launcher().showTopVisitsIcons();
    for (auto& icon : launcher.icons(c.launcher().views().topScrollView))
        EXPECT_NE(nameOf(icon), kLastSessionTitle);
    auto& field = *c.launcher().views().launcherURLSearchInput;
    field.setText("");
    // "Session" typed into the empty field finds nothing although the session's title holds it,
    // and the no-results label shows.
    field.replaceRange({ 0, 0 }, "Session");
    EXPECT_TRUE(launcher.icons(c.launcher().views().searchScrollView).empty());
    EXPECT_FALSE(c.launcher().views().noResultsLabel->isHidden());
}

TEST(Launcher, AutoscrollSpeedGrowsTowardTheEdgeAndStopsAtTheContentEnd)
{
    LauncherScreen launcher;
    auto& c = launcher.screen;
    EXPECT_EQ(Launcher::autoscrollDistanceForProximityToEdge(20), 9); // tablet: 65-point zone
    auto& row = *c.launcher().views().bookmarksScrollView;
    row.setFrame(Rect(7, 56, 738, 230));
    row.setContentSize(Size { 980, 230 });
    row.setContentOffset(Point { 240, 0 });
    // Worked: a content width of 980 less the frame's 738 leaves a largest offset of 242; from 240
    // only 2 more points fit, so a step of 13 becomes 2.
    EXPECT_EQ(Launcher::legalizeAutoscrollDistance(13, row), 2);
    // Backward, from 240 the step of -300 is cut to -240, which stops at offset 0.
    EXPECT_EQ(Launcher::legalizeAutoscrollDistance(-300, row), -240);
}

TEST(Launcher, DeleteAfterConfirmationRenumbersTheRestOnce)
{
    LauncherScreen launcher;
    for (const char* title : { "D0", "D1", "D2", "D3" })
        launcher.add("scribels_table", kTypeScribel, title);
    auto& c = launcher.screen;
    c.launcher().showSavedDocuments();
    // D1, the document about to be deleted, is made the open one.
    c.documentEditor().setOpenDocumentIndex(1);
    c.documentEditor().textView()->setText("The open document, about to be deleted.");
    c.documentEditor().refreshCounters();
    // Worked: "The open document, about to be deleted." is 39 characters and 7 words; the parts of
    // the label are joined with no-break spaces, and only its start is compared.
    ASSERT_EQ(c.documentEditor().counterLabel()->text().rfind("chars:\u00A039 words:\u00A07", 0), 0u)
        << c.documentEditor().counterLabel()->text();
    auto icons = launcher.icons(c.launcher().views().scribelsScrollView);
    auto button = std::dynamic_pointer_cast<Button>(icons[1]->subviews().at(1));
    ASSERT_TRUE(button);

    c.launcher().didPressDeleteIconButton(button);
    auto sheets = ActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    sheets[0]->tapButton(sheets[0]->destructiveButtonIndex());

    EXPECT_EQ(launcher.titles("scribels_table"), (std::vector<std::string> { "D0@0", "D2@1", "D3@2" }));
    EXPECT_EQ(c.launcher().views().scribelsScrollView->contentSize().width, 750);
    // D2's icon, at tag 2 before, takes tag 1.
    EXPECT_EQ(icons[2]->tag(), 1);
    // D3's icon moves one step of 245 left, to place 2 at 490.
    EXPECT_EQ(icons[3]->frame().origin.x, 490);
    // Deleting the open document empties the editor: no open tag, the default title and zero
    // counts.
    EXPECT_EQ(c.documentEditor().openDocumentIndex(), DocumentEditor::kNoOpenDocumentTag);
    EXPECT_EQ(c.documentEditor().titleField()->text(), "New Document Title");
    EXPECT_EQ(c.documentEditor().counterLabel()->text(), "chars:\u00A00 words:\u00A00 lines:\u00A00")
        << "the emptied editor counts nothing";

    // A second confirmation within 0.6 s is refused.
    c.launcher().didPressDeleteIconButton2(std::dynamic_pointer_cast<Button>(icons[2]->subviews().at(1)));
    // The second confirmation on D2, inside the closing window, deletes nothing; three records
    // remain.
    EXPECT_EQ(c.library().getLumoRecordsCount("scribels_table"), 3);
    launcher.env.time.advance(0.6);
    EXPECT_FALSE(c.launcher().closingIcon());
}

TEST(Launcher, EveryLibraryRowOffersDeleteInEditModeAndDeletingRemovesTheRecordAndItsFiles)
{
    struct Case {
        const char* table;
        const char* type;
        const char* confirmation;
        // show is the launcher method that brings up the case's row.
        void (Launcher::*show)();
        std::shared_ptr<ScrollView> Launcher::Views::*row;
    };
    const Case cases[] = {
        { "bookmarks_table", kTypeBookmark, "Delete Bookmark", &Launcher::showBookmarksIcons, &Launcher::Views::bookmarksScrollView },
        { "RSS_table", kTypeRSS, "Delete Feed", &Launcher::showRSSIcons, &Launcher::Views::RSSScrollView },
        { "readlater_table", kTypeReadLater, "Delete Read Later Copy", &Launcher::showReadLaterIcons,
            &Launcher::Views::readLaterScrollView },
        { "scribels_table", kTypeScribel, "Delete Document", &Launcher::showSavedDocuments, &Launcher::Views::scribelsScrollView },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.table);
        LauncherScreen launcher;
        launcher.add(test.table, test.type, "first");
        launcher.add(test.table, test.type, "second");
        auto& c = launcher.screen;
        c.launcher().addIconsToScrollView(test.table);
        (c.launcher().*test.show)();
        const auto& row = c.launcher().views().*test.row;
        auto icons = launcher.icons(row);
        ASSERT_EQ(icons.size(), 2u);
        auto button = std::dynamic_pointer_cast<Button>(icons[0]->subviews().at(1));
        ASSERT_TRUE(button);
        // Outside edit mode the delete button is hidden.
        EXPECT_TRUE(button->isHidden());
        c.launcher().editLauncherIcons();
        launcher.env.time.advance(0.5);
        EXPECT_FALSE(button->isHidden()) << "edit mode shows the delete button";

        // The first record's item folder, holding its thumbnail, must exist before the delete and
        // be gone after it.
        const std::string folder = path::appendingPathComponent(
            Folders::documents(), *library::itemFolderPath(c.library().getLumoRecordAt_tableName(0, test.table).kUUID.value_or("")));
        ASSERT_TRUE(FileManager::fileExists(folder));
        c.launcher().didPressDeleteIconButton(button);
        auto sheets = ActionSheet::visibleSheets();
        ASSERT_EQ(sheets.size(), 1u);
        EXPECT_EQ(sheets[0]->buttonTitleAtIndex(sheets[0]->destructiveButtonIndex()), test.confirmation);
        sheets[0]->tapButton(sheets[0]->destructiveButtonIndex());
        // Only "second" is left, moved to index 0.
        EXPECT_EQ(launcher.titles(test.table), (std::vector<std::string> { "second@0" }));
        EXPECT_FALSE(FileManager::fileExists(folder));
        EXPECT_EQ(launcher.icons(row).size(), 1u);
        launcher.env.time.advance(0.6);
    }
}

TEST(Launcher, RenameStoresThroughReturnAndRestoresOtherwise)
{
    LauncherScreen launcher;
    // The title is 45 letters followed by quotes and a statement, and must come back exactly,
    // stored and restored as plain text.
    const std::string longTitle = std::string(45, 'L') + "'; DROP TABLE bookmarks_table; --";
    launcher.add("bookmarks_table", kTypeBookmark, longTitle);
    launcher.add("bookmarks_table", kTypeBookmark, "Other");
    auto& c = launcher.screen;
    c.launcher().addIconsToScrollView("bookmarks_table");
    auto icons = launcher.icons(c.launcher().views().bookmarksScrollView);
    auto fieldOf = [](const std::shared_ptr<ThumbImageView>& icon) {
        for (auto& child : icon->subviews())
            if (auto field = std::dynamic_pointer_cast<TextField>(child))
                return field;
        return std::shared_ptr<TextField>();
    };

    fieldOf(icons[0])->setText("typed but not confirmed");
    // restoreIconNames puts back the stored title, whole, in place of the unconfirmed text.
    c.launcher().restoreIconNames(*fieldOf(icons[0]));
    EXPECT_EQ(fieldOf(icons[0])->text(), longTitle);

    fieldOf(icons[1])->setText("Renamed 'quoted'");
    // The quotes in the new name are stored as typed.
    EXPECT_TRUE(c.launcher().renameIconFromField(*fieldOf(icons[1])));
    EXPECT_EQ(launcher.titles("bookmarks_table"), (std::vector<std::string> { longTitle + "@0", "Renamed 'quoted'@1" }));
}

TEST(Launcher, SearchAsYouTypeRebuildsTheResultsRow)
{
    LauncherScreen launcher;
    // Twelve bookmarks named "page 0" to "page 11", plus one document holding a quote.
    for (int i = 0; i < 12; ++i)
        launcher.add("bookmarks_table", kTypeBookmark, "page " + std::to_string(i));
    launcher.add("scribels_table", kTypeScribel, "it's quoted");
    auto& c = launcher.screen;
    auto& field = *c.launcher().views().launcherURLSearchInput;
    auto& row = c.launcher().views().searchScrollView;

    struct Case {
        std::string before;
        TextRange range;
        std::string replacement;
        std::size_t icons;
        bool noResults;
    };
    // "p" matches all twelve pages, yet the row holds 10 icons; "paz" matches nothing and shows
    // the label; "'" finds "it's quoted".
    const Case cases[] = {
        { "", { 0, 0 }, "p", 10, false },
        { "pa", { 2, 0 }, "z", 0, true },
        { "", { 0, 0 }, "'", 1, false },
    };
    for (const Case& test : cases) {
        field.setText(test.before);
        // The field's own replaceRange drives the search here, with no direct call to the
        // launcher.
        EXPECT_TRUE(field.replaceRange(test.range, test.replacement));
        EXPECT_EQ(launcher.icons(row).size(), test.icons) << test.replacement;
        EXPECT_EQ(c.launcher().views().noResultsLabel->isHidden(), !test.noResults) << test.replacement;
    }
    // Deleting the last character, or pressing return, leaves the row empty or as it is.
    field.setText("'");
    // Emptying the field of "'" leaves no icons.
    field.replaceRange({ 0, 1 }, "");
    EXPECT_TRUE(launcher.icons(row).empty());
    field.setText("p");
    field.replaceRange({ 1, 0 }, "a");
    // Return after "pa" keeps the 10 icons the text found.
    field.replaceRange({ 2, 0 }, "\n");
    EXPECT_EQ(launcher.icons(row).size(), 10u);
}

TEST(Launcher, ASearchShowsItsResultsOnEveryDeviceAndEndsWithTheLauncherDown)
{
    // Each idiom gets a fresh screen, with the phone's library file for the phone.
    for (DeviceIdiom idiom : { DeviceIdiom::Tablet, DeviceIdiom::Phone }) {
        SCOPED_TRACE(idiom == DeviceIdiom::Phone ? "phone" : "tablet");
        LauncherScreen launcher(idiom);
        launcher.add("bookmarks_table", kTypeBookmark, "harbour");
        auto& c = launcher.screen;
        c.launcher().showLauncher();
        launcher.env.time.advance(1);
        // The help and the documents' label stand under the rows and give way to a search.
        const auto& views = c.launcher().views();
        // Both labels must exist; they show under the rows before a search.
        ASSERT_TRUE(views.editIconsLauncherHelp && views.savedDocumentsLabel);
        auto labelsShown = [&] { return !views.editIconsLauncherHelp->isHidden() && !views.savedDocumentsLabel->isHidden(); };
        EXPECT_TRUE(labelsShown());
        EXPECT_FALSE(views.editIconsLauncherHelp->text().empty());
        auto& field = *c.launcher().views().launcherURLSearchInput;
        ASSERT_TRUE(field.becomeFirstResponder());
        // "harb" finds "harbour", and the labels give way to the results row.
        field.replaceRange({ 0, 0 }, "harb");
        launcher.env.time.advance(1);
        EXPECT_TRUE(views.editIconsLauncherHelp->isHidden() && views.savedDocumentsLabel->isHidden());
        EXPECT_FALSE(c.launcher().views().searchScrollView->isHidden());
        EXPECT_EQ(launcher.icons(c.launcher().views().searchScrollView).size(), 1u);
        // The panel's y while searching, to compare once the search ends.
        const double searchingY = c.launcher().views().launcherView->frame().origin.y;

        field.resignFirstResponder();
        launcher.env.time.advance(1);
        EXPECT_TRUE(c.launcher().isLauncherVisible()) << "ending the search keeps the launcher";
        EXPECT_FALSE(c.launcher().views().launcherView->isHidden());
        EXPECT_GT(c.launcher().views().launcherView->frame().origin.y, searchingY) << "moved down again";
        EXPECT_TRUE(c.launcher().views().searchScrollView->isHidden());
        EXPECT_TRUE(labelsShown());
    }
}

TEST(Launcher, WebsitesStripWrapsAroundTheBookmarksAndOpensThem)
{
    LauncherScreen launcher;
    for (const char* title : { "A", "B", "C" })
        launcher.add("bookmarks_table", kTypeBookmark, title, true, {},
            [title](LumoItem& record) { record.url1 = std::string("http://") + title + ".test/"; });
    auto& c = launcher.screen;
    // Going back from the start wraps to the last index, 2, opening C and counting one visit.
    c.websitesStrip().previousWebsites();
    EXPECT_EQ(c.websitesStrip().previousNextWebsitesIdx(), 2);
    EXPECT_EQ(launcher.visits("bookmarks_table", "C"), 1);
    // The shield covers the slide only; the record's page loads in pane 1.
    EXPECT_TRUE(c.curtains().isFrontalCurtainShown());
    launcher.env.time.advance(0.6);
    EXPECT_FALSE(c.curtains().isFrontalCurtainShown());
    // The host is lower-cased, as browsers send it.
    EXPECT_EQ(launcher.loadsOf(1), (std::vector<std::string> { "http://c.test/" }));
    // The slid picture of the first step, shown in the screen.
    auto firstPicture = c.websitesStrip().vtmpp();
    ASSERT_TRUE(firstPicture && firstPicture->superview());
    // Going forward from 2 wraps to 0, opening A and taking the first picture out of the screen.
    c.websitesStrip().nextWebsites();
    EXPECT_EQ(c.websitesStrip().previousNextWebsitesIdx(), 0);
    EXPECT_EQ(firstPicture->superview(), nullptr) << "the screen keeps one slid picture at most";
    EXPECT_NE(c.websitesStrip().vtmpp(), firstPicture);
    EXPECT_EQ(launcher.visits("bookmarks_table", "A"), 1);
    launcher.env.time.advance(0.6);
    EXPECT_FALSE(c.curtains().isFrontalCurtainShown());
    EXPECT_EQ(launcher.loadsOf(1), (std::vector<std::string> { "http://a.test/" }));

    // The document window and an open find bar go before the next record opens in pane 1.
    ASSERT_TRUE(c.documentEditor().documentWindow() && c.webPanes().pane(2)->views().URLSearchToolBar);
    c.documentEditor().documentWindow()->setHidden(false);
    c.webPanes().pane(2)->views().URLSearchToolBar->setHidden(false);
    // With the document window and pane 2's find bar shown, the next step hides both by the time
    // its record opens.
    c.websitesStrip().nextWebsites();
    launcher.env.time.advance(0.6);
    EXPECT_TRUE(c.documentEditor().documentWindow()->isHidden());
    EXPECT_TRUE(c.webPanes().pane(2)->views().URLSearchToolBar->isHidden());

    c.networkMonitor().setConnected(false);
    const int before = c.websitesStrip().previousNextWebsitesIdx();
    // Offline, a step leaves the index where it was.
    c.websitesStrip().nextWebsites();
    EXPECT_EQ(c.websitesStrip().previousNextWebsitesIdx(), before);
}

// The saved session is a bookmark no row shows: the strip never steps onto it.
TEST(Launcher, WebsitesStripStepsOverTheSavedSession)
{
    LauncherScreen launcher;
    for (const char* title : { "A", kLastSessionTitle, "B" })
        launcher.add("bookmarks_table", kTypeBookmark, title, true, {},
            [title](LumoItem& record) { record.url1 = std::string("http://") + (title[0] == 'L' ? "session" : title) + ".test/"; });
    auto& c = launcher.screen;
    struct Step {
        const char* what;
        bool next;
        int position;
        const char* loaded;
    };
    // The steps run in order on one screen, each from where the last ended: next lands on B at 2
    // over the session at 1, next wraps to A, previous wraps to B, previous crosses the session
    // back to A.
    const Step steps[] = {
        { "next over the session", true, 2, "http://b.test/" },
        { "next round the table", true, 0, "http://a.test/" },
        { "previous round the table", false, 2, "http://b.test/" },
        { "previous over the session", false, 0, "http://a.test/" },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.next)
            c.websitesStrip().nextWebsites();
        else
            c.websitesStrip().previousWebsites();
        // Each step waits 0.6 virtual seconds before the pane's loads are read.
        launcher.env.time.advance(0.6);
        EXPECT_EQ(c.websitesStrip().previousNextWebsitesIdx(), step.position);
        ASSERT_FALSE(launcher.loadsOf(1).empty());
        EXPECT_EQ(launcher.loadsOf(1).back(), step.loaded);
    }
    // Stepping over the session counts it no visit.
    EXPECT_EQ(launcher.visits("bookmarks_table", kLastSessionTitle), 0);
}

TEST(Launcher, SegmentTitlesNameTheRowTheirSegmentShows)
{
    LauncherScreen launcher;
    auto& c = launcher.screen;
    auto& control = *c.launcher().views().launcherControl;
    const std::map<std::string, std::shared_ptr<ScrollView>> rowOfTitle = {
        { "Bookmarks", c.launcher().views().bookmarksScrollView },
        { "Read Later", c.launcher().views().readLaterScrollView },
        { "Feeds", c.launcher().views().RSSScrollView },
        { "Most Visited", c.launcher().views().topScrollView },
    };
    c.launcher().showLauncher();
    // The control has exactly four segments, one per row in the map.
    ASSERT_EQ(control.numberOfSegments(), rowOfTitle.size());
    for (std::size_t segment = 0; segment < control.numberOfSegments(); ++segment) {
        const std::string title = control.titleForSegment(segment);
        control.setSelectedSegmentIndex(static_cast<int>(segment));
        c.launcher().launcherControlAction();
        // Each segment's title names one of the four rows, and selecting it leaves that row the
        // only one shown.
        ASSERT_TRUE(rowOfTitle.count(title)) << title;
        for (auto& [name, row] : rowOfTitle)
            EXPECT_EQ(row->isHidden(), name != title) << "segment " << segment << " titled " << title << ", row " << name;
    }
}

TEST(Launcher, WebIconsOpenTheirRecordInPaneOneAndReadLaterCopiesOpenOffline)
{
    LauncherScreen launcher;
    auto& c = launcher.screen;
    launcher.add("bookmarks_table", kTypeBookmark, "Site", true, {}, [](LumoItem& record) { record.url1 = "http://site.test/page"; });
    launcher.add("RSS_table", kTypeRSS, "News", true, {}, [](LumoItem& record) { record.url1 = "http://127.0.0.1:9/news.rss"; });
    std::string copy;
    // "Kept" gets its offline HTML URL and the copy's file path from its own UUID; the file is
    // written below.
    launcher.add("readlater_table", kTypeReadLater, "Kept", true, {}, [&copy](LumoItem& record) {
        record.url1 = "http://site.test/article";
        record.offlineHTMLURL = *library::offlineHTMLURL(*record.kUUID, library::OfflineCopy::HTML);
        copy = path::appendingPathComponent(Folders::documents(), *library::offlineCopyPath(*record.kUUID, library::OfflineCopy::HTML));
    });
    // "Lost" gets an offline HTML URL, but no file is written for it.
    launcher.add("readlater_table", kTypeReadLater, "Lost", true, {},
        [](LumoItem& record) { record.offlineHTMLURL = *library::offlineHTMLURL(*record.kUUID, library::OfflineCopy::HTML); });
    ASSERT_TRUE(FileManager::writeText(copy, "<html><body>kept</body></html>").ok());
    for (const char* table : { "bookmarks_table", "RSS_table", "readlater_table" })
        c.launcher().addIconsToScrollView(table);

    struct Case {
        const char* name;
        void (Launcher::*showRow)();
        std::shared_ptr<ScrollView> row;
        std::size_t icon;
        bool connected;
        std::string loaded;
    };
    // The cases run in order on one screen, each setting the network first; the feed's empty
    // loaded text sends the check to the reading list instead of the pane's loads.
    const Case cases[] = {
        { "bookmark", &Launcher::showBookmarksIcons, c.launcher().views().bookmarksScrollView, 0, true, "http://site.test/page" },
        { "feed", &Launcher::showRSSIcons, c.launcher().views().RSSScrollView, 0, true, "" },
        { "read-later copy, offline", &Launcher::showReadLaterIcons, c.launcher().views().readLaterScrollView, 0, false,
            net::URL::fileURL(copy).absoluteString() },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        c.networkMonitor().setConnected(test.connected);
        c.launcher().showLauncher();
        (c.launcher().*test.showRow)();
        auto icons = launcher.icons(test.row);
        ASSERT_GT(icons.size(), test.icon);
        launcher.touches.tap(launcher.centreOf(icons[test.icon]));
        launcher.env.time.advance(1);
        // A tap that opens a record hides the panel.
        EXPECT_FALSE(c.launcher().isLauncherVisible());
        if (!test.loaded.empty()) {
            EXPECT_EQ(launcher.loadsOf(1), std::vector<std::string> { test.loaded });
        } else {
            // The feed is read in pane 1.
            EXPECT_EQ(c.readingList().RSSfeeds(1), "http://127.0.0.1:9/news.rss");
        }
    }
    // The copy shows as an offline copy, not the live page.
    EXPECT_TRUE(c.loadFilter().isOfflineHTML());
    // Opening the copy switched pane 1 to the reader.
    EXPECT_TRUE(c.readingList().isReaderActivated(1));

    // A copy whose files are gone opens nothing and says so.
    c.launcher().showLauncher();
    c.launcher().showReadLaterIcons();
    // The second read-later icon is "Lost".
    launcher.touches.tap(launcher.centreOf(launcher.icons(c.launcher().views().readLaterScrollView).at(1)));
    launcher.env.time.advance(1);
    // Pane 1's loads are still only the copy's file URL: the missing copy loads nothing.
    EXPECT_EQ(launcher.loadsOf(1), std::vector<std::string> { net::URL::fileURL(copy).absoluteString() });
    // The notice may wait its turn behind the ones still shown (the feed's, and the open
    // document's, whose record this fixture emptied away).
    bool told = false;
    // Up to 20 virtual seconds pass, one at a time, while the shown notices are searched for the
    // message.
    for (int second = 0; second < 20 && !told; ++second) {
        for (auto& button : ToastManager::sharedManager().shownButtons())
            told = told || button->notification()->description() == "The offline copy of this page is missing.";
        launcher.env.time.advance(1);
    }
    EXPECT_TRUE(told);
}

// The add button holds the shared tool bar while the page is stored, and gives it back:
// a kept bookmark must not leave back, forward and the URL bar dead.
TEST(Launcher, AddingAPageGivesTheToolBarBackOnceItIsKept)
{
    LauncherScreen launcher;
    auto& c = launcher.screen;
    auto& toolbar = c.webPanes().views().browsersMainToolbar;
    ASSERT_TRUE(toolbar);
    // The launcher is put down and a second passes before the page is added.
    c.launcher().hideLauncher(false);
    launcher.env.time.advance(1);
    // Pane 3 is made current and given the page to add.
    c.webPanes().setCurrentLumorandeViewId(3);
    c.webPanes().pane(3)->setCurrentURL("http://site.test/page");
    c.addCurrentPageToLibrary();
    launcher.env.time.advance(0.5);
    // Half a second in, the tool bar takes no touches.
    EXPECT_FALSE(toolbar->isUserInteractionEnabled()) << "held while the page is stored";
    launcher.env.time.advance(5);
    // Five and a half seconds in, the tool bar takes touches again and one bookmark is stored.
    EXPECT_TRUE(toolbar->isUserInteractionEnabled());
    EXPECT_EQ(launcher.titles("bookmarks_table").size(), 1u);
}

TEST(Launcher, ThePhoneGetsItsMainToolbarBackWhenTheLauncherGoes)
{
    LauncherScreen launcher(DeviceIdiom::Phone);
    auto& c = launcher.screen;
    const auto& toolbar = c.toolBarSlides().mainToolBar();
    ASSERT_TRUE(toolbar);
    // A fresh 320 x 44 view is bound as the panes' main toolbar, so both show paths can be checked
    // hiding it.
    c.webPanes().outletsForBinding().browsersMainToolbar = View::create(Rect(0, 0, 320, 44));
    for (void (Launcher::*show)() : { &Launcher::showLauncher, &Launcher::showSavedDocuments }) {
        (c.launcher().*show)();
        EXPECT_TRUE(c.webPanes().views().browsersMainToolbar->isHidden());
        // Hiding with animation brings back the tool bar slides' main tool bar and the panes'
        // toolbar.
        c.launcher().hideLauncher(true);
        EXPECT_FALSE(toolbar->isHidden());
        EXPECT_FALSE(c.webPanes().views().browsersMainToolbar->isHidden());
    }
}

TEST(Launcher, EditingAnIconNameLiftsThePanelAndReturnBringsItDown)
{
    LauncherScreen launcher;
    launcher.add("bookmarks_table", kTypeBookmark, "Old name");
    auto& c = launcher.screen;
    c.launcher().addIconsToScrollView("bookmarks_table");
    c.launcher().showLauncher();
    launcher.env.time.advance(0.5);
    std::shared_ptr<TextField> name;
    for (auto& child : launcher.icons(c.launcher().views().bookmarksScrollView).at(0)->subviews())
        if (auto field = std::dynamic_pointer_cast<TextField>(child))
            name = field;
    ASSERT_TRUE(name);
    // Focusing the icon's name lifts the panel to y 385, 250 above its shown place at 635.
    ASSERT_TRUE(name->becomeFirstResponder());
    launcher.env.time.advance(0.5);
    EXPECT_EQ(c.launcher().views().launcherView->frame().origin.y, 385);

    name->setText("New name");
    // Return stores the name and brings the panel back to 635.
    name->pressReturn();
    launcher.env.time.advance(0.5);
    EXPECT_EQ(c.launcher().views().launcherView->frame().origin.y, 635);
    EXPECT_EQ(launcher.titles("bookmarks_table"), std::vector<std::string> { "New name@0" });
}

// An icon's picture is decoded on a worker: the placeholder shows while the row is built,
// and the icon takes the picture and its size when it comes.
TEST(Launcher, AnIconsPictureComesFromAWorkerAndItsFrameFollowsIt)
{
    LauncherScreen launcher;
    std::string identifier;
    launcher.add("scribels_table", kTypeScribel, "small", true, {}, [&](LumoItem& record) { identifier = *record.kUUID; });
    auto small = Image::withBitmap(BitmapContext::createForImage(Size { 100, 80 }, true)->makeImage())->pngData();
    ASSERT_TRUE(small.ok());
    // The record's thumbnail is overwritten with a 100 x 80 picture before the row is built.
    ASSERT_TRUE(
        FileManager::writeData(path::appendingPathComponent(Folders::documents(), *library::thumbnailPath(identifier)), small.value())
            .ok());
    launcher.screen.launcher().updateScribelsScrollView();

    auto icons = launcher.icons(launcher.screen.launcher().views().scribelsScrollView);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0]->frame(), Rect(0, 0, 245, 295)) << "the placeholder's size while the picture is decoded";
    // Worked: the icon takes the picture's size plus 15 wide and 55 tall, 100 x 80 giving 115 x
    // 135, as 230 x 240 gives 245 x 295 in the row test.
    ASSERT_TRUE(testsupport::runUntil([&] { return icons[0]->frame().size == Size { 115, 135 }; })) << "the picture's size once it came";
    // The icon's home follows its new frame.
    EXPECT_EQ(icons[0]->home(), Rect(0, 0, 115, 135));
}
