/*
 * Tests SQLiteDatabase opening modes and nested transactions against a real SQLite file in the
 * temporary folder. The fixture names the file after the running test and deletes it before and
 * after each test. Its helpers create a one-column table, insert a row through a bound prepared
 * statement and read all rows back in insertion order, so a single string shows which writes
 * survived.
 */
#include "platform/foundation/Folders.h"
#include "utilities/SQLiteDatabase.h"
#include "utilities/SQLiteStatement.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

using platform::Result;

namespace {

class SQLiteDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test name in the path keeps tests from sharing a file.
        m_path = platform::Folders::temporary() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sqlite";
        // Removes any file left behind by an earlier run, so opening starts from a missing file.
        std::remove(m_path.c_str());
    }
    void TearDown() override { std::remove(m_path.c_str()); }

    SQLiteDatabase createWithTable()
    {
        Result<SQLiteDatabase> db = SQLiteDatabase::open(m_path, SQLiteDatabase::Mode::ReadWriteCreate);
        EXPECT_TRUE(db.ok());
        EXPECT_TRUE(db->execute("CREATE TABLE notes (text TEXT)").ok());
        return std::move(*db);
    }

    // A failed step turns into a database error labelled "insert".
    static Result<void> insert(SQLiteDatabase& db, const char* text)
    {
        SQLiteStatement statement(db.handle(), "INSERT INTO notes (text) VALUES (?)");
        statement.bind(1, text);
        return statement.run() ? Result<void>() : db.error("insert");
    }

    // Every row ends with ';', so two rows read "a;b;" and an empty table reads "".
    static std::string notes(SQLiteDatabase& db)
    {
        std::string all;
        SQLiteStatement statement(db.handle(), "SELECT text FROM notes ORDER BY rowid");
        while (statement.step() == SQLITE_ROW)
            all += statement.text(0) + ";";
        return all;
    }

    std::string m_path;
};

}

TEST_F(SQLiteDatabaseTest, OpeningAMissingFileCreatesItOnlyWhenAsked)
{
    // The default mode does not create the file, and the error names the path.
    Result<SQLiteDatabase> missing = SQLiteDatabase::open(m_path);
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().localizedDescription().find(m_path), std::string::npos);
    EXPECT_FALSE(SQLiteDatabase::open(m_path, SQLiteDatabase::Mode::ReadOnly).ok());

    Result<SQLiteDatabase> created = SQLiteDatabase::open(m_path, SQLiteDatabase::Mode::ReadWriteCreate);
    ASSERT_TRUE(created.ok());
    EXPECT_TRUE(created->isOpen());
    created->close();
    EXPECT_FALSE(created->isOpen());
    // Once the database is closed, statements fail instead of running.
    EXPECT_FALSE(created->execute("SELECT 1").ok());
    EXPECT_TRUE(SQLiteDatabase::open(m_path).ok());
}

TEST_F(SQLiteDatabaseTest, AFailedUnitUndoesEverythingItWroteAndNestedUnitsUndoOnlyTheirOwn)
{
    SQLiteDatabase db = createWithTable();
    EXPECT_TRUE(db.transaction([&] { return insert(db, "kept"); }).ok());

    // The inner unit commits inside the outer one, yet the outer failure still undoes both "outer"
    // and "inner"; TRY returns the first error it meets.
    Result<void> failed = db.transaction([&]() -> Result<void> {
        TRY(insert(db, "outer"));
        TRY(db.transaction([&] { return insert(db, "inner"); }));
        return db.execute("INSERT INTO no_such_table VALUES (1)");
    });
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().localizedDescription().find("no such table"), std::string::npos);
    EXPECT_EQ(notes(db), "kept;");

    // Here only the inner unit fails, so only its row goes and the outer unit still commits
    // "outer".
    Result<void> outer = db.transaction([&]() -> Result<void> {
        TRY(insert(db, "outer"));
        EXPECT_FALSE(db.transaction([&]() -> Result<void> {
                           TRY(insert(db, "inner"));
                           return db.error("given up");
                       }).ok());
        return {};
    });
    EXPECT_TRUE(outer.ok());
    EXPECT_EQ(notes(db), "kept;outer;");
}
