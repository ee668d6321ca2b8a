#include "library/LibrarySchema.h"

#include "library/LibraryDate.h"
#include "library/LumoItem.h"
#include "utilities/SQLiteStatement.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace library {

namespace {

using platform::Error;
using platform::Result;

// Column types are affinities only: no NOT NULL, CHECK or UNIQUE, so any row the store's
// statements may write is accepted. AUTOINCREMENT keeps a deleted row's key from being
// handed to a new row, so a record still held by a caller never addresses another one.
#define LIBRARY_TABLE_DDL(table)                                                              \
    "CREATE TABLE " table " ("                                                                \
    "bookmarkId INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, url1 TEXT, parentId INTEGER, " \
    "isFolder INTEGER, orderIndex INTEGER, thumbnail TEXT, url2 TEXT, url3 TEXT, "            \
    "dragbarPosY1 INTEGER, dragbarPosY2 INTEGER, dragbarPosY3 INTEGER, "                      \
    "triViewActivated INTEGER, GPSLocation TEXT, date TEXT, tags TEXT, likeit INTEGER, "      \
    "visits INTEGER, type TEXT, isEditable INTEGER, offlineHTML TEXT, language TEXT, "        \
    "scribelContent TEXT, scribelOriginX INTEGER, scribelOriginY INTEGER, "                   \
    "scribelMaximized INTEGER, scribelIDLastSession INTEGER)"

#define LIBRARY_INDEX_DDL(table) "CREATE INDEX " table "_orderIndex ON " table " (orderIndex)"

// The fixed SQL texts of one record table; seedInsert lists every column but bookmarkId, so the
// key is always assigned by SQLite.
struct TableTexts {
    LibraryTable table;
    const char* name;
    const char* create;
    const char* index;
    const char* tableInfo;
    const char* seedInsert;
};

// Expands one table name into a whole TableTexts entry, so the name is written once and every
// statement of that table spells it the same way.
#define LIBRARY_TABLE_TEXTS(kind, table)                                                                                              \
    {                                                                                                                                 \
        kind, table, LIBRARY_TABLE_DDL(table), LIBRARY_INDEX_DDL(table), "PRAGMA table_info(" table ")", LIBRARY_RECORD_INSERT(table) \
    }

// Order must match LibraryTable's values, since texts() uses the value as the index:
// LibraryTable::ReadLater is 2 and finds readlater_table.
constexpr TableTexts kTables[] = {
    LIBRARY_TABLE_TEXTS(LibraryTable::Bookmarks, "bookmarks_table"),
    LIBRARY_TABLE_TEXTS(LibraryTable::RSS, "RSS_table"),
    LIBRARY_TABLE_TEXTS(LibraryTable::ReadLater, "readlater_table"),
    LIBRARY_TABLE_TEXTS(LibraryTable::Scribels, "scribels_table"),
};

const TableTexts& texts(LibraryTable table)
{
    // Precondition: table is one of the four enumerators, 0 to 3, because its value is used
    // directly as the array index.
    return kTables[static_cast<int>(table)];
}

// Only a file SQLite finds damaged or foreign is unusable; a lock held by another
// process or a passing I/O error says nothing about the file itself.
SchemaCheck failedCheck(SQLiteDatabase& db)
{
    SchemaCheck check;
    // Masking with 0xff keeps SQLite's primary result code from an extended one: SQLITE_IOERR_READ
    // is 266, and 266 & 0xff is 10, SQLITE_IOERR, which lands in Unreadable.
    int code = db.errorCode() & 0xff;
    check.state = code == SQLITE_NOTADB || code == SQLITE_CORRUPT ? SchemaState::Unusable : SchemaState::Unreadable;
    check.reason = db.errorMessage();
    return check;
}

}

const char* tableName(LibraryTable table)
{
    return texts(table).name;
}

// Compares contents, not pointers, since string_view == const char* views the name; a name
// differing only in case, such as "rss_table", finds nothing.
std::optional<LibraryTable> tableNamed(std::string_view name)
{
    for (const TableTexts& entry : kTables) {
        if (name == entry.name)
            return entry.table;
    }
    return std::nullopt;
}

