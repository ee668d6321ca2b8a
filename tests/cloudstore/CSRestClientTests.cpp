/*
 * Exercises the REST client and its requests against a local TLS origin server. Each test builds a
 * Fixture, which links a session for user 77 and points a client at the server. It then drives a
 * client call and waits with runUntil until the Recorder delegate has logged an event. The
 * Recorder turns each callback into a short string and keeps the last error or metadata, so
 * assertions compare event lists before inspecting the server's recorded requests, their query
 * pairs, the log and the files left on disk. The last test drives CSRequest directly to count its
 * start and stop notices.
 */
#include "CloudStoreTestSupport.h"

#include "cloudstore/CSError.h"
#include "cloudstore/CSRequest.h"
#include "cloudstore/CSRestClient.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/Text.h"
#include "platform/net/NetErrors.h"
#include "support/PeakMemory.h"

#include <gtest/gtest.h>

#include <set>

using namespace cloudstoretest;
using peers::Answer;
using peers::OriginServer;
using platform::Error;
using Callback = CSRestClientDelegate::Callback;

namespace {

// Delegate that answers respondsTo from a set chosen at construction, so a test decides which
// callbacks the client may use; the default set leaves out UploadedFileFrom, so a successful
// upload reaches the variant that carries metadata.
class Recorder final : public CSRestClientDelegate {
public:
    explicit Recorder(std::set<Callback> implements = { Callback::UploadedFileFromMetadata, Callback::UploadFileFailed,
                          Callback::LoadedFile, Callback::LoadFileFailed, Callback::LoadedMetadata, Callback::MetadataUnchangedAtPath,
                          Callback::LoadMetadataFailed, Callback::LoadedThumbnail, Callback::LoadThumbnailFailed })
        : m_implements(std::move(implements))
    {
    }
    bool respondsTo(Callback callback) const override { return m_implements.count(callback) > 0; }

    void restClient_uploadedFile_from_metadata(CSRestClient&, const std::string& dest, const std::string& src, const CSMetadata& m) override
    {
        // Events are plain strings so a whole run can be checked with one vector comparison, for
        // example "uploaded /Notes.txt from <source path>".
        events.push_back("uploaded " + dest + " from " + src);
        metadata = m;
    }
    void restClient_uploadedFile_from(CSRestClient&, const std::string& dest, const std::string&) override
    {
        events.push_back("uploaded " + dest);
    }
    // All four failure callbacks share failed(), so every failure reads the same whatever the
    // call, as "failed <code>".
    void restClient_uploadFileFailedWithError(CSRestClient&, const Error& e) override { failed(e); }
    void restClient_loadedFile(CSRestClient&, const std::string& dest) override { events.push_back("loaded " + dest); }
    void restClient_loadFileFailedWithError(CSRestClient&, const Error& e) override { failed(e); }
    void restClient_loadedMetadata(CSRestClient&, const CSMetadata& m) override
    {
        events.push_back("metadata");
        metadata = m;
    }
    void restClient_metadataUnchangedAtPath(CSRestClient&, const std::string& path) override { events.push_back("unchanged " + path); }
    void restClient_loadMetadataFailedWithError(CSRestClient&, const Error& e) override { failed(e); }
    void restClient_loadedThumbnail(CSRestClient&, const std::string& dest) override { events.push_back("thumbnail " + dest); }
    void restClient_loadThumbnailFailedWithError(CSRestClient&, const Error& e) override { failed(e); }

    void failed(const Error& e)
    {
        // Only the code goes into the event; domain and user info are read later from the kept
        // error.
        events.push_back("failed " + std::to_string(e.code()));
        error = e;
    }

