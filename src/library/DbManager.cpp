#include "library/DbManager.h"

#include "library/LibraryDate.h"
#include "library/LibrarySchema.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "utilities/SQLiteStatement.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <optional>
#include <string>

using library::LibraryTable;
using platform::Error;
using platform::FileManager;
using platform::Result;

namespace {

// The fixed statement texts of one table. A table name from a caller only selects one
// of these rows; it never becomes part of a statement.
struct TableStatements {
    const char* selectAll;
    const char* count;
    const char* selectAt;
    const char* selectWithTitle;
    const char* insert;
    const char* countVisit;
    const char* updateRecord;
    const char* deleteRecord;
    const char* closeGap;
};

#define LIBRARY_TABLE_STATEMENTS(table)                                                                                             \
    {                                                                                                                               \
        "SELECT * FROM " table " ORDER BY orderIndex", "SELECT COUNT(*) FROM " table, "SELECT * FROM " table " WHERE orderIndex=?", \
            "SELECT * FROM " table " WHERE title=?", LIBRARY_RECORD_INSERT(table),                                                  \
            "UPDATE " table " SET visits=COALESCE(visits,0)+1 WHERE bookmarkId=?",                                                  \
            "UPDATE " table " SET orderIndex=?,title=?,thumbnail=? WHERE bookmarkId=?", "DELETE FROM " table " WHERE bookmarkId=?", \
            "UPDATE " table " SET orderIndex=orderIndex-1 WHERE orderIndex>"                                                        \
            "(SELECT orderIndex FROM " table " WHERE bookmarkId=?)",                                                                \
    }

// Indexed by LibraryTable.
constexpr TableStatements kStatements[] = {
    LIBRARY_TABLE_STATEMENTS("bookmarks_table"),
    LIBRARY_TABLE_STATEMENTS("RSS_table"),
    LIBRARY_TABLE_STATEMENTS("readlater_table"),
    LIBRARY_TABLE_STATEMENTS("scribels_table"),
};

constexpr const char* kTopVisits = "SELECT * FROM bookmarks_table UNION SELECT * FROM RSS_table UNION SELECT * FROM readlater_table "
                                   "ORDER BY visits DESC LIMIT 20";
constexpr const char* kTabTopVisits = "SELECT * FROM bookmarks_table UNION SELECT * FROM RSS_table ORDER BY visits DESC LIMIT 12";
// The typed text is bound, never spliced in: its "%" and "_" stay LIKE wildcards and a
// quote in it is just a character.
constexpr const char* kSearchAsYouType = "SELECT * FROM bookmarks_table WHERE title LIKE '%' || ?1 || '%' "
                                         "UNION SELECT * FROM RSS_table WHERE title LIKE '%' || ?1 || '%' "
                                         "UNION SELECT * FROM readlater_table WHERE title LIKE '%' || ?1 || '%' "
                                         "UNION SELECT * FROM scribels_table WHERE title LIKE '%' || ?1 || '%' "
                                         "ORDER BY visits DESC LIMIT 10";
// The same search in two shapes that use the search index and give the same list in the
// same order. SQLite orders a UNION with an ORDER BY by visits, most first, then by every
// other column in row order; the ten first of the union are therefore among the ten first
// of each table in that order, so each table hands over only its own ten and the union
// sorts at most forty rows instead of every match.
//  - By visits: each table's rows are walked from the most visited on, their titles tested
//    from the index, until its ten are found; quick whenever the text is common.
//  - From hits: the trigram index names the rows whose titles hold the text's trigrams and
//    only those are read; quick whenever the text is rare.
constexpr int kFewHits = 100;
constexpr const char* kCountHits = "SELECT count(*) FROM (SELECT 1 FROM library_search WHERE title LIKE '%' || ?1 || '%' LIMIT ?2)";

std::string searchStatementText(bool fromHits)
{
    std::string order = "visits DESC";
    for (const char* column : library::columnNames()) {
        if (std::string_view(column) != "visits")
            order += std::string(", ") + column;
    }
    std::string sql = fromHits ? "WITH hits(id) AS (SELECT rowid FROM library_search WHERE title LIKE '%' || ?1 || '%') " : "";
    for (LibraryTable table : library::kLibraryTables) {
        const std::string name = library::tableName(table);
        const std::string number = std::to_string(static_cast<int>(table));
        if (table != LibraryTable::Bookmarks)
            sql += " UNION ";
        sql += "SELECT * FROM (SELECT * FROM " + name;
        if (fromHits)
            sql.append(" WHERE rowid IN (SELECT (id - ")
                .append(number)
                .append(") / 4 FROM hits WHERE (id - ")
                .append(number)
                .append(") % 4 = 0) AND ");
        else
            sql += " INDEXED BY " + name + "_search_visits WHERE ";
        sql += "title LIKE '%' || ?1 || '%' ORDER BY " + order + " LIMIT 10)";
    }
    return sql + " ORDER BY visits DESC LIMIT 10";
}

// A launcher row's statements: the saved session (a bookmark titled kLastSessionTitle) has
// no icon, so it takes no place. "IS" keeps rows with a null type or title.
enum class RowQuery { Page, Count, PlaceOf };

std::string rowStatementText(LibraryTable table, RowQuery query)
{
    const std::string name = library::tableName(table);
    const std::string shown = std::string(" WHERE NOT (type IS '") + kTypeBookmark + "' AND title IS '" + kLastSessionTitle + "')";
    switch (query) {
    case RowQuery::Page:
        return "SELECT * FROM " + name + shown + " ORDER BY orderIndex LIMIT ?1 OFFSET ?2";
    case RowQuery::Count:
        return "SELECT COUNT(*) FROM " + name + shown;
    case RowQuery::PlaceOf:
        return "SELECT COUNT(*) FROM " + name + shown + " AND orderIndex < ?1";
    }
    return {};
}

constexpr const char* kUpdateScribel
    = "UPDATE scribels_table SET title=?,url1=?,url2=?,url3=?,dragbarPosY1=?, dragbarPosY2=?, dragbarPosY3=?,"
      "triViewActivated=?,date=?,scribelContent=?, scribelOriginX=?,scribelOriginY=?,scribelMaximized=? "
      "WHERE bookmarkId=?";

// The index can only narrow a search whose text holds three characters in a row that are
// not wildcards; for anything shorter it would read every row of its own.
bool indexCanNarrow(std::string_view text)
{
    int run = 0;
    for (unsigned char byte : text) {
        if (byte == '%' || byte == '_')
            run = 0;
        else if ((byte & 0xC0) != 0x80 && ++run >= 3)
            return true;
    }
    return false;
}

const TableStatements* statementsFor(std::string_view table)
{
    std::optional<LibraryTable> known = library::tableNamed(table);
    return known ? &kStatements[static_cast<int>(*known)] : nullptr;
}

// The store's statements log why one could not be prepared.
class Statement : public SQLiteStatement {
public:
    Statement(sqlite3* db, const char* sql) : SQLiteStatement(db, sql), m_open(db != nullptr)
    {
        if (!prepared())
            platform::log(std::string("Failed to prepare statement with error - ") + errorMessage());
    }

