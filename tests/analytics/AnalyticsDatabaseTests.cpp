/*
 * Tests the analytics queue database through its SQLite file. Opening it turns any starting file
 * into one schema-version-2 info row. Upload text lists unstaged rows before staged ones, the last
 * close and flow rows can be withdrawn, and savepoints roll back and refuse bad names. Each case
 * builds an AnalyticsEnvironment and reads the file back through QueueFile.
 */
#include "AnalyticsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace analyticstest;
using namespace platform;

namespace {

// A version 1 file: no install_id or custom_d3 column, last session number 5 and one queued event,
// so a migrated file must keep that row and that number.
constexpr const char* kVersion1Schema[] = {
    "CREATE TABLE upload_headers (sequence_number INTEGER PRIMARY KEY, blob_string TEXT)",
    "CREATE TABLE events (event_id INTEGER PRIMARY KEY AUTOINCREMENT, upload_header INTEGER, blob_string TEXT NOT NULL)",
    ("CREATE TABLE analytics_info (schema_version INTEGER PRIMARY KEY, last_upload_number INTEGER, last_session_number INTEGER, "
     "opt_out BOOLEAN, last_close_event INTEGER, last_flow_event INTEGER, last_session_start REAL)"),
    "INSERT INTO analytics_info (schema_version, last_upload_number, last_session_number, opt_out) VALUES (1, 3, 5, 0)",
    "INSERT INTO events (blob_string) VALUES ('{\"dt\":\"e\"}\n')",
};

// The fatal asserts here return only from this helper; the calling test goes on and fails on its
// own checks.
void writeVersion1File(const std::string& folder)
{
    ASSERT_TRUE(FileManager::createDirectory(folder, Intermediates::Create).ok());
    QueueFile file(path::appendingPathComponent(folder, "analytics.sqlite"));
    for (const char* sql : kVersion1Schema)
        ASSERT_TRUE(file.exec(sql)) << sql;
}

}

// For each case the file is prepared after the environment is built and before database() is
// called, so the opened database must cope with what it finds.
TEST(AnalyticsDatabase, StartLeavesOneCurrentInfoRowWhateverTheFileWas)
{
    std::string documentsFolder = path::appendingPathComponent(Folders::documents(), ".analytics");
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::size_t events;
        const char* lastSessionNumber;
    };
    // A fresh install and an unreadable file both start from nothing (0 events, session number
    // "0"). Both version 1 cases keep their event and number 5, whichever folder the file was in.
    const Case cases[] = {
        { "fresh installation", [] {}, 0, "0" },
        { "version 1 file", [] { writeVersion1File(AnalyticsDatabase::analyticsDirectoryPath()); }, 1, "5" },
        { "old folder in the documents", [&] { writeVersion1File(documentsFolder); }, 1, "5" },
        { "a file that is no database",
            [] {
                ASSERT_TRUE(FileManager::createDirectory(AnalyticsDatabase::analyticsDirectoryPath(), Intermediates::Create).ok());
                ASSERT_TRUE(FileManager::writeText(AnalyticsDatabase::analyticsDatabasePath(), std::string(4096, 'x')).ok());
            },
            0, "0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AnalyticsEnvironment env;
        c.prepare();

        auto& db = env.database();
        ASSERT_TRUE(db.isOpen());
        EXPECT_EQ(db.schemaVersion(), 2);
        // The old documents folder never survives opening, not even in cases that never created
        // it.
        EXPECT_FALSE(FileManager::fileExists(documentsFolder));

        QueueFile file;
        auto info = file.query("SELECT schema_version, last_session_number, opt_out, install_id, custom_d3 FROM analytics_info");
        // Migration must not leave the version 1 row next to a new one.
        ASSERT_EQ(info.size(), 1u);
        EXPECT_EQ(info[0][0], "2");
        EXPECT_EQ(info[0][1], c.lastSessionNumber);
        EXPECT_EQ(info[0][2], "0");
        // Query cells are optional; install_id must be present and in UUID form, and it must match
        // what the database reports.
        ASSERT_TRUE(info[0][3]);
        EXPECT_TRUE(Folders::isUUIDForm(*info[0][3]));
        EXPECT_EQ(db.installId(), *info[0][3]);
        EXPECT_EQ(file.events().size(), c.events);
        EXPECT_FALSE(db.isOptedOut());

        // The queue is the person's alone.
        struct stat mode { };
        ASSERT_EQ(::stat(AnalyticsDatabase::analyticsDatabasePath().c_str(), &mode), 0);
        // Only the permission bits are compared: the owner alone may read and write.
        EXPECT_EQ(mode.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(AnalyticsDatabase::analyticsDirectoryPath().c_str(), &mode), 0);
        EXPECT_EQ(mode.st_mode & 0777, 0700u);
    }
}

