#pragma once

// A clean analytics world for each test: no queue file, fresh shared session, queue and
// uploader, the virtual clock with a wall clock that moves with it, and the upload sent
// to a loopback origin server. Helpers read the queue file with a second SQLite
// connection and unpack uploads with zlib.

#include "analytics/AnalyticsDatabase.h"
#include "analytics/AnalyticsSession.h"
#include "analytics/UploaderThread.h"

#include "peers/OriginServer.h"
#include "peers/TestCertificates.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/Settings.h"
#include "platform/net/NetTestSupport.h"
#include "platform/net/TLSSettings.h"
#include "support/TestSupport.h"

#include <sqlite3.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace analyticstest {

inline constexpr const char* kKey = "7s3m6z1l41e9t5934bv8s45-4y0o1g89-0v0m-22t8-66g3-83b3c2c91k13";
inline constexpr double kWallClockOrigin = 1700000000.0;

struct QueueRow {
    std::int64_t id { 0 };
    std::optional<std::int64_t> header;
    std::string blob;
};

// Runs statements on the queue file through its own connection.
class QueueFile {
public:
    explicit QueueFile(const std::string& path = AnalyticsDatabase::analyticsDatabasePath())
    {
        sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    ~QueueFile() { sqlite3_close_v2(m_db); }
    QueueFile(const QueueFile&) = delete;
    QueueFile& operator=(const QueueFile&) = delete;

    bool exec(const std::string& sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

    // The rows of a query, each column as text (NULL as nothing).
    std::vector<std::vector<std::optional<std::string>>> query(const std::string& sql)
    {
        std::vector<std::vector<std::optional<std::string>>> rows;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return rows;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            auto& row = rows.emplace_back();
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                auto* text = sqlite3_column_text(statement, column);
                row.push_back(text ? std::optional<std::string>(reinterpret_cast<const char*>(text)) : std::nullopt);
            }
        }
        sqlite3_finalize(statement);
        return rows;
    }

    std::vector<QueueRow> events()
    {
        std::vector<QueueRow> rows;
        for (auto& row : query("SELECT event_id, upload_header, blob_string FROM events ORDER BY event_id")) {
            QueueRow r { std::stoll(*row[0]), row[1] ? std::optional<std::int64_t>(std::stoll(*row[1])) : std::nullopt,
                row[2].value_or("") };
            rows.push_back(std::move(r));
        }
        return rows;
    }
    std::size_t headerCount() { return query("SELECT sequence_number FROM upload_headers").size(); }

private:
    sqlite3* m_db { nullptr };
};

inline std::string gunzip(const std::string& compressed)
{
    z_stream stream {};
    if (inflateInit2(&stream, 31) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::string out;
    char buffer[8192];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? out : std::string("(broken gzip)");
}

// The lines of an upload text (each record ends with a newline).
inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

inline bool startsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

class AnalyticsEnvironment {
public:
    AnalyticsEnvironment()
    {
        platform::setWallClockForTesting([] { return kWallClockOrigin + platform::Clock::current().now(); });
        AnalyticsSession::resetSharedAnalyticsSession();
        AnalyticsDatabase::resetSharedAnalyticsDatabase();
        (void)platform::FileManager::removeItem(AnalyticsDatabase::analyticsDirectoryPath());
        (void)platform::FileManager::removeItem(platform::path::appendingPathComponent(platform::Folders::documents(), ".analytics"));
        platform::Settings::reset();
        // The service answers over TLS, as the uploads go by default.
        platform::Settings::set(UploaderThread::kHostSetting, "127.0.0.1:" + std::to_string(server.port()));
        platform::Settings::set(platform::net::kExtraCAFileSetting, peers::TestCertificates::shared().authorityFile());
    }

    ~AnalyticsEnvironment()
    {
        AnalyticsSession::resetSharedAnalyticsSession();
        AnalyticsDatabase::resetSharedAnalyticsDatabase();
        platform::Settings::reset();
        platform::setWallClockForTesting({});
    }

    AnalyticsSession& session() { return AnalyticsSession::sharedAnalyticsSession(); }
    AnalyticsDatabase& database() { return AnalyticsDatabase::sharedAnalyticsDatabase(); }
    UploaderThread& uploader() { return UploaderThread::sharedUploaderThread(); }

    // Serves the run loop until the running upload ended.
    bool finishUpload()
    {
        return nettest::runUntil([&] { return !uploader().isUploading(); });
    }

    // The records of the n-th request the server received (1 for the first).
    std::vector<std::string> uploadedRecords(std::size_t n)
    {
        auto requests = server.requests();
        if (requests.size() < n)
            return {};
        return lines(gunzip(requests[n - 1].body));
    }

    static peers::OriginServer::Options tls()
    {
        peers::OriginServer::Options options;
        options.tls = peers::TestCertificates::shared().localhost();
        return options;
    }

    testsupport::VirtualTime time;
    peers::OriginServer server { tls() };
};

}