    // Filled in call order and never cleared, which is why later steps in one Fixture wait for a
    // given size rather than for non-empty.
    std::vector<std::string> events;
    std::optional<Error> error;
    std::optional<CSMetadata> metadata;

private:
    std::set<Callback> m_implements;
};

// Session delegate that records the user id of each authorization failure, in order, duplicates
// kept.
class AuthorizationWatcher final : public CSSessionDelegate {
public:
    void sessionDidReceiveAuthorizationFailure_userId(CSSession&, const std::string& userId) override { users.push_back(userId); }
    std::vector<std::string> users;
};

// Gives the origin server the shared localhost certificate, so the client reaches it over TLS.
OriginServer::Options tlsOptions()
{
    OriginServer::Options options;
    options.tls = peers::TestCertificates::shared().localhost();
    return options;
}

std::string documentFile(const std::string& name, const std::string& text)
{
    std::string path = platform::path::appendingPathComponent(platform::Folders::documents(), name);
    (void)platform::FileManager::createDirectory(platform::Folders::documents(), platform::Intermediates::Create);
    EXPECT_TRUE(platform::FileManager::writeText(path, text).ok());
    return path;
}

// The query's pairs in the order sent, values left escaped.
std::vector<std::pair<std::string, std::string>> queryPairs(const std::string& target)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    // No '?' means no query and an empty list.
    auto question = target.find('?');
    if (question == std::string::npos)
        return pairs;
    for (const auto& piece : platform::text::components(target.substr(question + 1), "&")) {
        // A piece without '=' keeps its name with an empty value: "a&b=1" gives ("a", "") and
        // ("b", "1").
        auto equals = piece.find('=');
        pairs.emplace_back(piece.substr(0, equals), equals == std::string::npos ? "" : piece.substr(equals + 1));
    }
    return pairs;
}

// Members are built in declaration order, so the environment and server exist before the
// constructor body serves from the server and links the session, and the recorder exists before
// the client is pointed at it.
struct Fixture {
    Fixture()
    {
        env.serveFrom(server);
        // The token "tok" and secret "a%26b%25c" are the values the signature and log checks below
        // expect.
        session = env.linkedSession("77", "tok", "a%26b%25c");
        client = CSRestClient::initWithSession(session);
        client->setDelegate(recorder);
    }

    bool waitForOutcome()
    {
        // Waits for the first event only; steps that expect more events wait on the event count
        // instead.
        return runUntil([&] { return !recorder->events.empty(); });
    }

    CloudStoreEnvironment env;
    OriginServer server { tlsOptions() };
    std::shared_ptr<CSSession> session;
    std::shared_ptr<CSRestClient> client;
    std::shared_ptr<Recorder> recorder { std::make_shared<Recorder>() };
};

}

TEST(CSRestClient, UploadPostsTheFileToTheContentHostWithTheSortedOAuthQueryAndTheSignatureLast)
{
    struct Case {
        std::string filename;
        std::string folder;
        std::string path; // as the server sees it
    };
    // In the second case, space, '#', '&' and '~' become %20, %23, %26 and %7E, and the two UTF-8
    // bytes of the accented letter are escaped one by one, in the folder as well as the name.
    const Case cases[] = {
        { "Notes.txt", "/", "/1/files_put/sandbox/Notes.txt" },
        { "a b#&~\xC3\xA9.txt", "/in dir", "/1/files_put/sandbox/in%20dir/a%20b%23%26%7E%C3%A9.txt" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filename);
        // A new Fixture per case gives each case a fresh server whose request count starts at
        // zero.
        Fixture f;
        // The handler answers every request alike, so the path check below, not a route, proves
        // where the upload went.
        f.server.setHandler([](const peers::RecordedRequest&) {
            return Answer::text(R"({"path": "/Notes.txt", "rev": "1a", "bytes": 5})", "text/javascript");
        });
        std::string source = documentFile("Notes.txt", "hello");

        // With no parent revision, the query is expected to carry overwrite=false.
        f.client->uploadFile_toPath_withParentRev_fromPath(c.filename, c.folder, std::nullopt, source);
        ASSERT_TRUE(f.waitForOutcome());

        std::string dest = platform::path::appendingPathComponent(c.folder, c.filename);
        EXPECT_EQ(f.recorder->events, (std::vector<std::string> { std::string("uploaded ").append(dest).append(" from ").append(source) }));
        ASSERT_TRUE(f.recorder->metadata);
        EXPECT_EQ(f.recorder->metadata->rev(), "1a");
        EXPECT_EQ(f.recorder->metadata->totalBytes(), 5);
        ASSERT_EQ(f.server.requestCount(), 1u);
        auto sent = f.server.requests().front();
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.path(), c.path);
        EXPECT_EQ(sent.body, "hello");
        EXPECT_EQ(sent.header("Content-Type"), "application/octet-stream");
        EXPECT_EQ(sent.header("Content-Length"), "5");
        auto pairs = queryPairs(sent.target);
        std::vector<std::string> names;
        names.reserve(pairs.size());
        for (const auto& [name, value] : pairs)
            names.push_back(name);
        // The OAuth names arrive sorted, and "overwrite" follows them because "oauth_" sorts
        // before it ('a' < 'v'); oauth_signature is appended after all of them, outside the sort.
        EXPECT_EQ(names,
            (std::vector<std::string> { "oauth_consumer_key", "oauth_nonce", "oauth_signature_method", "oauth_timestamp", "oauth_token",
                "oauth_version", "overwrite", "oauth_signature" }));
        std::map<std::string, std::string> values(pairs.begin(), pairs.end());
        EXPECT_EQ(values["oauth_consumer_key"], kAppKey);
        EXPECT_EQ(values["oauth_signature_method"], "PLAINTEXT");
        EXPECT_EQ(values["oauth_token"], "tok");
        EXPECT_EQ(values["oauth_version"], "1.0");
        EXPECT_EQ(values["overwrite"], "false");
        // The token secret's own "&" and "%" are escaped in the key and again in the query.
        EXPECT_EQ(values["oauth_signature"], std::string(kAppSecret) + "%26a%2526b%2525c");
        // Once the outcome is delivered, the client no longer counts the upload among its
        // requests.
        EXPECT_EQ(f.client->requestCount(), 0u);
    }
}

