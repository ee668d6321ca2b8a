// The library recording built alone, against a fake of the screen around it, over a real
// library file and a real launcher: each table records what it is for (the current pane's
// page, its feed, the open document; nothing for any other name), with its icon picture in
// its item folder and its icon in the launcher's row; while the session is saved the record
// is the last session of all three panes; a read-later record is left to the pane's copy; the
// panes hear nothing while the picture is taken and are put back where they were after it.

#include "support/FakeLauncherRoles.h"
#include "support/FakeLibraryRecordingRoles.h"
#include "support/TestSupport.h"

#include "mainscreen/Launcher.h"
#include "mainscreen/LibraryRecording.h"
#include "mainscreen/ThumbImageView.h"

#include "library/DbManager.h"
#include "library/ItemFolders.h"
#include "library/LumoItem.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/UUID.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WebView.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace platform;
using testsupport::FakeLauncherRoles;
using testsupport::FakeLibraryRecordingRoles;

namespace {

constexpr const char* kBookmarks = "bookmarks_table";
constexpr const char* kFeeds = "RSS_table";
constexpr const char* kReadLater = "readlater_table";
constexpr const char* kDocuments = "scribels_table";

std::string recordingLibraryName()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return ".recording-alone-" + std::string(info->name()) + "-" + makeUUIDString() + ".sqlite";
}

struct AloneRecording {
    AloneRecording()
    {
        DeviceInfo::setIdiom(DeviceIdiom::Tablet);
        Device::current().reset();
        auto& views = launcher.outletsForBinding();
        for (auto* row : { &views.scribelsScrollView, &views.bookmarksScrollView, &views.RSSScrollView, &views.readLaterScrollView })
            *row = std::make_shared<ScrollView>(Rect(7, 56, 738, 230));
        roles.store = &launcherScreen.library;
    }

    // The pane shows the page, with its title, as it does once the page is in.
    void show(int number, const std::string& address, const std::string& title)
    {
        PaneState& state = *roles.pane(number);
        state.views().webView->loadRequest(net::URLRequest(*net::URL::parse(address)));
        time.advance(1);
        state.setCurrentURL(address);
        state.views().title->setText(title);
    }

    std::vector<LumoItem> stored(const std::string& table) { return launcherScreen.library.getLumoRecords_filter(table, ""); }

    static bool hasIconPicture(const LumoItem& record)
    {
        auto icon = library::thumbnailPath(record.kUUID.value_or(""));
        return icon && FileManager::fileExists(path::appendingPathComponent(Folders::documents(), *icon));
    }

    int iconsInRow(const std::string& table)
    {
        int icons = 0;
        for (auto& child : launcher.rowForTable(table)->subviews())
            icons += std::dynamic_pointer_cast<ThumbImageView>(child) ? 1 : 0;
        return icons;
    }

    testsupport::VirtualTime time;
    FakeLauncherRoles launcherScreen { recordingLibraryName() };
    Launcher launcher { launcherScreen.roles() };
    FakeLibraryRecordingRoles roles;
    LibraryRecording recording { roles, roles, roles.roles(), launcher };
};

}

TEST(LibraryRecordingAlone, EachTableRecordsWhatItIsFor)
{
    const struct {
        const char* table;
        int current;
        bool feedMode;
        const char* type;
        const char* title;
        const char* url1;
    } cases[] = {
        { kBookmarks, 2, false, kTypeBookmark, "Two", "http://two.test/" },
        { kFeeds, 1, true, kTypeRSS, "One", "http://one.test/" },
        { kDocuments, 3, false, kTypeScribel, "A document", nullptr },
        { "history", 1, false, nullptr, nullptr, nullptr },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.table);
        AloneRecording alone;
        alone.show(1, "http://one.test/", "One");
        alone.show(2, "http://two.test/", "Two");
        alone.roles.current = each.current;
        if (each.feedMode)
            alone.roles.feeds[static_cast<std::size_t>(each.current - 1)] = "http://one.test/feed";

        alone.recording.updateLumorandeDB(each.table);

        if (!each.type) {
            for (const char* table : { kBookmarks, kFeeds, kReadLater, kDocuments })
                EXPECT_TRUE(alone.stored(table).empty()) << table;
            EXPECT_TRUE(alone.roles.log.empty());
            continue;
        }
        const auto records = alone.stored(each.table);
        ASSERT_EQ(records.size(), 1U);
        const LumoItem& record = records.front();
        EXPECT_EQ(record.kType, std::optional<std::string>(each.type));
        EXPECT_EQ(record.title, std::optional<std::string>(each.title));
        if (each.url1)
            EXPECT_EQ(record.url1, std::optional<std::string>(each.url1));
        EXPECT_TRUE(AloneRecording::hasIconPicture(record));
        // Every record keeps the panes' places and the reading language.
        EXPECT_EQ(record.dragbarPosY1, 44);
        EXPECT_EQ(record.dragbarPosY2, 344);
        EXPECT_EQ(record.dragbarPosY3, 644);
        EXPECT_EQ(record.language, std::optional<std::string>("en"));
        // A record added while the program runs shows in its row.
        EXPECT_EQ(alone.iconsInRow(each.table), 1);
        EXPECT_EQ(alone.roles.log.back(), "hideCurtain");
    }
}