const std::array<const char*, kLibraryColumnCount>& columnNames()
{
    static constexpr std::array<const char*, kLibraryColumnCount> names {
        "bookmarkId",
        "title",
        "url1",
        "parentId",
        "isFolder",
        "orderIndex",
        "thumbnail",
        "url2",
        "url3",
        "dragbarPosY1",
        "dragbarPosY2",
        "dragbarPosY3",
        "triViewActivated",
        "GPSLocation",
        "date",
        "tags",
        "likeit",
        "visits",
        "type",
        "isEditable",
        "offlineHTML",
        "language",
        "scribelContent",
        "scribelOriginX",
        "scribelOriginY",
        "scribelMaximized",
        "scribelIDLastSession",
    };
    return names;
}

std::vector<std::string> schemaStatements(LibraryTable table)
{
    return { texts(table).create, texts(table).index };
}

// Each table's CREATE TABLE is followed by its CREATE INDEX, so an index never names a table not
// yet made; tables come in kLibraryTables order.
std::vector<std::string> schemaStatements()
{
    std::vector<std::string> statements;
    for (LibraryTable table : kLibraryTables) {
        for (std::string& text : schemaStatements(table))
            statements.push_back(std::move(text));
    }
    return statements;
}

Result<void> createSchema(SQLiteDatabase& db)
{
    // TRY returns the first failing statement's error out of the closure, so no later statement
    // runs and the transaction reports that error.
    return db.transaction([&]() -> Result<void> {
        for (const std::string& statement : schemaStatements())
            TRY(db.execute(statement));
        return {};
    });
}

namespace {

// The triggers of one table: an inserted row is indexed, a deleted one dropped, and a
// changed title (or key) re-indexed.
#define LIBRARY_SEARCH_TRIGGERS(table, number)                                                         \
    "CREATE TRIGGER " table "_search_insert AFTER INSERT ON " table " BEGIN "                          \
    "INSERT INTO library_search (rowid, title) VALUES (new.rowid * 4 + " number ", new.title); END",   \
        "CREATE TRIGGER " table "_search_delete AFTER DELETE ON " table " BEGIN "                      \
        "DELETE FROM library_search WHERE rowid = old.rowid * 4 + " number "; END",                    \
        "CREATE TRIGGER " table "_search_update AFTER UPDATE OF title, bookmarkId ON " table " BEGIN " \
        "DELETE FROM library_search WHERE rowid = old.rowid * 4 + " number "; "                        \
        "INSERT INTO library_search (rowid, title) VALUES (new.rowid * 4 + " number ", new.title); END"

// Each table's rows by visits, most first, with their titles, so that the most visited
// matching rows are found without reading whole rows or sorting the table.
#define LIBRARY_SEARCH_VISITS(table) "CREATE INDEX " table "_search_visits ON " table " (visits DESC, title)"

// The index row of table t's row r is r * 4 + t, so the four tables' rowids never collide:
// readlater_table (t = 2) row 7 is index row 30, and 30 / 4 = 7, 30 % 4 = 2. The update trigger
// also fires on bookmarkId because that column is the rowid, and a new key means a new index row.
// The numbers here must match kSearchIndexFill and kLibraryTables.
constexpr const char* kSearchIndexDDL[] = {
    "CREATE VIRTUAL TABLE library_search USING fts5(title, tokenize = 'trigram')",
    LIBRARY_SEARCH_VISITS("bookmarks_table"),
    LIBRARY_SEARCH_VISITS("RSS_table"),
    LIBRARY_SEARCH_VISITS("readlater_table"),
    LIBRARY_SEARCH_VISITS("scribels_table"),
    LIBRARY_SEARCH_TRIGGERS("bookmarks_table", "0"),
    LIBRARY_SEARCH_TRIGGERS("RSS_table", "1"),
    LIBRARY_SEARCH_TRIGGERS("readlater_table", "2"),
    LIBRARY_SEARCH_TRIGGERS("scribels_table", "3"),
};

// Triggers only catch rows changed after they exist, so this copies every row already in the four
// tables into the index, with the same r * 4 + t numbering.
constexpr const char* kSearchIndexFill
    = "INSERT INTO library_search (rowid, title) "
      "SELECT rowid * 4 + 0, title FROM bookmarks_table UNION ALL SELECT rowid * 4 + 1, title FROM RSS_table "
      "UNION ALL SELECT rowid * 4 + 2, title FROM readlater_table UNION ALL SELECT rowid * 4 + 3, title FROM scribels_table";

// Every object of the index by name, to test for and to drop.
std::vector<std::string> searchIndexNames()
{
    // Seventeen names: the full-text table, then for each of the four tables its three triggers
    // and its visits index; a name ending in _visits is an index, which addSearchIndex relies on
    // when choosing what to drop.
    std::vector<std::string> names { kSearchIndexTable };
    for (LibraryTable table : kLibraryTables) {
        for (const char* action : { "_search_insert", "_search_delete", "_search_update", "_search_visits" })
            names.push_back(std::string(tableName(table)) + action);
    }
    return names;
}

}

