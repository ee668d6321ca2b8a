/*
 * Implements the analytics session: one shared instance held in a slot behind its own lock, plus
 * the key check, session life cycle, event and flow tagging, and upload staging, all written as
 * text records into the shared queue. startSharedSessionInBackground runs the key check, the open
 * and the staging on a thread of their own. Most later operations begin with settle(), which joins
 * that thread and then, on the calling thread, hands to the uploader whatever the background
 * staging left waiting. Flow entries collect in an unstaged string under m_flowLock and move to
 * the staged string only after an upload's transaction commits. Exceptions thrown inside guarded
 * work end in logMessage.
 */
#include "analytics/AnalyticsSession.h"

#include "analytics/AnalyticsDatabase.h"
#include "analytics/AnalyticsRecord.h"
#include "analytics/UploaderThread.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UUID.h"
#include "platform/security/Digest.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <sys/statvfs.h>

#include <memory>
#include <utility>

using namespace platform;

namespace {

// Its volume size is added to the documents volume in modelSizeString.
constexpr const char* kSystemApplicationsFolder = "/usr";

// A function-local static, made on first use. Because it is a unique_ptr, a reset destroys the
// session, and the destructor waits for its background work.
std::unique_ptr<AnalyticsSession>& sharedSessionSlot()
{
    static std::unique_ptr<AnalyticsSession> session;
    return session;
}

// Guards only the slot itself, not the session's members.
std::mutex& sharedSessionLock()
{
    static std::mutex lock;
    return lock;
}

// Set on the thread of the session's background work, which must not wait for itself.
thread_local bool onBackgroundWork = false;

// Open, close, upload and tagging end quietly on anything thrown below them.
template<typename Work>
void guarded(Work&& work)
{
    // Catches everything, including exceptions that are not std::exception, and the message
    // carries no detail of what was thrown.
    try {
        work();
    } catch (...) {
        AnalyticsSession::logMessage("Analytics operation ended by an exception.");
    }
}

// Returns ICU's English display name, for example "de" as a language gives "German". Only an empty
// code gives nullopt.
std::optional<std::string> englishDisplayName(std::string_view code, bool country)
{
    if (code.empty())
        return std::nullopt;
    icu::Locale english("en", "US");
    icu::UnicodeString name;
    // A country code goes into the country part of a locale with no language. A language code is
    // parsed as a whole locale name, so "pt_BR" still yields only the language's name.
    if (country)
        icu::Locale("", std::string(code).c_str()).getDisplayCountry(english, name);
    else
        icu::Locale::createFromName(std::string(code).c_str()).getDisplayLanguage(english, name);
    std::string text;
    name.toUTF8String(text);
    return text;
}

// Total volume size, not free space: the block count times the fragment size. A failed statvfs
// gives 0, so that volume adds nothing to the sum.
std::uint64_t volumeSize(const std::string& path)
{
    struct statvfs info { };
    if (::statvfs(path.c_str(), &info) != 0)
        return 0;
    return static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize;
}

}

// The shared session, made when there is none yet (`made` says so).
AnalyticsSession& AnalyticsSession::sessionInSharedSlot(bool& made)
{
    // The lock is held only for the check and the construction. Two racing callers get the same
    // session, and only one of them sees made as true.
    std::lock_guard guard(sharedSessionLock());
    auto& slot = sharedSessionSlot();
    made = !slot;
    if (made)
        slot = std::make_unique<AnalyticsSession>();
    return *slot;
}

AnalyticsSession& AnalyticsSession::sharedAnalyticsSession()
{
    bool made = false;
    AnalyticsSession& session = sessionInSharedSlot(made);
    // A new session comes with the shared queue. It opens without the slot's lock held:
    // opening takes the queue's locks, which may be held by code that then asks for the
    // session.
    if (made)
        (void)AnalyticsDatabase::sharedAnalyticsDatabase();
    return session;
}

void AnalyticsSession::resetSharedAnalyticsSession()
{
    UploaderThread::resetSharedUploaderThread();
    std::lock_guard guard(sharedSessionLock());
    sharedSessionSlot().reset();
}