TEST(CSRestClient, FailedAnswersBecomeErrorsWithTheStatusAndTheServicesExplanation)
{
    struct Case {
        const char* name;
        Answer answer;
        long code;
        std::map<std::string, std::string> info; // expected user-info entries
        std::vector<std::string> absent; // user-info keys that must be absent
        bool logged;
    };
    // Cases: a JSON body whose error string lands in user info; a plain body kept as errorMessage;
    // an empty body that adds no errorMessage; 304, which fails without a warning; 200 bodies that
    // are not a JSON object, which become CSErrorInvalidResponse; a 302 reported as its own
    // status.
    const Case cases[] = {
        { "JSON error", Answer::statusOnly(404, R"({"error": "Parent folder missing"})"), 404, { { "error", "Parent folder missing" } }, {},
            true },
        { "text error", Answer::statusOnly(500, "oops"), 500, { { "errorMessage", "oops" } }, {}, true },
        { "empty error", Answer::statusOnly(503), 503, {}, { "errorMessage" }, true },
        { "not modified", Answer::statusOnly(304), 304, {}, {}, false },
        { "array answer", Answer::text("[1]"), CSErrorInvalidResponse, {}, {}, true },
        { "text answer", Answer::text("done"), CSErrorInvalidResponse, {}, {}, true },
        { "redirect", Answer::redirect(302, "https://localhost:1/elsewhere"), 302, {}, {}, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.server.route("/1/files_put/sandbox/Notes.txt", c.answer);
        std::string source = documentFile("Notes.txt", "hello");
        // This upload form takes no parameter dictionary, so the query holds the seven OAuth pairs
        // and no overwrite.
        f.client->uploadFile_toPath_fromPath("Notes.txt", "/", source);
        ASSERT_TRUE(f.waitForOutcome());

        EXPECT_EQ(f.recorder->events, (std::vector<std::string> { "failed " + std::to_string(c.code) }));
        ASSERT_TRUE(f.recorder->error);
        EXPECT_EQ(f.recorder->error->domain(), kCSErrorDomain);
        const auto& info = f.recorder->error->userInfo();
        // Every failure carries the local source and the remote destination, even when the body
        // said nothing.
        EXPECT_EQ(info.count("sourcePath") ? info.at("sourcePath").toString() : "", source);
        EXPECT_EQ(info.count("destinationPath") ? info.at("destinationPath").toString() : "", "/Notes.txt");
        for (const auto& [key, value] : c.info)
            EXPECT_EQ(info.count(key) ? info.at(key).toString() : "(absent)", value) << key;
        for (const auto& key : c.absent)
            EXPECT_EQ(info.count(key), 0u) << key;
        EXPECT_EQ(f.env.logged("[WARNING] CloudStoreSDK: error making request to /1/files_put/sandbox/Notes.txt"), c.logged);
        EXPECT_EQ(f.server.requestCount(), 1u) << "redirects are not followed";
        EXPECT_EQ(queryPairs(f.server.requests().front().target).size(), 7u) << "no overwrite without the parameter dictionary";
        if (std::string(c.name) == "JSON error") {
            EXPECT_TRUE(f.env.logged("- Parent folder missing"));
        }
        // No log line may contain the access token, whichever failure was logged.
        for (const auto& line : f.env.log)
            EXPECT_EQ(line.find("tok"), std::string::npos) << line;
    }
}

TEST(CSRestClient, UploadsThatCannotStartFailAtOnceAndSendNothing)
{
    Fixture f;
    auto watcher = std::make_shared<AuthorizationWatcher>();
    f.session->setDelegate(watcher);
    std::string folder = platform::path::appendingPathComponent(platform::Folders::documents(), "folder");
    ASSERT_TRUE(platform::FileManager::createDirectory(folder, platform::Intermediates::Create).ok());
    std::string source = documentFile("Notes.txt", "hello");

    // Each of these three fails inside the call, before any waiting, so the events are checked
    // without runUntil: a missing source gives 1001 with "File does not exist", a directory gives
    // 1003 with "Unable to upload folders".
    f.client->uploadFile_toPath_fromPath(
        "x.txt", "/", platform::path::appendingPathComponent(platform::Folders::documents(), "missing.txt"));
    f.client->uploadFile_toPath_fromPath("x.txt", "/", folder);
    // After unlinking, the client's user has no credentials left.
    f.session->unlinkAll();
    // With no credentials left, the upload fails with 401 and the session delegate hears user 77,
    // as it does for an unauthorized answer from the server.
    f.client->uploadFile_toPath_fromPath("x.txt", "/", source);

    EXPECT_EQ(f.recorder->events, (std::vector<std::string> { "failed 1001", "failed 1003", "failed 401" }));
    EXPECT_EQ(watcher->users, (std::vector<std::string> { "77" }));
    EXPECT_TRUE(f.env.logged("[WARNING] CloudStoreSDK: File does not exist ("));
    EXPECT_TRUE(f.env.logged("[WARNING] CloudStoreSDK: Unable to upload folders ("));
    // None of the three failed uploads reached the network.
    EXPECT_EQ(f.server.requestCount(), 0u);
}

TEST(CSRestClient, AnUnauthorizedAnswerAlsoTellsTheSessionsDelegate)
{
    Fixture f;
    auto watcher = std::make_shared<AuthorizationWatcher>();
    f.session->setDelegate(watcher);
    // Here the 401 comes from the server; the client both fails the upload and passes the user id
    // to the session delegate.
    f.server.route("/1/files_put/sandbox/Notes.txt", Answer::statusOnly(401, R"({"error": "token expired"})"));
    f.client->uploadFile_toPath_fromPath("Notes.txt", "/", documentFile("Notes.txt", "hello"));
    ASSERT_TRUE(f.waitForOutcome());
    EXPECT_EQ(f.recorder->events, (std::vector<std::string> { "failed 401" }));
    EXPECT_EQ(watcher->users, (std::vector<std::string> { "77" }));
}

TEST(CSRestClient, SuccessGoesToTheFirstUploadCallbackTheDelegateImplements)
{
    // With true, the delegate implements only the plain upload callback, which then gets the
    // success; with false, it implements none and the success is reported nowhere.
    for (bool withPlainCallback : { true, false }) {
        SCOPED_TRACE(withPlainCallback);
        Fixture f;
        f.recorder
            = std::make_shared<Recorder>(withPlainCallback ? std::set<Callback> { Callback::UploadedFileFrom } : std::set<Callback> {});
        f.client->setDelegate(f.recorder);
        f.server.route("/1/files_put/sandbox/Notes.txt", Answer::text(R"({"rev": "2"})"));
        f.client->uploadFile_toPath_fromPath("Notes.txt", "/", documentFile("Notes.txt", "hello"));
        // In the false case no event ever arrives, so the wait is on the client finishing its
        // request instead of on the recorder.
        ASSERT_TRUE(runUntil([&] { return f.client->requestCount() == 0; }));
        EXPECT_EQ(f.recorder->events, withPlainCallback ? std::vector<std::string> { "uploaded /Notes.txt" } : std::vector<std::string> {});
    }
}

TEST(CSRestClient, SignedCallsCarryTheLocaleAndTheAgentAndReportUnchangedMetadata)
{
    Fixture f;
    // The route answers 304 to the first request and a directory listing to the second.
    f.server.routeSequence("/1/metadata/sandbox/Docs",
        { Answer::statusOnly(304), Answer::text(R"({"path": "/Docs", "is_dir": true, "contents": [{"path": "/Docs/a"}]})") });
    // A hashed metadata call answered with 304 reports unchanged rather than a failure and logs no
    // warning.
    f.client->loadMetadata_withHash("/Docs", "h1");
    ASSERT_TRUE(f.waitForOutcome());
    f.client->loadMetadata("/Docs");
    ASSERT_TRUE(runUntil([&] { return f.recorder->events.size() == 2; }));

    EXPECT_EQ(f.recorder->events, (std::vector<std::string> { "unchanged /Docs", "metadata" }));
    ASSERT_TRUE(f.recorder->metadata && f.recorder->metadata->contents());
    // The listing's entry path /Docs/a yields the filename "a".
    EXPECT_EQ(f.recorder->metadata->contents()->front().filename(), "a");
    EXPECT_FALSE(f.env.logged("[WARNING]"));
    // front() is the first, hashed request; its query must carry hash, locale and the same
    // signature, with the signature last.
    auto sent = f.server.requests().front();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.header("User-Agent"), "Tellora/2.3 OfficialCloudStoreSdk/1.0");
    auto pairs = queryPairs(sent.target);
    std::map<std::string, std::string> values(pairs.begin(), pairs.end());
    EXPECT_EQ(values["hash"], "h1");
    EXPECT_EQ(values["locale"], "en");
    EXPECT_EQ(values["oauth_signature"], std::string(kAppSecret) + "%26a%2526b%2525c");
    EXPECT_EQ(pairs.back().first, "oauth_signature");
}

