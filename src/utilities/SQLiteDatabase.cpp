/*
 * Owns one SQLite connection and runs statements and savepoint units of work on it. Only open()
 * gives a connected instance; the moves hand the handle over and leave the source empty, so only
 * one object closes it. Failures become Errors carrying SQLite's message and extended result code.
 */
#include "utilities/SQLiteDatabase.h"

#include <sqlite3.h>

#include <string>
#include <utility>

using platform::Error;
using platform::Result;

SQLiteDatabase::~SQLiteDatabase()
{
    close();
}

SQLiteDatabase::SQLiteDatabase(SQLiteDatabase&& other) noexcept : m_db(std::exchange(other.m_db, nullptr))
{
}

SQLiteDatabase& SQLiteDatabase::operator=(SQLiteDatabase&& other) noexcept
{
    if (this != &other) {
        // The handle held so far is closed before the other's is taken; the self check keeps a
        // self-move from closing the handle it would keep.
        close();
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

Result<SQLiteDatabase> SQLiteDatabase::open(const std::string& path, Mode mode)
{
    int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (mode == Mode::ReadWriteCreate)
        flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    int status = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (status != SQLITE_OK) {
        // A failed open can still leave a handle with a more specific message; without one, the
        // generic text for the status code is used. Closing releases that handle.
        Error failed = Error::withDescription("open " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(status)), status);
        sqlite3_close(db);
        return failed;
    }
    sqlite3_extended_result_codes(db, 1);
    return SQLiteDatabase(db);
}

void SQLiteDatabase::close()
{
    if (m_db)
        sqlite3_close_v2(std::exchange(m_db, nullptr));
}

Error SQLiteDatabase::error(const std::string& what) const
{
    return Error::withDescription(what + ": " + errorMessage(), errorCode());
}

int SQLiteDatabase::errorCode() const
{
    return m_db ? sqlite3_extended_errcode(m_db) : SQLITE_MISUSE;
}

const char* SQLiteDatabase::errorMessage() const
{
    return m_db ? sqlite3_errmsg(m_db) : "database is not open";
}

void SQLiteDatabase::setBusyTimeout(int milliseconds)
{
    if (m_db)
        sqlite3_busy_timeout(m_db, milliseconds);
}

std::int64_t SQLiteDatabase::lastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

Result<void> SQLiteDatabase::execute(std::string_view sql)
{
    const std::string text(sql);
    if (!m_db || sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return error(text.substr(0, text.find('(')));
    return {};
}

Result<void> SQLiteDatabase::transaction(const std::function<Result<void>()>& work)
{
    TRY(execute("SAVEPOINT unit_of_work"));
    Result<void> done = work();
    if (done) {
        if (Result<void> released = execute("RELEASE unit_of_work"); released)
            return {};
        else
            done = released.releaseError();
    }
    (void)execute("ROLLBACK TO unit_of_work");
    (void)execute("RELEASE unit_of_work");
    return done;
}
