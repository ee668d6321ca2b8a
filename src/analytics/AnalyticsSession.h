#pragma once

// AnalyticsSession: the one usage-analytics session of the process. It follows the
// application's life cycle: a session opens at launch, closes when the application leaves
// the foreground and, on return, continues when it closed at most the background time-out
// ago, otherwise a new one opens. Records (session opened, closed, tagged events) wait in a
// local queue until an upload takes them.
//
// NOTE: this is the session's life-cycle model only. The queue lives in memory and upload
// hands it to nobody yet; the local queue database and the compressed upload replace both
// without changing these operations.
//
// The application key is never logged.

#include <memory>
#include <string>
#include <vector>

class AnalyticsSession {
public:
    static AnalyticsSession& sharedAnalyticsSession();
    // A fresh shared session (tests).
    static void resetSharedAnalyticsSession();

    // Opens a session and starts an upload. A key made of anything but dashes, ASCII
    // letters and digits is refused (logged without the key) and opens nothing.
    void startSession(const std::string& applicationKey);
    void setBackgroundSessionTimeout(double seconds) { m_backgroundSessionTimeout = seconds; }
    double backgroundSessionTimeout() const { return m_backgroundSessionTimeout; }
    void resume();
    void close();
    void upload();
    // Queues a named event while a session is open.
    void tagEvent(const std::string& eventName);

    bool isStarted() const { return m_started; }
    bool isSessionOpen() const { return m_open; }
    // Sessions opened so far (a continued session counts once).
    int sessionCount() const { return m_sessionCount; }
    int uploadCount() const { return m_uploadCount; }
    // The queued records, oldest first: "session", "close" or "event:<name>".
    const std::vector<std::string>& queuedRecords() const { return m_queue; }

    static bool isValidApplicationKey(const std::string& key);

private:
    void openNewSession();

    bool m_started { false };
    bool m_open { false };
    double m_backgroundSessionTimeout { 0 };
    double m_closedAt { 0 };
    int m_sessionCount { 0 };
    int m_uploadCount { 0 };
    std::vector<std::string> m_queue;
};