// The queue is not opened here; checkApplicationKey's call to sharedAnalyticsDatabase does that on
// the background thread.
AnalyticsSession& AnalyticsSession::startSharedSessionInBackground(const std::string& applicationKey)
{
    // The queue is opened by the start, on the session's thread.
    bool made = false;
    AnalyticsSession& session = sessionInSharedSlot(made);
    session.startSessionInBackground(applicationKey);
    return session;
}

// Joining keeps the background thread from using this object after it is destroyed. A call already
// posted to the run loop finds m_alive expired and does nothing.
AnalyticsSession::~AnalyticsSession()
{
    if (m_backgroundWork.joinable())
        m_backgroundWork.join();
}

void AnalyticsSession::runInBackground(std::function<void()> work)
{
    // Each new thread takes over the previous thread object and joins it first, so background
    // works run in the order they were begun. Joining m_backgroundWork therefore waits for all of
    // them; for example, B's thread waits for A before running.
    m_backgroundWork = std::thread([earlier = std::move(m_backgroundWork), work = std::move(work)]() mutable {
        if (earlier.joinable())
            earlier.join();
        // Set only on this thread, so the settle() calls inside the work skip the join; joining
        // its own thread would throw.
        onBackgroundWork = true;
        guarded(work);
    });
}

const AnalyticsSession& AnalyticsSession::settled() const
{
    // After a join the thread is no longer joinable, so later calls return at once.
    if (!onBackgroundWork && m_backgroundWork.joinable())
        m_backgroundWork.join();
    return *this;
}

void AnalyticsSession::settle()
{
    (void)settled();
    // The exchange clears the flag, so the staged queue is handed over only once. It is skipped on
    // the background thread and left for the next main-thread settle or the posted call.
    if (!onBackgroundWork && std::exchange(m_stagedUploadWaiting, false))
        handQueueToUploader();
}

AnalyticsSession::Moment AnalyticsSession::Moment::now()
{
    return Moment { currentDate(), Clock::current().now() };
}

void AnalyticsSession::logMessage(const std::string&)
{
    // Analytics show nothing; the texts stay so that a build may route them to a log.
}

// MARK: Key check and life cycle

void AnalyticsSession::startSession(const std::string& applicationKey)
{
    // The key check must come before open, which refuses while uninitialised. The upload then
    // stages the start record that open queued.
    settle();
    checkApplicationKey(applicationKey);
    open();
    upload();
}

void AnalyticsSession::startSessionInBackground(const std::string& applicationKey)
{
    // The start record carries the moment of the launch, not of the thread's turn.
    Moment launched = Moment::now();
    std::shared_ptr<RunLoop> loop = RunLoop::current();
    std::weak_ptr<bool> alive = m_alive;
    runInBackground([this, applicationKey, launched, loop, alive] {
        checkApplicationKey(applicationKey);
        openAt(launched);
        // The handover is only recorded here, so that it happens on the starting thread, not on
        // this one.
        m_stagedUploadWaiting = stageUpload();
        // The settle runs on the starting thread's run loop. If this object has been destroyed by
        // then, it is skipped.
        loop->post([this, alive] {
            if (!alive.expired())
                settle();
        });
    });
}

void AnalyticsSession::checkApplicationKey(const std::string& applicationKey)
{
    settle();
    // A second key is ignored and the first key stays in place.
    if (m_hasInitialized) {
        logMessage("Object has already been initialized.");
        return;
    }
    if (applicationKey.empty()) {
        logMessage("App key is null or empty.");
        m_hasInitialized = false;
        return;
    }
    std::string withoutDashes;
    for (char c : applicationKey) {
        if (c != '-')
            withoutDashes += c;
    }
    // Trimming alphanumerics from both ends leaves text only if some character is something else.
    // "ab-12" becomes "ab12" and trims to nothing, so it passes. "ab_12" trims to "_", so it is
    // rejected.
    if (!text::trim(withoutDashes, CharacterSet::alphanumerics()).empty()) {
        logMessage("App key may only contain dashes and alphanumeric characters.");
        m_hasInitialized = false;
        return;
    }
    // The key is accepted only when the queue is open. Otherwise the session stays uninitialised,
    // without a message.
    if (!AnalyticsDatabase::sharedAnalyticsDatabase().isOpen())
        return;
    m_applicationKey = applicationKey;
    m_hasInitialized = true;
    // The key itself is a secret and stays out of the message.
    logMessage("Object Initialized.");
}

