// The launcher built alone, against a fake of the screen around it, over a real library
// file: each row shows its table's records (never the saved session) with their pictures
// or a placeholder; the segments show one row; search as you type fills the results row;
// a tap opens the icon's record through the screen; a delete asks with its sheet, removes
// the record, its icon and its folder and closes the gap; a library that refuses loses
// nothing.

#include "support/FakeLauncherRoles.h"
#include "support/TestSupport.h"

#include "mainscreen/Launcher.h"
#include "mainscreen/ThumbImageView.h"

#include "library/DbManager.h"
#include "library/ItemFolders.h"
#include "library/LumoItem.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActionRegistry.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyboardNotifications.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace platform;
using testsupport::FakeLauncherRoles;

namespace {

// A unique library file per test, so that each starts from empty tables.
std::string aloneLibraryName()
{
    // The name joins the running test's name with a fresh UUID, so each fixture gets a file of its
    // own and starts from empty tables, even when one test builds several fixtures.
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return ".launcher-alone-" + std::string(info->name()) + "-" + makeUUIDString() + ".sqlite";
}

// A launcher without the main screen: its outlets are made by hand with fixed frames and handed
// over through outletsForBinding, and its roles come from FakeLauncherRoles, which records what
// the launcher asks of the screen (asked, curtain, opened, deletedFolders, typedCommands) for the
// tests to read.
struct AloneLauncher {
    AloneLauncher()
    {
        // The tablet idiom is set and the device reset before anything reads it; the rename test
        // later switches to the phone the same way and expects name editing refused.
        DeviceInfo::setIdiom(DeviceIdiom::Tablet);
        Device::current().reset();
        auto& views = launcher.outletsForBinding();
        // The panel starts at y 1030, below the 1024-point window; hideLauncher puts it back there
        // in the showing test, and showing moves it up to 635.
        views.launcherView = std::make_shared<View>(Rect(0, 1030, 768, 389));
        views.launcherToolbar = std::make_shared<Toolbar>(Rect(0, 0, 768, 44));
        views.launcherControl = std::make_shared<SegmentedControl>(Launcher::segmentTitles(), Rect(109, 320, 550, 30));
        views.launcherURLSearchInput = TextField::create(Rect(74, 7, 400, 30));
        views.noResultsLabel = Label::create(Rect(20, 136, 728, 30));
        views.noResultsLabel->setHidden(true);
        // All six rows share one frame in the panel, so which one shows is decided only by hiding
        // the others, which the row tests check through isHidden.
        for (auto* row : { &views.scribelsScrollView, &views.bookmarksScrollView, &views.RSSScrollView, &views.readLaterScrollView,
                 &views.topScrollView, &views.searchScrollView }) {
            *row = std::make_shared<ScrollView>(Rect(7, 56, 738, 230));
            views.launcherView->addSubview(*row);
        }
        views.editLauncherButton = Button::create(ButtonType::Custom, Rect(6, 7, 60, 30));
        views.editingIconsDone = Button::create(ButtonType::Custom, Rect(6, 7, 60, 30));
        views.closeIcon = Button::create(ButtonType::Custom, Rect(724, 0, 40, 44));
        views.launcherView->addSubview(views.launcherToolbar);
        views.launcherView->addSubview(views.launcherControl);
        // The panel sits in the fake screen's view and that view in the window, so
        // convertPointToView with no target and the touch synthesizer both work in window
        // coordinates.
        host.screen->addSubview(views.launcherView);
        window->addSubview(host.screen);
    }

    const Launcher::Views& views() const { return launcher.views(); }
    // Adds a record at the end of the table, with the library's thumbnail or none.
    LumoItem add(const std::string& table, const std::string& type, const std::string& title, bool picture = true)
    {
        LumoItem record;
        record.title = title;
        record.kType = type;
        record.kUUID = makeUUIDString();
        record.isEditable = true;
        record.url1 = "http://" + title + ".test/";
        // The order index is the table's record count before the save, so records added one by one
        // take places 0, 1, 2 and the rows expect them in that order.
        record.orderIndex = host.library.getLumoRecordsCount(table);
        if (picture) {
            // The picture goes where the launcher looks for it, thumbnail.png in the record's item
            // folder under the documents folder; with picture false nothing is written and the row
            // shows the placeholder.
            const std::string folder = path::appendingPathComponent(Folders::documents(), *library::itemFolderPath(*record.kUUID));
            EXPECT_TRUE(FileManager::createDirectory(folder, Intermediates::Create).ok());
            auto context = BitmapContext::createForImage(Size { 230, 240 }, true);
            auto png = Image::withBitmap(context->makeImage())->pngData();
            EXPECT_TRUE(png.ok());
            EXPECT_TRUE(FileManager::writeData(path::appendingPathComponent(folder, "thumbnail.png"), png.value()).ok());
        }
        // The record is saved with no parent into the named table; an EXPECT rather than an ASSERT
        // lets the record still be returned when the save fails.
        EXPECT_TRUE(host.library.saveRecordLumorandeDB_parent_tableName(record, nullptr, table));
        return record;
    }

