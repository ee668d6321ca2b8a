/*
 * Tests that recording the current pane or document with updateLumorandeDB adds a record to the
 * named library table. Each record gets a picture stored under the documents folder and an icon
 * placed at the end of its launcher row, and the site's icon is fetched later without blocking.
 * Each test builds a StartUpEnvironment, whose simulated clock `env.time.advance` drives timed
 * work, and then a MainScreenUnderTest, which gives access to the panes, editor, launcher and
 * library database. The helpers in the anonymous namespace set up panes whose pages have a chosen
 * host and check pictures pixel by pixel, and a loopback OriginServer supplies the site's icon and
 * counts requests.
 */
#include "mainscreen/StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"

#include "browser/PaneLayout.h"
#include "browser/ReadingList.h"
#include "browser/WebPanes.h"
#include "editor/DocumentEditor.h"
#include "mainscreen/Launcher.h"
#include "mainscreen/LibraryRecording.h"
#include "mainscreen/ScreenWindow.h"

#include "library/DbManager.h"
#include "library/ItemFolders.h"

#include "mainscreen/ThumbImageView.h"
#include "support/TestSupport.h"
#include "utilities/BodyDownload.h"

#include "peers/OriginServer.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/headless/WebViewDouble.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform;
using testsupport::MainScreenUnderTest;

