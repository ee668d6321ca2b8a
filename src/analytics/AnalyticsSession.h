#pragma once

// AnalyticsSession: the one object through which the application reports usage. It checks
// the application key, opens, continues and closes analytics sessions with the
// application's life cycle, queues tagged events, and starts uploads of what is queued.
// Everything it produces is a text record (AnalyticsRecord.h) in the local queue
// (AnalyticsDatabase); nothing leaves the device except through an upload
// (UploaderThread).
//
// Life cycle: a session opens at launch; a close records its span; a resume at most the
// background time-out after the close continues the same session (its close and flow
// records are withdrawn, so the session is uploaded as one span), a later one opens a new
// session with the next session number. Spans are measured on the monotonic clock, so a
// change of the wall clock while in the background neither splits nor joins sessions;
// the records carry wall-clock times.
//
// The queue is bounded: no session opens, and no event is queued, while the queued rows
// take kMaximumQueueBytes or more.
//
// Refusals and failures are handed to logMessage(), which shows nothing. The application
// key is never part of a message. Main thread only, with one exception kept inside: the
// queue's opening and the session started at launch (startSharedSessionInBackground) run
// on a thread of their own, so that launching never waits for the queue file. Until that
// work has ended every operation and property waits for it (all but the background
// time-out, which it never reads), so callers see things in the same order as if it had
// run at once.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

class AnalyticsSession {
public:
    static constexpr std::uint32_t kMaximumQueueBytes = 500000;
    static constexpr float kDefaultBackgroundSessionTimeout = 15.0f;

    static AnalyticsSession& sharedAnalyticsSession();
    // A fresh shared session (tests); a running upload is cancelled, the queue stays.
    static void resetSharedAnalyticsSession();

    // Opens nothing: sharedAnalyticsSession and the start open the queue.
    AnalyticsSession() = default;
    ~AnalyticsSession();
    AnalyticsSession(const AnalyticsSession&) = delete;
    AnalyticsSession& operator=(const AnalyticsSession&) = delete;

    // The key check, then open, then upload.
    void startSession(const std::string& applicationKey);
    // The launch's start: the shared session (made now if there is none yet) runs
    // startSession on a thread of its own, opening the queue there too; the session's start
    // time is taken now. What the start staged reaches the uploader on the calling thread's
    // run loop, or at the next operation if that comes first.
    static AnalyticsSession& startSharedSessionInBackground(const std::string& applicationKey);
    // The key check: only dashes, letters and digits (of any script) pass. A rejected key
    // leaves the session uninitialised for good: no session opens, every event is dropped.
    // (The original operation bears the class's own name.)
    void checkApplicationKey(const std::string& applicationKey);

    void open();
    void resume();
    void reopenPreviousSession();
    void close();
    void upload();

    void tagEvent(std::string_view name);
    void tagEvent_attributes(std::string_view name, const platform::Dictionary& attributes);
    void tagEvent_attributes_reportAttributes(
        std::string_view name, const platform::Dictionary* attributes, const platform::Dictionary* reportAttributes);
    void addFlowEventWithName_type(std::string_view name, std::string_view type);
    // Queues a flow record of the flow entries not yet staged (nothing, and success, when
    // there are none). The flag changes nothing.
    bool saveApplicationFlowAndRemoveOnResume(bool removeOnResume);

    void setBackgroundSessionTimeout(float seconds) { m_backgroundSessionTimeout = seconds; }
    float backgroundSessionTimeout() const { return m_backgroundSessionTimeout; }

    bool isOptedIn();
    // Not used by the application.
    void tagScreen(std::string_view name);
    void addScreenWithName(std::string_view name);
    void setOptIn(bool optIn);
    bool createOptEvent(bool optIn);
    // "1GB" ... "256GB": the next power of two above the whole gibibytes of the documents'
    // and the system's volumes together; nothing beyond 256.
    static std::optional<std::string> modelSizeString();

    // Device and time values of the records.
    static double getTimestamp();
    static std::string getRandomUUID();
    static std::string getAppVersion();
    static std::string getGlobalDeviceId();
    static std::string getDeviceModel();
    static double availableMemory();

    // Record writing (see AnalyticsRecordWriter).
    static std::string escapeString(std::string_view text);
    static std::string formatAttributeWithName_value_first(std::string_view name, std::optional<std::string_view> value, bool first);

    static void logMessage(const std::string& text);

    // Properties.
    bool hasInitialized() const { return settled().m_hasInitialized; }
    bool isSessionOpen() const { return settled().m_isSessionOpen; }
    bool sessionHasBeenOpen() const { return settled().m_sessionHasBeenOpen; }
    const std::string& sessionUUID() const { return settled().m_sessionUUID; }
    const std::string& applicationKey() const { return settled().m_applicationKey; }
    double lastSessionStartTimestamp() const { return settled().m_lastSessionStartTimestamp; }
    platform::Date sessionResumeTime() const { return settled().m_sessionResumeTime.wall; }
    std::optional<platform::Date> sessionCloseTime() const;
    std::string unstagedFlowEvents() const;
    const std::string& stagedFlowEvents() const { return settled().m_stagedFlowEvents; }
    const std::string& screens() const { return settled().m_screens; }
    double sessionActiveDuration() const { return settled().m_sessionActiveDuration; }

    // Sessions this object opened (a continued session counts once), and the uploads asked
    // of it (also those refused while another runs).
    int sessionCount() const { return settled().m_sessionsOpened; }
    int uploadCount() const { return settled().m_uploadRequests; }

private:
    static AnalyticsSession& sessionInSharedSlot(bool& made);
    // A moment on both clocks: the wall clock for the records, the monotonic clock for spans.
    struct Moment {
        platform::Date wall;
        double monotonic { 0 };
        static Moment now();
    };

    void startSessionInBackground(const std::string& applicationKey);
    std::string headerRecord(int sequenceNumber);
    void openAt(const Moment& now);
    // Steps 1 to 5 of an upload; true when the queue is to be handed to the uploader.
    bool stageUpload();
    void handQueueToUploader();

    // Runs `work` on a thread of its own after the work begun before it.
    void runInBackground(std::function<void()> work);
    // Waits for the background work (never on its own thread); the properties read
    // through it.
    const AnalyticsSession& settled() const;
    // Waits, then hands over to the uploader what the background work staged. Every
    // operation begins with it.
    void settle();

    bool m_hasInitialized { false };
    bool m_isSessionOpen { false };
    float m_backgroundSessionTimeout { kDefaultBackgroundSessionTimeout };
    std::string m_sessionUUID;
    std::string m_applicationKey;
    double m_lastSessionStartTimestamp { 0 };
    Moment m_sessionResumeTime;
    std::optional<Moment> m_sessionCloseTime;
    std::string m_unstagedFlowEvents;
    std::string m_stagedFlowEvents;
    std::string m_screens;
    double m_sessionActiveDuration { 0 };
    bool m_sessionHasBeenOpen { false };

    // The monitor of the unstaged flow string. Taken before the queue's transaction lock,
    // never while holding it.
    mutable std::recursive_mutex m_flowLock;
    int m_sessionsOpened { 0 };
    int m_uploadRequests { 0 };

    // Joined by the const properties too, hence mutable.
    mutable std::thread m_backgroundWork;
    bool m_stagedUploadWaiting { false };
    // Lets a call posted by the background work find out whether this object still exists.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};