    // The titles of a table's records with their order indexes, in order.
    std::vector<std::string> stored(const std::string& table)
    {
        std::vector<std::string> result;
        for (auto& record : host.library.getLumoRecords_filter(table, ""))
            result.push_back(record.title.value_or("") + "@" + std::to_string(record.orderIndex));
        return result;
    }

    // Runs a statement on the library file through a connection of its own, as another
    // program (or a full disk) would change it.
    void sql(const std::string& statement)
    {
        // The file is opened by the name the fake host was given, under the documents folder, so
        // the triggers the refusal test creates act on the library the launcher writes through.
        const std::string file = path::appendingPathComponent(Folders::documents(), libraryName);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        // A failing statement fails the test with sqlite's own message; sqlite3_free is handed the
        // null pointer when there was no error, which it accepts.
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    static std::vector<std::shared_ptr<ThumbImageView>> icons(const std::shared_ptr<ScrollView>& row)
    {
        std::vector<std::shared_ptr<ThumbImageView>> found;
        // Only ThumbImageView children count; the other subviews of a row are skipped.
        for (auto& child : row->subviews()) {
            if (auto icon = std::dynamic_pointer_cast<ThumbImageView>(child))
                found.push_back(icon);
        }
        // Sorting by x makes index 0 the leftmost place rather than the first subview added, which
        // is what the tests index by.
        std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a->frame().origin.x < b->frame().origin.x; });
        return found;
    }
    // What a row shows: each icon's name and tag, and whether it shows the placeholder card.
    static std::vector<std::string> shown(const std::shared_ptr<ScrollView>& row)
    {
        // The placeholder is the picture iconPicture gives a record with nothing set; an icon
        // counts as showing it when its image view's image compares equal to that picture.
        const auto placeholder = Launcher::iconPicture(LumoItem {});
        std::vector<std::string> result;
        for (auto& icon : icons(row)) {
            std::string name;
            bool placeholderShown = false;
            for (auto& child : icon->subviews()) {
                if (auto field = std::dynamic_pointer_cast<TextField>(child))
                    name = field->text();
                else if (auto picture = std::dynamic_pointer_cast<ImageView>(child))
                    placeholderShown = picture->image() == placeholder;
            }
            // An entry reads "name@tag", plus " (placeholder)" when the card shows, e.g. "no
            // picture@1 (placeholder)"; the name is the icon's text field, so renames and restored
            // names show here.
            result.push_back(name + "@" + std::to_string(icon->tag()) + (placeholderShown ? " (placeholder)" : ""));
        }
        return result;
    }
    static std::shared_ptr<Button> deleteButtonOf(const std::shared_ptr<ThumbImageView>& icon)
    {
        // The first Button child is taken as the icon's delete button; null when the icon has
        // none.
        for (auto& child : icon->subviews()) {
            if (auto button = std::dynamic_pointer_cast<Button>(child))
                return button;
        }
        return nullptr;
    }
    // A point of the icon in the window's coordinates.
    static Point at(const std::shared_ptr<ThumbImageView>& icon, Point inIcon) { return icon->convertPointToView(inIcon, nullptr); }

    // Members are built in declaration order: the virtual clock, the file name, the fake host
    // opening that file, the launcher taking the host's roles, then the window and the touch
    // synthesizer on it. Moving host below launcher would hand the launcher the roles of an
    // unbuilt host.
    testsupport::VirtualTime time;
    std::string libraryName { aloneLibraryName() };
    FakeLauncherRoles host { libraryName };
    Launcher launcher { host.roles() };
    std::shared_ptr<Window> window { std::make_shared<Window>(Rect(0, 0, 768, 1024)) };
    TouchSynthesizer touches { window };
};