TEST(CSRestClient, DownloadsLandWholeOrNotAtAll)
{
    Fixture f;
    std::string dest = platform::path::appendingPathComponent(platform::Folders::documents(), "copy.txt");
    // The destination already holds "old", so the test can see whether a failed download touched
    // it.
    documentFile("copy.txt", "old");
    // A Content-Length that disagrees with the bytes that came.
    f.server.route("/1/files/sandbox/short.txt",
        Answer::rawBytes("HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"));
    f.server.route("/1/files/sandbox/whole.txt", Answer::text("hello"));
    // Counts entries in the temporary folder, so a download that leaves its scratch file behind
    // shows as growth; a folder that cannot be listed counts as zero.
    auto temporaryFiles = [] { return platform::FileManager::contentsOfDirectory(platform::Folders::temporary()).valueOr({}).size(); };
    std::size_t before = temporaryFiles();

    // The chunked body delivers 5 bytes against a declared 99, so the load fails with 1000 and the
    // old file stays.
    f.client->loadFile_intoPath("/short.txt", dest);
    ASSERT_TRUE(f.waitForOutcome());
    EXPECT_EQ(f.recorder->events.back(), "failed 1000");
    EXPECT_EQ(platform::FileManager::readText(dest).valueOr(""), "old");
    EXPECT_EQ(temporaryFiles(), before);

    // The good download replaces the file whole and also removes its temporary file.
    f.client->loadFile_intoPath("/whole.txt", dest);
    ASSERT_TRUE(runUntil([&] { return f.recorder->events.size() == 2; }));
    EXPECT_EQ(f.recorder->events.back(), "loaded " + dest);
    EXPECT_EQ(platform::FileManager::readText(dest).valueOr(""), "hello");
    EXPECT_EQ(temporaryFiles(), before);
}

