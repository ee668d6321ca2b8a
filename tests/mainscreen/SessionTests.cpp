/*
 * Tests the session, which is kept as a "Last Session" record in the library's bookmarks table.
 * They cover start-up reopening the document the session names, a save that replaces the old
 * record and closes its gap, a failed write that keeps the old record, the first-start welcome,
 * and checkpoints while the program runs. Each test builds a StartUpEnvironment first and then one
 * or more MainScreenUnderTest screens in turn. A screen built in an inner block is gone before the
 * next one is built, so the next start reads what the earlier one wrote. Checkpoints are driven by
 * posting kWindowDidResignActiveNotification and advancing env.time.
 */
#include "StartUpEnvironment.h"
#include "editor/DocumentEditor.h"
#include "mainscreen/Launcher.h"
#include "mainscreen/SessionLifeCycle.h"
#include "support/MainScreenUnderTest.h"

#include "mainscreen/SessionCheckpoints.h"
#include "mainscreen/ThumbImageView.h"

#include "library/DbManager.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UUID.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/WindowActivity.h"

#include "platform/foundation/PathString.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace platform;
using mainscreentest::StartUpEnvironment;

namespace {

// Appends a record to `table` at the position equal to the table's current count, so it always
// lands last. A failing ASSERT_TRUE here returns only from this helper, not from the calling test.
void addRecord(DbManager& db, const std::string& table, const std::string& type, const std::string& title,
    int scribelIDLastSession = NoOpenScribelTag, const std::string& content = {}, bool maximized = false)
{
    LumoItem record;
    record.title = title;
    record.kType = type;
    record.kUUID = makeUUIDString();
    // With two records already in the table, the new one gets orderIndex 2.
    record.orderIndex = db.getLumoRecordsCount(table);
    record.scribelIDLastSession = scribelIDLastSession;
    record.scribelContent = content;
    record.scribelMaximized = maximized ? 1 : 0;
    ASSERT_TRUE(db.saveRecordLumorandeDB_parent_tableName(record, nullptr, table));
}

// Reads the visit count of the session bookmark straight from the library's sqlite file, since the
// test needs a column the helpers do not return. COALESCE turns a NULL count into 0, and -1 means
// no session row was found.
int sessionVisits()
{
    sqlite3* db = nullptr;
    sqlite3_open(path::appendingPathComponent(Folders::documents(), ".lumorande.sqlite").c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT COALESCE(visits,0) FROM bookmarks_table WHERE title='Last Session'", -1, &statement, nullptr);
    int visits = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return visits;
}

// The address the kept session holds for pane 1 to 3; "none" without a session.
std::string sessionAddress(DbManager& db, int pane)
{
    // An empty title means no session record was found. `pane` must be 1 to 3, and it picks url1,
    // url2 or url3.
    LumoItem session = db.getLumoRecordWithTitle_tableName(kLastSessionTitle, "bookmarks_table");
    const std::optional<std::string>* urls[] = { &session.url1, &session.url2, &session.url3 };
    return session.title ? urls[pane - 1]->value_or("") : std::string("none");
}

// Lists each record as "title@orderIndex", for example "After@1", in the order
// getLumoRecords_filter returns them. This lets a single comparison check both the names and the
// positions.
std::vector<std::string> titles(DbManager& db, const std::string& table)
{
    std::vector<std::string> result;
    for (auto& record : db.getLumoRecords_filter(table, ""))
        result.push_back(record.title.value_or("") + "@" + std::to_string(record.orderIndex));
    return result;
}

}

TEST(Session, StartUpReopensTheSessionDocumentWithoutCountingAVisit)
{
    StartUpEnvironment env;
    {
        testsupport::MainScreenUnderTest first;
        auto& db = first.library();
        // The count taken before the document is added is the new document's index. The session
        // names that index through scribelIDLastSession.
        const int documents = db.getLumoRecordsCount("scribels_table");
        addRecord(db, "scribels_table", kTypeScribel, "Kept", NoOpenScribelTag, "kept text", true);
        addRecord(db, "bookmarks_table", kTypeBookmark, kLastSessionTitle, documents);
    }
    testsupport::MainScreenUnderTest screen;
    EXPECT_EQ(screen.documentEditor().titleField()->text(), "Kept");
    EXPECT_EQ(screen.documentEditor().textView()->text(), "kept text");
    EXPECT_TRUE(screen.documentEditor().isscribelMaximized());
    // After start-up has finished, the booting flag must be off.
    EXPECT_FALSE(screen.sessionLifeCycle().bootingLumorande());
    // The session bookmark counts no visit at start-up.
    EXPECT_EQ(sessionVisits(), 0);
}

TEST(Session, ASessionNamingNoDocumentLeavesTheEditorAsItIs)
{
    StartUpEnvironment env;
    {
        // The library the application ships has a session of its own: take it out.
        testsupport::MainScreenUnderTest first;
        auto& db = first.library();
        // The lookup runs again on each pass, so every seeded session is removed, duplicates
        // included, before the loop stops on an empty title.
        for (LumoItem seeded; (seeded = db.getLumoRecordWithTitle_tableName(kLastSessionTitle, "bookmarks_table")).title;)
            ASSERT_TRUE(db.deleteLumoRecordClosingGap_tableName(seeded, "bookmarks_table"));
    }
    std::string freshTitle;
    {
        // A start without a session, for comparison.
        testsupport::MainScreenUnderTest second;
        // The title a start shows with no session, which the start with an empty session must
        // match.
        freshTitle = second.documentEditor().titleField()->text();
        // This session names no document (NoOpenScribelTag), so the next start has nothing to
        // reopen.
        addRecord(second.library(), "bookmarks_table", kTypeBookmark, kLastSessionTitle, NoOpenScribelTag);
    }
    testsupport::MainScreenUnderTest screen;
    EXPECT_EQ(screen.documentEditor().titleField()->text(), freshTitle);
    EXPECT_FALSE(screen.documentEditor().isscribelMaximized());
}

TEST(Session, SavingRemovesTheOldSessionAndClosesTheGap)
{
    StartUpEnvironment env;
    testsupport::MainScreenUnderTest screen;
    auto& db = screen.library();
    // Empties the bookmarks so the three records below sit at positions 0, 1 and 2.
    for (auto& record : db.getLumoRecords_filter("bookmarks_table", ""))
        db.deleteLumoRecord_tableName(record, "bookmarks_table");
    addRecord(db, "bookmarks_table", kTypeBookmark, "Before");
    addRecord(db, "bookmarks_table", kTypeBookmark, kLastSessionTitle);
    addRecord(db, "bookmarks_table", kTypeBookmark, "After");
    // Builds the icons for the current records so the tag check below has icons to look at.
    screen.launcher().addIconsToScrollView("bookmarks_table");
    screen.launcher().showLauncher();

    // The old session at 1 is removed, "After" moves up from 2 to 1, and the new session is
    // written at 2.
    screen.sessionLifeCycle().saveSession();
    EXPECT_TRUE(screen.sessionLifeCycle().isAppFinishing());
    EXPECT_FALSE(screen.launcher().isLauncherVisible());
    const auto stored = titles(db, "bookmarks_table");
    // The new session is written last, after the records that followed the old one.
    EXPECT_EQ(stored, (std::vector<std::string> { "Before@0", "After@1", "Last Session@2" }));
    // The icon of the record after the old session follows it.
    long afterTag = -1;
    // Finds the icon whose text field reads "After". Its tag must follow the record's new
    // orderIndex of 1.
    for (auto& child : screen.launcher().views().bookmarksScrollView->subviews()) {
        auto icon = std::dynamic_pointer_cast<ThumbImageView>(child);
        for (auto& part : icon ? icon->subviews() : std::vector<std::shared_ptr<View>>())
            if (auto field = std::dynamic_pointer_cast<TextField>(part); field && field->text() == "After")
                afterTag = icon->tag();
    }
    EXPECT_EQ(afterTag, 1);
}

TEST(Session, AFailedWriteOfTheNewSessionKeepsTheOldOne)
{
    StartUpEnvironment env;
    testsupport::MainScreenUnderTest screen;
    auto& db = screen.library();
    for (auto& record : db.getLumoRecords_filter("bookmarks_table", ""))
        db.deleteLumoRecord_tableName(record, "bookmarks_table");
    addRecord(db, "bookmarks_table", kTypeBookmark, "Before");
    addRecord(db, "bookmarks_table", kTypeBookmark, kLastSessionTitle);
    addRecord(db, "bookmarks_table", kTypeBookmark, "After");
    const auto before = titles(db, "bookmarks_table");
    const auto oldIdentifier = db.getLumoRecordWithTitle_tableName(kLastSessionTitle, "bookmarks_table").kUUID;

    // The disk refuses the new record, as a full disk or a crash would leave it.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path::appendingPathComponent(Folders::documents(), ".lumorande.sqlite").c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(raw, "CREATE TRIGGER refuse_inserts BEFORE INSERT ON bookmarks_table BEGIN SELECT RAISE(ABORT, 'disk full'); END",
            nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(raw);

    // The save deletes the old session before it inserts the new one, so the old record returns
    // only if the failed insert undoes the whole change. The same order of titles and the same
    // UUID show that it does.
    screen.sessionLifeCycle().saveSession();
    EXPECT_EQ(titles(db, "bookmarks_table"), before);
    EXPECT_EQ(db.getLumoRecordWithTitle_tableName(kLastSessionTitle, "bookmarks_table").kUUID, oldIdentifier);
    // A depth of 0 shows that the failed save left no transaction open.
    EXPECT_EQ(db.transactionDepth(), 0);
}

TEST(Session, TwoSavesKeepOneSessionThatTheNextStartReopens)
{
    StartUpEnvironment env;
    {
        testsupport::MainScreenUnderTest screen;
        auto& db = screen.library();
        const int documents = db.getLumoRecordsCount("scribels_table");
        addRecord(db, "scribels_table", kTypeScribel, "Open one", NoOpenScribelTag, "open text");
        // Marks the new record as the open document and gives the editor the record's title and
        // text, so the session names it.
        screen.documentEditor().setOpenDocumentIndex(documents);
        screen.documentEditor().titleField()->setText("Open one");
        screen.documentEditor().textView()->setText("open text");

        // Resigning active and then entering the background save twice.
        screen.sessionLifeCycle().saveSession();
        screen.sessionLifeCycle().saveSession();
        int sessions = 0;
        for (auto& record : db.getLumoRecords_filter("bookmarks_table", ""))
            sessions += record.title == std::optional<std::string>(kLastSessionTitle);
        EXPECT_EQ(sessions, 1);
        LumoItem session = db.getLumoRecordWithTitle_tableName(kLastSessionTitle, "bookmarks_table");
        ASSERT_TRUE(session.title);
        // The session is the last record, so its orderIndex is the count minus one.
        EXPECT_EQ(session.orderIndex, db.getLumoRecordsCount("bookmarks_table") - 1);
        EXPECT_EQ(session.scribelIDLastSession, documents);
    }
    testsupport::MainScreenUnderTest screen;
    EXPECT_EQ(screen.documentEditor().titleField()->text(), "Open one");
    EXPECT_EQ(screen.documentEditor().textView()->text(), "open text");
}

TEST(Session, TheWelcomeIsScheduledOnlyOnTheFirstStart)
{
    StartUpEnvironment env;
    testsupport::MainScreenUnderTest screen;
    EXPECT_TRUE(UserDefaults::standard().boolean("AlreadyRan"));
    // The first start sets AlreadyRan and leaves the welcome waiting as a delayed call.
    EXPECT_EQ(screen.delayedCallsPending() > 0, true);
    env.time.advance(3.0);
    testsupport::MainScreenUnderTest again;
    // With AlreadyRan set, a later start schedules nothing.
    EXPECT_EQ(again.delayedCallsPending(), 0u);
}

// A desktop program may be killed or logged out: the session is kept when the window stops
// being the active one, and every few minutes after changes, without the exit's effects.
TEST(Session, TheSessionIsKeptWhileTheProgramRuns)
{
    StartUpEnvironment env;
    testsupport::MainScreenUnderTest screen;
    auto& db = screen.library();
    auto sessionURL = [&](int n) { return sessionAddress(db, n); };
    ASSERT_TRUE(screen.sessionLifeCycle().keepsSessionCurrent());
    screen.setDeviceConnected(true);
    screen.launcher().showLauncher();
    screen.loadInPane(1, "http://first.test/");
    env.time.advance(2);

    // The window losing focus writes a checkpoint at once. The launcher staying visible shows that
    // the exit's effects do not run.
    NotificationCenter::defaultCenter().post(kWindowDidResignActiveNotification);
    EXPECT_EQ(sessionURL(1), "http://first.test/");
    EXPECT_FALSE(screen.sessionLifeCycle().isAppFinishing()) << "the program runs on";
    EXPECT_TRUE(screen.launcher().isLauncherVisible()) << "the screen stays as it is";

    // A change is kept within the interval.
    screen.loadInPane(2, "http://second.test/");
    env.time.advance(2);
    // Two seconds after the change, the session still holds no address for pane 2. The change is
    // written only when the interval ends.
    EXPECT_EQ(sessionURL(2), "");
    env.time.advance(SessionCheckpoints::kInterval);
    EXPECT_EQ(sessionURL(2), "http://second.test/");
    int sessions = 0;
    for (auto& record : db.getLumoRecords_filter("bookmarks_table", ""))
        sessions += record.title == std::optional<std::string>(kLastSessionTitle);
    EXPECT_EQ(sessions, 1);
}

// Keeping the session makes a new record, folder and picture and rebuilds the bookmarks
// row: the window put aside again and again with nothing changed keeps the record it has.
TEST(Session, TheSessionIsWrittenOnlyWhenWhatItHoldsChanged)
{
    StartUpEnvironment env;
    testsupport::MainScreenUnderTest screen;
    auto& db = screen.library();
    auto sessionRecord = [&] { return db.getLumoRecordWithTitle_tableName(kLastSessionTitle, "bookmarks_table"); };
    ASSERT_TRUE(screen.sessionLifeCycle().keepsSessionCurrent());
    screen.setDeviceConnected(true);
    screen.loadInPane(1, "http://first.test/");
    env.time.advance(2);
    NotificationCenter::defaultCenter().post(kWindowDidResignActiveNotification);
    const LumoItem kept = sessionRecord();
    ASSERT_TRUE(kept.kUUID);

    // Six losses of focus half an interval apart span three intervals with nothing changed. The
    // same UUID afterwards shows that no new record was written.
    for (int time = 0; time < 6; ++time) {
        NotificationCenter::defaultCenter().post(kWindowDidResignActiveNotification);
        env.time.advance(SessionCheckpoints::kInterval / 2);
    }
    EXPECT_EQ(sessionRecord().kUUID, kept.kUUID) << "nothing the session holds changed";

    screen.loadInPane(2, "http://second.test/");
    env.time.advance(2);
    NotificationCenter::defaultCenter().post(kWindowDidResignActiveNotification);
    // After a change, the next loss of focus writes a new record with a new UUID.
    EXPECT_NE(sessionRecord().kUUID, kept.kUUID);
    EXPECT_EQ(sessionAddress(db, 2), "http://second.test/");
}

// Taking the record stops the loads of the panes, so a checkpoint due while a page loads
// waits for the load to end, then keeps the session.
TEST(Session, ACheckpointWaitsForThePageThatLoads)
{
    StartUpEnvironment env;
    // Under a request's time-out, and still loading when the interval's checkpoint is due.
    const double loadTime = 30;
    // The slow load starts 10 s before the interval's checkpoint and takes 30 s. So it is still
    // loading when the checkpoint comes due and ends 20 s after it.
    const double loadStart = SessionCheckpoints::kInterval - 10;
    env.world->page("http://slow.test/").latency = loadTime;
    testsupport::MainScreenUnderTest screen;
    auto& db = screen.library();
    auto sessionFirstURL = [&] { return sessionAddress(db, 1); };
    ASSERT_TRUE(screen.sessionLifeCycle().keepsSessionCurrent());
    screen.setDeviceConnected(true);
    screen.loadInPane(1, "http://first.test/");
    env.time.advance(2);
    env.time.advance(loadStart - 2);
    // Pane 3 does the slow load while pane 1 keeps the page that was loaded first.
    auto& loading = *screen.paneWebView(3);
    loading.loadRequest(net::URLRequest(*net::URL::parse("http://slow.test/")));
    env.time.advance(1);
    ASSERT_TRUE(loading.isLoading());

    // Both ways a checkpoint comes, the window put aside and the interval, wait.
    NotificationCenter::defaultCenter().post(kWindowDidResignActiveNotification);
    // The first address is not yet kept, so the checkpoint from the loss of focus waited.
    EXPECT_NE(sessionFirstURL(), "http://first.test/");
    // This brings the clock to one second past the interval. The load, which ends at the interval
    // plus 20 s, is still running.
    env.time.advance(SessionCheckpoints::kInterval - loadStart);
    ASSERT_TRUE(loading.isLoading());
    EXPECT_NE(sessionFirstURL(), "http://first.test/");
    EXPECT_EQ(screen.paneWebView(1)->request()->url().absoluteString(), "http://first.test/") << "the loaded page stays";

    // Advances 30 − 10 = 20 s more, which passes the load's end. One retry delay later, the
    // waiting checkpoint is written.
    env.time.advance(loadTime - (SessionCheckpoints::kInterval - loadStart));
    ASSERT_FALSE(loading.isLoading());
    env.time.advance(SessionCheckpoints::kRetryDelay);
    EXPECT_EQ(sessionFirstURL(), "http://first.test/");
}

// Keeping the session rebuilds the bookmarks row, so while the launcher's icons are edited
// (a delete to confirm, a drag) a checkpoint waits until the editing ends.
TEST(Session, ACheckpointWaitsWhileTheLaunchersIconsAreEdited)
{
    StartUpEnvironment env;
    testsupport::MainScreenUnderTest screen;
    auto& db = screen.library();
    auto sessionFirstURL = [&] { return sessionAddress(db, 1); };
    ASSERT_TRUE(screen.sessionLifeCycle().keepsSessionCurrent());
    screen.setDeviceConnected(true);
    screen.loadInPane(1, "http://first.test/");
    env.time.advance(2);
    // The first call turns icon editing on, and the second call below turns it off again.
    screen.launcher().editLauncherIcons();
    ASSERT_TRUE(screen.launcher().isEditingLauncher());

    NotificationCenter::defaultCenter().post(kWindowDidResignActiveNotification);
    // A full interval passes while the icons are edited, and nothing is written.
    env.time.advance(SessionCheckpoints::kInterval);
    EXPECT_NE(sessionFirstURL(), "http://first.test/") << "no checkpoint while the icons are edited";

    screen.launcher().editLauncherIcons();
    // Once editing ends, the waiting checkpoint is written within one retry delay.
    env.time.advance(SessionCheckpoints::kRetryDelay);
    EXPECT_EQ(sessionFirstURL(), "http://first.test/") << "the session is kept once the editing ends";
}
