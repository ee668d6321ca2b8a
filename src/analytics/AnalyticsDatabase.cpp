/*
 * Keeps the analytics queue in one SQLite file. A single process-wide instance opens on first use,
 * moves the queue out of the old documents folder if one is there, creates the file readable by
 * its owner alone and gives it the version-2 schema. Single reads and writes take the database
 * lock around one fixed statement. Changes of several steps (incrementCounter, addRememberedEvent,
 * deleteUploadData) run inside a named savepoint that holds the transaction lock throughout. Both
 * locks are recursive and the transaction lock is taken first, so helpers such as execute can lock
 * again from inside a caller. An upload runs in this order: add a header, stage the unstaged
 * events under it, read the joined text, then delete the staged data.
 */
#include "analytics/AnalyticsDatabase.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/UUID.h"
#include "utilities/SQLiteStatement.h"
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

using namespace platform;

namespace {

constexpr const char* kFolderName = ".analytics";
constexpr const char* kFileBaseName = "analytics";
// How long SQLite keeps retrying a locked file before a statement fails as busy, in milliseconds.
constexpr int kBusyTimeoutMs = 30;
// Version written into a fresh file's info row; createSchemaIfNeeded raises any lower version to
// it.
constexpr int kCurrentSchemaVersion = 2;

// sequence_number is an INTEGER PRIMARY KEY and therefore a header's row id. events.upload_header
// is NULL until an event is staged, and then holds that id.
constexpr const char* kCreateSchema[] = {
    "CREATE TABLE upload_headers (sequence_number INTEGER PRIMARY KEY, blob_string TEXT)",
    "CREATE TABLE events (event_id INTEGER PRIMARY KEY AUTOINCREMENT, upload_header INTEGER, blob_string TEXT NOT NULL)",
    "CREATE TABLE analytics_info (schema_version INTEGER PRIMARY KEY, last_upload_number INTEGER, last_session_number INTEGER, "
    "opt_out BOOLEAN, last_close_event INTEGER, last_flow_event INTEGER, last_session_start REAL, install_id CHAR(40), "
    "custom_d0 CHAR(64), custom_d1 CHAR(64), custom_d2 CHAR(64), custom_d3 CHAR(64) )",
};
// The literal 2 must equal kCurrentSchemaVersion. If it were lower, the upgrade would run on a
// fresh file and fail when it adds columns that already exist. The parameter takes the new install
// identifier.
constexpr const char* kInsertFirstInfoRow
    = "INSERT INTO analytics_info (schema_version, last_upload_number, last_session_number, opt_out, install_id) VALUES (2, 0, 0, 0, ?)";
// Brings a version-1 file, which lacks these columns, to version 2. The statements run inside one
// BEGIN/COMMIT, so a failed ALTER leaves the file unchanged.
constexpr const char* kUpgradeToVersion2[] = {
    "ALTER TABLE analytics_info ADD install_id CHAR(40)",
    "ALTER TABLE analytics_info ADD custom_d0 CHAR(64)",
    "ALTER TABLE analytics_info ADD custom_d1 CHAR(64)",
    "ALTER TABLE analytics_info ADD custom_d2 CHAR(64)",
    "ALTER TABLE analytics_info ADD custom_d3 CHAR(64)",
};
// Has no WHERE clause, so it applies to every info row; createSchemaIfNeeded only ever inserts
// one.
constexpr const char* kSetInstallIdAndVersion = "UPDATE analytics_info set install_id = ?, schema_version = 2 ";

// Interleaves headers and events by sequence number, and the third column (0 for a header, 1 for
// an event) puts each header before its own events. Unstaged events have a NULL seq, which SQLite
// sorts before every number. Example: header 5 with events A and B, header 6 with event C, and an
// unstaged event X come out as X, 5, A, B, 6, C.
constexpr const char* kUploadTextQuery
    = "SELECT * FROM (    SELECT h.blob_string AS 'blob', h.sequence_number as 'seq', 0 FROM upload_headers h   UNION ALL    "
      "SELECT e.blob_string AS 'blob', e.upload_header as 'seq', 1 FROM events e) ORDER BY 2, 3";

using Statement = SQLiteStatement;

// Savepoint names go into the statement text, so only plain identifiers pass.
bool isSavepointName(std::string_view name)
{
    // Example: "add_close_event" passes, while "Add", "a1" and the empty name fail.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// The one process-wide instance. It is empty until first use and again after
// resetSharedAnalyticsDatabase.
std::unique_ptr<AnalyticsDatabase>& sharedSlot()
{
    static std::unique_ptr<AnalyticsDatabase> database;
    return database;
}

// Guards only reads and writes of the slot and is never held while the queue opens.
std::mutex& sharedLock()
{
    static std::mutex lock;
    return lock;
}

// Makes first openings run one at a time, so two threads cannot both construct a queue.
std::mutex& openingLock()
{
    static std::mutex lock;
    return lock;
}

}

AnalyticsDatabase& AnalyticsDatabase::sharedAnalyticsDatabase()
{
    {
        // Fast path once the queue exists.
        std::lock_guard guard(sharedLock());
        if (auto& slot = sharedSlot())
            return *slot;
    }
    // The queue opens without the slot's lock held: opening takes the transaction lock, and
    // code inside a transaction asks for the shared queue, so holding it would take the two
    // in both orders. Openers wait for one another instead.
    std::lock_guard opening(openingLock());
    {
        // Checked again, because another thread may have opened the queue while this one waited
        // for the opening lock.
        std::lock_guard guard(sharedLock());
        if (auto& slot = sharedSlot())
            return *slot;
    }
    // Constructed with the slot lock released; the constructor opens the file and may create the
    // schema.
    auto database = std::make_unique<AnalyticsDatabase>();
    std::lock_guard guard(sharedLock());
    auto& slot = sharedSlot();
    slot = std::move(database);
    return *slot;
}

void AnalyticsDatabase::resetSharedAnalyticsDatabase()
{
    std::lock_guard guard(sharedLock());
    // Destroys the instance at once, so a reference returned by an earlier sharedAnalyticsDatabase
    // call must not be used after this.
    sharedSlot().reset();
}

std::string AnalyticsDatabase::analyticsDirectoryPath()
{
    return path::appendingPathComponent(Folders::caches(), kFolderName);
}

std::string AnalyticsDatabase::analyticsDatabasePath()
{
    return path::appendingPathComponent(analyticsDirectoryPath(), format("%@.sqlite", kFileBaseName));
}

std::string AnalyticsDatabase::getRandomUUID()
{
    return makeUUIDString();
}

AnalyticsDatabase::AnalyticsDatabase()
{
    // A failure to open leaves m_database closed instead of throwing; isOpen reports it.
    open();
}

AnalyticsDatabase::~AnalyticsDatabase()
{
    std::lock_guard guard(m_dbLock);
    // Closing under the database lock waits for any statement that still holds the lock.
    m_database.close();
}

void AnalyticsDatabase::open()
{
    // Older installations kept the queue in the documents folder, which is backed up and
    // shown to the user; it belongs with the caches.
    std::string oldFolder = path::appendingPathComponent(Folders::documents(), kFolderName);
    std::string folder = analyticsDirectoryPath();
    // If the move fails, the old folder is deleted, which drops its queued records, and a fresh
    // file is made below.
    if (FileManager::isDirectory(oldFolder)) {
        (void)FileManager::createDirectory(Folders::caches(), Intermediates::Create);
        if (!FileManager::moveItem(oldFolder, folder).ok())
            (void)FileManager::removeItem(oldFolder);
    }
    // The chmod below restricts the folder to its owner even when it already existed with wider
    // permissions.
    if (!FileManager::isDirectory(folder))
        (void)FileManager::createDirectory(folder, Intermediates::Create);
    ::chmod(folder.c_str(), 0700);

    {
        std::lock_guard guard(m_dbLock);
        // A file that cannot be opened, or is not a database, is deleted and created once more. If
        // that second try also fails, open returns without creating the schema.
        if (!openFile()) {
            (void)FileManager::removeItem(analyticsDatabasePath());
            if (!openFile())
                return;
        }
        m_database.setBusyTimeout(kBusyTimeoutMs);
    }
    // The schema is made under the transaction lock, which is always taken before the
    // database lock; holding the database lock here would take them the other way round.
    createSchemaIfNeeded();
}

bool AnalyticsDatabase::openFile()
{
    // Made (or kept) readable by the person alone before SQLite opens it.
    const std::string file = analyticsDatabasePath();
    // O_CREAT with 0600 sets the mode only on a new file, and fchmod narrows an existing one too.
    // A failure here is ignored, and SQLite then opens the file itself.
    if (int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    Result<SQLiteDatabase> opened = SQLiteDatabase::open(file, SQLiteDatabase::Mode::ReadWriteCreate);
    if (!opened)
        return false;
    // SQLite opens any file lazily; reading the header is what finds a file that is not a
    // database (or is damaged), which counts as a file that cannot be opened.
    {
        // The block destroys the probe statement before the connection moves into m_database.
        Statement probe(opened->handle(), "PRAGMA schema_version");
        int probed = probe.step();
        if (probed != SQLITE_ROW && probed != SQLITE_DONE)
            return false;
    }
    // Only a file that passed the probe becomes m_database.
    m_database = std::move(opened).value();
    return true;
}

void AnalyticsDatabase::createSchemaIfNeeded()
{
    // Takes the transaction lock first, then the database lock, the same order as
    // beginTransaction. Both are recursive, so execute and schemaVersion lock the database again
    // without blocking.
    std::lock_guard transaction(m_transactionLock);
    std::lock_guard guard(m_dbLock);
    // 0 means schemaVersion got no row. The tables and the first info row are made in one
    // transaction, so a failure leaves no half-built schema.
    if (schemaVersion() == 0) {
        bool ok = execute("BEGIN");
        for (const char* sql : kCreateSchema)
            ok = ok && execute(sql);
        if (ok) {
            Statement insert(m_database.handle(), kInsertFirstInfoRow);
            // The insert writes version 2, so a new file skips the upgrade below.
            ok = insert.bind(1, getRandomUUID()) && insert.run();
        }
        (void)execute(ok ? "COMMIT" : "ROLLBACK");
    }
    // Reached by a version-1 file. The new install id is set in the same transaction as the added
    // columns.
    if (schemaVersion() < kCurrentSchemaVersion) {
        bool ok = execute("BEGIN");
        for (const char* sql : kUpgradeToVersion2)
            ok = ok && execute(sql);
        if (ok) {
            Statement update(m_database.handle(), kSetInstallIdAndVersion);
            ok = update.bind(1, getRandomUUID()) && update.run();
        }
        (void)execute(ok ? "COMMIT" : "ROLLBACK");
    }
}

// Takes a single step, which suits statements that return no rows; a SELECT counts as success once
// its first row is ready. Callers that already hold m_dbLock can use it because the lock is
// recursive.
bool AnalyticsDatabase::execute(std::string_view sql)
{
    std::lock_guard guard(m_dbLock);
    Statement statement(m_database.handle(), sql);
    int status = statement.step();
    return status == SQLITE_DONE || status == SQLITE_ROW;
}

std::uint32_t AnalyticsDatabase::databaseSize()
{
    std::lock_guard guard(m_dbLock);
    auto pragma = [&](const char* sql) -> std::optional<std::int64_t> {
        Statement statement(m_database.handle(), sql);
        if (statement.step() != SQLITE_ROW)
            return std::nullopt;
        return statement.integer(0);
    };
    auto pages = pragma("PRAGMA page_count");
    auto freePages = pragma("PRAGMA freelist_count");
    auto pageSize = pragma("PRAGMA page_size");
    std::uint64_t bytes = 0;
    if (pages && freePages && pageSize) {
        bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(0, *pages - *freePages))
            * static_cast<std::uint64_t>(std::max<std::int64_t>(0, *pageSize));
    } else if (auto size = FileManager::fileSize(analyticsDatabasePath()); size.ok()) {
        bytes = size.value();
    }
    // Clamped, so a file of 4 GiB or more reports the largest uint32 value instead of a wrapped
    // one.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, std::numeric_limits<std::uint32_t>::max()));
}

double AnalyticsDatabase::createdTimestamp()
{
    std::string file = analyticsDatabasePath();
    struct statx info { };
    // Returns 0 when statx fails for the path.
    if (::statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) == 0) {
        // Not every file system records a birth time; the last change is the nearest.
        const auto& time = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
        // Example: 100 seconds and 250000000 nanoseconds give 100.25.
        return static_cast<double>(time.tv_sec) + time.tv_nsec / 1e9;
    }
    return 0;
}

