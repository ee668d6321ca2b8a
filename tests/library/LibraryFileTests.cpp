// Opening the library file: the first-run copy from the bundle and what the store does
// with a file that is missing, empty, foreign or damaged.

#include "LibraryTestSupport.h"

#include "platform/foundation/FileManager.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

using librarytest::documentsPath;
using librarytest::freshTestFileName;
using librarytest::LogCatcher;
using librarytest::makeRecord;
using librarytest::testFileName;
using platform::FileManager;

namespace {

// ASSERT_TRUE in a void helper ends only this helper on failure. The calling test keeps running.
void writeFile(const std::string& path, std::string_view bytes)
{
    ASSERT_TRUE(FileManager::writeData(path, bytes).ok());
}

std::string readFile(const std::string& path)
{
    platform::Result<std::string> text = FileManager::readText(path);
    // A failed read returns a fixed marker string instead of failing the test.
    return text ? *text : std::string("<unreadable>");
}

// Opens with SQLITE_OPEN_CREATE, so a missing path becomes a new database file. The SQL runs
// directly, outside the store.
void runSQL(const std::string& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// The store can read and write every table: the file is usable.
void expectUsable(DbManager& store)
{
    // For each of the four library tables, the count is taken before saving one probe row, and it
    // must then rise by exactly one.
    ASSERT_TRUE(store.isOpen());
    for (const char* table : { "bookmarks_table", "RSS_table", "readlater_table", "scribels_table" }) {
        int count = store.getLumoRecordsCount(table);
        EXPECT_TRUE(store.saveRecordLumorandeDB_parent_tableName(makeRecord("probe", "bookmark", count), nullptr, table)) << table;
        EXPECT_EQ(store.getLumoRecordsCount(table), count + 1) << table;
    }
}

// Collects documents-folder names that contain ".new-", ".copy-" or ".tmp", which are the marks of
// temporary files.
std::vector<std::string> leftoverTemporaries()
{
    std::vector<std::string> leftovers;
    for (const std::string& name : FileManager::contentsOfDirectory(platform::Folders::documents()).valueOr({})) {
        if (name.find(".new-") != std::string::npos || name.find(".copy-") != std::string::npos || name.find(".tmp") != std::string::npos)
            leftovers.push_back(name);
    }
    return leftovers;
}

class BundleFolder : public testing::Test {
protected:
    void SetUp() override
    {
        m_saved = platform::Folders::resources();
        // The bundle folder is named after the current test under the temporary folder and set as
        // resources, so the store's first-run copy reads from it.
        m_bundle = platform::Folders::temporary() + "/bundle-" + testFileName();
        ASSERT_TRUE(FileManager::createDirectory(m_bundle, platform::Intermediates::Create).ok());
        platform::Folders::setResources(m_bundle);
    }
    void TearDown() override { platform::Folders::setResources(m_saved); }

    std::string m_saved;
    std::string m_bundle;
};

TEST_F(BundleFolder, FirstRunCopiesTheBundleFileOnceAndWhole)
{
    std::string name = freshTestFileName();
    LumoItem seed = makeRecord("From the bundle", "scribel", 0);
    // Builds a real library file in the bundle with a single scribel row, to tell its contents
    // apart from a rebuilt file.
    ASSERT_TRUE(library::writeLibraryFile(m_bundle + "/" + name, { { library::LibraryTable::Scribels, &seed } }).ok());

    DbManager store;
    // initDbFile copies the bundle file into documents, and initDb opens it afterwards. The copy
    // must be byte-identical and leave no temporaries.
    store.initDbFile(name);
    EXPECT_EQ(readFile(documentsPath(name)), readFile(m_bundle + "/" + name));
    EXPECT_TRUE(leftoverTemporaries().empty());
    store.initDb(name);
    EXPECT_EQ(store.getLumoRecordAt_tableName(0, "scribels_table").title, "From the bundle");

    // A library the user already has is never replaced by the bundle's.
    ASSERT_TRUE(store.saveRecordLumorandeDB_parent_tableName(makeRecord("mine", "bookmark", 0), nullptr, "bookmarks_table"));
    store.closeDb();
    // The documents file now exists, so this copy must not overwrite it: the bookmark saved above
    // is still row 0.
    store.initDbFile(name);
    store.initDb(name);
    EXPECT_EQ(store.getLumoRecordAt_tableName(0, "bookmarks_table").title, "mine");
}

TEST_F(BundleFolder, MissingBundleFileIsLoggedAndOpenRebuildsFromTheSchema)
{
    std::string name = freshTestFileName();
    DbManager store;
    LogCatcher log;
    // The bundle folder is empty, so the copy fails, is logged, and leaves nothing in documents.
    store.initDbFile(name);
    EXPECT_TRUE(log.contains("Failed to copy db with error - "));
    EXPECT_FALSE(FileManager::fileExists(documentsPath(name)));

    log.clear();
    store.initDb(name);
    // Opening a missing file logs exactly one line saying it was rebuilt from the schema, and the
    // result is fully usable.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("rebuilt it from the schema"), std::string::npos);
    expectUsable(store);
}

TEST(LibraryFile, NamesThatLeaveTheDocumentsFolderAreRefused)
{
    // A parent-directory escape, an absolute path and an empty name: both copy and open must fail
    // and log, and the store stays closed.
    for (const char* name : { "../escape.sqlite", "/tmp/escape.sqlite", "" }) {
        SCOPED_TRACE(name);
        DbManager store;
        LogCatcher log;
        store.initDbFile(name);
        store.initDb(name);
        EXPECT_FALSE(store.isOpen());
        EXPECT_TRUE(log.contains("Failed to copy db with error - "));
        EXPECT_TRUE(log.contains("Failed to open db with error - "));
    }
    // Nothing was written above the documents folder by any of the cases.
    EXPECT_FALSE(FileManager::fileExists(platform::Folders::root() + "/escape.sqlite"));
}

// Whatever is wrong with the file, the store ends up on a usable library, says so in one
// line, and keeps the old bytes or rows.
TEST(LibraryFile, UnusableFilesAreSetAsideAndRebuilt)
{
    struct Case {
        const char* label;
        std::string contents;
    } cases[] = {
        { "text", "these are not the bytes of a database\n" },
        { "truncated header", std::string("SQLite format 3\0\x10\x00", 18) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The pointer difference gives the case index (0, 1), so each case gets its own file name.
        std::string name = freshTestFileName("-" + std::to_string(&c - cases));
        std::string path = documentsPath(name);
        // Writes raw bytes: plain text in one case, a header cut off after 18 bytes in the other.
        writeFile(path, c.contents);
        DbManager store;
        LogCatcher log;
        store.initDb(name);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("unusable"), std::string::npos);
        // The original bytes are kept beside the file under ".unusable", and a fresh library takes
        // the file's name.
        EXPECT_EQ(readFile(path + ".unusable"), c.contents);
        expectUsable(store);
    }
}

TEST(LibraryFile, ForeignOrMisshapenDatabasesAreSetAside)
{
    struct Case {
        const char* label;
        const char* sql;
    } cases[] = {
        { "another application's tables", "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)" },
        { "a library table of another shape", "CREATE TABLE bookmarks_table (bookmarkId INTEGER PRIMARY KEY, title TEXT)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string name = freshTestFileName("-" + std::to_string(&c - cases));
        std::string path = documentsPath(name);
        // Makes a valid SQLite file whose tables are not the library's: one unrelated table, or a
        // library table with the wrong columns.
        runSQL(path, c.sql);
        std::string before = readFile(path);
        DbManager store;
        LogCatcher log;
        store.initDb(name);
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(readFile(path + ".unusable"), before);
        expectUsable(store);
    }
    // A second damaged file beside a kept one gets its own name.
    std::string name = testFileName() + "-0"; // beside the kept file of the first case
    std::string path = documentsPath(name);
    writeFile(path, "damaged again");
    DbManager store;
    store.initDb(name);
    EXPECT_EQ(readFile(path + ".unusable-1"), "damaged again");
}

TEST(LibraryFile, EmptyFileOrMissingTablesAreFilledInPlace)
{
    std::string empty = freshTestFileName("-empty");
    // A zero-byte file is opened in place: the tables are created, with one log line.
    writeFile(documentsPath(empty), "");
    {
        DbManager store;
        LogCatcher log;
        store.initDb(empty);
        EXPECT_EQ(log.lines().size(), 1u);
        expectUsable(store);
    }

    // Rows of the tables that are there survive; only the missing ones are added.
    std::string partial = freshTestFileName("-partial");
    std::string path = documentsPath(partial);
    LumoItem kept = makeRecord("my bookmark", "bookmark", 0);
    ASSERT_TRUE(library::writeLibraryFile(path, { { library::LibraryTable::Bookmarks, &kept } }).ok());
    // Removes two of the four tables while keeping the bookmarks table and its row.
    runSQL(path, "DROP TABLE RSS_table; DROP TABLE scribels_table");
    DbManager store;
    LogCatcher log;
    store.initDb(partial);
    EXPECT_EQ(log.lines().size(), 1u);
    // Tables that are present and of the right shape mean the file is not set aside. Only the
    // missing tables are created.
    EXPECT_FALSE(FileManager::fileExists(path + ".unusable"));
    EXPECT_EQ(store.getLumoRecordAt_tableName(0, "bookmarks_table").title, "my bookmark");
    expectUsable(store);
}

TEST(LibraryFile, ThePersonsLibraryIsReadableByThemAlone)
{
    // A file that a missing library is rebuilt into, and one an earlier run left 0644.
    std::string rebuilt = freshTestFileName("-private");
    std::string earlier = freshTestFileName("-earlier");
    ASSERT_TRUE(library::writeLibraryFile(documentsPath(earlier), {}).ok());
    ::chmod(documentsPath(earlier).c_str(), 0644);
    // Both files must end with 0600 permissions: the rebuilt one is created that way, and the 0644
    // one is tightened on open.
    for (const std::string& name : { rebuilt, earlier }) {
        DbManager store;
        store.initDb(name);
        ASSERT_TRUE(store.isOpen()) << name;
        struct stat info { };
        ASSERT_EQ(::stat(documentsPath(name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
}

// Another process holding the file locked says nothing about the file: it is neither set
// aside nor rebuilt, and the store works on it once the lock is gone.
TEST(LibraryFile, LockedFileIsLeftAlone)
{
    std::string name = freshTestFileName();
    std::string path = documentsPath(name);
    LumoItem kept = makeRecord("kept", "bookmark", 0);
    ASSERT_TRUE(library::writeLibraryFile(path, { { library::LibraryTable::Bookmarks, &kept } }).ok());
    sqlite3* other = nullptr;
    // A second connection takes an exclusive transaction, so the store's open meets a held lock
    // rather than a damaged file.
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    DbManager store;
    LogCatcher log;
    store.initDb(name);
    // The lock is reported as an open failure, and the file is neither set aside nor rebuilt.
    EXPECT_TRUE(log.contains("Failed to open db with error - "));
    EXPECT_FALSE(FileManager::fileExists(path + ".unusable"));

    // Commit releases the lock. The read afterwards must find the original row, so the file was
    // left intact.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(store.getLumoRecordAt_tableName(0, "bookmarks_table").title, "kept");
}

TEST(LibraryFile, OpeningNeverCreatesAnEmptyFileOnFailure)
{
    // A folder where the file should be cannot be opened or replaced: the store stays
    // closed instead of running on something else.
    std::string name = freshTestFileName();
    // A directory sits where the library file should be, so it can be neither opened nor replaced.
    ASSERT_TRUE(FileManager::createDirectory(documentsPath(name)).ok());
    DbManager store;
    LogCatcher log;
    store.initDb(name);
    EXPECT_FALSE(store.isOpen());
    EXPECT_TRUE(log.contains("Failed to open db with error - "));
    // The directory is still there: the failed open did not remove it or put a file in its place.
    EXPECT_TRUE(FileManager::isDirectory(documentsPath(name)));
}

}