    const char* errorMessage() const { return m_open ? SQLiteStatement::errorMessage() : "library database is not open"; }

    void bindDate(int index, const std::optional<platform::Date>& date)
    {
        if (date)
            bind(index, std::string_view(library::formatLibraryDate(*date)));
        else
            bindNull(index);
    }

private:
    bool m_open;
};

std::string columnTextOr(const SQLiteStatement& row, int column, const char* fallback)
{
    std::optional<std::string> text = row.optionalText(column);
    return text ? std::move(*text) : std::string(fallback);
}

// The library's integer columns hold ints; a wider stored value keeps its low 32 bits.
int columnInt(const SQLiteStatement& row, int column)
{
    return static_cast<int>(row.integer(column));
}

LumoItem recordFromRow(const SQLiteStatement& row)
{
    LumoItem item;
    if (row.columnCount() < library::kLibraryColumnCount)
        return item;
    item.pk = columnInt(row, 0);
    item.title = columnTextOr(row, 1, "");
    item.url1 = columnTextOr(row, 2, "about:blank");
    item.parentId = columnInt(row, 3);
    item.isFolder = columnInt(row, 4);
    item.orderIndex = columnInt(row, 5);
    item.kUUID = row.optionalText(6);
    item.url2 = columnTextOr(row, 7, "about:blank");
    item.url3 = columnTextOr(row, 8, "about:blank");
    item.dragbarPosY1 = columnInt(row, 9);
    item.dragbarPosY2 = columnInt(row, 10);
    item.dragbarPosY3 = columnInt(row, 11);
    item.triViewActivated = columnInt(row, 12);
    item.GPSLocation = row.optionalText(13);
    if (std::optional<std::string> date = row.optionalText(14))
        item.date = library::parseLibraryDate(*date);
    item.tags = row.optionalText(15);
    item.likeit = columnInt(row, 16);
    // Column 17 (visits) is only ever sorted on, never read into a record.
    item.kType = row.optionalText(18);
    item.isEditable = columnInt(row, 19) != 0;
    item.offlineHTMLURL = columnTextOr(row, 20, "");
    item.language = row.optionalText(21);
    item.scribelContent = columnTextOr(row, 22, "");
    item.scribelOriginX = columnInt(row, 23);
    item.scribelOriginY = columnInt(row, 24);
    item.scribelMaximized = columnInt(row, 25);
    item.scribelIDLastSession = columnInt(row, 26);
    return item;
}

std::vector<LumoItem> readRecords(SQLiteStatement& statement)
{
    std::vector<LumoItem> records;
    while (statement.step() == SQLITE_ROW)
        records.push_back(recordFromRow(statement));
    return records;
}

// A kept statement in use: reset with its bindings cleared on every path when the use ends.
class KeptStatementUse {
public:
    explicit KeptStatementUse(SQLiteStatement& statement) : m_statement(statement) { }
    ~KeptStatementUse() { m_statement.reset(); }
    KeptStatementUse(const KeptStatementUse&) = delete;
    KeptStatementUse& operator=(const KeptStatementUse&) = delete;