std::vector<std::string> searchIndexStatements()
{
    // The creating statements only; filling the index from existing rows is left to
    // addSearchIndex.
    return { std::begin(kSearchIndexDDL), std::end(kSearchIndexDDL) };
}

bool hasSearchIndex(SQLiteDatabase& db)
{
    // Reads every table, trigger and index name once, then looks for each expected one, the four
    // visits indexes included; a statement that cannot be prepared, or a step that fails early,
    // reads as no index.
    SQLiteStatement statement(db.handle(), "SELECT name FROM sqlite_master WHERE type IN ('table', 'trigger', 'index')");
    if (!statement.prepared())
        return false;
    std::vector<std::string> found;
    while (statement.step() == SQLITE_ROW)
        found.push_back(statement.text(0));
    for (const std::string& name : searchIndexNames()) {
        if (std::find(found.begin(), found.end(), name) == found.end())
            return false;
    }
    return true;
}

Result<void> addSearchIndex(SQLiteDatabase& db)
{
    return db.transaction([&]() -> Result<void> {
        // Each part that may be left from an earlier, partial index is dropped first, since the
        // CREATE statements have no IF NOT EXISTS and would fail on any part already there.
        for (const std::string& name : searchIndexNames()) {
            // The kind must match the object for DROP ... IF EXISTS: the virtual table is dropped
            // as a TABLE, the visits indexes as INDEX, and the rest are triggers.
            const char* kind = name == kSearchIndexTable ? "TABLE" : name.ends_with("_visits") ? "INDEX" : "TRIGGER";
            TRY(db.execute(std::string("DROP ") + kind + " IF EXISTS " + name));
        }
        for (const char* statement : kSearchIndexDDL)
            TRY(db.execute(statement));
        return db.execute(kSearchIndexFill);
    });
}

void bindRecordColumns(SQLiteStatement& statement, const LumoItem& record, int parentId)
{
    // An absent date stays absent; a present one is stored as "yyyy/MM/dd HH:mm" text, dropping
    // seconds.
    std::optional<std::string> date;
    if (record.date)
        date = formatLibraryDate(*record.date);
    // Parameters are numbered from 1, so ++i binds 1 to 26 in the column order of
    // LIBRARY_RECORD_INSERT; moving or dropping one line shifts every later value into the wrong
    // column.
    int i = 0;
    statement.bind(++i, record.title);
    statement.bind(++i, record.url1);
    statement.bind(++i, parentId);
    statement.bind(++i, record.isFolder);
    statement.bind(++i, record.orderIndex);
    // The identifier is stored in the thumbnail column.
    statement.bind(++i, record.kUUID);
    statement.bind(++i, record.url2);
    statement.bind(++i, record.url3);
    statement.bind(++i, record.dragbarPosY1);
    statement.bind(++i, record.dragbarPosY2);
    statement.bind(++i, record.dragbarPosY3);
    statement.bind(++i, record.triViewActivated);
    statement.bind(++i, record.GPSLocation);
    statement.bind(++i, date);
    statement.bind(++i, record.tags);
    statement.bind(++i, record.likeit);
    statement.bind(++i, record.visits);
    statement.bind(++i, record.kType);
    // Stored as the integer 1 or 0.
    statement.bind(++i, record.isEditable ? 1 : 0);
    statement.bind(++i, record.offlineHTMLURL);
    statement.bind(++i, record.language);
    statement.bind(++i, record.scribelContent);
    statement.bind(++i, record.scribelOriginX);
    statement.bind(++i, record.scribelOriginY);
    statement.bind(++i, record.scribelMaximized);
    statement.bind(++i, record.scribelIDLastSession);
}