namespace {

// Runs the test from an empty working folder of its own, so that anything written
// relative to the working folder instead of the documents folder shows.
struct OwnWorkingFolder {
    // Saves the current working folder before switching, because the destructor puts it back so
    // that tests run afterwards start from where they were.
    OwnWorkingFolder()
    {
        previous = std::filesystem::current_path();
        // A fresh UUID in the name keeps runs from sharing a folder, so isEmpty reflects only what
        // this test wrote.
        folder = Folders::temporary() + "/working-" + makeUUIDString();
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    ~OwnWorkingFolder() { std::filesystem::current_path(previous); }
    // True only while nothing at all has been written into the folder, including files written
    // through relative paths.
    bool isEmpty() const { return std::filesystem::is_empty(folder); }

    std::filesystem::path previous;
    std::string folder;
};

// library::thumbnailPath gives a path relative to the documents folder, and the tests join it here
// before loading or checking the file.
std::string documentsPath(const std::string& relative)
{
    return path::appendingPathComponent(Folders::documents(), relative);
}

// A red square, the site's icon that the loopback server gives.
std::string redIconPNG()
{
    auto canvas = BitmapContext::createForImage(Size { 16, 16 }, true);
    canvas->setFillColor(Color::rgb(1, 0, 0));
    canvas->fillRect(Rect(0, 0, 16, 16));
    // The PNG bytes are copied into a std::string because the server's text answer takes its body
    // as a string.
    auto png = canvas->makeUIImage()->pngData().value();
    return std::string(png.begin(), png.end());
}

std::string hostOf(const peers::OriginServer& server)
{
    const std::string site = server.url("").substr(std::string("http://").size());
    return site.substr(0, site.find('/'));
}

// The site's icon sits in the icon picture's lower left corner.
bool showsSiteIcon(const Image& picture)
{
    // The pixel must match fully opaque red exactly, so a tinted, blended or missing icon fails
    // the check.
    return picture.bitmap()->pixelAt(15, 207) == (RGBA8 { 255, 0, 0, 255 });
}

bool storedPictureShowsSiteIcon(const std::string& identifier)
{
    // Returns false both when the file cannot be loaded yet and when it lacks the icon, so it can
    // be polled with runUntil while the picture is still being written.
    auto picture = Image::load(documentsPath(*library::thumbnailPath(identifier)));
    return picture.ok() && showsSiteIcon(*picture.value());
}

// Pane 1 shows a page whose "location.hostname" is the given host.
// Pane 1 shows a page of the site (host and port), whose own script names `claimed` as its
// host.
void showPageOfHost(
    mainscreentest::StartUpEnvironment& env, MainScreenUnderTest& screen, const std::string& site, const std::string& claimed = {})
{
    // Pane 1 is made current because recording reads the title and address of the current pane.
    screen.webPanes().setCurrentLumorandeViewId(1);
    PaneState& first = *screen.webPanes().pane(1);
    first.views().title->setText("Tides");
    const std::string address = "http://" + site + "/tides";
    first.setCurrentURL(address);
    // Only the hostname and host queries are answered, and only when a claim was given; any other
    // script, or every script when `claimed` is empty, gets no scripted reply.
    env.world->page(address).scriptHandler = [claimed](const headless::ScriptCall& call) -> std::optional<headless::ScriptReply> {
        if (!claimed.empty() && (call.script == "location.hostname" || call.script == "location.host"))
            return headless::ScriptReply(claimed);
        return std::nullopt;
    };
    first.views().webView->loadRequest(net::URLRequest(*net::URL::parse(address)));
    // Moves the simulated clock one second so the load can go ahead before the test records the
    // pane.
    env.time.advance(1);
}

}

TEST(Recording, DocumentRecordBecomesTheOpenDocumentWithItsFolderAndIcon)
{
    OwnWorkingFolder working;
    mainscreentest::StartUpEnvironment env;
    MainScreenUnderTest screen;
    auto& db = screen.library();
    // Records are indexed from zero, so `before` is the index the first new record will get.
    int before = db.getLumoRecordsCount("scribels_table");
    screen.documentEditor().titleField()->setText("Plan");
    screen.documentEditor().textView()->setText("steps");

    screen.libraryRecording().updateLumorandeDB("scribels_table");
    screen.libraryRecording().updateLumorandeDB("scribels_table");
    ASSERT_EQ(db.getLumoRecordsCount("scribels_table"), before + 2);
    // With before = 5, the two records land at 5 and 6, and the editor ends up on 6, the later
    // one.
    EXPECT_EQ(screen.documentEditor().openDocumentIndex(), before + 1);

    LumoItem first = db.getLumoRecordAt_tableName(before, "scribels_table");
    LumoItem second = db.getLumoRecordAt_tableName(before + 1, "scribels_table");
    EXPECT_EQ(second.title, "Plan");
    EXPECT_EQ(second.scribelContent, "steps");
    EXPECT_EQ(second.kType, "scribel");
    // The session field stores the record's own index, here the same before + 1.
    EXPECT_EQ(second.scribelIDLastSession, before + 1);
    ASSERT_TRUE(first.kUUID && second.kUUID);
    EXPECT_NE(*first.kUUID, *second.kUUID);
    // The item folder and its picture live in the documents folder, whatever the working
    // folder is.
    EXPECT_TRUE(Image::load(documentsPath(*library::thumbnailPath(*second.kUUID))).ok());
    // Checked after both records and their pictures exist, so any file written relative to the
    // working folder would have been caught.
    EXPECT_TRUE(working.isEmpty());
}

TEST(Recording, BookmarksAndFeedsShowInTheirRowsAndTheTabletShowsThemBriefly)
{
    mainscreentest::StartUpEnvironment env;
    MainScreenUnderTest screen;
    auto& launcher = screen.launcher();
    auto& db = screen.library();
    // Each case gives the table, the launcher row it shows in, the launcher segment that selects
    // that row, the icon type and whether the pane's feed is turned on.
    struct Case {
        const char* table;
        std::shared_ptr<ScrollView> row;
        int segment;
        const char* type;
        bool feed;
    };
    const Case cases[] = {
        { "bookmarks_table", launcher.views().bookmarksScrollView, 0, kTypeBookmark, false },
        { "RSS_table", launcher.views().RSSScrollView, 2, kTypeRSS, true },
        { "bookmarks_table", launcher.views().bookmarksScrollView, 0, kTypeBookmark, false },
    };
    screen.webPanes().setCurrentLumorandeViewId(1);
    PaneState& first = *screen.webPanes().pane(1);
    first.views().title->setText("Tides");
    first.setCurrentURL("http://site.test/tides");
    // Pane 1 gets a feed address once; each case only turns the feed on or off through
    // setRSSActivated.
    screen.readingList().setRSSfeeds(1, "http://site.test/tides.rss");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.table);
        screen.readingList().setRSSActivated(1, test.feed);
        const int count = db.getLumoRecordsCount(test.table);
        screen.libraryRecording().updateLumorandeDB(test.table);
        ASSERT_EQ(db.getLumoRecordsCount(test.table), count + 1);
        LumoItem stored = db.getLumoRecordAt_tableName(count, test.table);
        ASSERT_TRUE(stored.kUUID);
        EXPECT_TRUE(FileManager::fileExists(documentsPath(*library::thumbnailPath(*stored.kUUID))));