    SQLiteStatement& operator*() const { return m_statement; }
    SQLiteStatement* operator->() const { return &m_statement; }

private:
    SQLiteStatement& m_statement;
};

// The last row a single-record query returns, or an empty record.
LumoItem readLastRecord(Statement& statement)
{
    LumoItem record;
    while (statement.step() == SQLITE_ROW)
        record = recordFromRow(statement);
    return record;
}

bool finishWrite(Statement& statement, const char* failureText)
{
    if (!statement.prepared())
        return false;
    if (statement.step() == SQLITE_DONE)
        return true;
    platform::log(std::string(failureText) + statement.errorMessage());
    return false;
}

bool logUnknownTable(std::string_view table, const char* failureText)
{
    platform::log(std::string(failureText) + "no such library table: " + std::string(table));
    return false;
}

constexpr const char* kAddFailure = "Failed to add bookmark with error - ";
constexpr const char* kDeleteFailure = "Failed to delete with error - ";

// Moves an unusable library file, with any journal SQLite left beside it, out of the
// way under a name that does not exist yet, so nothing of it is lost.
Result<std::string> setAside(const std::string& path)
{
    std::string aside = path + ".unusable";
    for (int n = 1; FileManager::fileExists(aside); ++n)
        aside = path + ".unusable-" + std::to_string(n);
    TRY(FileManager::moveItem(path, aside));
    // A journal left beside the old file must not be played back into the new one.
    for (const char* suffix : { "-journal", "-wal", "-shm" }) {
        if (FileManager::fileExists(path + suffix))
            (void)FileManager::moveItem(path + suffix, aside + suffix);
    }
    return aside;
}

}

DbManager::~DbManager()
{
    closeDb();
}

void DbManager::initDbFile(const std::string& fileName)
{
    Result<std::string> target = platform::Folders::guardedPath(platform::Folders::documents(), fileName);
    Result<std::string> source = platform::Folders::guardedPath(platform::Folders::resources(), fileName);
    if (!target || !source) {
        const Error& error = target ? source.error() : target.error();
        platform::log("Failed to copy db with error - " + error.localizedDescription());
        return;
    }
    if (FileManager::fileExists(*target))
        return;
    // An atomic write (temporary file, then rename) so an interrupted first run never
    // leaves a truncated library behind for the next start to open.
    Result<platform::Data> bytes = FileManager::readData(*source);
    Result<void> copied = bytes ? FileManager::writeData(*target, *bytes) : Result<void>(bytes.releaseError());
    if (!copied)
        platform::log("Failed to copy db with error - " + copied.error().localizedDescription());
}

