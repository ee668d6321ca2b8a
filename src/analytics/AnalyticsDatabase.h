#pragma once

// AnalyticsDatabase: the local queue of analytics records, one SQLite file in the caches
// folder (".analytics/analytics.sqlite"). Records wait in `events` until an upload stages
// them under a row of `upload_headers`; `analytics_info` holds the installation's counters,
// the opt-out flag, the rows a continued session withdraws, and the installation
// identifier.
//
// Every statement is fixed text with bound parameters and runs under `_dbLock`; every
// change of more than one row runs inside a named savepoint, which holds
// `_transactionLock` from its beginning to its release or rollback. Callers end each
// savepoint they begin with exactly one release or rollback, also when beginning failed.
// One thread at a time uses the queue: the main thread, or the analytics session's start
// thread while the main thread waits for it.

#include "utilities/SQLiteDatabase.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

class AnalyticsDatabase {
public:
    static AnalyticsDatabase& sharedAnalyticsDatabase();
    // Closes the shared queue; the next use opens the file again (tests).
    static void resetSharedAnalyticsDatabase();

    static std::string analyticsDirectoryPath();
    static std::string analyticsDatabasePath();

    AnalyticsDatabase();
    ~AnalyticsDatabase();
    AnalyticsDatabase(const AnalyticsDatabase&) = delete;
    AnalyticsDatabase& operator=(const AnalyticsDatabase&) = delete;

    // Whether the file could be opened; when not, every operation reports failure.
    bool isOpen() const { return m_database.isOpen(); }

    // The bytes the queued rows take up in the file. Pages freed by deleted rows do not
    // count, so the queue's limit is reached again only by new rows after an upload.
    std::uint32_t databaseSize();
    // The file's creation time, seconds since 1970.
    double createdTimestamp();

    int schemaVersion();
    std::string installId();
    bool isOptedOut();
    bool setOptedOut(bool optedOut);
    bool setLastsessionStartTimestamp(double secondsSince1970);
    double lastSessionStartTimestamp();
    bool incrementLastSessionNumber(int& number);
    bool incrementLastUploadNumber(int& number);

    bool addEventWithBlobString(std::string_view blob);
    // These two also remember the new row, so that a continued session can withdraw it.
    bool addCloseEventWithBlobString(std::string_view blob);
    bool addFlowEventWithBlobString(std::string_view blob);
    bool removeLastCloseAndFlowEvents();

    int unstagedEventCount();
    bool addHeaderWithSequenceNumber_blobString_rowId(int sequenceNumber, std::string_view blob, std::int64_t* rowId);
    bool stageEventsForUpload(std::int64_t headerRowId);
    // Every header followed by the rows staged under it, by ascending upload number; rows
    // not staged yet come first.
    std::string uploadBlobString();
    // Removes every staged row and every header; rows not staged stay.
    bool deleteUploadData();

    // Savepoints. Names are fixed identifiers of this class and the session.
    bool beginTransaction(std::string_view name);
    bool releaseTransaction(std::string_view name);
    bool rollbackTransaction(std::string_view name);

    static std::string getRandomUUID();

private:
    void open();
    bool openFile();
    void createSchemaIfNeeded();
    bool execute(std::string_view sql);
    bool addRememberedEvent(std::string_view savepoint, std::string_view blob, const char* rememberSQL);
    bool incrementCounter(std::string_view savepoint, const char* updateSQL, const char* selectSQL, int& number);

    SQLiteDatabase m_database;
    std::recursive_mutex m_dbLock;
    std::recursive_mutex m_transactionLock;
};