        // The new icon ends the row, tagged with the record's place.
        std::shared_ptr<ThumbImageView> last;
        // The row's last icon is taken to be the one furthest to the right, because subview order
        // need not match on-screen order.
        for (auto& child : test.row->subviews()) {
            auto icon = std::dynamic_pointer_cast<ThumbImageView>(child);
            if (icon && (!last || icon->frame().origin.x > last->frame().origin.x))
                last = icon;
        }
        ASSERT_TRUE(last);
        // The tag is the record's zero-based index in its table, the same `count` read before
        // recording.
        EXPECT_EQ(last->tag(), count);
        EXPECT_EQ(last->type(), test.type);
        EXPECT_EQ(last->imageName(), *stored.kUUID);

        // The launcher comes up on its row, then goes again.
        env.time.advance(0.2);
        EXPECT_TRUE(launcher.isLauncherVisible());
        EXPECT_EQ(launcher.views().launcherControl->selectedSegmentIndex(), test.segment);
        EXPECT_FALSE(test.row->isHidden());
        env.time.advance(4.0);
        EXPECT_FALSE(launcher.isLauncherVisible());
    }
}

TEST(Recording, TheTriViewFlagStoresTheLayoutNotWhetherPaneThreeShows)
{
    mainscreentest::StartUpEnvironment env;
    MainScreenUnderTest screen;
    auto& db = screen.library();
    struct Case {
        bool triView;
        bool paneThreeShown;
    };
    // In both cases the pane's visibility is the opposite of the layout flag, so the stored value
    // can only pass by following isTriViewActive.
    for (const Case test : { Case { true, false }, Case { false, true } }) {
        // toggleTriView flips the layout, so it is called only when the layout differs from the
        // one wanted.
        if (screen.paneLayout().isTriViewActive() != test.triView)
            screen.paneLayout().toggleTriView();
        screen.paneView(3)->setHidden(!test.paneThreeShown);
        screen.libraryRecording().updateLumorandeDB("bookmarks_table");
        EXPECT_EQ(db.getLumoRecordAt_tableName(db.getLumoRecordsCount("bookmarks_table") - 1, "bookmarks_table").triViewActivated,
            test.triView ? 1 : 0);
        // A document saved from the editor stores the same.
        screen.documentEditor().saveScribel();
        EXPECT_EQ(
            db.getLumoRecordAt_tableName(static_cast<int>(screen.documentEditor().openDocumentIndex()), "scribels_table").triViewActivated,
            test.triView ? 1 : 0);
    }
}

TEST(Recording, EmptyPaneTitleIsStoredAsABlankAndUnknownTablesStoreNothing)
{
    mainscreentest::StartUpEnvironment env;
    MainScreenUnderTest screen;
    auto& db = screen.library();
    screen.webPanes().setCurrentLumorandeViewId(2);
    screen.webPanes().pane(2)->views().title->setText("");
    int before = db.getLumoRecordsCount("bookmarks_table");
    screen.libraryRecording().updateLumorandeDB("bookmarks_table");
    ASSERT_EQ(db.getLumoRecordsCount("bookmarks_table"), before + 1);
    // An empty title is stored as a single space, not as an empty string.
    EXPECT_EQ(db.getLumoRecordAt_tableName(before, "bookmarks_table").title, " ");

    screen.libraryRecording().updateLumorandeDB("no_such_table");
    // Only the bookmarks count is checked, so an unknown table name must at least add nothing
    // there.
    EXPECT_EQ(db.getLumoRecordsCount("bookmarks_table"), before + 1);
}