void DbManager::initDb(const std::string& fileName)
{
    closeDb();
    m_searchIndexed = false;
    Result<std::string> path = platform::Folders::guardedPath(platform::Folders::documents(), fileName);
    if (!path) {
        platform::log("Failed to open db with error - " + path.error().localizedDescription());
        return;
    }
    if (!FileManager::fileExists(*path)) {
        rebuild(*path, "the file is missing", false);
        if (openFile(*path))
            prepareSearchIndex();
        return;
    }
    if (!openFile(*path))
        return;

    library::SchemaCheck check = library::checkSchema(m_database);
    switch (check.state) {
    case library::SchemaState::Usable:
        prepareSearchIndex();
        return;
    case library::SchemaState::MissingTables:
    case library::SchemaState::Empty: {
        // Adding what is missing keeps every row the file holds.
        platform::log("Library database " + fileName + " is unusable (" + check.reason + "); adding the missing tables from the schema");
        Result<void> added = m_database.transaction([&]() -> Result<void> {
            for (LibraryTable table : check.missing) {
                for (const std::string& sql : library::schemaStatements(table))
                    TRY(m_database.execute(sql));
            }
            return {};
        });
        if (added) {
            prepareSearchIndex();
            return;
        }
        platform::log("Failed to add the missing tables with error - " + added.error().localizedDescription());
        return;
    }
    case library::SchemaState::Unreadable:
        // Keep the connection: the file may well be sound once the lock is gone.
        platform::log("Failed to open db with error - " + check.reason);
        return;
    case library::SchemaState::Unusable:
        closeDb();
        rebuild(*path, check.reason, true);
        if (openFile(*path))
            prepareSearchIndex();
        return;
    }
}

void DbManager::prepareSearchIndex()
{
    m_searchIndexed = library::hasSearchIndex(m_database);
    if (m_searchIndexed)
        return;
    // A file from before the index, or one whose index was damaged: the index is made in
    // place from the rows the file holds, which stay as they are.
    if (Result<void> added = library::addSearchIndex(m_database); !added) {
        platform::log("Could not add the search index: " + added.error().localizedDescription());
        return;
    }
    m_searchIndexed = true;
}

bool DbManager::openFile(const std::string& path)
{
    // Never SQLITE_OPEN_CREATE: a library file only comes from the bundle or from the
    // schema, never as an empty file made by opening a wrong path. Whatever made it, it is
    // the person's alone (SQLite gives its journals the same permissions).
    ::chmod(path.c_str(), 0600);
    Result<SQLiteDatabase> opened = SQLiteDatabase::open(path);
    if (!opened) {
        platform::log("Failed to open db with error - " + opened.error().localizedDescription());
        return false;
    }
    m_database = std::move(*opened);
    // Room for a large library's search index and its visits indexes, so that searching
    // as the user types reads them from memory rather than from the file on every keystroke
    // (SQLite's default is 2 MB).
    (void)m_database.execute("PRAGMA cache_size=-32768");
    return true;
}

void DbManager::rebuild(const std::string& path, const std::string& reason, bool unusable)
{
    std::string message = "Library database " + path.substr(path.rfind('/') + 1) + " is unusable (" + reason + ")";
    if (unusable) {
        Result<std::string> aside = setAside(path);
        if (!aside) {
            platform::log(message + "; it could not be set aside: " + aside.error().localizedDescription());
            return;
        }
        message += "; kept as " + aside->substr(aside->rfind('/') + 1);
    }
    if (Result<void> written = library::writeLibraryFile(path, {}); !written) {
        platform::log(message + "; rebuilding it failed: " + written.error().localizedDescription());
        return;
    }
    platform::log(message + "; rebuilt it from the schema");
}