void AnalyticsSession::open()
{
    settle();
    openAt(Moment::now());
}

void AnalyticsSession::openAt(const Moment& now)
{
    guarded([&] {
        // Continuing an open or closed session is resume's job; open only starts a new one.
        if (!m_hasInitialized || m_isSessionOpen) {
            logMessage("Unable to open session.");
            return;
        }
        if (!isOptedIn()) {
            logMessage("Can't open session because user is opted out.");
            return;
        }
        // The flags are set before the size check. m_sessionHasBeenOpen stays true even if the
        // open is then refused, so resume also checks for an empty UUID.
        m_isSessionOpen = true;
        m_sessionHasBeenOpen = true;
        auto& db = AnalyticsDatabase::sharedAnalyticsDatabase();
        // For example, a queue of 500000 bytes refuses the open, while 499999 bytes lets it
        // proceed.
        if (db.databaseSize() >= kMaximumQueueBytes) {
            logMessage("Maximum amount of data has been queued to disk.");
            m_isSessionOpen = false;
            return;
        }
        m_sessionActiveDuration = 0;
        m_sessionResumeTime = now;
        {
            // Cleared under the lock, because the unstaged string is also read and moved under it.
            std::lock_guard flow(m_flowLock);
            m_unstagedFlowEvents.clear();
        }
        m_stagedFlowEvents.clear();
        m_screens.clear();

        // The timestamp, the session number and the start record commit together. The && chain
        // skips later steps after any failure, and a rollback undoes all of them and leaves the
        // session closed.
        bool ok = db.beginTransaction("open_session");
        m_lastSessionStartTimestamp = m_sessionResumeTime.wall.secondsSince1970;
        int sessionNumber = 0;
        ok = ok && db.setLastsessionStartTimestamp(m_lastSessionStartTimestamp) && db.incrementLastSessionNumber(sessionNumber);
        if (ok) {
            m_sessionUUID = getRandomUUID();
            ok = db.addEventWithBlobString(AnalyticsRecords::start(m_sessionUUID, m_lastSessionStartTimestamp, sessionNumber));
        }
        if (ok) {
            (void)db.releaseTransaction("open_session");
            // Counts only committed opens, so a continued session adds nothing.
            ++m_sessionsOpened;
            logMessage("Succesfully opened session. UUID is: " + m_sessionUUID);
        } else {
            (void)db.rollbackTransaction("open_session");
            m_isSessionOpen = false;
            logMessage("Failed to open session.");
        }
    });
}

void AnalyticsSession::resume()
{
    settle();
    if (m_isSessionOpen)
        return;
    if (!isOptedIn()) {
        logMessage("Can't resume session because user is opted out.");
        return;
    }
    // A session whose opening was refused (a full queue) has no identifier to continue,
    // so it counts as none opened yet.
    if (!m_sessionHasBeenOpen || m_sessionUUID.empty()) {
        open();
    } else if (m_sessionCloseTime) {
        double closedFor = Clock::current().now() - m_sessionCloseTime->monotonic;
        if (closedFor <= m_backgroundSessionTimeout)
            reopenPreviousSession();
        else
            open();
    } else {
        reopenPreviousSession();
    }
    // Cleared so that a later resume without a close does not measure from an old close.
    m_sessionCloseTime.reset();
}

void AnalyticsSession::reopenPreviousSession()
{
    settle();
    if (!m_sessionHasBeenOpen) {
        logMessage("Unable to reopen previous session, because a previous session was never opened.");
        return;
    }
    // m_sessionActiveDuration is not reset, so the next close adds this new span to the earlier
    // ones. For example, 30 seconds, then the background, then 20 seconds gives 50 in the
    // replacing close record.
    m_sessionResumeTime = Moment::now();
    (void)AnalyticsDatabase::sharedAnalyticsDatabase().removeLastCloseAndFlowEvents();
    m_isSessionOpen = true;
}

