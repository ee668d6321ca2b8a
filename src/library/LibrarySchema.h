#pragma once

// The library file's layout: four record tables with the same 27 columns in the same
// order, each row one LumoItem. Both the bundle's prebuilt databases (made by the
// generator in tools/) and the store's own rebuild of an unusable file are written from
// the statements here, so there is exactly one schema.

#include "platform/foundation/Result.h"
#include "utilities/SQLiteDatabase.h"
#include "utilities/SQLiteStatement.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct LumoItem;

namespace library {

enum class LibraryTable { Bookmarks, RSS, ReadLater, Scribels };

inline constexpr std::array<LibraryTable, 4> kLibraryTables { LibraryTable::Bookmarks, LibraryTable::RSS, LibraryTable::ReadLater,
    LibraryTable::Scribels };

// The table's name as the callers spell it ("bookmarks_table", "RSS_table",
// "readlater_table", "scribels_table").
const char* tableName(LibraryTable);
// Exact, case-sensitive match of one of the four names; anything else is no table.
std::optional<LibraryTable> tableNamed(std::string_view name);

inline constexpr int kLibraryColumnCount = 27;
// Column names in row order (index = position in a "SELECT *" row).
const std::array<const char*, kLibraryColumnCount>& columnNames();

// Every statement that makes an empty library, in order (tables and their indexes).
std::vector<std::string> schemaStatements();
// The CREATE TABLE text of one table (and its index), for adding a missing table.
std::vector<std::string> schemaStatements(LibraryTable);

// Runs schemaStatements() on an open, empty database in one transaction.
platform::Result<void> createSchema(SQLiteDatabase&);

// The insert of one record into `table` (a string literal), and the binding of a record's
// values to its parameters; `parentId` stands for the record's own.
#define LIBRARY_RECORD_INSERT(table)                                                                \
    "INSERT INTO " table " (title, url1, parentId, isFolder, orderIndex, thumbnail, url2, url3, "   \
    "dragbarPosY1, dragbarPosY2, dragbarPosY3, triViewActivated, GPSLocation, date, tags, likeit, " \
    "visits, type, isEditable, offlineHTML, language, scribelContent, scribelOriginX, "             \
    "scribelOriginY, scribelMaximized, scribelIDLastSession) "                                      \
    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"
void bindRecordColumns(SQLiteStatement& statement, const LumoItem& record, int parentId);

// Inserts `record` into `table` exactly as given (parentId, visits and all), for seed
// rows; the store's own insert is DbManager::saveRecordLumorandeDB_parent_tableName.
platform::Result<void> insertSeedRecord(SQLiteDatabase&, LibraryTable table, const LumoItem& record);

// Writes a new library file at `path`: the schema, then `seed` rows, made under a
// temporary name next to `path` and renamed into place, so `path` is either the old
// file or the complete new one.
struct SeedRow {
    LibraryTable table;
    const LumoItem* record;
};
platform::Result<void> writeLibraryFile(const std::string& path, const std::vector<SeedRow>& seed);

// The search index: a trigram full-text index of the four tables' titles, kept in step
// with them by triggers, and an index of each table by visits and title ("<table>_search_
// visits"), so that finding the most visited titles that contain a typed text need not
// read every row. It is not part of the base schema above (the bundle's files are made without
// it); the store adds it in place to any file it opens that lacks it. A row of table number
// t (its place in kLibraryTables) and rowid r is the index's row r * 4 + t.
inline constexpr const char* kSearchIndexTable = "library_search";
std::vector<std::string> searchIndexStatements();
// True when the index table and every one of its triggers are there.
bool hasSearchIndex(SQLiteDatabase&);
// Drops whatever part of the index is there and makes it afresh from the four tables' rows,
// in one transaction; on failure the file is left as it was.
platform::Result<void> addSearchIndex(SQLiteDatabase&);

// What the store finds when it opens a library file.
enum class SchemaState {
    Usable, // all four tables with their 27 columns
    MissingTables, // some of the four are missing; those present are sound
    Empty, // no tables at all (for example a zero-length file)
    Unusable, // not a database, damaged, a foreign file, or a table of another shape
    Unreadable, // could not be read just now (locked, I/O error): nothing is known
};
struct SchemaCheck {
    SchemaState state { SchemaState::Unusable };
    std::vector<LibraryTable> missing;
    std::string reason;
};
SchemaCheck checkSchema(SQLiteDatabase&);
}
