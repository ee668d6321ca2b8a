/*
 * Drives AnalyticsSession end to end against a local test server and the queue file. It covers key
 * checks, the upload address, the first upload's contents, resume timeouts, event rules, and
 * whether rows stay after each kind of answer. It also covers single uploads, a failed staging,
 * the queue size limit, opt-out and starting in the background. AnalyticsEnvironment supplies the
 * database, session, uploader, a clock the test advances, and the server. Tests that only inspect
 * the queue remove the host setting first, so the queued rows stay for reading.
 */
#include "AnalyticsTestSupport.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Log.h"
#include "support/PeakMemory.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace analyticstest;
using namespace platform;
using peers::Answer;

namespace {

// The one path every upload request must reach, built with the test key.
const std::string kUploadPath = std::string("/api/v2/applications/") + kKey + "/uploads";

// Opens its own QueueFile each call, so it sees the file as it is at that moment.
std::vector<std::string> queuedBlobs()
{
    std::vector<std::string> blobs;
    for (auto& row : QueueFile().events())
        blobs.push_back(row.blob);
    return blobs;
}

// Counts matches instead of finding positions, so these checks hold whatever order the rows come
// in.
std::size_t countContaining(const std::vector<std::string>& records, const std::string& fragment)
{
    return static_cast<std::size_t>(
        std::count_if(records.begin(), records.end(), [&](const std::string& r) { return r.find(fragment) != std::string::npos; }));
}

}