void AnalyticsSession::close()
{
    settle();
    guarded([&] {
        if (!m_isSessionOpen) {
            logMessage("Unable to close session");
            return;
        }
        // The same moment serves as the record's wall time and as resume's monotonic reference.
        Moment closeTime = Moment::now();
        m_sessionCloseTime = closeTime;
        m_sessionActiveDuration += closeTime.monotonic - m_sessionResumeTime.monotonic;
        std::string record = AnalyticsRecords::close(m_sessionUUID, getRandomUUID(), m_lastSessionStartTimestamp, m_sessionActiveDuration,
            closeTime.wall.secondsSince1970, m_screens);
        bool stored = AnalyticsDatabase::sharedAnalyticsDatabase().addCloseEventWithBlobString(record);
        // The session counts as closed even when the record was not stored.
        m_isSessionOpen = false;
        // Queues the unstaged flow entries as a flow record. They stay unstaged until an upload
        // stages them, so the next flow record repeats them.
        if (stored && saveApplicationFlowAndRemoveOnResume(true))
            logMessage("Session succesfully closed.");
        else
            logMessage("Failed to record session close.");
    });
}

void AnalyticsSession::upload()
{
    settle();
    if (stageUpload())
        handQueueToUploader();
}

bool AnalyticsSession::stageUpload()
{
    // Counted before any check, so refused uploads count too.
    ++m_uploadRequests;
    bool handOver = false;
    guarded([&] {
        auto& uploader = UploaderThread::sharedUploaderThread();
        if (uploader.isUploading()) {
            logMessage("An upload is already in progress. Aborting.");
            return;
        }
        // The flow lock before the transaction lock, as when a flow record is saved: held
        // throughout, so that no flow entry comes between its record and its staging.
        std::lock_guard flow(m_flowLock);
        auto& db = AnalyticsDatabase::sharedAnalyticsDatabase();
        bool ok = db.beginTransaction("stage_upload");
        // The flow record is queued inside the transaction, so it is staged together with the
        // events.
        ok = ok && saveApplicationFlowAndRemoveOnResume(true);
        // With no unstaged rows, no header is written, yet the commit still leads to a handover.
        if (ok && db.unstagedEventCount() > 0) {
            int uploadNumber = 0;
            std::int64_t headerRow = 0;
            // The upload number becomes the header's sequence number, and the header's row id
            // marks the events being staged.
            ok = db.incrementLastUploadNumber(uploadNumber)
                && db.addHeaderWithSequenceNumber_blobString_rowId(uploadNumber, headerRecord(uploadNumber), &headerRow)
                && db.stageEventsForUpload(headerRow);
        }
        if (!ok) {
            (void)db.rollbackTransaction("stage_upload");
            logMessage("Failed to start upload.");
            return;
        }
        (void)db.releaseTransaction("stage_upload");
        // Moved only after the commit, so a rollback leaves the entries unstaged. For example,
        // staged {"e":"a"} and unstaged {"s":"b"} become staged {"e":"a"},{"s":"b"} and unstaged
        // empty.
        if (!m_unstagedFlowEvents.empty()) {
            if (!m_stagedFlowEvents.empty())
                m_stagedFlowEvents += ",";
            m_stagedFlowEvents += m_unstagedFlowEvents;
            m_unstagedFlowEvents.clear();
        }
        handOver = true;
    });
    return handOver;
}

void AnalyticsSession::handQueueToUploader()
{
    guarded([&] { UploaderThread::sharedUploaderThread().uploaderThreadwithApplicationKey(m_applicationKey); });
}

// MARK: Events and flow

void AnalyticsSession::tagEvent(std::string_view name)
{
    tagEvent_attributes_reportAttributes(name, nullptr, nullptr);
}

void AnalyticsSession::tagEvent_attributes(std::string_view name, const Dictionary& attributes)
{
    tagEvent_attributes_reportAttributes(name, &attributes, nullptr);
}