int AnalyticsDatabase::schemaVersion()
{
    std::lock_guard guard(m_dbLock);
    // MAX yields a single row however many info rows exist.
    Statement statement(m_database.handle(), "SELECT MAX(schema_version) FROM analytics_info");
    if (statement.step() != SQLITE_ROW)
        return 0;
    return static_cast<int>(statement.integer(0));
}

std::string AnalyticsDatabase::installId()
{
    std::lock_guard guard(m_dbLock);
    // Reads the first row SQLite returns; no row gives an empty string.
    Statement statement(m_database.handle(), "SELECT install_id FROM analytics_info");
    if (statement.step() != SQLITE_ROW)
        return {};
    return statement.text(0);
}

bool AnalyticsDatabase::isOptedOut()
{
    std::lock_guard guard(m_dbLock);
    Statement statement(m_database.handle(), "SELECT opt_out FROM analytics_info");
    // Any stored value other than 1, and a missing row, count as not opted out.
    return statement.step() == SQLITE_ROW && statement.integer(0) == 1;
}

bool AnalyticsDatabase::setOptedOut(bool optedOut)
{
    std::lock_guard guard(m_dbLock);
    Statement statement(m_database.handle(), "UPDATE analytics_info SET opt_out = ?");
    // Stored as 0 or 1, matching the test in isOptedOut.
    return statement.bind(1, std::int64_t(optedOut ? 1 : 0)) && statement.run();
}