Result<void> insertSeedRecord(SQLiteDatabase& db, LibraryTable table, const LumoItem& record)
{
    SQLiteStatement statement(db.handle(), texts(table).seedInsert);
    // A failed prepare or run returns the database's error labelled with the step that failed, and
    // nothing is inserted.
    if (!statement.prepared())
        return db.error("prepare seed row");
    bindRecordColumns(statement, record, record.parentId);
    if (!statement.run())
        return db.error("insert seed row");
    return {};
}

Result<void> writeLibraryFile(const std::string& path, const std::vector<SeedRow>& seed)
{
    std::string temporary = path + ".new-XXXXXX";
    // mkstemp replaces the six Xs in place with a unique suffix and creates the file; the name
    // sits beside path so the final rename stays in one directory and replaces path in one step.
    // The descriptor is closed right after because SQLite opens the file again by name.
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return Error::fromErrno("create " + temporary, errno);
    ::fchmod(fd, 0600); // A person's library: theirs alone.
    ::close(fd);

    // Removes the temporary file and any rollback journal SQLite left beside it, so a failure
    // leaves only path as it was.
    auto discard = [&](Error error) -> Result<void> {
        std::remove(temporary.c_str());
        std::remove((temporary + "-journal").c_str());
        return error;
    };

    Result<SQLiteDatabase> db = SQLiteDatabase::open(temporary);
    if (!db)
        return discard(db.releaseError());
    Result<void> written = createSchema(*db);
    if (written) {
        // Seed rows go in only after the schema is in, all in one transaction, stopping at the
        // first failing insert.
        written = db->transaction([&]() -> Result<void> {
            for (const SeedRow& row : seed)
                TRY(insertSeedRecord(*db, row.table, *row.record));
            return {};
        });
    }
    // The handle is closed on both paths, before the file is either removed or synced and renamed.
    db->close();
    if (!written)
        return discard(written.releaseError());

    // Reopened only to fsync, so the new file's contents reach the disk before the rename makes it
    // the library; if the open fails the sync is skipped.
    if (int synced = ::open(temporary.c_str(), O_RDONLY); synced >= 0) {
        ::fsync(synced);
        ::close(synced);
    }
    // On failure the temporary file is removed and path keeps its old file.
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        return discard(Error::fromErrno("rename " + temporary, errno));
    return {};
}

SchemaCheck checkSchema(SQLiteDatabase& db)
{
    SchemaCheck check;
    // Counts the tables that have any columns; reaching 4 means every table of kLibraryTables is
    // there.
    int presentCount = 0;
    for (LibraryTable table : kLibraryTables) {
        SQLiteStatement statement(db.handle(), texts(table).tableInfo);
        if (!statement.prepared())
            return failedCheck(db);
        std::vector<std::string> columns;
        int status;
        while ((status = statement.step()) == SQLITE_ROW)
            columns.push_back(statement.text(1));
        if (status != SQLITE_DONE)
            return failedCheck(db);
        if (columns.empty()) {
            check.missing.push_back(table);
            continue;
        }
        ++presentCount;
        // Column count and every name, in order, must match; one extra, missing or renamed column
        // returns the default Unusable state, with missing holding only the tables checked before
        // it.
        bool sameColumns = columns.size() == kLibraryColumnCount;
        for (std::size_t i = 0; sameColumns && i < columns.size(); ++i)
            sameColumns = columns[i] == columnNames()[i];
        if (!sameColumns) {
            check.reason = std::string("table ") + tableName(table) + " has other columns";
            return check;
        }
    }
    if (presentCount == 4) {
        check.state = SchemaState::Usable;
        return check;
    }
    // Example: bookmarks_table and RSS_table sound and the other two absent gives presentCount 2,
    // missing {ReadLater, Scribels}, and MissingTables.
    if (presentCount > 0) {
        check.state = SchemaState::MissingTables;
        check.reason = "tables missing";
        return check;
    }
    // With none of the four tables, any other table, trigger or index makes the file foreign
    // (Unusable), while a file with nothing at all is Empty; a step that returns no row counts as
    // a read failure.
    SQLiteStatement count(db.handle(), "SELECT COUNT(*) FROM sqlite_master");
    if (count.step() != SQLITE_ROW)
        return failedCheck(db);
    if (count.integer(0) == 0) {
        check.state = SchemaState::Empty;
        check.reason = "no tables";
    } else {
        check.reason = "no library tables";
    }
    return check;
}

}
