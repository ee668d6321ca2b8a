#pragma once

// SQLiteStatement: one prepared statement, finalized when it goes out of scope, on every
// path. Text is bound as UTF-8 and copied by SQLite. A statement that failed to prepare
// (or whose connection is not open) binds nothing and its step fails with SQLITE_MISUSE.
// A kept statement is prepared once for many uses; reset() readies it for the next.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class SQLiteStatement {
public:
    enum class Lifetime { OneUse, Kept };
    SQLiteStatement(sqlite3* db, std::string_view sql, Lifetime lifetime = Lifetime::OneUse);
    ~SQLiteStatement();
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;

    bool prepared() const { return m_statement != nullptr; }
    sqlite3_stmt* handle() const { return m_statement; }
    // The connection's last error, or why there is none to ask.
    const char* errorMessage() const;

    // Each reports whether the value was bound.
    bool bind(int index, int value);
    bool bind(int index, std::int64_t value);
    bool bind(int index, double value);
    bool bind(int index, std::string_view text);
    bool bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    bool bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    // Null when there is no text.
    bool bind(int index, const std::optional<std::string>& text);
    bool bindNull(int index);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // One step that must finish the statement.
    bool run();
    // No row in progress and no value bound, so that a kept statement holds no read
    // transaction and no text between uses.
    void reset();

    // Columns of the current row; 0 when the statement failed to prepare.
    int columnCount() const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    bool isNull(int column) const;
    std::string text(int column) const;
    // Nothing when the column is NULL.
    std::optional<std::string> optionalText(int column) const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement { nullptr };
};