// Trace: a and b are staged under header 1, c under header 2, and d stays unstaged. The upload
// text is d first, then h1 with a and b, then h2 with c.
TEST(AnalyticsDatabase, UploadTextPutsUnstagedRowsFirstThenEachHeaderWithItsRows)
{
    AnalyticsEnvironment env;
    auto& db = env.database();
    std::int64_t row = 0;
    ASSERT_TRUE(db.addEventWithBlobString("a\n"));
    ASSERT_TRUE(db.addEventWithBlobString("b\n"));
    ASSERT_TRUE(db.addHeaderWithSequenceNumber_blobString_rowId(1, "h1\n", &row));
    ASSERT_TRUE(db.stageEventsForUpload(row));
    ASSERT_TRUE(db.addEventWithBlobString("c\n"));
    ASSERT_TRUE(db.addHeaderWithSequenceNumber_blobString_rowId(2, "h2\n", &row));
    // The second header gets row id 2, which then stages c.
    EXPECT_EQ(row, 2);
    ASSERT_TRUE(db.stageEventsForUpload(row));
    ASSERT_TRUE(db.addEventWithBlobString("d\n"));
    EXPECT_EQ(db.unstagedEventCount(), 1);
    EXPECT_EQ(db.uploadBlobString(), "d\nh1\na\nb\nh2\nc\n");

    // Only staged rows and their headers are removed; the unstaged d remains.
    ASSERT_TRUE(db.deleteUploadData());
    EXPECT_EQ(db.uploadBlobString(), "d\n");
    QueueFile file;
    EXPECT_EQ(file.headerCount(), 0u);
}

// Only the most recent close row and flow row are withdrawn; the earlier "old close" and the plain
// event stay.
TEST(AnalyticsDatabase, RememberedCloseAndFlowRowsAreWithdrawnAlone)
{
    AnalyticsEnvironment env;
    auto& db = env.database();
    ASSERT_TRUE(db.addCloseEventWithBlobString("old close\n"));
    ASSERT_TRUE(db.addEventWithBlobString("event\n"));
    ASSERT_TRUE(db.addCloseEventWithBlobString("close\n"));
    ASSERT_TRUE(db.addFlowEventWithBlobString("flow\n"));
    ASSERT_TRUE(db.removeLastCloseAndFlowEvents());
    EXPECT_EQ(db.uploadBlobString(), "old close\nevent\n");
}

TEST(AnalyticsDatabase, SavepointsRollBackNestedStepsAndRefuseNamesThatAreNotIdentifiers)
{
    AnalyticsEnvironment env;
    auto& db = env.database();
    ASSERT_TRUE(db.beginTransaction("outer"));
    ASSERT_TRUE(db.addEventWithBlobString("gone\n"));
    int number = 0;
    // Inside the savepoint the upload number goes from 0 to 1.
    ASSERT_TRUE(db.incrementLastUploadNumber(number));
    EXPECT_EQ(number, 1);
    // The rollback undoes both the event and the increment, so the next increment yields 1 again.
    ASSERT_TRUE(db.rollbackTransaction("outer"));
    EXPECT_EQ(db.uploadBlobString(), "");
    ASSERT_TRUE(db.incrementLastUploadNumber(number));
    EXPECT_EQ(number, 1);

    // A name that is not an identifier is refused for both begin and rollback. The schema version
    // still reads 2, which shows the trailing DELETE never ran.
    EXPECT_FALSE(db.beginTransaction("x; DELETE FROM analytics_info"));
    EXPECT_FALSE(db.rollbackTransaction("x; DELETE FROM analytics_info"));
    EXPECT_EQ(db.schemaVersion(), 2);
    // The refused savepoint left the queue usable.
    ASSERT_TRUE(db.addEventWithBlobString("kept\n"));
    EXPECT_EQ(db.uploadBlobString(), "kept\n");
}
