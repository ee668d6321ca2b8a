/*
 * Tests the library store held by the StoreTest fixture as m_store, which keeps records in four
 * SQLite tables: bookmarks, RSS, read-later and scribels. Records are saved with a parent and a
 * table name, then read back by position, title, page, search or visit ranking. The tests check
 * how absent fields return, that only the four exact table names are accepted, that the indexed
 * search matches a plain LIKE query row for row, and how order indexes, visits, nested
 * transactions and a closed store behave. Some tests open the same database file directly through
 * sqlite3, to set visit counts or to run that reference query.
 */
#include "LibraryTestSupport.h"

#include "library/LibraryDate.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>

using librarytest::LogCatcher;
using librarytest::makeRecord;
using librarytest::StoreTest;

namespace {

// The four table names the store accepts; a test further down shows that any variation of them is
// refused.
constexpr const char* kBookmarks = "bookmarks_table";
constexpr const char* kRSS = "RSS_table";
constexpr const char* kReadLater = "readlater_table";
constexpr const char* kScribels = "scribels_table";

// Adds nothing to StoreTest; the tests use its m_store, m_name and its fill, titlesOf and
// orderIndexesOf helpers.
class DbManagerTest : public StoreTest { };

TEST_F(DbManagerTest, RecordRoundTripsThroughEveryColumn)
{
    LumoItem written;
    written.title = "Notes on rivers";
    written.url1 = "https://example.org/one";
    written.url2 = "https://example.org/two";
    written.url3 = "https://example.org/three";
    written.dragbarPosY1 = 11;
    written.dragbarPosY2 = -22;
    written.dragbarPosY3 = 33;
    written.triViewActivated = 1;
    written.GPSLocation = "Unused";
    // The time carries 59.75 seconds past a minute, so the read-back can show it is cut to the
    // whole minute, 1700000040.
    written.date = platform::Date { 1700000059.75 };
    written.tags = "Unused";
    written.likeit = 4;
    written.visits = 9;
    written.kType = "scribel";
    written.isFolder = 1;
    written.orderIndex = 0;
    written.kUUID = "6F1C2D3E-4A5B-4C6D-8E7F-9A0B1C2D3E4F";
    written.level = 7;
    written.isEditable = true;
    written.offlineHTMLURL = "/.lumorande_docs/6F1C2D3E-4A5B-4C6D-8E7F-9A0B1C2D3E4F/doc.pdf";
    written.language = "EnglishUs";
    written.scribelContent = "Line one\nLine two \xE2\x80\x94 with a dash";
    written.scribelOriginX = 120;
    written.scribelOriginY = 64;
    written.scribelMaximized = 1;
    written.scribelIDLastSession = 555555;
    LumoItem parent;
    parent.pk = 42;
    ASSERT_TRUE(m_store.saveRecordLumorandeDB_parent_tableName(written, &parent, kScribels));

    LumoItem read = m_store.getLumoRecordAt_tableName(0, kScribels);
    EXPECT_GT(read.pk, 0);
    EXPECT_EQ(read.parentId, 42); // from the parent, not the record
    EXPECT_EQ(read.visits, 0); // never read back
    EXPECT_EQ(read.level, 0); // never stored
    ASSERT_TRUE(read.date.has_value());
    EXPECT_EQ(read.date->secondsSince1970, 1700000040.0); // to the minute

    // The expected record is the written one with the fields the store sets or drops overwritten,
    // so every other column must match exactly.
    LumoItem expected = written;
    expected.pk = read.pk;
    expected.parentId = 42;
    expected.visits = 0;
    expected.level = 0;
    expected.date = read.date;
    EXPECT_EQ(read, expected);
}

TEST_F(DbManagerTest, AbsentFieldsReadBackAsTheCallersExpect)
{
    LumoItem sparse; // a freshly made record: every text absent, every number 0
    ASSERT_TRUE(m_store.saveRecordLumorandeDB_parent_tableName(sparse, nullptr, kBookmarks));
    LumoItem read = m_store.getLumoRecordAt_tableName(0, kBookmarks);
    // Absent URLs read back as about:blank. An absent title, offline URL or content reads back as
    // an empty string, while the other texts stay absent.
    EXPECT_EQ(read.title, "");
    EXPECT_EQ(read.url1, "about:blank");
    EXPECT_EQ(read.url2, "about:blank");
    EXPECT_EQ(read.url3, "about:blank");
    EXPECT_EQ(read.offlineHTMLURL, "");
    EXPECT_EQ(read.scribelContent, "");
    EXPECT_FALSE(read.kUUID.has_value());
    EXPECT_FALSE(read.GPSLocation.has_value());
    EXPECT_FALSE(read.date.has_value());
    EXPECT_FALSE(read.tags.has_value());
    EXPECT_FALSE(read.kType.has_value());
    EXPECT_FALSE(read.language.has_value());
    EXPECT_FALSE(read.isEditable);
}

TEST_F(DbManagerTest, MissingPositionGivesEmptyRecordAndCountsAsEditable)
{
    fill(kBookmarks, "bookmark", { "only" });
    LumoItem missing = m_store.getLumoRecordAt_tableName(5, kBookmarks);
    // A position past the end gives a default LumoItem, whose title is absent.
    EXPECT_EQ(missing, LumoItem {});
    EXPECT_FALSE(missing.title.has_value());
    // Position 5 holds no row, yet it counts as editable: a record reads as locked only when a
    // stored isEditable is false.
    EXPECT_TRUE(m_store.lumoRecordIsEditable_orderIndex(kBookmarks, 5));
    // No record has this title, so the lookup also gives a default record.
    EXPECT_FALSE(m_store.getLumoRecordWithTitle_tableName("Last Session", kBookmarks).title.has_value());

    LumoItem locked = makeRecord("locked", "bookmark", 1);
    locked.isEditable = false;
    ASSERT_TRUE(m_store.saveRecordLumorandeDB_parent_tableName(locked, nullptr, kBookmarks));
    EXPECT_FALSE(m_store.lumoRecordIsEditable_orderIndex(kBookmarks, 1));
    EXPECT_TRUE(m_store.lumoRecordIsEditable_orderIndex(kBookmarks, 0));
}

TEST_F(DbManagerTest, TablesAreSeparateAndListedInOrderIndexOrder)
{
    ASSERT_TRUE(m_store.saveRecordLumorandeDB_parent_tableName(makeRecord("third", "RSS", 2), nullptr, kRSS));
    ASSERT_TRUE(m_store.saveRecordLumorandeDB_parent_tableName(makeRecord("first", "RSS", 0), nullptr, kRSS));
    ASSERT_TRUE(m_store.saveRecordLumorandeDB_parent_tableName(makeRecord("second", "RSS", 1), nullptr, kRSS));
    // Records come back in orderIndex order, not in the order they were saved.
    EXPECT_EQ(titlesOf(kRSS), (std::vector<std::string> { "first", "second", "third" }));
    EXPECT_EQ(m_store.getLumoRecordsCount(kRSS), 3);
    // Saves to the RSS table leave the other three tables empty.
    for (const char* other : { kBookmarks, kReadLater, kScribels })
        EXPECT_EQ(m_store.getLumoRecordsCount(other), 0) << other;
}

// A launcher row reads its records a page at a time and never shows the saved session: a
// bookmark of that title only (a feed of the same name, or a record without a type, stays).
TEST_F(DbManagerTest, ARowIsReadByPageAndStepsOverTheSavedSession)
{
    fill(kBookmarks, "bookmark", { "A", kLastSessionTitle, "B", "C" });
    LumoItem untyped = makeRecord("D", "bookmark", 4);
    untyped.kType = std::nullopt;
    ASSERT_TRUE(m_store.saveRecordLumorandeDB_parent_tableName(untyped, nullptr, kBookmarks));
    fill(kRSS, "RSS", { kLastSessionTitle });

    auto page = [&](const char* table, int offset, int limit) {
        std::vector<std::string> shown;
        for (const LumoItem& item : m_store.getRowRecords(table, offset, limit))
            shown.push_back(item.title.value_or("<absent>") + "@" + std::to_string(item.orderIndex));
        return shown;
    };
    // Offset and limit count the visible records only. The session at orderIndex 1 is skipped, so
    // the first page of two holds A and B.
    EXPECT_EQ(page(kBookmarks, 0, 2), (std::vector<std::string> { "A@0", "B@2" }));
    EXPECT_EQ(page(kBookmarks, 2, 10), (std::vector<std::string> { "C@3", "D@4" }));
    EXPECT_TRUE(page(kBookmarks, 4, 10).empty());
    // The RSS table's record with the session title is still shown.
    EXPECT_EQ(page(kRSS, 0, 10), (std::vector<std::string> { std::string(kLastSessionTitle) + "@0" }));
    EXPECT_EQ(m_store.getRowRecordsCount(kBookmarks), 4);
    EXPECT_EQ(m_store.getRowRecordsCount(kRSS), 1);
    EXPECT_EQ(m_store.getRowPlaceOf(kBookmarks, 0), 0);
    EXPECT_EQ(m_store.getRowPlaceOf(kBookmarks, 3), 2) << "the session before it takes no place";
    // An unknown table name gives an empty page and a count of 0.
    EXPECT_TRUE(m_store.getRowRecords("history", 0, 10).empty());
    EXPECT_EQ(m_store.getRowRecordsCount("history"), 0);
}

TEST_F(DbManagerTest, SameTitleTwiceKeepsBothAndLookupTakesTheLast)
{
    fill(kBookmarks, "bookmark", { "Last Session", "Last Session" });
    EXPECT_EQ(m_store.getLumoRecordsCount(kBookmarks), 2);
    // Both records with the same title are kept, and the title lookup returns the one at
    // orderIndex 1.
    EXPECT_EQ(m_store.getLumoRecordWithTitle_tableName("Last Session", kBookmarks).orderIndex, 1);
}

TEST_F(DbManagerTest, NamesOtherThanTheFourTablesReadAndWriteNothing)
{
    fill(kBookmarks, "bookmark", { "kept" });
    LumoItem record = m_store.getLumoRecordAt_tableName(0, kBookmarks);
    // Case changes, a trailing space, an empty name, other tables and names followed by further
    // SQL all count as unknown.
    const char* names[] = {
        "Bookmarks_table",
        "BOOKMARKS_TABLE",
        "bookmarks_table ",
        "",
        "history",
        "topvisits_table",
        "bookmarks_table; DROP TABLE bookmarks_table",
        "bookmarks_table WHERE 1=1 --",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // A fresh LogCatcher for each name lets every name's log be checked on its own.
        LogCatcher log;
        EXPECT_TRUE(m_store.getLumoRecords_filter(name, "").empty());
        EXPECT_EQ(m_store.getLumoRecordsCount(name), 0);
        EXPECT_FALSE(m_store.getLumoRecordAt_tableName(0, name).title.has_value());
        EXPECT_FALSE(m_store.getLumoRecordWithTitle_tableName("kept", name).title.has_value());
        // On an unknown table the editable check answers true, the same as for a missing row.
        EXPECT_TRUE(m_store.lumoRecordIsEditable_orderIndex(name, 0));
        EXPECT_FALSE(m_store.saveRecordLumorandeDB_parent_tableName(record, nullptr, name));
        EXPECT_FALSE(m_store.updateVisits_tableName(record, name));
        EXPECT_FALSE(m_store.updateLumoRecord_tableName(record, name));
        EXPECT_FALSE(m_store.deleteLumoRecord_tableName(record, name));
        EXPECT_FALSE(m_store.deleteLumoRecordClosingGap_tableName(record, name));
        // Failed writes log with the add prefix, and failed deletes with the delete prefix.
        EXPECT_TRUE(log.contains("Failed to add bookmark with error - "));
        EXPECT_TRUE(log.contains("Failed to delete with error - "));
    }
    // The real bookmarks table still holds only its one record.
    EXPECT_EQ(titlesOf(kBookmarks), std::vector<std::string> { "kept" });
}

TEST_F(DbManagerTest, SearchAsYouTypeMatchesTitlesAnywhereWithTheTextBound)
{
    fill(kBookmarks, "bookmark", { "Bob's page", "River Guide", "100% juice" });
    fill(kRSS, "RSS", { "river news", "a_b feed" });
    fill(kReadLater, "readLater", { "Later: rivers" });
    fill(kScribels, "scribel", { "My RIVER notes", "axb notes" });

    struct Case {
        const char* typed;
        std::vector<std::string> titles; // expected, in any order
    } cases[] = {
        { "river", { "River Guide", "river news", "Later: rivers", "My RIVER notes" } },
        { "'", { "Bob's page" } },
        { "Bob's", { "Bob's page" } },
        { "%", { "Bob's page", "River Guide", "100% juice", "river news", "a_b feed", "Later: rivers", "My RIVER notes", "axb notes" } },
        { "a_b", { "a_b feed", "axb notes" } }, // "_" matches any one character
        { "x' OR '1'='1", {} },
        { "'; DROP TABLE bookmarks_table; --", {} },
        { "nothing like it", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::vector<std::string> found;
        for (const LumoItem& item : m_store.getSearchAsYouTypeResults(c.typed)) {
            found.push_back(item.title.value_or(""));
            // Each search result carries isEditable false.
            EXPECT_FALSE(item.isEditable);
        }
        std::vector<std::string> expected = c.titles;
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
    }
    EXPECT_EQ(m_store.getLumoRecordsCount(kBookmarks), 3);
}

TEST_F(DbManagerTest, SearchGivesTheTenMostVisitedAndClearsSessionLink)
{
    std::vector<std::string> titles;
    titles.reserve(14);
    for (int i = 0; i < 14; ++i)
        titles.push_back("match " + std::to_string(i));
    fill(kBookmarks, "bookmark", titles);
    // Visit record i i times, so the most visited are the highest numbers.
    std::vector<LumoItem> records = m_store.getLumoRecords_filter(kBookmarks, "");
    for (const LumoItem& record : records) {
        for (int v = 0; v < record.orderIndex; ++v)
            ASSERT_TRUE(m_store.updateVisits_tableName(record, kBookmarks));
    }
    // Saved with scribelIDLastSession 3 and no visits, after the fourteen numbered records.
    LumoItem session = makeRecord("match session", "bookmark", 14);
    session.scribelIDLastSession = 3;
    ASSERT_TRUE(m_store.saveRecordLumorandeDB_parent_tableName(session, nullptr, kBookmarks));

    std::vector<LumoItem> results = m_store.getSearchAsYouTypeResults("match");
    // Only ten results come back, ordered by visits descending, from "match 13" down to "match 4".
    // The unvisited session record is not among them.
    ASSERT_EQ(results.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(results[static_cast<std::size_t>(i)].title, "match " + std::to_string(13 - i));
    // Search results carry scribelIDLastSession as 0, even for the record saved with 3.
    for (const LumoItem& item : m_store.getSearchAsYouTypeResults("session"))
        EXPECT_EQ(item.scribelIDLastSession, 0);
}

// The search runs through an index the store keeps beside the four tables; whichever way it
// takes, its list must be the one the plain LIKE statement gives, in the same order (ties in
// visits included), before and after rows are renamed and deleted.
TEST_F(DbManagerTest, IndexedSearchGivesThePlainStatementsListInItsOrder)
{
    const char* const words[] = { "river", "Café", "notes", "weather", "guide", "a_b", "100%", "Bob's" };
    const std::pair<const char*, const char*> tables[]
        = { { kBookmarks, "bookmark" }, { kRSS, "RSS" }, { kReadLater, "readLater" }, { kScribels, "scribel" } };
    int n = 0;
    for (const auto& [table, type] : tables) {
        std::vector<std::string> titles;
        // n runs over all 160 rows across the tables. The words picked by n % 8 and (3n + 1) % 8
        // mix the word pairs, and the trailing number keeps every title distinct.
        for (int i = 0; i < 40; ++i, ++n)
            titles.push_back(std::string(words[n % 8]) + " " + words[(n * 3 + 1) % 8] + " page " + std::to_string(n));
        fill(table, type, titles);
    }
    // Few distinct visit counts, so that most of the ten places are decided among ties.
    sqlite3* db = nullptr;
    // Opens the store's own database file read-write, beside m_store's connection.
    ASSERT_EQ(sqlite3_open_v2(librarytest::documentsPath(m_name).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    for (const auto& [table, type] : tables) {
        // (rowid * 7) % 3 gives only 0, 1 or 2 visits, so most places in the top ten are decided
        // among ties.
        std::string sql = std::string("UPDATE ") + table + " SET visits = (rowid * 7) % 3";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // The four tables are joined with UNION, matched with the typed text bound as ?1, sorted by
    // visits descending and cut to ten. The store's search must return exactly these titles, in
    // this order.
    auto plainSearch = [&](const std::string& typed) {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db,
                      "SELECT title FROM (SELECT * FROM bookmarks_table WHERE title LIKE '%' || ?1 || '%' "
                      "UNION SELECT * FROM RSS_table WHERE title LIKE '%' || ?1 || '%' "
                      "UNION SELECT * FROM readlater_table WHERE title LIKE '%' || ?1 || '%' "
                      "UNION SELECT * FROM scribels_table WHERE title LIKE '%' || ?1 || '%' "
                      "ORDER BY visits DESC LIMIT 10)",
                      -1, &statement, nullptr),
            SQLITE_OK);
        sqlite3_bind_text(statement, 1, typed.c_str(), int(typed.size()), SQLITE_TRANSIENT);
        std::vector<std::string> titles;
        while (sqlite3_step(statement) == SQLITE_ROW)
            titles.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return titles;
    };
    // Short texts, texts most rows hold and texts few rows hold, wildcards, case and quotes.
    const std::vector<std::string> typed { "r", "ri", "page", "PAGE", "river", "e g", "page 1", "page 77", "age 15", "caf", "Café", "CAFÉ",
        "café", "a_b", "a_", "_b", "100%", "%", "%iv%", "Bob's", "'", "no such title" };
    auto compareAll = [&] {
        for (const std::string& text : typed) {
            SCOPED_TRACE(text);
            std::vector<std::string> found;
            for (const LumoItem& item : m_store.getSearchAsYouTypeResults(text))
                found.push_back(item.title.value_or(""));
            EXPECT_EQ(found, plainSearch(text));
        }
    };
    compareAll();

    // Renamed and deleted rows leave the index with the tables.
    for (int position : { 3, 17, 29 }) {
        LumoItem record = m_store.getLumoRecordAt_tableName(position, kRSS);
        record.title = "renamed river " + std::to_string(position);
        ASSERT_TRUE(m_store.updateLumoRecord_tableName(record, kRSS));
    }
    ASSERT_TRUE(m_store.deleteLumoRecordClosingGap_tableName(m_store.getLumoRecordAt_tableName(5, kScribels), kScribels));
    ASSERT_TRUE(m_store.deleteLumoRecordClosingGap_tableName(m_store.getLumoRecordAt_tableName(0, kBookmarks), kBookmarks));
    compareAll();
    std::vector<std::string> renamed;
    for (const LumoItem& item : m_store.getSearchAsYouTypeResults("renamed"))
        renamed.push_back(item.title.value_or(""));
    // All three renamed rows are found under their new titles.
    EXPECT_EQ(renamed.size(), 3u);
    sqlite3_close(db);
}

TEST_F(DbManagerTest, TopVisitListsLeaveOutTheirExcludedTables)
{
    fill(kBookmarks, "bookmark", { "b0", "b1" });
    fill(kRSS, "RSS", { "f0" });
    fill(kReadLater, "readLater", { "r0" });
    fill(kScribels, "scribel", { "s0" });
    auto visit = [&](const char* table, int orderIndex, int times) {
        LumoItem record = m_store.getLumoRecordAt_tableName(orderIndex, table);
        for (int i = 0; i < times; ++i)
            ASSERT_TRUE(m_store.updateVisits_tableName(record, table));
    };
    // Visits per table: the scribel 9, the read-later 5, the RSS 3, bookmark b1 2, and b0 none.
    visit(kScribels, 0, 9);
    visit(kReadLater, 0, 5);
    visit(kRSS, 0, 3);
    visit(kBookmarks, 1, 2);

    auto titles = [](const std::vector<LumoItem>& items) {
        std::vector<std::string> out;
        out.reserve(items.size());
        for (const LumoItem& item : items)
            out.push_back(item.title.value_or(""));
        return out;
    };
    // getTopVisits leaves out scribels even though s0 has the most visits. The rest are ordered by
    // visits, with the unvisited b0 last.
    EXPECT_EQ(titles(m_store.getTopVisits()), (std::vector<std::string> { "r0", "f0", "b1", "b0" }));
    // getTabTopVisits also leaves out the read-later table.
    EXPECT_EQ(titles(m_store.getTabTopVisits()), (std::vector<std::string> { "f0", "b1", "b0" }));

    std::vector<std::string> many;
    many.reserve(30);
    for (int i = 0; i < 30; ++i)
        many.push_back("x" + std::to_string(i));
    // With 32 bookmarks added, the lists stop at 20 and 12 records.
    fill(kBookmarks, "bookmark", many);
    EXPECT_EQ(m_store.getTopVisits().size(), 20u);
    EXPECT_EQ(m_store.getTabTopVisits().size(), 12u);
}

// Two rows sharing one orderIndex (a renumbering cut short in an older library) must not
// let a write meant for one record reach the other.
TEST_F(DbManagerTest, WritesOnARecordInHandReachOnlyItsOwnRow)
{
    fill(kScribels, "scribel", { "keep me", "edit me" });
    std::vector<LumoItem> rows = m_store.getLumoRecords_filter(kScribels, "");
    LumoItem keep = rows[0];
    LumoItem edit = rows[1];
    // Moving edit to orderIndex 0 gives both rows the same position; from here on they differ only
    // by pk.
    edit.orderIndex = 0;
    ASSERT_TRUE(m_store.updateLumoRecord_tableName(edit, kScribels)); // now both at 0

    edit.scribelContent = "new text";
    edit.title = "edited";
    // Both writes must reach only edit's row, and the loop below tells the rows apart by pk.
    ASSERT_TRUE(m_store.updateScribelRecord(edit));
    ASSERT_TRUE(m_store.updateVisits_tableName(edit, kScribels));
    std::vector<LumoItem> after = m_store.getLumoRecords_filter(kScribels, "");
    ASSERT_EQ(after.size(), 2u);
    for (const LumoItem& row : after) {
        if (row.pk == keep.pk) {
            EXPECT_EQ(row.title, "keep me");
            EXPECT_EQ(row.scribelContent, "");
        } else {
            EXPECT_EQ(row.title, "edited");
            EXPECT_EQ(row.scribelContent, "new text");
        }
    }
    EXPECT_EQ(m_store.getTopVisits().size(), 0u); // documents are not in the top list
    // Search finds the edited title once, so the title change reached only one row.
    EXPECT_EQ(m_store.getSearchAsYouTypeResults("edited").size(), 1u);

    ASSERT_TRUE(m_store.deleteLumoRecord_tableName(edit, kScribels));
    EXPECT_EQ(titlesOf(kScribels), std::vector<std::string> { "keep me" });
}

// A caller that saves "the document at position n" when there is none holds an empty
// record; saving it must not overwrite the document at position 0.
TEST_F(DbManagerTest, EmptyRecordWritesChangeNothing)
{
    fill(kScribels, "scribel", { "first document" });
    LumoItem empty = m_store.getLumoRecordAt_tableName(7, kScribels);
    empty.title = "stray";
    empty.scribelContent = "stray text";
    // Both calls return true although they match no row.
    EXPECT_TRUE(m_store.updateScribelRecord(empty));
    EXPECT_TRUE(m_store.deleteLumoRecord_tableName(empty, kScribels));
    LumoItem first = m_store.getLumoRecordAt_tableName(0, kScribels);
    EXPECT_EQ(first.title, "first document");
    EXPECT_EQ(first.scribelContent, "");
}

TEST_F(DbManagerTest, RenameKeepsTheIdentifier)
{
    fill(kBookmarks, "bookmark", { "old name" });
    LumoItem record = m_store.getLumoRecordAt_tableName(0, kBookmarks);
    std::string uuid = *record.kUUID;
    record.title = "new name";
    ASSERT_TRUE(m_store.updateLumoRecord_tableName(record, kBookmarks));
    LumoItem renamed = m_store.getLumoRecordAt_tableName(0, kBookmarks);
    EXPECT_EQ(renamed.title, "new name");
    EXPECT_EQ(renamed.kUUID, uuid);
    // Renaming keeps both kUUID and pk, so the same row is updated in place.
    EXPECT_EQ(renamed.pk, record.pk);
}

TEST_F(DbManagerTest, DeleteClosingGapKeepsPositionsDense)
{
    fill(kRSS, "RSS", { "a", "b", "c", "d" });
    LumoItem b = m_store.getLumoRecordAt_tableName(1, kRSS);
    // Deleting b moves c and d down by one, leaving positions 0, 1 and 2.
    ASSERT_TRUE(m_store.deleteLumoRecordClosingGap_tableName(b, kRSS));
    EXPECT_EQ(titlesOf(kRSS), (std::vector<std::string> { "a", "c", "d" }));
    EXPECT_EQ(orderIndexesOf(kRSS), (std::vector<int> { 0, 1, 2 }));
    // Deleting a record that is gone already changes nothing.
    ASSERT_TRUE(m_store.deleteLumoRecordClosingGap_tableName(b, kRSS));
    EXPECT_EQ(orderIndexesOf(kRSS), (std::vector<int> { 0, 1, 2 }));
}

TEST_F(DbManagerTest, TransactionsNestAndRollBackAsOne)
{
    fill(kBookmarks, "bookmark", { "a", "b", "c" });
    std::vector<LumoItem> rows = m_store.getLumoRecords_filter(kBookmarks, "");

    // A delete with its renumbering, abandoned half way: nothing of it stays.
    ASSERT_TRUE(m_store.beginTransaction());
    ASSERT_TRUE(m_store.deleteLumoRecord_tableName(rows[0], kBookmarks));
    ASSERT_TRUE(m_store.beginTransaction());
    LumoItem moved = rows[1];
    moved.orderIndex = 0;
    ASSERT_TRUE(m_store.updateLumoRecord_tableName(moved, kBookmarks));
    ASSERT_TRUE(m_store.commitTransaction()); // inner: not yet durable
    EXPECT_EQ(m_store.transactionDepth(), 1);
    // Rolling back at depth 1 undoes both the delete and the update committed by the inner
    // transaction.
    ASSERT_TRUE(m_store.rollbackTransaction());
    EXPECT_EQ(m_store.transactionDepth(), 0);
    EXPECT_EQ(titlesOf(kBookmarks), (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_EQ(orderIndexesOf(kBookmarks), (std::vector<int> { 0, 1, 2 }));

    // The same work committed stays, also after reopening.
    ASSERT_TRUE(m_store.beginTransaction());
    ASSERT_TRUE(m_store.deleteLumoRecord_tableName(rows[0], kBookmarks));
    ASSERT_TRUE(m_store.updateLumoRecord_tableName(moved, kBookmarks));
    ASSERT_TRUE(m_store.commitTransaction());
    EXPECT_FALSE(m_store.commitTransaction()); // nothing open
    m_store.closeDb();
    // Reopening the store from m_name shows that the outer commit was written to disk.
    m_store.initDb(m_name);
    EXPECT_EQ(titlesOf(kBookmarks), (std::vector<std::string> { "b", "c" }));

    // Closing with a transaction open abandons it.
    ASSERT_TRUE(m_store.beginTransaction());
    ASSERT_TRUE(m_store.deleteLumoRecord_tableName(m_store.getLumoRecordAt_tableName(0, kBookmarks), kBookmarks));
    // The delete runs inside an open transaction that is never committed before closing.
    m_store.closeDb();
    m_store.initDb(m_name);
    EXPECT_EQ(titlesOf(kBookmarks), (std::vector<std::string> { "b", "c" }));
}

TEST_F(DbManagerTest, ClosedStoreFailsEveryOperationQuietly)
{
    m_store.closeDb();
    LogCatcher log;
    // A closed store gives empty lists and 0 counts, reports position 0 as editable, and fails
    // saves and beginTransaction. It logs the prepare-failure prefix.
    EXPECT_TRUE(m_store.getLumoRecords_filter(kBookmarks, "").empty());
    EXPECT_EQ(m_store.getLumoRecordsCount(kBookmarks), 0);
    EXPECT_TRUE(m_store.getSearchAsYouTypeResults("a").empty());
    EXPECT_TRUE(m_store.lumoRecordIsEditable_orderIndex(kBookmarks, 0));
    EXPECT_FALSE(m_store.saveRecordLumorandeDB_parent_tableName(makeRecord("x", "bookmark", 0), nullptr, kBookmarks));
    EXPECT_FALSE(m_store.beginTransaction());
    EXPECT_TRUE(log.contains("Failed to prepare statement with error - "));
}

TEST_F(DbManagerTest, OperationsOnTablesOutsideTheLibraryFailAndLog)
{
    LogCatcher log;
    // These calls work on tables other than the four, so each one fails: false, empty or no
    // effect. Each logs the prepare-failure prefix.
    EXPECT_FALSE(m_store.addHistoryItem(makeRecord("page", "bookmark", 0)));
    EXPECT_FALSE(m_store.isKeywordExists("word"));
    EXPECT_TRUE(m_store.getLumoRecordsAtDirectory(0).empty());
    EXPECT_FALSE(m_store.addScribelFolder_parent(makeRecord("folder", "scribel", 0), nullptr));
    m_store.clearHistory();
    // reIndex returns 0 on the empty scribels table and 2 once the RSS table holds two records.
    EXPECT_EQ(m_store.reIndex(kScribels), 0);
    EXPECT_TRUE(log.contains("Failed to prepare statement with error - "));

    fill(kRSS, "RSS", { "a", "b" });
    EXPECT_EQ(m_store.reIndex(kRSS), 2);
    std::vector<LumoItem> list = m_store.getLumoRecords_filter(kRSS, "");
    // For list[1] of a two-item list the answer is 2, and an item not in the list also gives 2.
    EXPECT_EQ(DbManager::getLumoRecordsIndex_of(list, list[1]), 2);
    EXPECT_EQ(DbManager::getLumoRecordsIndex_of(list, LumoItem {}), 2);
}

}
