// The library store's two hot paths, each beside the same statement run through the bare
// SQLite C API (prepared once, columns read but not copied):
//  - search as you type: one query per keystroke over 10,000 and 100,000 records spread over
//    the four tables, beside the plain LIKE statement that defines its results (the two
//    must give equal lists for every keystroke, or the benchmark fails);
//  - record inserts, each its own transaction as the application writes them.

#include "BenchSupport.h"
#include "LibraryFiller.h"

#include "library/DbManager.h"
#include "library/LibrarySchema.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"

#include <sqlite3.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Given both to the filler and to DbManager::initDb, so the store benchmarks open the library the
// filler wrote.
constexpr const char* kLibraryName = ".bench-library.sqlite";

// What a user types, one keystroke at a time.
const std::vector<std::string>& keystrokes()
{
    // Every prefix of each word: "river guide" gives 11, "notes" 5 and "weather'" 8, 24 keystrokes
    // in all; the last ones carry a single quote into the bound text.
    static const std::vector<std::string> prefixes = [] {
        std::vector<std::string> out;
        for (const char* word : { "river guide", "notes", "weather'" }) {
            std::string typed;
            for (const char* c = word; *c; ++c) {
                typed += *c;
                out.push_back(typed);
            }
        }
        return out;
    }();
    return prefixes;
}

// A fresh folder root with a library of `records` rows spread over the four tables.
class BenchLibrary {
public:
    // The folder root is process-wide, so only one of these may live at a time; the destructor
    // removes the folder and sets the root back to empty.
    explicit BenchLibrary(int records)
    {
        char pattern[] = "/tmp/tellora-bench-XXXXXX";
        m_root = ::mkdtemp(pattern);
        platform::Folders::setRoot(m_root);
        m_path = bench::writeBenchLibrary(kLibraryName, records);
    }
    ~BenchLibrary()
    {
        (void)platform::FileManager::removeItem(m_root);
        platform::Folders::setRoot({});
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_root;
    std::string m_path;
};

// ?1 appears four times, so one bound value feeds all four tables; UNION drops rows that are equal
// in every column, then the ten with the most visits are kept.
constexpr const char* kSearch = "SELECT * FROM bookmarks_table WHERE title LIKE '%' || ?1 || '%' "
                                "UNION SELECT * FROM RSS_table WHERE title LIKE '%' || ?1 || '%' "
                                "UNION SELECT * FROM readlater_table WHERE title LIKE '%' || ?1 || '%' "
                                "UNION SELECT * FROM scribels_table WHERE title LIKE '%' || ?1 || '%' "
                                "ORDER BY visits DESC LIMIT 10";

// 26 columns and 26 placeholders; InsertBareSQLite binds them by position in this order.
constexpr const char* kInsert = "INSERT INTO bookmarks_table (title, url1, url2, url3, thumbnail, parentId, isFolder, orderIndex, "
                                "dragbarPosY1,dragbarPosY2,dragbarPosY3,triViewActivated,GPSLocation,tags,likeit,date,visits,type,"
                                "isEditable,offlineHTML,language,scribelContent,scribelOriginX,scribelOriginY,scribelMaximized,"
                                "scribelIDLastSession) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

// The plain LIKE statement's rows for `text`, as (key, title) pairs.
std::vector<std::pair<int, std::string>> likeResults(sqlite3_stmt* statement, const std::string& text)
{
    std::vector<std::pair<int, std::string>> rows;
    // SQLITE_STATIC lets SQLite read `text` in place without a copy, so the string must live until
    // the reset below, which it does.
    sqlite3_bind_text(statement, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* title = sqlite3_column_text(statement, 1);
        // Column 0 is the key and column 1 the title of SELECT *; a NULL title becomes "", as
        // value_or("") does on the store's side.
        rows.emplace_back(sqlite3_column_int(statement, 0), title ? reinterpret_cast<const char*>(title) : "");
    }
    // Reset so the same prepared statement can be bound and stepped again for the next keystroke.
    sqlite3_reset(statement);
    return rows;
}

class LikeStatement {
public:
    // A connection of its own to the library file, with the search prepared once and reused for
    // every keystroke.
    explicit LikeStatement(const std::string& path)
    {
        sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_prepare_v2(m_db, kSearch, -1, &m_statement, nullptr);
    }
    ~LikeStatement()
    {
        // The statement is finalized before the connection closes, since SQLite will not close a
        // connection that still has unfinalized statements.
        sqlite3_finalize(m_statement);
        sqlite3_close(m_db);
    }
    sqlite3_stmt* handle() const { return m_statement; }

private:
    sqlite3* m_db { nullptr };
    sqlite3_stmt* m_statement { nullptr };
};

// The keystroke whose results differ from the LIKE statement's, or nothing.
std::optional<std::string> firstDifference(DbManager& store, const LikeStatement& like)
{
    // Compares the whole ordered list, key and title, for every keystroke and answers the first
    // one that differs.
    for (const std::string& text : keystrokes()) {
        std::vector<std::pair<int, std::string>> expected = likeResults(like.handle(), text);
        std::vector<std::pair<int, std::string>> found;
        for (const LumoItem& item : store.getSearchAsYouTypeResults(text))
            found.emplace_back(item.pk, item.title.value_or(""));
        if (found != expected)
            return text;
    }
    return std::nullopt;
}

void SearchAsYouTypeStore(benchmark::State& state)
{
    BenchLibrary library(static_cast<int>(state.range(0)));
    DbManager store;
    store.initDb(kLibraryName);
    {
        LikeStatement like(library.path());
        if (auto differs = firstDifference(store, like)) {
            state.SkipWithError(("the search differs from the LIKE statement for \"" + *differs + "\"").c_str());
            return;
        }
    }
    const std::vector<std::string>& typed = keystrokes();
    std::size_t key = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<LumoItem> results = store.getSearchAsYouTypeResults(typed[key]);
        found += results.size();
        benchmark::DoNotOptimize(results.data());
        // Round-robin over the 24 keystrokes: iteration 25 starts again at "r".
        key = (key + 1) % typed.size();
    }
    // Average rows per keystroke, for example 240 rows over 24 iterations gives 10.
    state.counters["results/keystroke"] = benchmark::Counter(static_cast<double>(found) / state.iterations());
    state.SetLabel("one keystroke per iteration");
}