bool AnalyticsDatabase::setLastsessionStartTimestamp(double secondsSince1970)
{
    std::lock_guard guard(m_dbLock);
    Statement statement(m_database.handle(), "UPDATE analytics_info SET last_session_start = ?");
    return statement.bind(1, secondsSince1970) && statement.run();
}

double AnalyticsDatabase::lastSessionStartTimestamp()
{
    std::lock_guard guard(m_dbLock);
    Statement statement(m_database.handle(), "SELECT last_session_start FROM analytics_info");
    if (statement.step() != SQLITE_ROW)
        return 0;
    return statement.real(0);
}

bool AnalyticsDatabase::incrementCounter(std::string_view savepoint, const char* updateSQL, const char* selectSQL, int& number)
{
    // The rollback below runs even when beginning failed, which is what releases the transaction
    // lock that beginTransaction took.
    bool ok = beginTransaction(savepoint);
    {
        std::lock_guard guard(m_dbLock);
        // The update and the read share one savepoint under both locks, so the number returned is
        // the one this call wrote. On any failure, number keeps its old value and the counter
        // change is rolled back.
        ok = ok && execute(updateSQL);
        if (ok) {
            Statement select(m_database.handle(), selectSQL);
            ok = select.step() == SQLITE_ROW;
            if (ok)
                number = static_cast<int>(select.integer(0));
        }
    }
    if (ok)
        return releaseTransaction(savepoint);
    (void)rollbackTransaction(savepoint);
    return false;
}