void DbManager::closeDb()
{
    if (!m_database.isOpen())
        return;
    if (m_transactionDepth > 0) {
        // An open transaction at close is abandoned, never half-committed.
        (void)m_database.execute("ROLLBACK");
        m_transactionDepth = 0;
    }
    for (auto& kept : m_searchStatements)
        kept.reset();
    m_database.close();
}

SQLiteStatement& DbManager::searchStatement(SearchShape shape)
{
    auto& kept = m_searchStatements[static_cast<std::size_t>(shape)];
    if (kept && kept->prepared())
        return *kept;
    static const std::string byVisits = searchStatementText(false);
    static const std::string fromHits = searchStatementText(true);
    const char* sql = kSearchAsYouType;
    switch (shape) {
    case SearchShape::Plain:
        break;
    case SearchShape::ByVisits:
        sql = byVisits.c_str();
        break;
    case SearchShape::FromHits:
        sql = fromHits.c_str();
        break;
    case SearchShape::CountHits:
        sql = kCountHits;
        break;
    }
    kept = std::make_unique<SQLiteStatement>(m_database.handle(), sql, SQLiteStatement::Lifetime::Kept);
    if (!kept->prepared())
        platform::log(std::string("Failed to prepare statement with error - ") + kept->errorMessage());
    return *kept;
}

std::vector<LumoItem> DbManager::getLumoRecords_filter(std::string_view table, std::string_view)
{
    const TableStatements* statements = statementsFor(table);
    if (!statements)
        return {};
    Statement statement(m_database.handle(), statements->selectAll);
    return readRecords(statement);
}

int DbManager::getLumoRecordsCount(std::string_view table)
{
    const TableStatements* statements = statementsFor(table);
    if (!statements)
        return 0;
    Statement statement(m_database.handle(), statements->count);
    int count = 0;
    while (statement.step() == SQLITE_ROW)
        count = columnInt(statement, 0);
    return count;
}

LumoItem DbManager::getLumoRecordAt_tableName(int orderIndex, std::string_view table)
{
    const TableStatements* statements = statementsFor(table);
    if (!statements)
        return {};
    Statement statement(m_database.handle(), statements->selectAt);
    statement.bind(1, orderIndex);
    return readLastRecord(statement);
}

LumoItem DbManager::getLumoRecordWithTitle_tableName(std::string_view title, std::string_view table)
{
    const TableStatements* statements = statementsFor(table);
    if (!statements)
        return {};
    Statement statement(m_database.handle(), statements->selectWithTitle);
    statement.bind(1, title);
    return readLastRecord(statement);
}

bool DbManager::lumoRecordIsEditable_orderIndex(std::string_view table, int orderIndex)
{
    const TableStatements* statements = statementsFor(table);
    if (!statements)
        return true;
    Statement statement(m_database.handle(), statements->selectAt);
    statement.bind(1, orderIndex);
    bool editable = true;
    while (statement.step() == SQLITE_ROW)
        editable = columnInt(statement, 19) != 0;
    return editable;
}

std::vector<LumoItem> DbManager::getRowRecords(std::string_view table, int offset, int limit)
{
    const std::optional<LibraryTable> known = library::tableNamed(table);
    if (!known)
        return {};
    Statement statement(m_database.handle(), rowStatementText(*known, RowQuery::Page).c_str());
    statement.bind(1, limit);
    statement.bind(2, offset);
    return readRecords(statement);
}

int DbManager::getRowRecordsCount(std::string_view table)
{
    const std::optional<LibraryTable> known = library::tableNamed(table);
    if (!known)
        return 0;
    Statement statement(m_database.handle(), rowStatementText(*known, RowQuery::Count).c_str());
    return statement.step() == SQLITE_ROW ? static_cast<int>(statement.integer(0)) : 0;
}

int DbManager::getRowPlaceOf(std::string_view table, int orderIndex)
{
    const std::optional<LibraryTable> known = library::tableNamed(table);
    if (!known)
        return 0;
    Statement statement(m_database.handle(), rowStatementText(*known, RowQuery::PlaceOf).c_str());
    statement.bind(1, orderIndex);
    return statement.step() == SQLITE_ROW ? static_cast<int>(statement.integer(0)) : 0;
}

std::vector<LumoItem> DbManager::getTopVisits()
{
    Statement statement(m_database.handle(), kTopVisits);
    return readRecords(statement);
}