TEST(LibraryRecordingAlone, TheOpenDocumentsTextAndPlaceGoIntoItsRecord)
{
    AloneRecording alone;
    alone.roles.maximized = true;
    alone.roles.language = "";

    alone.recording.updateLumorandeDB(kDocuments);

    const auto records = alone.stored(kDocuments);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].scribelContent, std::optional<std::string>("What the document says."));
    EXPECT_EQ(records[0].scribelOriginX, 40);
    EXPECT_EQ(records[0].scribelOriginY, 120);
    EXPECT_EQ(records[0].scribelMaximized, 1);
    // The document's window now names its record's place, and the typing in it ends.
    EXPECT_EQ(alone.roles.document->tag(), 0);
    EXPECT_EQ(records[0].scribelIDLastSession, 0);
    EXPECT_EQ(alone.roles.timesHeard("endDocumentTyping"), 1);
    // A reading language that was never set is stored as unknown, and becomes it.
    EXPECT_EQ(records[0].language, std::optional<std::string>("UnknownLang"));
    EXPECT_EQ(alone.roles.language, "UnknownLang");
}

TEST(LibraryRecordingAlone, NothingIsRecordedWithoutALibraryOrACurrentPane)
{
    AloneRecording noLibrary;
    noLibrary.roles.store = nullptr;
    noLibrary.recording.updateLumorandeDB(kBookmarks);
    EXPECT_TRUE(noLibrary.roles.log.empty());

    AloneRecording noPane;
    noPane.show(1, "http://one.test/", "One");
    noPane.roles.current = 0;
    noPane.recording.updateLumorandeDB(kBookmarks);
    EXPECT_TRUE(noPane.stored(kBookmarks).empty());
    // The panes' pages report to the screen again all the same.
    EXPECT_EQ(noPane.roles.log, std::vector<std::string> { "reattachPageDelegates" });
    EXPECT_EQ(noPane.roles.pane(1)->views().webView->delegate(), noPane.roles.delegate);
}

TEST(LibraryRecordingAlone, ThePanesHearNothingDuringThePictureAndArePutBackAfter)
{
    AloneRecording alone;
    alone.show(2, "http://two.test/", "Two");
    alone.roles.current = 2;

    alone.recording.updateLumorandeDB(kBookmarks);

    EXPECT_EQ(alone.roles.log,
        (std::vector<std::string> {
            "layOutPanesForCapture 2", "reattachPageDelegates", "setPaneOrigins", "resizeWebViews", "hideCurtain" }));
    EXPECT_FALSE(alone.roles.pagesHeardDuringPicture);
    EXPECT_EQ(alone.roles.origins, (std::array<double, 3> { 44, 344, 644 }));
    for (int number = 1; number <= 3; ++number)
        EXPECT_EQ(alone.roles.pane(number)->views().webView->delegate(), alone.roles.delegate) << number;
}

TEST(LibraryRecordingAlone, WhileTheSessionIsSavedTheRecordIsTheLastSessionOfAllPanes)
{
    AloneRecording alone;
    alone.show(1, "http://one.test/", "One");
    alone.show(3, "http://three.test/", "Three");
    alone.roles.feeds[1] = "http://two.test/feed";
    alone.roles.savingSession = true;

    alone.recording.updateLumorandeDB(kBookmarks);
    // A document recorded meanwhile stays a document.
    alone.recording.updateLumorandeDB(kDocuments);

    EXPECT_EQ(alone.launcherScreen.library.getLumoRecordsCount(kBookmarks), 1);
    const LumoItem session = alone.launcherScreen.library.getLumoRecordWithTitle_tableName(kLastSessionTitle, kBookmarks);
    EXPECT_TRUE(isSessionRecord(session));
    EXPECT_EQ(session.url1, std::optional<std::string>("http://one.test/"));
    EXPECT_EQ(session.url2, std::optional<std::string>("http://two.test/feed"));
    EXPECT_EQ(session.url3, std::optional<std::string>("http://three.test/"));
    EXPECT_EQ(alone.stored(kDocuments).size(), 1U);
    // The panes are not moved for the picture, and no row is rebuilt as the program ends.
    EXPECT_EQ(alone.roles.timesHeard("layOutPanesForCapture 1"), 0);
    EXPECT_EQ(alone.roles.timesHeard("setPaneOrigins"), 0);
    EXPECT_EQ(alone.iconsInRow(kBookmarks), 0);
    EXPECT_EQ(alone.iconsInRow(kDocuments), 0);
}

TEST(LibraryRecordingAlone, AReadLaterRecordIsLeftToThePanesCopy)
{
    AloneRecording alone;
    alone.show(2, "http://two.test/", "Two");
    alone.roles.current = 2;

    alone.recording.updateLumorandeDB(kReadLater);

    EXPECT_TRUE(alone.stored(kReadLater).empty());
    EXPECT_EQ(alone.roles.log, (std::vector<std::string> { "reattachPageDelegates", "saveReadLaterOffline 2" }));
    EXPECT_EQ(alone.roles.pane(2)->views().title->text(), "Saving current Web Page in your ReadLater Library...");
}
