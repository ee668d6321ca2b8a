/*
 * Wraps one prepared statement: the constructor prepares it, the bind calls fill its parameters,
 * step() or run() executes it, the column readers read the current row and reset() readies it for
 * reuse. A statement that could not be prepared stays null, so binds return false and steps return
 * SQLITE_MISUSE instead of reaching SQLite.
 */
#include "utilities/SQLiteStatement.h"

#include <sqlite3.h>

SQLiteStatement::SQLiteStatement(sqlite3* db, std::string_view sql, Lifetime lifetime) : m_db(db)
{
    const unsigned flags = lifetime == Lifetime::Kept ? SQLITE_PREPARE_PERSISTENT : 0;
    // The explicit byte count lets sql be a view that is not NUL-terminated. With a null db
    // nothing is prepared, and the statement stays null.
    if (db && sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &m_statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
}

SQLiteStatement::~SQLiteStatement()
{
    sqlite3_finalize(m_statement);
}

const char* SQLiteStatement::errorMessage() const
{
    return m_db ? sqlite3_errmsg(m_db) : "database is not open";
}

bool SQLiteStatement::bind(int index, int value)
{
    return m_statement && sqlite3_bind_int(m_statement, index, value) == SQLITE_OK;
}

bool SQLiteStatement::bind(int index, std::int64_t value)
{
    return m_statement && sqlite3_bind_int64(m_statement, index, value) == SQLITE_OK;
}

bool SQLiteStatement::bind(int index, double value)
{
    return m_statement && sqlite3_bind_double(m_statement, index, value) == SQLITE_OK;
}

bool SQLiteStatement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the viewed text may go away right after
    // this call.
    return m_statement && sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool SQLiteStatement::bind(int index, const std::optional<std::string>& text)
{
    return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

bool SQLiteStatement::bindNull(int index)
{
    return m_statement && sqlite3_bind_null(m_statement, index) == SQLITE_OK;
}

int SQLiteStatement::step()
{
    return m_statement ? sqlite3_step(m_statement) : SQLITE_MISUSE;
}

bool SQLiteStatement::run()
{
    // A step that yields a row returns SQLITE_ROW, so run() reports false for a query that has
    // rows.
    return step() == SQLITE_DONE;
}

void SQLiteStatement::reset()
{
    if (!m_statement)
        return;
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

int SQLiteStatement::columnCount() const
{
    return m_statement ? sqlite3_column_count(m_statement) : 0;
}

std::int64_t SQLiteStatement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double SQLiteStatement::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

bool SQLiteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::string SQLiteStatement::text(int column) const
{
    // The text is fetched before its byte count, so the count describes that same text; a NULL
    // column gives an empty string.
    auto* bytes = sqlite3_column_text(m_statement, column);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)))
                 : std::string();
}

std::optional<std::string> SQLiteStatement::optionalText(int column) const
{
    // Checked first because text() gives the same empty string for NULL and for empty text.
    if (isNull(column))
        return std::nullopt;
    return text(column);
}