bool AnalyticsDatabase::incrementLastSessionNumber(int& number)
{
    // Example: a stored last_session_number of 4 becomes 5, and number is set to 5.
    return incrementCounter("increment_session_number", "UPDATE analytics_info SET last_session_number = (last_session_number + 1)",
        "SELECT last_session_number FROM analytics_info", number);
}

bool AnalyticsDatabase::incrementLastUploadNumber(int& number)
{
    return incrementCounter("increment_upload_number", "UPDATE analytics_info SET last_upload_number = (last_upload_number + 1)",
        "SELECT last_upload_number FROM analytics_info", number);
}

bool AnalyticsDatabase::addEventWithBlobString(std::string_view blob)
{
    // New rows start with upload_header NULL and stay unstaged until stageEventsForUpload claims
    // them.
    std::lock_guard guard(m_dbLock);
    Statement statement(m_database.handle(), "INSERT INTO events (blob_string) VALUES (?)");
    return statement.bind(1, blob) && statement.run();
}

bool AnalyticsDatabase::addRememberedEvent(std::string_view savepoint, std::string_view blob, const char* rememberSQL)
{
    // The insert and the remembered id share one savepoint, so the remembered id never points at a
    // rolled-back row.
    bool ok = beginTransaction(savepoint);
    {
        std::lock_guard guard(m_dbLock);
        ok = ok && addEventWithBlobString(blob);
        if (ok) {
            Statement remember(m_database.handle(), rememberSQL);
            // Read while m_dbLock is still held from the insert, so no other insert on this
            // connection can change the last row id in between.
            ok = remember.bind(1, m_database.lastInsertRowId()) && remember.run();
        }
    }
    if (ok)
        return releaseTransaction(savepoint);
    (void)rollbackTransaction(savepoint);
    return false;
}

bool AnalyticsDatabase::addCloseEventWithBlobString(std::string_view blob)
{
    // event_id is the table's INTEGER PRIMARY KEY and so equals its rowid; the subquery selects
    // the row just inserted.
    return addRememberedEvent(
        "add_close_event", blob, "UPDATE analytics_info SET last_close_event = (SELECT event_id FROM events WHERE rowid = ?)");
}