// A hostile server's answer that inflates far past anything real ends at the limit: a
// metadata answer, kept in memory, at its own smaller one, with memory bounded by it, not
// by the bomb; a file load at the download limit, leaving the old file and no temporary one.
TEST(CSRestClient, AnInflatingAnswerEndsAtItsLimit)
{
    Fixture f;
    std::string dest = platform::path::appendingPathComponent(platform::Folders::documents(), "copy.txt");
    documentFile("copy.txt", "old");
    // 256ull << 20 is 256 MiB of inflated data, far above either limit.
    f.server.route("/1/metadata/sandbox/Docs", Answer::gzipBomb(256ull << 20));
    f.server.route("/1/files/sandbox/bomb.txt", Answer::gzipBomb(256ull << 20));
    f.server.route("/1/metadata/sandbox/Small", Answer::text(R"({"path": "/Small", "is_dir": true})", "application/json"));
    auto temporaryFiles = [] { return platform::FileManager::contentsOfDirectory(platform::Folders::temporary()).valueOr({}).size(); };
    std::size_t before = temporaryFiles();
    // A small answer first: what every load opens once (the TLS library) is not the bomb's.
    f.client->loadMetadata("/Small");
    ASSERT_TRUE(f.waitForOutcome());

    // The peak is reset after the warm-up load, so only the bomb's load counts toward it.
    ASSERT_TRUE(testsupport::resetPeakMemory());
    const auto start = testsupport::residentBytes("VmRSS");
    f.client->loadMetadata("/Docs");
    ASSERT_TRUE(runUntil([&] { return f.recorder->events.size() == 2; }));
    const auto peak = testsupport::residentBytes();
    EXPECT_EQ(f.recorder->events.back(), "failed " + std::to_string(platform::net::URLErrorDataLengthExceedsMaximum));
    ASSERT_TRUE(start && peak);
    // Shifting right by 20 shows the growth in MiB.
    EXPECT_LT(testsupport::growthOver(*start, *peak), testsupport::boundedPeak(CSRequest::kMaxResultBytes))
        << "grew by " << ((testsupport::growthOver(*start, *peak)) >> 20) << " MiB";

    // The file load stops at the download limit with the same error; as with the short download,
    // the old file and the temporary folder are left as they were.
    f.client->loadFile_intoPath("/bomb.txt", dest);
    ASSERT_TRUE(runUntil([&] { return f.recorder->events.size() == 3; }));
    EXPECT_EQ(f.recorder->events.back(), "failed " + std::to_string(platform::net::URLErrorDataLengthExceedsMaximum));
    EXPECT_EQ(platform::FileManager::readText(dest).valueOr(""), "old");
    EXPECT_EQ(temporaryFiles(), before);
}