TEST(Recording, TheIconPictureCarriesTheSiteIconFromThePagesHostOnly)
{
    peers::OriginServer server;
    // Every request for the site icon gets the red 16 by 16 PNG, so the icon shows up in the
    // picture as red pixels.
    server.route("/favicon.ico", peers::Answer::text(redIconPNG(), "image/png"));
    const std::string host = hostOf(server);

    // The icon comes from the address the page was loaded from, whatever host the page's
    // own script claims (one that would change the address included).
    const std::string claims[] = { {}, "elsewhere.test", host + "/other", "someone@" + host };
    mainscreentest::StartUpEnvironment env;
    MainScreenUnderTest screen;
    auto& db = screen.library();
    for (const std::string& claimed : claims) {
        SCOPED_TRACE(claimed);
        showPageOfHost(env, screen, host, claimed);
        // The server's request count is read before recording, so the difference afterwards counts
        // only this record's icon fetch.
        const auto before = server.requestCount();
        const int count = db.getLumoRecordsCount("bookmarks_table");
        screen.libraryRecording().updateLumorandeDB("bookmarks_table");
        LumoItem stored = db.getLumoRecordAt_tableName(count, "bookmarks_table");
        ASSERT_TRUE(stored.kUUID);
        auto picture = Image::load(documentsPath(*library::thumbnailPath(*stored.kUUID)));
        ASSERT_TRUE(picture.ok());
        // The picture is written at once at full width, 230 pixels, before the icon arrives, so
        // its size does not depend on the fetch.
        EXPECT_EQ(picture.value()->pixelWidth(), 230);
        EXPECT_TRUE(testsupport::runUntil([&] { return storedPictureShowsSiteIcon(*stored.kUUID); }));
        EXPECT_EQ(server.requestCount() - before, 1u);
        // Five seconds let the launcher from this record hide before the next claim is tried.
        env.time.advance(5);
    }
}

TEST(Recording, TheSiteIconArrivesWithoutHoldingUpTheScreenAndFillsTheStoredAndShownIcon)
{
    peers::OriginServer server;
    peers::Answer slow = peers::Answer::text(redIconPNG(), "image/png");
    // A stalled answer holds the response until releaseStalls, which keeps the icon fetch
    // outstanding while the test looks at the screen.
    slow.cut = peers::Answer::Cut::Stall;
    server.route("/favicon.ico", slow);
    mainscreentest::StartUpEnvironment env;
    // The screen is held by pointer so that it can be destroyed while a later fetch is still
    // stalled.
    auto screen = std::make_unique<MainScreenUnderTest>();
    auto& db = screen->library();
    showPageOfHost(env, *screen, hostOf(server));

    const int count = db.getLumoRecordsCount("bookmarks_table");
    screen->libraryRecording().updateLumorandeDB("bookmarks_table");
    LumoItem stored = db.getLumoRecordAt_tableName(count, "bookmarks_table");
    ASSERT_TRUE(stored.kUUID);
    const std::string identifier = *stored.kUUID;
    // Finds the row icon whose image name is this record's identifier and returns the picture of
    // its first image view, or null if there is none yet.
    auto shownIcon = [&]() -> std::shared_ptr<const Image> {
        for (auto& child : screen->launcher().views().bookmarksScrollView->subviews()) {
            auto icon = std::dynamic_pointer_cast<ThumbImageView>(child);
            if (!icon || icon->imageName() != identifier)
                continue;
            for (auto& part : icon->subviews()) {
                if (auto picture = std::dynamic_pointer_cast<ImageView>(part))
                    return picture->image();
            }
        }
        return nullptr;
    };

    // While the icon is on its way, the run loop serves other work, and the record, its
    // stored picture and its icon in the row are already there without the site's icon.
    bool served = false;
    // The posted task can only run if the run loop keeps serving work while the fetch is stalled;
    // both conditions must hold together.
    RunLoop::main()->post([&served] { served = true; });
    ASSERT_TRUE(testsupport::runUntil([&] { return served && server.requestCount() == 1; }));
    ASSERT_TRUE(FileManager::fileExists(documentsPath(*library::thumbnailPath(identifier))));
    EXPECT_FALSE(storedPictureShowsSiteIcon(identifier));
    ASSERT_TRUE(shownIcon());
    EXPECT_FALSE(showsSiteIcon(*shownIcon()));

    // Releasing the stall lets the stored picture be redrawn with the icon; it is polled because
    // the write happens after the response arrives.
    server.releaseStalls();
    EXPECT_TRUE(testsupport::runUntil([&] { return storedPictureShowsSiteIcon(identifier); }));
    // The shown icon's picture is decoded on a worker, so it may follow the stored one.
    EXPECT_TRUE(testsupport::runUntil([&] {
        auto icon = shownIcon();
        return icon && showsSiteIcon(*icon);
    }));
    env.time.advance(5);

    // A screen that goes while its site icon is on the way draws nothing when it comes.
    screen->libraryRecording().updateLumorandeDB("bookmarks_table");
    const std::string unfinished = *db.getLumoRecordAt_tableName(count + 1, "bookmarks_table").kUUID;
    // Waiting for the second request makes sure this fetch is stalled at the server before the
    // screen is destroyed.
    ASSERT_TRUE(testsupport::runUntil([&] { return server.requestCount() == 2; }));
    screen.reset();
    // The same icon fetched afterwards, released with it, has come by the time this one
    // would have.
    bool fetched = false;
    // A second fetch of the same address, limited to 1 << 20 = 1,048,576 bytes, works as a marker;
    // once it has arrived after the shared release, the abandoned fetch has had its turn too.
    auto again = BodyDownload::start(net::URLRequest(*net::URL::parse(server.url("/favicon.ico"))), 1 << 20,
        [&fetched](std::optional<Data> body) { fetched = body.has_value(); });
    ASSERT_TRUE(again);
    // Both stalled requests must be held before one release frees them together.
    ASSERT_TRUE(testsupport::runUntil([&] { return server.requestCount() == 3; }));
    server.releaseStalls();
    ASSERT_TRUE(testsupport::runUntil([&] { return fetched; }));
    // The record whose screen went away keeps a picture without the site icon.
    EXPECT_FALSE(storedPictureShowsSiteIcon(unfinished));
}