void SearchAsYouTypeLikeStatement(benchmark::State& state)
{
    BenchLibrary library(static_cast<int>(state.range(0)));
    LikeStatement like(library.path());
    sqlite3_stmt* statement = like.handle();
    const std::vector<std::string>& typed = keystrokes();
    std::size_t key = 0;
    for (auto _ : state) {
        const std::string& text = typed[key];
        sqlite3_bind_text(statement, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // Each column read as text, not copied, as the store would have to read them all.
            for (int column = 0; column < library::kLibraryColumnCount; ++column)
                benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
        }
        sqlite3_reset(statement);
        key = (key + 1) % typed.size();
    }
    state.SetLabel("one keystroke per iteration");
}

void InsertStore(benchmark::State& state)
{
    BenchLibrary library(0);
    DbManager store;
    store.initDb(kLibraryName);
    int n = 0;
    for (auto _ : state) {
        // n makes each record distinct, starting from an empty library.
        bool saved = store.saveRecordLumorandeDB_parent_tableName(bench::libraryRecordFor(n, n), nullptr, "bookmarks_table");
        benchmark::DoNotOptimize(saved);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}

void InsertBareSQLite(benchmark::State& state)
{
    BenchLibrary library(0);
    // No BEGIN is issued, so each step commits on its own, one transaction per insert as the
    // store's saves are.
    sqlite3* db = nullptr;
    sqlite3_open_v2(library.path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &statement, nullptr);
    int n = 0;
    for (auto _ : state) {
        LumoItem item = bench::libraryRecordFor(n, n);
        int i = 0;
        auto text = [&](const std::optional<std::string>& value) {
            // i is raised before binding because SQLite numbers parameters from 1.
            sqlite3_bind_text(statement, ++i, value->data(), static_cast<int>(value->size()), SQLITE_STATIC);
        };
        text(item.title);
        text(item.url1);
        text(item.url2);
        text(item.url3);
        // By position this fills the thumbnail column.
        text(item.kUUID);
        // parentId is bound as 0 and, below, isEditable as 1.
        sqlite3_bind_int(statement, ++i, 0);
        sqlite3_bind_int(statement, ++i, item.isFolder);
        sqlite3_bind_int(statement, ++i, item.orderIndex);
        sqlite3_bind_int(statement, ++i, item.dragbarPosY1);
        sqlite3_bind_int(statement, ++i, item.dragbarPosY2);
        sqlite3_bind_int(statement, ++i, item.dragbarPosY3);
        sqlite3_bind_int(statement, ++i, item.triViewActivated);
        text(item.GPSLocation);
        text(item.tags);
        sqlite3_bind_int(statement, ++i, item.likeit);
        // A fixed 16-character date text is bound for the date column.
        sqlite3_bind_text(statement, ++i, "2023/11/14 22:13", 16, SQLITE_STATIC);
        sqlite3_bind_int(statement, ++i, item.visits);
        text(item.kType);
        sqlite3_bind_int(statement, ++i, 1);
        text(item.offlineHTMLURL);
        text(item.language);
        text(item.scribelContent);
        sqlite3_bind_int(statement, ++i, item.scribelOriginX);
        sqlite3_bind_int(statement, ++i, item.scribelOriginY);
        sqlite3_bind_int(statement, ++i, item.scribelMaximized);
        sqlite3_bind_int(statement, ++i, item.scribelIDLastSession);
        benchmark::DoNotOptimize(sqlite3_step(statement));
        sqlite3_reset(statement);
        ++n;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}

void registerBenchmarks()
{
    // Quick runs use 1,000 and 2,000 records; full runs 10,000 and 100,000.
    const int small = bench::quick() ? 1000 : 10000;
    const int large = bench::quick() ? 2000 : 100000;
    for (auto* search : { SearchAsYouTypeStore, SearchAsYouTypeLikeStatement }) {
        const char* name = search == SearchAsYouTypeStore ? "SearchAsYouTypeStore" : "SearchAsYouTypeLikeStatement";
        benchmark::RegisterBenchmark(name, search)->Arg(small)->Arg(large)->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("InsertStore", InsertStore)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("InsertBareSQLite", InsertBareSQLite)->Unit(benchmark::kMicrosecond);
}

const std::vector<bench::Goal> kGoals {
    { "SearchAsYouTypeStore/10000", "", bench::GoalKind::Seconds, 0.001, "10,000 records: under 1 ms a keystroke" },
    { "SearchAsYouTypeStore/100000", "", bench::GoalKind::Seconds, 0.005, "100,000 records: under 5 ms a keystroke" },
};

const std::vector<bench::Beside> kBesides {
    { "SearchAsYouTypeStore/10000", "SearchAsYouTypeLikeStatement/10000", "the LIKE statement alone" },
    { "SearchAsYouTypeStore/100000", "SearchAsYouTypeLikeStatement/100000", "the LIKE statement alone" },
    { "InsertStore", "InsertBareSQLite", "an insert beside bare SQLite's" },
};

}

int main(int argc, char** argv)
{
    return bench::run(argc, argv, registerBenchmarks, kGoals, kBesides);
}