// Icons' pictures are decoded on a worker: a row shows them a few turns after it is built.
// Answers what the row shows once it shows `expected`, or after the wait ran out.
std::vector<std::string> shownOnceDecoded(const std::shared_ptr<ScrollView>& row, const std::vector<std::string>& expected)
{
    (void)testsupport::runUntil([&] { return AloneLauncher::shown(row) == expected; }, 10);
    // The wait's own result is dropped: the caller compares this answer, so a row that never
    // settled fails showing what it did show.
    return AloneLauncher::shown(row);
}

}

TEST(LauncherAlone, EachRowShowsItsTablesRecordsWithTheirPicturesButNotTheSession)
{
    // Each case pairs a table with its row, the segment that shows it and the icon type expected;
    // documents have no segment (-1) and are shown through showSavedDocuments.
    struct Case {
        const char* table;
        const char* type;
        std::shared_ptr<ScrollView> Launcher::Views::*row;
        int segment;
        const char* iconType;
    };
    const Case cases[] = {
        { "bookmarks_table", kTypeBookmark, &Launcher::Views::bookmarksScrollView, 0, kTypeBookmark },
        { "readlater_table", kTypeReadLater, &Launcher::Views::readLaterScrollView, 1, kTypeReadLater },
        { "RSS_table", kTypeRSS, &Launcher::Views::RSSScrollView, 2, kTypeRSS },
        { "scribels_table", kTypeScribel, &Launcher::Views::scribelsScrollView, -1, kTypeScribel },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // A fresh fixture per case, so each table starts empty in its own file.
        AloneLauncher l;
        l.add(c.table, c.type, "first");
        // A record whose picture is gone keeps its place with a placeholder card.
        l.add(c.table, c.type, "no picture", false);
        // This 45-character title comes back cut to its first 40 characters in the icon's name, as
        // the third expected entry shows.
        l.add(c.table, c.type, std::string(45, 'n'));
        // Only the bookmarks case adds a saved-session record; it stays in the library (count 4)
        // yet gets no icon, so all four cases expect the same three icons.
        if (c.table == std::string("bookmarks_table"))
            l.add(c.table, c.type, kLastSessionTitle);

        l.launcher.addIconsToScrollView(c.table);
        const auto& row = l.views().*c.row;
        // Tags follow the order indexes 0, 1 and 2; the record without a picture keeps place 1
        // with the placeholder rather than being skipped.
        const std::vector<std::string> expected { "first@0", "no picture@1 (placeholder)", std::string(40, 'n') + "@2" };
        EXPECT_EQ(shownOnceDecoded(row, expected), expected);
        for (auto& icon : AloneLauncher::icons(row))
            EXPECT_EQ(icon->type(), c.iconType);
        // The session record of the bookmarks case is still counted, so bookmarks holds 4 records
        // against 3 icons.
        EXPECT_EQ(l.host.library.getLumoRecordsCount(c.table), c.table == std::string("bookmarks_table") ? 4 : 3);

        // Its segment shows this row alone.
        if (c.segment >= 0) {
            l.views().launcherControl->setSelectedSegmentIndex(c.segment);
            l.launcher.launcherControlAction();
        } else {
            l.launcher.showSavedDocuments();
        }
        using Row = std::shared_ptr<ScrollView> Launcher::Views::*;
        // Of these five rows, the case's own is the only one left shown.
        for (Row other : { &Launcher::Views::bookmarksScrollView, &Launcher::Views::readLaterScrollView, &Launcher::Views::RSSScrollView,
                 &Launcher::Views::scribelsScrollView, &Launcher::Views::searchScrollView })
            EXPECT_EQ((l.views().*other)->isHidden(), other != c.row);
    }
}

TEST(LauncherAlone, ShowingAndHidingAskTheScreenForTheDocumentAndTheCurtain)
{
    AloneLauncher l;
    // Showing asks the fake screen to save the document, then to end document and title typing, in
    // that order, and raises the curtain once.
    l.launcher.showLauncher();
    EXPECT_TRUE(l.launcher.isLauncherVisible());
    EXPECT_EQ(l.views().launcherView->frame().origin.y, 635);
    EXPECT_EQ(l.host.asked, (std::vector<std::string> { "save document", "end document and title typing" }));
    EXPECT_EQ(l.host.curtain, 1);

    // With a real keyboard the panel rises clear of the focused pane's bar.
    l.launcher.hideLauncher(false);
    // Hiding without animation puts the panel back at 1030 and drops the curtain.
    EXPECT_EQ(l.views().launcherView->frame().origin.y, 1030);
    EXPECT_EQ(l.host.curtain, 0);
    l.host.focusedPaneBar = Rect(0, 700, 768, 44);
    // The keyboard is told to take no screen room only for this one show and set back right after,
    // so the later tests see the default.
    KeyboardNotifications::setTakesScreenRoom(false);
    l.launcher.showLauncher();
    KeyboardNotifications::setTakesScreenRoom(true);
    // Worked: the bar's top is at 700 and the panel is 389 tall, so the panel's top goes to 311
    // and its bottom meets the bar.
    EXPECT_EQ(l.views().launcherView->frame().origin.y, 700 - 389);
}