TEST(CSRestClient, ThumbnailsAskForPNGOnlyForPNGAndGIFNamesLongerThanTheirExtension)
{
    // .PNG and .gif ask for PNG in any letter case; ".PNG" alone gets JPEG because the name is
    // nothing but the extension, and "/png" has no dot at all.
    const std::pair<std::string, std::string> cases[] = {
        { "/a.PNG", "PNG" },
        { "/a.gif", "PNG" },
        { ".PNG", "JPEG" },
        { "/a.jpg", "JPEG" },
        { "/png", "JPEG" },
    };
    Fixture f;
    // Every thumbnail is refused with 404; only the query the client sent matters, and the failure
    // event marks that the request is done.
    f.server.setHandler([](const peers::RecordedRequest&) { return Answer::statusOnly(404); });
    for (const auto& [path, format] : cases) {
        SCOPED_TRACE(path);
        // One Fixture serves all cases, so each waits for the event count to pass its earlier
        // value.
        std::size_t before = f.recorder->events.size();
        f.client->loadThumbnail_ofSize_intoPath(
            path, std::string("small"), platform::path::appendingPathComponent(platform::Folders::temporary(), "t"));
        ASSERT_TRUE(runUntil([&] { return f.recorder->events.size() > before; }));
        auto pairs = queryPairs(f.server.requests().back().target);
        std::map<std::string, std::string> values(pairs.begin(), pairs.end());
        EXPECT_EQ(values["format"], format);
        EXPECT_EQ(values["size"], "small");
    }
}

TEST(CSRequest, TheNetworkActivityDelegateHearsEachRequestStartAndStopOnce)
{
    struct Activity final : CSNetworkRequestDelegate {
        void networkRequestStarted() override { ++started; }
        void networkRequestStopped() override { ++stopped; }
        int started { 0 };
        int stopped { 0 };
    };
    Fixture f;
    f.server.route("/answer", Answer::text("{}"));
    auto activity = std::make_shared<Activity>();
    // The delegate is set on CSRequest as a whole, not on the client, and stays set until it is
    // cleared below.
    CSRequest::setNetworkRequestDelegate(activity);
    auto request = [&](const std::string& url) {
        return CSRequest::initWithURLRequest_andInformTarget_selector(
            platform::net::URLRequest(*platform::net::URL::parse(url)), [](CSRequest&) {});
    };

    // Creating a request starts it, so all three count as started before the run loop turns.
    auto finished = request(f.server.url("/answer"));
    // An ftp URL to the loopback address fails without reaching the test server.
    auto failed = request("ftp://127.0.0.1/refused");
    auto cancelled = request(f.server.url("/answer"));
    EXPECT_EQ(activity->started, 3);
    // Cancelling counts its stop at once, before the run loop turns.
    cancelled->cancel();
    EXPECT_EQ(activity->stopped, 1);
    // The other two stop as the run loop delivers their outcomes.
    ASSERT_TRUE(runUntil([&] { return activity->stopped == 3; }));
    EXPECT_FALSE(finished->error());
    EXPECT_TRUE(failed->error());
    // Releasing requests that have already stopped sends no further stop.
    cancelled.reset();
    finished.reset();
    EXPECT_EQ(activity->stopped, 3) << "an ended request does not stop twice";

    // With the delegate cleared, a request made and dropped is not counted.
    CSRequest::setNetworkRequestDelegate({});
    auto unseen = request(f.server.url("/answer"));
    unseen.reset();
    EXPECT_EQ(activity->started, 3);
    EXPECT_EQ(activity->stopped, 3);
}