bool AnalyticsDatabase::addFlowEventWithBlobString(std::string_view blob)
{
    return addRememberedEvent(
        "add_flow_event", blob, "UPDATE analytics_info SET last_flow_event = (SELECT event_id FROM events WHERE rowid = ?)");
}

bool AnalyticsDatabase::removeLastCloseAndFlowEvents()
{
    // Deletes at most the two remembered rows, in one statement, so no savepoint is needed. The
    // ids stored in analytics_info are left as they are.
    return execute("DELETE FROM events WHERE event_id = (SELECT last_close_event FROM analytics_info) OR event_id = (SELECT "
                   "last_flow_event FROM analytics_info)");
}

int AnalyticsDatabase::unstagedEventCount()
{
    std::lock_guard guard(m_dbLock);
    // Counts only rows that stageEventsForUpload has not yet claimed.
    Statement statement(m_database.handle(), "SELECT COUNT(*) FROM events WHERE UPLOAD_HEADER IS NULL");
    if (statement.step() != SQLITE_ROW)
        return 0;
    return static_cast<int>(statement.integer(0));
}

bool AnalyticsDatabase::addHeaderWithSequenceNumber_blobString_rowId(int sequenceNumber, std::string_view blob, std::int64_t* rowId)
{
    std::lock_guard guard(m_dbLock);
    Statement statement(m_database.handle(), "INSERT INTO upload_headers (sequence_number, blob_string) VALUES (?, ?)");
    // sequence_number is the row id, so a sequence number already in use makes the insert fail.
    if (!statement.bind(1, std::int64_t(sequenceNumber)) || !statement.bind(2, blob) || !statement.run())
        return false;
    // rowId may be null when the caller does not need the id; because sequence_number is the
    // INTEGER PRIMARY KEY, the id equals sequenceNumber.
    if (rowId)
        *rowId = m_database.lastInsertRowId();
    return true;
}

bool AnalyticsDatabase::stageEventsForUpload(std::int64_t headerRowId)
{
    std::lock_guard guard(m_dbLock);
    // Claims every unstaged row at once; rows added later stay NULL and go under the next header.
    // headerRowId must be a header's sequence number for uploadBlobString to put the rows after
    // that header.
    Statement statement(m_database.handle(), "UPDATE events SET upload_header = ? WHERE upload_header IS NULL");
    return statement.bind(1, headerRowId) && statement.run();
}

std::string AnalyticsDatabase::uploadBlobString()
{
    std::lock_guard guard(m_dbLock);
    Statement statement(m_database.handle(), kUploadTextQuery);
    std::string text;
    // Texts are joined with no separator, in the order of kUploadTextQuery, and NULL blobs are
    // skipped. An empty queue gives an empty string.
    while (statement.step() == SQLITE_ROW) {
        if (!statement.isNull(0))
            text += statement.text(0);
    }
    return text;
}

bool AnalyticsDatabase::deleteUploadData()
{
    bool ok = beginTransaction("delete_upload_data");
    {
        std::lock_guard guard(m_dbLock);
        // Staged events and all headers go in one savepoint, so a failure keeps the staged rows
        // and their headers together.
        ok = ok && execute("DELETE FROM events WHERE upload_header IS NOT NULL");
        ok = ok && execute("DELETE FROM upload_headers");
    }
    if (ok)
        return releaseTransaction("delete_upload_data");
    (void)rollbackTransaction("delete_upload_data");
    return false;
}

bool AnalyticsDatabase::beginTransaction(std::string_view name)
{
    // Held until the matching release or rollback; taken before the database lock, as
    // everywhere else, so that a transaction on another thread cannot deadlock with us.
    m_transactionLock.lock();
    std::lock_guard guard(m_dbLock);
    return isSavepointName(name) && execute(format("SAVEPOINT %@", name));
}

bool AnalyticsDatabase::releaseTransaction(std::string_view name)
{
    std::lock_guard guard(m_dbLock);
    // The transaction lock is released whether or not RELEASE succeeded.
    bool ok = isSavepointName(name) && execute(format("RELEASE SAVEPOINT %@", name));
    m_transactionLock.unlock();
    return ok;
}

bool AnalyticsDatabase::rollbackTransaction(std::string_view name)
{
    std::lock_guard guard(m_dbLock);
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE follows. RELEASE is
    // tried even when the rollback failed, and ok is true only if both succeeded.
    bool ok = isSavepointName(name) && execute(format("ROLLBACK TO SAVEPOINT %@", name));
    ok = isSavepointName(name) && execute(format("RELEASE SAVEPOINT %@", name)) && ok;
    m_transactionLock.unlock();
    return ok;
}