TEST(LauncherAlone, SearchAsYouTypeShowsTheMatchingRecordsOfEveryTable)
{
    AloneLauncher l;
    l.add("bookmarks_table", kTypeBookmark, "harbour tides");
    l.add("bookmarks_table", kTypeBookmark, kLastSessionTitle);
    l.add("RSS_table", kTypeRSS, "Harbour news");
    l.add("scribels_table", kTypeScribel, "it's my harbour");
    l.add("readlater_table", kTypeReadLater, "mountains");
    // The field is the panel's own search input, the one searchFieldChanging accepts.
    auto& field = *l.views().launcherURLSearchInput;
    const auto& results = l.views().searchScrollView;

    struct Case {
        const char* before;
        TextRange range;
        const char* typed;
        std::size_t found;
        bool noResults;
    };
    // Each case sets the field's text, then hands the launcher the range and typed text as a
    // delegate would see them before the change. Matching ignores case: "h" finds "harbour tides",
    // "Harbour news" and "it's my harbour", not "mountains" and not the session.
    const Case cases[] = {
        { "", { 0, 0 }, "h", 3, false },
        { "harb", { 4, 0 }, "o", 3, false },
        { "harbour", { 0, 7 }, "mount", 1, false },
        { "", { 0, 0 }, "'", 1, false },
        { "zz", { 2, 0 }, "z", 0, true },
        // The session is no record of the person's.
        { "Last ", { 5, 0 }, "S", 0, true },
        // Everything deleted: the row empties.
        { "h", { 0, 1 }, "", 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " + " + c.typed);
        field.setText(c.before);
        // The launcher answers true for its own field, letting the change through; the search runs
        // on the text after it: "harb" plus "o" at 4 gives "harbo", and "harbour" with 0..7
        // replaced gives "mount".
        EXPECT_TRUE(l.launcher.searchFieldChanging(field, c.range, c.typed));
        EXPECT_EQ(AloneLauncher::icons(results).size(), c.found);
        // When nothing is found and no notice is expected, as when the field is emptied, the test
        // makes no claim about the label.
        if (c.found > 0 || c.noResults) {
            EXPECT_EQ(l.views().noResultsLabel->isHidden(), !c.noResults);
        }
        EXPECT_TRUE(l.launcher.isLauncherSearching());
        EXPECT_FALSE(results->isHidden());
        EXPECT_TRUE(l.views().bookmarksScrollView->isHidden());
        EXPECT_FALSE(l.host.screenTouches) << "the screen behind takes no touches while searching";
    }
    // Return keeps the row; another field is none of the search's.
    field.setText("h");
    // Replacing "h" with "mo" finds only "mountains"; the newline typed after it leaves that one
    // result in place.
    l.launcher.searchFieldChanging(field, { 0, 1 }, "mo");
    l.launcher.searchFieldChanging(field, { 1, 0 }, "\n");
    EXPECT_EQ(AloneLauncher::icons(results).size(), 1u);
    TextField other;
    // A field other than the launcher's search input is refused with false.
    EXPECT_FALSE(l.launcher.searchFieldChanging(other, { 0, 0 }, "h"));

    // Dismissing the keyboard this way ends the search: the results row hides and the screen
    // behind takes touches again.
    l.launcher.moveDownLauncherDimissKeyboard();
    EXPECT_FALSE(l.launcher.isLauncherSearching());
    EXPECT_TRUE(results->isHidden());
    EXPECT_TRUE(l.host.screenTouches);
}