void AnalyticsSession::tagEvent_attributes_reportAttributes(
    std::string_view name, const Dictionary* attributes, const Dictionary* reportAttributes)
{
    settle();
    guarded([&] {
        if (!m_isSessionOpen) {
            logMessage("Cannot tag an event because the session is not open.");
            return;
        }
        if (name.empty()) {
            logMessage("Event tagged without a name. Skipping.");
            return;
        }
        auto& db = AnalyticsDatabase::sharedAnalyticsDatabase();
        // A long session must not grow the queue without end either.
        if (db.databaseSize() >= kMaximumQueueBytes) {
            logMessage("Maximum amount of data has been queued to disk.");
            return;
        }
        std::string record
            = AnalyticsRecords::event(getRandomUUID(), m_applicationKey, m_sessionUUID, name, getTimestamp(), attributes, reportAttributes);
        if (!db.addEventWithBlobString(record)) {
            logMessage("Failed to tag event.");
            return;
        }
        // Added to the flow only after the event row is stored, so the flow never names an event
        // the queue lacks.
        addFlowEventWithName_type(name, "e");
        logMessage("Tagged event: " + std::string(name));
    });
}

void AnalyticsSession::addFlowEventWithName_type(std::string_view name, std::string_view type)
{
    settle();
    if (name.empty() || type.empty())
        return;
    std::string entry = AnalyticsRecords::flowEntry(type, name);
    // The lock is needed because stageUpload moves these entries while holding it, possibly from
    // the background thread.
    std::lock_guard flow(m_flowLock);
    if (!m_unstagedFlowEvents.empty())
        m_unstagedFlowEvents += ",";
    m_unstagedFlowEvents += entry;
}

bool AnalyticsSession::saveApplicationFlowAndRemoveOnResume(bool)
{
    settle();
    // A recursive mutex, because stageUpload already holds it when it calls this.
    std::lock_guard flow(m_flowLock);
    // Nothing to record counts as success, so staging with no new flow does not roll back.
    if (m_unstagedFlowEvents.empty())
        return true;
    // The record carries both the new entries and those already staged.
    std::string record = AnalyticsRecords::flow(getRandomUUID(), m_lastSessionStartTimestamp, m_unstagedFlowEvents, m_stagedFlowEvents);
    return AnalyticsDatabase::sharedAnalyticsDatabase().addFlowEventWithBlobString(record);
}

std::string AnalyticsSession::unstagedFlowEvents() const
{
    (void)settled();
    // Returns a copy made under the lock, not a reference.
    std::lock_guard flow(m_flowLock);
    return m_unstagedFlowEvents;
}

std::optional<Date> AnalyticsSession::sessionCloseTime() const
{
    (void)settled();
    if (!m_sessionCloseTime)
        return std::nullopt;
    return m_sessionCloseTime->wall;
}

// MARK: Screens and opt-in (not used by the application)

void AnalyticsSession::tagScreen(std::string_view name)
{
    settle();
    if (!m_isSessionOpen) {
        logMessage("Cannot tag a screen because the session is not open.");
        return;
    }
    // The screen goes into the flow and also into the list that the close record carries.
    addFlowEventWithName_type(name, "s");
    addScreenWithName(name);
    logMessage("Tagged screen: " + std::string(name));
}

void AnalyticsSession::addScreenWithName(std::string_view name)
{
    settle();
    // A comma-joined list of quoted, escaped names, such as "Home","Settings".
    if (!m_screens.empty())
        m_screens += ",";
    m_screens += "\"" + escapeString(name) + "\"";
}

bool AnalyticsSession::isOptedIn()
{
    settle();
    // The opt state lives in the queue, not in this object.
    return !AnalyticsDatabase::sharedAnalyticsDatabase().isOptedOut();
}