// Letters outside ASCII pass; a space, an underscore, a trailing newline and the empty key are all
// refused.
TEST(AnalyticsSession, KeyCheckAcceptsOnlyDashesLettersAndDigits)
{
    struct Case {
        const char* key;
        bool accepted;
    };
    const Case cases[] = {
        { kKey, true },
        { "ключ-42", true },
        { "abc 123", false },
        { "abc_123", false },
        { "abc-123\n", false },
        { "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // A fresh environment per key keeps one case's session and rows out of the next.
        AnalyticsEnvironment env;
        Settings::remove(UploaderThread::kHostSetting);
        auto& session = env.session();
        session.startSession(c.key);
        session.tagEvent("E");
        // An accepted key queues two rows: the start record and the event.
        EXPECT_EQ(session.hasInitialized(), c.accepted);
        EXPECT_EQ(session.isSessionOpen(), c.accepted);
        // A rejected key queues nothing at all.
        EXPECT_EQ(queuedBlobs().size(), c.accepted ? 2u : 0u);
    }
}

// The scheme setting is matched without regard to case and defaults to HTTPS; any scheme other
// than http or https yields no URL at all.
TEST(AnalyticsSession, UploadsGoOverHTTPSUnlessPlainHTTPIsAskedFor)
{
    struct Case {
        std::optional<std::string> scheme;
        std::optional<std::string> address;
    };
    const Case cases[] = {
        { std::nullopt, "https://stats.test/api/v2/applications/k-1/uploads" },
        { "HTTPS", "https://stats.test/api/v2/applications/k-1/uploads" },
        { "http", "http://stats.test/api/v2/applications/k-1/uploads" },
        { "ftp", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme.value_or("(none)"));
        // Reset per case so a scheme set by the previous case cannot carry over.
        Settings::reset();
        Settings::set(UploaderThread::kHostSetting, "stats.test");
        if (c.scheme)
            Settings::set(UploaderThread::kSchemeSetting, *c.scheme);
        auto url = UploaderThread::uploadURL("k-1");
        EXPECT_EQ(url ? std::optional<std::string>(url->absoluteString()) : std::nullopt, c.address);
    }
    // Reset again so later tests do not inherit the test host.
    Settings::reset();
}

TEST(AnalyticsSession, FirstUploadSendsTheHeaderAndStartRecordCompressedToTheConfiguredService)
{
    struct Case {
        const char* locale;
        const char* language;
        const char* expectedPlace;
    };
    // A locale with a region gives the country name and code; a bare language gives null for both.
    const Case cases[] = {
        { "de_DE", "de", R"("dll":"German","dlc":"Germany","dc":"DE")" },
        { "en", "en", R"("dll":"English","dlc":null,"dc":null)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        AnalyticsEnvironment env;
        std::vector<std::string> logged;
        // Every log line is kept so the end of the case can check that the application key never
        // appears in the log.
        setLogSink([&](std::string_view line) { logged.emplace_back(line); });
        // Fixed device values make "du", "udid" and "dmo" predictable in the header.
        DeviceInfo::override({ .machine = std::string("x86_64"),
            .localeIdentifier = std::string(c.locale),
            .preferredLanguages = std::vector<std::string> { c.language },
            .uniqueIdentifier = std::string("abc") });
        env.server.route(kUploadPath, Answer::statusOnly(200));

        env.session().startSession(kKey);
        ASSERT_TRUE(env.finishUpload());
        setLogSink({});
        DeviceInfo::reset();

        auto requests = env.server.requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto& request = requests[0];
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, kUploadPath);
        EXPECT_EQ(request.header("Content-Type"), "application/x-gzip");
        EXPECT_EQ(request.header("Content-Encoding"), "gzip");
        // Content-Length must equal the compressed body actually sent.
        EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
        EXPECT_FALSE(request.header("Cookie"));

        auto records = env.uploadedRecords(1);
        // The first upload holds exactly the header and the start record.
        ASSERT_EQ(records.size(), 2u);
        const std::string& header = records[0];
        // The header begins with its sequence number 1 and the pa field.
        EXPECT_TRUE(startsWith(header, R"({"seq":1,"pa":)")) << header;
        std::string attrs = std::string(R"("attrs":{"dt":"a","iu":")") + env.database().installId() + R"(","au":")" + kKey + R"(","av":")";
        EXPECT_NE(header.find(attrs), std::string::npos) << header;
        // SHA-1 of "abc".
        EXPECT_NE(
            header.find(R"("lv":"tellora_2.3","du":"abc","udid":"a9993e364706816aba3e25717850c26c9cd0d89d","dp":)"), std::string::npos)
            << header;
        EXPECT_NE(header.find(R"("dmo":"x86_64","dmem":)"), std::string::npos) << header;
        EXPECT_NE(header.find(std::string(c.expectedPlace) + R"(,"j":false}})"), std::string::npos) << header;

        // The expected start record is rebuilt from the session's own UUID and its start time cut
        // to whole seconds, as the first session ("nth":1).
        std::string start = std::string(R"({"dt":"s","u":")") + env.session().sessionUUID() + R"(","ct":)"
            + std::to_string(static_cast<long long>(env.session().lastSessionStartTimestamp())) + R"(,"nth":1})";
        EXPECT_EQ(records[1], start);
        // Answered with 200: the uploaded rows are gone.
        EXPECT_TRUE(queuedBlobs().empty());
        for (const auto& line : logged)
            EXPECT_EQ(line.find(kKey), std::string::npos) << line;
    }
}

TEST(AnalyticsSession, ResumeWithinTheTimeoutContinuesTheSessionAndBeyondItOpensANewOne)
{
    struct Case {
        double background;
        bool continued;
    };
    // With a 60 s timeout, 59 s in the background continues the session and 61 s opens a new one.
    for (const Case c : { Case { 59, true }, Case { 61, false } }) {
        SCOPED_TRACE(c.background);
        AnalyticsEnvironment env;
        Settings::remove(UploaderThread::kHostSetting);
        auto& session = env.session();
        session.startSession(kKey);
        session.setBackgroundSessionTimeout(60);
        std::string firstSession = session.sessionUUID();
        // The start row is deleted so the counts below see only the rows this case's steps add.
        QueueFile().exec("DELETE FROM events");

        env.time.advance(4);
        session.tagEvent("E");
        env.time.advance(6);
        session.close();
        auto closed = queuedBlobs();
        // Event, close and flow rows, in that order.
        ASSERT_EQ(closed.size(), 3u);
        EXPECT_TRUE(startsWith(closed[1], R"({"dt":"c",)"));
        // 4 s plus 6 s open: 10 s active.
        EXPECT_NE(closed[1].find(R"("cta":10,)"), std::string::npos) << closed[1];
        EXPECT_EQ(closed[2].find(R"({"dt":"f",)"), 0u);
        EXPECT_NE(closed[2].find(R"("nw":[{"e":"E"}],"od":[])"), std::string::npos) << closed[2];

        env.time.advance(c.background);
        session.resume();
        ASSERT_TRUE(session.isSessionOpen());
        auto resumed = queuedBlobs();
        if (c.continued) {
            EXPECT_EQ(session.sessionUUID(), firstSession);
            // The close and flow rows of that close are withdrawn; no start record.
            ASSERT_EQ(resumed.size(), 1u);
            EXPECT_EQ(countContaining(resumed, R"("n":"E")"), 1u);
            env.time.advance(20);
            session.close();
            auto reclosed = queuedBlobs();
            ASSERT_GE(reclosed.size(), 2u);
            // Both open spans: 10 s and 20 s.
            EXPECT_NE(reclosed[1].find(R"("cta":30,)"), std::string::npos) << reclosed[1];
        } else {
            EXPECT_NE(session.sessionUUID(), firstSession);
            // The event, close and flow rows stay, and a new start record follows as the second
            // session ("nth":2).
            ASSERT_EQ(resumed.size(), 4u);
            EXPECT_TRUE(startsWith(resumed[3], R"({"dt":"s","u":")" + session.sessionUUID()));
            EXPECT_NE(resumed[3].find(R"("nth":2})"), std::string::npos) << resumed[3];
        }
    }
}

TEST(AnalyticsSession, ResumeBeforeAnySessionOpensOneAndASecondStartOpensNoOther)
{
    AnalyticsEnvironment env;
    env.server.route(kUploadPath, Answer::statusOnly(200));
    auto& session = env.session();
    // Only the key is checked; resume then opens the first session without startSession.
    session.checkApplicationKey(kKey);
    session.resume();
    ASSERT_TRUE(session.isSessionOpen());
    EXPECT_EQ(session.sessionCount(), 1);
    std::string first = session.sessionUUID();

    session.tagEvent("PRESSED_CLOUDSTORE_KEY_EVENT");
    // A startSession while a session is open neither opens a new one nor changes the UUID or the
    // count.
    session.startSession(kKey);
    ASSERT_TRUE(env.finishUpload());
    EXPECT_EQ(session.sessionUUID(), first);
    EXPECT_EQ(session.sessionCount(), 1);
    auto records = env.uploadedRecords(1);
    // Header, one start record, the event and a flow record.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_TRUE(startsWith(records[0], R"({"seq":1,)"));
    EXPECT_EQ(countContaining(records, R"({"dt":"s",)"), 1u);
    EXPECT_EQ(countContaining(records, R"("n":"PRESSED_CLOUDSTORE_KEY_EVENT")"), 1u);
    EXPECT_EQ(countContaining(records, R"("nw":[{"e":"PRESSED_CLOUDSTORE_KEY_EVENT"}],"od":[]})"), 1u);
    // Uploading staged the flow entries; a later flow record lists them as old.
    EXPECT_EQ(session.unstagedFlowEvents(), "");
    EXPECT_EQ(session.stagedFlowEvents(), R"({"e":"PRESSED_CLOUDSTORE_KEY_EVENT"})");
}

// "before" comes with no session open, the empty name has no name, and "after" comes once closed;
// only the attributed event is queued.
TEST(AnalyticsSession, EventsNeedAnOpenSessionAndAName)
{
    AnalyticsEnvironment env;
    Settings::remove(UploaderThread::kHostSetting);
    auto& session = env.session();
    session.tagEvent("before");
    session.startSession(kKey);
    session.tagEvent("");
    session.tagEvent_attributes("MAKE_NEW_TTS_EVENT", Dictionary { { "TTSLang", "en-US" }, { "Speed", 1.0 } });
    session.close();
    session.tagEvent("after");

    auto blobs = queuedBlobs();
    EXPECT_EQ(countContaining(blobs, R"({"dt":"e",)"), 1u);
    EXPECT_EQ(countContaining(
                  blobs, std::string(R"("au":")") + kKey + R"(","su":")" + session.sessionUUID() + R"(","n":"MAKE_NEW_TTS_EVENT","ct":)"),
        1u);
    // Speed 1.0 is written as "1", and the keys appear in sorted order.
    EXPECT_EQ(countContaining(blobs, R"("attrs":{"Speed":"1","TTSLang":"en-US"}})"), 1u);
    EXPECT_EQ(countContaining(blobs, R"("nw":[{"e":"MAKE_NEW_TTS_EVENT"}])"), 1u);
}

// Only a 200 answer removes the uploaded rows. A 404, a 503, a failed connection and a redirect
// all keep them for the second request, which is answered 200.
TEST(AnalyticsSession, UploadAnswerDecidesWhetherTheRowsStayForTheNextUpload)
{
    // Raw empty bytes make no HTTP answer, so the connection fails.
    Answer refused = Answer::rawBytes("");
    Answer redirect = Answer::redirect(307, "/elsewhere");
    struct Case {
        const char* what;
        Answer first;
        bool kept;
    };
    const Case cases[] = {
        { "200", Answer::statusOnly(200), false },
        { "404", Answer::statusOnly(404), true },
        { "503", Answer::statusOnly(503), true },
        { "connection failure", refused, true },
        { "redirect", redirect, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AnalyticsEnvironment env;
        // The upload path answers in this order: the case's answer, then 200.
        env.server.routeSequence(kUploadPath, { c.first, Answer::statusOnly(200) });
        // The redirect target would answer 200. The check at the end shows every request went to
        // the upload path, so the redirect was never followed.
        env.server.route("/elsewhere", Answer::statusOnly(200));
        auto& session = env.session();
        session.startSession(kKey);
        ASSERT_TRUE(env.finishUpload());
        // The one kept row is the start record.
        EXPECT_EQ(queuedBlobs().size(), c.kept ? 1u : 0u);

        session.tagEvent("next");
        session.upload();
        ASSERT_TRUE(env.finishUpload());
        auto records = env.uploadedRecords(2);
        std::vector<std::string> expectedStarts;
        if (c.kept)
            expectedStarts = { R"({"seq":1,)", R"({"dt":"s",)" };
        // A kept first upload is sent again first, then header 2, the new event and its flow
        // record.
        expectedStarts.insert(expectedStarts.end(), { R"({"seq":2,)", R"({"dt":"e",)", R"({"dt":"f",)" });
        ASSERT_EQ(records.size(), expectedStarts.size());
        for (std::size_t i = 0; i < records.size(); ++i)
            EXPECT_TRUE(startsWith(records[i], expectedStarts[i])) << records[i];
        EXPECT_TRUE(queuedBlobs().empty());
        for (const auto& request : env.server.requests())
            EXPECT_EQ(request.path(), kUploadPath);
    }
}

// A hostile service's answer that inflates far past the answer limit: the upload fails
// (the rows stay queued) and memory grows by no more than that limit allows.
TEST(AnalyticsSession, AnAnswerInflatingPastItsLimitKeepsTheRowsWithinItsMemory)
{
    AnalyticsEnvironment env;
    // The first upload succeeds. The second answer inflates to 256 MiB.
    env.server.routeSequence(kUploadPath, { Answer::statusOnly(200), Answer::gzipBomb(256ull << 20) });
    auto& session = env.session();
    // A first upload opens what every upload shares (the queue file, the connection).
    session.startSession(kKey);
    ASSERT_TRUE(env.finishUpload());
    ASSERT_TRUE(queuedBlobs().empty());

    session.tagEvent("next");
    // The peak is reset here so the peak reading covers only the second upload.
    ASSERT_TRUE(testsupport::resetPeakMemory());
    const auto start = testsupport::residentBytes("VmRSS");
    session.upload();
    ASSERT_TRUE(env.finishUpload());
    const auto peak = testsupport::residentBytes();
    EXPECT_EQ(env.server.requestCount(), 2u);
    // The failed answer keeps the new rows queued.
    EXPECT_FALSE(queuedBlobs().empty());
    ASSERT_TRUE(start && peak);
    // Growth must stay under the bound tied to kMaxAnswerBytes, not near the 256 MiB the answer
    // inflates to.
    EXPECT_LT(testsupport::growthOver(*start, *peak), testsupport::boundedPeak(UploaderThread::kMaxAnswerBytes))
        << "grew by " << ((testsupport::growthOver(*start, *peak)) >> 20) << " MiB";
}

TEST(AnalyticsSession, OneUploadRunsAtATimeAndAnEmptyQueueSendsNothing)
{
    AnalyticsEnvironment env;
    Answer stalled = Answer::text("accepted");
    stalled.cut = Answer::Cut::Stall;
    stalled.cutAfter = 2;
    // The first answer stalls partway, holding the first upload open until releaseStalls.
    env.server.routeSequence(kUploadPath, { stalled, Answer::statusOnly(200) });
    auto& session = env.session();
    session.startSession(kKey);
    // Wait until the stalled request has arrived, so an upload is running.
    ASSERT_TRUE(nettest::runUntil([&] { return env.server.requestCount() == 1; }));
    ASSERT_TRUE(env.uploader().isUploading());

    session.tagEvent("during");
    // An upload asked for while one runs stages nothing: the new event stays unstaged.
    session.upload();
    EXPECT_EQ(QueueFile().query("SELECT event_id FROM events WHERE upload_header IS NULL").size(), 1u);
    env.server.releaseStalls();
    ASSERT_TRUE(env.finishUpload());
    // Still one request: the refused call did not queue a second upload for later.
    EXPECT_EQ(env.server.requestCount(), 1u);
    // The "during" event is the one row left.
    EXPECT_EQ(queuedBlobs().size(), 1u);

    session.upload();
    ASSERT_TRUE(env.finishUpload());
    ASSERT_EQ(env.server.requestCount(), 2u);
    EXPECT_TRUE(queuedBlobs().empty());
    // With an empty queue, upload starts nothing, and still no request arrives after the loop
    // settles.
    session.upload();
    EXPECT_FALSE(env.uploader().isUploading());
    nettest::settle();
    EXPECT_EQ(env.server.requestCount(), 2u);
}

TEST(AnalyticsSession, AFailedStepWhileStagingLeavesEveryRowUnstaged)
{
    AnalyticsEnvironment env;
    Settings::remove(UploaderThread::kHostSetting);
    auto& session = env.session();
    session.startSession(kKey);
    // The next upload number is taken already: inserting its header fails.
    ASSERT_TRUE(QueueFile().exec("INSERT INTO upload_headers (sequence_number, blob_string) VALUES (2, 'taken')"));
    session.tagEvent("E");
    session.upload();

    QueueFile file;
    // Two headers: the inserted row and one earlier one. The failed staging added none.
    EXPECT_EQ(file.headerCount(), 2u);
    auto unstaged = file.query("SELECT blob_string FROM events WHERE upload_header IS NULL");
    ASSERT_EQ(unstaged.size(), 1u);
    EXPECT_NE(unstaged[0][0]->find(R"("n":"E")"), std::string::npos);
    // The upload number stays at 1: its increment was rolled back with the rest of the staging.
    EXPECT_EQ(file.query("SELECT last_upload_number FROM analytics_info")[0][0], "1");
    // The flow record queued inside the failed staging went with it; its entries wait.
    EXPECT_EQ(countContaining(queuedBlobs(), R"({"dt":"f",)"), 0u);
    // The flow entry waits in the session for the next staging.
    EXPECT_EQ(session.unstagedFlowEvents(), R"({"e":"E"})");
}

TEST(AnalyticsSession, AFullQueueKeepsSessionsAndEventsOutUntilAnUploadEmptiesIt)
{
    AnalyticsEnvironment env;
    env.server.routeSequence(kUploadPath, { Answer::statusOnly(503), Answer::statusOnly(200) });
    auto& db = env.database();
    // Five rows of 100000 bytes put the file at or over kMaximumQueueBytes before any session.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(db.addEventWithBlobString(std::string(100000, 'x') + "\n"));
    ASSERT_GE(db.databaseSize(), AnalyticsSession::kMaximumQueueBytes);

    auto& session = env.session();
    session.startSession(kKey);
    ASSERT_TRUE(env.finishUpload());
    // With the queue full the start opens no session; the first upload gets 503, so the queue
    // stays full.
    EXPECT_FALSE(session.isSessionOpen());
    session.tagEvent("dropped");
    session.resume();
    EXPECT_FALSE(session.isSessionOpen());

    // The second upload is answered 200 and brings the file under the limit.
    session.upload();
    ASSERT_TRUE(env.finishUpload());
    EXPECT_LT(db.databaseSize(), AnalyticsSession::kMaximumQueueBytes);
    session.resume();
    ASSERT_TRUE(session.isSessionOpen());
    session.tagEvent("kept");
    auto blobs = queuedBlobs();
    EXPECT_EQ(countContaining(blobs, R"("n":"kept")"), 1u);
    // The first session ever opened is the one after the queue emptied ("nth":1).
    EXPECT_EQ(countContaining(blobs, R"("nth":1})"), 1u);
    // Neither upload carried the event tagged while the queue was full.
    for (std::size_t n = 1; n <= 2; ++n)
        EXPECT_EQ(countContaining(env.uploadedRecords(n), "dropped"), 0u);
}

TEST(AnalyticsSession, AnEventStopsBeingQueuedOnceTheQueueIsFull)
{
    AnalyticsEnvironment env;
    Settings::remove(UploaderThread::kHostSetting);
    auto& session = env.session();
    session.startSession(kKey);
    // The queue fills after the session is open.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(env.database().addEventWithBlobString(std::string(100000, 'x') + "\n"));
    session.tagEvent("over the limit");
    EXPECT_EQ(countContaining(queuedBlobs(), "over the limit"), 0u);
    // A dropped event records no flow entry either.
    EXPECT_EQ(session.unstagedFlowEvents(), "");
}

TEST(AnalyticsSession, OptingOutEndsTheSessionWithoutACloseRecordAndKeepsNewOnesShut)
{
    AnalyticsEnvironment env;
    Settings::remove(UploaderThread::kHostSetting);
    auto& session = env.session();
    session.startSession(kKey);
    // Opting out closes the session at once; an opt record with optin false is queued, but no
    // close record.
    session.setOptIn(false);
    EXPECT_FALSE(session.isSessionOpen());
    EXPECT_TRUE(env.database().isOptedOut());
    env.time.advance(120);
    // Even after 120 s in the background, resume opens no session while opted out.
    session.resume();
    EXPECT_FALSE(session.isSessionOpen());
    auto blobs = queuedBlobs();
    EXPECT_EQ(countContaining(blobs, R"("optin":false)"), 1u);
    EXPECT_EQ(countContaining(blobs, R"({"dt":"c",)"), 0u);

    // Opting back in lets the next resume open a session.
    session.setOptIn(true);
    session.resume();
    EXPECT_TRUE(session.isSessionOpen());
}

TEST(AnalyticsSession, AStartInTheBackgroundKeepsTheLaunchTimeAndWhatIsLoggedBeforeItEnds)
{
    AnalyticsEnvironment env;
    env.server.route(kUploadPath, Answer::statusOnly(200));
    env.time.advance(7);
    // The launch time is taken 7 s in, before the start gets a chance to write.
    const auto launched = static_cast<long long>(kWallClockOrigin + env.time.now());
    // While the test holds the queue's transaction the start cannot write: the clock moves
    // on and an event comes before its start record exists.
    ASSERT_TRUE(env.database().beginTransaction("hold_start"));
    auto& session = AnalyticsSession::startSharedSessionInBackground(kKey);
    session.setBackgroundSessionTimeout(60);
    // The background start returns the shared session the environment uses.
    EXPECT_EQ(&session, &env.session());
    // Five seconds pass while the start still waits behind the held transaction.
    env.time.advance(5);
    ASSERT_TRUE(env.database().releaseTransaction("hold_start"));
    session.tagEvent("PRESSED_CLOUDSTORE_KEY_EVENT");

    ASSERT_TRUE(session.isSessionOpen());
    EXPECT_EQ(session.sessionCount(), 1);
    EXPECT_EQ(session.backgroundSessionTimeout(), 60);
    // The start keeps the launch time, not the time it finally wrote, which is 5 s later.
    EXPECT_EQ(static_cast<long long>(session.lastSessionStartTimestamp()), launched);
    // The start's upload holds the header and the start record; the event waits for the next.
    ASSERT_TRUE(nettest::runUntil([&] { return env.server.requestCount() == 1 && !env.uploader().isUploading(); }));
    auto first = env.uploadedRecords(1);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(startsWith(first[0], R"({"seq":1,)")) << first[0];
    EXPECT_EQ(
        first[1], std::string(R"({"dt":"s","u":")") + session.sessionUUID() + R"(","ct":)" + std::to_string(launched) + R"(,"nth":1})");

    // Leaving closes the session as ever.
    session.close();
    session.upload();
    ASSERT_TRUE(env.finishUpload());
    auto second = env.uploadedRecords(2);
    // Header, event, close and flow (the upload queues the same flow entries once more).
    ASSERT_GE(second.size(), 4u);
    EXPECT_TRUE(startsWith(second[1], R"({"dt":"e",)")) << second[1];
    EXPECT_NE(second[1].find(R"("n":"PRESSED_CLOUDSTORE_KEY_EVENT")"), std::string::npos) << second[1];
    EXPECT_TRUE(startsWith(second[2], std::string(R"({"dt":"c","su":")") + session.sessionUUID())) << second[2];
    // The session counts as open from launch: 5 s active.
    EXPECT_NE(second[2].find(R"("cta":5,)"), std::string::npos) << second[2];
    EXPECT_NE(second[3].find(R"("nw":[{"e":"PRESSED_CLOUDSTORE_KEY_EVENT"}],"od":[])"), std::string::npos) << second[3];
}

TEST(AnalyticsSession, AStartInTheBackgroundHandsItsUploadOverOnTheNextTurnOfTheLoop)
{
    AnalyticsEnvironment env;
    env.server.route(kUploadPath, Answer::statusOnly(200));
    // The call itself sends nothing; the upload starts once runUntil turns the loop.
    AnalyticsSession::startSharedSessionInBackground(kKey);
    ASSERT_TRUE(nettest::runUntil([&] { return env.server.requestCount() == 1 && !env.uploader().isUploading(); }));
    auto records = env.uploadedRecords(1);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(startsWith(records[1], R"({"dt":"s",)")) << records[1];
    EXPECT_TRUE(queuedBlobs().empty());
    // Exactly one upload ran for the start.
    EXPECT_EQ(env.session().uploadCount(), 1);
}