TEST(LauncherAlone, ItsSearchFieldTypesThroughTheLauncherAsItsDelegate)
{
    AloneLauncher l;
    l.add("bookmarks_table", kTypeBookmark, "harbour tides");
    l.add("RSS_table", kTypeRSS, "Harbour news");
    l.add("readlater_table", kTypeReadLater, "mountains");
    auto field = l.views().launcherURLSearchInput;
    // The field is put in the panel, and so in the window, before it is asked to take focus.
    l.views().launcherView->addSubview(field);
    const auto& results = l.views().searchScrollView;
    // connectSearchField makes the launcher the field's delegate, so the field's own insertText,
    // deleteBackward and Return reach the search with no direct call from the test.
    l.launcher.connectSearchField();
    EXPECT_EQ(field->delegate().get(), static_cast<TextFieldDelegate*>(&l.launcher));

    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->insertText("harb"));
    // "harb" matches "harbour tides" and "Harbour news"; "har", left after the backspace, matches
    // the same two.
    EXPECT_EQ(AloneLauncher::icons(results).size(), 2u);
    EXPECT_TRUE(l.launcher.isLauncherSearching());
    EXPECT_TRUE(field->deleteBackward());
    EXPECT_EQ(field->text(), "har");
    EXPECT_EQ(AloneLauncher::icons(results).size(), 2u);

    // Return searches nothing more; a command typed in goes to the screen, trimmed.
    EXPECT_TRUE(field->pressReturn());
    // Return with plain search text in the field sends nothing to the screen.
    EXPECT_TRUE(l.host.typedCommands.empty());
    field->setText("  lumorande:help ");
    EXPECT_TRUE(field->pressReturn());
    // The spaces around the second text are dropped both in what the screen receives and in what
    // the field keeps.
    EXPECT_EQ(l.host.typedCommands, (std::vector<std::string> { "lumorande:help" }));
    EXPECT_EQ(field->text(), "lumorande:help");

    // The clear button empties the results row; leaving the field ends the search.
    EXPECT_TRUE(field->pressClearButton());
    EXPECT_TRUE(AloneLauncher::icons(results).empty());
    EXPECT_TRUE(field->resignFirstResponder());
    EXPECT_FALSE(l.launcher.isLauncherSearching());
    EXPECT_TRUE(results->isHidden());
    EXPECT_TRUE(l.views().noResultsLabel->isHidden());
    EXPECT_TRUE(l.host.screenTouches);
    // The search field outlives no launcher: its delegate goes with it.
    {
        // A launcher built apart from the fixture, on the same roles, takes an unparented field as
        // its delegate target and is destroyed; the field must then report no delegate rather than
        // one pointing at the freed launcher.
        std::shared_ptr<TextField> orphan = TextField::create();
        auto alone = std::make_unique<Launcher>(l.host.roles());
        alone->outletsForBinding().launcherURLSearchInput = orphan;
        alone->connectSearchField();
        alone.reset();
        EXPECT_FALSE(orphan->delegate());
    }
}

TEST(LauncherAlone, AnIconsNameRenamesItsRecordOnReturnAndComesBackWhenLeftWithoutIt)
{
    AloneLauncher l;
    l.add("bookmarks_table", kTypeBookmark, "first");
    l.add("bookmarks_table", kTypeBookmark, "second");
    l.launcher.addIconsToScrollView("bookmarks_table");
    const auto& row = l.views().bookmarksScrollView;
    ASSERT_EQ(shownOnceDecoded(row, { "first@0", "second@1" }), (std::vector<std::string> { "first@0", "second@1" }));
    // Answers the text field of the icon at a left-to-right place, or null when it has none.
    auto nameOf = [&](std::size_t place) {
        for (auto& child : AloneLauncher::icons(row).at(place)->subviews()) {
            if (auto field = std::dynamic_pointer_cast<TextField>(child))
                return field;
        }
        return std::shared_ptr<TextField>();
    };

    auto first = nameOf(0);
    ASSERT_TRUE(first->becomeFirstResponder());
    // The field is emptied first so the inserted text is the whole new name.
    first->setText("");
    EXPECT_TRUE(first->insertText("renamed"));
    EXPECT_TRUE(first->pressReturn());
    EXPECT_FALSE(first->isEditing());
    // Return stores the new title at the same order index and ends editing; the second record is
    // untouched.
    EXPECT_EQ(l.stored("bookmarks_table"), (std::vector<std::string> { "renamed@0", "second@1" }));

    auto second = nameOf(1);
    ASSERT_TRUE(second->becomeFirstResponder());
    // The typed text is appended to "second"; leaving the field without Return puts "second" back
    // and stores nothing.
    EXPECT_TRUE(second->insertText(" typed"));
    EXPECT_TRUE(second->resignFirstResponder());
    EXPECT_EQ(second->text(), "second");
    EXPECT_EQ(l.stored("bookmarks_table"), (std::vector<std::string> { "renamed@0", "second@1" }));
    EXPECT_TRUE(l.host.screenTouches);

    // A phone edits no names.
    DeviceInfo::setIdiom(DeviceIdiom::Phone);
    // The idiom switch plus the device reset make it read as a phone, where the name field refuses
    // focus.
    Device::current().reset();
    EXPECT_FALSE(second->becomeFirstResponder());
}