std::vector<LumoItem> DbManager::getTabTopVisits()
{
    Statement statement(m_database.handle(), kTabTopVisits);
    return readRecords(statement);
}

std::vector<LumoItem> DbManager::getSearchAsYouTypeResults(std::string_view text)
{
    if (!m_database.isOpen()) {
        platform::log("Failed to prepare statement with error - library database is not open");
        return {};
    }
    SearchShape shape = SearchShape::Plain;
    if (m_searchIndexed) {
        shape = SearchShape::ByVisits;
        if (indexCanNarrow(text)) {
            KeptStatementUse count(searchStatement(SearchShape::CountHits));
            count->bind(1, text);
            count->bind(2, kFewHits);
            if (count->step() == SQLITE_ROW && count->integer(0) < kFewHits)
                shape = SearchShape::FromHits;
        }
    }
    KeptStatementUse statement(searchStatement(shape));
    statement->bind(1, text);
    std::vector<LumoItem> records = readRecords(*statement);
    // Search results are shown read-only and never name an open document.
    for (LumoItem& record : records) {
        record.isEditable = false;
        record.scribelIDLastSession = 0;
    }
    return records;
}

bool DbManager::saveRecordLumorandeDB_parent_tableName(const LumoItem& record, const LumoItem* parent, std::string_view table)
{
    const TableStatements* statements = statementsFor(table);
    if (!statements)
        return logUnknownTable(table, kAddFailure);
    Statement statement(m_database.handle(), statements->insert);
    if (!statement.prepared())
        return false;
    library::bindRecordColumns(statement, record, parent ? parent->pk : 0);
    return finishWrite(statement, kAddFailure);
}

bool DbManager::updateVisits_tableName(const LumoItem& record, std::string_view table)
{
    const TableStatements* statements = statementsFor(table);
    if (!statements)
        return logUnknownTable(table, kAddFailure);
    Statement statement(m_database.handle(), statements->countVisit);
    statement.bind(1, record.pk);
    return finishWrite(statement, kAddFailure);
}

bool DbManager::updateLumoRecord_tableName(const LumoItem& record, std::string_view table)
{
    const TableStatements* statements = statementsFor(table);
    if (!statements)
        return logUnknownTable(table, kAddFailure);
    Statement statement(m_database.handle(), statements->updateRecord);
    statement.bind(1, record.orderIndex);
    statement.bind(2, record.title);
    statement.bind(3, record.kUUID);
    statement.bind(4, record.pk);
    return finishWrite(statement, kAddFailure);
}

bool DbManager::updateScribelRecord(const LumoItem& record)
{
    Statement statement(m_database.handle(), kUpdateScribel);
    int i = 0;
    statement.bind(++i, record.title);
    statement.bind(++i, record.url1);
    statement.bind(++i, record.url2);
    statement.bind(++i, record.url3);
    statement.bind(++i, record.dragbarPosY1);
    statement.bind(++i, record.dragbarPosY2);
    statement.bind(++i, record.dragbarPosY3);
    statement.bind(++i, record.triViewActivated);
    statement.bindDate(++i, record.date);
    statement.bind(++i, record.scribelContent);
    statement.bind(++i, record.scribelOriginX);
    statement.bind(++i, record.scribelOriginY);
    statement.bind(++i, record.scribelMaximized);
    statement.bind(++i, record.pk);
    return finishWrite(statement, kAddFailure);
}

bool DbManager::deleteLumoRecord_tableName(const LumoItem& record, std::string_view table)
{
    const TableStatements* statements = statementsFor(table);
    if (!statements)
        return logUnknownTable(table, kDeleteFailure);
    Statement statement(m_database.handle(), statements->deleteRecord);
    statement.bind(1, record.pk);
    return finishWrite(statement, kDeleteFailure);
}

bool DbManager::deleteLumoRecordClosingGap_tableName(const LumoItem& record, std::string_view table)
{
    const TableStatements* statements = statementsFor(table);
    if (!statements)
        return logUnknownTable(table, kDeleteFailure);
    if (!beginTransaction())
        return false;
    // The rows after the stored position of this record move up first, while the
    // record's own row still tells where the gap will be.
    Statement closeGap(m_database.handle(), statements->closeGap);
    closeGap.bind(1, record.pk);
    bool done = finishWrite(closeGap, kDeleteFailure) && deleteLumoRecord_tableName(record, table);
    if (done && commitTransaction())
        return true;
    rollbackTransaction();
    return false;
}

