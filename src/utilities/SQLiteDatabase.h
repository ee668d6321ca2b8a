#pragma once

// SQLiteDatabase: one connection to a database file, closed when it goes out of scope, and
// the all-or-nothing units of work on it. Statements on it are SQLiteStatements made from
// handle(). Errors carry SQLite's message and its extended result code.

#include "platform/foundation/Result.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct sqlite3;

class SQLiteDatabase {
public:
    // Not open: every statement on it fails.
    SQLiteDatabase() = default;
    ~SQLiteDatabase();
    SQLiteDatabase(SQLiteDatabase&& other) noexcept;
    SQLiteDatabase& operator=(SQLiteDatabase&& other) noexcept;
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    // A missing file is an error unless the mode creates it.
    enum class Mode { ReadOnly, ReadWrite, ReadWriteCreate };
    // Opens the file with extended result codes on.
    static platform::Result<SQLiteDatabase> open(const std::string& path, Mode mode = Mode::ReadWrite);

    bool isOpen() const { return m_db != nullptr; }
    sqlite3* handle() const { return m_db; }
    // Closes now; statements still open on it keep it alive until they finish.
    void close();

    // The connection's last error as an Error, `what` first.
    platform::Error error(const std::string& what) const;
    // The last error's extended result code and SQLite's words for it.
    int errorCode() const;
    const char* errorMessage() const;
    // How long a statement waits for another connection's lock before it fails busy.
    void setBusyTimeout(int milliseconds);
    // The row id of the last row this connection inserted.
    std::int64_t lastInsertRowId() const;
    // Runs one or more statements that return no rows.
    platform::Result<void> execute(std::string_view sql);
    // Runs `work` as one unit: everything it wrote stays only when it succeeds, otherwise
    // all of it is undone. Units nest (each is a savepoint inside the one around it).
    platform::Result<void> transaction(const std::function<platform::Result<void>()>& work);

private:
    explicit SQLiteDatabase(sqlite3* db) : m_db(db) { }

    sqlite3* m_db { nullptr };
};