TEST(Recording, ThePanesGoBackWhereTheyWereAfterTheIconPicture)
{
    mainscreentest::StartUpEnvironment env;
    MainScreenUnderTest screen;
    screen.webPanes().setCurrentLumorandeViewId(3);
    screen.webPanes().pane(3)->views().title->setText("Tides");
    // Pane origins are captured before recording and compared afterwards, so any move made while
    // drawing the picture must be undone.
    const auto origins = screen.paneLayout().paneOrigins();
    screen.libraryRecording().updateLumorandeDB("bookmarks_table");
    EXPECT_EQ(screen.paneLayout().paneOrigins(), origins);
}

TEST(Recording, ANewIconEndsItsRowAndTheRowScrollsToIt)
{
    mainscreentest::StartUpEnvironment env;
    MainScreenUnderTest screen;
    screen.webPanes().setCurrentLumorandeViewId(1);
    screen.webPanes().pane(1)->views().title->setText("Tides");
    auto& row = *screen.launcher().views().bookmarksScrollView;
    // The row is taken to show three icons in landscape and two in portrait.
    const int shown = screen.screenWindow().isOrientationLandscape() ? 3 : 2;
    // The loop adds shown + 2 records, for example five in landscape, so the row is longer than it
    // can show; five seconds after each record let the launcher hide again.
    for (int added = 0; added <= shown + 1; ++added) {
        screen.libraryRecording().updateLumorandeDB("bookmarks_table");
        env.time.advance(5);
    }
    // The record count before the last add is the index, and so the tag, the new icon will carry.
    const int count = screen.library().getLumoRecordsCount("bookmarks_table");
    screen.libraryRecording().updateLumorandeDB("bookmarks_table");
    std::shared_ptr<ThumbImageView> icon;
    for (auto& child : row.subviews()) {
        if (auto thumb = std::dynamic_pointer_cast<ThumbImageView>(child); thumb && thumb->tag() == count)
            icon = thumb;
    }
    ASSERT_TRUE(icon);
    // Its place is after every other icon of the row (the saved session has none).
    int place = -1;
    for (auto& child : row.subviews())
        place += std::dynamic_pointer_cast<ThumbImageView>(child) != nullptr;
    // With place 5 in landscape, the row is scrolled by (5 − 3) icon widths, that is two widths.
    EXPECT_EQ(row.contentOffset().x, (place - shown) * icon->home().width());
    // 0.6 s lets the icon reach its home frame.
    env.time.advance(0.6);
    EXPECT_EQ(icon->frame(), icon->home());
    // The home's x is place times width, so the row's icons are expected to sit side by side with
    // no gaps.
    EXPECT_EQ(icon->home().origin.x, place * icon->home().width());
}