TEST(LauncherAlone, ItsActionsRunByTheirInterfaceNamesWhileItLives)
{
    AloneLauncher l;
    l.add("scribels_table", kTypeScribel, "first");
    ActionRegistry actions;
    // Each registered action is called below with an empty InterfaceObject as its sender.
    l.launcher.registerActions(actions);
    EXPECT_EQ(actions.names(),
        (std::vector<std::string> { "editLauncherIcons", "launcherControlAction", "showSavedDocuments", "toggleLauncher" }));
    // From hidden, "toggleLauncher" shows the panel; then "showSavedDocuments" shows the documents
    // row and "editLauncherIcons" enters edit mode.
    actions.find("toggleLauncher")(InterfaceObject {});
    EXPECT_TRUE(l.launcher.isLauncherVisible());
    actions.find("showSavedDocuments")(InterfaceObject {});
    EXPECT_FALSE(l.views().scribelsScrollView->isHidden());
    actions.find("editLauncherIcons")(InterfaceObject {});
    EXPECT_TRUE(l.launcher.isEditingLauncher());

    // A launcher that is gone leaves its actions doing nothing.
    ActionRegistry orphaned;
    // A separate launcher registers into its own registry and is destroyed; calling its toggle
    // afterwards must simply return, and the test expects nothing more.
    auto alone = std::make_unique<Launcher>(l.host.roles());
    alone->registerActions(orphaned);
    alone.reset();
    orphaned.find("toggleLauncher")(InterfaceObject {});
}

