#pragma once

// DbManager: the library store. It owns the one SQLite connection to the library file
// in the documents folder and holds every statement on the four record tables
// (bookmarks_table, RSS_table, readlater_table, scribels_table); rows come back as
// LumoItem records.
//
// Every statement is a fixed text with bound parameters; a table name only selects one
// of the fixed texts, and a name that is none of the four runs nothing (readers return
// their empty result, writers log and return false). Failures are reported the way the
// callers expect: a log line and the empty result (an empty list, 0, an empty record,
// true for the editable test, false for writes).
//
// A row is read by its orderIndex within its table. A record in hand (one read from the
// store) is deleted, counted and updated by its key (pk), so a stale or repeated
// orderIndex can never make a write land on another row. Callers keep the orderIndex
// values of a table dense (0..n-1); renumbering that belongs to a delete or an insert
// runs inside beginTransaction()/commitTransaction() so the table is never left with a
// gap or a repeat.
//
// Main thread only.

#include "library/LumoItem.h"
#include "utilities/SQLiteDatabase.h"
#include "utilities/SQLiteStatement.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class DbManager {
public:
    DbManager() = default;
    ~DbManager();
    DbManager(const DbManager&) = delete;
    DbManager& operator=(const DbManager&) = delete;

    // Copies the bundle's prebuilt library file of this name into the documents folder
    // when none is there yet (under a temporary name, then renamed into place).
    void initDbFile(const std::string& fileName);
    // Opens the documents folder's library file of this name; the file is never created
    // empty by opening. A missing or unusable file is rebuilt from the schema (an
    // unusable one is first set aside as "<name>.unusable"), with one log line.
    void initDb(const std::string& fileName);
    void closeDb();
    bool isOpen() const { return m_database.isOpen(); }

    // Reading.
    std::vector<LumoItem> getLumoRecords_filter(std::string_view table, std::string_view filter);
    int getLumoRecordsCount(std::string_view table);
    LumoItem getLumoRecordAt_tableName(int orderIndex, std::string_view table);
    LumoItem getLumoRecordWithTitle_tableName(std::string_view title, std::string_view table);
    bool lumoRecordIsEditable_orderIndex(std::string_view table, int orderIndex);
    // A launcher row's records: every record of the table but the saved session, by
    // orderIndex. A page of them from place `offset` on, their count, and the place of the
    // record at `orderIndex` (how many come before it). A large table is never read whole.
    std::vector<LumoItem> getRowRecords(std::string_view table, int offset, int limit);
    int getRowRecordsCount(std::string_view table);
    int getRowPlaceOf(std::string_view table, int orderIndex);
    std::vector<LumoItem> getTopVisits();
    std::vector<LumoItem> getTabTopVisits();
    // Titles containing `text` anywhere (ASCII case-insensitive; "%" and "_" in the text
    // are wildcards), over the four tables, most visited first, at most 10.
    std::vector<LumoItem> getSearchAsYouTypeResults(std::string_view text);

    // Writing; each returns true when its statement completed.
    bool saveRecordLumorandeDB_parent_tableName(const LumoItem& record, const LumoItem* parent, std::string_view table);
    bool updateVisits_tableName(const LumoItem& record, std::string_view table);
    // Writes orderIndex, title and kUUID of the record's row.
    bool updateLumoRecord_tableName(const LumoItem& record, std::string_view table);
    // Writes a document's title, pane URLs, divider positions, date, text and window.
    bool updateScribelRecord(const LumoItem& record);
    bool deleteLumoRecord_tableName(const LumoItem& record, std::string_view table);
    // Deletes the record's row and moves every row after it one place up, in one
    // transaction, so the table's orderIndex values stay 0..n-1.
    bool deleteLumoRecordClosingGap_tableName(const LumoItem& record, std::string_view table);

    // Groups writes into one all-or-nothing unit. Calls nest; only the outermost commit
    // makes the writes durable, and a rollback undoes everything since the matching begin.
    bool beginTransaction();
    bool commitTransaction();
    bool rollbackTransaction();
    int transactionDepth() const { return m_transactionDepth; }

    // Operations the application does not use; the tables history, keywords and
    // scribels that some of them name are not part of the library file, so those fail
    // and log like any statement on a missing table.
    static int getLumoRecordsIndex_of(const std::vector<LumoItem>& list, const LumoItem& record);
    int reIndex(std::string_view table);
    bool addHistoryItem(const LumoItem& record);
    bool isKeywordExists(std::string_view keyword);
    void clearKeywords();
    void clearHistory();
    std::vector<LumoItem> getLumoRecordsAtDirectory(int parentKey);
    bool addScribelFolder_parent(const LumoItem& record, const LumoItem* parent);

private:
    bool openFile(const std::string& path);
    void rebuild(const std::string& path, const std::string& reason, bool setAside);
    // Adds the search index to the open file when it lacks it; without it the search reads
    // every row.
    void prepareSearchIndex();
    // The search's statements run on every keystroke, so each is prepared once per open
    // file and kept until closeDb().
    enum class SearchShape { Plain, ByVisits, FromHits, CountHits };
    SQLiteStatement& searchStatement(SearchShape shape);

    SQLiteDatabase m_database;
    bool m_searchIndexed { false };
    std::array<std::unique_ptr<SQLiteStatement>, 4> m_searchStatements;
    int m_transactionDepth { 0 };
};