bool DbManager::beginTransaction()
{
    Statement statement(m_database.handle(), "SAVEPOINT library");
    if (!finishWrite(statement, "Failed to begin a transaction with error - "))
        return false;
    ++m_transactionDepth;
    return true;
}

bool DbManager::commitTransaction()
{
    if (m_transactionDepth == 0)
        return false;
    Statement statement(m_database.handle(), "RELEASE library");
    if (!finishWrite(statement, "Failed to commit a transaction with error - "))
        return false;
    --m_transactionDepth;
    return true;
}

bool DbManager::rollbackTransaction()
{
    if (m_transactionDepth == 0)
        return false;
    Statement rollback(m_database.handle(), "ROLLBACK TO library");
    bool undone = finishWrite(rollback, "Failed to roll back a transaction with error - ");
    Statement release(m_database.handle(), "RELEASE library");
    bool released = finishWrite(release, "Failed to roll back a transaction with error - ");
    if (released)
        --m_transactionDepth;
    return undone && released;
}

int DbManager::getLumoRecordsIndex_of(const std::vector<LumoItem>& list, const LumoItem& record)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].pk == record.pk)
            return static_cast<int>(i) + 1;
    }
    return static_cast<int>(list.size());
}

int DbManager::reIndex(std::string_view table)
{
    std::optional<LibraryTable> known = library::tableNamed(table);
    if (known && *known == LibraryTable::Scribels) {
        // The document table never had a working renumbering trigger: this text does
        // not prepare, and the failure is logged like any other.
        Statement statement(m_database.handle(), "CREATE TRIGGER reindex AFTER DELETE ON myTable FOR EACH ROW");
        return 0;
    }
    return getLumoRecordsCount(table);
}

bool DbManager::addHistoryItem(const LumoItem& record)
{
    if (!record.url1)
        return false;
    Statement statement(m_database.handle(), "INSERT INTO history (title, url, date) VALUES (?,?,?)");
    statement.bind(1, record.title);
    statement.bind(2, record.url1);
    if (record.date)
        statement.bind(3, std::string_view(library::formatLibraryDay(*record.date)));
    return finishWrite(statement, kAddFailure);
}

bool DbManager::isKeywordExists(std::string_view keyword)
{
    Statement statement(m_database.handle(), "SELECT * FROM keywords WHERE keyword=?");
    statement.bind(1, keyword);
    return statement.step() == SQLITE_ROW;
}

void DbManager::clearKeywords()
{
    Statement statement(m_database.handle(), "DELETE FROM keywords");
    finishWrite(statement, "Failed to add keyword with error - ");
}

void DbManager::clearHistory()
{
    Statement statement(m_database.handle(), "DELETE FROM history");
    finishWrite(statement, "Failed to add keyword with error - ");
}

std::vector<LumoItem> DbManager::getLumoRecordsAtDirectory(int parentKey)
{
    std::vector<LumoItem> records;
    for (const char* sql : { "SELECT * FROM scribels WHERE parentId=? AND isFolder=1 ORDER BY orderIndex",
             "SELECT * FROM scribels WHERE parentId=? AND isFolder=0 ORDER BY title" }) {
        Statement statement(m_database.handle(), sql);
        statement.bind(1, parentKey);
        for (LumoItem& record : readRecords(statement))
            records.push_back(std::move(record));
    }
    return records;
}

bool DbManager::addScribelFolder_parent(const LumoItem& record, const LumoItem* parent)
{
    Statement statement(m_database.handle(),
        "INSERT INTO scribels (title, url, parentId, isFolder, orderIndex) "
        "VALUES (?,?,?,1,(SELECT Max(orderIndex)+1 FROM scribels))");
    statement.bind(1, record.title);
    statement.bind(2, record.url1);
    statement.bind(3, parent ? parent->pk : 0);
    return finishWrite(statement, kAddFailure);
}