TEST(LauncherAlone, ATapOpensTheIconsRecordThroughTheScreenUnlessItIsEditingOrOnTheCorner)
{
    struct Case {
        const char* what;
        Point inIcon;
        bool editing;
        bool opens;
    };
    // (120, 120) lies inside the icon away from its top-left corner; (10, 10) lies on the delete
    // corner.
    const Case cases[] = {
        { "tap", { 120, 120 }, false, true },
        { "tap on the delete corner", { 10, 10 }, false, false },
        { "tap while editing", { 120, 120 }, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AloneLauncher l;
        l.add("scribels_table", kTypeScribel, "first");
        l.add("scribels_table", kTypeScribel, "second");
        l.launcher.showSavedDocuments();
        if (c.editing)
            l.launcher.editLauncherIcons();
        l.time.advance(1);
        auto icons = AloneLauncher::icons(l.views().scribelsScrollView);
        ASSERT_EQ(icons.size(), 2u);

        // Only the second icon is tapped, so an open is reported as its tag 1 with the documents'
        // type.
        l.touches.tap(AloneLauncher::at(icons[1], c.inIcon));
        std::vector<std::pair<int, std::string>> opened;
        if (c.opens)
            opened.emplace_back(1, kTypeScribel);
        EXPECT_EQ(l.host.opened, opened);
        // A hold switches edit mode either way.
        l.touches.hold(AloneLauncher::at(icons[0], { 120, 120 }), 0.5);
        EXPECT_EQ(l.launcher.isEditingLauncher(), !c.editing);
    }
}

TEST(LauncherAlone, DeletingAsksWithItsSheetAndRemovesTheRecordItsIconAndItsFolder)
{
    struct Case {
        const char* table;
        const char* type;
        std::shared_ptr<ScrollView> Launcher::Views::*row;
        const char* confirmation;
    };
    const Case cases[] = {
        { "bookmarks_table", kTypeBookmark, &Launcher::Views::bookmarksScrollView, "Delete Bookmark" },
        { "RSS_table", kTypeRSS, &Launcher::Views::RSSScrollView, "Delete Feed" },
        { "readlater_table", kTypeReadLater, &Launcher::Views::readLaterScrollView, "Delete Read Later Copy" },
        { "scribels_table", kTypeScribel, &Launcher::Views::scribelsScrollView, "Delete Document" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        AloneLauncher l;
        for (const char* title : { "A", "B", "C" })
            l.add(c.table, c.type, title);
        // B's folder path is read from the record stored at index 1 before anything is deleted, to
        // compare with what the fake reports as deleted.
        const std::string folderOfB = *library::itemFolderPath(*l.host.library.getLumoRecordAt_tableName(1, c.table).kUUID);
        // The open document is the one after the deleted one: its index moves with it.
        l.host.openDocument = 2;
        l.launcher.addIconsToScrollView(c.table);
        l.launcher.editLauncherIcons();
        l.time.advance(1);
        const auto& row = l.views().*c.row;
        auto icons = AloneLauncher::icons(row);
        ASSERT_EQ(icons.size(), 3u);
        auto button = AloneLauncher::deleteButtonOf(icons[1]);
        ASSERT_TRUE(button);
        EXPECT_FALSE(button->isHidden()) << "edit mode shows the delete buttons";

        // Cancel keeps everything; the curtain comes and goes with the sheet.
        for (bool confirm : { false, true }) {
            l.launcher.didPressDeleteIconButton(button);
            EXPECT_EQ(l.host.curtain, 1);
            auto sheets = ActionSheet::visibleSheets();
            ASSERT_EQ(sheets.size(), 1u);
            // The sheet's destructive button names what is deleted, per table.
            EXPECT_EQ(sheets[0]->buttonTitleAtIndex(sheets[0]->destructiveButtonIndex()), c.confirmation);
            sheets[0]->tapButton(confirm ? sheets[0]->destructiveButtonIndex() : sheets[0]->cancelButtonIndex());
            EXPECT_EQ(l.host.curtain, 0);
            if (!confirm) {
                EXPECT_EQ(l.stored(c.table), (std::vector<std::string> { "A@0", "B@1", "C@2" }));
                EXPECT_TRUE(l.host.deletedFolders.empty());
            }
        }
        // After the confirm, C takes index 1 and the order stays dense.
        EXPECT_EQ(l.stored(c.table), (std::vector<std::string> { "A@0", "C@1" }));
        const std::vector<std::string> remaining { "A@0", "C@1" };
        EXPECT_EQ(shownOnceDecoded(row, remaining), remaining);
        // 245 is place 1 in this row, the place B held.
        EXPECT_EQ(icons[2]->frame().origin.x, 245) << "the next icon closes the gap";
        EXPECT_EQ(l.host.deletedFolders, (std::vector<std::string> { folderOfB }));
        const bool documents = c.table == std::string("scribels_table");
        // Only the documents table moves the open document: it was at 2 (C) and becomes 1 once B
        // at 1 is gone; the other tables leave it at 2.
        EXPECT_EQ(l.host.openDocument, documents ? 1 : 2);

        // Another delete waits until the first has settled.
        EXPECT_TRUE(l.launcher.closingIcon());
        // The sheetless entry point, which deletes at once in the next test, is ignored here while
        // closingIcon holds; 0.6 virtual seconds later it clears.
        l.launcher.didPressDeleteIconButton2(AloneLauncher::deleteButtonOf(icons[0]));
        EXPECT_EQ(l.stored(c.table).size(), 2u);
        l.time.advance(0.6);
        EXPECT_FALSE(l.launcher.closingIcon());
    }
}

TEST(LauncherAlone, DeletingTheOpenDocumentEmptiesTheEditorAndTheLastOneStartsANewOne)
{
    AloneLauncher l;
    l.add("scribels_table", kTypeScribel, "only");
    // The only document is also the open one.
    l.host.openDocument = 0;
    l.launcher.showSavedDocuments();
    l.launcher.editLauncherIcons();
    l.time.advance(1);
    auto icons = AloneLauncher::icons(l.views().scribelsScrollView);
    ASSERT_EQ(icons.size(), 1u);

    // didPressDeleteIconButton2 deletes without a sheet.
    l.launcher.didPressDeleteIconButton2(AloneLauncher::deleteButtonOf(icons[0]));
    // The screen is told the open document was deleted and the documents emptied, and the last
    // thing it is asked is to end document typing.
    EXPECT_EQ(l.host.asked.back(), "end document typing");
    EXPECT_NE(std::find(l.host.asked.begin(), l.host.asked.end(), "open document deleted"), l.host.asked.end());
    EXPECT_NE(std::find(l.host.asked.begin(), l.host.asked.end(), "documents emptied"), l.host.asked.end());
    EXPECT_EQ(l.host.openDocument, FakeLauncherRoles::kNoDocument);
    EXPECT_TRUE(l.stored("scribels_table").empty());
    EXPECT_FALSE(l.launcher.isLauncherVisible()) << "the panel goes with the last document";
}

TEST(LauncherAlone, ALibraryThatRefusesKeepsTheRecordsIconsAndFolders)
{
    AloneLauncher l;
    for (const char* title : { "A", "B" })
        l.add("bookmarks_table", kTypeBookmark, title);
    l.launcher.addIconsToScrollView("bookmarks_table");
    auto icons = AloneLauncher::icons(l.views().bookmarksScrollView);
    ASSERT_EQ(icons.size(), 2u);
    // A rename goes in through Return.
    auto field = std::dynamic_pointer_cast<TextField>(icons[1]->subviews().at(2));
    ASSERT_TRUE(field);
    field->setText("renamed");
    // renameIconFromField stores the field's text as the second record's title, as Return would.
    EXPECT_TRUE(l.launcher.renameIconFromField(*field));
    EXPECT_EQ(l.stored("bookmarks_table"), (std::vector<std::string> { "A@0", "renamed@1" }));

    // Triggers made through the fixture's own connection abort each delete and update on the table
    // with an error, as a full disk would.
    l.sql("CREATE TRIGGER refuse_deletes BEFORE DELETE ON bookmarks_table BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    l.sql("CREATE TRIGGER refuse_updates BEFORE UPDATE ON bookmarks_table BEGIN SELECT RAISE(ABORT, 'disk full'); END");

    // A refused delete.
    l.launcher.didPressDeleteIconButton2(AloneLauncher::deleteButtonOf(icons[0]));
    const std::vector<std::string> kept { "A@0", "renamed@1" };
    EXPECT_EQ(l.stored("bookmarks_table"), kept);
    EXPECT_EQ(shownOnceDecoded(l.views().bookmarksScrollView, kept), kept);
    EXPECT_TRUE(l.host.deletedFolders.empty());
    // 0.6 virtual seconds pass, the wait a delete holds off another in the deletion test, before
    // the next step.
    l.time.advance(0.6);

    // A refused rename stores nothing, and the icon shows the name the library kept.
    field->setText("renamed again");
    // The refused rename's result isn't checked; the library keeps "renamed" and the icon's field
    // is put back to it.
    l.launcher.renameIconFromField(*field);
    EXPECT_EQ(l.stored("bookmarks_table"), (std::vector<std::string> { "A@0", "renamed@1" }));
    EXPECT_EQ(shownOnceDecoded(l.views().bookmarksScrollView, kept), kept);

    // The open document keeps its title when the library refuses its new one.
    l.add("scribels_table", kTypeScribel, "Doc");
    l.launcher.addIconsToScrollView("scribels_table");
    auto documents = AloneLauncher::icons(l.views().scribelsScrollView);
    ASSERT_EQ(documents.size(), 1u);
    // The fake reports document 0 open with title "Doc"; the update trigger on scribels_table
    // refuses the rename, and both the screen's title and the icon's field stay "Doc".
    l.host.openDocument = 0;
    l.host.openDocumentTitle = "Doc";
    l.sql("CREATE TRIGGER refuse_document_updates BEFORE UPDATE ON scribels_table BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    auto documentName = std::dynamic_pointer_cast<TextField>(documents[0]->subviews().at(2));
    ASSERT_TRUE(documentName);
    documentName->setText("Doc renamed");
    l.launcher.renameIconFromField(*documentName);
    EXPECT_EQ(l.host.openDocumentTitle, "Doc");
    EXPECT_EQ(documentName->text(), "Doc");

    // A refused reorder keeps the stored order.
    l.launcher.thumbImageViewWasTapped(*icons[0]);
    l.launcher.reIndexIconsRecords("bookmarks_table");
    EXPECT_EQ(l.stored("bookmarks_table"), (std::vector<std::string> { "A@0", "renamed@1" }));

    // No library at all: the rows stay empty.
    AloneLauncher none;
    none.add("bookmarks_table", kTypeBookmark, "A");
    none.host.withLibrary = false;
    none.launcher.addIconsToScrollView("bookmarks_table");
    EXPECT_TRUE(AloneLauncher::icons(none.views().bookmarksScrollView).empty());
    // Search still lets the change through with true; it just finds nothing.
    EXPECT_TRUE(none.launcher.searchFieldChanging(*none.views().launcherURLSearchInput, { 0, 0 }, "A"));
    EXPECT_TRUE(AloneLauncher::icons(none.views().searchScrollView).empty());
}