void AnalyticsSession::setOptIn(bool optIn)
{
    settle();
    if (isOptedIn() == optIn) {
        logMessage("Opt status unchanged.");
        return;
    }
    auto& db = AnalyticsDatabase::sharedAnalyticsDatabase();
    bool ok = db.beginTransaction("set_opt");
    // The opt record and the flag commit together. Opting out marks the session closed without
    // writing a close record.
    ok = ok && createOptEvent(optIn) && db.setOptedOut(!optIn);
    if (!ok) {
        (void)db.rollbackTransaction("set_opt");
        logMessage("Failed to update opt state.");
        return;
    }
    if (!optIn)
        m_isSessionOpen = false;
    (void)db.releaseTransaction("set_opt");
    logMessage(std::string("Application opted ") + (optIn ? "in" : "out"));
}

bool AnalyticsSession::createOptEvent(bool optIn)
{
    settle();
    return AnalyticsDatabase::sharedAnalyticsDatabase().addEventWithBlobString(
        AnalyticsRecords::opt(m_applicationKey, optIn, getTimestamp()));
}

std::optional<std::string> AnalyticsSession::modelSizeString()
{
    // Example: 100 GiB plus 20 GiB is 120, and the first power of two above that is 128, giving
    // "128GB". Exactly 128 gives "256GB", and 256 or more gives nullopt.
    std::uint64_t gibibytes = (volumeSize(Folders::documents()) + volumeSize(kSystemApplicationsFolder)) >> 30;
    for (int size = 1; size <= 256; size *= 2) {
        if (static_cast<std::uint64_t>(size) > gibibytes)
            return format("%dGB", size);
    }
    return std::nullopt;
}

// MARK: Device, time and record helpers

double AnalyticsSession::getTimestamp()
{
    return currentDate().secondsSince1970;
}

std::string AnalyticsSession::getRandomUUID()
{
    return makeUUIDString();
}

std::string AnalyticsSession::getAppVersion()
{
    return Bundle::main().objectForInfoDictionaryKey("CFBundleVersion").toString();
}

std::string AnalyticsSession::getGlobalDeviceId()
{
    // The installation's random identifier: it names no hardware.
    return DeviceInfo::uniqueIdentifier();
}

std::string AnalyticsSession::getDeviceModel()
{
    return DeviceInfo::machine();
}

double AnalyticsSession::availableMemory()
{
    auto kib = DeviceInfo::freeMemoryKiB();
    // When free memory is unknown, the largest signed 32-bit value is reported instead.
    if (!kib)
        return 2147483647.0;
    // Converts KiB to bytes.
    return static_cast<double>(*kib) * 1024.0;
}

std::string AnalyticsSession::escapeString(std::string_view text)
{
    return AnalyticsRecordWriter::escape(text);
}

std::string AnalyticsSession::formatAttributeWithName_value_first(std::string_view name, std::optional<std::string_view> value, bool first)
{
    return AnalyticsRecordWriter::formatMember(name, value, first);
}

std::string AnalyticsSession::headerRecord(int sequenceNumber)
{
    auto& db = AnalyticsDatabase::sharedAnalyticsDatabase();
    AnalyticsHeaderAttributes device;
    device.installId = db.installId();
    device.applicationKey = m_applicationKey;
    device.appVersion = getAppVersion();
    device.deviceId = getGlobalDeviceId();
    // The header carries both the identifier and its digest.
    device.deviceIdDigest = sha1Hex(device.deviceId);
    device.deviceModel = DeviceInfo::model();
    device.systemVersion = DeviceInfo::systemVersion();
    device.machine = getDeviceModel();
    device.freeMemory = availableMemory();
    // Only the first preferred language is named.
    device.languageName = englishDisplayName(DeviceInfo::preferredLanguages().front(), false);
    std::string country = DeviceInfo::countryCode();
    device.countryName = englishDisplayName(country, true);
    // An empty code leaves both countryCode and countryName empty, so both are written as null.
    if (!country.empty())
        device.countryCode = country;
    // The flag reports a device whose system restrictions were lifted; a desktop system
    // has none to lift.
    device.deviceFlag = false;
    // Each header gets a fresh UUID, plus the time the queue file was created.
    return AnalyticsRecords::header(sequenceNumber, db.createdTimestamp(), getRandomUUID(), device);
}
